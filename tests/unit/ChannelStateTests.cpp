#include "processor/ChannelState.h"
#include "processor/QuellonAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/SineFit.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace
{
using TestSignals::noiseSamples;
constexpr double pi = 3.14159265358979323846;
constexpr double hostRate = 44100.0;
constexpr int frameSize = ChannelState::frameSize;
constexpr int hopSize = ChannelState::hopSize;
constexpr int numBins = ChannelState::numBins;

/** A sine centred on a bin of the 2048-point transform at the rate the
    samples run at. */
std::vector<float> sineOnBin (size_t length, double bin, float amplitude)
{
    std::vector<float> signal (length);
    for (size_t n = 0; n < length; ++n)
        signal[n] = amplitude * (float) std::sin (2.0 * pi * bin * (double) n / frameSize);
    return signal;
}

std::vector<float> operator+ (std::vector<float> a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

/** Noise under two strong tones: plenty for the suppressor to find. */
std::vector<float> resonant (size_t length, unsigned seed)
{
    return noiseSamples (length, 0.05f, seed) + sineOnBin (length, 40.0, 0.4f) + sineOnBin (length, 613.0, 0.3f);
}

SuppressorSettings makeSettings (float sensitivity, float range, float selectivity = 50.0f)
{
    SuppressorSettings settings;
    settings.sensitivity = sensitivity;
    settings.range = range;
    settings.selectivity = selectivity;
    return settings;
}

float dbOf (double gain) { return (float) (20.0 * std::log10 (gain)); }

/** The target gain that the published formulas give a bin standing ratio
    times above its neighbours' mean. */
double predictedGain (double ratio, double thresholdDb, double rangeDb)
{
    const auto excess = 20.0 * std::log10 (ratio) - thresholdDb;
    if (excess <= 0.0)
        return 1.0;
    return 1.0 - std::min (excess, 24.0) / 24.0 * (1.0 - std::pow (10.0, -rangeDb / 20.0));
}

/** The smoothed gains a bin-centred sine over faint noise settles to, at its
    bin and next to it. The Hann window puts half the centre's magnitude into
    each side bin and nothing further out, so with neighbourhood half-width hw
    the centre stands 2 hw times above its neighbours and a side bin
    0.5 / (1.5 / 2 hw) times. */
struct SettledSine
{
    double centre;
    double side;

    SettledSine (int halfWidth, double thresholdDb, double rangeDb)
    {
        const auto g0 = predictedGain (2.0 * halfWidth, thresholdDb, rangeDb);
        const auto g1 = predictedGain (0.5 / (1.5 / (2.0 * halfWidth)), thresholdDb, rangeDb);
        centre = 0.25 * g1 + 0.5 * g0 + 0.25 * g1;
        side = 0.25 * g0 + 0.5 * g1 + 0.25;
    }
};

/** A processor whose channel states are prepared directly, so that the engine
    runs on its own at the host rate or K times it. */
class SuppressorTest : public ::testing::Test
{
protected:
    QuellonAudioProcessor processor;

    void prepare (int factor = 1)
    {
        processor.hostSampleRate = hostRate;
        processor.processingSampleRate = hostRate * factor;
        for (auto& state : processor.channelStates)
            state.prepare (hostRate);
    }

    ChannelState& state (int channel = 0) { return processor.channelStates[(size_t) channel]; }

    /** Runs the signal in place through one channel, in blocks of the sizes
        given, repeated until the signal ends. */
    std::vector<float> process (std::vector<float> signal,
                                const SuppressorSettings& settings,
                                std::vector<int> blockSizes = { 512 },
                                int channel = 0)
    {
        size_t start = 0;
        for (size_t i = 0; start < signal.size(); ++i)
        {
            const auto n = std::min (blockSizes[i % blockSizes.size()], (int) (signal.size() - start));
            processor.processChannel (
                state (channel), channel, signal.data() + start, signal.data() + start, n, settings);
            start += (size_t) std::max (0, n);
        }
        return signal;
    }
};

//==============================================================================
struct IdentityCase
{
    const char* name;
    std::vector<float> input;
    SuppressorSettings settings;
    int factor;
};

class SuppressorIdentity : public SuppressorTest, public ::testing::WithParamInterface<IdentityCase>
{
};

// Faint noise stands nowhere 24 dB above its neighbours; a range of 0 reduces
// nothing whatever is found. Either way the output is the input, 2048 samples
// late, and the meter and display see no reduction.
TEST_P (SuppressorIdentity, OutputIsTheInputDelayedBy2048Samples)
{
    const auto& c = GetParam();
    prepare (c.factor);
    const auto output = process (c.input, c.settings);

    for (size_t j = 0; j < (size_t) frameSize; ++j)
        ASSERT_NEAR (output[j], 0.0f, 1e-6f) << j;

    for (size_t j = frameSize; j < output.size(); ++j)
        ASSERT_NEAR (output[j], c.input[j - frameSize], 2e-6f) << j;

    EXPECT_EQ (state().smoothedGain, std::vector<float> (numBins, 1.0f));
    EXPECT_EQ (processor.displayReductionDb, std::vector<float> (numBins, 0.0f));
    EXPECT_EQ (processor.gainReductionDb.load(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (
    NothingReduced,
    SuppressorIdentity,
    ::testing::Values (
        IdentityCase { "noiseAtSensitivity0", noiseSamples (12 * hopSize, 0.5f, 1), makeSettings (0, 24), 1 },
        IdentityCase { "resonancesAtRange0", resonant (12 * hopSize, 2), makeSettings (100, 0, 100), 1 },
        IdentityCase { "resonancesAtRange0At2x", resonant (12 * hopSize, 3), makeSettings (100, 0), 2 }),
    [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// A frame's target gains depend on that frame alone: after a change of
// crossover or of processing rate (the oversampling choice), the very next
// frame compares each bin with the neighbourhood that the new values give.
TEST_F (SuppressorTest, TargetsFollowACrossoverOrRateChangeAtTheNextFrame)
{
    struct Change
    {
        const char* name;
        float crossoverBefore;
        int factorBefore;
    };

    const auto input = resonant (6 * hopSize, 21);
    auto settings = makeSettings (90, 24, 70);
    settings.crossoverFreq = 2500.0f;

    for (const auto change : { Change { "crossover", 800.0f, 1 }, Change { "rate", 2500.0f, 2 } })
    {
        prepare();
        auto before = settings;
        before.crossoverFreq = change.crossoverBefore;
        const auto last = input.size() - (size_t) hopSize;

        // Channel 0 runs its earlier frames with the old values, channel 1
        // all of them with the new ones; both end on the same frame.
        processor.processingSampleRate = hostRate * change.factorBefore;
        process ({ input.begin(), input.begin() + (std::ptrdiff_t) last }, before, { 512 }, 0);
        processor.processingSampleRate = hostRate;
        process ({ input.begin() + (std::ptrdiff_t) last, input.end() }, settings, { 512 }, 0);
        process (input, settings, { 512 }, 1);

        EXPECT_LT (*std::min_element (state (1).targetGain.begin(), state (1).targetGain.end()), 0.9f);
        EXPECT_EQ (state (0).targetGain, state (1).targetGain) << change.name;
    }
}

TEST_F (SuppressorTest, SilenceStaysSilentAndTheMeterDecaysEveryFrame)
{
    prepare();
    processor.gainReductionDb = -6.0f;
    const auto settings = makeSettings (100, 24, 100);

    // Every frame of either channel decays the one meter by 0.95.
    auto expected = -6.0f;
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int frame = 0; frame < 5; ++frame)
        {
            const auto output = process (std::vector<float> (hopSize, 0.0f), settings, { hopSize }, channel);
            expected *= 0.95f;

            EXPECT_EQ (output, std::vector<float> (hopSize, 0.0f));
            EXPECT_EQ (processor.gainReductionDb.load(), expected);
        }

        EXPECT_EQ (state (channel).targetGain, std::vector<float> (numBins, 1.0f));
        EXPECT_EQ (state (channel).smoothedGain, std::vector<float> (numBins, 1.0f));
    }
}

//==============================================================================
std::vector<float> withDcAndNyquist (std::vector<float> signal)
{
    for (size_t n = 0; n < signal.size(); ++n)
        signal[n] += 0.3f + (n % 2 == 0 ? 0.2f : -0.2f);
    return signal;
}

TEST_F (SuppressorTest, ListenModeIsSilentWhenNothingIsReduced)
{
    prepare();
    auto settings = makeSettings (100, 0, 100);
    settings.listen = true;

    const auto output = process (withDcAndNyquist (resonant (10 * hopSize, 5)), settings);

    EXPECT_EQ (output, std::vector<float> (output.size(), 0.0f));
}

// Listen mode plays what normal mode removes: the two outputs add up to the
// delayed input, while the meter and the display are the same.
TEST_F (SuppressorTest, ListenModeOutputsWhatNormalModeRemoves)
{
    const auto input = withDcAndNyquist (resonant (16 * hopSize, 6));
    auto settings = makeSettings (90, 18, 70);
    settings.release = 30.0f;

    prepare();
    const auto normal = process (input, settings);
    const auto normalMagnitudes = processor.displayMagnitudes;
    const auto normalReductions = processor.displayReductionDb;
    const auto normalMeter = processor.gainReductionDb.load();
    ASSERT_LT (normalMeter, 0.0f);

    processor.gainReductionDb = 0.0f;
    settings.listen = true;
    prepare();
    const auto removed = process (input, settings);

    EXPECT_EQ (processor.displayMagnitudes, normalMagnitudes);
    EXPECT_EQ (processor.displayReductionDb, normalReductions);
    EXPECT_EQ (processor.gainReductionDb.load(), normalMeter);

    auto removedEnergy = 0.0;
    for (size_t j = frameSize; j < input.size(); ++j)
    {
        ASSERT_NEAR (normal[j] + removed[j], input[j - frameSize], 1e-5f) << j;
        removedEnergy += removed[j] * removed[j];
    }
    EXPECT_GT (removedEnergy, 1.0);
}

TEST_F (SuppressorTest, DcAndNyquistAreNeverReduced)
{
    prepare();
    process (withDcAndNyquist (resonant (10 * hopSize, 7)), makeSettings (100, 24, 100));

    EXPECT_EQ (state().smoothedGain.front(), 1.0f);
    EXPECT_EQ (state().smoothedGain.back(), 1.0f);
    EXPECT_EQ (processor.displayReductionDb.front(), 0.0f);
    EXPECT_EQ (processor.displayReductionDb.back(), 0.0f);
}

//==============================================================================
struct ThresholdCase
{
    float sensitivity, selectivity, range;
    float thresholdDb, ratio, floorGain;
};

class SuppressorThreshold : public ::testing::TestWithParam<ThresholdCase>
{
};

TEST_P (SuppressorThreshold, FollowsSensitivitySelectivityAndRange)
{
    const auto& c = GetParam();
    SuppressorSettings settings;
    settings.sensitivity = c.sensitivity;
    settings.selectivity = c.selectivity;
    settings.range = c.range;
    const ChannelState::Threshold threshold (settings);

    EXPECT_NEAR (threshold.db, c.thresholdDb, 1e-5f);
    EXPECT_NEAR (threshold.ratio, c.ratio, 1e-3f);
    EXPECT_NEAR (threshold.floorGain, c.floorGain, 1e-4f);

    // One dB above the threshold the gain has barely moved; halfway to 24 dB
    // above it, half the range in amplitude is gone; beyond, the floor holds.
    const auto above = [&] (float db) { return threshold.gainAbove (threshold.ratio * std::pow (10.0f, db / 20.0f)); };
    EXPECT_NEAR (above (1.0f), 1.0f - (1.0f - c.floorGain) / 24.0f, 1e-4f);
    EXPECT_NEAR (above (12.0f), 1.0f - (1.0f - c.floorGain) / 2.0f, 1e-4f);
    EXPECT_NEAR (above (30.0f), threshold.floorGain, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Settings,
                          SuppressorThreshold,
                          ::testing::Values (ThresholdCase { 0, 0, 12, 24.0f, 15.8489f, 0.2512f },
                                             ThresholdCase { 0, 100, 6, 24.0f, 15.8489f, 0.5012f },
                                             ThresholdCase { 100, 100, 24, 1.5f, 1.1885f, 0.0631f },
                                             ThresholdCase { 50, 50, 0, 15.375f, 5.8715f, 1.0f },
                                             ThresholdCase { 100, 0, 12, 12.0f, 3.9811f, 0.2512f },
                                             ThresholdCase { 250, -40, 12, 12.0f, 3.9811f, 0.2512f }));

TEST (Suppressor, SmoothingCoefficient)
{
    EXPECT_EQ (ChannelState::smoothingCoefficient (0.0f, 43.0f), 1.0f);
    EXPECT_EQ (ChannelState::smoothingCoefficient (-0.1f, 43.0f), 1.0f);
    EXPECT_EQ (ChannelState::smoothingCoefficient (0.1f, 0.0f), 1.0f);
    EXPECT_NEAR (ChannelState::smoothingCoefficient (0.1f, 10.0f), 1.0f - std::exp (-1.0f), 1e-6f);
    EXPECT_NEAR (ChannelState::smoothingCoefficient (2.0f, 0.25f), 1.0f - std::exp (-2.0f), 1e-6f);
}

//==============================================================================
TEST (Suppressor, CrossoverWindowsNeverCrossTheSplit)
{
    ChannelState state;
    state.prepare (44100.0);
    const auto split = ChannelState::splitBinFor (1500.0f, 44100.0f);
    ASSERT_EQ (split, 69);

    for (int k = 1; k < ChannelState::nyquistBin; ++k)
    {
        const auto hw = state.halfWidth[(size_t) k];
        const auto w = ChannelState::neighbourhood (k, hw, 1500.0f, split);

        EXPECT_LE (w.lo, k) << k;
        EXPECT_GE (w.hi, k) << k;

        if (k < split)
        {
            EXPECT_EQ (w.lo, std::max (1, k - hw)) << k;
            EXPECT_EQ (w.hi, std::min (k + hw, split - 1)) << k;
        }
        else
        {
            EXPECT_EQ (w.lo, std::max (k - hw, split)) << k;
            EXPECT_EQ (w.hi, std::min (k + hw, 1023)) << k;
        }
    }
}

// The neighbourhoods a frame uses, at rates where the tabled bin frequencies
// (from the rate cut to whole hertz) and the split bin (from the exact rate)
// disagree about the bins next to the split: every window still holds its
// own bin, since the mean of the neighbours takes the bin out of the sum.
TEST (Suppressor, EveryFramesWindowHoldsItsOwnBin)
{
    struct Case
    {
        double rate;
        int factor;
        float crossover;
    };

    for (const auto c : { Case { 44100.0, 1, 1500.0f },
                          Case { 44100.5, 1, 1615.0f },
                          Case { 44100.9, 1, 3445.0f },
                          Case { 48000.0, 2, 1500.0f },
                          Case { 44100.5, 4, 7000.0f } })
    {
        QuellonAudioProcessor processor;
        auto& state = processor.channelStates[0];
        state.prepare (c.rate);
        processor.hostSampleRate = c.rate;
        processor.processingSampleRate = c.rate * c.factor;

        SuppressorSettings settings;
        settings.crossoverFreq = c.crossover;
        std::vector<float> samples (16, 0.1f);
        processor.processChannel (state, 0, samples.data(), samples.data(), 16, settings);

        for (int k = 1; k < ChannelState::nyquistBin; ++k)
        {
            ASSERT_LT (state.neighbourhoodBefore[(size_t) k], k) << c.rate << " Hz, crossover " << c.crossover;
            ASSERT_GE (state.neighbourhoodLast[(size_t) k], k) << c.rate << " Hz, crossover " << c.crossover;
        }
    }
}

TEST (Suppressor, WithoutASplitWindowsStopOnlyAtTheEnds)
{
    ChannelState state;
    state.prepare (48000.0);

    for (const auto crossover : { 0.0f, 1.0f })
    {
        for (int k = 1; k < ChannelState::nyquistBin; ++k)
        {
            const auto hw = state.halfWidth[(size_t) k];
            const auto w = ChannelState::neighbourhood (k, hw, crossover, 0);
            EXPECT_EQ (w.lo, std::max (1, k - hw)) << k;
            EXPECT_EQ (w.hi, std::min (k + hw, 1023)) << k;
        }
    }
}

TEST (Suppressor, HalfWidthsFollowTheBinFrequency)
{
    ChannelState state;
    state.prepare (44100.0);
    EXPECT_EQ (state.halfWidth[1], 1);
    EXPECT_EQ (state.halfWidth[2], 1);
    EXPECT_EQ (state.halfWidth[10], 2); // 215 Hz
    EXPECT_EQ (state.halfWidth[47], 3); // 1012 Hz
    EXPECT_EQ (state.halfWidth[100], 4); // 2153 Hz
    EXPECT_EQ (state.halfWidth[233], 6); // 5017 Hz
    EXPECT_EQ (state.halfWidth[465], 8); // 10013 Hz
    EXPECT_EQ (state.halfWidth[1024], 12);

    state.prepare (48000.0);
    EXPECT_EQ (state.halfWidth[1024], 13);
}

//==============================================================================
// A sine on bin 950 (20.5 kHz, half-width 12 there and beside it) over faint
// noise: its bin and the two beside it settle where the formulas put them,
// the sine comes out lowered by about as much, and the noise is left alone
// beyond the bins that the smoothing across bins reaches.
TEST_F (SuppressorTest, NarrowSineIsReducedAsPredictedAndNoiseIsLeftAlone)
{
    constexpr int bin = 950;
    const auto settings = makeSettings (50, 24, 50);
    const SettledSine settled (12, 15.375, 24.0);

    prepare();
    const auto input = sineOnBin (16 * hopSize, bin, 0.5f) + noiseSamples (16 * hopSize, 0.002f, 8);
    const auto output = process (input, settings);

    const auto& g = state().smoothedGain;
    EXPECT_NEAR (g[bin], settled.centre, 0.01);
    EXPECT_NEAR (g[bin - 1], settled.side, 0.01);
    EXPECT_NEAR (g[bin + 1], settled.side, 0.01);

    for (int k = 0; k < numBins; ++k)
        ASSERT_TRUE (std::abs (k - bin) <= 2 || g[(size_t) k] == 1.0f) << k;

    const auto omega = 2.0 * pi * bin / frameSize;
    const auto in = SineFit::of (input, omega, 4 * hopSize, input.size());
    const auto out = SineFit::of (output, omega, 4 * hopSize, output.size());
    const auto changeDb = out.db() - in.db();
    EXPECT_LT (changeDb, dbOf (settled.side) + 0.1);
    EXPECT_GT (changeDb, dbOf (settled.centre) - 0.1);

    EXPECT_NEAR (processor.displayReductionDb[bin], -dbOf (settled.centre), 0.1);
    EXPECT_LT (processor.gainReductionDb.load(), 0.0f);
}

// A loud tone between bins leaves, far from it, bins that hold only the
// transform's rounding, some 140 dB down yet above the near-silence cut-off.
// Their neighbourhood means must be the means of those bins, not what is left
// of two prefix sums near the tone's total, which can differ by a rounding
// step larger than the bins: every target gain is the one the formulas give
// from the frame's own magnitudes, worked out in double.
TEST_F (SuppressorTest, TargetsFarFromALoudToneFollowTheirOwnNeighbours)
{
    const auto settings = makeSettings (80, 24, 80); // threshold 24 - 20.4 x 0.8 = 7.68 dB
    prepare();
    process (sineOnBin (12 * hopSize, 100.37, 0.9f), settings);

    const auto& m = state().magnitude;
    std::vector<double> targets (numBins, 1.0);

    for (int k = 1; k < numBins - 1; ++k)
    {
        const auto f = (float) k * (float) hostRate / (float) frameSize;
        const auto hw = 1 + (int) (2.5f * std::sqrt (f / 1000.0f));
        const auto lo = std::max (1, k - hw);
        const auto hi = std::min (numBins - 2, k + hw);
        double sum = 0.0;
        for (int i = lo; i <= hi; ++i)
            sum += m[(size_t) i];

        const auto mean = (sum - m[(size_t) k]) / (hi - lo);
        if (m[(size_t) k] >= 1e-6f && mean > 1e-10)
            targets[(size_t) k] = predictedGain (m[(size_t) k] / mean, 7.68, 24.0);
    }

    auto farBinsAboveCutOff = 0;
    for (int k = 1; k < numBins - 1; ++k)
    {
        const auto expected =
            0.25 * targets[(size_t) k - 1] + 0.5 * targets[(size_t) k] + 0.25 * targets[(size_t) k + 1];
        ASSERT_NEAR (state().targetGain[(size_t) k], expected, 1e-4) << "bin " << k << ", magnitude " << m[(size_t) k];
        farBinsAboveCutOff += k > 300 && m[(size_t) k] > 1e-6f ? 1 : 0;
    }

    EXPECT_GT (farBinsAboveCutOff, 100) << "the tone must leave rounding above the cut-off";
    EXPECT_LT (*std::min_element (state().targetGain.begin(), state().targetGain.end()), 0.9f);
}

// Stepping the range moves the target at once; the gain follows it by the
// attack coefficient going down and the release coefficient going up.
TEST_F (SuppressorTest, GainsFollowTargetsWithAttackAndRelease)
{
    constexpr int bin = 900;
    auto settings = makeSettings (50, 0, 50);
    settings.attack = 40.0f;
    settings.release = 250.0f;

    const auto frameRate = hostRate / hopSize;
    const auto attack = 1.0 - std::exp (-1.0 / (0.040 * frameRate));
    const auto release = 1.0 - std::exp (-1.0 / (0.250 * frameRate));

    prepare();
    const auto input = sineOnBin (40 * hopSize, bin, 0.5f);
    size_t position = 0;
    const auto nextFrame = [&]
    {
        const auto chunk = std::vector<float> (input.begin() + (std::ptrdiff_t) position,
                                               input.begin() + (std::ptrdiff_t) position + hopSize);
        process (chunk, settings, { hopSize });
        position += hopSize;
    };

    for (int i = 0; i < 4; ++i)
        nextFrame();

    const auto expectSteps = [&] (double coefficient)
    {
        for (int i = 0; i < 5; ++i)
        {
            const double before = state().smoothedGain[bin];
            nextFrame();
            const double target = state().targetGain[bin];
            const double after = state().smoothedGain[bin];
            ASSERT_NE (before, target);
            EXPECT_NEAR (after - before, (target - before) * coefficient, 1e-5);
        }
    };

    settings.range = 24.0f;
    expectSteps (attack);

    settings.range = 0.0f;
    expectSteps (release);
}

// The meter counts a bin as reduced below 0.999; the display shows a
// reduction below 0.9999.
TEST_F (SuppressorTest, MeterAndDisplayTreatNearUnityGainsApart)
{
    prepare();
    auto settings = makeSettings (50, 12, 50);
    settings.release = 1.0e6f;
    state().smoothedGain[10] = 0.9995f;
    state().smoothedGain[20] = 0.995f;

    // The first sample after preparing runs a frame on silence.
    process ({ 0.0f }, settings, { 1 });

    const auto g10 = state().smoothedGain[10];
    const auto g20 = state().smoothedGain[20];
    ASSERT_LT (g10, 0.9999f);
    ASSERT_LT (g20, 0.999f);

    EXPECT_NEAR (processor.displayReductionDb[10], -dbOf (g10), 1e-5f);
    EXPECT_NEAR (processor.displayReductionDb[20], -dbOf (g20), 1e-5f);
    EXPECT_NEAR (processor.gainReductionDb.load(), 0.1f * dbOf (g20), 1e-7f);
}

// "Max" falls at once to the deepest reduced bin of a frame of either channel
// and recovers as "Avg" does, so it never reads shallower than "Avg": here a
// reduction as deep as Avg that recovers towards half its depth, which a
// release by x0.95 per frame alone would show shallower than Avg.
TEST_F (SuppressorTest, PeakMeterFallsAtOnceAndRecoversAsTheMeanDoes)
{
    prepare();
    auto settings = makeSettings (50, 12, 50);
    settings.release = 1.0e30f; // the gains set here hold
    processor.gainReductionDb = -6.0f;
    processor.peakGainReductionDb = -6.0f;

    const auto setGains = [this] (int channel, std::vector<std::pair<int, float>> dbOfBins)
    {
        std::fill (state (channel).smoothedGain.begin(), state (channel).smoothedGain.end(), 1.0f);
        for (const auto& [bin, db] : dbOfBins)
            state (channel).smoothedGain[(size_t) bin] = std::pow (10.0f, db / 20.0f);
    };

    // The first sample after preparing runs a frame, later ones every hop.
    struct Frame
    {
        int channel, samples;
        std::vector<std::pair<int, float>> dbOfBins;
        float mean, peak;
    };
    const Frame frames[] {
        { 0, 1, { { 100, -4.0f }, { 101, -4.0f }, { 102, -4.0f } }, -5.8f, -5.8f },
        { 1, 1, { { 200, -10.0f }, { 300, -2.0f } }, -5.8f + 0.1f * (-6.0f + 5.8f), -10.0f },
        { 0, hopSize, { { 100, -4.0f } }, -5.82f + 0.1f * (-4.0f + 5.82f), -10.0f + 0.1f * 6.0f },
        { 1, hopSize, {}, 0.95f * -5.638f, 0.95f * -9.4f },
    };

    for (const auto& f : frames)
    {
        setGains (f.channel, f.dbOfBins);
        process (std::vector<float> ((size_t) f.samples, 0.0f), settings, { f.samples }, f.channel);

        const auto mean = processor.gainReductionDb.load();
        const auto peak = processor.peakGainReductionDb.load();
        EXPECT_NEAR (mean, f.mean, 1e-4f) << "channel " << f.channel;
        EXPECT_NEAR (peak, f.peak, 1e-4f) << "channel " << f.channel;
        EXPECT_LE (peak, mean);
    }
}

//==============================================================================
class SuppressorDisplay : public SuppressorTest, public ::testing::WithParamInterface<int>
{
};

// A 6.46 kHz sine on bin 300 of the host-rate grid, processed at K times the
// rate: the display stays on the host grid, interpolating the processing bins
// around b / K, and shows the reduction the formulas give (half-width 7).
TEST_P (SuppressorDisplay, StaysOnTheHostRateBinGrid)
{
    const auto factor = GetParam();
    constexpr int bin = 300;
    constexpr float amplitude = 0.5f;
    const SettledSine settled (7, 15.375, 12.0);

    prepare (factor);
    const auto length = (size_t) (16 * hopSize * factor);
    process (sineOnBin (length, (double) bin / factor, amplitude) + noiseSamples (length, 0.001f, 10),
             makeSettings (50, 12, 50));

    const auto& magnitudes = processor.displayMagnitudes;
    EXPECT_EQ (std::max_element (magnitudes.begin(), magnitudes.end()) - magnitudes.begin(), bin);
    EXPECT_NEAR (magnitudes[bin], amplitude, 0.01f);

    // Beside the peak the display lies 1 / K of the way to the next
    // processing bin, which holds half the peak.
    const auto towardsSide = 1.0 / factor;
    EXPECT_NEAR (magnitudes[bin + 1], amplitude * (1.0 - 0.5 * towardsSide), 0.01);
    EXPECT_NEAR (magnitudes[bin - 1], amplitude * (1.0 - 0.5 * towardsSide), 0.01);

    const auto& reductions = processor.displayReductionDb;
    EXPECT_NEAR (reductions[bin], -dbOf (settled.centre), 0.05);
    EXPECT_NEAR (reductions[bin + 1], -dbOf (settled.centre + (settled.side - settled.centre) * towardsSide), 0.05);
    EXPECT_EQ (reductions[(size_t) (bin + 3 * factor)], 0.0f);
}

// Gains at or below 0, and gains whose logarithm lies below -120 dB (denormal
// ones too, flushed or not), count as -120 dB on the meter and read 120 dB on
// the display.
TEST_P (SuppressorDisplay, GainsAtOrBelowZeroAndTinyGainsRead120Db)
{
    const auto factor = GetParam();
    prepare (factor);
    auto settings = makeSettings (50, 12, 50);
    settings.release = 1.0e30f;
    ASSERT_EQ (ChannelState::smoothingCoefficient (settings.release * 0.001f, (float) (hostRate * factor) / hopSize),
               0.0f);

    const std::vector<std::pair<size_t, float>> lowestGains {
        { 10, 0.0f }, { 20, -0.5f }, { 30, 1.0e-7f }, { 40, std::numeric_limits<float>::denorm_min() }
    };
    for (const auto& [bin, gain] : lowestGains)
        state().smoothedGain[bin] = gain;
    state().smoothedGain[50] = 0.5f;

    // The first sample after preparing runs a frame on silence.
    process ({ 0.0f }, settings, { 1 });
    ASSERT_EQ (state().smoothedGain[10], 0.0f);
    ASSERT_EQ (state().smoothedGain[20], -0.5f);

    for (const auto& [bin, gain] : lowestGains)
        EXPECT_EQ (processor.displayReductionDb[bin * (size_t) factor], 120.0f) << gain;

    EXPECT_NEAR (processor.displayReductionDb[50 * (size_t) factor], -dbOf (0.5), 1e-5f);
    EXPECT_NEAR (processor.gainReductionDb.load(), 0.1f * (4.0f * -120.0f + dbOf (0.5)) / 5.0f, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (Oversampling, SuppressorDisplay, ::testing::Values (1, 2, 4));

TEST_F (SuppressorTest, OnlyChannel0WritesTheDisplayWhileBothMoveTheMeter)
{
    prepare();
    const auto settings = makeSettings (90, 24, 70);

    process (resonant (8 * hopSize, 11), settings, { 512 }, 1);

    EXPECT_EQ (processor.displayMagnitudes, std::vector<float> (numBins, 0.0f));
    EXPECT_EQ (processor.displayReductionDb, std::vector<float> (numBins, 0.0f));
    EXPECT_LT (processor.gainReductionDb.load(), 0.0f);

    process (resonant (8 * hopSize, 11), settings, { 512 }, 0);

    EXPECT_GT (*std::max_element (processor.displayMagnitudes.begin(), processor.displayMagnitudes.end()), 0.1f);
    EXPECT_GT (*std::max_element (processor.displayReductionDb.begin(), processor.displayReductionDb.end()), 1.0f);
}

//==============================================================================
struct UntouchedCase
{
    const char* name;
    bool prepareFirst, resetAfter;
    int numSamples;
};

class SuppressorUntouched : public SuppressorTest, public ::testing::WithParamInterface<UntouchedCase>
{
};

TEST_P (SuppressorUntouched, LeavesSamplesAndStateAlone)
{
    const auto& c = GetParam();
    if (c.prepareFirst)
        prepare();
    if (c.resetAfter)
        state().reset();

    processor.gainReductionDb = -3.0f;
    const auto before = state();
    auto samples = resonant (64, 12);
    const auto original = samples;

    processor.processChannel (state(), 0, samples.data(), samples.data(), c.numSamples, makeSettings (100, 24, 100));

    EXPECT_EQ (samples, original);
    EXPECT_EQ (processor.gainReductionDb.load(), -3.0f);
    EXPECT_EQ (processor.displayMagnitudes, std::vector<float> (numBins, 0.0f));
    EXPECT_EQ (state().inputFifo, before.inputFifo);
    EXPECT_EQ (state().outputAccum, before.outputAccum);
    EXPECT_EQ (state().smoothedGain, before.smoothedGain);
    EXPECT_EQ (state().inputWritePos, before.inputWritePos);
    EXPECT_EQ (state().outputBase, before.outputBase);
    EXPECT_EQ (state().hopCounter, before.hopCounter);
    EXPECT_EQ (state().ready, before.ready);
}

INSTANTIATE_TEST_SUITE_P (Calls,
                          SuppressorUntouched,
                          ::testing::Values (UntouchedCase { "beforePrepare", false, false, 64 },
                                             UntouchedCase { "afterReset", true, true, 64 },
                                             UntouchedCase { "zeroSamples", true, false, 0 },
                                             UntouchedCase { "negativeCount", true, false, -5 }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (Suppressor, ResetReturnsToTheUnpreparedState)
{
    ChannelState state;
    state.prepare (48000.0);
    state.reset();

    EXPECT_FALSE (state.ready);
    EXPECT_TRUE (state.inputFifo.empty());
    EXPECT_TRUE (state.outputAccum.empty());
    EXPECT_TRUE (state.smoothedGain.empty());
    EXPECT_TRUE (state.halfWidth.empty());
    EXPECT_EQ (state.inputWritePos, 0);
    EXPECT_EQ (state.outputBase, 0);
    EXPECT_EQ (state.hopCounter, 0);
    EXPECT_EQ (state.preparedRate, 0.0);
}

TEST (Suppressor, PrepareBuildsTheWindowAndItsNormaliser)
{
    ChannelState state;
    state.prepare (48000.0);

    ASSERT_EQ (state.window.size(), (size_t) frameSize);
    EXPECT_EQ (state.window[0], 0.0f);
    EXPECT_NEAR (state.window[1023], 1.0f, 1e-6f);
    EXPECT_NEAR (state.window[2047], 0.0f, 1e-6f);

    // The normaliser also takes out the unscaled inverse transform's factor N.
    ASSERT_EQ (state.olaNorm.size(), (size_t) hopSize);
    for (size_t j = 0; j < state.olaNorm.size(); ++j)
    {
        const auto overlap = state.window[j] * state.window[j] + state.window[j + hopSize] * state.window[j + hopSize];
        EXPECT_NEAR (state.olaNorm[j] * overlap * frameSize, 1.0f, 1e-6f) << j;
    }

    EXPECT_EQ (state.hopCounter, frameSize);
    EXPECT_EQ (state.preparedRate, 48000.0);
    EXPECT_TRUE (state.ready);
}

//==============================================================================
TEST_F (SuppressorTest, ProcessingAllocatesNothing)
{
    const auto input = resonant (6 * hopSize, 13);
    auto settings = makeSettings (90, 24, 70);
    settings.crossoverFreq = 800.0f;

    for (const auto factor : { 1, 2 })
    {
        prepare (factor);
        for (const auto listen : { false, true })
        {
            settings.listen = listen;
            auto samples = input;

            const AllocationCounter allocations;
            for (int channel = 0; channel < 2; ++channel)
                processor.processChannel (
                    state (channel), channel, samples.data(), samples.data(), (int) samples.size(), settings);

            EXPECT_EQ (allocations.count(), 0u) << factor << listen;
        }
    }
}
} // namespace
