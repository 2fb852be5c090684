/*
 * Tests the gain reduction display by setting its level fields directly, painting it offscreen
 * over black and sampling pixels on the track's middle row. The fixture's show sets the current,
 * smoothed and held levels, and each draw is one paint. Paints age the hold marker through
 * holdTime, so the order and number of draws in a test decide what the marker shows. Expected
 * colours are built by compositing palette colours with over, in the order the tests expect the
 * layers to stack. The text formatter is checked on its own, with no painting.
 */
#include "ViewRendering.h"
#include "editor/GainReductionDisplay.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

#include <optional>

using namespace ViewRendering;

namespace
{
// The display's size in the editor at its start size: the track runs from
// x 343.44 to 978, y 24 to 46.
constexpr int viewWidth = 992;
constexpr int viewHeight = 56;
// 0.32 * 992 + 26 = 343.44, the track's left end. trackWidth is then 992 - 343.44 - 14 = 634.56,
// so the track ends at 978.
constexpr float trackX = 0.32f * viewWidth + 26.0f;
constexpr float trackWidth = viewWidth - trackX - 14.0f;
constexpr int midTrackY = 35;

// Maps a reduction in dB, zero or negative, to its pixel column: 0 dB gives the left end, and -30
// dB or below gives the right end. For example, -15 dB gives 343.44 + 0.5 * 634.56 = 660.72, which
// truncates to 660.
int xOnTrack (float db) { return (int) (trackX + juce::jlimit (0.0f, 1.0f, -db / 30.0f) * trackWidth); }

class GainReductionView : public ::testing::Test
{
protected:
    GainReductionView() { display.setSize (viewWidth, viewHeight); }

    juce::Image draw() { return render (display, juce::Colours::black); }

    // Current and smoothed levels get the same value so the bar and the number agree, while the
    // held level places the hold marker.
    void show (float smoothedDb, float heldDb)
    {
        display.currentGrDb = smoothedDb;
        display.smoothedGrDb = smoothedDb;
        display.heldGrDb = heldDb;
    }

    // Call this only after a draw, so that holdTime holds the age that paint used. At age 0 the
    // halo is gold at 0.12 alpha and the marker gold at 0.95, and both fade linearly with age.
    juce::Colour markerColour() const
    {
        // The marker over its halo, aged by this paint.
        const auto age = display.holdTime;
        return over (over (Palette::background, Palette::gold.withAlpha (0.12f - 0.04f * age)),
                     Palette::gold.withAlpha (0.95f - 0.3f * age));
    }

    GainReductionDisplay display;
};

TEST (GainReductionText, OneDecimalWithoutUnit)
{
    // -0.04 rounds to -0.0 and keeps its sign, and -17.96 rounds up in magnitude to -18.0.
    const std::pair<float, const char*> cases[] { { 0.0f, "0.0" },    { -0.04f, "-0.0" },  { -0.3f, "-0.3" },
                                                  { -3.21f, "-3.2" }, { -15.0f, "-15.0" }, { -17.96f, "-18.0" },
                                                  { -60.0f, "-60.0" } };

    for (const auto& [db, text] : cases)
        EXPECT_EQ (gainReductionText (db), text) << db;
}

TEST_F (GainReductionView, IdleCardShowsTrackIdleLineAndAccentNumber)
{
    // A smoothed level of 0 dB leaves the bar idle, so the -15 dB hold must not be drawn.
    show (0.0f, -15.0f);
    const auto image = draw();

    EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colours::black)) << "rounded corner";
    EXPECT_TRUE (near (image.getPixelAt (5, 50), Palette::card)) << "card, no glow";
    EXPECT_TRUE (near (image.getPixelAt (600, midTrackY), Palette::background)) << "empty track";
    EXPECT_TRUE (near (image.getPixelAt (xOnTrack (-15.0f), midTrackY), Palette::background)) << "no marker";

    // A faint accent line at the track's left end, on a pixel the track half covers.
    const auto idleLine = image.getPixelAt ((int) trackX, midTrackY);
    // The accent tint shows as blue exceeding red by 12 or more. The exact pixel is the track
    // colour, card and background mixed 56 % for the half coverage, under accent at 0.1 alpha,
    // within 3 per channel.
    EXPECT_GE (idleLine.getBlue() - idleLine.getRed(), 12);
    EXPECT_TRUE (
        near (idleLine,
              over (Palette::card.interpolatedWith (Palette::background, 0.56f), Palette::accent.withAlpha (0.1f)),
              3));

    // The number is drawn in the accent colour and the caption above it in the text colour.
    EXPECT_TRUE (showsTextIn (image, { 14, 20, 100, 30 }, Palette::card, Palette::accent)) << "number";
    EXPECT_TRUE (showsTextIn (image, { 10, 4, 200, 14 }, Palette::card, Palette::text)) << "caption";
}

// One fill level to test: a pixel that must be lit, optionally its exact colour, and optionally a
// pixel past the fill's end that must stay background.
struct FillCase
{
    float smoothedDb;
    int insideX;
    std::optional<juce::Colour> insideColour;
    std::optional<int> outsideX;
};

class GainReductionFill : public GainReductionView, public ::testing::WithParamInterface<FillCase>
{
};

TEST_P (GainReductionFill, ThirtyDecibelsFillTheTrack)
{
    const auto& c = GetParam();
    show (c.smoothedDb, -30.0f); // the hold marker out of the way, at the track's end

    const auto image = draw();
    const auto inside = image.getPixelAt (c.insideX, midTrackY);

    // A lit pixel has a channel sum above 300, whatever colour the gradient has at that point.
    EXPECT_GT (inside.getRed() + inside.getGreen() + inside.getBlue(), 300) << inside.toDisplayString (true);
    if (c.insideColour.has_value())
    {
        EXPECT_TRUE (near (inside, *c.insideColour, 6));
    }

    if (c.outsideX.has_value())
    {
        EXPECT_TRUE (near (image.getPixelAt (*c.outsideX, midTrackY), Palette::background));
    }
}

INSTANTIATE_TEST_SUITE_P (
    GainReduction,
    GainReductionFill,
    ::testing::Values (
        // 1 % of the track: only the accent start of the gradient.
        FillCase { -0.3f, 346, over (Palette::background, Palette::accent.withAlpha (0.95f)), 356 },
        FillCase { -15.0f, 650, std::nullopt, 670 },
        // Beyond 60 % of the track the gradient stays white at half alpha.
        FillCase { -30.0f, 960, over (Palette::background, juce::Colours::white.withAlpha (0.5f)), std::nullopt },
        FillCase { -60.0f, 960, over (Palette::background, juce::Colours::white.withAlpha (0.5f)), std::nullopt }));

TEST_F (GainReductionView, HoldMarkerFadesThenIsReleasedOnTheSeventiethPaint)
{
    show (-15.0f, -20.0f);
    const auto markerX = xOnTrack (-20.0f);

    // Paints 1 to 69 each show the faded marker and keep the held level. Each paint adds 1/35 to
    // holdTime, as the check after the release shows, so the 70th paint is the first to reach
    // 70/35 = 2.
    for (int paint = 1; paint < 70; ++paint)
    {
        const auto image = draw();
        ASSERT_TRUE (near (image.getPixelAt (markerX, midTrackY), markerColour(), 3)) << "paint " << paint;
        ASSERT_EQ (display.heldGrDb, -20.0f);
    }

    const auto released = draw();
    EXPECT_TRUE (near (released.getPixelAt (markerX, midTrackY), Palette::background)) << "no marker when released";
    // On release the held level drops to the smoothed level and the hold's age restarts at zero.
    EXPECT_EQ (display.heldGrDb, -15.0f);
    EXPECT_EQ (display.holdTime, 0.0f);

    // The next paint shows the hold again, now at the bar's end.
    EXPECT_TRUE (near (draw().getPixelAt (markerX, midTrackY), Palette::background));
    EXPECT_NEAR (display.holdTime, 1.0f / 35.0f, 1e-6f);
}

TEST_F (GainReductionView, IdleBarNeitherAgesNorDrawsTheHold)
{
    show (-0.1f, -20.0f);
    display.holdTime = 0.5f;

    // -0.1 dB still counts as idle, so 100 paints leave the hold's age and level untouched.
    for (int paint = 0; paint < 100; ++paint)
        draw();

    EXPECT_EQ (display.holdTime, 0.5f);
    EXPECT_EQ (display.heldGrDb, -20.0f);
    EXPECT_TRUE (near (draw().getPixelAt (xOnTrack (-20.0f), midTrackY), Palette::background));

    // A 12 dB reduction ends the idle state: this one paint ages the hold by 1/35 and draws its
    // marker again.
    display.smoothedGrDb = -12.0f;
    const auto image = draw();
    EXPECT_FLOAT_EQ (display.holdTime, 0.5f + 1.0f / 35.0f);
    EXPECT_TRUE (near (image.getPixelAt (xOnTrack (-20.0f), midTrackY), markerColour(), 3));
}

TEST_F (GainReductionView, NumberTurnsHalfWayToWhiteFromTwelveDecibels)
{
    // -15 dB is past 12 dB, so the number is accent mixed halfway to white. The hold at -30 dB
    // sits at the track's far end, away from the number.
    show (-15.0f, -30.0f);
    const auto image = draw();

    // The glow tints the card by a time-dependent amount; take it from beside the number.
    const auto card = image.getPixelAt (120, 45);
    EXPECT_TRUE (
        showsTextIn (image, { 14, 20, 100, 30 }, card, Palette::accent.interpolatedWith (juce::Colours::white, 0.5f)));
    // The plain accent must not appear, which rules out a number left in its idle colour.
    EXPECT_FALSE (showsTextIn (image, { 14, 20, 100, 30 }, card, Palette::accent));
}
} // namespace
