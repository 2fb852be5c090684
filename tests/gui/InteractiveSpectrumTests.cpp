/*
 * Tests the interactive spectrum's text formatters, frequency grid, painting and mouse handling,
 * mostly at the editor's start size of 992 by 232. Helper functions mirror the view's mapping: a
 * log frequency axis from 20 Hz to Nyquist across a plot inset 8 pixels at each side, and a level
 * axis from -96 dB at the floor line up to 0 dB. Tests set the view's public fields (bins,
 * smoothed input and reduction levels, peaks), send it mouse events through the fixture, and then
 * paint offscreen or record the drawn glyphs. Move, press, drag and exit events share the pointer
 * position and the hovered index, so the order of events in each test decides where the tooltip
 * appears and which peak a press clicks.
 */
#include "ViewRendering.h"
#include "editor/Fonts.h"
#include "editor/InteractiveSpectrum.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace ViewRendering;

namespace
{
// The spectrum's size in the editor at its start size.
constexpr int viewWidth = 992;
constexpr int viewHeight = 232;
// 976 is the view's width less 8 pixels at each side.
constexpr float plotWidth = viewWidth - 16.0f;
// 232 - 6 - 16 = 210 is the -96 dB floor line, 6 pixels above the 16-pixel label strip.
constexpr float floorY = viewHeight - 6.0f - 16.0f;
// 232 - 12 - 16 = 204 pixels between -96 dB and 0 dB, so 0 dB lands at y 6.
constexpr float levelSpan = viewHeight - 12.0f - 16.0f;

float xOf (float frequencyHz, double sampleRate = 44100.0)
{
    // Log-scale column of a frequency: 20 Hz maps to 8 and Nyquist to 984. For example, 700 Hz at
    // 44.1 kHz gives 976 * ln 35 / ln 1102.5, about 976 * 0.5075 = 495.3, so x is about 503.3.
    return 8.0f + plotWidth * std::log (frequencyHz / 20.0f) / std::log ((float) sampleRate * 0.5f / 20.0f);
}

// The inverse of xOf at 44.1 kHz, giving the frequency that lands on column x.
float frequencyAt (float x) { return 20.0f * std::exp ((x - 8.0f) / plotWidth * std::log (22050.0f / 20.0f)); }

// For example, -30 dB gives 210 - 66 / 96 * 204 = 210 - 140.25 = 69.75.
float yOf (float db) { return floorY - (db + 96.0f) / 96.0f * levelSpan; }

// Clear of every grid line, label and of the legend.
constexpr int clearX = 713;

// The input curve's fill, accent at 0.15 alpha over the plot's panel colour.
const auto inputFill = over (Palette::panel, Palette::accent.withAlpha (0.15f));
const auto tooltipFill = Palette::panel.withAlpha (0.92f);
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

class SpectrumView : public ::testing::Test
{
protected:
    SpectrumView() { spectrum.setSize (viewWidth, viewHeight); }

    // Black shows where the view leaves its corners unpainted.
    juce::Image draw() { return render (spectrum, juce::Colours::black); }

    // Each helper sends one event straight to the view at a point in its own coordinates. dragTo
    // always holds the right button, the one that starts a drag.
    void moveTo (float x, float y) { spectrum.mouseMove (mouseEventAt (spectrum, { x, y })); }
    void press (float x, float y, juce::ModifierKeys buttons)
    {
        spectrum.mouseDown (mouseEventAt (spectrum, { x, y }, buttons));
    }
    void dragTo (float x, float y) { spectrum.mouseDrag (mouseEventAt (spectrum, { x, y }, rightButton)); }

    // The tooltip box for a pointer away from the view's sides.
    static juce::Point<int> tooltipInside (float mouseX, float mouseY)
    {
        // The box is 160 wide, centred on the pointer's x, with its top 34 above the pointer. The
        // point returned lies 3 pixels in from the box's left and 11 down from its top.
        return { (int) (mouseX - 80.0f) + 3, (int) (mouseY - 34.0f) + 11 };
    }

    // The tooltip's text is the only one drawn in Palette::text.
    std::vector<DrawnGlyph> tooltipGlyphs()
    {
        return inColour (drawnGlyphs (viewWidth, viewHeight, [this] (juce::Graphics& g) { spectrum.paint (g); }),
                         Palette::text);
    }

    ::testing::AssertionResult
        showsTooltipAt (const juce::Image& image, const juce::Image& withoutTooltip, juce::Point<int> p)
    {
        // The pixel must equal the same pixel painted without the tooltip, under the tooltip fill
        // at 0.92 alpha.
        return near (image.getPixelAt (p.x, p.y), over (withoutTooltip.getPixelAt (p.x, p.y), tooltipFill));
    }

    InteractiveSpectrum spectrum;
};

// Below 1 kHz the value is truncated, so 999.9 gives 999. From 1 kHz whole kilohertz follow, so
// 22050 gives 22k.
TEST (SpectrumText, FrequencyLabelsInWholeHertzOrKilohertz)
{
    const std::pair<float, const char*> cases[] { { 20.0f, "20" },     { 50.0f, "50" },     { 500.0f, "500" },
                                                  { 999.9f, "999" },   { 1000.0f, "1k" },   { 2000.0f, "2k" },
                                                  { 10000.0f, "10k" }, { 16000.0f, "16k" }, { 22050.0f, "22k" },
                                                  { 24000.0f, "24k" }, { 48000.0f, "48k" } };

    for (const auto& [frequency, text] : cases)
        EXPECT_EQ (frequencyLabelText (frequency), text) << frequency;
}

TEST (SpectrumText, TooltipInKilohertzFromOneThousandElseSixSignificantDigits)
{
    // From 1 kHz the frequency shows two decimals in kHz. Below that it keeps six significant
    // digits with trailing zeros dropped, as in 50 Hz and 999.5 Hz. The depth is shown negated
    // with one decimal.
    const std::tuple<float, float, const char*> cases[] {
        { 1234.5f, 5.44f, "1.23 kHz  |  -5.4 dB" },    { 1000.0f, 3.0f, "1.00 kHz  |  -3.0 dB" },
        { 15678.0f, 18.0f, "15.68 kHz  |  -18.0 dB" }, { 456.789f, 12.06f, "456.789 Hz  |  -12.1 dB" },
        { 123.4567f, 2.5f, "123.457 Hz  |  -2.5 dB" }, { 50.0f, 2.01f, "50 Hz  |  -2.0 dB" },
        { 999.5f, 2.2f, "999.5 Hz  |  -2.2 dB" },
    };

    for (const auto& [frequency, depth, text] : cases)
        EXPECT_EQ (peakTooltipText ({ frequency, depth, 0.5f }), text) << frequency;
}

// The grid's labels as drawn: each text centred in its 28-pixel box, the box
// snapped to whole pixels, its width measured in the font in use.
struct LabelSpan
{
    juce::String text;
    float left, right;
};

// For x 503.3 the box starts at (int) 489.3 = 489, so the text is centred at 503 and spans half
// its width on each side.
LabelSpan labelSpan (const juce::String& text, float x)
{
    const auto centre = (float) (int) (x - 14.0f) + 14.0f;
    const auto halfWidth = Fonts::plain (9.0f).getStringWidthFloat (text) * 0.5f;
    return { text, centre - halfWidth, centre + halfWidth };
}

TEST (SpectrumGrid, LabelsStandClearOfOneAnotherAndNoneLiesAboveNyquist)
{
    const float gridFrequencies[] { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 };
    // The number of grid frequencies below Nyquist.
    const std::pair<double, size_t> rates[] { { 8000.0, 7 },   { 16000.0, 8 },  { 22050.0, 9 },  { 32000.0, 9 },
                                              { 44100.0, 10 }, { 48000.0, 10 }, { 96000.0, 10 }, { 192000.0, 10 } };
    // The plot's width at the editor's smallest, starting and largest sizes.
    const float plotWidths[] { 756.0f, 976.0f, 1376.0f };

    for (const auto& [rate, linesBelowNyquist] : rates)
        for (const auto width : plotWidths)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, plot " + juce::String (width));
            const auto nyquist = (float) rate * 0.5f;
            // One entry per grid frequency below Nyquist, in ascending order, with an empty label
            // where its text would crowd a neighbour.
            const auto lines = frequencyGridLines (rate, width, Fonts::plain (9.0f));

            ASSERT_EQ (lines.size(), linesBelowNyquist) << "a line for every grid frequency below Nyquist";

            // The Nyquist label sits at the plot's right end, 8 + width, and is counted in every
            // spacing check.
            std::vector<LabelSpan> drawn { labelSpan (frequencyLabelText (nyquist), 8.0f + width) };

            for (size_t i = 0; i < lines.size(); ++i)
            {
                EXPECT_EQ (lines[i].frequencyHz, gridFrequencies[i]);
                EXPECT_NEAR (lines[i].x,
                             8.0f + width * std::log (gridFrequencies[i] / 20.0f) / std::log (nyquist / 20.0f),
                             0.01f);

                if (lines[i].label.isNotEmpty())
                {
                    EXPECT_EQ (lines[i].label, frequencyLabelText (gridFrequencies[i]));
                    drawn.push_back (labelSpan (lines[i].label, lines[i].x));
                }
                else
                {
                    // At 48 kHz and above, no grid label may be dropped.
                    EXPECT_LT (rate, 48000.0) << "every label drawn at 48 kHz and above stays: " << gridFrequencies[i];
                }
            }

            // Texts less than a space apart read as one.
            const auto space = Fonts::plain (9.0f).getStringWidthFloat (" ");
            // Once sorted by left edge, each label must start at least a 9-point space after the
            // previous one ends.
            std::sort (drawn.begin(), drawn.end(), [] (auto& a, auto& b) { return a.left < b.left; });

            for (size_t i = 1; i < drawn.size(); ++i)
                EXPECT_GE (drawn[i].left - drawn[i - 1].right, space)
                    << drawn[i - 1].text << " touches " << drawn[i].text;
        }
}

TEST (SpectrumGrid, KeepsTheLabelsThatStandClearAtTheStartSize)
{
    // At 48 kHz the 20k and 24k boxes overlap by a pixel, their texts do not.
    const auto at48k = frequencyGridLines (48000.0, 976.0f, Fonts::plain (9.0f));
    // Ten lines, and the last one, 20k, keeps its label.
    ASSERT_EQ (at48k.size(), 10u);
    EXPECT_EQ (at48k.back().label, "20k");

    // At 22.05 kHz 10k would stand 1.7 pixels from the Nyquist label 11k,
    // less than a space: its line stays, its label goes.
    const auto at22k = frequencyGridLines (22050.0, 976.0f, Fonts::plain (9.0f));
    ASSERT_EQ (at22k.size(), 9u);
    EXPECT_EQ (at22k.back().frequencyHz, 10000.0f);
    EXPECT_TRUE (at22k.back().label.isEmpty());
    EXPECT_EQ (at22k[7].label, "5k");
}

TEST_F (SpectrumView, StartsWithTheInputOnTheZeroDecibelLineAndItsFillBelow)
{
    const auto image = draw();

    EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colours::black)) << "rounded corner";
    EXPECT_TRUE (near (image.getPixelAt (3, 116), Palette::background)) << "view background";
    EXPECT_TRUE (near (image.getPixelAt (clearX, 3), Palette::background)) << "above the plot area";
    EXPECT_TRUE (near (image.getPixelAt (clearX, 45), inputFill)) << "fill above the -48 dB line";
    EXPECT_TRUE (near (image.getPixelAt (clearX, 218), Palette::panel)) << "label strip under the floor line";

    // The curve itself is stroked along the plot area's top edge.
    const auto curve = std::max (image.getPixelAt (clearX, 5).getBlue(), image.getPixelAt (clearX, 6).getBlue());
    // The 0 dB curve lies at y 6, so one of rows 5 and 6 must be clearly bluer than the flat fill.
    EXPECT_GT (curve, inputFill.getBlue() + 40);

    // Below the -48 dB line the fill fades towards the floor line.
    const auto faded = image.getPixelAt (clearX, 190).getBlue();
    // At y 190 the blue lies between the panel's and the flat fill's, so the fill fades rather
    // than stopping.
    EXPECT_LT (faded, inputFill.getBlue() - 5);
    EXPECT_GT (faded, Palette::panel.getBlue());
}

TEST_F (SpectrumView, SilenceLeavesThePlotAreaEmpty)
{
    // -120 dB in every bin lies below the -96 dB floor, so neither curve nor fill remains in the
    // plot.
    spectrum.numBins = 1025;
    spectrum.smoothedInputDb.assign (1025, -120.0f);
    spectrum.smoothedReductionDb.assign (1025, 0.0f);

    const auto image = draw();

    // The plot shows bare panel both above and below the -48 dB line.
    EXPECT_TRUE (near (image.getPixelAt (clearX, 45), Palette::panel));
    EXPECT_TRUE (near (image.getPixelAt (clearX, 150), Palette::panel));
}

TEST_F (SpectrumView, SuppressedAreaIsGoldBetweenInputAndSuppressedLevels)
{
    // 512 bins of 30 dB reduction are ignored until hasReduction is set.
    spectrum.smoothedReductionDb.assign (512, 30.0f);

    EXPECT_TRUE (near (draw().getPixelAt (clearX, 45), inputFill)) << "no reduction data";

    spectrum.hasReduction = true;
    const auto image = draw();

    // With reduction, the band from the 0 dB input down to -30 dB gets gold at 0.2 alpha over the
    // input fill. y 45 lies in that band, and y 95, below yOf (-30) = 69.75, does not.
    EXPECT_TRUE (near (image.getPixelAt (clearX, 45), over (inputFill, Palette::gold.withAlpha (0.2f))));
    EXPECT_TRUE (near (image.getPixelAt (clearX, 95), inputFill)) << "below -30 dB";
}

class SpectrumMarker : public SpectrumView
{
protected:
    SpectrumMarker()
    {
        // A single peak 30 dB deep at 700 Hz. With the input at 0 dB by default, its marker stands
        // at about x 503, y 69.75.
        spectrum.peaks = { { 700.0f, 30.0f, 1.0f } };
        markerX = xOf (700.0f);
        markerY = yOf (-30.0f);
    }

    // Inside the small diamond, clear of the centre dot.
    juce::Point<int> insideDiamond() const { return { (int) markerX, (int) markerY + 2 }; }

    float markerX = 0, markerY = 0;
};

TEST_F (SpectrumMarker, DrawsAGoldDiamondThatGrowsOpaqueWhenHovered)
{
    // The peaks to restore after drawing an image with none.
    auto withoutMarker = spectrum.peaks;
    spectrum.peaks.clear();
    const auto before = draw();
    spectrum.peaks = withoutMarker;

    const auto p = insideDiamond();
    const auto under = before.getPixelAt (p.x, p.y);

    // Unhovered, the diamond is a gold halo at 0.22 alpha under gold at 0.85, over whatever lay
    // beneath. Hovered, it is opaque gold.
    EXPECT_TRUE (near (draw().getPixelAt (p.x, p.y),
                       over (over (under, Palette::gold.withAlpha (0.22f)), Palette::gold.withAlpha (0.85f))));

    // Hover goes by x alone, so a pointer 5 pixels right of the marker at y 220 still hovers it.
    moveTo (markerX + 5.0f, 220.0f);
    EXPECT_EQ (spectrum.getHoveredPeak(), 0);
    EXPECT_TRUE (near (draw().getPixelAt (p.x, p.y), Palette::gold));
}

// The marker sits its depth below the input level of the bin that its
// frequency falls in, the bin position truncated: on an input curve whose
// even bins lie at -20 dB and odd bins at -50 dB, a peak at bin 100.9 stands
// on bin 100, not on its nearest bin 101.
TEST_F (SpectrumView, MarkerSitsItsDepthBelowTheInputLevelOfItsOwnBin)
{
    spectrum.numBins = 1025;
    spectrum.smoothedInputDb.resize (1025);
    spectrum.smoothedReductionDb.assign (1025, 0.0f);
    for (size_t k = 0; k < 1025; ++k)
        spectrum.smoothedInputDb[k] = k % 2 == 0 ? -20.0f : -50.0f;

    const std::pair<float, float> cases[] {
        { 100.9f, -20.0f }, { 101.1f, -50.0f }, { 101.9f, -50.0f }, { 500.2f, -20.0f }
    };
    const auto depth = 12.0f;

    for (const auto& [position, inputDb] : cases)
    {
        spectrum.peaks.clear();
        const auto without = draw();
        // Bin position to frequency for 2048-point bins at 44.1 kHz, so 100.9 gives about 2173 Hz.
        const auto frequency = position * 44100.0f / 2048.0f;
        spectrum.peaks = { { frequency, depth, 0.7f } };

        // The glow, a circle of radius 10, is centred on the marker.
        const juce::Point<float> centre { xOf (frequency), yOf (inputDb - depth) };
        const auto glow =
            differenceBounds (draw(), without, juce::Rectangle<int> (0, 0, 60, 60).withCentre (centre.toInt()));
        EXPECT_NEAR (glow.getCentreX(), centre.x, 1.5f) << position;
        EXPECT_NEAR (glow.getCentreY(), centre.y, 1.5f) << position;
        EXPECT_NEAR (glow.getHeight(), 20, 2) << position;
    }
}

TEST_F (SpectrumMarker, HoveredMarkerShowsItsTooltipOverThePointer)
{
    const auto without = draw();

    moveTo (markerX, 150.0f);
    const auto image = draw();
    const auto p = tooltipInside (markerX, 150.0f);
    // With the pointer at y 150 the box's top is 150 - 34 = 116, and the box is 160 by 22, centred
    // on the marker's x.
    const juce::Rectangle<int> box { (int) markerX - 80, 116, 160, 22 };

    EXPECT_TRUE (showsTooltipAt (image, without, p));
    // A point 4 pixels in from the box's right end.
    EXPECT_TRUE (showsTooltipAt (image, without, { box.getRight() - 4, p.y }));
    EXPECT_TRUE (showsTextIn (image, box.reduced (6, 3), image.getPixelAt (p.x, p.y), Palette::text));
    // Row 142, four pixels below the box's bottom at 138, must be unchanged.
    EXPECT_TRUE (near (image.getPixelAt (p.x, 116 + 26), without.getPixelAt (p.x, 116 + 26))) << "below the box";
}

TEST_F (SpectrumView, TooltipStaysFourPixelsInsideTheView)
{
    const auto nyquist = 22050.0f;
    // At 20 Hz the marker is at x 8, and a pointer at 10 would centre the box at -70, so the box
    // is held at x 4. Near Nyquist the box is held with its right edge at 992 - 4 = 988, putting
    // its left at 828.
    const std::tuple<float, float, int> cases[] { { 20.0f, 10.0f, 4 },
                                                  { nyquist, viewWidth - 10.0f, viewWidth - 164 } };

    for (const auto& [frequency, mouseX, left] : cases)
    {
        spectrum.peaks = { { frequency, 10.0f, 1.0f } };
        // An exit first clears the hover left from the previous case, so the image without the
        // tooltip shows none.
        spectrum.mouseExit (mouseEventAt (spectrum, {}));
        const auto without = draw();

        moveTo (mouseX, 150.0f);
        const auto image = draw();

        // With the pointer at y 150 the box runs from 116 to 138, and row 127 crosses its middle.
        // Columns left + 1 and left + 158 lie inside the box, while left - 2 and left + 162 lie
        // outside it.
        EXPECT_TRUE (showsTooltipAt (image, without, { left + 1, 127 })) << frequency;
        EXPECT_TRUE (showsTooltipAt (image, without, { left + 158, 127 })) << frequency;
        EXPECT_TRUE (near (image.getPixelAt (left - 2, 127), without.getPixelAt (left - 2, 127))) << frequency;
        EXPECT_TRUE (near (image.getPixelAt (left + 162, 127), without.getPixelAt (left + 162, 127))) << frequency;
    }
}

// Above the pointer where the box fits there, else below it; never outside the view.
TEST_F (SpectrumView, TooltipLiesWhollyInsideTheViewWhereverThePointerIs)
{
    const auto middleX = xOf (700.0f);
    const auto bottom = viewHeight - 1.0f;
    const auto rightEdge = viewWidth - 1.0f;
    const auto centredLeft = middleX - 80.0f;
    const auto rightmostLeft = viewWidth - 164.0f;

    // 210 is the lowest top that keeps the 22-pixel box inside the view.
    const auto lowestTop = viewHeight - 22.0f;
    const auto leftOfView = -30.0f;
    const auto rightOfView = viewWidth + 40.0f;
    const auto aboveView = -40.0f;
    const auto belowView = viewHeight + 100.0f;

    struct Case
    {
        const char* where;
        float markerHz, mouseX, mouseY;
        float left, top;
        // The pointer leaves the view only in a drag; the hover found before the press stays.
        bool draggedThere = false;
    };

    // The box's top is the pointer's y less 34 when that fits, else y + 12 below it: y 33 gives
    // 45, and y 34 gives 0. When dragged off the view, the box clamps to a top of 0 or 210 and a
    // left of 4 or 828.
    const Case cases[] {
        { "top edge", 700.0f, middleX, 0.0f, centredLeft, 12.0f },
        { "y = 2", 700.0f, middleX, 2.0f, centredLeft, 14.0f },
        { "y = 10", 700.0f, middleX, 10.0f, centredLeft, 22.0f },
        { "y = 20", 700.0f, middleX, 20.0f, centredLeft, 32.0f },
        { "a pixel short of room above", 700.0f, middleX, 33.0f, centredLeft, 45.0f },
        { "just room above", 700.0f, middleX, 34.0f, centredLeft, 0.0f },
        { "middle", 700.0f, middleX, 116.0f, centredLeft, 82.0f },
        { "bottom edge", 700.0f, middleX, bottom, centredLeft, bottom - 34.0f },
        { "top left corner", 20.0f, 0.0f, 0.0f, 4.0f, 12.0f },
        { "bottom left corner", 20.0f, 0.0f, bottom, 4.0f, bottom - 34.0f },
        { "top right corner", 22050.0f, rightEdge, 0.0f, rightmostLeft, 12.0f },
        { "bottom right corner", 22050.0f, rightEdge, bottom, rightmostLeft, bottom - 34.0f },
        { "above the view", 700.0f, middleX, aboveView, centredLeft, 0.0f, true },
        { "just below the view", 700.0f, middleX, viewHeight + 20.0f, centredLeft, lowestTop, true },
        { "below the view", 700.0f, middleX, belowView, centredLeft, lowestTop, true },
        { "left of the view", 20.0f, leftOfView, 116.0f, 4.0f, 82.0f, true },
        { "right of the view", 22050.0f, rightOfView, 116.0f, rightmostLeft, 82.0f, true },
        { "above left", 20.0f, leftOfView, aboveView, 4.0f, 0.0f, true },
        { "above right", 22050.0f, rightOfView, aboveView, rightmostLeft, 0.0f, true },
        { "below left", 20.0f, leftOfView, belowView, 4.0f, lowestTop, true },
        { "below right", 22050.0f, rightOfView, belowView, rightmostLeft, lowestTop, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        spectrum.peaks = { { c.markerHz, 90.0f, 1.0f } };
        spectrum.mouseExit (mouseEventAt (spectrum, {}));
        const auto without = draw();

        // Off the view the pointer can only be reached by a right-button drag that began on the
        // marker, so the hover stays on that marker.
        if (c.draggedThere)
        {
            const auto markerX = xOf (c.markerHz);
            moveTo (markerX, 150.0f);
            press (markerX, 150.0f, rightButton);
            dragTo (c.mouseX, c.mouseY);
        }
        else
        {
            moveTo (c.mouseX, c.mouseY);
        }

        // Every case must leave marker 0 hovered, whether through a move or through a drag that
        // kept the hover.
        ASSERT_EQ (spectrum.getHoveredPeak(), 0);

        // The box's place as the view's free function computes it; the paint is then checked
        // against it below.
        const auto box = tooltipBox ({ c.mouseX, c.mouseY }, (float) viewWidth, (float) viewHeight);
        EXPECT_EQ (box.getX(), c.left);
        EXPECT_EQ (box.getY(), c.top);
        EXPECT_EQ (box.getWidth(), 160.0f);
        EXPECT_EQ (box.getHeight(), 22.0f);
        EXPECT_TRUE (juce::Rectangle<float> (0.0f, 0.0f, viewWidth, viewHeight).contains (box));

        // The painting puts it there: its end away from the marker, clear of
        // the text, and the text in it. Left of the view the pointer's x is
        // below 0, where no tooltip is drawn.
        const auto text = tooltipGlyphs();

        if (c.mouseX < 0.0f)
        {
            EXPECT_TRUE (text.empty());
            continue;
        }

        const auto image = draw();
        // The end of the box away from the marker: the right end when the pointer is in the view's
        // left half, else the left end, 3 pixels in.
        const auto farEndX = c.mouseX < viewWidth / 2 ? box.getRight() - 3.0f : box.getX() + 3.0f;
        EXPECT_TRUE (showsTooltipAt (image, without, { (int) farEndX, (int) box.getCentreY() }));
        EXPECT_FALSE (text.empty());
        for (const auto& glyph : text)
            EXPECT_TRUE (box.contains (glyph.origin)) << glyph.origin.toString();
    }
}

TEST_F (SpectrumView, HoversTheNearestMarkerStrictlyWithinTwentyPixelsAtAnyHeight)
{
    // 20 Hz lies exactly on the plot area's left edge, x = 8.
    spectrum.peaks = { { 20.0f, 10.0f, 1.0f } };

    // 20 Hz lies at x 8, so x 27.9, 19.9 away, hovers it. x 28 and x -12, each 20 away, do not.
    const std::tuple<float, int> cases[] { { 8.0f, 0 },   { 27.0f, 0 },   { -11.0f, 0 }, { 27.9f, 0 },
                                           { 28.0f, -1 }, { -12.0f, -1 }, { 500.0f, -1 } };

    for (const auto& [x, expected] : cases)
        for (const auto y : { 0.0f, 100.0f, 231.0f })
        {
            moveTo (x, y);
            EXPECT_EQ (spectrum.getHoveredPeak(), expected) << x << ", " << y;
        }
}

TEST_F (SpectrumView, NearestMarkerWinsAndTheEarlierOneWinsATie)
{
    // frequencyAt (20) lies at x 20. A pointer at 15 is 5 pixels from it and 7 from the first
    // marker at x 8.
    spectrum.peaks = { { 20.0f, 10.0f, 1.0f }, { frequencyAt (20.0f), 10.0f, 0.5f } };
    moveTo (15.0f, 50.0f);
    EXPECT_EQ (spectrum.getHoveredPeak(), 1) << "nearer second marker";

    // Two peaks at one frequency are equally near, and the earlier index wins.
    spectrum.peaks = { { 700.0f, 10.0f, 1.0f }, { 700.0f, 20.0f, 0.5f } };
    moveTo (xOf (700.0f) + 3.0f, 50.0f);
    EXPECT_EQ (spectrum.getHoveredPeak(), 0) << "same frequency";
}

TEST_F (SpectrumMarker, LeftPressOnAHoveredMarkerClicksItOnceAndStartsNoDrag)
{
    std::vector<ResonancePeak> clicked;
    spectrum.onPeakClicked = [&clicked] (const ResonancePeak& peak) { clicked.push_back (peak); };

    moveTo (markerX, 150.0f);
    press (markerX, 150.0f, leftButton);

    ASSERT_EQ (clicked.size(), 1u);
    EXPECT_EQ (clicked[0].frequencyHz, 700.0f);
    EXPECT_EQ (clicked[0].depthDb, 30.0f);

    // Without a drag the tooltip stays where the pointer was at the press.
    const auto before = draw();
    dragTo (markerX + 300.0f, 150.0f);
    const auto after = draw();
    const auto p = tooltipInside (markerX, 150.0f);
    // The old tooltip pixel is unchanged, and no second click is sent.
    EXPECT_EQ (after.getPixelAt (p.x, p.y), before.getPixelAt (p.x, p.y));
    EXPECT_EQ (clicked.size(), 1u);
}

// The pointer can reach a press without a move: after a refresh, or from a
// pen or touch screen.
TEST_F (SpectrumView, LeftPressClicksTheMarkerUnderThePressNotTheOneLastHovered)
{
    std::vector<float> clicked;
    spectrum.onPeakClicked = [&clicked] (const ResonancePeak& peak) { clicked.push_back (peak.frequencyHz); };
    spectrum.peaks = { { 700.0f, 30.0f, 1.0f }, { 5000.0f, 20.0f, 0.8f } };

    moveTo (xOf (700.0f), 150.0f);
    // The press finds the peak under its own position and also moves the hover index to that peak.
    press (xOf (5000.0f), 150.0f, leftButton);
    EXPECT_EQ (clicked, std::vector<float> { 5000.0f });
    EXPECT_EQ (spectrum.getHoveredPeak(), 1);

    // 2 kHz lies far from both markers.
    moveTo (xOf (700.0f), 150.0f);
    // A press far from every marker clicks nothing and clears the hover.
    press (xOf (2000.0f), 150.0f, leftButton);
    EXPECT_EQ (clicked.size(), 1u);
    EXPECT_EQ (spectrum.getHoveredPeak(), -1);
}

TEST_F (SpectrumMarker, RightPressStartsADragThatTheTooltipFollows)
{
    int clicks = 0;
    spectrum.onPeakClicked = [&clicks] (const ResonancePeak&) { ++clicks; };

    moveTo (markerX, 150.0f);
    press (markerX, 150.0f, rightButton);
    EXPECT_EQ (clicks, 0);

    // An image with no peaks, so it holds neither marker nor tooltip.
    const auto without = [this]
    {
        const auto kept = spectrum.peaks;
        spectrum.peaks.clear();
        auto image = draw();
        spectrum.peaks = kept;
        return image;
    }();

    dragTo (markerX + 300.0f, 150.0f);
    const auto image = draw();
    // The drag carries the tooltip to the new pointer position, yet the hover stays on marker 0
    // although the pointer is 300 pixels away from it.
    EXPECT_EQ (spectrum.getHoveredPeak(), 0) << "a drag keeps the hover";
    EXPECT_TRUE (showsTooltipAt (image, without, tooltipInside (markerX + 300.0f, 150.0f)));
    EXPECT_FALSE (showsTooltipAt (image, without, tooltipInside (markerX, 150.0f)));

    // After the release a drag no longer moves the pointer position.
    spectrum.mouseUp (mouseEventAt (spectrum, { markerX + 300.0f, 150.0f }, rightButton));
    dragTo (markerX, 150.0f);
    EXPECT_TRUE (showsTooltipAt (draw(), without, tooltipInside (markerX + 300.0f, 150.0f)));
}

TEST_F (SpectrumMarker, ExitClearsPointerHoverAndDrag)
{
    const auto unhovered = draw();

    moveTo (markerX, 150.0f);
    press (markerX, 150.0f, rightButton);
    // An exit during the right-button drag, with the pointer at x -5.
    spectrum.mouseExit (mouseEventAt (spectrum, { -5.0f, 150.0f }));

    EXPECT_EQ (spectrum.getHoveredPeak(), -1);
    const auto image = draw();
    // Every third pixel in both directions must match the image taken before any hover.
    for (int y = 0; y < viewHeight; y += 3)
        for (int x = 0; x < viewWidth; x += 3)
            ASSERT_EQ (image.getPixelAt (x, y), unhovered.getPixelAt (x, y)) << x << ", " << y;

    // The drag ended with the exit: dragging now leaves the tooltip where the pointer is.
    moveTo (markerX, 150.0f);
    const auto hovered = draw();
    dragTo (markerX + 300.0f, 150.0f);
    const auto p = tooltipInside (markerX, 150.0f);
    EXPECT_EQ (draw().getPixelAt (p.x, p.y), hovered.getPixelAt (p.x, p.y));
}

TEST_F (SpectrumView, StaleHoverDrawsNoTooltipAndClicksNothing)
{
    int clicks = 0;
    spectrum.onPeakClicked = [&clicks] (const ResonancePeak&) { ++clicks; };
    spectrum.peaks = { { 20.0f, 10.0f, 1.0f }, { 700.0f, 30.0f, 0.8f } };

    moveTo (xOf (700.0f), 150.0f);
    ASSERT_EQ (spectrum.getHoveredPeak(), 1);

    // The refresh rebuilds a shorter list and leaves the hover position alone.
    spectrum.peaks.resize (1);
    const auto stale = draw();
    // Hover index 1 now points past the end of the one-entry list.
    EXPECT_EQ (spectrum.getHoveredPeak(), 1);

    spectrum.mouseExit (mouseEventAt (spectrum, {}));
    const auto nothingHovered = draw();
    // The stale index paints nothing extra: the image equals one with no hover at all.
    for (int y = 0; y < viewHeight; y += 3)
        for (int x = 0; x < viewWidth; x += 3)
            ASSERT_EQ (stale.getPixelAt (x, y), nothingHovered.getPixelAt (x, y)) << x << ", " << y;

    spectrum.peaks = { { 20.0f, 10.0f, 1.0f }, { 700.0f, 30.0f, 0.8f } };
    moveTo (xOf (700.0f), 150.0f);
    spectrum.peaks.resize (1);
    // Pressing where the removed peak stood must click nothing.
    press (xOf (700.0f), 150.0f, leftButton);
    EXPECT_EQ (clicks, 0);
}

// A parent that counts the wheel events reaching it.
struct WheelCounter : juce::Component
{
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelMoves; }
    int wheelMoves = 0;
};

TEST (SpectrumWheel, IsNotPassedToTheParent)
{
    WheelCounter parent;
    InteractiveSpectrum spectrum;
    juce::Component plainChild;
    parent.addAndMakeVisible (spectrum);
    parent.addAndMakeVisible (plainChild);

    // A vertical move of 0.5, not reversed, smooth or inertial.
    const juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    plainChild.mouseWheelMove (mouseEventAt (plainChild, {}), wheel);
    ASSERT_EQ (parent.wheelMoves, 1) << "JUCE's default passes the wheel up";

    spectrum.mouseWheelMove (mouseEventAt (spectrum, {}), wheel);
    // The spectrum's own handler keeps the wheel event, so the parent's count stays at 1.
    EXPECT_EQ (parent.wheelMoves, 1);
}
} // namespace
