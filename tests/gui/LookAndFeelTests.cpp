/*
 * Tests the custom look-and-feel by reading its colour table and by drawing labels, buttons, a
 * combo box and a rotary slider into images whose pixels are sampled. Label output is compared
 * pixel by pixel with a stock LookAndFeel_V4 drawing of the same label, which shows that only the
 * font changes. The shape tests draw at four image pixels per logical pixel on black and compare
 * sampled pixels with near against palette colours, layered with over where they are translucent.
 * The button test runs once per toggle, highlight and down combination listed in the
 * instantiation.
 */
#include "ViewRendering.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/QuellonLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ViewRendering;

namespace
{
// Each id is checked on its own, and a failure prints that id in hex so the wrong entry can be
// found.
TEST (LookAndFeel, SetsTheFourteenColourIds)
{
    const QuellonLookAndFeel lookAndFeel;

    const std::pair<int, juce::Colour> expected[] {
        { juce::Slider::rotarySliderFillColourId, Palette::accent },
        { juce::Slider::rotarySliderOutlineColourId, Palette::line },
        { juce::Slider::thumbColourId, Palette::accent },
        { juce::Slider::trackColourId, juce::Colour (0x00000000u) },
        { juce::Slider::textBoxTextColourId, Palette::dimText },
        { juce::Slider::textBoxOutlineColourId, Palette::line },
        { juce::Slider::textBoxBackgroundColourId, Palette::panel },
        { juce::TextButton::textColourOffId, Palette::dimText },
        { juce::TextButton::textColourOnId, Palette::text },
        { juce::TextButton::buttonColourId, Palette::panel },
        { juce::TextButton::buttonOnColourId, juce::Colour (0x332f6fffu) },
        { juce::ComboBox::outlineColourId, Palette::line },
        { juce::Label::textColourId, Palette::text },
        { juce::ResizableWindow::backgroundColourId, Palette::background },
    };

    for (const auto& [id, colour] : expected)
        EXPECT_EQ (lookAndFeel.findColour (id), colour) << "colour id 0x" << juce::String::toHexString (id);
}

// The label's own colours, so that only the font differs between look-and-feels.
void giveColours (juce::Label& label)
{
    label.setColour (juce::Label::textColourId, Palette::text);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
}

// Each call draws the same text into a 220 by 40 label, so every image in a comparison has the
// same size. The look-and-feel is detached before returning so the label no longer refers to it.
juce::Image renderLabel (juce::LookAndFeel& lookAndFeel, const juce::Font& font, juce::Justification justification)
{
    juce::Label label ({}, "Quellon Resonance");
    giveColours (label);
    label.setFont (font);
    label.setJustificationType (justification);
    label.setSize (220, 40);
    label.setLookAndFeel (&lookAndFeel);
    auto image = render (label, Palette::background);
    label.setLookAndFeel (nullptr);
    return image;
}

// Only a's width and height are walked, so this relies on both images coming from renderLabel at
// the same size.
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// getLabelFont must ignore the label's own 30-high bold font. Two justifications are drawn so that
// both the left and the centred text paths are covered.
TEST (LookAndFeel, EveryLabelIsWrittenInTheTwelveHighPlainFont)
{
    QuellonLookAndFeel lookAndFeel;
    juce::LookAndFeel_V4 plainLookAndFeel;

    juce::Label label;
    label.setFont (Fonts::bold (30.0f));
    const auto font = lookAndFeel.getLabelFont (label);
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_FALSE (font.isBold());
    EXPECT_FALSE (font.isItalic());

    for (const auto justification :
         { juce::Justification (juce::Justification::centredLeft), juce::Justification (juce::Justification::centred) })
    {
        const auto drawn = renderLabel (lookAndFeel, Fonts::bold (30.0f), justification);
        const auto twelvePlain = renderLabel (plainLookAndFeel, Fonts::plain (12.0f), justification);
        const auto thirtyBold = renderLabel (plainLookAndFeel, Fonts::bold (30.0f), justification);

        EXPECT_TRUE (sameImages (drawn, twelvePlain)) << justification.getFlags();
        // This shows the comparison can tell the fonts apart. Without it, a blank drawing would
        // also match twelvePlain.
        EXPECT_FALSE (sameImages (drawn, thirtyBold)) << justification.getFlags();
    }
}

// One button state and the fill and outline expected for it.
struct ButtonCase
{
    bool toggledOn, highlighted, down;
    juce::Colour fill, outline;
};

class ButtonBackground : public ::testing::TestWithParam<ButtonCase>
{
};

TEST_P (ButtonBackground, FillsAndOutlinesByStateAlone)
{
    const auto& c = GetParam();
    QuellonLookAndFeel lookAndFeel;

    juce::TextButton button ("LISTEN");
    button.setSize (80, 28);
    button.setToggleState (c.toggledOn, juce::dontSendNotification);
    // Both colour ids are set to red, so a correct drawing cannot take its colours from the button
    // and must pick them by state alone.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);

    // At four image pixels per logical pixel the one-pixel outline and the
    // fill each cover whole image pixels.
    const auto image =
        renderScaled (80,
                      28,
                      4.0f,
                      juce::Colours::black,
                      [&] (juce::Graphics& g)
                      { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });

    // At scale 4, image pixel (160, 2) is logical (40, 0.5) and pixel (2, 56) is logical (0.5,
    // 14).
    EXPECT_TRUE (near (image.getPixelAt (160, 2), over (juce::Colours::black, c.outline))) << "top outline";
    EXPECT_TRUE (near (image.getPixelAt (2, 56), over (juce::Colours::black, c.outline))) << "left outline";
    EXPECT_TRUE (near (image.getPixelAt (160, 56), over (juce::Colours::black, c.fill))) << "body";
    // Image row 1 is logical y 0.25 and must stay black, so the outline has to start between
    // logical 0.25 and 0.5.
    EXPECT_TRUE (near (image.getPixelAt (160, 1), juce::Colours::black)) << "outside the bounds";
}

// In every case below where the button is down, this is the outline, whether or not it is toggled.
const auto grey = juce::Colour (0x993d3d42u);

// Fill depends only on toggle and highlight: card at 0.8 or 0.95, accent at 0.15 or 0.25. A down
// button without highlight keeps the plain fill. The state that is down but neither toggled nor
// highlighted is not listed.
INSTANTIATE_TEST_SUITE_P (
    LookAndFeel,
    ButtonBackground,
    ::testing::Values (
        ButtonCase { false, false, false, Palette::card.withAlpha (0.8f), Palette::line.withAlpha (0.4f) },
        ButtonCase { false, true, false, Palette::card.withAlpha (0.95f), Palette::line.withAlpha (0.4f) },
        ButtonCase { false, false, true, Palette::card.withAlpha (0.8f), grey },
        ButtonCase { true, false, false, Palette::accent.withAlpha (0.15f), Palette::accent.withAlpha (0.4f) },
        ButtonCase { true, true, false, Palette::accent.withAlpha (0.25f), Palette::accent.withAlpha (0.4f) },
        ButtonCase { true, false, true, Palette::accent.withAlpha (0.15f), grey },
        ButtonCase { true, true, true, Palette::accent.withAlpha (0.25f), grey }));

TEST (LookAndFeel, SelectorBodyIsAPanelWithALineOutline)
{
    QuellonLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (96, 28);

    const auto image =
        renderScaled (96,
                      28,
                      4.0f,
                      juce::Colours::black,
                      [&] (juce::Graphics& g) { lookAndFeel.drawComboBox (g, 96, 28, false, 0, 0, 96, 28, box); });

    EXPECT_TRUE (near (image.getPixelAt (192, 2), Palette::line)) << "top outline";
    EXPECT_TRUE (near (image.getPixelAt (192, 56), Palette::panel)) << "body";
    // Pixel 370 is logical x 92.5, inside the right edge where an arrow would be drawn.
    EXPECT_TRUE (near (image.getPixelAt (370, 56), Palette::panel)) << "no arrow on the right";
}

TEST (LookAndFeel, SelectorTextGoesRightOfAnEightPixelInset)
{
    QuellonLookAndFeel lookAndFeel;

    // The text width is width minus 24, clamped at zero: 10 and 24 give 0, 25 gives 1, and 96
    // gives 72.
    for (const auto width : { 10, 24, 25, 96, 160 })
    {
        juce::ComboBox box;
        box.setSize (width, 28);
        juce::Label label;
        label.setFont (Fonts::bold (30.0f));

        lookAndFeel.positionComboBoxText (box, label);

        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (8, 0, std::max (0, width - 24), 28)) << width;
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), 12.0f);
        EXPECT_FALSE (label.getFont().isBold());
    }
}

TEST (LookAndFeel, KnobArcFollowsTheValueOverFixedBodyAndDot)
{
    QuellonLookAndFeel lookAndFeel;
    juce::Slider slider;

    constexpr float scale = 4.0f;
    // The sweep covers 1.6π. Dividing it by 48 in the step below gives an angle 1.6π/48 short of
    // the end.
    constexpr auto startAngle = juce::MathConstants<float>::pi * 1.2f;
    constexpr auto endAngle = juce::MathConstants<float>::pi * 2.8f;

    const auto draw = [&] (float position)
    {
        return renderScaled (80,
                             80,
                             scale,
                             juce::Colours::black,
                             [&] (juce::Graphics& g) {
                                 lookAndFeel.drawRotarySlider (g, 0, 0, 80, 80, position, startAngle, endAngle, slider);
                             });
    };

    // Half a tick step before the end angle, on the arc's radius (0.93 of 36).
    const auto angle = endAngle - (endAngle - startAngle) / 48.0f;
    // The radius is 36 × 0.93 = 33.48. The point is scaled by 4 to land in the image.
    const auto onArc = juce::Point<float> (40.0f, 40.0f).getPointOnCircumference (36.0f * 0.93f, angle) * scale;
    // The body is sampled 15 logical pixels below the centre.
    const auto body = juce::Point<float> (40.0f, 55.0f) * scale;
    const auto centre = juce::Point<float> (40.0f, 40.0f) * scale;

    const auto full = draw (1.0f);
    const auto empty = draw (0.0f);
    const auto black = juce::Colours::black;

    // A full value draws accent at 0.85 over an accent track at 0.12. An empty value leaves only
    // line at 0.5 at the same point.
    EXPECT_TRUE (near (full.getPixelAt ((int) onArc.x, (int) onArc.y),
                       over (over (black, Palette::accent.withAlpha (0.12f)), Palette::accent.withAlpha (0.85f))));
    EXPECT_TRUE (near (empty.getPixelAt ((int) onArc.x, (int) onArc.y), over (black, Palette::line.withAlpha (0.5f))));

    // Body and centre dot are expected to be the same at both values, so only the arc depends on
    // the position.
    for (const auto* image : { &full, &empty })
    {
        EXPECT_TRUE (near (image->getPixelAt ((int) body.x, (int) body.y), Palette::panel));
        EXPECT_TRUE (near (image->getPixelAt ((int) centre.x, (int) centre.y), Palette::accent));
    }
}
} // namespace
