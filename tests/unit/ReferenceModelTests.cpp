// The processor against the reference model, which was written from the
// formulas alone: one table of scenarios, each compared block by block in
// its audio, both display arrays, the three meters and the latency.

#include "processor/ParameterIds.h"
#include "support/ProcessorDriver.h"
#include "support/Recording.h"
#include "support/ReferenceModel.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
namespace id = ParameterIds;
using Parameters = ReferenceModel::Parameters;

/** The largest differences that a block may show between the processor
    (float) and the model (double). Audio and magnitudes are relative to the
    input's level, decibels absolute. Each run records its largest ones as
    the test property largestDifferences (--gtest_output=xml shows them). */
struct Tolerance
{
    double audio, magnitude, reductionDb, meterDb;
};

// Measured: at most 3.1e-7 (audio), 4.2e-8 (magnitudes), 8.7e-4 dB (the
// display's step at a gain of 0.9999) and 5.3e-5 dB (meter) where every bin
// that counts stands well above the float engine's rounding floor, about
// 140 dB below the frame's strongest bin, or well below the engine's 1e-6.
constexpr Tolerance clearOfTheFloor { 3.0e-6, 1.0e-6, 2.0e-3, 5.0e-3 };

// At 2x and 4x at full level the bins above the host's Nyquist hold only the
// half-band filter's leakage, 90 to 120 dB down, and the engine's rounding:
// which of them count as reduced, and how far, depends on the rounding, and
// the meter, a mean over all reduced bins, moves with them (measured up to
// 1.9 dB). A recording's nearly empty top octave does the same to the
// display of those bins (0.063 dB) and to the audio, slightly (1.6e-6).
constexpr Tolerance nearTheFloor { 5.0e-6, 1.0e-6, 0.25, 3.0 };

// After a switch from 4x down to 2x or 1x, the gains that bins above the
// Nyquist had act on audible bins until they release (measured 2.3e-5 and
// 4.4e-3 dB at 60 dB below full scale).
constexpr Tolerance afterSwitchingDown { 1.0e-4, 1.0e-6, 2.0e-3, 0.05 };

enum class Source
{
    gatedSinesOverNoise,
    quietGatedSinesOverNoise, // 60 dB down: the leakage above the Nyquist stays below the engine's 1e-6
    ringingCrash,
    guitar
};

double levelOf (Source source) { return source == Source::quietGatedSinesOverNoise ? 0.001 : 1.0; }

struct Scenario
{
    const char* name;
    double sampleRate;
    int maximumBlock;
    std::vector<int> blockSizes; // repeated until the signal ends
    double seconds;
    Source source;
    Tolerance tolerance;
    Parameters parameters;
    void (*automate) (double seconds, Parameters&) = nullptr;
};

struct Timing
{
    double attack, release;
};

constexpr Timing fast { 0.5, 15.0 };
constexpr Timing slow { 60.0, 800.0 };
constexpr Timing usual { 3.0, 100.0 };

enum Oversampling
{
    off,
    twice,
    fourTimes
};

enum Mode
{
    stereo,
    midSide,
    midOnly,
    sideOnly
};

constexpr double noSplit = 20.0; // the lowest crossover lies below bin 1 at every rate

Parameters
    path (int oversampling, int mode, double crossover, Timing timing, double dryWet = 100.0, bool listen = false)
{
    Parameters p;
    p.suppressor.sensitivity = 90.0;
    p.suppressor.range = 24.0;
    p.suppressor.selectivity = 80.0;
    p.suppressor.crossoverFreq = crossover;
    p.suppressor.attack = timing.attack;
    p.suppressor.release = timing.release;
    p.suppressor.listen = listen;
    p.dryWet = dryWet;
    p.oversampling = oversampling;
    p.processingMode = mode;
    return p;
}

/** Noise under sines that come and go, each on its own cycle: a pair either
    side of 1.5 kHz and of 8 kHz, so that a split there changes their
    neighbourhoods, and different tones left and right, so that mid and side
    both carry resonances. */
juce::AudioBuffer<float> gatedSinesOverNoise (double sampleRate, int length)
{
    struct Tone
    {
        int channel;
        double hz, amplitude, periodSeconds, dutyCycle, offsetSeconds;
    };

    const Tone tones[] = { { 0, 1450.0, 0.25, 0.37, 0.6, 0.0 },  { 0, 3100.0, 0.2, 0.29, 0.5, 0.1 },
                           { 0, 7900.0, 0.2, 0.43, 0.55, 0.2 },  { 0, 12500.0, 0.15, 0.31, 0.5, 0.05 },
                           { 1, 1530.0, 0.25, 0.41, 0.6, 0.15 }, { 1, 5200.0, 0.2, 0.33, 0.5, 0.0 },
                           { 1, 8150.0, 0.2, 0.27, 0.6, 0.12 },  { 1, 300.0, 0.25, 0.39, 0.5, 0.2 } };

    auto signal = TestSignals::noise (2, length, 0.05f, 17);
    const auto twoPi = 2.0 * std::acos (-1.0);

    for (const auto& tone : tones)
    {
        for (int j = 0; j < length; ++j)
        {
            const auto t = j / sampleRate;

            if (std::fmod (t + tone.offsetSeconds, tone.periodSeconds) < tone.dutyCycle * tone.periodSeconds)
                signal.addSample (tone.channel, j, (float) (tone.amplitude * std::sin (twoPi * tone.hz * t)));
        }
    }

    return signal;
}

juce::AudioBuffer<float> inputFor (const Scenario& s)
{
    switch (s.source)
    {
        case Source::ringingCrash:
            return Recording::load ("crash-ring.wav", s.seconds).audio;
        case Source::guitar:
            return Recording::load ("guitar.wav", s.seconds).audio;
        case Source::gatedSinesOverNoise:
        case Source::quietGatedSinesOverNoise:
            break;
    }

    auto signal = gatedSinesOverNoise (s.sampleRate, (int) (s.seconds * s.sampleRate));
    signal.applyGain ((float) levelOf (s.source));
    return signal;
}

void setOnProcessor (ProcessorDriver& driver, const Parameters& p)
{
    driver.setParameter (id::sensitivity, (float) p.suppressor.sensitivity);
    driver.setParameter (id::range, (float) p.suppressor.range);
    driver.setParameter (id::selectivity, (float) p.suppressor.selectivity);
    driver.setParameter (id::crossoverFreq, (float) p.suppressor.crossoverFreq);
    driver.setParameter (id::attack, (float) p.suppressor.attack);
    driver.setParameter (id::release, (float) p.suppressor.release);
    driver.setParameter (id::listenMode, p.suppressor.listen ? 1.0f : 0.0f);
    driver.setParameter (id::dryWet, (float) p.dryWet);
    driver.setParameter (id::bypass, p.bypass ? 1.0f : 0.0f);
    driver.setParameter (id::oversampling, (float) p.oversampling);
    driver.setParameter (id::processingMode, (float) p.processingMode);
}

/** The values the processor's parameters hold, snapped to their ranges: what
    the model is given. */
Parameters valuesOf (QuellonAudioProcessor& processor)
{
    const auto value = [&] (const char* parameterId)
    { return (double) processor.apvts.getRawParameterValue (parameterId)->load(); };

    Parameters p;
    p.suppressor.sensitivity = value (id::sensitivity);
    p.suppressor.range = value (id::range);
    p.suppressor.selectivity = value (id::selectivity);
    p.suppressor.crossoverFreq = value (id::crossoverFreq);
    p.suppressor.attack = value (id::attack);
    p.suppressor.release = value (id::release);
    p.suppressor.listen = value (id::listenMode) > 0.5;
    p.dryWet = value (id::dryWet);
    p.bypass = value (id::bypass) > 0.5;
    p.oversampling = (int) value (id::oversampling);
    p.processingMode = (int) value (id::processingMode);
    return p;
}

bool operator!= (const Parameters& a, const Parameters& b)
{
    const auto& x = a.suppressor;
    const auto& y = b.suppressor;
    return x.sensitivity != y.sensitivity || x.range != y.range || x.selectivity != y.selectivity
           || x.crossoverFreq != y.crossoverFreq || x.attack != y.attack || x.release != y.release
           || x.listen != y.listen || a.dryWet != b.dryWet || a.bypass != b.bypass || a.oversampling != b.oversampling
           || a.processingMode != b.processingMode || a.hostBypassed != b.hostBypassed;
}

/** The largest differences of one block, or of a whole run; audio and
    magnitudes relative to the input's level. */
struct Differences
{
    double audio = 0.0, magnitude = 0.0, reductionDb = 0.0, meterDb = 0.0;

    void takeLarger (const Differences& d)
    {
        audio = std::max (audio, d.audio);
        magnitude = std::max (magnitude, d.magnitude);
        reductionDb = std::max (reductionDb, d.reductionDb);
        meterDb = std::max (meterDb, d.meterDb);
    }

    bool within (const Tolerance& t) const
    {
        return audio <= t.audio && magnitude <= t.magnitude && reductionDb <= t.reductionDb && meterDb <= t.meterDb;
    }

    std::string text() const
    {
        std::ostringstream s;
        s << "audio " << audio << ", magnitude " << magnitude << ", reduction " << reductionDb << " dB, meter "
          << meterDb << " dB";
        return s.str();
    }
};

double largestDifference (const std::vector<float>& a, const std::vector<double>& b)
{
    double largest = 0.0;

    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs ((double) a[i] - b[i]));

    return largest;
}

/** An RMS level in dB as a linear amplitude: levels are compared like the
    samples they come from, so that near-silent blocks compare fairly. */
double amplitudeOf (double levelDb) { return std::pow (10.0, levelDb / 20.0); }

Differences compare (const QuellonAudioProcessor& processor,
                     const juce::AudioBuffer<float>& block,
                     const ReferenceModel& model,
                     const ReferenceModel::Block& modelBlock,
                     double inputLevel)
{
    Differences d;

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < block.getNumSamples(); ++j)
            d.audio =
                std::max (d.audio, std::abs ((double) block.getSample (c, j) - modelBlock[(size_t) c][(size_t) j]));

    const auto levelDifference = [] (float processorDb, double modelDb)
    { return std::abs (amplitudeOf (processorDb) - amplitudeOf (modelDb)); };

    d.audio = std::max ({ d.audio,
                          levelDifference (processor.inputLevelDb.load(), model.inputLevelDb),
                          levelDifference (processor.outputLevelDb.load(), model.outputLevelDb) })
              / inputLevel;
    d.magnitude = largestDifference (processor.displayMagnitudes, model.display.magnitudes) / inputLevel;
    d.reductionDb = largestDifference (processor.displayReductionDb, model.display.reductionDb);
    d.meterDb = std::abs ((double) processor.gainReductionDb.load() - model.gainReductionDb);
    return d;
}

void PrintTo (const Scenario& s, std::ostream* os) { *os << s.name; }

class ReferenceModelTable : public ::testing::TestWithParam<Scenario>
{
};

TEST_P (ReferenceModelTable, ProcessorFollowsTheModelBlockByBlock)
{
    const auto& s = GetParam();
    const auto input = inputFor (s);
    const auto length = input.getNumSamples();
    ASSERT_GT (length, 0) << "no input for " << s.name;

    ProcessorDriver driver;
    auto& processor = driver.processor;
    auto requested = s.parameters;
    setOnProcessor (driver, requested);
    driver.prepare (s.sampleRate, s.maximumBlock);
    ReferenceModel model (s.sampleRate, s.maximumBlock, valuesOf (processor));
    ASSERT_EQ (processor.getLatencySamples(), model.latency) << "after prepareToPlay";

    Differences worst;

    for (int start = 0, index = 0; start < length; ++index)
    {
        const auto n = std::min (s.blockSizes[(size_t) index % s.blockSizes.size()], length - start);

        if (s.automate != nullptr)
        {
            auto next = s.parameters;
            s.automate (start / s.sampleRate, next);

            if (next != requested)
                setOnProcessor (driver, requested = next);
        }

        juce::AudioBuffer<float> block (2, n);
        ReferenceModel::Block modelBlock;

        for (int c = 0; c < 2; ++c)
        {
            block.copyFrom (c, 0, input, c, start, n);
            modelBlock[(size_t) c].assign (input.getReadPointer (c, start), input.getReadPointer (c, start) + n);
        }

        auto values = valuesOf (processor);
        values.hostBypassed = requested.hostBypassed;

        if (requested.hostBypassed)
            driver.processBypassed (block);
        else
            driver.process (block);

        model.process (modelBlock, values);

        ASSERT_EQ (processor.getLatencySamples(), model.latency) << "block " << index << " at sample " << start;
        const auto d = compare (processor, block, model, modelBlock, levelOf (s.source));
        ASSERT_TRUE (d.within (s.tolerance)) << "block " << index << " at sample " << start << ": " << d.text();

        worst.takeLarger (d);
        start += n;
    }

    RecordProperty ("largestDifferences", worst.text());
    RecordProperty ("deepest", std::to_string (model.deepestReductionDb));
    EXPECT_GT (model.deepestReductionDb, 3.0) << "the signal must be reduced, or the table proves little";
}

// Automation across blocks at 1x: thresholds, range, crossover, dry/wet
// through 0, listen, the processing mode, bypass and the host's bypass.
void automateAt1x (double t, Parameters& p)
{
    p.hostBypassed = t >= 0.35 && t < 0.45;
    p.suppressor.sensitivity = 50.0 + 35.0 * t;
    p.suppressor.range = t < 0.5 ? 24.0 : 12.0;
    p.suppressor.crossoverFreq = t < 0.4 ? noSplit : (t < 0.8 ? 1500.0 : 8000.0);
    p.dryWet = t < 0.3 ? 100.0 : (t < 0.6 ? 50.0 : (t < 0.75 ? 0.0 : 100.0));
    p.suppressor.listen = t >= 0.9 && t < 1.1;
    p.processingMode = t < 0.5 ? stereo : (t < 1.0 ? midSide : sideOnly);
    p.bypass = t >= 1.2 && t < 1.3;
}

// The oversampling choice and the timing switched while audio runs: a stage
// coming back into use starts from silence, the engine changes rate, the
// latency follows; bypassed and all-dry blocks run the engine on unheard.
void automateOversampling (double t, Parameters& p)
{
    p.hostBypassed = t >= 1.15 && t < 1.2;
    p.oversampling = t < 0.3 ? off : (t < 0.7 ? twice : (t < 1.1 ? fourTimes : (t < 1.3 ? off : twice)));
    p.suppressor.attack = t < 0.6 ? fast.attack : slow.attack;
    p.suppressor.release = t < 0.9 ? slow.release : fast.release;
    p.processingMode = t >= 0.5 && t < 0.9 ? midOnly : stereo;
    p.bypass = t >= 0.8 && t < 0.85;
    p.dryWet = t >= 1.4 && t < 1.45 ? 0.0 : 100.0;
}

constexpr auto sines = Source::gatedSinesOverNoise;
constexpr auto quietSines = Source::quietGatedSinesOverNoise;
constexpr auto crash = Source::ringingCrash;
constexpr auto guitar = Source::guitar;
constexpr Timing crashTiming { 1.0, 200.0 };

// clang-format off
const Scenario scenarios[] = {
    // Every rate and processing mode, each row also varying host rate, block
    // size, crossover, timing, dry/wet and listen.
    { "Off_Stereo_48k_512_Fast", 48000.0, 512, { 512 }, 1.0, sines, clearOfTheFloor, path (off, stereo, noSplit, fast) },
    { "Off_MidSide_44k1_64_Split1k5_Slow", 44100.0, 512, { 64 }, 1.0, sines, clearOfTheFloor, path (off, midSide, 1500.0, slow) },
    { "Off_MidOnly_96k_333_Split8k_Wet50", 96000.0, 512, { 333 }, 1.0, sines, clearOfTheFloor, path (off, midOnly, 8000.0, usual, 50.0) },
    { "Off_SideOnly_44k1half_512_Split1k5_Listen", 44100.5, 512, { 512 }, 1.0, sines, clearOfTheFloor, path (off, sideOnly, 1500.0, fast, 100.0, true) },
    { "2x_Stereo_44k1_512_Split1k5_Fast", 44100.0, 512, { 512 }, 1.0, sines, nearTheFloor, path (twice, stereo, 1500.0, fast) },
    { "2x_MidSide_48k_333_Split8k_Slow_Wet50", 48000.0, 512, { 333 }, 1.0, sines, nearTheFloor, path (twice, midSide, 8000.0, slow, 50.0) },
    { "2x_MidOnly_44k1half_64_Listen_Quiet", 44100.5, 512, { 64 }, 1.0, quietSines, clearOfTheFloor, path (twice, midOnly, noSplit, usual, 100.0, true) },
    { "2x_SideOnly_96k_512_Split8k_Fast_Quiet", 96000.0, 512, { 512 }, 1.0, quietSines, clearOfTheFloor, path (twice, sideOnly, 8000.0, fast) },
    { "4x_Stereo_48k_512_Split8k_Slow", 48000.0, 512, { 512 }, 1.0, sines, nearTheFloor, path (fourTimes, stereo, 8000.0, slow) },
    { "4x_MidSide_96k_64_Split1k5_Fast_Listen", 96000.0, 512, { 64 }, 0.6, sines, nearTheFloor, path (fourTimes, midSide, 1500.0, fast, 100.0, true) },
    { "4x_MidOnly_44k1_512_Split1k5_Slow_Wet50_Quiet", 44100.0, 512, { 512 }, 1.0, quietSines, clearOfTheFloor, path (fourTimes, midOnly, 1500.0, slow, 50.0) },
    { "4x_SideOnly_44k1half_333_Quiet", 44100.5, 512, { 333 }, 1.0, quietSines, clearOfTheFloor, path (fourTimes, sideOnly, noSplit, usual) },

    // One sample per block, and blocks above the announced maximum, which the
    // processor takes in pieces.
    { "2x_Stereo_48k_Blocks1_Split1k5", 48000.0, 512, { 1 }, 0.3, sines, nearTheFloor, path (twice, stereo, 1500.0, fast) },
    { "Off_Stereo_44k1_LongBlocks_Wet70", 44100.0, 512, { 4096, 8192, 3, 2049 }, 1.0, sines, clearOfTheFloor, path (off, stereo, 1500.0, usual, 70.0) },
    { "4x_MidSide_96k_LongBlocks", 96000.0, 512, { 700, 5000, 1, 64, 2049 }, 0.6, sines, nearTheFloor, path (fourTimes, midSide, 8000.0, fast) },

    // A host that announces a maximum block of 0: the latency of
    // prepareToPlay holds, and the oversampling it stands for runs.
    { "2x_Stereo_48k_UnknownMaximum", 48000.0, 0, { 480, 2500 }, 0.6, sines, nearTheFloor, path (twice, stereo, 1500.0, fast) },
    { "4x_MidSide_44k1_UnknownMaximum_Quiet", 44100.0, 0, { 512 }, 0.6, quietSines, clearOfTheFloor, path (fourTimes, midSide, 8000.0, usual) },

    // Parameters automated across blocks.
    { "Automated_1x_48k_256", 48000.0, 256, { 256 }, 1.4, sines, clearOfTheFloor, path (off, stereo, noSplit, fast), automateAt1x },
    { "Automated_Oversampling_44k1_300_Quiet", 44100.0, 512, { 300 }, 1.6, quietSines, afterSwitchingDown, path (off, stereo, 1500.0, fast), automateOversampling },

    // Real recordings.
    { "Recording_Crash_2x_48k_512", 48000.0, 512, { 512 }, 1.5, crash, nearTheFloor, path (twice, stereo, 4000.0, crashTiming) },
    { "Recording_Guitar_4x_MidSide_44k1_441", 44100.0, 512, { 441 }, 1.5, guitar, nearTheFloor, path (fourTimes, midSide, 1500.0, usual, 80.0) },
    { "Recording_Crash_Off_SideOnly_48k_777", 48000.0, 1024, { 777 }, 1.5, crash, clearOfTheFloor, path (off, sideOnly, 1500.0, slow) },
};
// clang-format on

INSTANTIATE_TEST_SUITE_P (Scenarios,
                          ReferenceModelTable,
                          ::testing::ValuesIn (scenarios),
                          [] (const ::testing::TestParamInfo<Scenario>& p) { return std::string (p.param.name); });
} // namespace
