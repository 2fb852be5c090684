// Drives processBlock with a script read from the fuzzer's bytes: parameter
// changes, to values from 0 to 1 or to NaN, infinities, denormals and huge or
// arbitrary floats as a broken automation lane may send, blocks of any size up
// to four times the announced maximum filled with ordinary audio sprinkled
// with such floats, re-preparations and releases. Every output sample must be
// finite, and once ordinary audio has run for a while the output must be back
// within +12 dB of the input's peak.

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "processor/QuellonAudioProcessor.h"
#include "support/ProcessorHelpers.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{
constexpr std::array<double, 6> sampleRates { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 22050.0 };
constexpr std::array<float, 6> amplitudes { 1.0e-6f, 1.0e-3f, 0.1f, 0.5f, 1.0f, 4.0f };
constexpr int largestBlock = 4 * 4096;
// Enough for a few frames of the script to run; more only slows the fuzzer.
constexpr int maxScriptSamples = 1 << 14;

float specialValue (FuzzInput& input)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();

    switch (input.byte() % 10)
    {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return inf;
        case 2:
            return -inf;
        case 3:
            return 1.0e-40f;
        case 4:
            return -std::numeric_limits<float>::denorm_min();
        case 5:
            return 1.0e30f;
        case 6:
            return -1.0e30f;
        case 7:
            return std::numeric_limits<float>::max();
        case 8:
            return -std::numeric_limits<float>::max();
        default:
            return input.floatBits();
    }
}

void fillOrdinary (juce::AudioBuffer<float>& buffer, int numSamples, int kind, float amplitude, juce::Random& random)
{
    for (int c = 0; c < 2; ++c)
    {
        auto* samples = buffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            switch (kind)
            {
                case 0:
                    samples[i] = 0.0f;
                    break;
                case 1:
                    samples[i] = amplitude * (2.0f * random.nextFloat() - 1.0f);
                    break;
                case 2:
                    samples[i] = amplitude * std::sin (0.05f * (float) (i + 7 * c));
                    break;
                case 3:
                    samples[i] = c == 0 ? amplitude : -amplitude;
                    break;
                default:
                    samples[i] = (i % 97) == 0 ? amplitude : 0.0f;
                    break;
            }
        }
    }
}

struct Session
{
    QuellonAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, largestBlock };
    juce::MidiBuffer midi;
    juce::Random random { 1234 };
    int maxBlock = 512;

    void prepare (FuzzInput& input)
    {
        const auto rate = sampleRates[input.byte() % sampleRates.size()];
        maxBlock = 1 + input.u16() % 4096;
        processor.prepareToPlay (rate, maxBlock);
    }

    juce::AudioProcessorParameter& pickParameter (FuzzInput& input)
    {
        const auto& parameters = processor.getParameters();
        return *parameters[input.byte() % parameters.size()];
    }

    void setParameter (FuzzInput& input) { pickParameter (input).setValueNotifyingHost (input.unit()); }

    /** As JUCE's VST3 client passes on whatever a host's automation sends. */
    void setParameterToSpecialValue (FuzzInput& input)
    {
        auto& parameter = pickParameter (input);
        setAsVst3ClientDoes (parameter, specialValue (input));
    }

    int processScriptedBlock (FuzzInput& input)
    {
        const auto numSamples = juce::jmin (largestBlock, input.u16() % (4 * maxBlock + 1));
        const auto kind = input.byte() % 5;
        const auto amplitude = amplitudes[input.byte() % amplitudes.size()];
        fillOrdinary (buffer, numSamples, kind, amplitude, random);

        for (int count = input.byte() % 32; --count >= 0 && numSamples > 0;)
        {
            const auto channel = input.byte() % 2;
            const auto position = input.u16() % numSamples;
            buffer.setSample (channel, position, specialValue (input));
        }

        process (numSamples);
        return numSamples;
    }

    void process (int numSamples)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, numSamples);
        processor.processBlock (block, midi);
        requireFiniteOutput (block, 2, numSamples);
    }

    /** Ordinary noise for longer than the latency, the dry ring and a
        frame: whatever came before must have washed out by then. */
    void requireRecovery()
    {
        constexpr float peak = 0.5f;
        constexpr int settleSamples = 2048 + 4096 + 1024;
        constexpr int checkedSamples = 2048;
        const auto blockSize = juce::jmin (maxBlock, 512);

        for (int done = 0; done < settleSamples + checkedSamples; done += blockSize)
        {
            fillOrdinary (buffer, blockSize, 1, peak, random);
            process (blockSize);

            if (done >= settleSamples)
                for (int c = 0; c < 2; ++c)
                    if (buffer.getMagnitude (c, 0, blockSize) > 4.0f * peak)
                        failFuzz ("ordinary audio after the script comes out more than 12 dB above its peak");
        }
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzInput input (data, size);
    Session session;
    session.prepare (input);

    for (int samples = 0; ! input.exhausted() && samples < maxScriptSamples;)
    {
        switch (input.byte() % 8)
        {
            case 0:
            case 1:
                session.setParameter (input);
                break;
            case 2:
                session.setParameterToSpecialValue (input);
                break;
            case 6:
                session.prepare (input);
                break;
            case 7:
                session.processor.releaseResources();
                break;
            default:
                samples += session.processScriptedBlock (input);
                break;
        }
    }

    session.requireRecovery();
    return 0;
}
