#pragma once

#include "ResonancePeak.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The spectrum view: the input curve, the suppressed area and one marker per
    resonance on a log frequency axis (20 Hz to Nyquist) and a -96..0 dB axis.
    Hovering a marker shows its tooltip; a left click hands it to onPeakClicked.

    It draws only what its owner writes into the public fields. The hovered
    marker is kept as a position in peaks, which the owner rebuilds and
    re-sorts every refresh; peaksChanged then finds it again where the pointer
    last was. A position past the end counts as nothing hovered. */
class InteractiveSpectrum : public juce::Component
{
public:
    InteractiveSpectrum();
    ~InteractiveSpectrum() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;

    /** Position in peaks of the marker under the pointer, -1 for none. */
    int getHoveredPeak() const noexcept { return hoveredPeak; }

    /** Call after rewriting peaks: finds the marker under the pointer's last
        position again, as the list's order may have changed. */
    void peaksChanged() noexcept;

    /** Called with the clicked marker; the reference dies with the call. */
    std::function<void (const ResonancePeak&)> onPeakClicked;

    // Both vectors hold numBins entries; whoever changes numBins resizes them.
    std::vector<float> smoothedInputDb;
    std::vector<float> smoothedReductionDb;
    double sampleRate = 44100.0;
    int numBins = 512;
    bool hasReduction = false;
    std::vector<ResonancePeak> peaks;

private:
    struct Plot;

    Plot plotArea() const noexcept;
    float frequencyToX (float frequencyHz, float left, float width) const;
    float binFrequency (int bin) const noexcept;
    int binOf (const ResonancePeak&) const noexcept;
    const ResonancePeak* findHoveredPeak() const noexcept;
    int peakNear (float x) const noexcept;
    bool pointerLeftOfView() const noexcept;
    void pointAt (juce::Point<float>);

    enum class BinOrder
    {
        ascendingFromNewSubPath,
        descendingContinuingPath
    };

    /** Adds a point per bin from 18 Hz up; returns how many were added. */
    template <typename LevelOfBin>
    int appendCurve (juce::Path&, const Plot&, BinOrder, LevelOfBin levelOfBin) const;

    void paintGrid (juce::Graphics&, const Plot&) const;
    void paintInputCurve (juce::Graphics&, const Plot&) const;
    void paintSuppressedArea (juce::Graphics&, const Plot&) const;
    void paintMarkers (juce::Graphics&, const Plot&) const;
    void paintLegend (juce::Graphics&) const;
    void paintTooltip (juce::Graphics&, const ResonancePeak&) const;

    float mouseX = -1.0f;
    float mouseY = -1.0f;
    bool dragging = false;
    int hoveredPeak = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InteractiveSpectrum)
};

/** A grid label: whole kilohertz with "k" from 1000 Hz up ("22k"), else whole hertz. */
juce::String frequencyLabelText (float frequencyHz);

/** A line of the frequency grid and the text of its label, empty where no
    label is drawn. */
struct FrequencyGridLine
{
    float frequencyHz;
    float x;
    juce::String label;
};

/** The grid lines between 20 Hz and Nyquist on an axis of plotWidth pixels
    from x = 8 in a view 8 pixels wider on each side, labels measured in
    labelFont. The Nyquist line is not among them: it is always drawn, at the
    axis' right end, its label moved left where the view would cut it. */
std::vector<FrequencyGridLine> frequencyGridLines (double sampleRate, float plotWidth, const juce::Font& labelFont);

/** The hover tooltip's box for the pointer at mouse in a view of viewWidth by
    viewHeight: inside the view wherever the pointer is. */
juce::Rectangle<float> tooltipBox (juce::Point<float> mouse, float viewWidth, float viewHeight);

/** The hover tooltip, e.g. "1.23 kHz  |  -5.4 dB" or "456.789 Hz  |  -3.0 dB". */
juce::String peakTooltipText (const ResonancePeak&);
