// The processor on real recordings from Debian's packages (installed by
// scripts/setup.sh; see tests/recordings/CMakeLists.txt for each licence),
// measured with a long-term average spectrum of the input and of the
// latency-aligned output.

#include "processor/ParameterIds.h"
#include "support/ProcessorDriver.h"
#include "support/Recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
namespace id = ParameterIds;

constexpr int blockSize = 512;
constexpr double longestSeconds = 6.0;

Recording load (const char* name) { return Recording::load (name, longestSeconds); }

/** Runs the recording through a processor set up by setUp, followed by enough
    silence to flush the latency, and returns the output aligned with the input. */
template <typename SetUp>
juce::AudioBuffer<float> processAligned (const Recording& recording, SetUp&& setUp)
{
    ProcessorDriver driver;
    driver.processor.getNumPrograms();
    setUp (driver);
    driver.prepare (recording.sampleRate, blockSize);

    const auto length = recording.audio.getNumSamples();
    juce::AudioBuffer<float> padded (2, length + 4096);
    padded.clear();

    for (int c = 0; c < 2; ++c)
        padded.copyFrom (c, 0, recording.audio, c, 0, length);

    driver.processInBlocks (padded, blockSize);
    const auto latency = driver.processor.getLatencySamples();

    juce::AudioBuffer<float> aligned (2, length);

    for (int c = 0; c < 2; ++c)
        aligned.copyFrom (c, 0, padded, c, latency, length);

    return aligned;
}

/** Long-term average spectrum: mean power per bin over 16384-point Hann
    frames with half overlap, both channels, in dB. */
std::vector<double> ltasDb (const juce::AudioBuffer<float>& audio)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame (2 * size);
    std::vector<double> power (size / 2 + 1, 0.0);
    int frames = 0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        for (int start = 0; start + size <= audio.getNumSamples(); start += size / 2)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);
            std::copy_n (audio.getReadPointer (c, start), size, frame.begin());
            window.multiplyWithWindowingTable (frame.data(), size);
            fft.performFrequencyOnlyForwardTransform (frame.data());

            for (size_t k = 0; k < power.size(); ++k)
                power[k] += (double) frame[k] * (double) frame[k];

            ++frames;
        }
    }

    std::vector<double> db (power.size());

    for (size_t k = 0; k < power.size(); ++k)
        db[k] = 10.0 * std::log10 (power[k] / juce::jmax (1, frames) + 1.0e-30);

    return db;
}

double levelChangeDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    double in = 0.0, out = 0.0;

    for (int c = 0; c < 2; ++c)
    {
        for (int j = 0; j < input.getNumSamples(); ++j)
        {
            in += (double) input.getSample (c, j) * input.getSample (c, j);
            out += (double) output.getSample (c, j) * output.getSample (c, j);
        }
    }

    return 10.0 * std::log10 (out / in);
}

/** Narrow peaks: LTAS bins above 1 kHz that stand more than 6 dB above the
    LTAS median-smoothed over 63 bins (about 180 Hz at 48 kHz) and above their
    two neighbours on each side; the most prominent first. */
std::vector<size_t> narrowPeaksAbove1kHz (const std::vector<double>& ltas, double sampleRate)
{
    constexpr int halfMedian = 31;
    const auto binHz = sampleRate / 16384.0;
    std::vector<std::pair<double, size_t>> peaks;

    for (auto k = (size_t) std::ceil (1000.0 / binHz); k + halfMedian < ltas.size(); ++k)
    {
        std::vector<double> around (ltas.begin() + (long) (k - halfMedian), ltas.begin() + (long) (k + halfMedian + 1));
        std::nth_element (around.begin(), around.begin() + halfMedian, around.end());
        const auto prominence = ltas[k] - around[halfMedian];
        const auto isLocalMaximum =
            ltas[k] >= *std::max_element (ltas.begin() + (long) (k - 2), ltas.begin() + (long) (k + 3));

        if (prominence > 6.0 && isLocalMaximum)
            peaks.emplace_back (prominence, k);
    }

    std::sort (peaks.rbegin(), peaks.rend());
    std::vector<size_t> bins;

    for (const auto& peak : peaks)
        bins.push_back (peak.second);

    return bins;
}

/** A peak's power summed over the five bins that a Hann-windowed tone covers. */
double peakReductionDb (const std::vector<double>& in, const std::vector<double>& out, size_t k)
{
    double inPower = 0.0, outPower = 0.0;

    for (auto b = k - 2; b <= k + 2; ++b)
    {
        inPower += std::pow (10.0, in[b] / 10.0);
        outPower += std::pow (10.0, out[b] / 10.0);
    }

    return 10.0 * std::log10 (inPower / outPower);
}

void applyPreset (ProcessorDriver& driver, int index) { driver.processor.setCurrentProgram (index); }

void applyStrongest (ProcessorDriver& driver)
{
    driver.setParameter (id::sensitivity, 100.0f);
    driver.setParameter (id::selectivity, 100.0f);
    driver.setParameter (id::range, 24.0f);
}

constexpr int cymbalRingKiller = 3;

/** A recording and its processed output, measured: the narrow peaks of the
    input (most prominent first), how far each comes down, and the change in
    broadband level. */
struct Measurement
{
    std::vector<double> peakHz, reductionDb;
    double levelDb = 0.0;

    void print (const char* name, const char* setting, size_t peaksShown) const
    {
        std::cout << name << ", " << setting << ": broadband " << levelDb << " dB; peaks";

        for (size_t i = 0; i < std::min (peaksShown, peakHz.size()); ++i)
            std::cout << " " << peakHz[i] << " Hz -" << reductionDb[i] << " dB";

        std::cout << "\n";
    }
};

template <typename SetUp>
Measurement measure (const char* name, SetUp&& setUp)
{
    const auto recording = load (name);

    if (recording.audio.getNumSamples() == 0)
        return {};

    const auto output = processAligned (recording, setUp);
    const auto in = ltasDb (recording.audio);
    const auto out = ltasDb (output);
    Measurement m;

    for (auto k : narrowPeaksAbove1kHz (in, recording.sampleRate))
    {
        m.peakHz.push_back ((double) k * recording.sampleRate / 16384.0);
        m.reductionDb.push_back (peakReductionDb (in, out, k));
    }

    m.levelDb = levelChangeDb (recording.audio, output);
    return m;
}

constexpr const char* ringingCrash = "crash-ring.wav";
constexpr const char* crash = "crash.wav";
constexpr const char* guitar = "guitar.wav";
constexpr const char* speech = "speech.wav";
constexpr const char* kick = "kick.wav";

TEST (Recordings, CymbalRingKillerTakesTheCrashRingDownAndLeavesTheLevel)
{
    const auto m = measure (ringingCrash, [] (auto& d) { applyPreset (d, cymbalRingKiller); });
    ASSERT_FALSE (m.peakHz.empty());
    m.print (ringingCrash, "Cymbal Ring Killer", 1);

    EXPECT_GE (m.reductionDb.front(), 2.0);
    EXPECT_GT (m.levelDb, -1.0);
}

TEST (Recordings, CymbalRingKillerTakesADenserCrashDownLess)
{
    const auto m = measure (crash, [] (auto& d) { applyPreset (d, cymbalRingKiller); });
    ASSERT_FALSE (m.peakHz.empty());
    m.print (crash, "Cymbal Ring Killer", 1);

    // In the engine's short frames these partials stand only 10-20 dB above
    // their neighbourhood: the threshold (7.3 dB) and the smoothing across bins
    // leave 1.7 dB here, 0.1-2.9 dB (median 1.3) across 52 cymbal recordings
    // in hydrogen-drumkits.
    EXPECT_GE (m.reductionDb.front(), 1.5);
    EXPECT_GT (m.levelDb, -1.0);
}

TEST (Recordings, StrongestSettingTakesTheTwoMostProminentCymbalPeaksDown4dB)
{
    const auto m = measure (crash, applyStrongest);
    ASSERT_GE (m.peakHz.size(), 2u);
    m.print (crash, "100/100/24", 2);

    EXPECT_GE (m.reductionDb[0], 4.0);
    EXPECT_GE (m.reductionDb[1], 4.0);
    EXPECT_GT (m.levelDb, -2.5);
}

class StrongestSettingTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P (StrongestSettingTest, TakesTheNarrowPeaksDownAndLeavesTheLevel)
{
    const auto m = measure (GetParam(), applyStrongest);
    ASSERT_GE (m.peakHz.size(), 3u);
    m.print (GetParam(), "100/100/24", 3);

    // Measured 3.6 to 6.2 dB on these recordings: a floor for the three most
    // prominent peaks, not only the two above.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GE (m.reductionDb[i], 3.5) << "peak " << i;

    EXPECT_GT (m.levelDb, -2.5);
}

INSTANTIATE_TEST_SUITE_P (GuitarAndCymbal, StrongestSettingTest, ::testing::Values (guitar, crash));

using PresetCase = std::tuple<const char*, int>;

class PresetLevelTest : public ::testing::TestWithParam<PresetCase>
{
};

TEST_P (PresetLevelTest, KeepsTheBroadbandLevelWithin3dB)
{
    const auto [name, preset] = GetParam();
    const auto recording = load (name);
    ASSERT_GT (recording.audio.getNumSamples(), 0);

    const auto output = processAligned (recording, [preset = preset] (auto& d) { applyPreset (d, preset); });
    const auto level = levelChangeDb (recording.audio, output);
    std::cout << name << ", preset " << preset << ": broadband " << level << " dB\n";
    EXPECT_LT (std::abs (level), 3.0);
}

INSTANTIATE_TEST_SUITE_P (EveryPresetOnEveryRecording,
                          PresetLevelTest,
                          ::testing::Combine (::testing::Values (speech, ringingCrash, crash, kick, guitar),
                                              ::testing::Range (0, 6)));

class ListenReconstructionTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P (ListenReconstructionTest, ListenPlusNormalOutputIsTheInput)
{
    const auto recording = load (GetParam());
    ASSERT_GT (recording.audio.getNumSamples(), 0);

    const auto kept = processAligned (recording, applyStrongest);
    const auto removed = processAligned (recording,
                                         [] (auto& d)
                                         {
                                             applyStrongest (d);
                                             d.setParameter (id::listenMode, 1.0f);
                                         });

    const auto peak = recording.audio.getMagnitude (0, recording.audio.getNumSamples());
    float worst = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < recording.audio.getNumSamples(); ++j)
            worst = juce::jmax (
                worst, std::abs (kept.getSample (c, j) + removed.getSample (c, j) - recording.audio.getSample (c, j)));

    std::cout << GetParam() << ": reconstruction error " << worst << " at peak " << peak << "\n";
    EXPECT_LE (worst, 1.0e-5f * juce::jmax (1.0f, peak));
}

INSTANTIATE_TEST_SUITE_P (EveryRecording,
                          ListenReconstructionTest,
                          ::testing::Values (speech, ringingCrash, crash, kick, guitar));
} // namespace
