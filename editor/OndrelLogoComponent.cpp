/*
 * Paints a rounded vertical bar and a bold word beside it; the bar's width, the text's offset and
 * its font size all scale with the height within fixed limits.
 */
#include "OndrelLogoComponent.h"

#include "Fonts.h"

void OndrelLogoComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto barWidth = juce::jlimit (4.0f, 7.0f, h * 0.14f);
    g.setColour (barColour);
    g.fillRoundedRectangle (0.0f, 0.0f, barWidth, h, barWidth * 0.5f);

    const auto textLeft = juce::jmax (h * 0.28f, 10.0f);
    g.setFont (Fonts::bold (juce::jlimit (14.0f, 24.0f, h * 0.52f)));
    g.setColour (textColour);
    g.drawText (
        "ONDREL", juce::Rectangle<float> (textLeft, 0.0f, w - textLeft, h), juce::Justification::centredLeft, false);
}
