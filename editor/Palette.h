#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's nine colours; every view paints with these, alone or with
    their alpha replaced. */
struct Palette
{
    static inline const juce::Colour accent { 0xff2f6fffu };
    static inline const juce::Colour gold { 0xffd4af37u };
    static inline const juce::Colour text { 0xffe8e8eau };
    static inline const juce::Colour dimText { 0xff9b9ba0u };
    static inline const juce::Colour panel { 0xff131316u };
    static inline const juce::Colour line { 0xff2a2a2eu };
    static inline const juce::Colour background { 0xff0a0a0cu };
    static inline const juce::Colour card { 0xff1c1c1fu };
    static inline const juce::Colour alert { 0xffff4f4fu };
};
