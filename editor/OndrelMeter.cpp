/*
 * Paints a row of equal rounded segments, lighting the first level × numSegments of them in a
 * colour set by each segment's place along the row and dimming the rest.
 */
#include "OndrelMeter.h"

#include "Palette.h"

namespace
{
constexpr float margin = 2.0f;
constexpr float gap = 2.0f;

// Segment 9 sits at 9/16 = 0.5625 and stays grey, 10 to 13 take the accent, and 14 and 15 turn
// gold.
juce::Colour litColour (int segment)
{
    const auto position = (float) segment / (float) OndrelMeter::numSegments;

    if (position < 0.6f)
        return Palette::dimText;

    return position < 0.85f ? Palette::accent : Palette::gold;
}
} // namespace

OndrelMeter::OndrelMeter() { setSize (160, 18); }

void OndrelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto segmentWidth =
        (juce::jmax (w - 2.0f * margin, 0.0f) - gap * (float) (numSegments - 1)) / (float) numSegments;
    const auto segmentHeight = juce::jmax (h - 2.0f * margin, 0.0f);
    // Truncates, so a level of 0.5 lights 8 of the 16 segments.
    const auto lit = (int) (level * (float) numSegments);

    for (int i = 0; i < numSegments; ++i)
    {
        g.setColour (i < lit ? litColour (i) : Palette::card.withAlpha (0.12f));
        g.fillRoundedRectangle (margin + (float) i * (segmentWidth + gap), margin, segmentWidth, segmentHeight, 2.0f);
    }
}
