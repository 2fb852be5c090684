/*
 * Checks that the fonts from Fonts::plain and Fonts::bold come with a typeface that outlines
 * glyphs with no display attached. It also checks that each font keeps the height, weight and
 * default sans-serif name it was asked for.
 */
#include "editor/Fonts.h"

#include <gtest/gtest.h>

namespace
{
TEST (Fonts, DefaultTypefaceDrawsGlyphsWithoutADisplay)
{
    for (const auto& font : { Fonts::plain (12.0f), Fonts::bold (24.0f) })
    {
        ASSERT_NE (font.getTypefacePtr(), nullptr);

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, "ONDREL 0.0", 0.0f, 0.0f);
        juce::Path outlines;
        glyphs.createPath (outlines);

        // An empty path means the typeface gave no glyph outlines, and the message then names that
        // typeface.
        EXPECT_FALSE (outlines.isEmpty()) << "no outline from " << font.getTypefacePtr()->getName();
        EXPECT_GT (glyphs.getBoundingBox (0, -1, true).getWidth(), 0.0f);
    }
}

TEST (Fonts, HeightAndStyleAreThoseAskedFor)
{
    EXPECT_FLOAT_EQ (Fonts::plain (11.0f).getHeight(), 11.0f);
    EXPECT_FALSE (Fonts::plain (11.0f).isBold());
    EXPECT_FLOAT_EQ (Fonts::bold (21.84f).getHeight(), 21.84f);
    EXPECT_TRUE (Fonts::bold (21.84f).isBold());
    EXPECT_EQ (Fonts::plain (9.0f).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}
} // namespace
