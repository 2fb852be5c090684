#include "InteractiveSpectrum.h"

#include "Fonts.h"
#include "Palette.h"

#include <cmath>

namespace
{
constexpr float plotLeft = 8.0f;
constexpr float plotTop = 6.0f;
constexpr float labelStripHeight = 16.0f;
constexpr float minimumDb = -96.0f;
constexpr float lowestFrequency = 20.0f;
// Bins down to here are drawn; those below 20 Hz land on the left edge.
constexpr float lowestDrawnFrequency = 18.0f;
constexpr float hoverDistance = 20.0f;
constexpr int minimumBinsForCurves = 4;

const float gridFrequencies[] { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
const float gridLevels[] { 0.0f, -12.0f, -24.0f, -36.0f, -48.0f, -60.0f, -72.0f, -84.0f };

juce::PathStrokeType curveStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
}

/** How a curve layer is painted: the area under it filled with a vertical
    gradient of the colour, from topAlpha at gradientTopShare of the level span
    above the floor line down to 0.02 at the floor, then the line stroked
    twice, wide and faint, then narrow and bright. */
struct CurveStyle
{
    struct Stroke
    {
        float alpha, width;
    };

    juce::Colour colour;
    float gradientTopShare, topAlpha;
    Stroke wide, narrow;
};

CurveStyle inputCurveStyle() { return { Palette::accent, 0.5f, 0.15f, { 0.3f, 1.8f }, { 0.65f, 0.8f } }; }
CurveStyle suppressedCurveStyle() { return { Palette::gold, 0.3f, 0.2f, { 0.55f, 1.2f }, { 0.8f, 0.6f } }; }

void paintCurveLayer (juce::Graphics& g,
                      const juce::Path& area,
                      const juce::Path& line,
                      const CurveStyle& style,
                      float left,
                      float floorY,
                      float span)
{
    g.setGradientFill ({ style.colour.withAlpha (style.topAlpha),
                         left,
                         floorY - span * style.gradientTopShare,
                         style.colour.withAlpha (0.02f),
                         left,
                         floorY,
                         false });
    g.fillPath (area);

    for (const auto& stroke : { style.wide, style.narrow })
    {
        g.setColour (style.colour.withAlpha (stroke.alpha));
        g.strokePath (line, curveStroke (stroke.width));
    }
}

// Labels sit in boxes snapped to whole pixels.
juce::Rectangle<float> frequencyLabelBox (float x, float plotBottom)
{
    return { (float) (int) (x - 14.0f), (float) (int) (plotBottom - 13.0f), 28.0f, 12.0f };
}

// The horizontal extent of a label's text as drawn centred in its box.
juce::Range<float> textSpan (const juce::String& text, float x, const juce::Font& font)
{
    const auto centre = frequencyLabelBox (x, 0.0f).getCentreX();
    const auto halfWidth = font.getStringWidthFloat (text) * 0.5f;
    return { centre - halfWidth, centre + halfWidth };
}

// Where the Nyquist label is centred: on the axis' right end, or as many
// whole pixels left of it as keep its text inside the view, which ends a
// plot margin past the axis.
float nyquistLabelX (const juce::String& text, float axisRight, const juce::Font& font)
{
    const auto overhang = textSpan (text, axisRight, font).getEnd() - (axisRight + plotLeft);
    return axisRight - std::ceil (juce::jmax (overhang, 0.0f));
}

// The log axis from 20 Hz at left to Nyquist at left + width; frequencies
// outside that range land on its ends.
float axisX (float frequencyHz, float left, float width, double sampleRate)
{
    const auto nyquist = (float) (sampleRate * 0.5);
    const auto clamped = frequencyHz < lowestFrequency ? lowestFrequency : juce::jmin (frequencyHz, nyquist);
    return left + width * std::log (clamped / lowestFrequency) / std::log (nyquist / lowestFrequency);
}
} // namespace

struct InteractiveSpectrum::Plot
{
    float width, height, right, bottom;
    float floorY, span; // the -96 dB line and the pixels from there up to 0 dB

    float levelToY (float db) const noexcept
    {
        return floorY - ((juce::jlimit (minimumDb, 0.0f, db) - minimumDb) / -minimumDb) * span;
    }
};

InteractiveSpectrum::InteractiveSpectrum()
{
    // The rounded corners leave the editor's painting visible.
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    smoothedInputDb.assign ((size_t) numBins, 0.0f);
    smoothedReductionDb.assign ((size_t) numBins, 0.0f);
}

InteractiveSpectrum::~InteractiveSpectrum() = default;

InteractiveSpectrum::Plot InteractiveSpectrum::plotArea() const noexcept
{
    const auto width = juce::jmax ((float) getWidth() - 16.0f, 0.0f);
    const auto height = juce::jmax ((float) getHeight() - 12.0f, 0.0f);
    const auto bottom = plotTop + height;
    return { width, height, plotLeft + width, bottom, bottom - labelStripHeight, height - labelStripHeight };
}

float InteractiveSpectrum::frequencyToX (float frequencyHz, float left, float width) const
{
    return axisX (frequencyHz, left, width, sampleRate);
}

float InteractiveSpectrum::binFrequency (int bin) const noexcept
{
    return (float) bin * (float) sampleRate / (float) (2 * numBins - 2);
}

int InteractiveSpectrum::binOf (const ResonancePeak& peak) const noexcept
{
    const auto bin = (int) (peak.frequencyHz * (float) (2 * numBins - 2) / (float) sampleRate);
    return juce::jlimit (0, numBins - 1, bin);
}

const ResonancePeak* InteractiveSpectrum::findHoveredPeak() const noexcept
{
    if (hoveredPeak < 0 || hoveredPeak >= (int) peaks.size())
        return nullptr;

    return &peaks[(size_t) hoveredPeak];
}

int InteractiveSpectrum::peakNear (float x) const noexcept
{
    // Only the horizontal distance counts; the earlier marker wins a tie.
    auto nearest = -1;
    auto best = hoverDistance;
    const auto width = plotArea().width;

    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto distance = std::abs (frequencyToX (peaks[i].frequencyHz, plotLeft, width) - x);

        if (distance < best)
        {
            best = distance;
            nearest = (int) i;
        }
    }

    return nearest;
}

// Left of the view, where an exit puts the pointer (at -1), no marker counts
// as under it and no tooltip is drawn.
bool InteractiveSpectrum::pointerLeftOfView() const noexcept { return mouseX < 0.0f; }

void InteractiveSpectrum::pointAt (juce::Point<float> position)
{
    mouseX = position.x;
    mouseY = position.y;
    hoveredPeak = peakNear (mouseX);
    repaint();
}

void InteractiveSpectrum::peaksChanged() noexcept { hoveredPeak = pointerLeftOfView() ? -1 : peakNear (mouseX); }

template <typename LevelOfBin>
int InteractiveSpectrum::appendCurve (juce::Path& path, const Plot& plot, BinOrder order, LevelOfBin levelOfBin) const
{
    const auto ascending = order == BinOrder::ascendingFromNewSubPath;
    int numPoints = 0;

    for (int i = 0; i < numBins; ++i)
    {
        const auto bin = ascending ? i : numBins - 1 - i;
        const auto frequency = binFrequency (bin);

        if (frequency < lowestDrawnFrequency)
            continue;

        const juce::Point<float> point { frequencyToX (frequency, plotLeft, plot.width),
                                         plot.levelToY (levelOfBin ((size_t) bin)) };

        if (numPoints++ == 0 && ascending)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    return numPoints;
}

void InteractiveSpectrum::paint (juce::Graphics& g)
{
    const auto plot = plotArea();

    g.setColour (Palette::background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 10.0f);

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (plotLeft, plotTop, plot.width, plot.height, 8.0f);

    paintGrid (g, plot);

    const auto curvesDrawable = numBins >= minimumBinsForCurves;

    if (curvesDrawable && ! smoothedInputDb.empty())
        paintInputCurve (g, plot);

    if (curvesDrawable && hasReduction && ! smoothedInputDb.empty() && ! smoothedReductionDb.empty())
        paintSuppressedArea (g, plot);

    if (! smoothedInputDb.empty())
        paintMarkers (g, plot);

    paintLegend (g);

    if (const auto* peak = findHoveredPeak(); peak != nullptr && ! pointerLeftOfView())
        paintTooltip (g, *peak);
}

void InteractiveSpectrum::paintGrid (juce::Graphics& g, const Plot& plot) const
{
    const auto font = Fonts::plain (9.0f);
    g.setFont (font);

    for (const auto& line : frequencyGridLines (sampleRate, plot.width, font))
    {
        g.setColour (Palette::line.withAlpha (0.3f));
        g.drawLine (line.x, plotTop, line.x, plot.bottom, 0.5f);
        g.setColour (Palette::dimText.withAlpha (0.6f));
        g.drawText (line.label, frequencyLabelBox (line.x, plot.bottom), juce::Justification::centred, false);
    }

    // Nyquist is always drawn, at the axis' right end.
    const auto nyquist = (float) (sampleRate * 0.5);
    g.setColour (Palette::line.withAlpha (0.55f));
    g.drawLine (plot.right, plotTop, plot.right, plot.bottom, 0.8f);
    const auto nyquistText = frequencyLabelText (nyquist);
    g.setColour (Palette::dimText.withAlpha (0.8f));
    g.drawText (nyquistText,
                frequencyLabelBox (nyquistLabelX (nyquistText, plot.right, font), plot.bottom),
                juce::Justification::centred,
                false);

    for (const auto level : gridLevels)
    {
        const auto y = plot.levelToY (level);
        const auto isTop = level == 0.0f;

        g.setColour (Palette::line.withAlpha (isTop ? 0.4f : 0.18f));
        g.drawLine (plotLeft, y, plot.right, y, isTop ? 0.8f : 0.5f);
        g.setColour (Palette::dimText.withAlpha (0.7f));
        g.drawText (juce::String ((int) level),
                    juce::Rectangle<float> (12.0f, (float) (int) (y - 7.0f), 30.0f, 12.0f),
                    juce::Justification::centredLeft,
                    false);
    }
}

void InteractiveSpectrum::paintInputCurve (juce::Graphics& g, const Plot& plot) const
{
    juce::Path curve;
    if (appendCurve (
            curve, plot, BinOrder::ascendingFromNewSubPath, [this] (size_t bin) { return smoothedInputDb[bin]; })
        == 0)
        return;

    auto fill = curve;
    fill.lineTo (plot.right, plot.floorY);
    fill.lineTo (plotLeft, plot.floorY);
    fill.closeSubPath();

    paintCurveLayer (g, fill, curve, inputCurveStyle(), plotLeft, plot.floorY, plot.span);
}

void InteractiveSpectrum::paintSuppressedArea (juce::Graphics& g, const Plot& plot) const
{
    const auto inputLevel = [this] (size_t bin) { return smoothedInputDb[bin]; };
    const auto suppressedLevel = [this] (size_t bin) { return smoothedInputDb[bin] - smoothedReductionDb[bin]; };

    juce::Path suppressed;
    if (appendCurve (suppressed, plot, BinOrder::ascendingFromNewSubPath, suppressedLevel) == 0)
        return;

    juce::Path area;
    appendCurve (area, plot, BinOrder::ascendingFromNewSubPath, inputLevel);
    appendCurve (area, plot, BinOrder::descendingContinuingPath, suppressedLevel);
    area.closeSubPath();

    paintCurveLayer (g, area, suppressed, suppressedCurveStyle(), plotLeft, plot.floorY, plot.span);
}

void InteractiveSpectrum::paintMarkers (juce::Graphics& g, const Plot& plot) const
{
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto& peak = peaks[i];
        const auto hovered = (int) i == hoveredPeak;

        // The marker sits the peak's depth below the input level of its bin.
        const auto x = frequencyToX (peak.frequencyHz, plotLeft, plot.width);
        const auto y = plot.levelToY (smoothedInputDb[(size_t) binOf (peak)] - peak.depthDb);

        const auto glowRadius = hovered ? 16.0f : 10.0f;
        g.setColour (Palette::gold.withAlpha (hovered ? 0.4f : 0.22f));
        g.fillEllipse (x - glowRadius, y - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius);

        const auto half = hovered ? 7.0f : 4.5f;
        juce::Path diamond;
        diamond.startNewSubPath (x, y - half);
        diamond.lineTo (x + half, y);
        diamond.lineTo (x, y + half);
        diamond.lineTo (x - half, y);
        diamond.closeSubPath();
        g.setColour (Palette::gold.withAlpha (hovered ? 1.0f : 0.85f));
        g.fillPath (diamond);

        g.setColour (juce::Colours::white.withAlpha (hovered ? 0.9f : 0.6f));
        g.fillEllipse (x - 1.0f, y - 1.0f, 2.0f, 2.0f);
    }
}

void InteractiveSpectrum::paintLegend (juce::Graphics& g) const
{
    g.setFont (Fonts::plain (8.0f));

    g.setColour (Palette::accent.withAlpha (0.7f));
    g.fillEllipse (14.0f, 11.0f, 4.0f, 4.0f);
    g.setColour (Palette::dimText.withAlpha (0.5f));
    g.drawText ("INPUT", juce::Rectangle<float> (22.0f, 8.0f, 28.0f, 10.0f), juce::Justification::left, false);

    g.setColour (Palette::gold.withAlpha (0.7f));
    g.fillEllipse (56.0f, 11.0f, 4.0f, 4.0f);
    g.setColour (Palette::dimText.withAlpha (0.5f));
    g.drawText ("SUPPRESS", juce::Rectangle<float> (64.0f, 8.0f, 48.0f, 10.0f), juce::Justification::left, false);
}

void InteractiveSpectrum::paintTooltip (juce::Graphics& g, const ResonancePeak& peak) const
{
    const auto box = tooltipBox ({ mouseX, mouseY }, (float) getWidth(), (float) getHeight());

    g.setColour (Palette::panel.withAlpha (0.92f));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (Palette::line);
    g.drawRoundedRectangle (box, 4.0f, 0.5f);

    g.setFont (Fonts::bold (11.0f));
    g.setColour (Palette::text);
    g.drawText (peakTooltipText (peak), box, juce::Justification::centred, false);
}

void InteractiveSpectrum::mouseMove (const juce::MouseEvent& event) { pointAt (event.position); }

void InteractiveSpectrum::mouseExit (const juce::MouseEvent&)
{
    mouseX = -1.0f;
    mouseY = -1.0f;
    hoveredPeak = -1;
    dragging = false;
    repaint();
}

void InteractiveSpectrum::mouseDown (const juce::MouseEvent& event)
{
    // The marker under the press itself: a press can come with no move before it.
    pointAt (event.position);
    const auto* peak = findHoveredPeak();

    if (event.mods.isLeftButtonDown() && peak != nullptr && onPeakClicked)
    {
        onPeakClicked (*peak);
        return;
    }

    dragging = true;
}

void InteractiveSpectrum::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    mouseX = event.position.x;
    mouseY = event.position.y;
    repaint();
}

void InteractiveSpectrum::mouseUp (const juce::MouseEvent&) { dragging = false; }

void InteractiveSpectrum::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    // Repaint only; the wheel is deliberately not passed on to the parent.
    repaint();
}

juce::String frequencyLabelText (float frequencyHz)
{
    if (frequencyHz >= 1000.0f)
        return juce::String ((int) (frequencyHz / 1000.0f)) + "k";

    return juce::String ((int) frequencyHz);
}

juce::String peakTooltipText (const ResonancePeak& peak)
{
    // Below 1 kHz the stream's default format: six significant digits.
    const auto frequency = peak.frequencyHz >= 1000.0f ? juce::String (peak.frequencyHz / 1000.0f, 2) + " kHz"
                                                       : juce::String (peak.frequencyHz, 0) + " Hz";
    return frequency + "  |  -" + juce::String (peak.depthDb, 1) + " dB";
}

std::vector<FrequencyGridLine> frequencyGridLines (double sampleRate, float plotWidth, const juce::Font& labelFont)
{
    // Labels less than a space apart read as one text.
    const auto labelGap = labelFont.getStringWidthFloat (" ");
    const auto nyquist = (float) (sampleRate * 0.5);
    const auto nyquistLabel = frequencyLabelText (nyquist);
    const auto nyquistText =
        textSpan (nyquistLabel, nyquistLabelX (nyquistLabel, plotLeft + plotWidth, labelFont), labelFont);
    std::vector<FrequencyGridLine> lines;

    // Above Nyquist the axis clamps every frequency onto its right end.
    for (const auto frequency : gridFrequencies)
    {
        if (! (frequency < nyquist))
            break;

        const auto x = axisX (frequency, plotLeft, plotWidth, sampleRate);
        auto label = frequencyLabelText (frequency);

        if (textSpan (label, x, labelFont).getEnd() + labelGap > nyquistText.getStart())
            label.clear();

        lines.push_back ({ frequency, x, label });
    }

    return lines;
}

juce::Rectangle<float> tooltipBox (juce::Point<float> mouse, float viewWidth, float viewHeight)
{
    constexpr float boxWidth = 160.0f;
    constexpr float boxHeight = 22.0f;
    constexpr float margin = 4.0f;
    constexpr float gapToPointer = 12.0f;

    // Centred on the pointer, kept inside the view sideways.
    const auto centredLeft = mouse.x - boxWidth * 0.5f;
    const auto left = centredLeft < margin ? margin : juce::jmin (centredLeft, viewWidth - boxWidth - margin);

    // Above the pointer where it fits, else below it: the loudest
    // resonances sit at the top of the plot. Kept inside the view also
    // while a drag takes the pointer out of it.
    const auto above = mouse.y - gapToPointer - boxHeight;
    const auto top = above >= 0.0f ? above : mouse.y + gapToPointer;
    return { left, juce::jmax (juce::jmin (top, viewHeight - boxHeight), 0.0f), boxWidth, boxHeight };
}
