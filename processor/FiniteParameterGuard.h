#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** Keeps a processor's parameters at finite values. A host's broken automation
    lane or script may send NaN or an infinity, which JUCE's parameters take as
    they come (NaN stays NaN, an infinity becomes an end of the range). The
    guard hears the value with the parameter's other listeners and sets the
    parameter back to the last finite value it held, before any its default,
    telling every listener; so the parameter never keeps the value, and
    neither the audio nor a saved state nor an editor opened later sees it.

    JUCE calls a parameter's listeners newest first: the value tree, which
    listened before the guard, only ever reads the finite value, and an
    editor's attachments, which listen after it, hear the bad value and then
    the finite one. */
class FiniteParameterGuard : private juce::AudioProcessorParameter::Listener
{
public:
    /** Guards every parameter the processor has now. */
    explicit FiniteParameterGuard (juce::AudioProcessor&);
    ~FiniteParameterGuard() override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    // Normalised, one per parameter; each is touched only under its
    // parameter's listener lock, on whichever thread set the value.
    std::vector<float> lastFiniteValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteParameterGuard)
};
