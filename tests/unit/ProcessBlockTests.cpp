/*
 * Tests what the processor's block processing hands a host. A ProcessorDriver wraps one processor;
 * tests set parameters, prepare, feed blocks, and compare the output with the input delayed
 * through delayedSample or with a second run. They cover the latency reported for each
 * oversampling choice and when a change reaches listeners, the processor's own bypass and the
 * host's bypass, NaN and infinity scrubbing, the frozen display at Dry/Wet 0, both gain-reduction
 * meters against a double-precision model, bit-identical output across threads, continuity under a
 * last-bit change, prepare, release and empty blocks, and the smoothed CPU load. OversamplingTest
 * and its subclass HostBypassTest share one table of choices and latencies.
 */
#include "processor/ParameterIds.h"
#include "support/ProcessorDriver.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <thread>

namespace
{
namespace id = ParameterIds;
using TestSignals::delayedSample;

// Every test prepares at this rate unless it says otherwise, and the latencies in
// oversamplingCases are the values checked at it.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Counts the latency changes that the processor reports to its host. */
struct LatencyListener : juce::AudioProcessorListener
{
    // Counts only notifications whose details flag a latency change. A prepare already counts as
    // one, so a test that adds the listener before preparing starts from 1.
    int latencyChanges = 0;

    // The listener interface needs this override; parameter changes are not counted here.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    // Other kinds of change notification leave the count alone.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

/** Noise with a few strong sines: enough for the engine to reduce something. */
juce::AudioBuffer<float> resonantSignal (int numSamples, juce::int64 seed = 1)
{
    // The same seed always rebuilds the same noise, so a test can keep a copy of its input. Tests
    // pass other seeds, such as 7 or 3, to get a block that differs from the warm-up before it.
    auto signal = TestSignals::noise (2, numSamples, 0.05f, seed);
    TestSignals::addSine (signal, 0, 2500.0, sampleRate, 0.5f);
    TestSignals::addSine (signal, 1, 7300.0, sampleRate, 0.4f);
    return signal;
}

// ASSERT_EQ makes the comparison exact and stops the test at the first differing sample. Samples
// before from are skipped, so a test can ignore what came out before a latency change or before
// the Dry/Wet setting moved to 0.
void expectDelayedExactly (const juce::AudioBuffer<float>& output,
                           const juce::AudioBuffer<float>& input,
                           int delay,
                           int from = 0)
{
    for (int c = 0; c < 2; ++c)
        for (int j = from; j < output.getNumSamples(); ++j)
            ASSERT_EQ (output.getSample (c, j), delayedSample (input, c, j, delay))
                << "channel " << c << " sample " << j;
}

// Reads both channels of a, so b must have two channels and at least as many samples. The tests
// use 0 to mean that no pair of samples differs.
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < a.getNumSamples(); ++j)
            worst = std::max (worst, std::abs (a.getSample (c, j) - b.getSample (c, j)));

    return worst;
}

// Gives each parameterised case the name field of its parameter as its test name.
template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

struct OversamplingCase
{
    const char* name;
    int choice;
    int latency;
};

// The index is the value the oversampling parameter takes; the latency is in samples at
// sampleRate.
const OversamplingCase oversamplingCases[] = { { "Off", 0, 2048 }, { "2x", 1, 1072 }, { "4x", 2, 584 } };

class OversamplingTest : public ::testing::TestWithParam<OversamplingCase>
{
protected:
    // Shared by the tests of one parameter. prepareWithChoice sets the choice before preparing,
    // because prepare reports the latency of the choice it finds.
    ProcessorDriver driver;

    void prepareWithChoice()
    {
        driver.setParameter (id::oversampling, (float) GetParam().choice);
        driver.prepare (sampleRate, blockSize);
    }
};

INSTANTIATE_TEST_SUITE_P (Choices,
                          OversamplingTest,
                          ::testing::ValuesIn (oversamplingCases),
                          caseName<OversamplingCase>);

//==============================================================================
TEST_P (OversamplingTest, PrepareReportsTheChoicesLatencyBypassOrNot)
{
    // Each pass uses a fresh driver. Prepare reports the choice's latency even with bypass on, and
    // only the first block then switches the report to 0.
    for (const auto bypass : { false, true })
    {
        ProcessorDriver fresh;
        fresh.setParameter (id::oversampling, (float) GetParam().choice);
        fresh.setParameter (id::bypass, bypass ? 1.0f : 0.0f);
        fresh.prepare (sampleRate, blockSize);
        EXPECT_EQ (fresh.processor.getLatencySamples(), GetParam().latency) << "bypass " << bypass;

        auto block = resonantSignal (blockSize);
        fresh.process (block);
        EXPECT_EQ (fresh.processor.getLatencySamples(), bypass ? 0 : GetParam().latency) << "bypass " << bypass;
    }
}

// Some hosts announce a maximum block of 0, then send blocks of any size: the
// latency reported by prepareToPlay holds from the first block on.
TEST_P (OversamplingTest, MaximumBlockOf0KeepsTheLatencyOfPrepare)
{
    // Added before prepare, so the report made by prepare counts as the one change this test
    // allows.
    LatencyListener listener;
    driver.processor.addListener (&listener);
    driver.setParameter (id::oversampling, (float) GetParam().choice);
    driver.prepare (sampleRate, 0);
    EXPECT_EQ (driver.processor.getLatencySamples(), GetParam().latency);

    // Includes 1 and 3000 samples, neither of which a maximum of 0 announced.
    for (const auto n : { 1, 512, 3000, 64 })
    {
        auto block = resonantSignal (n);
        driver.process (block);
        EXPECT_EQ (driver.processor.getLatencySamples(), GetParam().latency) << "block of " << n;
    }

    EXPECT_EQ (listener.latencyChanges, 1);
    driver.processor.removeListener (&listener);
}

// Traces the count: prepare gives 1 at 2048; 2x gives 1072 at the next block, so 2; bypass gives
// 0, so 3; a new choice while bypassed reports nothing; leaving bypass with 4x gives 584, so 4.
TEST (ProcessBlockLatency, HostHearsOfEachChangeExactlyOnce)
{
    LatencyListener listener;
    ProcessorDriver driver;
    driver.processor.addListener (&listener);
    auto block = resonantSignal (blockSize);

    const auto processBlocks = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            driver.process (block);
    };

    driver.prepare (sampleRate, blockSize);
    EXPECT_EQ (driver.processor.getLatencySamples(), 2048);
    EXPECT_EQ (listener.latencyChanges, 1);

    processBlocks (3);
    EXPECT_EQ (listener.latencyChanges, 1);

    driver.setParameter (id::oversampling, 1.0f);
    EXPECT_EQ (driver.processor.getLatencySamples(), 2048) << "a new choice takes effect at the next block";
    processBlocks (3);
    EXPECT_EQ (driver.processor.getLatencySamples(), 1072);
    EXPECT_EQ (listener.latencyChanges, 2);

    driver.setParameter (id::bypass, 1.0f);
    processBlocks (3);
    EXPECT_EQ (driver.processor.getLatencySamples(), 0);
    EXPECT_EQ (listener.latencyChanges, 3);

    driver.setParameter (id::oversampling, 2.0f);
    processBlocks (2);
    EXPECT_EQ (driver.processor.getLatencySamples(), 0) << "bypass reports 0 whatever the choice";
    EXPECT_EQ (listener.latencyChanges, 3);

    driver.setParameter (id::bypass, 0.0f);
    processBlocks (3);
    EXPECT_EQ (driver.processor.getLatencySamples(), 584);
    EXPECT_EQ (listener.latencyChanges, 4);

    driver.processor.removeListener (&listener);
}

TEST (ProcessBlockLatency, BeforePrepareABlockReports2048WhateverTheChoice)
{
    // No prepare happens here, so the 4x choice set below never gets a chance to change the
    // report.
    ProcessorDriver driver;
    driver.setParameter (id::oversampling, 2.0f);
    auto block = resonantSignal (blockSize);
    // A copy of the block made before processing, to compare against what the block holds
    // afterwards.
    const auto input = block;

    driver.process (block);

    EXPECT_EQ (driver.processor.getLatencySamples(), 2048);
    EXPECT_EQ (maxDifference (block, input), 0.0f) << "an unprepared engine passes the audio unchanged";
}

struct ChoiceChange
{
    const char* name;
    int from, to, newLatency;
};

class LatencyChangeTest : public ::testing::TestWithParam<ChoiceChange>
{
};

// Dry/Wet is 0, so the output is the dry signal alone. From the first sample after the switch it
// must be the input delayed by the new latency; the first four blocks are not checked.
TEST_P (LatencyChangeTest, DryReadUsesTheNewLatencyAtOnce)
{
    const auto& change = GetParam();
    ProcessorDriver driver;
    driver.setParameter (id::oversampling, (float) change.from);
    driver.setParameter (id::dryWet, 0.0f);
    driver.prepare (sampleRate, blockSize);

    const auto input = resonantSignal (8 * blockSize);
    auto output = input;
    // Both views write into output's channels in place, so the two halves processed below fill one
    // buffer that is compared as a whole.
    juce::AudioBuffer<float> before (output.getArrayOfWritePointers(), 2, 0, 4 * blockSize);
    juce::AudioBuffer<float> after (output.getArrayOfWritePointers(), 2, 4 * blockSize, 4 * blockSize);

    driver.processInBlocks (before, blockSize);
    driver.setParameter (id::oversampling, (float) change.to);
    driver.processInBlocks (after, blockSize);

    EXPECT_EQ (driver.processor.getLatencySamples(), change.newLatency);
    expectDelayedExactly (output, input, change.newLatency, 4 * blockSize);
}

INSTANTIATE_TEST_SUITE_P (Changes,
                          LatencyChangeTest,
                          ::testing::Values (ChoiceChange { "OffTo2x", 0, 1, 1072 },
                                             ChoiceChange { "OffTo4x", 0, 2, 584 },
                                             ChoiceChange { "FourXToOff", 2, 0, 2048 }),
                          caseName<ChoiceChange>);

//==============================================================================
TEST (ProcessBlockBypass, PassesTheInputUndelayedAndMetersItsLevel)
{
    // Sixteen blocks of warm-up engage the engine, so the bypassed block can show that the
    // reduction meter and both displays stay frozen while the level meters keep measuring.
    ProcessorDriver driver;
    driver.prepare (sampleRate, blockSize);
    auto warmUp = resonantSignal (16 * blockSize);
    driver.processInBlocks (warmUp, blockSize);

    const auto reduction = driver.processor.gainReductionDb.load();
    const auto magnitudes = driver.processor.displayMagnitudes;
    const auto reductions = driver.processor.displayReductionDb;
    ASSERT_LT (reduction, 0.0f) << "the warm-up must have engaged the engine";

    driver.setParameter (id::bypass, 1.0f);
    // Seed 7 and a gain of 0.3 give this block a level unlike the warm-up's, so a level meter that
    // kept its old value would fail the check.
    auto block = resonantSignal (blockSize, 7);
    block.applyGain (0.3f);
    const auto input = block;
    driver.process (block);

    EXPECT_EQ (maxDifference (block, input), 0.0f);
    EXPECT_EQ (driver.processor.getLatencySamples(), 0);
    EXPECT_FLOAT_EQ (driver.processor.inputLevelDb.load(), TestSignals::levelDb (input.getReadPointer (0), blockSize));
    EXPECT_EQ (driver.processor.outputLevelDb.load(), driver.processor.inputLevelDb.load());
    EXPECT_EQ (driver.processor.gainReductionDb.load(), reduction);
    EXPECT_EQ (driver.processor.displayMagnitudes, magnitudes);
    EXPECT_EQ (driver.processor.displayReductionDb, reductions);
}

//==============================================================================
// While a host engages its own bypass, JUCE calls processBlockBypassed. The
// host still compensates the latency reported, so the input must come out
// exactly that late, in blocks of any length, and the dry rings must go on so
// that the dry signal runs on unbroken either way.
class HostBypassTest : public OversamplingTest
{
protected:
    // What one block of play did: where it lay, whether the host bypassed it, and what the meters
    // read before and after it.
    struct PlayedBlock
    {
        int start;
        int length;
        bool hostBypassed;
        float reductionBefore;
        float reductionAfter;
        bool displayKept;
        float outputLevelDb;
    };

    /** Plays input in blocks of uneven length, longer than announced and
        longer than the dry rings, the host bypassing the blocks it names. */
    juce::AudioBuffer<float> play (const juce::AudioBuffer<float>& input, bool (*hostBypasses) (int block))
    {
        // Cycled in order and cut short at the end by std::min; 4500 is past the announced 512.
        const int sizes[] = { 512, 1, 4500, 300, 2048, 1500 };
        auto output = input;
        auto& processor = driver.processor;

        for (int i = 0, start = 0; start < output.getNumSamples(); ++i)
        {
            const auto length = std::min (sizes[i % (int) std::size (sizes)], output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
            // reductionBefore is read before the block runs; the after fields are filled in once
            // it has run.
            PlayedBlock played { start, length, hostBypasses (i), processor.gainReductionDb.load(), 0.0f, false, 0.0f };
            const auto display = processor.displayMagnitudes;

            if (played.hostBypassed)
                driver.processBypassed (block);
            else
                driver.process (block);

            played.reductionAfter = processor.gainReductionDb.load();
            played.displayKept = processor.displayMagnitudes == display;
            played.outputLevelDb = processor.outputLevelDb.load();
            // Kept in blocks for the test to check after play returns.
            blocks.push_back (played);
            start += length;
        }

        return output;
    }

    std::vector<PlayedBlock> blocks;
};

INSTANTIATE_TEST_SUITE_P (Choices, HostBypassTest, ::testing::ValuesIn (oversamplingCases), caseName<OversamplingCase>);

TEST_P (HostBypassTest, AllDrySignalRunsUnbrokenAsTheHostsBypassGoesOnAndOff)
{
    prepareWithChoice();
    driver.setParameter (id::dryWet, 0.0f);
    const auto input = resonantSignal (30000);

    // Blocks 1, 2, 5, 6, 9, 10 and so on are bypassed: two of every four.
    const auto output = play (input, [] (int block) { return block % 4 == 1 || block % 4 == 2; });

    // Covers every sample, bypassed or not, so any break in the dry signal at a switch fails here.
    expectDelayedExactly (output, input, GetParam().latency);
    EXPECT_EQ (driver.processor.getLatencySamples(), GetParam().latency);
}

TEST_P (HostBypassTest, BypassedBlocksAreTheInputDelayedByTheLatencyWhileTheMetersRest)
{
    prepareWithChoice();
    const auto input = resonantSignal (40000);

    // Blocks 0 to 3 run normally to engage the engine. After that every block is bypassed except
    // multiples of 3: 4, 5, 7, 8, 10, 11 and so on.
    const auto output = play (input, [] (int block) { return block >= 4 && block % 3 != 0; });

    auto engagedBeforeABypass = false;

    for (const auto& b : blocks)
    {
        if (! b.hostBypassed)
            continue;

        for (int c = 0; c < 2; ++c)
            for (int j = b.start; j < b.start + b.length; ++j)
                ASSERT_EQ (output.getSample (c, j), delayedSample (input, c, j, GetParam().latency))
                    << "channel " << c << " sample " << j;

        // At least one bypassed block must start with the engine reducing; otherwise the frozen
        // meters prove nothing.
        engagedBeforeABypass = engagedBeforeABypass || b.reductionBefore < 0.0f;
        EXPECT_EQ (b.reductionAfter, b.reductionBefore) << "block at " << b.start;
        EXPECT_TRUE (b.displayKept) << "block at " << b.start;
        // The output meter still measures what the bypassed block puts out on channel 0.
        EXPECT_FLOAT_EQ (b.outputLevelDb, TestSignals::levelDb (output.getReadPointer (0, b.start), b.length))
            << "block at " << b.start;
    }

    EXPECT_TRUE (engagedBeforeABypass) << "the engine must have been reducing when the host bypassed it";
    EXPECT_EQ (driver.processor.getLatencySamples(), GetParam().latency) << "bypassing must not change the latency";
}

TEST (ProcessBlockBypass, HostBypassOverTheOwnBypassPassesTheInputUndelayed)
{
    ProcessorDriver driver;
    // With the processor's own bypass on, the reported latency is 0, so the host's bypass delays
    // nothing.
    driver.setParameter (id::bypass, 1.0f);
    driver.prepare (sampleRate, blockSize);
    auto block = resonantSignal (blockSize);
    const auto input = block;

    driver.processBypassed (block);

    EXPECT_EQ (driver.processor.getLatencySamples(), 0);
    EXPECT_EQ (maxDifference (block, input), 0.0f);
}

//==============================================================================
struct PathCase
{
    const char* name;
    bool bypass;
    float dryWet;
    int choice;
    int mode;
    bool listen;
    // Defaults to false so that most cases can leave it out.
    bool hostBypass = false;
};

class InvalidSampleTest : public ::testing::TestWithParam<PathCase>
{
protected:
    /** Processes the signal along the case's path in 512-sample blocks. */
    static juce::AudioBuffer<float> runPath (const juce::AudioBuffer<float>& input, float meters[3])
    {
        const auto& path = GetParam();
        ProcessorDriver driver;
        driver.setParameter (id::bypass, path.bypass ? 1.0f : 0.0f);
        driver.setParameter (id::dryWet, path.dryWet);
        driver.setParameter (id::oversampling, (float) path.choice);
        driver.setParameter (id::processingMode, (float) path.mode);
        driver.setParameter (id::listenMode, path.listen ? 1.0f : 0.0f);
        driver.prepare (sampleRate, blockSize);
        auto output = input;

        // Each block is a full blockSize, so the input's length must be a multiple of it; 12
        // blocks are used below.
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);

            if (path.hostBypass)
                driver.processBypassed (block);
            else
                driver.process (block);
        }

        // In order: input level, output level, gain reduction.
        meters[0] = driver.processor.inputLevelDb.load();
        meters[1] = driver.processor.outputLevelDb.load();
        meters[2] = driver.processor.gainReductionDb.load();
        return output;
    }
};

TEST_P (InvalidSampleTest, NanAndInfinityActAsZeroAndNeverReachTheOutput)
{
    const auto clean = resonantSignal (12 * blockSize);
    auto dirty = clean;
    const float invalid[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };
    // Positions sit on both sides of block boundaries, such as 1023 and 1024 or 2047 and 2048.
    // Channel 1 is offset by 7, and i cycles through NaN, +inf and -inf.
    const int positions[] = { 0, 100, 1023, 2047, 2048, 3000, 4500, 6100 };
    auto zeroed = clean;

    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < std::size (positions); ++i)
        {
            const auto j = positions[i] + c * 7;
            dirty.setSample (c, j, invalid[i % std::size (invalid)]);
            zeroed.setSample (c, j, 0.0f);
        }

    // The run with invalid samples must match, bit for bit and meter for meter, a run in which
    // those samples were 0.
    float dirtyMeters[3], zeroedMeters[3];
    const auto fromDirty = runPath (dirty, dirtyMeters);
    const auto fromZeroed = runPath (zeroed, zeroedMeters);

    ASSERT_TRUE (TestSignals::allFinite (fromDirty));
    EXPECT_EQ (maxDifference (fromDirty, fromZeroed), 0.0f);

    for (int m = 0; m < 3; ++m)
    {
        EXPECT_TRUE (std::isfinite (dirtyMeters[m])) << "meter " << m;
        EXPECT_EQ (dirtyMeters[m], zeroedMeters[m]) << "meter " << m;
    }

    // Where the scrubbed samples come out: at once, or one latency later.
    if (GetParam().bypass || GetParam().hostBypass)
    {
        // The own bypass passes audio undelayed. The host-bypass case runs Off, whose latency is
        // 2048. Positions whose delayed place falls past the end are skipped.
        const auto delay = GetParam().bypass ? 0 : 2048;

        for (int c = 0; c < 2; ++c)
            for (const auto j : positions)
            {
                if (j + c * 7 + delay < fromDirty.getNumSamples())
                {
                    EXPECT_EQ (fromDirty.getSample (c, j + c * 7 + delay), 0.0f);
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P (Paths,
                          InvalidSampleTest,
                          ::testing::Values (PathCase { "Bypass", true, 100.0f, 0, 0, false },
                                             PathCase { "AllDry", false, 0.0f, 0, 0, false },
                                             PathCase { "Off", false, 100.0f, 0, 0, false },
                                             PathCase { "TwoX", false, 100.0f, 1, 0, false },
                                             PathCase { "FourX", false, 100.0f, 2, 0, false },
                                             PathCase { "MixedMidSide4x", false, 60.0f, 2, 1, false },
                                             PathCase { "SideOnlyListen2x", false, 100.0f, 1, 3, true },
                                             PathCase { "HostBypass", false, 100.0f, 0, 0, false, true }),
                          caseName<PathCase>);

//==============================================================================
TEST_P (OversamplingTest, DryWetZeroGivesTheInputDelayedByTheLatencyAndFreezesTheDisplay)
{
    // Sixteen wet blocks engage the engine; after the switch to Dry/Wet 0 only the last 8 blocks,
    // from sample 8192 on, are checked.
    prepareWithChoice();
    const auto input = resonantSignal (24 * blockSize);
    auto output = input;
    juce::AudioBuffer<float> wetPart (output.getArrayOfWritePointers(), 2, 0, 16 * blockSize);
    juce::AudioBuffer<float> dryPart (output.getArrayOfWritePointers(), 2, 16 * blockSize, 8 * blockSize);

    driver.processInBlocks (wetPart, blockSize);
    const auto reduction = driver.processor.gainReductionDb.load();
    const auto magnitudes = driver.processor.displayMagnitudes;
    ASSERT_LT (reduction, 0.0f);

    driver.setParameter (id::dryWet, 0.0f);
    driver.processInBlocks (dryPart, blockSize);

    expectDelayedExactly (output, input, GetParam().latency, 16 * blockSize);
    EXPECT_EQ (driver.processor.gainReductionDb.load(), reduction);
    EXPECT_EQ (driver.processor.displayMagnitudes, magnitudes);
}

//==============================================================================
/** Both gain-reduction meters worked out in double from each frame's smoothed
    gains: the mean moves 0.1 of the way towards the mean of the reduced bins
    (gain below 0.999, in dB, floor -120) or falls by x0.95 when none is
    reduced; the peak falls at once to the frame's deepest reduced bin and
    otherwise recovers as the mean does. */
struct GainReductionMeters
{
    // deepestOfLastFrame is 0 when a frame has no reduced bin; otherwise it is that frame's lowest
    // dB.
    double mean = 0.0, peak = 0.0, deepestOfLastFrame = 0.0;

    void addFrame (const std::vector<float>& gains)
    {
        int count = 0;
        double sum = 0.0;
        deepestOfLastFrame = 0.0;

        for (const auto g : gains)
        {
            if (g < 0.999f)
            {
                // For example, g = 0.5 gives about -6.02 dB. Any g of 0 or below, or below -120
                // dB, counts as -120, and bins at 0.999 or above are not counted at all.
                const auto db = g > 0.0f ? std::max (20.0 * std::log10 ((double) g), -120.0) : -120.0;
                ++count;
                sum += db;
                deepestOfLastFrame = std::min (deepestOfLastFrame, db);
            }
        }

        if (count == 0)
        {
            // Both meters decay toward 0, for example from -10 to -9.5 dB.
            mean *= 0.95;
            peak *= 0.95;
            return;
        }

        // For example, a mean of -10 and a frame mean of -4 give -9.4.
        mean += (sum / count - mean) * 0.1;
        // Peak -10 and a deepest bin of -4 give min(-4, -9.4) = -9.4, a slow recovery. A deepest
        // bin of -20 gives min(-20, -11) = -20, an instant drop.
        peak = std::min (deepestOfLastFrame, peak + (deepestOfLastFrame - peak) * 0.1);
    }
};

struct PeakMeterCase
{
    const char* name;
    int mode;
    float left, right; // the source signal's share in each input channel
    float releaseMs;
    int loudBlocks; // then silence
    bool fadeOutrunsTheMean; // a frame's deepest bin recovers above the mean meter
};

class PeakMeterTest : public ::testing::TestWithParam<PeakMeterCase>
{
};

// "Max" shows the deepest reduced bin of either channel, so it is never
// shallower than the mean, even when only channel 1 is reduced (which alone
// feeds no display) or while a reduction fades and the frames' deepest bins
// recover faster than the mean. With blocks of one hop at the host rate each
// block runs one frame of channel 0 and then one of channel 1, so the model
// follows both meters from the channels' gains after every block.
TEST_P (PeakMeterTest, MaxIsTheDeepestBinOfEitherChannelAndNeverAboveTheMean)
{
    const auto& c = GetParam();
    // The driver announces one hop as its maximum, and each block below is exactly one hop long.
    constexpr int hop = ChannelState::hopSize;
    constexpr int numBlocks = 48;

    ProcessorDriver driver;
    driver.setParameter (id::processingMode, (float) c.mode);
    driver.setParameter (id::release, c.releaseMs);
    driver.setParameter (id::sensitivity, 90.0f);
    driver.setParameter (id::selectivity, 70.0f);
    driver.setParameter (id::range, 24.0f);
    driver.prepare (sampleRate, hop);
    auto& p = driver.processor;

    // Two bin-centred tones over faint noise: a few deep bins.
    auto source = TestSignals::noise (1, numBlocks * hop, 0.005f, 3);
    // 100 and 320 times 48000 / 2048 are 2343.75 Hz and 7500 Hz.
    TestSignals::addSine (source, 0, 100 * sampleRate / 2048, sampleRate, 0.5f);
    TestSignals::addSine (source, 0, 320 * sampleRate / 2048, sampleRate, 0.3f);
    juce::AudioBuffer<float> input (2, numBlocks * hop);
    input.clear();
    // Each channel gets the source scaled by its share for loudBlocks hops, then silence. A share
    // of -1 puts the right channel in opposite phase to the left.
    for (const auto& [channel, share] : { std::pair { 0, c.left }, std::pair { 1, c.right } })
        input.addFrom (channel, 0, source, 0, 0, c.loudBlocks * hop, share);

    GainReductionMeters model;
    auto sawInstantShallowerThanMean = false;

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), 2, b * hop, hop);
        driver.process (block);

        // Fed in channel order, one frame per channel, matching one hop per block.
        for (const auto& state : p.channelStates)
            model.addFrame (state.smoothedGain);

        const auto mean = p.gainReductionDb.load();
        const auto peak = p.peakGainReductionDb.load();
        // The processor's float meters must stay within 2e-3 dB of the double model after every
        // block.
        ASSERT_NEAR (mean, model.mean, 2e-3) << "block " << b;
        ASSERT_NEAR (peak, model.peak, 2e-3) << "block " << b;
        ASSERT_LE (peak, mean) << "block " << b;
        // Records whether any frame's deepest bin sat above the mean, which each case predicts in
        // fadeOutrunsTheMean.
        sawInstantShallowerThanMean = sawInstantShallowerThanMean || model.deepestOfLastFrame > model.mean;
    }

    EXPECT_EQ (sawInstantShallowerThanMean, c.fadeOutrunsTheMean);

    // Only cases with no silence must end with both meters showing a reduction.
    if (c.loudBlocks == numBlocks)
    {
        EXPECT_LT (p.peakGainReductionDb.load(), -3.0f);
        EXPECT_LT (p.gainReductionDb.load(), 0.0f);
    }

    if (c.left == 0.0f || c.mode == 3)
    {
        // Channel 0 is silent: the display still shows it, the meters channel 1.
        EXPECT_EQ (*std::max_element (p.displayReductionDb.begin(), p.displayReductionDb.end()), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Signals,
                          PeakMeterTest,
                          ::testing::Values (PeakMeterCase { "SideOnlySideSignal", 3, 1.0f, -1.0f, 100.0f, 48, false },
                                             PeakMeterCase { "StereoSilentLeft", 0, 0.0f, 1.0f, 100.0f, 48, false },
                                             PeakMeterCase { "StereoFadingFast", 0, 1.0f, 1.0f, 10.0f, 16, true },
                                             PeakMeterCase { "StereoFadingSlow", 0, 1.0f, 0.5f, 300.0f, 16, false }),
                          caseName<PeakMeterCase>);

// A render must sound like the live take: the engine's transforms are planned
// the same way for every instance, whichever thread the host makes it on.
TEST_P (OversamplingTest, TwoInstancesGiveBitIdenticalOutput)
{
    const auto input = resonantSignal (48 * blockSize);
    std::array<juce::AudioBuffer<float>, 2> outputs;

    // Each call builds its own instance and writes only its own slot in outputs.
    const auto render = [&] (int i)
    {
        ProcessorDriver instance;
        instance.setParameter (id::oversampling, (float) GetParam().choice);
        instance.setParameter (id::sensitivity, 100.0f);
        instance.setParameter (id::range, 24.0f);
        instance.prepare (sampleRate, blockSize);
        outputs[(size_t) i] = instance.run (input, blockSize);
    };

    render (0);
    // The second instance is made and run on another thread. join returns before outputs are
    // compared.
    std::thread other (render, 1);
    other.join();

    float largestChange = 0.0f;
    // Differs from the input delayed by the latency by more than 0.1, so the comparison is not
    // just of two pass-throughs.
    for (int j = 0; j < input.getNumSamples(); ++j)
        largestChange = std::max (
            largestChange, std::abs (outputs[0].getSample (0, j) - delayedSample (input, 0, j, GetParam().latency)));
    EXPECT_GT (largestChange, 0.1f) << "the engine must be reducing";

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (outputs[0].getReadPointer (c),
                                outputs[1].getReadPointer (c),
                                sizeof (float) * (size_t) input.getNumSamples()),
                   0)
            << "channel " << c;
}

// A loud sweep and the same sweep a rounding step louder must sound alike:
// the gains are continuous in the input, so a change in the last bit of the
// samples may move the output by about as much, never by an audible amount.
TEST_P (OversamplingTest, ALastBitChangeOfASweepMovesTheOutputByNoMoreThanRounding)
{
    constexpr int length = 3 * (int) sampleRate;
    juce::AudioBuffer<float> sweep (2, length);

    for (int j = 0; j < length; ++j)
    {
        // 100 Hz to 10 kHz, exponentially.
        const auto t = (double) j / sampleRate;
        // Integrates f(t) = 100 * 100^(t / 3): 100 Hz at t = 0 and 10 kHz at t = 3 s. Channel 1
        // takes the cosine.
        const auto phase = 2.0 * juce::MathConstants<double>::pi * 100.0 * 3.0 / std::log (100.0)
                           * (std::exp (std::log (100.0) * t / 3.0) - 1.0);
        sweep.setSample (0, j, 0.9f * (float) std::sin (phase));
        sweep.setSample (1, j, 0.9f * (float) std::cos (phase));
    }

    auto louder = sweep;
    // 1.0f + 1.0e-7f rounds to the float just above 1, so each sample moves by about one rounding
    // step or not at all.
    louder.applyGain (1.0f + 1.0e-7f);

    const auto render = [] (const juce::AudioBuffer<float>& input)
    {
        // A fresh instance for each render, so no state carries from one to the other.
        ProcessorDriver fresh;
        fresh.setParameter (id::oversampling, (float) GetParam().choice);
        fresh.setParameter (id::sensitivity, 80.0f);
        fresh.setParameter (id::range, 24.0f);
        fresh.prepare (sampleRate, blockSize);
        return fresh.run (input, blockSize);
    };

    const auto a = render (sweep);
    const auto b = render (louder);
    float largest = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < length; ++j)
            largest = std::max (largest, std::abs (a.getSample (c, j) - b.getSample (c, j)));

    // Measured: 3e-5 at 1x, 1e-6 at 2x and 4x; 1.6e-2 when the neighbourhood
    // sums cancelled in float.
    EXPECT_LT (largest, 1.0e-4f);
}

//==============================================================================
TEST (ProcessBlockLifecycle, PrepareKeepsTheMetersAndStartsTheAudioStateAfresh)
{
    ProcessorDriver driver;
    driver.setParameter (id::oversampling, 1.0f);
    driver.prepare (sampleRate, blockSize);
    auto warmUp = resonantSignal (16 * blockSize);
    driver.processInBlocks (warmUp, blockSize);
    auto& p = driver.processor;
    // Kept to show that the second prepare builds a new 2x oversampler.
    const auto* oldOversampler = p.oversampler2x.get();
    const float meters[] = {
        p.gainReductionDb.load(), p.inputLevelDb.load(), p.outputLevelDb.load(), p.cpuLoadPercent
    };

    // Prepared again at another rate and block size without releasing first.
    driver.prepare (96000.0, 256);

    EXPECT_EQ (p.gainReductionDb.load(), meters[0]);
    EXPECT_EQ (p.inputLevelDb.load(), meters[1]);
    EXPECT_EQ (p.outputLevelDb.load(), meters[2]);
    EXPECT_EQ (p.cpuLoadPercent, meters[3]);
    EXPECT_EQ (p.hostSampleRate, 96000.0);
    EXPECT_EQ (p.maxBlockSize, 256);
    EXPECT_NE (p.oversampler2x.get(), oldOversampler);
    ASSERT_NE (p.oversampler4xStage2, nullptr);
    // 512 is twice the new maximum block of 256.
    EXPECT_EQ (p.oversampler4xStage2->maxBlock, 512);
    // The display's magnitudes start again from 0, and every dry ring is emptied and rewound.
    EXPECT_EQ (std::count (p.displayMagnitudes.begin(), p.displayMagnitudes.end(), 0.0f), 1025);

    for (const auto& ring : p.dryDelayRings)
    {
        EXPECT_EQ (ring.writeIndex, 0);
        EXPECT_EQ (std::count (ring.ring.begin(), ring.ring.end(), 0.0f), DryDelayRing::size);
    }
}

TEST (ProcessBlockLifecycle, AfterReleaseTheEngineStepPassesAudioWhileMixAndMetersRun)
{
    ProcessorDriver driver;
    driver.prepare (sampleRate, blockSize);
    const auto warmUpInput = resonantSignal (8 * blockSize);
    auto warmUp = warmUpInput;
    driver.processInBlocks (warmUp, blockSize);
    auto& p = driver.processor;
    const auto rings = p.dryDelayRings;
    const auto magnitudes = p.displayMagnitudes;

    // Release leaves the latency, the oversamplers, the display and the dry rings as they were;
    // only the channel states stop being ready.
    p.releaseResources();

    EXPECT_FALSE (p.channelStates[0].ready);
    EXPECT_EQ (p.getLatencySamples(), 2048);
    EXPECT_NE (p.oversampler2x, nullptr);
    EXPECT_EQ (p.displayMagnitudes, magnitudes);
    EXPECT_EQ (p.dryDelayRings[1].ring, rings[1].ring);
    EXPECT_EQ (p.dryDelayRings[1].writeIndex, rings[1].writeIndex);

    driver.setParameter (id::dryWet, 50.0f);
    // Set high so the test can see that the load is still smoothed toward a measured value.
    p.cpuLoadPercent = 1000.0f;
    auto block = resonantSignal (blockSize, 3);
    const auto input = block;
    driver.process (block);

    // The full history is warm-up followed by this block.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < blockSize; ++j)
        {
            // History places run from 2048 for j = 0 to 2559 for j = 511, all below 4096, so every
            // dry sample comes from the warm-up. The wet half is the block unchanged.
            const auto history = 8 * blockSize + j - 2048;
            const auto dry = history >= 8 * blockSize ? input.getSample (c, history - 8 * blockSize)
                                                      : warmUpInput.getSample (c, history);
            ASSERT_EQ (block.getSample (c, j), 0.5f * dry + 0.5f * input.getSample (c, j)) << c << " " << j;
        }

    // The output meter still measures the mixed block.
    EXPECT_FLOAT_EQ (p.outputLevelDb.load(), TestSignals::levelDb (block.getReadPointer (0), blockSize));
    EXPECT_LT (p.cpuLoadPercent, 1000.0f) << "the load is still measured";
}

TEST (ProcessBlockLifecycle, EmptyBlockChangesNothing)
{
    LatencyListener listener;
    ProcessorDriver driver;
    driver.prepare (sampleRate, blockSize);
    auto warmUp = resonantSignal (4 * blockSize);
    driver.processInBlocks (warmUp, blockSize);
    auto& p = driver.processor;
    p.addListener (&listener);

    // Would change the latency if the block were processed.
    driver.setParameter (id::bypass, 1.0f);
    p.cpuLoadPercent = 123.0f;
    const auto rings = p.dryDelayRings;
    const float meters[] = { p.gainReductionDb.load(), p.inputLevelDb.load(), p.outputLevelDb.load() };

    juce::AudioBuffer<float> empty (2, 0);
    driver.process (empty);

    EXPECT_EQ (p.getLatencySamples(), 2048);
    EXPECT_EQ (listener.latencyChanges, 0);
    EXPECT_EQ (p.cpuLoadPercent, 123.0f);
    EXPECT_EQ (p.gainReductionDb.load(), meters[0]);
    EXPECT_EQ (p.inputLevelDb.load(), meters[1]);
    EXPECT_EQ (p.outputLevelDb.load(), meters[2]);
    EXPECT_EQ (p.dryDelayRings[0].ring, rings[0].ring);
    EXPECT_EQ (p.dryDelayRings[0].writeIndex, rings[0].writeIndex);
    p.removeListener (&listener);
}

//==============================================================================
// The tick counter is read around processBlock here and inside it there, so
// the load measured inside lies between 0 and the load measured outside.
TEST (ProcessBlockLoad, MovesEightPercentTowardTheMeasuredLoadWithoutClamping)
{
    ProcessorDriver driver;
    driver.setParameter (id::oversampling, 2.0f);
    // A huge rate makes every block's budget tiny: the load goes far past 100.
    constexpr double hugeRate = 1.0e9;
    driver.prepare (hugeRate, blockSize);
    auto& p = driver.processor;
    const auto ticksPerSecond = (double) juce::Time::getHighResolutionTicksPerSecond();
    // Ticks available per block. At 1e9 ticks per second, for example, the budget is 512 ticks.
    const auto budget = ticksPerSecond * blockSize / hugeRate;

    for (int i = 0; i < 3; ++i)
    {
        auto block = resonantSignal (blockSize, i);
        const auto before = p.cpuLoadPercent;
        const auto start = juce::Time::getHighResolutionTicks();
        driver.process (block);
        // Also includes the driver's own time, so it bounds the processor's inner measurement from
        // above.
        const auto outsideLoad = (float) ((double) (juce::Time::getHighResolutionTicks() - start) * 100.0 / budget);

        // Each block moves the load 8% of the way to its measurement. From 0 with an outside load
        // of 5000, the new value lies between 0 and 400; the factors 0.9999 and 1.0001 leave room
        // for float rounding.
        const auto lowest = before + (0.0f - before) * 0.08f;
        const auto highest = before + (outsideLoad - before) * 0.08f;
        EXPECT_GE (p.cpuLoadPercent, lowest * 0.9999f) << "block " << i;
        EXPECT_LE (p.cpuLoadPercent, highest * 1.0001f) << "block " << i;
    }

    // After three blocks the load has passed 100, so nothing clamps it.
    EXPECT_GT (p.cpuLoadPercent, 100.0f);
}
} // namespace
