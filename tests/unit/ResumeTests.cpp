// What the processor plays when it comes back from a stretch in which the
// processed signal was not heard (its own bypass, the host's bypass, an
// all-dry mix) or from another oversampling choice: never audio from before
// the stretch, and from the first block after it exactly what a run without
// the stretch plays.

#include "processor/ParameterIds.h"
#include "support/ProcessorDriver.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

namespace
{
namespace id = ParameterIds;
using TestSignals::delayedSample;

constexpr double sampleRate = 48000.0;
constexpr int announcedMaximum = 512;
constexpr float silent = 1.0e-6f;

// Uneven, some longer than announced and than the dry rings.
constexpr int blockSizes[] = { 512, 1, 4500, 300, 2048, 777 };

struct Choice
{
    const char* name;
    int index;
    int latency;
};

const Choice choices[] = { { "Off", 0, 2048 }, { "2x", 1, 1072 }, { "4x", 2, 584 } };

void PrintTo (const Choice& c, std::ostream* os) { *os << c.name; }

enum class Stretch
{
    ownBypass,
    hostBypass,
    allDry
};

const char* nameOf (Stretch s)
{
    switch (s)
    {
        case Stretch::ownBypass:
            return "OwnBypass";
        case Stretch::hostBypass:
            return "HostBypass";
        case Stretch::allDry:
            return "AllDry";
    }

    return "";
}

void PrintTo (Stretch s, std::ostream* os) { *os << nameOf (s); }

/** Loud noise under strong sines: enough for the engine to reduce, and for
    any of it that comes back later to stand far above silence. */
juce::AudioBuffer<float> loudSignal (int numSamples, juce::int64 seed)
{
    auto signal = TestSignals::noise (2, numSamples, 0.2f, seed);
    TestSignals::addSine (signal, 0, 2500.0, sampleRate, 0.5f);
    TestSignals::addSine (signal, 1, 7300.0, sampleRate, 0.4f);
    TestSignals::addSine (signal, 1, 440.0, sampleRate, 0.3f);
    return signal;
}

/** A second of the loud signal, then silence. */
juce::AudioBuffer<float> loudThenSilent (int numSamples, int loudSamples)
{
    auto signal = loudSignal (numSamples, 5);

    for (int c = 0; c < 2; ++c)
        signal.clear (c, loudSamples, numSamples - loudSamples);

    return signal;
}

float peakFrom (const juce::AudioBuffer<float>& buffer, int from)
{
    float peak = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int j = from; j < buffer.getNumSamples(); ++j)
            peak = std::max (peak, std::abs (buffer.getSample (c, j)));

    return peak;
}

/** A played run: the output, and the sample at which the stretch began and
    the one at which the first block after it began. */
struct Played
{
    juce::AudioBuffer<float> output;
    int stretchStart = -1;
    int stretchEnd = -1;
};

/** Plays input in uneven blocks; the stretch covers the blocks that start
    in [from, to). Without a stretch (from == to) it is a plain run. */
Played play (ProcessorDriver& driver, const juce::AudioBuffer<float>& input, Stretch stretch, int from, int to)
{
    Played played { input };
    auto& output = played.output;

    for (int i = 0, start = 0; start < output.getNumSamples(); ++i)
    {
        const auto length = std::min (blockSizes[(size_t) i % std::size (blockSizes)], output.getNumSamples() - start);
        const auto engaged = start >= from && start < to;
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);

        if (engaged && played.stretchStart < 0)
            played.stretchStart = start;
        if (! engaged && played.stretchStart >= 0 && played.stretchEnd < 0)
            played.stretchEnd = start;

        if (stretch == Stretch::ownBypass)
            driver.setParameter (id::bypass, engaged ? 1.0f : 0.0f);
        else if (stretch == Stretch::allDry)
            driver.setParameter (id::dryWet, engaged ? 0.0f : 100.0f);

        if (stretch == Stretch::hostBypass && engaged)
            driver.processBypassed (block);
        else
            driver.process (block);

        start += length;
    }

    return played;
}

class ResumeAfterStretch : public ::testing::TestWithParam<std::tuple<Stretch, Choice>>
{
protected:
    Stretch stretch() const { return std::get<0> (GetParam()); }
    const Choice& choice() const { return std::get<1> (GetParam()); }

    void prepare (ProcessorDriver& driver) const
    {
        driver.setParameter (id::oversampling, (float) choice().index);
        driver.prepare (sampleRate, announcedMaximum);
    }
};

TEST_P (ResumeAfterStretch, NothingFromBeforeTheStretchComesBack)
{
    const auto second = (int) sampleRate;
    const auto input = loudThenSilent (3 * second, second);
    ProcessorDriver driver;
    prepare (driver);

    const auto played = play (driver, input, stretch(), second, 2 * second);

    ASSERT_GT (played.stretchEnd, 0);
    EXPECT_GT (peakFrom (played.output, 0), 0.3f) << "the loud second must have been heard";
    EXPECT_LE (peakFrom (played.output, played.stretchEnd), silent)
        << "audio from before the stretch played after it, which began at sample " << played.stretchEnd;
}

TEST_P (ResumeAfterStretch, AfterTheStretchTheOutputIsExactlyThatOfAnUninterruptedRun)
{
    const auto second = (int) sampleRate;
    const auto input = loudSignal (3 * second, 9);
    ProcessorDriver interrupted, uninterrupted;
    prepare (interrupted);
    prepare (uninterrupted);

    const auto withStretch = play (interrupted, input, stretch(), second, 2 * second);
    const auto without = play (uninterrupted, input, stretch(), 0, 0);
    const auto& out = withStretch.output;

    // During the stretch: the input itself, or delayed by the latency that
    // the host goes on compensating.
    const auto delay = stretch() == Stretch::ownBypass ? 0 : choice().latency;

    for (int c = 0; c < 2; ++c)
        for (int j = withStretch.stretchStart; j < withStretch.stretchEnd; ++j)
            ASSERT_EQ (out.getSample (c, j), delayedSample (input, c, j, delay)) << "channel " << c << " sample " << j;

    for (int c = 0; c < 2; ++c)
        for (int j = withStretch.stretchEnd; j < out.getNumSamples(); ++j)
            ASSERT_EQ (out.getSample (c, j), without.output.getSample (c, j))
                << "channel " << c << " sample " << j << ", the stretch having ended at " << withStretch.stretchEnd;

    EXPECT_EQ (interrupted.processor.getLatencySamples(), choice().latency);
}

INSTANTIATE_TEST_SUITE_P (
    Stretches,
    ResumeAfterStretch,
    ::testing::Combine (::testing::Values (Stretch::ownBypass, Stretch::hostBypass, Stretch::allDry),
                        ::testing::ValuesIn (choices)),
    [] (const ::testing::TestParamInfo<std::tuple<Stretch, Choice>>& p)
    { return std::string (nameOf (std::get<0> (p.param))) + "_" + std::get<1> (p.param).name; });

//==============================================================================
struct RoundTrip
{
    const char* name;
    int choice;
    int other;
};

void PrintTo (const RoundTrip& t, std::ostream* os) { *os << t.name; }

class OversamplingRoundTrip : public ::testing::TestWithParam<RoundTrip>
{
};

// Loud at one choice, the other one over silence, then back over silence:
// the oversampler that comes back into use must start from silence.
TEST_P (OversamplingRoundTrip, TheReturningOversamplerPlaysNothingFromItsLastUse)
{
    const auto& trip = GetParam();
    const auto second = (int) sampleRate;
    auto output = loudThenSilent (3 * second, second);
    ProcessorDriver driver;
    driver.setParameter (id::oversampling, (float) trip.choice);
    driver.prepare (sampleRate, announcedMaximum);

    for (int i = 0, start = 0; start < output.getNumSamples(); ++i)
    {
        const auto length = std::min (blockSizes[(size_t) i % std::size (blockSizes)], output.getNumSamples() - start);
        const auto away = start >= second && start < 2 * second;
        driver.setParameter (id::oversampling, (float) (away ? trip.other : trip.choice));
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
        driver.process (block);
        start += length;
    }

    EXPECT_GT (peakFrom (output, 0), 0.3f) << "the loud second must have been heard";
    EXPECT_LE (peakFrom (output, 2 * second), silent);
}

INSTANTIATE_TEST_SUITE_P (Trips,
                          OversamplingRoundTrip,
                          ::testing::Values (RoundTrip { "TwoXToFourXAndBack", 1, 2 },
                                             RoundTrip { "FourXToTwoXAndBack", 2, 1 },
                                             RoundTrip { "TwoXToOffAndBack", 1, 0 },
                                             RoundTrip { "FourXToOffAndBack", 2, 0 }),
                          [] (const ::testing::TestParamInfo<RoundTrip>& p) { return std::string (p.param.name); });
} // namespace
