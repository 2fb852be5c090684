/*
 * Builds the half-band taps once and filters by direct convolution. filterAndPush sums taps times
 * history before the newest sample joins. up feeds each sample and then a zero, while down feeds
 * both samples of a pair but keeps only the first one's result.
 */
#include "ReferenceHalfBand.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int centre = ReferenceHalfBand::numTaps / 2;
constexpr double kaiserBeta = 9.0;

double besselI0 (double x) { return std::cyl_bessel_i (0.0, x); }
} // namespace

ReferenceHalfBand::ReferenceHalfBand()
{
    const auto pi = std::acos (-1.0);
    // With halfSpan 48, the outermost taps at offset 47 get x = 47/48, so their window weight
    // stays above zero.
    const auto halfSpan = (double) (centre + 1);
    double oddSum = 0.0;

    // Odd offsets carry the windowed sinc, even ones are zero, the centre 0.5.
    for (int d = -centre; d <= centre; d += 2)
    {
        // Every offset here is odd, so a is never zero and sin(a) is plus or minus 1.
        const auto a = d * pi / 2.0;
        const auto x = std::abs (d) / halfSpan;
        const auto window = besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) / besselI0 (kaiserBeta);
        taps[(size_t) (centre + d)] = std::sin (a) / a * window;
        oddSum += taps[(size_t) (centre + d)];
    }

    // The odd taps add up to 0.5, so that the whole filter passes DC with gain 1.
    for (int d = -centre; d <= centre; d += 2)
        taps[(size_t) (centre + d)] *= 0.5 / oddSum;

    // The loops only touch odd offsets, so the centre is set on its own; even offsets stay zero
    // from initialisation.
    taps[(size_t) centre] = 0.5;
}

double ReferenceHalfBand::filterAndPush (History& history, double newest) const
{
    double sum = 0.0;

    for (int t = 0; t < numTaps; ++t)
        sum += taps[(size_t) t] * history[(size_t) t];

    std::rotate (history.rbegin(), history.rbegin() + 1, history.rend());
    history[0] = newest;
    return sum;
}

std::vector<double> ReferenceHalfBand::up (const std::vector<double>& samples)
{
    std::vector<double> raised;

    for (const auto x : samples)
    {
        // Gain 2 makes up for the inserted zeros halving the level.
        raised.push_back (2.0 * filterAndPush (upHistory, x));
        raised.push_back (2.0 * filterAndPush (upHistory, 0.0));
    }

    return raised;
}

std::vector<double> ReferenceHalfBand::down (const std::vector<double>& samples)
{
    std::vector<double> lowered;

    // An odd last sample is dropped; the test also holds for an empty input.
    for (size_t n = 0; n + 1 < samples.size(); n += 2)
    {
        lowered.push_back (filterAndPush (downHistory, samples[n]));
        filterAndPush (downHistory, samples[n + 1]);
    }

    return lowered;
}
