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

/** A synthetic mouse event on the component at a local position. */
juce::MouseEvent mouseEventAt (juce::Component&, juce::Point<float> position, juce::ModifierKeys = {});
} // namespace ViewRendering
