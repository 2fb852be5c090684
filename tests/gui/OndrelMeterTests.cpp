/*
 * Paints the meter at 180 by 18 over the background for a range of levels and reads the centre
 * pixel of each segment. Lit segments must show the colour for their index, and unlit ones the
 * card colour at 12% alpha over the background. Gaps and margins must stay background.
 */
#include "ViewRendering.h"
#include "editor/OndrelMeter.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

using namespace ViewRendering;

namespace
{
// At the layout's 180 by 18 each segment is 9.125 wide, 2 apart, from x 2.
constexpr float segmentWidth = 9.125f;
constexpr int midY = 9;

// The centre x of segment i, truncated: segment 0 gives 2 + 4.5625, so x 6, and segment 15 gives
// 173.
int segmentCentre (int i) { return (int) (2.0f + (float) i * (segmentWidth + 2.0f) + segmentWidth * 0.5f); }

// Segments 0 to 9 are dim text, 10 to 13 accent, and 14 and up gold.
juce::Colour litColour (int i)
{
    if (i < 10)
        return Palette::dimText;

    return i < 14 ? Palette::accent : Palette::gold;
}

struct LevelCase
{
    float level;
    int litSegments;
};

class MeterLevel : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (MeterLevel, LightsWholeSegmentsColouredByTheirIndex)
{
    const auto& c = GetParam();
    OndrelMeter meter;
    meter.setSize (180, 18);
    meter.level = c.level;

    const auto image = render (meter, Palette::background);
    const auto unlit = over (Palette::background, Palette::card.withAlpha (0.12f));

    for (int i = 0; i < OndrelMeter::numSegments; ++i)
    {
        const auto expected = i < c.litSegments ? litColour (i) : unlit;
        EXPECT_TRUE (near (image.getPixelAt (segmentCentre (i), midY), expected)) << "segment " << i;
    }

    // Gaps and margins stay unpainted.
    EXPECT_TRUE (near (image.getPixelAt (12, midY), Palette::background));
    EXPECT_TRUE (near (image.getPixelAt (0, midY), Palette::background));
    EXPECT_TRUE (near (image.getPixelAt (segmentCentre (0), 0), Palette::background));
    // Segment 15 spans x 168.875 to 178, so this column lies in the right margin.
    EXPECT_TRUE (near (image.getPixelAt (178, midY), Palette::background));
}

// Each expected count is the level times 16, rounded down: 0.0624 gives 0.998, so no segment is
// lit, and 0.7 gives 11.2, so 11 are lit.
INSTANTIATE_TEST_SUITE_P (Meter,
                          MeterLevel,
                          ::testing::Values (LevelCase { 0.0f, 0 },
                                             LevelCase { 0.0624f, 0 },
                                             LevelCase { 1.0f / 16.0f, 1 },
                                             LevelCase { 0.5f, 8 },
                                             LevelCase { 0.7f, 11 },
                                             LevelCase { 0.99f, 15 },
                                             LevelCase { 1.0f, 16 }));

TEST (Meter, StartsDarkAtItsOwnSize)
{
    const OndrelMeter meter;
    EXPECT_EQ (meter.getWidth(), 160);
    EXPECT_EQ (meter.getHeight(), 18);
    EXPECT_EQ (meter.level, 0.0f);
    EXPECT_EQ (meter.target, 0.0f);
}
} // namespace
