#include "IntelligencePanel.h"

#include "Fonts.h"
#include "Palette.h"

namespace
{
constexpr float cornerSize = 8.0f;
constexpr float rowHeight = 16.0f;
constexpr float alertLoadPercent = 80.0f;
constexpr float leftTextX = 12.0f;
// JUCE's drawText still draws a glyph that reaches up to a pixel past its box.
constexpr float glyphOverhang = 1.0f;
} // namespace

void IntelligencePanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    g.setColour (Palette::line.withAlpha (0.5f));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), cornerSize, 0.5f);

    const auto font = Fonts::plain (11.0f);
    g.setFont (font);
    const auto rowTop = h * 0.5f - rowHeight * 0.5f;
    const juce::Rectangle<float> figuresBox { 0.42f * w, rowTop, 0.54f * w, rowHeight };

    // The left text ends a space before the figures, with room for a glyph
    // of each text to overhang its box.
    const auto leftTextEnd = figuresBox.getX() - font.getStringWidthFloat (" ") - 2.0f * glyphOverhang;
    const auto leftTextWidth = juce::jmax (0.0f, juce::jmin (0.4f * w, leftTextEnd - leftTextX));

    g.setColour (selectedPeak.has_value() ? Palette::gold : Palette::dimText.withAlpha (0.5f));
    g.drawText (selectedPeakText (selectedPeak),
                juce::Rectangle<float> (leftTextX, rowTop, leftTextWidth, rowHeight),
                juce::Justification::left,
                false);

    g.setColour (cpuPercent > alertLoadPercent ? Palette::alert : Palette::dimText.withAlpha (0.9f));
    g.drawText (
        figuresText (averageDb, maximumDb, cpuPercent, latencySamples), figuresBox, juce::Justification::right, false);
}

juce::String selectedPeakText (const std::optional<ResonancePeak>& peak)
{
    if (! peak.has_value())
        return "Click a resonance in the spectrum";

    // The frequency in the stream's default format (six significant digits); the
    // depth is stored positive, so the minus sign is part of the text.
    return juce::String ((double) peak->frequencyHz, 0) + " Hz  |  -" + juce::String (peak->depthDb, 1) + " dB";
}

juce::String figuresText (float averageDb, float maximumDb, float cpuPercent, int latencySamples)
{
    return "Avg " + juce::String (averageDb, 1) + " dB   Max " + juce::String (maximumDb, 1) + " dB   CPU "
           + juce::String (cpuPercent, 1) + "%   Lat " + juce::String (latencySamples) + " smp";
}
