/*
 * Times the engine on synthetic audio: single analysis frames on one channel, whole stereo blocks
 * at 1x, 2x or 4x through cascaded half-band stages, and the oversampler alone next to JUCE's own.
 * Each benchmark builds a processor, sets its sample rates and channel states directly instead of
 * calling prepareToPlay, then drives processChannel. Input signals are fixed-seed noise, so every
 * run sees the same samples. The "min" statistic uses fastest, which keeps the quickest of the
 * repetitions.
 */
#include "DefaultSettings.h"
#include "Fastest.h"
#include "processor/HalfBandOversampler.h"
#include "processor/QuellonAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double hostRate = 48000.0;
constexpr int blockSize = 512;
// Every test signal is 64 hops long, and read positions wrap modulo this length, so a run can loop
// over it indefinitely.
constexpr int signalLength = 64 * ChannelState::hopSize;

std::vector<float> whiteNoise (unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> signal ((size_t) signalLength);
    for (auto& x : signal)
        x = noise (random);
    return signal;
}

// Low-passed noise under three steady tones: a handful of bins stand out.
std::vector<float> resonantMix (unsigned seed)
{
    auto signal = whiteNoise (seed);
    float lowPassed = 0.0f;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        // One-pole low-pass: each output moves 20% of the way toward the input sample.
        lowPassed += (signal[i] - lowPassed) * 0.2f;
        // Time in seconds at the host rate. It drives the 440, 2500 and 6100 Hz tones at
        // amplitudes of 0.2, 0.1 and 0.05.
        const auto t = (double) i / hostRate;
        signal[i] = lowPassed
                    + (float) (0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                               + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * 2500.0 * t)
                               + 0.05 * std::sin (2.0 * juce::MathConstants<double>::pi * 6100.0 * t));
    }
    return signal;
}

// Lowest threshold, deepest range, and a release so long that every bin
// touched once stays below unity gain: the most bins on the slow paths.
SuppressorSettings worstCaseSettings()
{
    SuppressorSettings settings;
    settings.sensitivity = 100.0f;
    settings.range = 24.0f;
    settings.selectivity = 100.0f;
    settings.crossoverFreq = 1500.0f;
    settings.attack = 0.1f;
    settings.release = 1000.0f;
    return settings;
}

int countBelowUnity (const std::vector<float>& gains)
{
    int count = 0;
    for (auto g : gains)
        count += g < 1.0f ? 1 : 0;
    return count;
}

// One call of a hop's worth of samples runs exactly one analysis frame, on
// channel 0, which also refreshes the display arrays.
void frame (benchmark::State& state, const std::vector<float>& input, const SuppressorSettings& settings)
{
    // Flushes denormals for the whole benchmark, so decaying filter and gain states do not fall
    // onto slow subnormal arithmetic.
    const juce::ScopedNoDenormals noDenormals;
    QuellonAudioProcessor processor;
    processor.hostSampleRate = hostRate;
    processor.processingSampleRate = hostRate;
    auto& channel = processor.channelStates[0];
    channel.prepare (hostRate);

    std::vector<float> output ((size_t) ChannelState::hopSize);
    size_t position = 0;
    const auto runOneFrame = [&]
    {
        processor.processChannel (channel, 0, input.data() + position, output.data(), ChannelState::hopSize, settings);
        // Because the input holds exactly 64 hops, the position returns to 0 after 64 frames.
        position = (position + (size_t) ChannelState::hopSize) % input.size();
    };

    // Sixteen untimed frames first, so the timed frames start from a running state rather than
    // from the freshly prepared one.
    for (int i = 0; i < 16; ++i)
        runOneFrame();

    for (auto _ : state)
    {
        runOneFrame();
        benchmark::DoNotOptimize (output.data());
    }

    // Read after the loop: the number of bins whose target gain, and whose smoothed gain, is still
    // below unity.
    state.counters["targetsReduced"] = countBelowUnity (channel.targetGain);
    state.counters["gainsReduced"] = countBelowUnity (channel.smoothedGain);
}

void frameWorstCase (benchmark::State& state) { frame (state, whiteNoise (1), worstCaseSettings()); }
void frameRealistic (benchmark::State& state) { frame (state, resonantMix (2), defaultSettings()); }

// Stereo 48 kHz through the engine as processBlock runs it, at 1x, 2x
// (one stage) or 4x (two cascaded stages). The counter is the CPU time
// spent per second of audio.
void realTime (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const auto factor = (int) state.range (0);
    const auto settings = defaultSettings();

    QuellonAudioProcessor processor;
    processor.hostSampleRate = hostRate;
    processor.processingSampleRate = hostRate;
    for (auto& channel : processor.channelStates)
        channel.prepare (hostRate);

    HalfBandOversampler stage1, stage2;
    stage1.prepare (2, blockSize);
    // The second stage takes the first stage's doubled output, so it is prepared for twice the
    // block length.
    stage2.prepare (2, 2 * blockSize);

    const std::array<std::vector<float>, 2> input { resonantMix (3), resonantMix (4) };
    std::array<std::vector<float>, 2> block { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::array<float*, 2> channels { block[0].data(), block[1].data() };
    // Views of stage 1's upsampled buffers, which the 2x path processes in place and the 4x path
    // feeds to stage 2.
    std::array<float*, 2> stage1Buffers { stage1.upBuffers[0].data(), stage1.upBuffers[1].data() };
    size_t position = 0;

    const auto runEngine = [&] (float* const* buffers, int numSamples, double rate)
    {
        // The engine is told the rate of the samples it is given, and the host rate is restored
        // afterwards.
        processor.processingSampleRate = rate;
        for (int c = 0; c < 2; ++c)
            processor.processChannel (
                processor.channelStates[(size_t) c], c, buffers[c], buffers[c], numSamples, settings);
        processor.processingSampleRate = hostRate;
    };

    for (auto _ : state)
    {
        for (size_t c = 0; c < 2; ++c)
            std::copy_n (input[c].begin() + (std::ptrdiff_t) position, blockSize, block[c].begin());
        position = (position + blockSize) % (size_t) signalLength;

        // Any factor other than 1 or 2 takes the 4x branch.
        if (factor == 1)
        {
            runEngine (channels.data(), blockSize, hostRate);
        }
        else if (factor == 2)
        {
            const auto up = stage1.processUp (channels.data(), blockSize);
            runEngine (stage1Buffers.data(), up, 2.0 * hostRate);
            stage1.processDown (channels.data(), blockSize);
        }
        else
        {
            const auto up1 = stage1.processUp (channels.data(), blockSize);
            const std::array<float*, 2> stage2Buffers { stage2.upBuffers[0].data(), stage2.upBuffers[1].data() };
            const auto up2 = stage2.processUp (stage1Buffers.data(), up1);
            runEngine (stage2Buffers.data(), up2, 4.0 * hostRate);
            // Downsampling undoes the stages in reverse order: stage 2 back into stage 1's
            // buffers, then stage 1 back into the block.
            stage2.processDown (stage1Buffers.data(), up1);
            stage1.processDown (channels.data(), blockSize);
        }

        benchmark::DoNotOptimize (block[0].data());
        benchmark::DoNotOptimize (block[1].data());
    }

    // Each iteration handles 512 / 48000 ≈ 10.7 ms of audio. The inverted rate is CPU time divided
    // by audio time, so a block that takes 1.07 ms reads as 0.1.
    state.counters["realTimeFactor"] = benchmark::Counter (
        blockSize / hostRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::array<std::vector<float>, 2> stereoNoise() { return { whiteNoise (5), whiteNoise (6) }; }

void oversamplerUpDown (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    HalfBandOversampler oversampler;
    oversampler.prepare (2, blockSize);

    auto signal = stereoNoise();
    const std::array<const float*, 2> inputs { signal[0].data(), signal[1].data() };
    // Inputs and outputs alias the same buffers, so each iteration runs up and down in place on
    // the previous iteration's result.
    const std::array<float*, 2> outputs { signal[0].data(), signal[1].data() };

    for (auto _ : state)
    {
        oversampler.processUp (inputs.data(), blockSize);
        oversampler.processDown (outputs.data(), blockSize);
        benchmark::DoNotOptimize (signal[0].data());
        benchmark::DoNotOptimize (signal[1].data());
    }

    // Two channels of 512 samples give 1024 input samples per iteration. The inverted rate reports
    // the time per input sample.
    state.counters["perInputSample"] = benchmark::Counter (
        2.0 * blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// JUCE's own 2x oversampler at its best quality, on the same block.
void juceOversamplerUpDown (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    using Oversampling = juce::dsp::Oversampling<float>;
    // Two channels, one factor-of-two stage, equiripple half-band FIR, maximum quality, no integer
    // latency.
    Oversampling oversampling (2, 1, Oversampling::filterHalfBandFIREquiripple, true, false);
    oversampling.initProcessing (blockSize);

    auto signal = stereoNoise();
    std::array<float*, 2> channels { signal[0].data(), signal[1].data() };
    juce::dsp::AudioBlock<float> block (channels.data(), 2, blockSize);

    for (auto _ : state)
    {
        // processSamplesUp returns the oversampled block. Its pointer is kept live so that the
        // upsampling is not optimised away.
        benchmark::DoNotOptimize (oversampling.processSamplesUp (block).getChannelPointer (0));
        oversampling.processSamplesDown (block);
        benchmark::DoNotOptimize (signal[0].data());
        benchmark::DoNotOptimize (signal[1].data());
    }

    state.counters["perInputSample"] = benchmark::Counter (
        2.0 * blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// The "min" statistic is only added when the benchmark is run with repetitions.
BENCHMARK (frameWorstCase)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastest);
BENCHMARK (frameRealistic)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastest);
BENCHMARK (oversamplerUpDown)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastest);
BENCHMARK (juceOversamplerUpDown)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastest);
BENCHMARK (realTime)
    ->ArgName ("factor")
    ->Arg (1)
    ->Arg (2)
    ->Arg (4)
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
