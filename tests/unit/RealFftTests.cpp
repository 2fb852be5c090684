#include "processor/RealFft.h"
#include "support/ReferenceFft.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using TestSignals::noiseSamples;
constexpr int order = 11;
constexpr int size = 1 << order;
constexpr int numBins = size / 2 + 1;
constexpr double pi = 3.14159265358979323846;

using Spectrum = std::vector<std::complex<double>>;

Spectrum forward (RealFft& fft, const std::vector<float>& x)
{
    std::copy (x.begin(), x.end(), fft.getTimeData());
    fft.performForward();

    Spectrum bins (numBins);
    const auto* data = fft.getSpectrumData();
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = { data[2 * k], data[2 * k + 1] };
    return bins;
}

void expectSpectrumNear (const Spectrum& actual, const Spectrum& expected, double tolerance)
{
    for (size_t k = 0; k < expected.size(); ++k)
    {
        ASSERT_NEAR (actual[k].real(), expected[k].real(), tolerance) << "bin " << k;
        ASSERT_NEAR (actual[k].imag(), expected[k].imag(), tolerance) << "bin " << k;
    }
}

//==============================================================================
struct KnownSignal
{
    const char* name;
    std::function<double (int n)> sample;
    std::function<std::complex<double> (int k)> bin;
};

class RealFftKnownSignal : public ::testing::TestWithParam<KnownSignal>
{
};

// Spectra worked out by hand; every bin from DC to Nyquist is checked.
TEST_P (RealFftKnownSignal, ForwardGivesTheSpectrumWorkedOutByHand)
{
    std::vector<float> x (size);
    for (int n = 0; n < size; ++n)
        x[(size_t) n] = (float) GetParam().sample (n);

    Spectrum expected (numBins);
    for (int k = 0; k < numBins; ++k)
        expected[(size_t) k] = GetParam().bin (k);

    RealFft fft (order);
    expectSpectrumNear (forward (fft, x), expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P (
    Signals,
    RealFftKnownSignal,
    ::testing::Values (
        // A constant c: N c at DC.
        KnownSignal { "constant", [] (int) { return 0.25; }, [] (int k) { return k == 0 ? 512.0 : 0.0; } },
        // An impulse at n0: e^(-2 pi i k n0 / N), magnitude 1 in every bin.
        KnownSignal { "impulseAt3",
                      [] (int n) { return n == 3 ? 1.0 : 0.0; },
                      [] (int k) { return std::polar (1.0, -2.0 * pi * 3.0 * k / size); } },
        // A cos (2 pi k0 n / N): N a / 2 at k0, the real part only.
        KnownSignal { "cosineOnBin40",
                      [] (int n) { return 0.5 * std::cos (2.0 * pi * 40.0 * n / size); },
                      [] (int k) { return k == 40 ? 512.0 : 0.0; } },
        // a sin (2 pi k0 n / N): -N a / 2 at k0, the imaginary part only.
        KnownSignal { "sineOnBin613",
                      [] (int n) { return 0.25 * std::sin (2.0 * pi * 613.0 * n / size); },
                      [] (int k) { return k == 613 ? std::complex<double> (0.0, -256.0) : 0.0; } },
        // Alternating signs: all of it at Nyquist.
        KnownSignal { "alternating",
                      [] (int n) { return n % 2 == 0 ? 1.0 : -1.0; },
                      [] (int k) { return k == size / 2 ? (double) size : 0.0; } }),
    [] (const auto& p) { return std::string (p.param.name); });

TEST (RealFft, ForwardMatchesADoublePrecisionTransformOnNoise)
{
    const auto x = noiseSamples ((size_t) size, 1.0f, 1);
    RealFft fft (order);

    // Bins of noise are about 26 in magnitude; float rounding leaves ~1e-5.
    expectSpectrumNear (forward (fft, x), ReferenceFft (size).forward ({ x.begin(), x.end() }), 2e-4);
}

// One bin set in the spectrum gives a cosine of the bin's frequency, its
// amplitude and phase from the bin and N times larger than the forward
// transform would have it: a + ib at 0 < k0 < N/2 gives
// 2 (a cos (2 pi k0 n / N) - b sin (2 pi k0 n / N)); DC and Nyquist give a
// and a (-1)^n, their imaginary parts unused.
TEST (RealFft, InverseOfOneBinIsTheUnscaledCosine)
{
    struct Case
    {
        int bin;
        float re, im;
    };

    RealFft fft (order);
    for (const auto c :
         { Case { 0, 0.5f, 7.0f }, Case { 5, 0.25f, -0.75f }, Case { 1000, -1.0f, 0.5f }, Case { 1024, 2.0f, 9.0f } })
    {
        auto* bins = fft.getSpectrumData();
        std::fill_n (bins, 2 * numBins, 0.0f);
        bins[2 * c.bin] = c.re;
        bins[2 * c.bin + 1] = c.im;
        fft.performInverse();

        const auto edge = c.bin == 0 || c.bin == size / 2;
        for (int n = 0; n < size; ++n)
        {
            const auto phase = 2.0 * pi * (double) ((c.bin * n) % size) / size;
            const auto expected =
                edge ? c.re * std::cos (phase) : 2.0 * (c.re * std::cos (phase) - c.im * std::sin (phase));
            ASSERT_NEAR (fft.getTimeData()[n], expected, 1e-5) << "bin " << c.bin << " sample " << n;
        }
    }
}

TEST (RealFft, ForwardThenInverseGivesNTimesTheInput)
{
    const auto x = noiseSamples ((size_t) size, 1.0f, 2);
    RealFft fft (order);
    forward (fft, x);
    ASSERT_TRUE (std::equal (x.begin(), x.end(), fft.getTimeData())) << "the forward transform keeps its input";
    fft.performInverse();

    for (int n = 0; n < size; ++n)
        ASSERT_NEAR (fft.getTimeData()[n] / (float) size, x[(size_t) n], 2e-6f) << n;
}

// Hosts make instances on several threads at once; every one must plan the
// same transforms, and so give the same bits.
TEST (RealFft, InstancesMadeOnManyThreadsGiveIdenticalBits)
{
    const auto x = noiseSamples ((size_t) size, 1.0f, 3);

    const auto transformPair = [&x]
    {
        RealFft fft (order);
        std::copy (x.begin(), x.end(), fft.getTimeData());
        fft.performForward();
        std::vector<float> result (fft.getSpectrumData(), fft.getSpectrumData() + 2 * numBins);
        fft.performInverse();
        result.insert (result.end(), fft.getTimeData(), fft.getTimeData() + size);
        return result;
    };

    const auto reference = transformPair();

    constexpr int numThreads = 8;
    constexpr int instancesPerThread = 16;
    std::vector<std::vector<float>> results (numThreads * instancesPerThread);
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int i = 0; i < instancesPerThread; ++i)
                    results[(size_t) (t * instancesPerThread + i)] = transformPair();
            });

    for (auto& thread : threads)
        thread.join();

    for (const auto& result : results)
    {
        ASSERT_EQ (result.size(), reference.size());
        EXPECT_EQ (std::memcmp (result.data(), reference.data(), reference.size() * sizeof (float)), 0);
    }
}

TEST (RealFft, SizeAndAlignedBuffers)
{
    RealFft fft (order);
    EXPECT_EQ (fft.getSize(), size);

    // FFTW's SIMD code needs 16-byte alignment; fftwf_malloc gives at least that.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (fft.getTimeData()) % 16, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (fft.getSpectrumData()) % 16, 0u);
}
} // namespace
