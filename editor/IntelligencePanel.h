#pragma once

#include "ResonancePeak.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The information strip: the clicked resonance (or a hint) on the left, the
    gain-reduction figures, load and latency on the right, the left one cut a
    space short of the right one. It keeps its own copy of the resonance, never
    a reference into the spectrum's peak list. */
class IntelligencePanel : public juce::Component
{
public:
    IntelligencePanel() = default;

    void paint (juce::Graphics&) override;

    std::optional<ResonancePeak> selectedPeak;
    float averageDb = 0.0f;
    float maximumDb = 0.0f;
    float cpuPercent = 0.0f;
    int latencySamples = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntelligencePanel)
};

/** The left text: "1234.57 Hz  |  -7.3 dB" for a resonance, otherwise the hint. */
juce::String selectedPeakText (const std::optional<ResonancePeak>&);

/** The right text: "Avg -3.2 dB   Max -3.2 dB   CPU 4.5%   Lat 2048 smp". */
juce::String figuresText (float averageDb, float maximumDb, float cpuPercent, int latencySamples);
