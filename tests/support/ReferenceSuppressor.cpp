/*
 * Runs one channel's suppressor sample by sample. process stores each input in the history ring
 * and replaces it with the output waiting in the pending ring. Every hopSize samples it calls
 * runFrame, which windows the last frameSize samples and asks targetGains for per-bin targets.
 * runFrame then smooths the stored gains over time, applies them and updates the meter. Last, it
 * overlap-adds the resynthesis into pending and fills the display. history, pending, samplesSeen
 * and smoothedGain carry over between calls.
 */
#include "ReferenceSuppressor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int nyquistBin = ReferenceSuppressor::numBins - 1;
constexpr int ringSize = 2 * ReferenceSuppressor::frameSize;

/** One-pole coefficient for a time constant of t seconds, updated rate times a second. */
double smoothingCoefficient (double t, double rate)
{
    // A zero or negative time or rate gives 1, an instant jump. Example: 3 ms at 48000 / 1024 =
    // 46.875 frames a second gives 1 - e^(-7.11), about 0.9992.
    return t <= 0.0 || rate <= 0.0 || t * rate <= 0.0 ? 1.0 : 1.0 - std::exp (-1.0 / (t * rate));
}

/** A gain in dB as the meter counts it, never below -120. */
double gainDb (double g) { return g > 0.0 ? std::max (-120.0, 20.0 * std::log10 (g)) : -120.0; }

/** A gain's reduction in positive dB as the display shows it. */
double reductionDb (double g) { return g >= 0.9999 ? 0.0 : std::min (120.0, -gainDb (g)); }

// The half-width grows with frequency: 3 bins at 1 kHz and 6 at 4 kHz.
int halfWidthAt (double frequency) { return 1 + (int) (2.5 * std::sqrt (frequency / 1000.0)); }
} // namespace

ReferenceSuppressor::ReferenceSuppressor (double rate) : preparedRate (rate)
{
    const auto pi = std::acos (-1.0);

    for (int i = 0; i < frameSize; ++i)
        window.push_back (0.5 * (1.0 - std::cos (2.0 * pi * i / (frameSize - 1))));
}

void ReferenceSuppressor::process (std::vector<double>& samples,
                                   double processingRate,
                                   const Settings& settings,
                                   const Outputs& outputs)
{
    for (auto& sample : samples)
    {
        const auto s = samplesSeen++;
        history[(size_t) (s % frameSize)] = sample;
        auto& out = pending[(size_t) (s % ringSize)];
        // The slot is read and then cleared, so later frames add into it afresh when the ring
        // comes round.
        sample = out;
        out = 0.0;

        // A frame runs after sample s is stored, at s = 0, 1024, 2048 and so on, so the first
        // frame sees mostly zeros.
        if (s % hopSize == 0)
            runFrame (processingRate, settings, outputs);
    }
}

void ReferenceSuppressor::runFrame (double processingRate, const Settings& settings, const Outputs& outputs)
{
    const auto newest = samplesSeen - 1;
    std::vector<double> frame ((size_t) frameSize);

    for (int i = 0; i < frameSize; ++i)
        frame[(size_t) i] = history[(size_t) ((newest + 1 + i) % frameSize)] * window[(size_t) i];

    auto bins = fft.forward (frame);
    std::vector<double> magnitudes;

    for (const auto& bin : bins)
        magnitudes.push_back (std::abs (bin));

    const auto targets = targetGains (magnitudes, processingRate, settings);

    // Smoothing over time, with the frame rate of the engine's own rate.
    const auto frameRate = (double) (float) processingRate / hopSize;
    const auto attack = smoothingCoefficient (settings.attack * 0.001, frameRate);
    const auto release = smoothingCoefficient (settings.release * 0.001, frameRate);
    int reducedBins = 0;
    double dbSum = 0.0;

    for (int k = 0; k < numBins; ++k)
    {
        auto& g = smoothedGain[(size_t) k];
        const auto t = targets[(size_t) k];
        // A falling gain uses the attack coefficient and a rising one uses release.
        g += (t - g) * (g > t ? attack : release);

        if (outputs.deepestReductionDb != nullptr)
            *outputs.deepestReductionDb = std::max (*outputs.deepestReductionDb, -gainDb (g));

        if (g < 0.999)
        {
            ++reducedBins;
            dbSum += gainDb (g);
        }

        // Listen keeps what the suppressor removes, 1 - g, instead of what it keeps.
        bins[(size_t) k] *= settings.listen ? 1.0 - g : g;
    }

    if (outputs.gainReductionDb != nullptr)
    {
        auto& meter = *outputs.gainReductionDb;
        // Each frame moves the meter a tenth of the way to the reduced bins' mean dB, or scales it
        // by 0.95 when no bin is reduced.
        meter = reducedBins > 0 ? meter + (dbSum / reducedBins - meter) * 0.1 : meter * 0.95;
    }

    const auto resynthesised = fft.inverse (bins);

    for (int i = 0; i < frameSize; ++i)
    {
        const auto j = i % hopSize;
        // With the hop half a frame, each output sample lies under two frames, and dividing by the
        // sum of their squared windows undoes the windowing.
        const auto overlap =
            window[(size_t) j] * window[(size_t) j] + window[(size_t) (j + hopSize)] * window[(size_t) (j + hopSize)];
        // Adds into samples newest + 1 to newest + 2048, which is half of the 4096-slot ring.
        pending[(size_t) ((newest + 1 + i) % ringSize)] += resynthesised[(size_t) i] * window[(size_t) i] / overlap;
    }

    if (outputs.display == nullptr)
        return;

    // The display keeps the host-rate bin grid: at K times the host rate,
    // display bin b lies at b / K on the engine's grid.
    auto& display = *outputs.display;
    const auto factor = outputs.hostRate > 0.0 ? (int) std::round (processingRate / outputs.hostRate) : 0;

    for (int b = 0; b < numBins; ++b)
    {
        // At 4x, display bin 10 lies at 2.5 and mixes engine bins 2 and 3 equally; the clamp keeps
        // i1 at or below Nyquist.
        const auto at = factor > 1 ? (double) b / factor : (double) b;
        const auto i0 = (int) at;
        const auto i1 = std::min (i0 + 1, nyquistBin);
        const auto frac = at - i0;
        const auto interpolate = [&] (const std::vector<double>& v)
        { return v[(size_t) i0] + (v[(size_t) i1] - v[(size_t) i0]) * frac; };
        display.magnitudes[(size_t) b] = interpolate (magnitudes) / 512.0;
        display.reductionDb[(size_t) b] = reductionDb (interpolate (smoothedGain));
    }
}

std::vector<double> ReferenceSuppressor::targetGains (const std::vector<double>& magnitudes,
                                                      double processingRate,
                                                      const Settings& settings) const
{
    const auto rate = (double) (float) processingRate;
    const auto s = std::clamp (settings.sensitivity / 100.0, 0.0, 1.0);
    const auto l = std::clamp (settings.selectivity / 100.0, 0.0, 1.0);
    // With sensitivity and selectivity both at 50, the threshold is 24 - 17.25 * 0.5 = 15.375 dB.
    const auto thresholdDb = 24.0 - (12.0 + 10.5 * l) * s;
    const auto thresholdRatio = std::pow (10.0, thresholdDb / 20.0);
    const auto floorGain = std::pow (10.0, -settings.range / 20.0);

    // At the prepared rate the bin frequencies come from the rate cut to whole hertz.
    const auto atPreparedRate = std::abs (processingRate - preparedRate) < 0.01;
    const auto binRate = atPreparedRate ? (double) (long long) preparedRate : rate;
    const auto split = settings.crossoverFreq > 1.0;
    // A 1000 Hz crossover at 48000 Hz gives 2048000 / 48000 = 42.67, so the split bin is 42.
    const auto splitBin = split ? (int) (settings.crossoverFreq * frameSize / rate) : 0;

    std::vector<double> targets ((size_t) numBins, 1.0);

    // DC and Nyquist keep target 1, and the windows are clipped to bins 1 to 1023.
    for (int k = 1; k < nyquistBin; ++k)
    {
        const auto f = k * binRate / frameSize;
        const auto hw = halfWidthAt (f);
        auto lo = std::max (1, k - hw);
        auto hi = std::min (nyquistBin - 1, k + hw);

        // The bins below the split bin form the lower side, the split bin
        // opens the upper one: each window holds its own bin.
        if (split)
        {
            // The max and min keep k in its own window even when the split would empty it.
            if (k < splitBin)
                hi = std::max (lo, std::min (hi, splitBin - 1));
            else
                lo = std::min (hi, std::max (lo, splitBin));
        }

        const auto m = magnitudes[(size_t) k];
        double sum = 0.0;

        for (int i = lo; i <= hi; ++i)
            sum += magnitudes[(size_t) i];

        // The mean leaves out bin k, so a window of k alone gives ratio 1 and no reduction.
        const auto mean = hi - lo >= 1 ? (sum - m) / (hi - lo) : m;
        const auto ratio = mean > 1e-10 ? m / mean : 1.0;

        if (m < 1e-6 || ratio <= thresholdRatio)
            continue;

        const auto excessDb = 20.0 * std::log10 (ratio) - thresholdDb;
        // Example: a 12 dB excess with range 12 (floor about 0.251) gives 1 - 0.5 * 0.749, about
        // 0.626, and an excess of 24 dB or more reaches the floor.
        targets[(size_t) k] = std::clamp (1.0 - std::min (excessDb, 24.0) / 24.0 * (1.0 - floorGain), floorGain, 1.0);
    }

    // Each bin's target becomes a quarter of each neighbour's plus half its own.
    auto smoothed = targets;

    // DC and Nyquist keep their targets but still weigh into their neighbours.
    for (int k = 1; k < nyquistBin; ++k)
        smoothed[(size_t) k] =
            0.25 * targets[(size_t) k - 1] + 0.5 * targets[(size_t) k] + 0.25 * targets[(size_t) k + 1];

    return smoothed;
}
