/*
 * Tests the intelligence panel's two text formatters and its painting. The left text is either the
 * clicked resonance or a hint, and the right text holds the average, maximum, CPU and latency
 * figures. Each test sets the panel's public fields before a paint. Colour tests look inside two
 * pixel boxes that leave out the gap between the texts. The layout test records the glyphs a paint
 * draws, splits them by colour, and checks at every strip width that the figures land glyph for
 * glyph where a plain right-justified drawText puts them, and that the left text ends at least a
 * space before them.
 */
#include "ViewRendering.h"
#include "editor/Fonts.h"
#include "editor/IntelligencePanel.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace ViewRendering;

namespace
{
// The panel's size in the editor at its start size: the left text box is
// (12, 8, 97.24, 16), a space and two pixels short of the right one,
// (114.24, 8, 146.88, 16); the parts checked here leave out the gap.
constexpr int panelWidth = 272;
constexpr int panelHeight = 32;
const juce::Rectangle<int> leftBox { 12, 8, 102, 16 };
const juce::Rectangle<int> rightBox { 122, 8, 139, 16 };

TEST (PanelText, ClickedResonanceInSixSignificantDigitsAndOneDecimal)
{
    // Frequencies keep six significant digits with trailing zeros dropped, as in 20000 and 440,
    // and 123456.7 rounds to 123457. Depths are given positive and shown negated with one decimal,
    // so 2.06 becomes -2.1.
    const std::tuple<float, float, const char*> cases[] {
        { 1234.5678f, 7.3f, "1234.57 Hz  |  -7.3 dB" }, { 2513.641f, 3.0f, "2513.64 Hz  |  -3.0 dB" },
        { 20000.0f, 18.04f, "20000 Hz  |  -18.0 dB" },  { 440.0f, 2.06f, "440 Hz  |  -2.1 dB" },
        { 123456.7f, 5.0f, "123457 Hz  |  -5.0 dB" },
    };

    for (const auto& [frequency, depth, text] : cases)
        EXPECT_EQ (selectedPeakText (ResonancePeak { frequency, depth, 0.5f }), text) << frequency;
}

TEST (PanelText, HintWithoutAResonance)
{
    EXPECT_EQ (selectedPeakText (std::nullopt), "Click a resonance in the spectrum");
}

TEST (PanelText, FiguresWithOneDecimalAndTheLatencyInSamples)
{
    // CPU keeps one decimal and a per cent sign, and latency is a whole sample count. -0.01 shows
    // as -0.0, keeping its sign.
    EXPECT_EQ (figuresText (0.0f, 0.0f, 0.0f, 2048), "Avg 0.0 dB   Max 0.0 dB   CPU 0.0%   Lat 2048 smp");
    EXPECT_EQ (figuresText (-3.2f, -3.2f, 4.5f, 1072), "Avg -3.2 dB   Max -3.2 dB   CPU 4.5%   Lat 1072 smp");
    EXPECT_EQ (figuresText (-0.01f, -12.66f, 100.0f, 0), "Avg -0.0 dB   Max -12.7 dB   CPU 100.0%   Lat 0 smp");
}

class PanelView : public ::testing::Test
{
protected:
    PanelView() { panel.setSize (panelWidth, panelHeight); }

    juce::Image draw() { return render (panel, juce::Colours::black); }

    IntelligencePanel panel;
};

TEST_F (PanelView, StartsWithNoResonanceAndZeroFigures)
{
    EXPECT_FALSE (panel.selectedPeak.has_value());
    EXPECT_EQ (panel.averageDb, 0.0f);
    EXPECT_EQ (panel.maximumDb, 0.0f);
    EXPECT_EQ (panel.cpuPercent, 0.0f);
    EXPECT_EQ (panel.latencySamples, 0);
}

TEST_F (PanelView, PanelFillWithRoundedCorners)
{
    const auto image = draw();
    EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colours::black));
    EXPECT_TRUE (near (image.getPixelAt (136, 3), Palette::panel));
    EXPECT_TRUE (near (image.getPixelAt (5, 16), Palette::panel));
}

TEST_F (PanelView, ClickedResonanceIsGoldAndTheHintDim)
{
    // The hint is dim text at half alpha over the panel, and a selected peak turns the left text
    // gold.
    const auto hint = over (Palette::panel, Palette::dimText.withAlpha (0.5f));

    const auto hintImage = draw();
    EXPECT_TRUE (showsTextIn (hintImage, leftBox, Palette::panel, hint));
    EXPECT_FALSE (showsTextIn (hintImage, leftBox, Palette::panel, Palette::gold));

    panel.selectedPeak = ResonancePeak { 1234.5678f, 7.3f, 0.4f };
    const auto peakImage = draw();
    EXPECT_TRUE (showsTextIn (peakImage, leftBox, Palette::panel, Palette::gold));
    EXPECT_FALSE (showsTextIn (peakImage, leftBox, Palette::panel, hint));
}

TEST_F (PanelView, FiguresTurnAlertOnlyAboveEightyPercent)
{
    const auto dim = over (Palette::panel, Palette::dimText.withAlpha (0.9f));
    panel.latencySamples = 2048;

    // Exactly 80 % stays dim, because the alert colour starts only above 80.
    for (const auto& [load, alert] : { std::pair { 0.0f, false }, { 80.0f, false }, { 80.1f, true }, { 100.0f, true } })
    {
        panel.cpuPercent = load;
        const auto image = draw();
        EXPECT_TRUE (showsTextIn (image, rightBox, Palette::panel, alert ? Palette::alert : dim)) << load;
        EXPECT_FALSE (showsTextIn (image, rightBox, Palette::panel, alert ? dim : Palette::alert)) << load;
    }
}

// A text's glyphs as the strip drew them, in one colour, and the span from the
// first glyph's origin to the end of the last one's advance, measured with the
// font's string widths.
struct DrawnText
{
    std::vector<DrawnGlyph> glyphs;
    float left = 0.0f, right = 0.0f;
};

// Keeps only the glyphs drawn in the given colour and checks that they are the text's ink glyphs
// in order: the strip may cut the text short but never adds to it. It then measures from the first
// glyph's origin across the text up to the last character drawn. If nothing was drawn in that
// colour, it returns no glyphs with left and right at 0.
DrawnText drawnText (const std::vector<DrawnGlyph>& all, juce::Colour colour, const juce::String& text)
{
    DrawnText drawn { inColour (all, colour) };

    if (drawn.glyphs.empty())
        return drawn;

    // The glyphs drawn are those of the text's first characters, spaces aside.
    const auto font = drawn.glyphs.front().font;
    const auto expected = inkGlyphs (font, text);
    EXPECT_LE (drawn.glyphs.size(), expected.size()) << "glyphs beyond " << text;

    for (size_t i = 0; i < std::min (drawn.glyphs.size(), expected.size()); ++i)
        EXPECT_EQ (drawn.glyphs[i].glyph, expected[i]) << text << ", glyph " << i;

    // The characters up to and with the last one drawn.
    int end = 0;
    // Walks characters until it has passed as many non-space ones as there are glyphs drawn, so
    // end is one past the last drawn character. For example, 4 glyphs of "Avg 0.0" stop with end
    // 5, and the width is measured over "Avg 0", spaces included.
    for (size_t shown = 0; shown < drawn.glyphs.size() && end < text.length(); ++end)
        if (! juce::CharacterFunctions::isWhitespace (text[end]))
            ++shown;

    drawn.left = drawn.glyphs.front().origin.x;
    drawn.right = drawn.left + font.getStringWidthFloat (text.substring (0, end));
    return drawn;
}

// The strip is the editor's width less 768 wide: 52 at the editor's smallest
// size, 272 at its starting size, 672 at its largest; every width between
// is checked.
TEST (PanelTexts, StandASpaceApartAtEveryEditorSizeAndTheFiguresStayWhereTheyWere)
{
    // The same font and colour as the reference drawing below. The width of one space is the
    // smallest gap the two texts may leave.
    const auto font = Fonts::plain (11.0f);
    const auto space = font.getStringWidthFloat (" ");
    const auto figuresColour = Palette::dimText.withAlpha (0.9f);
    // Both the hint, from an empty peak, and a long resonance text are tried at every width.
    const std::optional<ResonancePeak> leftTexts[] { std::nullopt, ResonancePeak { 12345.6f, 12.3f, 0.7f } };

    for (int width = 52; width <= 672; ++width)
        for (const auto& peak : leftTexts)
        {
            const auto left = selectedPeakText (peak);
            SCOPED_TRACE (juce::String (width) + " wide, " + left);

            // A fresh panel for each width and text, so nothing carries over between cases.
            IntelligencePanel panel;
            panel.setSize (width, panelHeight);
            panel.selectedPeak = peak;
            panel.averageDb = -0.7f;
            panel.maximumDb = -3.2f;
            panel.cpuPercent = 12.3f;
            panel.latencySamples = 2048;
            const auto figures = figuresText (-0.7f, -3.2f, 12.3f, 2048);

            const auto glyphs = drawnGlyphs (width, panelHeight, [&panel] (juce::Graphics& g) { panel.paint (g); });
            const auto leftText =
                drawnText (glyphs, peak.has_value() ? Palette::gold : Palette::dimText.withAlpha (0.5f), left);
            const auto rightText = drawnText (glyphs, figuresColour, figures);

            // The figures as they were always drawn: right-justified in the box
            // from 0.42 of the width to 0.96, cut where they do not fit.
            const auto w = (float) width;
            const auto figuresAsBefore =
                drawnGlyphs (width,
                             panelHeight,
                             [&] (juce::Graphics& g)
                             {
                                 g.setFont (font);
                                 g.setColour (figuresColour);
                                 g.drawText (figures,
                                             juce::Rectangle<float> (0.42f * w, 8.0f, 0.54f * w, 16.0f),
                                             juce::Justification::right,
                                             false);
                             });
            // Glyph count, glyph ids and both origin coordinates must match exactly, so the
            // figures may not shift by even a fraction of a pixel.
            ASSERT_EQ (rightText.glyphs.size(), figuresAsBefore.size());
            ASSERT_FALSE (figuresAsBefore.empty());
            for (size_t i = 0; i < figuresAsBefore.size(); ++i)
            {
                EXPECT_EQ (rightText.glyphs[i].glyph, figuresAsBefore[i].glyph) << i;
                EXPECT_EQ (rightText.glyphs[i].origin.x, figuresAsBefore[i].origin.x) << i;
                EXPECT_EQ (rightText.glyphs[i].origin.y, figuresAsBefore[i].origin.y) << i;
            }

            if (! leftText.glyphs.empty())
            {
                // The left text starts at the margin of 12 and must end at least one space width
                // before the figures begin.
                EXPECT_EQ (leftText.left, 12.0f);
                EXPECT_GE (rightText.left - leftText.right, space)
                    << "left text ends at " << leftText.right << ", figures start at " << rightText.left;
            }

            // The texts are still shown where there is room for them.
            if (width >= 272)
            {
                EXPECT_GE (leftText.glyphs.size(), 4u);
            }
            if (width == 672)
            {
                // At the widest strip nothing is cut, and the left text spans the full string
                // width.
                EXPECT_EQ (leftText.right, 12.0f + font.getStringWidthFloat (left)) << "whole";
            }
        }
}
} // namespace
