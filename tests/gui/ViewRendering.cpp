/*
 * Paints components or drawing callbacks into software images and measures the pixels: colour
 * tolerance checks, ink scans that tell whether a region shows antialiased text of one colour, and
 * bounding boxes of changed pixels. A recording renderer captures each glyph with its font, fill
 * colour and origin. Pointer turns points in root coordinates into mouse events on the component
 * the hit test finds, and keeps that component for the drags and release that follow.
 * RetainedImage acts as a component's cached image and repaints only the areas invalidated since
 * the last show.
 */
#include "ViewRendering.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ViewRendering
{
// Calls only the component's own paint, so its children do not appear in the image.
juce::Image render (juce::Component& component, juce::Colour base)
{
    return renderScaled (component.getWidth(),
                         component.getHeight(),
                         1.0f,
                         base,
                         [&component] (juce::Graphics& g) { component.paint (g); });
}

juce::Image renderScaled (int width,
                          int height,
                          float scale,
                          juce::Colour base,
                          const std::function<void (juce::Graphics&)>& draw)
{
    // The image size is the logical size times scale, rounded: 100 by 30 at scale 1.5 gives 150 by
    // 45.
    const auto w = juce::roundToInt ((float) width * scale);
    const auto h = juce::roundToInt ((float) height * scale);

    // A software image, so the drawing never depends on a display.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The fill comes before the transform, so the base covers every image pixel at any scale.
    g.fillAll (base);
    g.addTransform (juce::AffineTransform::scale (scale));
    draw (g);
    return image;
}

namespace
{
/** JUCE's software renderer, noting each glyph it is asked to draw. */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    // glyphs is held by reference, so it must outlive the recorder.
    GlyphRecorder (const juce::Image& image, std::vector<DrawnGlyph>& glyphs) :
        juce::LowLevelGraphicsSoftwareRenderer (image), drawn (glyphs)
    {
    }

    void setFill (const juce::FillType& fill) override
    {
        // Keeps the fill's plain colour, so each later glyph is tagged with the colour in force
        // when it was drawn.
        colour = fill.colour;
        juce::LowLevelGraphicsSoftwareRenderer::setFill (fill);
    }

    void drawGlyph (int glyph, const juce::AffineTransform& transform) override
    {
        // The origin is the translation part of the glyph's transform, and the font is the
        // renderer's current one.
        drawn.push_back ({ glyph, getFont(), colour, { transform.getTranslationX(), transform.getTranslationY() } });
        // The glyph is still drawn, so the pixels match an unrecorded painting.
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
    }

private:
    std::vector<DrawnGlyph>& drawn;
    juce::Colour colour;
};
} // namespace

std::vector<DrawnGlyph> drawnGlyphs (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    std::vector<DrawnGlyph> glyphs;
    // The image only gives the renderer a target and is dropped with it; only the recorded glyphs
    // are returned.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    GlyphRecorder recorder (image, glyphs);
    juce::Graphics g (recorder);
    draw (g);
    return glyphs;
}

std::vector<DrawnGlyph> inColour (const std::vector<DrawnGlyph>& glyphs, juce::Colour colour)
{
    std::vector<DrawnGlyph> matching;
    // Uses exact colour equality, so a glyph whose colour differs in any channel or in alpha is
    // left out.
    std::copy_if (glyphs.begin(),
                  glyphs.end(),
                  std::back_inserter (matching),
                  [colour] (const DrawnGlyph& glyph) { return glyph.colour == colour; });
    return matching;
}

std::vector<int> inkGlyphs (const juce::Font& font, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions (text, glyphs, offsets);

    std::vector<int> ink;
    // Pairs glyph i with character i of the text and drops those whose character is whitespace.
    for (int i = 0; i < glyphs.size(); ++i)
        if (! juce::CharacterFunctions::isWhitespace (text[i]))
            ink.push_back (glyphs[i]);

    return ink;
}

// Blends colour onto under according to colour's alpha; an opaque colour gives colour itself.
juce::Colour over (juce::Colour under, juce::Colour colour) { return under.overlaidWith (colour); }

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The largest difference on any one channel, alpha included, decides: (10,20,30) against
    // (12,20,27) differs by 3 and fails the default tolerance of 2.
    const auto difference = std::max ({ std::abs (actual.getRed() - expected.getRed()),
                                        std::abs (actual.getGreen() - expected.getGreen()),
                                        std::abs (actual.getBlue() - expected.getBlue()),
                                        std::abs (actual.getAlpha() - expected.getAlpha()) });

    if (difference <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not within " << tolerance
                                         << " of " << expected.toDisplayString (true);
}

InkScan scanInk (const juce::Image& image, juce::Rectangle<int> box, juce::Colour background, juce::Colour ink)
{
    // A pixel within 3 of the background on every channel counts as background. An ink pixel may
    // stray from the blend line by up to 6 per channel.
    constexpr int backgroundTolerance = 3;
    constexpr float blendTolerance = 6.0f;

    const float b[] { (float) background.getRed(), (float) background.getGreen(), (float) background.getBlue() };
    // e is the vector from background to ink in RGB, and alpha is ignored throughout. The ink must
    // differ from the background, because e's squared length divides every coverage.
    const float e[] { (float) ink.getRed() - b[0], (float) ink.getGreen() - b[1], (float) ink.getBlue() - b[2] };
    const auto inkLengthSquared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];

    InkScan scan;

    for (int y = box.getY(); y < box.getBottom(); ++y)
    {
        for (int x = box.getX(); x < box.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const float d[] { (float) pixel.getRed() - b[0],
                              (float) pixel.getGreen() - b[1],
                              (float) pixel.getBlue() - b[2] };

            if (std::abs (d[0]) <= backgroundTolerance && std::abs (d[1]) <= backgroundTolerance
                && std::abs (d[2]) <= backgroundTolerance)
                continue;

            ++scan.inkPixels;

            // Coverage is the projection of the pixel's offset onto e: over black, ink (200,100,0)
            // and pixel (100,50,0) give 25000 / 50000 = 0.5.
            const auto coverage = (d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / inkLengthSquared;
            // A pixel is stray when its coverage falls more than 0.05 outside 0 to 1, or when any
            // channel lies more than 6 off the blended colour at that coverage.
            auto offLine = coverage < -0.05f || coverage > 1.05f;

            for (int c = 0; c < 3; ++c)
                offLine = offLine || std::abs (d[c] - coverage * e[c]) > blendTolerance;

            if (offLine)
                ++scan.strayPixels;

            // Stray pixels count here too, so the strongest coverage can exceed 1.
            scan.strongestCoverage = std::max (scan.strongestCoverage, coverage);
        }
    }

    return scan;
}

::testing::AssertionResult
    showsTextIn (const juce::Image& image, juce::Rectangle<int> box, juce::Colour background, juce::Colour ink)
{
    const auto scan = scanInk (image, box, background, ink);

    // Passes only with at least 20 ink pixels, no stray ones, and some pixel above 0.6 coverage,
    // so an empty box, a faint smudge or a second colour all fail.
    if (scan.inkPixels >= 20 && scan.strayPixels == 0 && scan.strongestCoverage > 0.6f)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "text in " << ink.toDisplayString (true) << ": " << scan.inkPixels
                                         << " ink pixels, " << scan.strayPixels << " of another colour, strongest "
                                         << scan.strongestCoverage;
}

::testing::AssertionResult
    allPixelsNear (const juce::Image& image, juce::Rectangle<int> box, juce::Colour colour, int tolerance)
{
    int misses = 0;
    juce::Point<int> firstMiss;

    // Every miss is counted, but misses++ == 0 holds only for the first, which is the one
    // reported.
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), colour, tolerance) && misses++ == 0)
                firstMiss = { x, y };

    if (misses == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << misses << " pixels of " << box.toString() << " are not "
                                         << colour.toDisplayString (true) << ", first at " << firstMiss.toString()
                                         << ": " << image.getPixelAt (firstMiss.x, firstMiss.y).toDisplayString (true);
}

::testing::AssertionResult
    sameInBox (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box, int tolerance)
{
    int misses = 0;
    juce::Point<int> firstMiss;

    // Counts misses the same way as allPixelsNear, comparing the two images pixel by pixel; both
    // images must cover the box.
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (! near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance) && misses++ == 0)
                firstMiss = { x, y };

    if (misses == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << misses << " pixels of " << box.toString() << " differ, first at "
                                         << firstMiss.toString() << ": "
                                         << a.getPixelAt (firstMiss.x, firstMiss.y).toDisplayString (true)
                                         << " against "
                                         << b.getPixelAt (firstMiss.x, firstMiss.y).toDisplayString (true);
}

namespace
{
template <typename Differs>
juce::Rectangle<int> boundsWhere (juce::Rectangle<int> box, Differs&& differs)
{
    // Starts empty. The first hit becomes a 1 by 1 rectangle and each later hit widens it by
    // union, so a box with no hits returns an empty rectangle.
    juce::Rectangle<int> bounds;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (differs (x, y))
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion (juce::Rectangle<int> (x, y, 1, 1));

    return bounds;
}
} // namespace

juce::Rectangle<int>
    inkBounds (const juce::Image& image, juce::Rectangle<int> box, juce::Colour background, int tolerance)
{
    return boundsWhere (box, [&] (int x, int y) { return ! near (image.getPixelAt (x, y), background, tolerance); });
}

juce::Rectangle<int>
    differenceBounds (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> box, int tolerance)
{
    return boundsWhere (box,
                        [&] (int x, int y) { return ! near (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance); });
}

// The event's component and originator are both the given component, the press position equals the
// position, both times are now, the click count is 1 and it is not a drag.
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}

//==============================================================================
const juce::ModifierKeys Pointer::leftButton { juce::ModifierKeys::leftButtonModifier };

// getComponentAt finds nothing in a hidden component, so an invisible root would take no events.
Pointer::Pointer (juce::Component& r) : root (r) { jassert (root.isVisible()); }

void Pointer::moveTo (juce::Point<int> inRoot)
{
    // The hit component is held only while the move is sent and is cleared afterwards, so a dragTo
    // or release after a move, with no press, sends nothing.
    target = root.getComponentAt (inRoot);
    // Resetting the press point and time puts the move event's press position at the pointer
    // itself.
    pressedAt = lastAt = inRoot;
    pressTime = juce::Time::getCurrentTime();

    if (target != nullptr)
        target->mouseMove (eventFor (inRoot, {}, false));

    target = nullptr;
}

juce::Component* Pointer::press (juce::Point<int> inRoot)
{
    // Held in a SafePointer: if a handler deletes the target, later drags and the release find it
    // null and send nothing.
    target = root.getComponentAt (inRoot);
    pressedAt = lastAt = inRoot;
    pressTime = juce::Time::getCurrentTime();

    if (target != nullptr)
        target->mouseDown (eventFor (inRoot, leftButton, false));

    // Null when no component lies under the point.
    return target.getComponent();
}

void Pointer::dragTo (juce::Point<int> inRoot)
{
    // lastAt is updated even without a target, so the release lands where the last drag ended.
    lastAt = inRoot;

    // Every drag event is flagged as dragged, even one back to the press point.
    if (target != nullptr)
        target->mouseDrag (eventFor (inRoot, leftButton, true));
}

// The release counts as dragged only when the last point differs from the press point: press at
// (10,10), drag to (20,10) and back to (10,10), and the release is not dragged.
void Pointer::release()
{
    // JUCE's release event still carries the button that went up.
    if (target != nullptr)
        target->mouseUp (eventFor (lastAt, leftButton, lastAt != pressedAt));

    // Clearing the target ends the gesture, so a second release sends nothing.
    target = nullptr;
}

juce::Component* Pointer::click (juce::Point<int> inRoot)
{
    // Press and release share the point, so the release is not flagged as dragged.
    auto* clicked = press (inRoot);
    release();
    return clicked;
}

juce::MouseEvent Pointer::eventFor (juce::Point<int> inRoot, juce::ModifierKeys buttons, bool dragged) const
{
    // Converts root coordinates into the target's own; callers reach this only with a non-null
    // target.
    const auto local = [this] (juce::Point<int> p) { return target->getLocalPoint (&root, p).toFloat(); };

    // The press position is the stored press point in the target's coordinates, so handlers
    // measure drag distance from where the press landed.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             local (inRoot),
             buttons,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             target.getComponent(),
             target.getComponent(),
             juce::Time::getCurrentTime(),
             local (pressedAt),
             pressTime,
             1,
             dragged };
}

//==============================================================================
RetainedImage& RetainedImage::installOn (juce::Component& component)
{
    auto* retained = new RetainedImage (component);
    // The component takes ownership of the new object, so the returned reference lasts only as
    // long as the component keeps it.
    component.setCachedComponentImage (retained);
    return *retained;
}

juce::Image RetainedImage::show()
{
    const auto bounds = owner.getLocalBounds();

    // With no image yet, after releaseResources, or after a resize, a fresh transparent image is
    // made with nothing marked valid, so all of it gets painted.
    if (image.isNull() || image.getBounds() != bounds)
    {
        image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true, juce::SoftwareImageType());
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics g (image);

        // Excluding every valid rectangle limits the fill and the paint to the invalidated areas,
        // so unchanged pixels keep what earlier calls painted.
        for (const auto& valid : validArea)
            g.excludeClipRegion (valid);

        // The black base under each repainted area makes the result opaque and wipes what was
        // drawn there before.
        g.fillAll (juce::Colours::black);
        // Paints the component and its children; the true flag ignores the component's alpha.
        owner.paintEntireComponent (g, true);
    }

    // After painting, the whole component counts as valid until the next invalidate.
    validArea = bounds;
    // Returns a copy, so later repaints do not change an image a test still holds.
    return image.createCopy();
}

// A paint from JUCE repaints any invalid area first.
void RetainedImage::paint (juce::Graphics& g) { g.drawImageAt (show(), 0, 0); }

bool RetainedImage::invalidateAll()
{
    validArea.clear();
    return true;
}

bool RetainedImage::invalidate (const juce::Rectangle<int>& area)
{
    // Only the given area becomes invalid; the rest keeps its pixels for the next show.
    validArea.subtract (area);
    return true;
}

// Dropping the image makes the next show rebuild and repaint everything.
void RetainedImage::releaseResources() { image = {}; }
} // namespace ViewRendering
