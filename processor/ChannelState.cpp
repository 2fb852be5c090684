#include "ChannelState.h"
#include "FastLog.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float minimumDb = -120.0f;

/** Neighbourhood half-width in bins for a bin centred on f Hz. */
int halfWidthFor (float frequency) noexcept { return 1 + (int) (2.5f * std::sqrt (frequency / 1000.0f)); }

/** Gains at or above these count as unity for the meter and the display. */
constexpr float meterUnity = 0.999f;
constexpr float displayUnity = 0.9999f;

/** A gain in dB, never below minimumDb: what the meter sums and, negated,
    what the display shows. */
float gainDb (float g) noexcept { return g > 0.0f ? std::max (20.0f * FastLog::log10 (g), minimumDb) : minimumDb; }

/** Reduction of gain g in positive dB, as the display shows it. */
float reductionDb (float g) noexcept { return g < displayUnity ? -gainDb (g) : 0.0f; }

/** Sets values[k] to compute (values[k]) where needs (values[k]), else to
    otherwise, for k in [begin, end). The loop over a run of bins computes
    every bin and then selects, so that it vectorises; a run in which no bin
    needs compute (a logarithm) skips it, as most runs do in most frames. */
template <typename Needs, typename Compute>
forcedinline void
    selectInRuns (float* values, int begin, int end, float otherwise, Needs&& needs, Compute&& compute) noexcept
{
    constexpr int runLength = 32;

    for (int start = begin; start < end; start += runLength)
    {
        auto* run = values + start;
        const auto length = std::min (runLength, end - start);
        int needed = 0;

        for (int i = 0; i < length; ++i)
            needed |= needs (run[i]) ? 1 : 0;

        if (needed != 0)
        {
            for (int i = 0; i < length; ++i)
                run[i] = needs (run[i]) ? compute (run[i]) : otherwise;
        }
        else
        {
            std::fill_n (run, length, otherwise);
        }
    }
}

/** Calls fn (ringIndex, offset, length) for the one or two contiguous pieces
    of count ring cells starting at start, so that the loops over them stay
    free of index wrapping. */
template <typename Fn>
void forEachRingPiece (int start, int count, Fn&& fn)
{
    const auto first = std::min (count, ChannelState::ringSize - start);
    fn (start, 0, first);

    if (count > first)
        fn (0, first, count - first);
}
} // namespace

ChannelState::Threshold::Threshold (const SuppressorSettings& settings) noexcept
{
    const auto s = juce::jlimit (0.0f, 1.0f, settings.sensitivity / 100.0f);
    const auto l = juce::jlimit (0.0f, 1.0f, settings.selectivity / 100.0f);
    db = 24.0f - (12.0f + 10.5f * l) * s;
    ratio = std::pow (10.0f, db / 20.0f);
    floorGain = std::pow (10.0f, -settings.range / 20.0f);
}

void ChannelState::prepare (double sampleRate)
{
    inputFifo.assign (ringSize, 0.0f);
    outputAccum.assign (ringSize, 0.0f);
    inputWritePos = 0;
    outputBase = 0;

    window.resize (frameSize);
    for (int i = 0; i < frameSize; ++i)
        window[(size_t) i] = (1.0f - std::cos ((float) i * 6.2831855f / (float) (frameSize - 1))) * 0.5f;

    // The inverse transform comes back frameSize times too large; the
    // normaliser takes that out too. A power of two: the product is exact.
    olaNorm.resize (hopSize);
    for (int j = 0; j < hopSize; ++j)
    {
        const auto a = window[(size_t) (j + hopSize)];
        const auto b = window[(size_t) j];
        olaNorm[(size_t) j] = 1.0f / (a * a + b * b) / (float) frameSize;
    }

    const auto truncatedRate = (float) (int) sampleRate;
    halfWidth.resize (numBins);
    binFreq.resize (numBins);
    for (int k = 0; k < numBins; ++k)
    {
        binFreq[(size_t) k] = (float) k * truncatedRate * 0.00048828125f;
        halfWidth[(size_t) k] = halfWidthFor (binFreq[(size_t) k]);
    }

    neighbourhoodBefore.assign (numBins, 0);
    neighbourhoodLast.assign (numBins, 0);
    neighbourhoodSize.assign (numBins, 0.0f);
    neighbourhoodsValid = false;

    targetGain.assign (numBins, 1.0f);
    smoothedGain.assign (numBins, 1.0f);
    scratchGain.assign (numBins, 1.0f);
    prefixSum.assign (numBins, 0.0);
    magnitude.assign (numBins, 0.0f);

    preparedRate = sampleRate;
    hopCounter = frameSize;
    ready = true;
}

void ChannelState::reset() { *this = ChannelState(); }

bool ChannelState::hasBuffers() const noexcept
{
    return (int) inputFifo.size() >= ringSize && (int) outputAccum.size() >= ringSize
           && (int) window.size() >= frameSize && (int) olaNorm.size() >= hopSize && (int) scratchGain.size() >= numBins
           && (int) prefixSum.size() >= numBins && (int) neighbourhoodBefore.size() >= numBins
           && (int) neighbourhoodLast.size() >= numBins && (int) neighbourhoodSize.size() >= numBins;
}

float ChannelState::smoothingCoefficient (float timeSeconds, float rate) noexcept
{
    if (timeSeconds <= 0.0f || rate <= 0.0f || timeSeconds * rate <= 0.0f)
        return 1.0f;

    return 1.0f - std::exp (-1.0f / (timeSeconds * rate));
}

int ChannelState::splitBinFor (float crossoverFreq, float rate) noexcept
{
    return (int) (crossoverFreq * (float) frameSize / rate);
}

void ChannelState::process (RealFft& fft,
                            double processingSampleRate,
                            const float* input,
                            float* output,
                            int numSamples,
                            const SuppressorSettings& settings,
                            const Outputs& outputs) noexcept
{
    jassert (fft.getSize() == frameSize);

    if (! ready || ! hasBuffers() || numSamples < 1)
        return;

    // Between two frames a sample only passes through the rings, so the
    // samples up to the next frame go through them as one run.
    for (int done = 0; done < numSamples;)
    {
        const auto run = std::min (numSamples - done, std::max (1, hopSize - hopCounter));
        exchangeWithRings (input + done, output + done, run);
        done += run;
        hopCounter += run;

        if (hopCounter >= hopSize)
        {
            hopCounter = 0;
            runFrame (fft, processingSampleRate, settings, outputs);
        }
    }
}

void ChannelState::exchangeWithRings (const float* input, float* output, int numSamples) noexcept
{
    // The whole run is stored before any output is written: in-place safe.
    forEachRingPiece (inputWritePos,
                      numSamples,
                      [&] (int at, int offset, int length)
                      { std::copy_n (input + offset, length, inputFifo.data() + at); });
    inputWritePos = (inputWritePos + numSamples) & ringMask;

    forEachRingPiece ((outputBase + 3 * hopSize + hopCounter) & ringMask,
                      numSamples,
                      [&] (int at, int offset, int length)
                      {
                          std::copy_n (outputAccum.data() + at, length, output + offset);
                          std::fill_n (outputAccum.data() + at, length, 0.0f);
                      });
}

void ChannelState::runFrame (RealFft& fft,
                             double processingSampleRate,
                             const SuppressorSettings& settings,
                             const Outputs& outputs) noexcept
{
    // The frame lives in the transform's own buffers, with no copies: the
    // window writes its input, the gains weight its spectrum, the overlap-add
    // reads its output, whose 1/frameSize scale is part of olaNorm.
    windowNewestFrame (fft.getTimeData());
    fft.performForward();
    measureMagnitudes (fft.getSpectrumData());

    updateNeighbourhoods (processingSampleRate, settings.crossoverFreq);
    computeTargetGains (Threshold (settings));
    smoothAcrossBins();
    smoothOverTime ((float) processingSampleRate, settings);
    weightSpectrum (fft.getSpectrumData(), settings.listen);

    measureGainsDb();

    updateMeters (outputs);

    fft.performInverse();
    overlapAdd (fft.getTimeData());

    if (outputs.displayMagnitudes != nullptr && outputs.displayReductionDb != nullptr)
        writeDisplay (processingSampleRate, outputs);
}

QUELLON_PER_BIN_PASS void ChannelState::windowNewestFrame (float* frame) const noexcept
{
    const auto* fifo = inputFifo.data();
    const auto* w = window.data();

    forEachRingPiece ((inputWritePos + frameSize) & ringMask,
                      frameSize,
                      [&] (int at, int offset, int length)
                      {
                          for (int i = 0; i < length; ++i)
                              frame[offset + i] = fifo[at + i] * w[offset + i];
                      });
}

QUELLON_PER_BIN_PASS void ChannelState::measureMagnitudes (const float* bins) noexcept
{
    auto* m = magnitude.data();

    m[0] = std::abs (bins[0]);

    for (int k = 1; k < nyquistBin; ++k)
    {
        const auto re = bins[2 * k];
        const auto im = bins[2 * k + 1];
        m[k] = std::sqrt (re * re + im * im);
    }

    m[nyquistBin] = std::abs (bins[2 * nyquistBin]);
}

void ChannelState::updateNeighbourhoods (double processingSampleRate, float crossover) noexcept
{
    if (neighbourhoodsValid && processingSampleRate == neighbourhoodsRate && crossover == neighbourhoodsCrossover)
        return;

    const auto rate = (float) processingSampleRate;
    const auto splitBin = crossover > 1.0f ? splitBinFor (crossover, rate) : 0;

    const auto store = [&] (int k, int hw)
    {
        const auto w = neighbourhood (k, hw, crossover, splitBin);
        neighbourhoodBefore[(size_t) k] = w.lo - 1;
        neighbourhoodLast[(size_t) k] = w.hi;
        neighbourhoodSize[(size_t) k] = (float) (w.hi - w.lo);
    };

    // The tables hold the prepared rate; oversampling runs at another one.
    if (std::abs (processingSampleRate - preparedRate) < 0.01)
    {
        for (int k = 1; k < nyquistBin; ++k)
            store (k, halfWidth[(size_t) k]);
    }
    else
    {
        for (int k = 1; k < nyquistBin; ++k)
            store (k, halfWidthFor ((float) k * rate / (float) frameSize));
    }

    neighbourhoodsRate = processingSampleRate;
    neighbourhoodsCrossover = crossover;
    neighbourhoodsValid = true;
}

QUELLON_PER_BIN_PASS void ChannelState::computeTargetGains (const Threshold& threshold) noexcept
{
    const auto* m = magnitude.data();
    auto* sums = prefixSum.data();
    auto* gains = targetGain.data();
    const auto* before = neighbourhoodBefore.data();
    const auto* last = neighbourhoodLast.data();
    const auto* sizes = neighbourhoodSize.data();

    sums[0] = m[0];
    for (int k = 1; k < numBins; ++k)
        sums[k] = sums[k - 1] + (double) m[k];

    // The window sums, from the prefix sums: look-ups kept out of the loop
    // below, so that it vectorises.
    for (int k = 1; k < nyquistBin; ++k)
        gains[k] = (float) (sums[last[k]] - sums[before[k]]);

    // Each bin's ratio to the mean of its neighbours without itself; 0 for a
    // near-silent bin, which is never reduced.
    for (int k = 1; k < nyquistBin; ++k)
    {
        const auto mean = sizes[k] >= 1.0f ? (gains[k] - m[k]) / sizes[k] : m[k];
        const auto ratio = mean > 1e-10f ? m[k] / mean : 1.0f;
        gains[k] = m[k] < 1e-6f ? 0.0f : ratio;
    }

    // Only the bins above the threshold need a logarithm. The threshold is
    // copied so that the loop knows that writing the gains cannot change it.
    selectInRuns (
        gains,
        1,
        nyquistBin,
        1.0f,
        [threshold] (float ratio) { return ratio > threshold.ratio; },
        [threshold] (float ratio) { return threshold.gainAbove (ratio); });

    gains[0] = 1.0f;
    gains[nyquistBin] = 1.0f;
}

QUELLON_PER_BIN_PASS void ChannelState::smoothAcrossBins() noexcept
{
    const auto* t = targetGain.data();
    auto* s = scratchGain.data();

    std::copy_n (t, numBins, s);

    for (int i = 1; i < nyquistBin; ++i)
        s[i] = 0.25f * t[i - 1] + 0.5f * t[i] + 0.25f * t[i + 1];

    std::swap (targetGain, scratchGain);
}

QUELLON_PER_BIN_PASS void ChannelState::smoothOverTime (float processingRate,
                                                        const SuppressorSettings& settings) noexcept
{
    const auto frameRate = processingRate / (float) hopSize;
    const auto attack = smoothingCoefficient (settings.attack * 0.001f, frameRate);
    const auto release = smoothingCoefficient (settings.release * 0.001f, frameRate);
    const auto* t = targetGain.data();
    auto* g = smoothedGain.data();

    // A falling gain follows the attack, a rising or steady one the release.
    for (int k = 0; k < numBins; ++k)
        g[k] = g[k] + (t[k] - g[k]) * (g[k] > t[k] ? attack : release);
}

QUELLON_PER_BIN_PASS void ChannelState::weightSpectrum (float* bins, bool listen) const noexcept
{
    // Listen mode keeps what the gains remove: DC and Nyquist vanish.
    const auto applyWeights = [this, bins] (auto weightOf)
    {
        const auto* g = smoothedGain.data();

        bins[0] *= weightOf (g[0]);

        for (int k = 1; k < nyquistBin; ++k)
        {
            const auto w = weightOf (g[k]);
            bins[2 * k] *= w;
            bins[2 * k + 1] *= w;
        }

        bins[2 * nyquistBin] *= weightOf (g[nyquistBin]);
    };

    if (listen)
        applyWeights ([] (float g) { return 1.0f - g; });
    else
        applyWeights ([] (float g) { return g; });
}

QUELLON_PER_BIN_PASS void ChannelState::measureGainsDb() noexcept
{
    // scratchGain is free again once the gains are smoothed across bins: it
    // carries each bin's gain in dB to the meter and the display, so that
    // each logarithm is taken once.
    const auto* g = smoothedGain.data();
    auto* db = scratchGain.data();

    std::copy_n (g, numBins, db);
    selectInRuns (
        db,
        0,
        numBins,
        0.0f,
        [] (float gain) { return gain < displayUnity; },
        [] (float gain) { return gainDb (gain); });
}

void ChannelState::updateMeters (const Outputs& outputs) const noexcept
{
    if (outputs.gainReductionDb == nullptr)
        return;

    const auto* g = smoothedGain.data();
    const auto* db = scratchGain.data();
    int count = 0;
    float dbSum = 0.0f;
    float deepest = 0.0f;

    for (int k = 0; k < numBins; ++k)
    {
        if (g[k] < meterUnity)
        {
            ++count;
            dbSum += db[k];
            deepest = std::min (deepest, db[k]);
        }
    }

    auto mean = outputs.gainReductionDb->load();
    mean = count > 0 ? mean + (dbSum / (float) count - mean) * 0.1f : mean * 0.95f;
    outputs.gainReductionDb->exchange (mean);

    if (outputs.peakGainReductionDb == nullptr)
        return;

    // The peak falls at once to the frame's deepest reduced bin and recovers
    // as the mean does: 0.1 of the way towards that bin, or x0.95 when no bin
    // is reduced. The deepest bin lies at or below the frame's mean, so from
    // peak <= mean a frame of either channel gives 0.9 peak + 0.1 deepest <=
    // 0.9 mean + 0.1 frame mean: "Max" never reads shallower than "Avg". The
    // last min keeps that through rounding.
    auto peak = outputs.peakGainReductionDb->load();
    peak = count > 0 ? std::min (deepest, peak + (deepest - peak) * 0.1f) : peak * 0.95f;
    outputs.peakGainReductionDb->exchange (std::min (peak, mean));
}

QUELLON_PER_BIN_PASS void ChannelState::overlapAdd (const float* frame) noexcept
{
    jassert (outputBase % hopSize == 0);

    // outputBase is a whole number of hops, so each hop of the frame lands
    // on one unbroken stretch of the ring.
    for (int offset = 0; offset < frameSize; offset += hopSize)
    {
        const auto* hop = frame + offset;
        const auto* w = window.data() + offset;
        const auto* norm = olaNorm.data();
        auto* out = outputAccum.data() + ((outputBase + offset) & ringMask);

        for (int i = 0; i < hopSize; ++i)
            out[i] += hop[i] * w[i] * norm[i];
    }

    outputBase = (outputBase + hopSize) & ringMask;
}

QUELLON_PER_BIN_PASS void ChannelState::writeDisplay (double processingSampleRate,
                                                      const Outputs& outputs) const noexcept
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

    // Every bin's dB value is read, needed or not, so that the loop vectorises.
    const auto* m = magnitude.data();
    const auto* g = smoothedGain.data();
    const auto* db = scratchGain.data();
    auto* magnitudes = outputs.displayMagnitudes;
    auto* reductions = outputs.displayReductionDb;

    for (int b = 0; b < numBins; ++b)
    {
        const auto reduction = -db[b];
        magnitudes[b] = m[b] / 512.0f;
        reductions[b] = g[b] < displayUnity ? reduction : 0.0f;
    }
}
