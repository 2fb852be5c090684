#include "Fastest.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
// One forward and one inverse 2048-point real transform through
// juce::dsp::FFT, for reference: the engine runs RealFft. Which engine JUCE
// picks depends on how juce_dsp was compiled into the executable: FFTW,
// planned in place and unaligned, or JUCE's own.
void juceFftPair (benchmark::State& state)
{
    constexpr int order = 11;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order));

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (size_t i = 0; i < (size_t) (1 << order); ++i)
        data[i] = noise (random);

    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), false);
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (juceFftPair)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastest);
