#include "DefaultSettings.h"
#include "processor/ParameterIds.h"
#include "processor/QuellonAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
/** A second of noise with a few strong sines, so that the engine reduces bins. */
juce::AudioBuffer<float> makeInput (double sampleRate)
{
    juce::AudioBuffer<float> input (2, (int) sampleRate);
    juce::Random random (3);

    for (int c = 0; c < 2; ++c)
    {
        auto* x = input.getWritePointer (c);
        const auto step = juce::MathConstants<double>::twoPi * (c == 0 ? 2500.0 : 7300.0) / sampleRate;

        for (int j = 0; j < input.getNumSamples(); ++j)
            x[j] = 0.1f * (random.nextFloat() * 2.0f - 1.0f) + 0.4f * (float) std::sin (step * j);
    }

    return input;
}

/** Hands out consecutive blocks of the input, wrapping at its end. */
class BlockFeeder
{
public:
    BlockFeeder (double sampleRate, int blockSize) : input (makeInput (sampleRate)), block (2, blockSize) {}

    juce::AudioBuffer<float>& next()
    {
        const auto n = block.getNumSamples();

        if (position + n > input.getNumSamples())
            position = 0;

        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, n);

        position += n;
        return block;
    }

private:
    juce::AudioBuffer<float> input;
    juce::AudioBuffer<float> block;
    int position = 0;
};

void setRealTimeFactor (benchmark::State& state, int blockSize, double sampleRate)
{
    // Seconds of audio per second of processing.
    state.counters["realTimeFactor"] =
        benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void setPlain (QuellonAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** What the host hears of the processor: its processed mix, or one of the
    stretches in which the engine runs on unheard. */
enum Heard
{
    processed,
    ownBypass,
    hostBypass,
    allDry
};

/** Stereo processBlock at the default settings, at the rate, block size and
    oversampling choice of state's first three arguments, the host hearing
    what heard says. */
void runProcessBlock (benchmark::State& state, Heard heard)
{
    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    QuellonAudioProcessor processor;
    setPlain (processor, ParameterIds::oversampling, (float) state.range (2));
    setPlain (processor, ParameterIds::bypass, heard == ownBypass ? 1.0f : 0.0f);
    setPlain (processor, ParameterIds::dryWet, heard == allDry ? 0.0f : 100.0f);
    processor.prepareToPlay (sampleRate, blockSize);
    BlockFeeder feeder (sampleRate, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        auto& block = feeder.next();

        if (heard == hostBypass)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    setRealTimeFactor (state, blockSize, sampleRate);
}

void processBlock (benchmark::State& state) { runProcessBlock (state, processed); }

// Bypassed and all-dry blocks: the signal path runs on unheard, so that
// switching back is seamless, and costs what a processed block does.
void processBlockUnheard (benchmark::State& state) { runProcessBlock (state, (Heard) state.range (3)); }

// processBlock against the bare engine on the same audio, block by block, at 1x.
void processBlockOverEngine (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;

    const auto sampleRate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    QuellonAudioProcessor whole, engine;
    whole.prepareToPlay (sampleRate, blockSize);
    engine.prepareToPlay (sampleRate, blockSize);
    BlockFeeder wholeFeeder (sampleRate, blockSize), engineFeeder (sampleRate, blockSize);
    const auto settings = defaultSettings();
    juce::MidiBuffer midi;
    Clock::duration wholeTime {}, engineTime {};

    for (auto _ : state)
    {
        auto& wholeBlock = wholeFeeder.next();
        auto& engineBlock = engineFeeder.next();

        const auto start = Clock::now();
        whole.processBlock (wholeBlock, midi);
        const auto middle = Clock::now();

        for (int c = 0; c < 2; ++c)
        {
            auto* x = engineBlock.getWritePointer (c);
            engine.processChannel (engine.channelStates[(size_t) c], c, x, x, blockSize, settings);
        }

        wholeTime += middle - start;
        engineTime += Clock::now() - middle;
        benchmark::DoNotOptimize (wholeBlock.getReadPointer (0));
        benchmark::DoNotOptimize (engineBlock.getReadPointer (0));
    }

    state.counters["ratio"] = (double) wholeTime.count() / (double) engineTime.count();
}
} // namespace

BENCHMARK (processBlock)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 }, { 0, 1, 2 } })
    ->ArgNames ({ "rate", "block", "oversampling" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockUnheard)
    ->ArgsProduct ({ { 48000 }, { 64, 512 }, { 0, 1, 2 }, { ownBypass, hostBypass, allDry } })
    ->ArgNames ({ "rate", "block", "oversampling", "heard" })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockOverEngine)
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->ArgNames ({ "rate", "block" })
    ->Unit (benchmark::kMicrosecond);
