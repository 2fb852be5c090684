#include "ChannelState.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minimumDb = -120.0f;

/** Neighbourhood half-width in bins for a bin centred on f Hz. */
int halfWidthFor (float frequency) noexcept
{
    return 1 + (int) (2.5f * std::sqrt (frequency / 1000.0f));
}

/** Reduction of gain g in positive dB, as the display shows it. */
float reductionDb (float g) noexcept
{
    if (g >= 0.9999f)
        return 0.0f;

    if (g <= 0.0f)
        return -minimumDb;

    return std::min (-20.0f * std::log10 (g), -minimumDb);
}
} // namespace

void ChannelState::prepare (double sampleRate)
{
    inputFifo.assign (ringSize, 0.0f);
    outputAccum.assign (ringSize, 0.0f);
    fftData.assign (ringSize, 0.0f);
    inputWritePos = 0;
    outputBase = 0;

    window.resize (frameSize);
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (1.0f - std::cos ((float) i * 6.2831855f / (float) (frameSize - 1))) * 0.5f;

    olaNorm.resize (hopSize);
    for (int j = 0; j < hopSize; ++j)
    {
        const auto a = window[(size_t) (j + hopSize)];
        const auto b = window[(size_t) j];
        olaNorm[(size_t) j] = 1.0f / (a * a + b * b);
    }

    const auto truncatedRate = (float) (int) sampleRate;
    halfWidth.resize (numBins);
    binFreq.resize (numBins);
    for (int k = 0; k < numBins; ++k)
    {
        binFreq[(size_t) k] = (float) k * truncatedRate * 0.00048828125f;
        halfWidth[(size_t) k] = halfWidthFor (binFreq[(size_t) k]);
    }

    targetGain.assign (numBins, 1.0f);
    smoothedGain.assign (numBins, 1.0f);
    scratchGain.assign (numBins, 1.0f);
    prefixSum.assign (numBins, 0.0f);
    magnitude.assign (numBins, 0.0f);

    preparedRate = sampleRate;
    hopCounter = frameSize;
    ready = true;
}

void ChannelState::reset() { *this = ChannelState(); }

bool ChannelState::hasBuffers() const noexcept
{
    return (int) inputFifo.size() >= ringSize && (int) outputAccum.size() >= ringSize
           && (int) fftData.size() >= ringSize && (int) window.size() >= frameSize
           && (int) olaNorm.size() >= hopSize && (int) scratchGain.size() >= numBins
           && (int) prefixSum.size() >= numBins;
}

float ChannelState::smoothingCoefficient (float timeSeconds, float rate) noexcept
{
    if (timeSeconds <= 0.0f || rate <= 0.0f || timeSeconds * rate <= 0.0f)
        return 1.0f;

    return 1.0f - std::exp (-1.0f / (timeSeconds * rate));
}

void ChannelState::process (juce::dsp::FFT& fft,
                            double processingSampleRate,
                            const float* input,
                            float* output,
                            int numSamples,
                            const SuppressorSettings& settings,
                            const Outputs& outputs) noexcept
{
    if (! ready || ! hasBuffers() || numSamples < 1)
        return;

    for (int j = 0; j < numSamples; ++j)
    {
        inputFifo[(size_t) inputWritePos] = input[j];
        inputWritePos = (inputWritePos + 1) & ringMask;

        const auto idx = (size_t) ((outputBase + 3 * hopSize + hopCounter) & ringMask);
        output[j] = outputAccum[idx];
        outputAccum[idx] = 0.0f;

        if (++hopCounter >= hopSize)
        {
            hopCounter = 0;
            runFrame (fft, processingSampleRate, settings, outputs);
        }
    }
}

void ChannelState::runFrame (juce::dsp::FFT& fft,
                             double processingSampleRate,
                             const SuppressorSettings& settings,
                             const Outputs& outputs) noexcept
{
    const auto start = inputWritePos + frameSize;
    for (int i = 0; i < frameSize; ++i)
        fftData[(size_t) i] = inputFifo[(size_t) ((start + i) & ringMask)] * window[(size_t) i];

    fft.performRealOnlyForwardTransform (fftData.data(), false);

    magnitude[0] = std::abs (fftData[0]);
    for (int k = 1; k < nyquistBin; ++k)
        magnitude[(size_t) k] = std::sqrt (fftData[(size_t) (2 * k)] * fftData[(size_t) (2 * k)]
                                           + fftData[(size_t) (2 * k + 1)] * fftData[(size_t) (2 * k + 1)]);
    magnitude[nyquistBin] = std::abs (fftData[2 * nyquistBin]);

    computeTargetGains (processingSampleRate, settings);
    smoothAcrossBins();
    applyGains ((float) processingSampleRate, settings, outputs);

    fft.performRealOnlyInverseTransform (fftData.data());
    overlapAdd();

    if (outputs.displayMagnitudes != nullptr && outputs.displayReductionDb != nullptr)
        writeDisplay (processingSampleRate, outputs);
}

void ChannelState::computeTargetGains (double processingSampleRate, const SuppressorSettings& settings) noexcept
{
    const auto rate = (float) processingSampleRate;
    const auto s = juce::jlimit (0.0f, 1.0f, settings.sensitivity / 100.0f);
    const auto l = juce::jlimit (0.0f, 1.0f, settings.selectivity / 100.0f);
    const auto thresholdDb = 24.0f - (12.0f + 10.5f * l) * s;
    const auto thresholdRatio = std::pow (10.0f, thresholdDb / 20.0f);
    const auto floorGain = std::pow (10.0f, -settings.range / 20.0f);

    prefixSum[0] = magnitude[0];
    for (int k = 1; k < numBins; ++k)
        prefixSum[(size_t) k] = prefixSum[(size_t) (k - 1)] + magnitude[(size_t) k];

    const auto useTables = std::abs (processingSampleRate - preparedRate) < 0.01;
    const auto crossover = settings.crossoverFreq;
    const auto split = crossover > 1.0f;
    const auto splitBin = split ? (int) (crossover * (float) frameSize / rate) : 0;

    targetGain[0] = 1.0f;
    targetGain[nyquistBin] = 1.0f;

    for (int k = 1; k < nyquistBin; ++k)
    {
        const auto f = useTables ? binFreq[(size_t) k] : (float) k * rate / (float) frameSize;
        const auto hw = useTables ? halfWidth[(size_t) k] : halfWidthFor (f);

        auto lo = std::max (1, k - hw);
        auto hi = std::min (nyquistBin - 1, k + hw);

        if (split)
        {
            // The split bin itself, whose centre lies just below the crossover,
            // joins the upper side: its window then contains it, and no other
            // bin's window changes.
            if (f < crossover && k != splitBin)
                hi = std::max (lo, std::min (hi, splitBin - 1));
            else
                lo = std::min (hi, std::max (lo, splitBin));
        }

        const auto sum = prefixSum[(size_t) hi] - prefixSum[(size_t) (lo - 1)];
        const auto m = magnitude[(size_t) k];
        const auto mean = hi - lo >= 1 ? (sum - m) / (float) (hi - lo) : m;
        const auto ratio = mean > 1e-10f ? m / mean : 1.0f;

        if (m < 1e-6f || ratio <= thresholdRatio)
        {
            targetGain[(size_t) k] = 1.0f;
            continue;
        }

        const auto excessDb = 20.0f * std::log10 (ratio) - thresholdDb;
        const auto gain = 1.0f - (std::min (excessDb, 24.0f) / 24.0f) * (1.0f - floorGain);
        targetGain[(size_t) k] = std::min (1.0f, std::max (floorGain, gain));
    }
}

void ChannelState::smoothAcrossBins() noexcept
{
    std::copy (targetGain.begin(), targetGain.begin() + numBins, scratchGain.begin());

    for (int i = 1; i < nyquistBin; ++i)
        scratchGain[(size_t) i] = 0.25f * targetGain[(size_t) (i - 1)] + 0.5f * targetGain[(size_t) i]
                                  + 0.25f * targetGain[(size_t) (i + 1)];

    std::swap (targetGain, scratchGain);
}

void ChannelState::applyGains (float processingRate,
                               const SuppressorSettings& settings,
                               const Outputs& outputs) noexcept
{
    const auto frameRate = processingRate / (float) hopSize;
    const auto attack = smoothingCoefficient (settings.attack * 0.001f, frameRate);
    const auto release = smoothingCoefficient (settings.release * 0.001f, frameRate);

    int count = 0;
    float dbSum = 0.0f;

    for (int k = 0; k < numBins; ++k)
    {
        auto g = smoothedGain[(size_t) k];
        const auto t = targetGain[(size_t) k];
        g = g > t ? g + (t - g) * attack : g + (t - g) * release;
        smoothedGain[(size_t) k] = g;

        if (g < 0.999f)
        {
            ++count;
            dbSum += g > 0.0f ? std::max (20.0f * std::log10 (g), minimumDb) : minimumDb;
        }

        const auto w = settings.listen ? 1.0f - g : g;

        if (k == 0)
            fftData[0] *= w;
        else if (k == nyquistBin)
            fftData[2 * nyquistBin] *= w;
        else
        {
            fftData[(size_t) (2 * k)] *= w;
            fftData[(size_t) (2 * k + 1)] *= w;
        }
    }

    if (outputs.gainReductionDb != nullptr)
    {
        auto v = outputs.gainReductionDb->load();
        v = count > 0 ? v + (dbSum / (float) count - v) * 0.1f : v * 0.95f;
        outputs.gainReductionDb->exchange (v);
    }
}

void ChannelState::overlapAdd() noexcept
{
    for (int i = 0; i < frameSize; ++i)
        outputAccum[(size_t) ((outputBase + i) & ringMask)] +=
            fftData[(size_t) i] * window[(size_t) i] * olaNorm[(size_t) (i & (hopSize - 1))];

    outputBase = (outputBase + hopSize) & ringMask;
}

void ChannelState::writeDisplay (double processingSampleRate, const Outputs& outputs) const noexcept
{
    const auto ratio = outputs.hostSampleRate > 0.0 ? std::round (processingSampleRate / outputs.hostSampleRate) : 0.0;
    const auto factor = (int) ratio;

    if (factor > 1)
    {
        for (int b = 0; b < numBins; ++b)
        {
            const auto v = (float) b / (float) factor;
            const auto i0 = (int) v;
            const auto i1 = std::min (i0 + 1, nyquistBin);
            const auto frac = v - (float) i0;
            const auto m0 = magnitude[(size_t) i0];
            const auto g0 = smoothedGain[(size_t) i0];
            outputs.displayMagnitudes[b] = (m0 + (magnitude[(size_t) i1] - m0) * frac) / 512.0f;
            outputs.displayReductionDb[b] = reductionDb (g0 + (smoothedGain[(size_t) i1] - g0) * frac);
        }
        return;
    }

    for (int b = 0; b < numBins; ++b)
    {
        outputs.displayMagnitudes[b] = magnitude[(size_t) b] / 512.0f;
        outputs.displayReductionDb[b] = reductionDb (smoothedGain[(size_t) b]);
    }
}
