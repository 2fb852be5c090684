#pragma once

#include <cmath>
#include <vector>

/** Amplitude and phase of the sinusoid of angular frequency omega (radians per
    sample) that best fits signal[first..last), by least squares against
    sin (omega n) and cos (omega n) weighted with a Hann window, so that other
    tones in the signal barely leak in: how tests read a tone's gain and delay. */
struct SineFit
{
    double amplitude = 0.0;
    double phase = 0.0;

    static SineFit of (const std::vector<float>& signal, double omega, size_t first, size_t last)
    {
        const auto pi = 3.14159265358979323846;
        double ss = 0.0, cc = 0.0, sc = 0.0, xs = 0.0, xc = 0.0;

        for (auto n = first; n < last; ++n)
        {
            const auto w = std::pow (std::sin (pi * (double) (n - first) / (double) (last - first)), 2.0);
            const auto s = std::sin (omega * (double) n);
            const auto c = std::cos (omega * (double) n);
            ss += w * s * s;
            cc += w * c * c;
            sc += w * s * c;
            xs += w * signal[n] * s;
            xc += w * signal[n] * c;
        }

        const auto det = ss * cc - sc * sc;
        const auto a = (xs * cc - xc * sc) / det;
        const auto b = (xc * ss - xs * sc) / det;
        return { std::hypot (a, b), std::atan2 (b, a) };
    }

    double db() const { return 20.0 * std::log10 (amplitude); }
};
