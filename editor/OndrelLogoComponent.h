#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The maker's mark: a rounded vertical bar beside "ONDREL", scaled to the height. */
class OndrelLogoComponent : public juce::Component
{
public:
    OndrelLogoComponent() = default;

    void paint (juce::Graphics&) override;

    juce::Colour barColour = Palette::accent;
    juce::Colour textColour = Palette::text;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OndrelLogoComponent)
};
