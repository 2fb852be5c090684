#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** One labelled knob: the rotary slider, its title, its value text and the
    attachment that binds it to a parameter. The attachment is the last field,
    so it goes before the slider it binds. */
struct KnobGroup
{
    juce::Slider slider;
    juce::Label nameLabel;
    juce::Label valueLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};
