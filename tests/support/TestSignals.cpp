/*
 * Builds deterministic test signals and the measurements that tests compare against: noise buffers
 * seeded through JUCE, noise vectors seeded through the standard library, added sines, RMS level
 * in dB, delayed reads and a finiteness check. Each function stands alone and keeps no state
 * between calls.
 */
#include "TestSignals.h"

#include <cmath>
#include <random>

namespace TestSignals
{
juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    // All channels draw in turn from one generator, so channel 1 continues the sequence after
    // channel 0 instead of repeating it.
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int j = 0; j < numSamples; ++j)
            buffer.setSample (c, j, (random.nextFloat() * 2.0f - 1.0f) * amplitude);

    return buffer;
}

std::vector<float> noiseSamples (size_t length, float amplitude, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> signal (length);
    for (auto& x : signal)
        x = uniform (random);
    return signal;
}

void addSine (juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate, float amplitude)
{
    const auto step = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    auto* x = buffer.getWritePointer (channel);

    // The phase is zero at sample 0 of every call, and the sine is added to what the channel
    // already holds.
    for (int j = 0; j < buffer.getNumSamples(); ++j)
        x[j] += amplitude * (float) std::sin (step * (double) j);
}

float levelDb (const float* samples, int numSamples)
{
    float sum = 0.0f;

    for (int j = 0; j < numSamples; ++j)
        sum += samples[j] * samples[j];

    // With no samples the quotient is 0/0, a NaN, which fails the rms > 0 test and gives the
    // floor. Example: RMS 0.001 gives -60 dB, and a constant 1.0 gives 0 dB.
    const auto rms = std::sqrt (sum / (float) numSamples);
    return rms > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (rms)) : -100.0f;
}

float delayedSample (const juce::AudioBuffer<float>& input, int channel, int j, int delay)
{
    return j >= delay ? input.getSample (channel, j - delay) : 0.0f;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            if (! std::isfinite (buffer.getSample (c, j)))
                return false;

    return true;
}
} // namespace TestSignals
