#include "ViewRendering.h"
#include "editor/IntelligencePanel.h"
#include "editor/Palette.h"

#include <gtest/gtest.h>

using namespace ViewRendering;

namespace
{
// The panel's size in the editor at its start size: the left text box is
// (12, 8, 108.8, 16), the right one (114.24, 8, 146.88, 16); the parts
// checked here leave out where the two overlap.
constexpr int panelWidth = 272;
constexpr int panelHeight = 32;
const juce::Rectangle<int> leftBox { 12, 8, 102, 16 };
const juce::Rectangle<int> rightBox { 122, 8, 139, 16 };

TEST (PanelText, ClickedResonanceInSixSignificantDigitsAndOneDecimal)
{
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

    for (const auto& [load, alert] : { std::pair { 0.0f, false }, { 80.0f, false }, { 80.1f, true }, { 100.0f, true } })
    {
        panel.cpuPercent = load;
        const auto image = draw();
        EXPECT_TRUE (showsTextIn (image, rightBox, Palette::panel, alert ? Palette::alert : dim)) << load;
        EXPECT_FALSE (showsTextIn (image, rightBox, Palette::panel, alert ? dim : Palette::alert)) << load;
    }
}
} // namespace
