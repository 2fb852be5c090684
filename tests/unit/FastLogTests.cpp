#include "processor/FastLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace
{
float floatOf (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof (x));
    return x;
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

/** How far an approximation lies from the exact value, in units in the last
    place of the float nearest that value. */
double ulpsFrom (float approximation, double exact)
{
    const auto nearest = std::abs ((float) exact);
    const auto ulp = (double) std::nextafter (nearest, std::numeric_limits<float>::infinity()) - (double) nearest;
    return std::abs ((double) approximation - exact) / ulp;
}

struct RangeCase
{
    const char* name;
    float lowest, highest;
    std::uint32_t stride; // between the bit patterns of the floats tested
};

class FastLogAccuracy : public ::testing::TestWithParam<RangeCase>
{
};

// The error bounds that the header documents, measured over every positive
// normal float; libm's log10f is itself up to about 2 ulp from the exact value.
TEST_P (FastLogAccuracy, StaysWithinItsDocumentedError)
{
    const auto& c = GetParam();
    double worstUlps = 0.0, worstRelative = 0.0, worstUlpsFromLibm = 0.0;
    float worstInput = 0.0f;

    for (auto bits = bitsOf (c.lowest); bits <= bitsOf (c.highest); bits += c.stride)
    {
        const auto x = floatOf (bits);
        const auto approximation = FastLog::log10 (x);
        const auto exact = std::log10 ((double) x);

        if (exact == 0.0)
        {
            EXPECT_EQ (approximation, 0.0f);
            continue;
        }

        const auto ulps = ulpsFrom (approximation, exact);
        if (ulps > worstUlps)
        {
            worstUlps = ulps;
            worstInput = x;
        }

        worstRelative = std::max (worstRelative, std::abs ((double) approximation - exact) / std::abs (exact));
        worstUlpsFromLibm = std::max (worstUlpsFromLibm, ulpsFrom (approximation, std::log10 (x)));
    }

    EXPECT_LE (worstUlps, 0.972) << "at " << worstInput;
    EXPECT_LE (worstRelative, 8.92e-8);
    EXPECT_LE (worstUlpsFromLibm, 2.0);
}

INSTANTIATE_TEST_SUITE_P (Ranges,
                          FastLogAccuracy,
                          ::testing::Values (RangeCase { "EveryFloatAnOctaveEachSideOfOne", 0.5f, 2.0f, 1 },
                                             RangeCase { "TenDecadesEachSideOfOne", 1.0e-10f, 1.0e10f, 509 },
                                             RangeCase { "AllNormalFloats", FLT_MIN, FLT_MAX, 4099 }),
                          [] (const ::testing::TestParamInfo<RangeCase>& range)
                          { return std::string (range.param.name); });

// Vectorised loops compute the logarithm in every lane and keep only the lanes
// their callers guard, so inputs outside its domain must not produce inf or NaN.
TEST (FastLog, FiniteOutsideItsDomain)
{
    for (auto x : { 0.0f,
                    -0.0f,
                    -1.0f,
                    -FLT_MAX,
                    FLT_MIN / 4.0f,
                    std::numeric_limits<float>::denorm_min(),
                    std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN() })
        EXPECT_TRUE (std::isfinite (FastLog::log10 (x))) << x;
}
} // namespace
