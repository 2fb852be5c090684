#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The gain-reduction card: caption, number, a bar on a 30 dB scale, a gold
    peak-hold marker and a faint glow while reducing.

    The owner writes the fields and repaints. The hold ages with every paint
    while the bar is active (1/35 s each, about the refresh rate) and is
    released to the smoothed value after 2 s; while idle it is frozen. */
class GainReductionDisplay : public juce::Component
{
public:
    GainReductionDisplay() = default;
    ~GainReductionDisplay() override = default;

    void paint (juce::Graphics&) override;

    float currentGrDb = 0.0f; // latest reduction, -60..0 dB
    float heldGrDb = 0.0f; // deepest reduction since the hold was released
    float holdTime = 0.0f; // age of the hold in seconds
    float smoothedGrDb = 0.0f; // the value shown

private:
    struct Bar;

    void paintGlow (juce::Graphics&) const;
    void paintReadout (juce::Graphics&) const;
    void paintActiveBar (juce::Graphics&, const Bar&);
    void paintIdleLine (juce::Graphics&, const Bar&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionDisplay)
};

/** The number shown: the reduction with one decimal, no unit ("-3.2", "0.0"). */
juce::String gainReductionText (float smoothedGrDb);
