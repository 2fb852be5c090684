#pragma once

#include <juce_core/juce_core.h>

/** One factory preset: the program name and the single-line XML text of a
    QuellonState element with one PARAM child per parameter. */
struct FactoryPreset
{
    juce::String name;
    juce::String xml;
};
