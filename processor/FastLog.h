#pragma once

#include <cstdint>
#include <cstring>

/** A base-10 logarithm for float without branches or table look-ups, so that
    the engine's loops over bins vectorise with it; glibc's log10f is a scalar
    call per bin.

    x = 2^k * m with m in [sqrt(1/2), sqrt(2)), u = m - 1 (exact), and
    ln(1 + u) = u - u^2 / 2 + u^3 P(u), P a degree-8 Chebyshev fit to
    (ln(1 + u) - u + u^2 / 2) / u^3 on that interval (fit error 2.9e-8).
    log10(e) and log10(2) are split into a 7-bit head and a tail, and u into
    its top 12 bits and the rest, so that the two largest products are exact
    and the terms are added from the smallest up.

    Measured over every positive normal float: within 0.972 ulp of the exact
    logarithm (relative error below 8.92e-8), correctly rounded for 99.3 % of
    them, and within 2 ulp of glibc 2.36's log10f, which is itself up to
    2.06 ulp away. Other inputs (0, negatives, denormals, inf, NaN) give some
    finite value, so that a vectorised loop may compute lanes whose result it
    then discards.
*/
struct FastLog
{
    static float log10 (float x) noexcept
    {
        const auto bits = bitsOf (x);

        // Unsigned until the shift: wraps instead of overflowing for any input.
        const auto offset = (std::int32_t) (bits - sqrtHalfBits);
        const auto k = (float) (offset >> 23);
        const auto u = floatOf (bits - ((std::uint32_t) offset & exponentMask)) - 1.0f;

        const auto u2 = u * u;
        auto p = coefficients[0];
        for (int i = 1; i < numCoefficients; ++i)
            p = p * u + coefficients[i];

        const auto y = u * (u2 * p) - 0.5f * u2;

        const auto uHigh = floatOf (bitsOf (u) & highBitsMask);
        const auto uLow = u - uHigh;

        // Smallest terms first; the two largest products are exact.
        auto sum = (u + y) * log10eLow;
        sum += uLow * log10eHigh;
        sum += y * log10eHigh;
        sum += k * log10Of2Low;
        sum += uHigh * log10eHigh;
        sum += k * log10Of2High;
        return sum;
    }

private:
    static std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    static float floatOf (std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    static constexpr std::uint32_t sqrtHalfBits = 0x3f3504f3u;
    static constexpr std::uint32_t exponentMask = 0xff800000u;
    static constexpr std::uint32_t highBitsMask = 0xfffff000u;

    static constexpr float log10eHigh = 0.43359375f;
    static constexpr float log10eLow = 7.007318782e-4f;
    static constexpr float log10Of2High = 0.30078125f;
    static constexpr float log10Of2Low = 2.487456659e-4f;

    // P, highest degree first.
    static constexpr int numCoefficients = 9;
    static constexpr float coefficients[numCoefficients] = { 6.971611828e-2f,  -1.147973388e-1f, 1.168541983e-1f,
                                                             -1.242568716e-1f, 1.424905807e-1f,  -1.666780263e-1f,
                                                             2.000071555e-1f,  -2.499999702e-1f, 3.333333135e-1f };
};
