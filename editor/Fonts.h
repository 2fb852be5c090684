#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's fonts: the default typeface at a height, plain or bold.
    JUCE 8 builds fonts from FontOptions; JUCE 7 has only the Font constructor. */
namespace Fonts
{
inline juce::Font withStyle (float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags));
#else
    return juce::Font (height, styleFlags);
#endif
}

inline juce::Font plain (float height) { return withStyle (height, juce::Font::plain); }

inline juce::Font bold (float height) { return withStyle (height, juce::Font::bold); }
} // namespace Fonts
