/*
 * Checks how QuellonAudioProcessor saves and restores its state, using helpers that read and build
 * its saved blob. A blob is four fixed bytes, then a little-endian length of the UTF-8 XML text
 * that follows, then that text and a zero byte. Malformed blobs must leave a processor unchanged.
 * Factory presets and random states, passed through several re-typings of their text, must save
 * back byte for byte. A listener records which restores announce every parameter in the block that
 * follows.
 */
#include "support/ProcessorDriver.h"
#include "support/ProcessorHelpers.h"
#include "support/StateBlob.h"

#include <gtest/gtest.h>

namespace
{
// Skips the 8-byte header and drops the trailing zero, so a 100-byte blob yields its 91 bytes of
// text; the blob must hold at least 9 bytes.
juce::String textOf (const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

juce::MemoryBlock blobFromText (const juce::String& text)
{
    juce::MemoryBlock block;
    // Dereferences the parse result directly, so the text must be well-formed XML; the wrapped
    // block has the layout the processor reads.
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
    return block;
}

TEST (State, FreshBlobHasTheWrapperLayout)
{
    QuellonAudioProcessor processor;
    const auto block = saveState (processor);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());

    // More than 9 bytes means at least one byte of text between the header and the terminator.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    // The length field counts the text only: the whole size less the 8 header bytes and the
    // trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (uint32_t) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
}

TEST (State, TextIsSingleLineQuellonStateWithElevenParams)
{
    QuellonAudioProcessor processor;
    const auto text = textOf (saveState (processor));

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuellonState"));
    // containsAnyOf matches either character, so the saved text holds no carriage return and no
    // newline at all.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // A fresh processor saves its defaults with one decimal place: sensitivity 50 and
    // crossoverFreq 20.
    EXPECT_TRUE (text.contains ("<PARAM id=\"sensitivity\" value=\"50.0\"/>"));
    EXPECT_TRUE (text.contains ("<PARAM id=\"crossoverFreq\" value=\"20.0\"/>"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "QuellonState");
    // Exactly eleven children, and the loop below finds each by its id, so there is one PARAM per
    // parameter.
    EXPECT_EQ (xml->getNumChildElements(), 11);

    for (auto* id : { "sensitivity",
                      "range",
                      "selectivity",
                      "crossoverFreq",
                      "attack",
                      "release",
                      "listenMode",
                      "dryWet",
                      "bypass",
                      "oversampling",
                      "processingMode" })
        EXPECT_NE (xml->getChildByAttribute ("id", id), nullptr) << id;
}

TEST (State, SavingReplacesWhateverTheBlockHeld)
{
    QuellonAudioProcessor processor;
    const auto expected = saveState (processor);

    // A 100000-byte block of 0xab bytes: getStateInformation must replace both size and contents,
    // not append or overwrite only a prefix.
    juce::MemoryBlock block (100000, true);
    block.fillWith (0xab);
    processor.getStateInformation (block);
    EXPECT_EQ (block, expected);
}

TEST (State, RoundTripRestoresValuesAndSavesIdenticalBytes)
{
    QuellonAudioProcessor processor;
    setPlain (processor, "sensitivity", 80.0f);
    setPlain (processor, "crossoverFreq", 2500.0f);
    setPlain (processor, "oversampling", 2.0f);
    setPlain (processor, "listenMode", 1.0f);
    const auto saved = saveState (processor);
    const auto savedValues = normalisedValues (processor);

    // Changing three of the saved values gives the restore something to undo; crossoverFreq is
    // left as saved.
    setPlain (processor, "sensitivity", 10.0f);
    setPlain (processor, "oversampling", 0.0f);
    setPlain (processor, "listenMode", 0.0f);

    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (normalisedValues (processor), savedValues);
    EXPECT_EQ (saveState (processor), saved);

    // A second, untouched processor shows the blob restores the same values whichever instance
    // loads it.
    QuellonAudioProcessor other;
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (normalisedValues (other), savedValues);
    EXPECT_EQ (saveState (other), saved);
}

// name becomes the test's suffix; make derives a bad blob from a valid save, or ignores it and
// builds one from scratch.
struct InvalidBlob
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

class InvalidStateTest : public ::testing::TestWithParam<InvalidBlob>
{
};

TEST_P (InvalidStateTest, ChangesNothing)
{
    // The source's range of 3 differs from the target's own, so a blob wrongly accepted would show
    // up as a changed value or a changed save.
    QuellonAudioProcessor source;
    setPlain (source, "range", 3.0f);
    const auto blob = GetParam().make (saveState (source));

    QuellonAudioProcessor processor;
    setPlain (processor, "sensitivity", 77.0f);
    const auto before = normalisedValues (processor);
    const auto beforeBlob = saveState (processor);

    // Both the parameter values and the re-saved bytes must match what they were before the
    // refused load.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (normalisedValues (processor), before);
    EXPECT_EQ (saveState (processor), beforeBlob);
}

// Takes the block by value, so the caller gets an edited copy and the original stays intact.
juce::MemoryBlock withByte (juce::MemoryBlock b, size_t index, uint8_t value)
{
    static_cast<uint8_t*> (b.getData())[index] = value;
    return b;
}

// eightBytes keeps only the header; negativeLength sets the top bit of byte 7, the high byte of
// the little-endian length; truncatedText keeps the first half of a valid save, so text and
// terminator fall short of the length.
INSTANTIATE_TEST_SUITE_P (
    Blobs,
    InvalidStateTest,
    ::testing::Values (
        InvalidBlob { "empty", [] (const auto&) { return juce::MemoryBlock(); } },
        InvalidBlob { "eightBytes", [] (const auto& v) { return juce::MemoryBlock (v.getData(), 8); } },
        InvalidBlob { "wrongMagic", [] (const auto& v) { return withByte (v, 0, 0x57); } },
        InvalidBlob { "zeroLength",
                      [] (const auto& v)
                      {
                          auto b = v;
                          // Zeroes all four length bytes while the text stays in place.
                          for (size_t i = 4; i < 8; ++i)
                              b = withByte (b, i, 0);
                          return b;
                      } },
        InvalidBlob { "negativeLength", [] (const auto& v) { return withByte (v, 7, 0x80); } },
        InvalidBlob { "truncatedText",
                      [] (const auto& v) { return juce::MemoryBlock (v.getData(), v.getSize() / 2); } },
        InvalidBlob { "notXml", [] (const auto&) { return wrapStateText ("hello"); } },
        InvalidBlob { "textEndsInsideAUtf8Sequence",
                      [] (const auto&)
                      {
                          // Neither the value nor the elements are closed.
                          const juce::String text (R"(<QuellonState><PARAM id="attack" value="6.55)");
                          juce::MemoryBlock b;
                          juce::MemoryOutputStream out (b, false);
                          // writeInt writes little-endian, so these are the same four bytes
                          // FreshBlobHasTheWrapperLayout checks at the start.
                          out.writeInt (0x21324356);
                          // The length counts the text plus the 0xcd byte written below; the zero
                          // after it is the terminator.
                          out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
                          out << text;
                          // 0xcd starts a two-byte UTF-8 sequence, but the next byte is the
                          // terminating zero rather than a continuation byte.
                          out.writeByte ((char) 0xcd);
                          out.writeByte (0);
                          out.flush();
                          return b;
                      } },
        InvalidBlob { "repeatedAttribute",
                      [] (const auto&) {
                          // The id attribute appears twice on one element, with different values.
                          return blobFromText (
                              R"(<QuellonState><PARAM id="bypass" value="1.0" id="oversampling"/></QuellonState>)");
                      } },
        // JUCE's parser loops for ever on text after an instruction inside an
        // element; a host would hang loading the project.
        InvalidBlob { "instructionBeforeTextInsideAnElement",
                      [] (const auto&)
                      {
                          return wrapStateText (R"(<?xml version="1.0" encoding="UTF-8"?> <QuellonState>)"
                                                R"(<PARAM id="attack" value="4.0"/><?x?>text</QuellonState>)");
                      } },
        // More exponent digits than an int holds: JUCE's number reader
        // overflows (undefined behaviour) on them.
        InvalidBlob { "exponentBeyondAnInt",
                      [] (const auto&) {
                          return blobFromText (
                              R"(<QuellonState><PARAM id="selectivity" value="36.099E9847412109"/></QuellonState>)");
                      } },
        InvalidBlob { "negativeExponentBeyondAnInt",
                      [] (const auto&) {
                          // A space before the minus sign and leading zeros in an exponent that
                          // still exceeds an int.
                          return blobFromText (
                              R"(<QuellonState><PARAM id="attack" value=" -4.5e-0012345678901"/></QuellonState>)");
                      } }),
    [] (const auto& p) { return std::string (p.param.name); });

// How a source processor gets the values whose saved blob becomes the reference.
struct SavedSource
{
    const char* name;
    std::function<void (QuellonAudioProcessor&)> set;
};

SavedSource factoryPreset (const char* name, int index)
{
    return { name,
             [index] (auto& processor)
             {
                 // Called before setCurrentProgram, as every setCurrentProgram call in this file
                 // is.
                 processor.getNumPrograms();
                 processor.setCurrentProgram (index);
             } };
}

SavedSource randomValues (const char* name, int seed)
{
    return { name,
             [seed] (auto& processor)
             {
                 // A fixed seed keeps each randomValues case the same from run to run.
                 juce::Random random (seed);
                 setRandomLegalValues (processor, random);
             } };
}

// How a state's text may reach Quellon other than as it saved it: edited by
// hand, or written out again by another program.
struct Retyping
{
    const char* name;
    std::function<juce::String (const juce::String& saved)> retype;
};

// Reparses the one-line text and writes it indented, with the given line ending between elements;
// the text must parse.
juce::String prettyPrinted (const juce::String& text, const char* newLine)
{
    auto format = juce::XmlElement::TextFormat();
    format.newLineChars = newLine;
    return juce::parseXML (text)->toString (format);
}

class LoadableStateTest : public ::testing::TestWithParam<std::tuple<SavedSource, Retyping>>
{
};

TEST_P (LoadableStateTest, LoadsAndSavesBackWhatItsSourceSaved)
{
    QuellonAudioProcessor source;
    std::get<SavedSource> (GetParam()).set (source);
    const auto saved = saveState (source);

    QuellonAudioProcessor processor;
    juce::Random random (99);
    // The target starts from other random values (seed 99), so a retyped text that failed to set
    // some parameter would most likely save different bytes.
    setRandomLegalValues (processor, random);
    // Takes the source's text, retypes it, wraps it again with a fresh header and restores it.
    restoreState (processor, wrapStateText (std::get<Retyping> (GetParam()).retype (textOf (saved))));

    EXPECT_EQ (saveState (processor), saved);
}

// Combine gives 9 sources by 7 retypings, 63 tests named source_retyping; withoutDeclaration cuts
// at the first "?> ", dropping the declaration and the single space the one-line layout puts after
// it.
INSTANTIATE_TEST_SUITE_P (
    States,
    LoadableStateTest,
    ::testing::Combine (
        ::testing::Values (factoryPreset ("vocalHarshnessQuellor", 0),
                           factoryPreset ("deBoom", 1),
                           factoryPreset ("guitarResonanceSmooth", 2),
                           factoryPreset ("cymbalRingKiller", 3),
                           factoryPreset ("masterPolish", 4),
                           factoryPreset ("podcastClarity", 5),
                           randomValues ("randomValues1", 1),
                           randomValues ("randomValues2", 2),
                           randomValues ("randomValues3", 3)),
        ::testing::Values (
            Retyping { "asSaved", [] (const auto& text) { return text; } },
            Retyping { "withoutDeclaration",
                       [] (const auto& text) { return text.fromFirstOccurrenceOf ("?> ", false, false); } },
            Retyping { "newlineBeforeDeclaration", [] (const auto& text) { return "\n" + text; } },
            Retyping { "spaceBeforeDeclaration", [] (const auto& text) { return " " + text; } },
            Retyping { "commentBeforeDeclaration",
                       [] (const auto& text) { return "<!-- saved by a host -->" + text; } },
            Retyping { "prettyPrintedLf", [] (const auto& text) { return prettyPrinted (text, "\n"); } },
            Retyping { "prettyPrintedCrlf", [] (const auto& text) { return prettyPrinted (text, "\r\n"); } })),
    [] (const auto& p)
    { return std::string (std::get<SavedSource> (p.param).name) + "_" + std::get<Retyping> (p.param).name; });

TEST (State, BlobMissingSomeParamsRestoresThoseItHas)
{
    QuellonAudioProcessor processor;
    // range is absent from the blob below; the test checks only that the two values present are
    // applied.
    setPlain (processor, "range", 5.0f);
    const auto blob = blobFromText (
        R"(<QuellonState><PARAM id="sensitivity" value="90.0"/><PARAM id="attack" value="20.0"/></QuellonState>)");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("sensitivity")->load(), 90.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("attack")->load(), 20.0f);
}

TEST (State, ExponentsThatJuceReadsSafelyStillRestore)
{
    QuellonAudioProcessor processor;
    // 2.5E+01 reads as 25 and 0.4e0000000000000000002 as 0.4e2, which is 40, because leading zeros
    // in an exponent add no digits of value.
    const auto blob = blobFromText (R"(<QuellonState><PARAM id="attack" value="2.5E+01"/>)"
                                    R"(<PARAM id="release" value="0.4e0000000000000000002"/>)"
                                    R"(<PARAM id="range" value="-1e400"/></QuellonState>)");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("attack")->load(), 25.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("release")->load(), 40.0f);
    // -1e400 lies beyond a float; the test expects range to end at 0.
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("range")->load(), 0.0f);
}

TEST (State, ForeignRootNameIsAcceptedAndSavedBack)
{
    QuellonAudioProcessor processor;
    const auto blob = blobFromText (R"(<OtherState><PARAM id="sensitivity" value="33.0"/></OtherState>)");
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("sensitivity")->load(), 33.0f);
    // The root's tag name is kept and written back on the next save.
    EXPECT_TRUE (textOf (saveState (processor)).contains ("<OtherState"));
}

TEST (State, LengthFieldLongerThanTheDataIsCutToTheData)
{
    QuellonAudioProcessor source;
    setPlain (source, "selectivity", 12.0f);
    auto blob = saveState (source);
    // 0x7f in byte 5, the second byte of the little-endian length, makes the length at least
    // 0x7f00 (32512), while the blob itself is unchanged.
    blob = withByte (blob, 5, 0x7f); // claims far more text than present

    QuellonAudioProcessor processor;
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("selectivity")->load(), 12.0f);
}

TEST (State, RestoringDoesNotChangeTheCurrentProgram)
{
    QuellonAudioProcessor processor;
    // Program 4 is current when the blob is saved, then program 2 when it is loaded.
    processor.getNumPrograms();
    processor.setCurrentProgram (4);
    const auto blob = saveState (processor);
    processor.setCurrentProgram (2);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    // The load sets parameter values only; the current program stays at 2.
    EXPECT_EQ (processor.getCurrentProgram(), 2);
}
//==============================================================================
// What JUCE's VST3 client hears of the parameters: it reports to the host what
// it hears off its message thread after its next process call.
class ParameterReport : public juce::AudioProcessorListener
{
public:
    // Records every change in order as its parameter index and normalised value.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        heard.emplace_back (index, value);
    }

    // Other change notifications are ignored; only parameter changes are recorded.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<std::pair<int, float>> heard;
};

// One way the processor's state can change before the next blocks are played, with the outcome
// each test expects.
struct AnnouncementCase
{
    const char* name;
    std::function<void (QuellonAudioProcessor&, const juce::MemoryBlock& saved)> change;
    bool restored; // the change restored a state
    bool announced; // the first block after it sends every restored value
    bool hostBypassed; // the host's bypass plays the blocks after it
};

class RestoredValuesTest : public ::testing::TestWithParam<AnnouncementCase>
{
};

// Processes one silent stereo block of 256 samples directly on the processor, without the driver.
void playBlock (QuellonAudioProcessor& processor)
{
    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

TEST_P (RestoredValuesTest, OnlyARestoreThatAProgramsReportWouldOvertakeIsAnnouncedOnceInTheNextBlock)
{
    // The source is given random legal values (seed 11) and saved, then the case's change is
    // applied to a prepared driver while a listener is attached.
    const auto& c = GetParam();
    QuellonAudioProcessor source;
    juce::Random random (11);
    setRandomLegalValues (source, random);
    const auto saved = saveState (source);

    ProcessorDriver driver;
    driver.prepare (48000.0, 256);
    ParameterReport report;
    driver.processor.addListener (&report);
    juce::AudioBuffer<float> block (2, 256);

    // Clears what was heard first, so each call returns only the reports from its own blocks.
    const auto playBlocks = [&] (int numBlocks)
    {
        report.heard.clear();
        for (int i = 0; i < numBlocks; ++i)
        {
            block.clear();
            // Bypassed cases take the driver's bypassed path, so the announcement must come
            // through it as well.
            if (c.hostBypassed)
                driver.processBypassed (block);
            else
                driver.process (block);
        }
        return report.heard;
    };

    // Two blocks after prepare must report nothing, so anything heard later comes from the change.
    EXPECT_TRUE (playBlocks (2).empty());

    c.change (driver.processor, saved);
    const auto firstBlock = playBlocks (1);
    const auto laterBlocks = playBlocks (3);
    driver.processor.removeListener (&report);

    std::vector<std::pair<int, float>> expected;
    // An announcement is all eleven parameters in index order, each carrying the source's
    // normalised value.
    if (c.announced)
        for (int i = 0; i < 11; ++i)
            expected.emplace_back (i, source.getParameters()[i]->getValue());

    EXPECT_EQ (firstBlock, expected);
    // The announcement comes once, in the first block only.
    EXPECT_TRUE (laterBlocks.empty());
    // Cases whose change restored no state skip the value check.
    if (c.restored)
        EXPECT_EQ (normalisedValues (driver.processor), normalisedValues (source));
}

// Chooses program 3 off the message thread and restores at once, before any block has started.
void programOffTheMessageThreadThenRestore (QuellonAudioProcessor& processor, const juce::MemoryBlock& saved)
{
    chooseProgramOffTheMessageThread (processor, 3);
    restoreState (processor, saved);
}

// A program chosen off the message thread is reported at the end of the
// process call whose block starts next: a restore before a second block has
// started could be overtaken by that report.
INSTANTIATE_TEST_SUITE_P (
    Changes,
    RestoredValuesTest,
    ::testing::Values (
        AnnouncementCase { "ProgramOffTheMessageThreadThenRestore",
                           programOffTheMessageThreadThenRestore,
                           true,
                           true,
                           false },
        AnnouncementCase { "ProgramOffTheMessageThreadThenRestoreUnderTheHostsBypass",
                           programOffTheMessageThreadThenRestore,
                           true,
                           true,
                           true },
        AnnouncementCase { "ProgramOffTheMessageThreadThenABlockThenRestore",
                           [] (auto& p, const auto& saved)
                           {
                               chooseProgramOffTheMessageThread (p, 3);
                               // One block between the program choice and the restore still gets
                               // the announcement.
                               playBlock (p);
                               restoreState (p, saved);
                           },
                           true,
                           true,
                           false },
        AnnouncementCase { "ProgramOffTheMessageThreadThenTwoBlocksThenRestore",
                           [] (auto& p, const auto& saved)
                           {
                               chooseProgramOffTheMessageThread (p, 3);
                               playBlock (p);
                               // After a second block the restore is not announced.
                               playBlock (p);
                               restoreState (p, saved);
                           },
                           true,
                           false,
                           false },
        AnnouncementCase { "ProgramOnTheMessageThreadThenRestore",
                           [] (auto& p, const auto& saved)
                           {
                               p.getNumPrograms();
                               // The program is chosen on the message thread, so the restore that
                               // follows is not announced.
                               p.setCurrentProgram (3);
                               restoreState (p, saved);
                           },
                           true,
                           false,
                           false },
        AnnouncementCase { "RestoreAlone",
                           [] (auto& p, const auto& saved) { restoreState (p, saved); },
                           true,
                           false,
                           false },
        AnnouncementCase { "ProgramOffTheMessageThreadAlone",
                           [] (auto& p, const auto&) { chooseProgramOffTheMessageThread (p, 3); },
                           false,
                           false,
                           false },
        AnnouncementCase { "RefusedStateAfterAProgramOffTheMessageThread",
                           [] (auto& p, const auto&)
                           {
                               chooseProgramOffTheMessageThread (p, 3);
                               // The text lacks its closing tag, so the state is refused: nothing
                               // is restored and nothing is announced.
                               restoreState (p, wrapStateText ("<QuellonState><PARAM id=\"range\" value=\"3.0\"/>"));
                           },
                           false,
                           false,
                           false }),
    [] (const ::testing::TestParamInfo<AnnouncementCase>& p) { return std::string (p.param.name); });
} // namespace
