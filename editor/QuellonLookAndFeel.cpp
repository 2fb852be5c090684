/*
 * Paints the editor's controls in the Palette's colours. The constructor sets the JUCE colour IDs
 * that the base class's own drawing reads, and the overrides draw button and selector bodies,
 * place the selector text and draw the rotary knobs. Button fill and outline depend on the toggle
 * state and on the hover and press flags JUCE passes in. Knobs are drawn only from the slider's
 * proportional position and its start and end angles, so they follow any rotary range set on the
 * slider.
 */
#include "QuellonLookAndFeel.h"

#include "Fonts.h"
#include "Palette.h"

namespace
{
// A pressed button shows this grey whatever its toggle state.
const juce::Colour pressedOutline { 0x993d3d42u };

// Shared by button and selector bodies, so their rounded outlines match.
constexpr float cornerSize = 6.0f;
// Used by both getLabelFont and positionComboBoxText, so selector text and ordinary labels share
// one height.
constexpr float labelFontHeight = 12.0f;
// Gaps between knob ticks; the loop draws one more tick than this (25), so both ends of the travel
// get a tick.
constexpr int knobTickIntervals = 24;
} // namespace

QuellonLookAndFeel::QuellonLookAndFeel()
{
    setColour (juce::Slider::rotarySliderFillColourId, Palette::accent);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::line);
    setColour (juce::Slider::thumbColourId, Palette::accent);
    // Linear slider tracks drawn by the base class come out invisible.
    setColour (juce::Slider::trackColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxTextColourId, Palette::dimText);
    setColour (juce::Slider::textBoxOutlineColourId, Palette::line);
    setColour (juce::Slider::textBoxBackgroundColourId, Palette::panel);
    setColour (juce::TextButton::textColourOffId, Palette::dimText);
    setColour (juce::TextButton::textColourOnId, Palette::text);
    setColour (juce::TextButton::buttonColourId, Palette::panel);
    setColour (juce::TextButton::buttonOnColourId, Palette::accent.withAlpha (0.2f));
    setColour (juce::ComboBox::outlineColourId, Palette::line);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::ResizableWindow::backgroundColourId, Palette::background);
}

void QuellonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    // Shrunk by one pixel so the 1-pixel outline, stroked centred on the edge, stays inside the
    // button.
    const auto bounds = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto isOn = button.getToggleState();

    // The background colour JUCE passes is ignored: only the toggle state picks the colour, and
    // hover raises its alpha, e.g. an off button goes from 0.8 to 0.95.
    const auto fill = isOn ? Palette::accent.withAlpha (shouldDrawButtonAsHighlighted ? 0.25f : 0.15f)
                           : Palette::card.withAlpha (shouldDrawButtonAsHighlighted ? 0.95f : 0.8f);
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, cornerSize);

    // Apart from a press, the outline is accent when on and line when off, both at 0.4 alpha;
    // hover leaves it unchanged.
    const auto outline =
        shouldDrawButtonAsDown ? pressedOutline : (isOn ? Palette::accent : Palette::line).withAlpha (0.4f);
    g.setColour (outline);
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
}

void QuellonLookAndFeel::drawComboBox (juce::Graphics& g,
                                       int width,
                                       int height,
                                       bool,
                                       int,
                                       int,
                                       int,
                                       int,
                                       juce::ComboBox&)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);

    g.setColour (Palette::line);
    // Inset by half a pixel so the 1-pixel stroke lies on whole pixels inside the box; the pressed
    // flag and arrow-button geometry are ignored.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerSize, 1.0f);
}

void QuellonLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The 16 pixels right of the text are where an arrow would be; none is drawn.
    label.setBounds (8, 0, juce::jmax (0, box.getWidth() - 24), box.getHeight());
    label.setFont (Fonts::plain (labelFontHeight));
}

juce::Font QuellonLookAndFeel::getLabelFont (juce::Label&) { return Fonts::plain (labelFontHeight); }

void QuellonLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                           int x,
                                           int y,
                                           int width,
                                           int height,
                                           float sliderPosProportional,
                                           float rotaryStartAngle,
                                           float rotaryEndAngle,
                                           juce::Slider&)
{
    // Leaves a 4-pixel margin inside the shorter side, e.g. a 60 by 80 area gives a radius of 26.
    const auto radius = (float) juce::jmin (width, height) * 0.5f - 4.0f;
    const juce::Point<float> centre { (float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f };
    // Linear in position, e.g. 0.5 lands halfway between the start and end angles.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // A square of side 2r centred on the knob, as the ellipse calls need.
    const auto circle = [centre] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre); };

    g.setColour (Palette::line);
    g.drawEllipse (circle (radius), 1.0f);

    // The body stays inside the tick ring, which spans 0.86 to 0.93 of the radius.
    const auto bodyRadius = radius * 0.82f;
    g.setColour (Palette::panel);
    g.fillEllipse (circle (bodyRadius));
    g.setColour (Palette::accent.withAlpha (0.08f));
    g.drawEllipse (circle (bodyRadius), 0.5f);

    const auto arcRadius = radius * 0.93f;
    const auto arc = [centre, arcRadius] (float from, float to)
    {
        juce::Path path;
        path.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, from, to, true);
        return path;
    };

    // Stroked twice, a wide faint pass under a narrow bright one, with butt caps so the arc ends
    // exactly at the value angle.
    const auto valueArc = arc (rotaryStartAngle, valueAngle);
    g.setColour (Palette::accent.withAlpha (0.12f));
    g.strokePath (valueArc, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    g.setColour (Palette::accent.withAlpha (0.85f));
    g.strokePath (valueArc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    // The untravelled rest of the arc is a thin, dim line.
    g.setColour (Palette::line.withAlpha (0.5f));
    g.strokePath (arc (valueAngle, rotaryEndAngle), juce::PathStrokeType (1.0f));

    g.setColour (Palette::dimText.withAlpha (0.3f));
    // Each tick runs from just outside the body out to the arc's radius, so the value arc is drawn
    // over their outer ends.
    for (int i = 0; i <= knobTickIntervals; ++i)
    {
        const auto angle =
            rotaryStartAngle + ((float) i / (float) knobTickIntervals) * (rotaryEndAngle - rotaryStartAngle);
        g.drawLine ({ centre.getPointOnCircumference (radius * 0.86f, angle),
                      centre.getPointOnCircumference (arcRadius, angle) },
                    0.8f);
    }

    // A fixed centre dot with no pointer: only the arc shows the value.
    g.setColour (Palette::accent);
    g.fillEllipse (circle (3.0f));
}
