#pragma once

#include "FastLog.h"
#include "RealFft.h"
#include "SuppressorSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <vector>

// The per-bin passes are built twice, for AVX2 and for the baseline CPU,
// and the loader picks one by the CPU it runs on. Both give the same bits:
// the engine is compiled without contraction into fused multiply-adds, and
// vectorising reorders no sum.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(QUELLON_NO_CPU_DISPATCH)
#define QUELLON_PER_BIN_PASS __attribute__ ((target_clones ("avx2", "default")))
#else
#define QUELLON_PER_BIN_PASS
#endif

/** One channel of the spectral resonance suppressor.

    A short-time Fourier analysis (2048-point symmetric Hann frames, hop 1024,
    weighted overlap-add) compares every bin with the mean of a
    frequency-dependent neighbourhood of bins and lowers the bins that stand
    out, with gains smoothed across frequency and over time (attack/release).
    The output is the input delayed by exactly frameSize samples.
*/
struct ChannelState
{
    static constexpr int frameSize = 2048;
    static constexpr int hopSize = 1024;
    static constexpr int ringSize = 4096;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int numBins = frameSize / 2 + 1;
    static constexpr int nyquistBin = numBins - 1;

    /** Where a frame publishes what it measured; the display arrays are
        written only when both pointers are set (channel 0). */
    struct Outputs
    {
        std::atomic<float>* gainReductionDb = nullptr;
        std::atomic<float>* peakGainReductionDb = nullptr;
        float* displayMagnitudes = nullptr;
        float* displayReductionDb = nullptr;
        double hostSampleRate = 0.0;
    };

    /** A frame's detection threshold and deepest gain, from the settings. */
    struct Threshold
    {
        explicit Threshold (const SuppressorSettings&) noexcept;

        /** The gain of a bin whose ratio to its neighbourhood exceeds the
            threshold: falling linearly from 1 at the threshold to floorGain
            24 dB above it. Inline, so that the per-bin loop using it
            vectorises. */
        float gainAbove (float binRatio) const noexcept
        {
            const auto excessDb = 20.0f * FastLog::log10 (binRatio) - db;
            const auto gain = 1.0f - (std::min (excessDb, 24.0f) / 24.0f) * (1.0f - floorGain);
            return std::min (1.0f, std::max (floorGain, gain));
        }

        float db = 0.0f;
        float ratio = 1.0f;
        float floorGain = 1.0f;
    };

    /** The inclusive range of bins whose mean a bin is compared with. */
    struct BinWindow
    {
        int lo = 0;
        int hi = 0;
    };

    std::vector<float> inputFifo;
    int inputWritePos = 0;
    std::vector<float> outputAccum;
    int outputBase = 0;
    std::vector<float> olaNorm;
    std::vector<float> window;
    std::vector<float> targetGain;
    std::vector<float> smoothedGain;
    std::vector<float> scratchGain;
    // Double: next to a loud bin the running sum's float rounding step
    // exceeds the quiet bins beyond it, whose window sums would cancel to
    // noise and let them be reduced at random.
    std::vector<double> prefixSum;
    std::vector<float> magnitude;
    std::vector<int> halfWidth;
    std::vector<float> binFreq;
    // Each bin's neighbourhood as the two prefix sums that bound it and its
    // size, for the rate and crossover they were made for: both seldom change.
    std::vector<int> neighbourhoodBefore;
    std::vector<int> neighbourhoodLast;
    std::vector<float> neighbourhoodSize;
    double neighbourhoodsRate = 0.0;
    float neighbourhoodsCrossover = 0.0f;
    bool neighbourhoodsValid = false;
    double preparedRate = 0.0;
    int hopCounter = 0;
    bool ready = false;

    void prepare (double sampleRate);
    void reset();

    /** Runs numSamples samples through the suppressor at processingSampleRate,
        framing in fft's own buffers (frameSize points; it may be shared by
        channels processed one after the other). In-place use is safe: each
        input sample is read before its output. */
    void process (RealFft& fft,
                  double processingSampleRate,
                  const float* input,
                  float* output,
                  int numSamples,
                  const SuppressorSettings& settings,
                  const Outputs& outputs) noexcept;

    /** One-pole coefficient for time constant t (seconds) at rate updates per second. */
    static float smoothingCoefficient (float timeSeconds, float rate) noexcept;

    /** The bin at which a crossover above 1 Hz splits the neighbourhoods, at rate R. */
    static int splitBinFor (float crossoverFreq, float rate) noexcept;

    /** Bin k's neighbourhood: k +/- halfWidth within bins 1 to 1023 and, when
        crossoverFreq is above 1 Hz, on bin k's own side of splitBin. Inline,
        so that the per-bin loop using it vectorises. */
    static BinWindow neighbourhood (int bin, int halfWidth, float crossoverFreq, int splitBin) noexcept
    {
        auto lo = std::max (1, bin - halfWidth);
        auto hi = std::min (nyquistBin - 1, bin + halfWidth);

        // The side is the bin's place beside the split bin, which opens the
        // upper side: every window then holds its own bin. Its centre
        // frequency would say the same, but for a bin at the split, and for
        // the bins whose tabled frequency comes from a rate cut to whole
        // hertz (44100.5 Hz) while the split bin comes from the exact rate.
        if (crossoverFreq > 1.0f)
        {
            if (bin < splitBin)
                hi = std::max (lo, std::min (hi, splitBin - 1));
            else
                lo = std::min (hi, std::max (lo, splitBin));
        }

        return { lo, hi };
    }

private:
    bool hasBuffers() const noexcept;
    void exchangeWithRings (const float* input, float* output, int numSamples) noexcept;
    void runFrame (RealFft&, double processingSampleRate, const SuppressorSettings&, const Outputs&) noexcept;
    QUELLON_PER_BIN_PASS void windowNewestFrame (float* frame) const noexcept;
    QUELLON_PER_BIN_PASS void measureMagnitudes (const float* bins) noexcept;
    void updateNeighbourhoods (double processingSampleRate, float crossoverFreq) noexcept;
    QUELLON_PER_BIN_PASS void computeTargetGains (const Threshold&) noexcept;
    QUELLON_PER_BIN_PASS void smoothAcrossBins() noexcept;
    QUELLON_PER_BIN_PASS void smoothOverTime (float processingRate, const SuppressorSettings&) noexcept;
    QUELLON_PER_BIN_PASS void weightSpectrum (float* bins, bool listen) const noexcept;
    QUELLON_PER_BIN_PASS void measureGainsDb() noexcept;
    void updateMeters (const Outputs&) const noexcept;
    QUELLON_PER_BIN_PASS void overlapAdd (const float* frame) noexcept;
    QUELLON_PER_BIN_PASS void writeDisplay (double processingSampleRate, const Outputs&) const noexcept;
};
