// States that JUCE's parser or value tree hangs or crashes on when handed them
// unchecked. A hang fails through the short timeout that ctest gives these
// tests.

#include "processor/SavedStateChecks.h"
#include "processor/SavedStateScanner.h"
#include "support/ProcessorDriver.h"
#include "support/ProcessorHelpers.h"
#include "support/StateBlob.h"
#include "support/StateTexts.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
enum class Outcome
{
    refused,
    loaded
};

struct HostileState
{
    const char* name;
    std::function<juce::String()> makeText; // some are megabytes: made when run
    Outcome outcome;
};

class HostileStateTest : public ::testing::TestWithParam<HostileState>
{
};

TEST_P (HostileStateTest, ReturnsAndLeavesAProcessorThatPlaysOn)
{
    ProcessorDriver driver;
    driver.setParameter ("sensitivity", 77.0f);
    const auto before = normalisedValues (driver.processor);
    const auto beforeBlob = saveState (driver.processor);

    restoreState (driver.processor, wrapStateText (GetParam().makeText()));

    if (GetParam().outcome == Outcome::refused)
    {
        EXPECT_EQ (normalisedValues (driver.processor), before);
        EXPECT_EQ (saveState (driver.processor), beforeBlob);
    }
    else
    {
        EXPECT_FLOAT_EQ (driver.processor.apvts.getRawParameterValue ("attack")->load(), 4.0f);
    }

    driver.prepare (48000.0, 512);
    EXPECT_TRUE (TestSignals::allFinite (driver.run (TestSignals::noise (2, 8192, 0.5f, 3), 512)));
}

HostileState manyAttributes (const char* name, int count)
{
    return { name,
             [count] { return StateTexts::withContent (StateTexts::elementWithAttributes (count)); },
             Outcome::refused };
}

// JUCE's value tree allocates the block before it decodes a byte: -1 is
// beyond any allocation, 1500000000 takes minutes and gigabytes to load and
// to save again.
HostileState binaryAttribute (const char* name, juce::String (*makeText) (const juce::String&), const char* value)
{
    return { name, [makeText, value] { return makeText (value); }, Outcome::refused };
}

HostileState siblingsFilling (const char* name, int bytes, Outcome outcome)
{
    return { name, [bytes] { return StateTexts::filledTo (bytes, "<a/>"); }, outcome };
}

HostileState referenceDenseValue (const char* name, int bytes, Outcome outcome)
{
    return { name, [bytes] { return StateTexts::referenceDenseValue (bytes); }, outcome };
}

// Any document type declaration is refused, the nesting is bounded, and so
// are the number of attributes an element may have, the number of names a
// state may use, which JUCE pools in time growing with their number, and the
// number of references in a value, each of which has JUCE copy the value
// read so far. A text one byte longer than the bound on a state's size is
// refused unread; one at the bound loads, even with the most references a
// value may hold, each copying the whole value. Attributes that JUCE's value
// tree decodes into binary blocks are refused, small or large.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    HostileStateTest,
    ::testing::Values (
        HostileState { "entityExpandedIntoMarkup", StateTexts::entityExpandedIntoMarkup, Outcome::refused },
        HostileState { "selfReferencingEntity", StateTexts::selfReferencingEntity, Outcome::refused },
        HostileState { "tenfoldEntities", StateTexts::tenfoldEntities, Outcome::refused },
        HostileState { "nested100000", [] { return StateTexts::nested (100000); }, Outcome::refused },
        HostileState { "nested20000", [] { return StateTexts::nested (20000); }, Outcome::refused },
        manyAttributes ("attributes1000", 1000),
        manyAttributes ("attributes2000", 2000),
        manyAttributes ("attributes4000", 4000),
        manyAttributes ("attributes20000", 20000),
        // JUCE's reader of character references steps over the end of the
        // text (AddressSanitizer reports it).
        HostileState { "hexReferenceCutShortByTheEnd",
                       [] { return StateTexts::declaration + "<QuellonState>" + StateTexts::attackParam + "&#x"; },
                       Outcome::refused },
        HostileState { "siblings4MB", [] { return StateTexts::siblings (4 << 20); }, Outcome::refused },
        HostileState { "distinctlyNamedSiblings4MB",
                       [] { return StateTexts::distinctlyNamedSiblings (4 << 20); },
                       Outcome::refused },
        binaryAttribute ("binaryBlockOfSizeMinusOne", StateTexts::binaryAttribute, "-1."),
        binaryAttribute ("binaryBlockOfSizeMinusOneOnTheParam", StateTexts::binaryAttributeOnTheParam, "-1."),
        binaryAttribute ("binaryBlockOf1500000000Bytes", StateTexts::binaryAttribute, "1500000000."),
        binaryAttribute ("binaryBlockOf1500000000BytesOnTheParam",
                         StateTexts::binaryAttributeOnTheParam,
                         "1500000000."),
        HostileState { "smallWellFormedBinaryBlock",
                       [] { return StateTexts::binaryAttribute (juce::MemoryBlock ("Quellon", 7).toBase64Encoding()); },
                       Outcome::refused },
        referenceDenseValue ("referenceDenseValue1MiB", 1 << 20, Outcome::refused),
        referenceDenseValue ("referenceDenseValue8MiB", 8 << 20, Outcome::refused),
        siblingsFilling ("siblingsOneByteOverTheSizeBound", SavedStateChecks::maxTextBytes + 1, Outcome::refused),
        siblingsFilling ("siblingsAtTheSizeBound", SavedStateChecks::maxTextBytes, Outcome::loaded),
        referenceDenseValue ("referenceDenseValueAtTheSizeBound", SavedStateChecks::maxTextBytes, Outcome::refused),
        HostileState { "valueEndingInTheMostReferencesAtTheSizeBound",
                       []
                       {
                           return StateTexts::valueEndingInReferences (SavedStateChecks::maxTextBytes,
                                                                       SavedStateScanner::maxReferencesPerValue);
                       },
                       Outcome::loaded }),
    [] (const auto& p) { return std::string (p.param.name); });

class StateLoadingThread : public juce::Thread
{
public:
    StateLoadingThread (std::function<void()> loadState, size_t stackBytes) :
        juce::Thread ("state loader", stackBytes), load (std::move (loadState))
    {
    }

    void run() override { load(); }

private:
    std::function<void()> load;
};

// Hosts load states on worker threads too, whose stacks may be small.
void expectRefusedOnAThreadWithA256KiBStack (const juce::String& text)
{
    QuellonAudioProcessor processor;
    setPlain (processor, "sensitivity", 77.0f);
    const auto before = saveState (processor);
    const auto blob = wrapStateText (text);

    StateLoadingThread thread ([&] { restoreState (processor, blob); }, 256 * 1024);
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (-1));

    EXPECT_EQ (saveState (processor), before);
}

TEST (HostileState, DeepestNestingIsRefusedOnAThreadWithA256KiBStack)
{
    expectRefusedOnAThreadWithA256KiBStack (StateTexts::nested (100000));
}

// Refused by the bound on nesting, not by the bound on size.
TEST (HostileState, DeepestNestingWithinTheSizeBoundIsRefusedOnAThreadWithA256KiBStack)
{
    const auto bytesPerLevel = 7; // "<a>" and "</a>"
    const auto levels =
        (SavedStateChecks::maxTextBytes - (int) StateTexts::nested (0).getNumBytesAsUTF8()) / bytesPerLevel;
    expectRefusedOnAThreadWithA256KiBStack (StateTexts::nested (levels));
}
} // namespace
