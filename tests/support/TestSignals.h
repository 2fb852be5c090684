#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Deterministic signals and measurements for driving the processor. */
namespace TestSignals
{
/** Uniform white noise in [-amplitude, amplitude], independent per channel. */
juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, juce::int64 seed);

/** Uniform white noise in [-amplitude, amplitude] as plain samples, the same
    sequence for the same seed on every platform. */
std::vector<float> noiseSamples (size_t length, float amplitude, unsigned seed);

void addSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate, float amplitude);

/** The level that the processor's meters compute: RMS in dB, floor -100. */
float levelDb (const float* samples, int numSamples);

/** Sample j of the input delayed by delay samples, 0 before the start. */
float delayedSample (const juce::AudioBuffer<float>& input, int channel, int j, int delay);

/** True when every sample of every channel is finite. */
bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace TestSignals
