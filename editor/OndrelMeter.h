#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The output meter: 16 segments, grey, then blue, then gold, lit up to level. */
class OndrelMeter : public juce::Component
{
public:
    static constexpr int numSegments = 16;

    OndrelMeter();

    void paint (juce::Graphics&) override;

    float target = 0.0f; // the level the owner moves level toward, 0..1
    float level = 0.0f; // the level shown, 0..1

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OndrelMeter)
};
