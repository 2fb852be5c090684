// What a DAW sees of the built plug-in through JUCE's VST3 hosting.
#include "host/HostedQuellon.h"
#include "support/StateBlob.h"
#include "support/StateTexts.h"

#include <vector>

namespace
{
// Two parameters are named "Bypass": the processor's own comes first, at this
// index; the one JUCE's client adds for the host comes last but one.
constexpr int processorBypassIndex = 8;
// Thirteen parameters are shown (indices 0 to 12), so 11 is the host's "Bypass", just before
// "Program" at 12.
constexpr int hostBypassIndex = 11;

// Dereferences the first scanned description without a check, so it needs the scan to have found
// at least one. The category is tested with contains because it can hold more than one word.
TEST_F (HostedQuellon, ScanDescribesOneStereoEffectFromOndrelAudio)
{
    const auto& description = *descriptions.getFirst();
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.name, "Quellon");
    EXPECT_EQ (description.manufacturerName, "Ondrel Audio");
    EXPECT_EQ (description.version, "1.0");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (HostedQuellon, InstanceAnswersLikeAnEffectWithAnEditor)
{
    EXPECT_EQ (plugin->getName(), "Quellon");
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_TRUE (plugin->hasEditor());
    EXPECT_NEAR (plugin->getTailLengthSeconds(), 0.1, 1.0 / sampleRate);
}

// The order matters: other tests reach the two "Bypass" entries by index, not by name, because
// looking one up by name cannot tell them apart.
TEST_F (HostedQuellon, ShowsTheElevenParametersThenBypassAndProgram)
{
    EXPECT_EQ (parameterNames (*plugin),
               juce::StringArray ("Sensitivity",
                                  "Range",
                                  "Selectivity",
                                  "Split Crossover",
                                  "Attack",
                                  "Release",
                                  "Listen Mode",
                                  "Dry/Wet",
                                  "Bypass",
                                  "Oversampling",
                                  "Processing Mode",
                                  "Bypass",
                                  "Program"));

    // Checks that the bypass JUCE reports to the host is the later "Bypass", not the processor's
    // own at index 8.
    EXPECT_EQ (plugin->getBypassParameter(), plugin->getParameters()[hostBypassIndex]);
}

// Each parameter must start at its default. Its default text, up to 100 characters, is collected
// in parameter order, so the expected list below lines up entry by entry with the names in the
// previous test.
TEST_F (HostedQuellon, EveryParameterStartsAtTheDefaultTheHostShows)
{
    juce::StringArray defaults;
    for (auto* parameter : plugin->getParameters())
    {
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << parameter->getName (100);
        defaults.add (parameter->getText (parameter->getDefaultValue(), 100));
    }

    // The last entry is the text of program 0, the one a fresh instance reports as current.
    EXPECT_EQ (defaults,
               juce::StringArray ("50.0",
                                  "12.00",
                                  "50.0",
                                  "20",
                                  "3.00",
                                  "100.0",
                                  "Off",
                                  "100.0",
                                  "Off",
                                  "Off",
                                  "Stereo",
                                  "Off",
                                  "Vocal Harshness Quellor"));
}

// One row of the table below: a parameter's shown name, a normalised value from 0 to 1, and the
// text a host should show for it.
struct ShownValue
{
    const char* parameter;
    float normalisedValue;
    const char* text;
};

// Lets gtest print a failing row as name and value, not as raw bytes; the expected text is left
// out because the failure message shows it.
std::ostream& operator<< (std::ostream& out, const ShownValue& value)
{
    return out << value.parameter << " at " << value.normalisedValue;
}

// Combines the hosted fixture with a table of rows, so every row runs against a fresh instance.
class HostedParameterText : public HostedQuellon, public ::testing::WithParamInterface<ShownValue>
{
};

// The texts a host shows for the ends of a range and for every choice.
TEST_P (HostedParameterText, HostShowsTheTextOfAValue)
{
    const auto& c = GetParam();
    auto* parameter = findParameter (*plugin, c.parameter);
    // ASSERT rather than EXPECT, so a name that matches no parameter stops the row before the null
    // pointer is used.
    ASSERT_NE (parameter, nullptr) << c.parameter;
    EXPECT_EQ (parameter->getText (c.normalisedValue, 100), c.text) << c.parameter;
}

// Choices are spread evenly over 0 to 1: three oversampling choices at 0, 0.5 and 1, and four
// processing modes at thirds. For six programs there are five steps, so 0.2 × 5 = 1 selects the
// second program and 1.0 the last.
INSTANTIATE_TEST_SUITE_P (Values,
                          HostedParameterText,
                          ::testing::Values (ShownValue { "Listen Mode", 0.0f, "Off" },
                                             ShownValue { "Listen Mode", 1.0f, "On" },
                                             ShownValue { "Oversampling", 0.0f, "Off" },
                                             ShownValue { "Oversampling", 0.5f, "2x" },
                                             ShownValue { "Oversampling", 1.0f, "4x" },
                                             ShownValue { "Processing Mode", 0.0f, "Stereo" },
                                             ShownValue { "Processing Mode", 1.0f / 3.0f, "M/S Blend" },
                                             ShownValue { "Processing Mode", 2.0f / 3.0f, "Mid Only" },
                                             ShownValue { "Processing Mode", 1.0f, "Side Only" },
                                             ShownValue { "Split Crossover", 0.0f, "20" },
                                             ShownValue { "Split Crossover", 1.0f, "20000" },
                                             ShownValue { "Program", 0.2f, "De-Boom" },
                                             ShownValue { "Program", 1.0f, "Podcast Clarity" }));

// factoryPresetNames holds the expected names in program order. An index one past the end must
// give an empty name, and a new instance starts at program 0.
TEST_F (HostedQuellon, ProgramsAreTheSixFactoryPresets)
{
    ASSERT_EQ (plugin->getNumPrograms(), factoryPresetNames.size());
    for (int i = 0; i < factoryPresetNames.size(); ++i)
        EXPECT_EQ (plugin->getProgramName (i), factoryPresetNames[i]) << i;
    EXPECT_EQ (plugin->getProgramName (factoryPresetNames.size()), juce::String());
    EXPECT_EQ (plugin->getCurrentProgram(), 0);
}

// Finds the child whose "id" attribute matches and reads its "value". It returns -1 when either is
// missing, which no expected value here equals, so a missing entry fails the comparison rather
// than passing.
double savedValue (const juce::XmlElement& state, const char* parameterId)
{
    auto* param = state.getChildByAttribute ("id", parameterId);
    return param != nullptr ? param->getDoubleAttribute ("value", -1.0) : -1.0;
}

// Listen Mode and the processor's bypass are switched on first, and the saved state confirms both,
// so the zeros expected afterwards show that the program change reset them.
TEST_F (HostedQuellon, HostProgramChangeAppliesThePresetAndSwitchesListenAndBypassOff)
{
    findParameter (*plugin, "Listen Mode")->setValueNotifyingHost (1.0f);
    plugin->getParameters()[processorBypassIndex]->setValueNotifyingHost (1.0f);
    auto before = savedProcessorState (*plugin);
    ASSERT_NE (before, nullptr);
    ASSERT_EQ (savedValue (*before, "listenMode"), 1.0);
    ASSERT_EQ (savedValue (*before, "bypass"), 1.0);

    // "Guitar Resonance Smooth" stores a crossover of 0, below the range.
    plugin->setCurrentProgram (2);
    EXPECT_EQ (plugin->getCurrentProgram(), 2);

    auto after = savedProcessorState (*plugin);
    ASSERT_NE (after, nullptr);
    // crossoverFreq is expected at 20, the bottom of the Split Crossover range, although the
    // program stores 0 (see the comment above). The attack, release and dry/wet values are the
    // program's own.
    const std::pair<const char*, double> expected[] = {
        { "sensitivity", 50.0 }, { "range", 10.0 },       { "selectivity", 50.0 },   { "crossoverFreq", 20.0 },
        { "attack", 8.0 },       { "release", 150.0 },    { "listenMode", 0.0 },     { "dryWet", 85.0 },
        { "bypass", 0.0 },       { "oversampling", 0.0 }, { "processingMode", 0.0 },
    };
    for (const auto& [id, value] : expected)
        EXPECT_DOUBLE_EQ (savedValue (*after, id), value) << id;
}

using Layout = juce::AudioProcessor::BusesLayout;

// A layout a host might offer, one input and one output set, with whether the plug-in should
// accept it.
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool accepted;
};

// Prints only the case name, which is also used as the test-name suffix below.
std::ostream& operator<< (std::ostream& out, const LayoutCase& c) { return out << c.name; }

class HostedLayout : public HostedQuellon, public ::testing::WithParamInterface<LayoutCase>
{
};

// Exactly one bus each way, and both are stereo, before any layout query.
TEST_F (HostedQuellon, BusesAreStereoInAndStereoOut)
{
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
}

// A host asks an inactive plug-in before it changes the layout.
TEST_P (HostedLayout, OnlyStereoInAndOutIsAccepted)
{
    // Makes the plug-in inactive first, as a host is in that state when it asks about layouts.
    plugin->releaseResources();
    const auto& c = GetParam();
    Layout layout;
    layout.inputBuses.add (c.in);
    layout.outputBuses.add (c.out);
    EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.accepted);
    // checkBusesLayoutSupported only asks; the current input must still be stereo even after a
    // rejected or accepted query.
    EXPECT_EQ (plugin->getBusesLayout().getMainInputChannelSet(), juce::AudioChannelSet::stereo());
}

INSTANTIATE_TEST_SUITE_P (
    Layouts,
    HostedLayout,
    ::testing::Values (LayoutCase { "stereo", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true },
                       LayoutCase { "mono", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false },
                       LayoutCase { "monoIn", juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false },
                       LayoutCase { "monoOut", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false }),
    [] (const auto& p) { return std::string (p.param.name); });

// The component state is laid out as a four-byte tag, a four-byte little-endian text length at
// offset 4, the processor's XML text from offset 8, a zero byte, and then JUCE's own data.
TEST_F (HostedQuellon, HostKeepsTheProcessorBlobAheadOfJucePrivateData)
{
    const auto componentState = savedComponentState (*plugin);
    const auto* bytes = static_cast<const char*> (componentState.getData());
    // Nine bytes is the least a zero-length text could take: tag, length and terminating zero.
    ASSERT_GT (componentState.getSize(), 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");

    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // Requires at least one byte after the zero. For example, a length of 100 puts the text at
    // bytes 8 to 107, the zero at 108, and the rest from 109.
    ASSERT_LT (textLength + 9, componentState.getSize());
    const std::string text (bytes + 8, textLength);
    // rfind with start 0 only matches at the beginning, so this checks that the text starts with
    // the declaration and root element on one line.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuellonState>", 0), 0u) << text;
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (bytes[8 + textLength], 0);

    const std::string rest (bytes + 9 + textLength, componentState.getSize() - 9 - textLength);
    EXPECT_NE (rest.find ("JUCEPrivateData"), std::string::npos);
}

// Every one of the processor's parameters, plus the host's bypass, is moved away from its default.
// A fresh instance then differs everywhere, so the restore is shown to have set each value.
TEST_F (HostedQuellon, StateSurvivesAHostSaveAndRestoreInAFreshInstance)
{
    // One value per parameter, none of them a default.
    const std::pair<const char*, float> changes[] = {
        { "Sensitivity", 0.9f },  { "Range", 0.3f },           { "Selectivity", 0.2f }, { "Split Crossover", 0.6f },
        { "Attack", 0.7f },       { "Release", 0.8f },         { "Listen Mode", 1.0f }, { "Dry/Wet", 0.4f },
        { "Oversampling", 1.0f }, { "Processing Mode", 1.0f },
    };
    for (const auto& [name, value] : changes)
        findParameter (*plugin, name)->setValueNotifyingHost (value);
    plugin->getParameters()[processorBypassIndex]->setValueNotifyingHost (1.0f);
    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);

    auto restored = instantiate();
    ASSERT_NE (restored, nullptr);
    const auto& before = plugin->getParameters();
    const auto& after = restored->getParameters();
    ASSERT_EQ (after.size(), before.size());

    // The program number is not part of the state.
    const auto numSaved = before.size() - 1;
    // Guards the check below: a parameter that already matched before the restore would prove
    // nothing.
    for (int i = 0; i < numSaved; ++i)
        ASSERT_NE (after[i]->getCurrentValueAsText(), before[i]->getCurrentValueAsText())
            << "unchanged: " << before[i]->getName (100);

    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    // after refers to the restored instance's parameter list, so it is read again after
    // setStateInformation.
    for (int i = 0; i < numSaved; ++i)
        EXPECT_EQ (after[i]->getCurrentValueAsText(), before[i]->getCurrentValueAsText()) << before[i]->getName (100);

    juce::MemoryBlock savedAgain;
    restored->getStateInformation (savedAgain);
    // Saving the restored instance must give the same bytes, so nothing is lost or reordered in a
    // round trip.
    EXPECT_TRUE (savedAgain == saved);
}

// A host that reopens a project may select the program last chosen before it
// restores the state saved after it. JUCE's client caches the program's values
// to report them after the next process call; the host must hear the restored
// values there instead, or it writes the program's back into the plug-in.
struct ProgramThenRestoreCase
{
    // Index of the factory program the host selects before restoring.
    int program;
    bool hostBypassed; // processBlockBypassed takes the first blocks
};

std::ostream& operator<< (std::ostream& out, const ProgramThenRestoreCase& c)
{
    return out << "program " << c.program << (c.hostBypassed ? ", host bypass" : "");
}

class HostedProgramThenRestore : public HostedQuellon, public ::testing::WithParamInterface<ProgramThenRestoreCase>
{
protected:
    // Indices 0 to 10 are the processor's own parameters; the host bypass and Program follow them.
    static constexpr int numProcessorParameters = 11;

    // Normalised values, none a factory program's: listen mode, bypass,
    // oversampling and processing mode are 0 in every program.
    static constexpr float stateValues[numProcessorParameters] = { 0.93f, 0.31f, 0.22f, 0.61f, 0.72f, 0.83f,
                                                                   1.0f,  0.44f, 1.0f,  1.0f,  1.0f };

    // Reads "value" from every child of the saved processor state, in document order. It gives an
    // empty vector when there is no state, which the size checks in the test then catch.
    static std::vector<double> savedValues (juce::AudioPluginInstance& instance)
    {
        std::vector<double> values;
        if (const auto state = savedProcessorState (instance))
            for (auto* param : state->getChildIterator())
                values.push_back (param->getDoubleAttribute ("value"));
        return values;
    }

    // Each block starts from silence. After each block the message loop runs for up to 20 ms, so
    // anything posted to the message thread during processing is handled before the next block, as
    // it would be in a host.
    void runBlocks (int numBlocks, bool hostBypassed)
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < numBlocks; ++block)
        {
            buffer.clear();
            if (hostBypassed)
                plugin->processBlockBypassed (buffer, midi);
            else
                plugin->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }
};

TEST_P (HostedProgramThenRestore, TheHostAndThePluginKeepTheRestoredValues)
{
    const auto& c = GetParam();

    // A separate instance produces the host state to restore and the values it should leave
    // behind.
    auto source = instantiate();
    ASSERT_NE (source, nullptr);
    for (int i = 0; i < numProcessorParameters; ++i)
        source->getParameters()[i]->setValueNotifyingHost (stateValues[i]);
    juce::MemoryBlock hostState;
    source->getStateInformation (hostState);
    const auto restoredValues = savedValues (*source);

    // Another separate instance gives the chosen program's values. They must differ from the
    // restored ones in all 11 parameters, or a kept program value would look like a restored one.
    auto withProgram = instantiate();
    ASSERT_NE (withProgram, nullptr);
    withProgram->setCurrentProgram (c.program);
    const auto programValues = savedValues (*withProgram);
    ASSERT_EQ (restoredValues.size(), (size_t) numProcessorParameters);
    ASSERT_EQ (programValues.size(), (size_t) numProcessorParameters);
    for (int i = 0; i < numProcessorParameters; ++i)
        ASSERT_NE (restoredValues[(size_t) i], programValues[(size_t) i]) << "parameter " << i;

    // The program is selected and then the state is restored, in the order the comment above the
    // case describes; the blocks afterwards give the cached program values their chance to come
    // back.
    plugin->setCurrentProgram (c.program);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    runBlocks (8, c.hostBypassed);

    EXPECT_EQ (savedValues (*plugin), restoredValues);
    for (int i = 0; i < numProcessorParameters; ++i)
        EXPECT_EQ (plugin->getParameters()[i]->getCurrentValueAsText(),
                   source->getParameters()[i]->getCurrentValueAsText())
            << plugin->getParameters()[i]->getName (100);
}

// Programs 1 to 5 are each tried once, since a fresh instance already starts at 0. Program 3 is
// also run with the first blocks taken by processBlockBypassed.
INSTANTIATE_TEST_SUITE_P (Programs,
                          HostedProgramThenRestore,
                          ::testing::Values (ProgramThenRestoreCase { 1, false },
                                             ProgramThenRestoreCase { 2, false },
                                             ProgramThenRestoreCase { 3, false },
                                             ProgramThenRestoreCase { 4, false },
                                             ProgramThenRestoreCase { 5, false },
                                             ProgramThenRestoreCase { 3, true }));

// Processor text that JUCE's parser, number reader or value tree cannot be
// trusted with, or that is far longer than any Quellon saves, in a project
// that a host loads. Without the checks some of these hang or
// crash the host; ctest gives these tests a short timeout.
struct DamagedText
{
    // Used as the test-name suffix.
    const char* name;
    // The processor text that wrapStateText places in the component state.
    juce::String text;
};

class HostedDamagedState : public HostedQuellon, public ::testing::WithParamInterface<DamagedText>
{
};

// Attack is moved off its default so the state before loading differs from a fresh instance's, and
// a reset to defaults would show up as a change.
TEST_P (HostedDamagedState, LoadsAndChangesNothing)
{
    findParameter (*plugin, "Attack")->setValueNotifyingHost (0.7f);
    juce::MemoryBlock before;
    plugin->getStateInformation (before);

    const auto hostState = hostStateWithComponentState (*plugin, wrapStateText (GetParam().text));
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

    juce::MemoryBlock after;
    plugin->getStateInformation (after);
    // The damaged project must leave the saved bytes exactly as they were, with no partial load.
    EXPECT_TRUE (after == before);
}

// The size cases are 32 << 10 = 32768 bytes (32 KiB), 1 << 20 (1 MiB) and 8 << 20 (8 MiB). The two
// binary-size cases are each tried both at the root and on a parameter.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    HostedDamagedState,
    ::testing::Values (DamagedText { "instructionBeforeText",
                                     R"(<?xml version="1.0" encoding="UTF-8"?> <QuellonState>)"
                                     R"(<PARAM id="attack" value="4.0"/><?x?>text</QuellonState>)" },
                       DamagedText { "exponentBeyondAnInt",
                                     R"(<QuellonState><PARAM id="attack" value="4.0e0123456789012"/></QuellonState>)" },
                       DamagedText { "selfReferencingEntity", StateTexts::selfReferencingEntity() },
                       DamagedText { "nested100000", StateTexts::nested (100000) },
                       DamagedText { "binaryBlockOfSizeMinusOne", StateTexts::binaryAttribute ("-1.") },
                       DamagedText { "binaryBlockOfSizeMinusOneOnTheParam",
                                     StateTexts::binaryAttributeOnTheParam ("-1.") },
                       DamagedText { "binaryBlockOf1500000000Bytes", StateTexts::binaryAttribute ("1500000000.") },
                       DamagedText { "binaryBlockOf1500000000BytesOnTheParam",
                                     StateTexts::binaryAttributeOnTheParam ("1500000000.") },
                       DamagedText { "smallWellFormedBinaryBlock",
                                     StateTexts::binaryAttribute (juce::MemoryBlock ("Quellon", 7).toBase64Encoding()) },
                       DamagedText { "referenceDenseValue32KiB", StateTexts::referenceDenseValue (32 << 10) },
                       DamagedText { "referenceDenseValue1MiB", StateTexts::referenceDenseValue (1 << 20) },
                       DamagedText { "referenceDenseValue8MiB", StateTexts::referenceDenseValue (8 << 20) },
                       DamagedText { "siblings1MiB", StateTexts::siblings (1 << 20) }),
    [] (const auto& p) { return std::string (p.param.name); });

// Random is seeded with 1, so every run feeds the same 16 blocks of samples in [-1, 1): nextFloat
// gives [0, 1), then × 2 − 1.
TEST_F (HostedQuellon, ProcessedAudioIsFiniteAndLatencyIsNeverNegative)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::Random random (1);
    for (int block = 0; block < 16; ++block)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        process (buffer);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "block " << block << " sample " << i;
    }
    // Latency is read after processing, once any oversampling or mode setup has had its effect on
    // the reported value.
    EXPECT_GE (plugin->getLatencySamples(), 0);
}
} // namespace
