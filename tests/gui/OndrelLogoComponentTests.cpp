/*
 * Renders the logo over black at two heights and checks three things: a pixel fully inside the bar
 * has the bar colour, the pixel two columns to its right is black, and the area to the right shows
 * text in the text colour. It repeats the check after changing both colours.
 */
#include "ViewRendering.h"
#include "editor/OndrelLogoComponent.h"

#include <gtest/gtest.h>

using namespace ViewRendering;

namespace
{
struct LogoCase
{
    int height;
    int insideBarX; // last pixel column fully inside the bar
    int textLeft;
};

class LogoAtHeight : public ::testing::TestWithParam<LogoCase>
{
};

TEST_P (LogoAtHeight, DrawsTheBarThenTheNameBesideIt)
{
    const auto& c = GetParam();
    OndrelLogoComponent logo;
    logo.setSize (132, c.height);

    const auto check = [&] (juce::Colour bar, juce::Colour text)
    {
        const auto image = render (logo, juce::Colours::black);
        EXPECT_TRUE (near (image.getPixelAt (c.insideBarX, c.height / 2), bar));
        // Two columns past the last full bar column is already past the bar's edge: column 6 at
        // height 42 and column 4 at height 20.
        EXPECT_TRUE (near (image.getPixelAt (c.insideBarX + 2, c.height / 2), juce::Colours::black));
        EXPECT_TRUE (showsTextIn (image, { c.textLeft, 0, 132 - c.textLeft, c.height }, juce::Colours::black, text));
    };

    check (Palette::accent, Palette::text);

    // Both colours are public fields, so the next render picks them up without any other call.
    logo.barColour = Palette::gold;
    logo.textColour = Palette::alert;
    check (Palette::gold, Palette::alert);
}

// At 42 the bar is 5.88 wide and the text starts at 11.76; at 20, 4 and 10.
INSTANTIATE_TEST_SUITE_P (Logo, LogoAtHeight, ::testing::Values (LogoCase { 42, 4, 11 }, LogoCase { 20, 2, 10 }));
} // namespace
