// States that JUCE's parser hangs or crashes on when handed them unchecked.
// A hang fails through the short timeout that ctest gives these tests.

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

// Any document type declaration is refused, the nesting is bounded, and so
// are the number of attributes an element may have and the number of names
// a state may use, which JUCE pools in time growing with their number.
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
        HostileState { "siblings4MB", [] { return StateTexts::siblings (4 << 20); }, Outcome::loaded },
        HostileState { "distinctlyNamedSiblings4MB",
                       [] { return StateTexts::distinctlyNamedSiblings (4 << 20); },
                       Outcome::refused }),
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
TEST (HostileState, DeepestNestingIsRefusedOnAThreadWithA256KiBStack)
{
    QuellonAudioProcessor processor;
    setPlain (processor, "sensitivity", 77.0f);
    const auto before = saveState (processor);
    const auto blob = wrapStateText (StateTexts::nested (100000));

    StateLoadingThread thread ([&] { restoreState (processor, blob); }, 256 * 1024);
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (thread.waitForThreadToExit (-1));

    EXPECT_EQ (saveState (processor), before);
}
} // namespace
