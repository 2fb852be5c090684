/*
 * Paints the gain-reduction card in layers: background, a glow below -0.5 dB, the caption and
 * number, the bar track, then either the filled bar with its peak-hold marker (below -0.1 dB) or a
 * faint idle line. Every layer reads smoothedGrDb. Painting the active bar also advances and
 * releases the hold, so the hold fields change during paint calls.
 */
#include "GainReductionDisplay.h"

#include "Fonts.h"
#include "Palette.h"

#include <cmath>

namespace
{
// Top edge of the bar track. The track's height is the component height minus 34.
constexpr float barTop = 24.0f;
constexpr float barScaleDb = 30.0f;
constexpr float holdSeconds = 2.0f;
constexpr float agePerPaint = 1.0f / 35.0f;
constexpr float activeThresholdDb = -0.1f;
constexpr float glowThresholdDb = -0.5f;
} // namespace

struct GainReductionDisplay::Bar
{
    float x, width, height;

    // 30 dB of reduction fills the track.
    float lengthOf (float db) const noexcept { return juce::jlimit (0.0f, 1.0f, -db / barScaleDb) * width; }
};

void GainReductionDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (Palette::card);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);

    // Between -0.5 and -0.1 dB the bar is drawn without the glow.
    if (smoothedGrDb < glowThresholdDb)
        paintGlow (g);

    paintReadout (g);

    // With a 300 px wide card, the bar starts at 122 px and is 300 − 122 − 14 = 164 px wide.
    const auto barX = 0.32f * w + 26.0f;
    const Bar bar { barX, w - barX - 14.0f, h - 34.0f };

    g.setColour (Palette::background);
    g.fillRoundedRectangle (bar.x, barTop, bar.width, bar.height, 4.0f);

    if (smoothedGrDb < activeThresholdDb)
        paintActiveBar (g, bar);
    else
        paintIdleLine (g, bar);
}

void GainReductionDisplay::paintGlow (juce::Graphics& g) const
{
    // The glow reaches full intensity at 18 dB of reduction, and its alpha never exceeds 0.04.
    const auto intensity = juce::jlimit (0.0f, 1.0f, -smoothedGrDb / 18.0f);

    // Whole seconds on purpose: the glow steps once a second instead of pulsing smoothly.
    const auto seconds = juce::Time::getMillisecondCounter() / 1000;
    const auto alpha = (0.5f + 0.5f * std::sin (2.5f * (float) seconds)) * intensity * 0.04f;

    g.setColour (Palette::accent.withAlpha (alpha));
    g.fillRoundedRectangle (getLocalBounds().toFloat().reduced (4.0f), 8.0f);
}

void GainReductionDisplay::paintReadout (juce::Graphics& g) const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setFont (Fonts::bold (9.0f));
    g.setColour (Palette::text);
    g.drawText (
        "GAIN REDUCTION", juce::Rectangle<float> (10.0f, 4.0f, w - 20.0f, 14.0f), juce::Justification::topLeft, false);

    // The number fades halfway toward white by 12 dB of reduction.
    const auto whiteness = juce::jlimit (0.0f, 1.0f, -smoothedGrDb / 12.0f) * 0.5f;
    g.setFont (Fonts::bold (24.0f));
    g.setColour (Palette::accent.interpolatedWith (juce::Colours::white, whiteness));
    g.drawText (gainReductionText (smoothedGrDb),
                juce::Rectangle<float> (14.0f, 20.0f, 0.32f * w, h - 26.0f),
                juce::Justification::centredLeft,
                false);

    g.setFont (Fonts::bold (10.0f));
    g.setColour (Palette::dimText.withAlpha (0.7f));
    g.drawText (
        "dB", juce::Rectangle<float> (0.32f * w - 8.0f, 28.0f, 20.0f, 12.0f), juce::Justification::centredRight, false);
}

void GainReductionDisplay::paintActiveBar (juce::Graphics& g, const Bar& bar)
{
    const auto fillWidth = bar.lengthOf (smoothedGrDb);

    g.setGradientFill ({ Palette::accent.withAlpha (0.95f),
                         bar.x,
                         0.0f,
                         juce::Colours::white.withAlpha (0.5f),
                         bar.x + 0.6f * bar.width,
                         0.0f,
                         false });
    g.fillRoundedRectangle (bar.x, barTop, fillWidth, bar.height, 4.0f);

    if (fillWidth > 2.0f)
    {
        g.setColour (Palette::accent.withAlpha (0.2f));
        g.drawRoundedRectangle (bar.x, barTop - 1.5f, fillWidth, bar.height + 3.0f, 6.0f, 1.5f);
    }

    // At 1/35 per paint, the hold reaches 2 s after about 70 paints of the active bar.
    holdTime += agePerPaint;

    if (holdTime >= holdSeconds)
    {
        // On release the hold jumps to the current smoothed value, and no marker is drawn on that
        // paint.
        heldGrDb = smoothedGrDb;
        holdTime = 0.0f;
        return;
    }

    const auto markerX = bar.x + bar.lengthOf (heldGrDb);
    // The marker fades as the hold ages: its alpha goes from 0.95 down to about 0.35 near 2 s.
    g.setColour (Palette::gold.withAlpha (0.95f - 0.3f * holdTime));
    g.fillRect (juce::Rectangle<float> (markerX - 1.0f, barTop, 2.0f, bar.height));
    g.setColour (Palette::gold.withAlpha (0.12f - 0.04f * holdTime));
    g.fillRect (juce::Rectangle<float> (markerX - 4.0f, barTop - 2.0f, 8.0f, bar.height + 4.0f));
}

void GainReductionDisplay::paintIdleLine (juce::Graphics& g, const Bar& bar) const
{
    // The track has no height when the card is 34 px tall or shorter.
    if (bar.height <= 0.0f)
        return;

    g.setColour (Palette::accent.withAlpha (0.1f));
    g.drawVerticalLine ((int) bar.x, barTop, barTop + bar.height);
}

// One decimal place: -3.24 gives "-3.2".
juce::String gainReductionText (float smoothedGrDb) { return juce::String (smoothedGrDb, 1); }
