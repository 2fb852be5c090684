#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{
// juce::dsp::FFT takes the best engine compiled in and falls back to its own,
// many times slower, without a word. Only FFTW itself, planned as JUCE plans
// it (in place, estimated, unaligned), reproduces FFTW's spectrum bit for bit;
// JUCE's own engine differs in most bins.
TEST (FftEngine, JuceFftRunsOnFftw)
{
    constexpr int order = 11;
    constexpr int size = 1 << order;
    std::vector<float> viaJuce (2 * size), viaFftw (2 * size);

    const auto plan = fftwf_plan_dft_r2c_1d (
        size, viaFftw.data(), reinterpret_cast<fftwf_complex*> (viaFftw.data()), FFTW_ESTIMATE | FFTW_UNALIGNED);
    ASSERT_NE (plan, nullptr);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (size_t i = 0; i < size; ++i)
        viaJuce[i] = viaFftw[i] = noise (random);

    fftwf_execute (plan);
    fftwf_destroy_plan (plan);

    juce::dsp::FFT (order).performRealOnlyForwardTransform (viaJuce.data(), true);

    EXPECT_EQ (std::memcmp (viaJuce.data(), viaFftw.data(), (size + 2) * sizeof (float)), 0);
}
} // namespace
