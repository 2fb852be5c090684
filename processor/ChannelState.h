#pragma once

#include "SuppressorSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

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
        float* displayMagnitudes = nullptr;
        float* displayReductionDb = nullptr;
        double hostSampleRate = 0.0;
    };

    std::vector<float> inputFifo;
    int inputWritePos = 0;
    std::vector<float> outputAccum;
    int outputBase = 0;
    std::vector<float> fftData;
    std::vector<float> olaNorm;
    std::vector<float> window;
    std::vector<float> targetGain;
    std::vector<float> smoothedGain;
    std::vector<float> scratchGain;
    std::vector<float> prefixSum;
    std::vector<float> magnitude;
    std::vector<int> halfWidth;
    std::vector<float> binFreq;
    double preparedRate = 0.0;
    int hopCounter = 0;
    bool ready = false;

    void prepare (double sampleRate);
    void reset();

    /** Runs numSamples samples through the suppressor at processingSampleRate.
        In-place use is safe: each input sample is read before its output. */
    void process (juce::dsp::FFT& fft,
                  double processingSampleRate,
                  const float* input,
                  float* output,
                  int numSamples,
                  const SuppressorSettings& settings,
                  const Outputs& outputs) noexcept;

    /** One-pole coefficient for time constant t (seconds) at rate updates per second. */
    static float smoothingCoefficient (float timeSeconds, float rate) noexcept;

private:
    bool hasBuffers() const noexcept;
    void runFrame (juce::dsp::FFT&, double processingSampleRate, const SuppressorSettings&, const Outputs&) noexcept;
    void computeTargetGains (double processingSampleRate, const SuppressorSettings&) noexcept;
    void smoothAcrossBins() noexcept;
    void applyGains (float processingRate, const SuppressorSettings&, const Outputs&) noexcept;
    void overlapAdd() noexcept;
    void writeDisplay (double processingSampleRate, const Outputs&) const noexcept;
};
