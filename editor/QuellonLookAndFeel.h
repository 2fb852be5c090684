/*
 * Declares the LookAndFeel_V4 subclass that the editor holds as one member; the overrides replace
 * JUCE's drawing of buttons, selectors, labels' font and rotary knobs.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look-and-feel: JUCE's dark scheme with the Palette's colours,
    its own knobs, button and selector bodies, and one font for every label. */
class QuellonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /* Sets the colour IDs that the base class's stock drawing reads. */
    QuellonLookAndFeel();

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    /* Draws only the body; the arrow-button geometry arguments go unused. */
    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    /* Keeps the text clear of where an arrow would sit, in the shared label font. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    juce::Font getLabelFont (juce::Label&) override;

    /* Uses only the bounds, position and angles, not the slider itself. */
    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuellonLookAndFeel)
};
