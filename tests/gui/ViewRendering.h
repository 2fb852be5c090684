#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Pixel-level helpers for the view tests: views are painted with JUCE's
    software renderer into images, no display needed. */
namespace ViewRendering
{
/** An opaque image of the component's size, filled with base, then painted
    over by the component, as its parent's painting would be. */
juce::Image render (juce::Component&, juce::Colour base);

/** Fills an image with base and runs draw on it, scaled so that each logical
    pixel covers scale × scale image pixels. */
juce::Image renderScaled (int width,
                          int height,
                          float scale,
                          juce::Colour base,
                          const std::function<void (juce::Graphics&)>& draw);

/** A glyph as a painting drew it: which glyph of which font, in the colour
    last set, with its origin (the left end of its baseline). Whitespace
    draws no glyph. */
struct DrawnGlyph
{
    int glyph;
    juce::Font font;
    juce::Colour colour;
    juce::Point<float> origin;
};

/** The glyphs that draw puts on a software image of width by height, in the
    order drawn. */
std::vector<DrawnGlyph> drawnGlyphs (int width, int height, const std::function<void (juce::Graphics&)>& draw);

/** Those of the glyphs drawn in colour. */
std::vector<DrawnGlyph> inColour (const std::vector<DrawnGlyph>&, juce::Colour);

/** The glyphs that drawing text in font puts down, in order: one per
    character, whitespace aside. */
std::vector<int> inkGlyphs (const juce::Font&, const juce::String& text);

/** What a fully covered pixel shows when colour is painted over under. */
juce::Colour over (juce::Colour under, juce::Colour colour);

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 2);

/** The pixels of a box that differ from background, if each of them lies
    between background and ink (text is ink drawn with partial coverage). */
struct InkScan
{
    int inkPixels = 0; // pixels that differ from background
    int strayPixels = 0; // of those, pixels that are not a blend of background and ink
    float strongestCoverage = 0.0f; // 0 = background, 1 = ink
};

InkScan scanInk (const juce::Image&, juce::Rectangle<int> box, juce::Colour background, juce::Colour ink);

/** Text drawn in ink over background fills the box: some pixels reach
    nearly full ink and none has another colour. */
::testing::AssertionResult
    showsTextIn (const juce::Image&, juce::Rectangle<int> box, juce::Colour background, juce::Colour ink);

/** Every pixel of the box is within tolerance of colour. */
::testing::AssertionResult
    allPixelsNear (const juce::Image&, juce::Rectangle<int> box, juce::Colour colour, int tolerance = 2);

/** The two images agree within tolerance everywhere in the box. */
::testing::AssertionResult
    sameInBox (const juce::Image&, const juce::Image&, juce::Rectangle<int> box, int tolerance = 2);

/** The smallest rectangle holding every pixel of the box that differs from
    background by more than tolerance; empty if none does. */
juce::Rectangle<int>
    inkBounds (const juce::Image&, juce::Rectangle<int> box, juce::Colour background, int tolerance = 3);

/** The smallest rectangle holding every pixel of the box in which the two
    images differ by more than tolerance; empty if none does. */
juce::Rectangle<int>
    differenceBounds (const juce::Image&, const juce::Image&, juce::Rectangle<int> box, int tolerance = 3);

/** A synthetic mouse event on the component at a local position. */
juce::MouseEvent mouseEventAt (juce::Component&, juce::Point<float> position, juce::ModifierKeys = {});

/** The left mouse button working a component tree without a display. A press
    goes to the component that JUCE's hit test finds under the point, so
    children that take no clicks let it through to what lies beneath; drags
    and the release go to that same component, as JUCE's mouse source sends
    them, and reach JUCE's own button and slider logic. */
class Pointer
{
public:
    /** root must be visible, as a window shows it. */
    explicit Pointer (juce::Component& root);

    /** Moves the pointer, with no button down, over whatever the hit test
        finds at the point. */
    void moveTo (juce::Point<int> inRoot);

    /** Returns the component that took the press. */
    juce::Component* press (juce::Point<int> inRoot);
    void dragTo (juce::Point<int> inRoot);
    void release();

    /** A press and a release at the same point; returns the component clicked. */
    juce::Component* click (juce::Point<int> inRoot);

private:
    static const juce::ModifierKeys leftButton;

    juce::MouseEvent eventFor (juce::Point<int> inRoot, juce::ModifierKeys, bool dragged) const;

    juce::Component& root;
    juce::Component::SafePointer<juce::Component> target;
    juce::Point<int> pressedAt, lastAt;
    juce::Time pressTime;
};

/** What a window shows of a component: the component paints into a kept
    image, and after that only the areas that it or its children asked to
    repaint are painted again, as a window's peer would. Installed on the
    component, which owns it from then on. */
class RetainedImage : public juce::CachedComponentImage
{
public:
    static RetainedImage& installOn (juce::Component&);

    /** Paints the areas asked for since the last call and returns the image
        over an opaque black base. */
    juce::Image show();

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    explicit RetainedImage (juce::Component& component) : owner (component) {}

    juce::Component& owner;
    juce::Image image;
    juce::RectangleList<int> validArea;
};
} // namespace ViewRendering
