#include "Fastest.h"
#include "processor/RealFft.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <random>

namespace
{
constexpr int order = 11;
constexpr int size = 1 << order;
constexpr int numSpectrumFloats = 2 * (size / 2 + 1);

void fillWithNoise (float* data)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int i = 0; i < size; ++i)
        data[i] = noise (random);
}

// Every pair below ends with the 1/N scale, as juce::dsp::FFT's does, so
// that all of them do the same work and the data stay bounded.
void scaleBack (float* data) noexcept
{
    for (int i = 0; i < size; ++i)
        data[i] *= 1.0f / (float) size;
}

// A forward and an inverse 2048-point transform, as every analysis frame
// runs them.
void realFftPair (benchmark::State& state)
{
    RealFft fft (order);
    fillWithNoise (fft.getTimeData());

    for (auto _ : state)
    {
        fft.performForward();
        fft.performInverse();
        scaleBack (fft.getTimeData());
        benchmark::DoNotOptimize (fft.getTimeData());
        benchmark::ClobberMemory();
    }
}

/** FFTW's r2c and c2r plans for 2048 points on buffers from fftwf_malloc,
    in place or out of place, planned with the given rigour. */
struct DirectPlans
{
    DirectPlans (bool inPlace, unsigned rigour)
    {
        // Wisdom left by earlier plans (RealFft's own included) would make
        // FFTW take their plans instead of estimating or measuring afresh.
        fftwf_forget_wisdom();
        time = fftwf_alloc_real (numSpectrumFloats);
        spectrum = inPlace ? reinterpret_cast<fftwf_complex*> (time) : fftwf_alloc_complex (size / 2 + 1);
        forward = fftwf_plan_dft_r2c_1d (size, time, spectrum, rigour);
        inverse = fftwf_plan_dft_c2r_1d (size, spectrum, time, rigour);
        fftwf_forget_wisdom();
        fillWithNoise (time);
    }

    float* time;
    fftwf_complex* spectrum;
    fftwf_plan forward, inverse;
};

// The same pair on FFTW's plan API directly. Measured or patient planning
// takes seconds: each variant plans once per run.
template <bool inPlace, unsigned rigour>
void fftwPair (benchmark::State& state)
{
    static const DirectPlans plans (inPlace, rigour);

    for (auto _ : state)
    {
        fftwf_execute (plans.forward);
        fftwf_execute (plans.inverse);
        scaleBack (plans.time);
        benchmark::DoNotOptimize (plans.time);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (realFftPair)->Unit (benchmark::kMicrosecond)->ComputeStatistics ("min", fastest);
BENCHMARK_TEMPLATE (fftwPair, false, FFTW_ESTIMATE)
    ->Name ("fftwPair/outOfPlaceEstimate")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_TEMPLATE (fftwPair, false, FFTW_MEASURE)
    ->Name ("fftwPair/outOfPlaceMeasure")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_TEMPLATE (fftwPair, false, FFTW_PATIENT)
    ->Name ("fftwPair/outOfPlacePatient")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_TEMPLATE (fftwPair, true, FFTW_ESTIMATE)
    ->Name ("fftwPair/inPlaceEstimate")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
BENCHMARK_TEMPLATE (fftwPair, true, FFTW_MEASURE)
    ->Name ("fftwPair/inPlaceMeasure")
    ->Unit (benchmark::kMicrosecond)
    ->ComputeStatistics ("min", fastest);
