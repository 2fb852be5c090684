/*
 * Tests a two-times oversampler whose half-band FIR is stored as its 48 odd-offset taps, with a
 * centre tap of 0.5 that is applied but not stored. processUp turns n samples per channel into 2n
 * in the oversampler's own upBuffers. processDown filters those same buffers back into the
 * caller's n samples, so the caller works on upBuffers at the higher rate between the two calls.
 * prepare sizes the buffers and delay rings and designs the taps; reset restarts the stream
 * without allocating. The tests check taps, frequency response, latency, a bit-exact match with a
 * plain per-sample form, edge block sizes and allocation-free processing.
 */
#include "processor/HalfBandOversampler.h"
#include "support/AllocationCounter.h"
#include "support/SineFit.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

namespace
{
using TestSignals::noiseSamples;
constexpr double pi = 3.14159265358979323846;
// The count of stored taps; the response helper and the plain form below treat it as the 48
// odd-offset taps.
constexpr int numTaps = HalfBandOversampler::numTaps;

// Unit amplitude, phase zero at n = 0.
std::vector<float> sine (size_t length, double cyclesPerSample)
{
    std::vector<float> signal (length);
    for (size_t n = 0; n < length; ++n)
        signal[n] = (float) std::sin (2.0 * pi * cyclesPerSample * (double) n);
    return signal;
}

/** One channel up-sampled in blocks of blockSize: all the up-sampled samples. */
std::vector<float> upsample (HalfBandOversampler& oversampler, const std::vector<float>& input, int blockSize)
{
    std::vector<float> output;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        // The last block is shorter when the length isn't a multiple of blockSize.
        const auto n = std::min (blockSize, (int) (input.size() - start));
        const float* channels[] = { input.data() + start };
        const auto produced = oversampler.processUp (channels, n);
        // Copies only the count processUp returns, which is 2n for this block.
        output.insert (output.end(), oversampler.upBuffers[0].begin(), oversampler.upBuffers[0].begin() + produced);
    }
    return output;
}

/** One channel of the higher rate down-sampled in blocks of blockSize outputs. */
std::vector<float> downsample (HalfBandOversampler& oversampler, const std::vector<float>& input, int blockSize)
{
    // Half the higher-rate length; an odd trailing sample is dropped.
    std::vector<float> output (input.size() / 2);
    for (size_t start = 0; start < output.size(); start += (size_t) blockSize)
    {
        const auto n = std::min (blockSize, (int) (output.size() - start));
        // processDown reads its input from upBuffers[0], not from a caller pointer, so each
        // block's 2n samples are copied there first.
        std::copy_n (input.begin() + (std::ptrdiff_t) (2 * start), 2 * n, oversampler.upBuffers[0].begin());
        float* channels[] = { output.data() + start };
        oversampler.processDown (channels, n);
    }
    return output;
}

/** Up then straight down again, in blocks of blockSize. */
std::vector<float> roundTrip (HalfBandOversampler& oversampler, const std::vector<float>& input, int blockSize)
{
    // The copy only sizes the output; every sample is overwritten block by block.
    auto output = input;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = std::min (blockSize, (int) (input.size() - start));
        const float* in[] = { input.data() + start };
        float* out[] = { output.data() + start };
        // Up and down alternate per block, so both directions' delay rings carry across block
        // edges.
        oversampler.processUp (in, n);
        oversampler.processDown (out, n);
    }
    return output;
}

HalfBandOversampler prepared (int channels, int maxBlock)
{
    HalfBandOversampler oversampler;
    oversampler.prepare (channels, maxBlock);
    return oversampler;
}

/** The whole 95-tap filter's response at f (cycles per sample of the higher
    rate): the centre tap of 0.5 and the 48 odd-offset taps, zero phase. */
double responseDb (const std::vector<float>& h, double f)
{
    // Starts from the unstored centre tap.
    double sum = 0.5;
    for (int i = 0; i < numTaps; ++i)
        sum += (double) h[(size_t) i] * std::cos (2.0 * pi * f * (double) (2 * i + 1 - numTaps));
    return 20.0 * std::log10 (std::abs (sum));
}

TEST (HalfBandOversampler, TapsAreThePublishedOnes)
{
    const auto oversampler = prepared (1, 64);
    const auto& h = oversampler.coefficients;

    ASSERT_EQ (h.size(), (size_t) numTaps);
    // Index 23 is offset -1, next to the centre; 22 is -3, 20 is -7 and 0 is -47.
    EXPECT_NEAR (h[23], 0.317727, 1e-6);
    EXPECT_NEAR (h[22], -0.104359, 1e-6);
    EXPECT_NEAR (h[20], -0.041532, 1e-6);
    EXPECT_NEAR (h[0], -1.2549e-5, 1e-9);

    // Symmetric taps give a linear-phase filter.
    for (size_t i = 0; i < h.size(); ++i)
        EXPECT_EQ (h[i], h[h.size() - 1 - i]) << i;

    // Odd taps summing to 0.5 plus the centre's 0.5 give unit gain at DC.
    EXPECT_NEAR (std::accumulate (h.begin(), h.end(), 0.0), 0.5, 1e-7);
    // Latency at the lower rate: the even outputs are the input 24 samples late (see the impulse
    // test).
    EXPECT_EQ (oversampler.latency, 24);
}

TEST (HalfBandOversampler, DesigningAgainGivesTheSameTaps)
{
    auto oversampler = prepared (1, 64);
    const auto first = oversampler.coefficients;
    // Re-running the design must give the same taps exactly.
    oversampler.designFilter();
    EXPECT_EQ (oversampler.coefficients, first);
}

TEST (HalfBandOversampler, BesselI0)
{
    // I0 (0) is exactly 1.
    EXPECT_EQ (HalfBandOversampler::besselI0 (0.0), 1.0);
    EXPECT_NEAR (HalfBandOversampler::besselI0 (1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR (HalfBandOversampler::besselI0 (9.0), 1093.588354511375, 1e-9);
}

TEST (HalfBandOversampler, FilterIsFlatThenAtLeast88DbDown)
{
    const auto h = prepared (1, 64).coefficients;

    // Flat within 0.0002 dB up to 0.2 of the higher rate, that is 0.4 of the lower.
    for (double f = 0.0; f <= 0.2; f += 0.001)
        EXPECT_NEAR (responseDb (h, f), 0.0, 0.0002) << f;

    // At 0.25 every odd-offset term is cos (odd · π / 2) = 0, so only the centre 0.5 remains: 20
    // log10 0.5 ≈ -6.02 dB.
    EXPECT_NEAR (responseDb (h, 0.25), -6.02, 0.01);

    // The stopband starts at 0.28 of the higher rate.
    for (double f = 0.28; f <= 0.5; f += 0.0005)
        EXPECT_LE (responseDb (h, f), -88.0) << f;
}

TEST (HalfBandOversampler, DcPassesWithGainOneBothWays)
{
    auto up = prepared (1, 256);
    const auto raised = upsample (up, std::vector<float> (512, 1.0f), 256);

    // Skips the first 2 · 48 = 96 outputs while the filter fills from zeros.
    for (size_t i = 2 * numTaps; i < raised.size(); ++i)
        EXPECT_NEAR (raised[i], 1.0f, 1e-6f) << i;

    auto down = prepared (1, 256);
    const auto lowered = downsample (down, std::vector<float> (1024, 1.0f), 256);

    // Skips the first 49 outputs, the down filter's fill-up.
    for (size_t i = numTaps + 1; i < lowered.size(); ++i)
        EXPECT_NEAR (lowered[i], 1.0f, 1e-6f) << i;
}

TEST (HalfBandOversampler, ImpulseAppearsOnTheEvenOutput24SamplesLater)
{
    auto oversampler = prepared (1, 64);
    std::vector<float> impulse (64, 0.0f);
    impulse[0] = 1.0f;

    const auto raised = upsample (oversampler, impulse, 64);

    // The even outputs carry the input delayed but unfiltered, so the impulse appears once as
    // exactly 1.0 at j = 24 and is zero elsewhere.
    for (size_t j = 0; j < impulse.size(); ++j)
        EXPECT_EQ (raised[2 * j], j == 24 ? 1.0f : 0.0f) << j;
}

struct PassbandCase
{
    // In cycles per sample at the lower rate.
    double cyclesPerSample; // of the lower rate
    double expectedDb;
    double toleranceDb;
};

class HalfBandRoundTrip : public ::testing::TestWithParam<PassbandCase>
{
};

// The pair delays by exactly 48 samples without phase error; gain flat to 0.4
// of the lower rate and slightly down at 0.45.
TEST_P (HalfBandRoundTrip, ReturnsTheSineDelayedBy48Samples)
{
    const auto& c = GetParam();
    auto oversampler = prepared (1, 256);
    const auto input = sine (8192, c.cyclesPerSample);
    const auto output = roundTrip (oversampler, input, 256);

    const auto omega = 2.0 * pi * c.cyclesPerSample;
    // The fit window starts at 1024, past the start-up transient.
    const auto in = SineFit::of (input, omega, 1024, 8192);
    const auto out = SineFit::of (output, omega, 1024, 8192);

    EXPECT_NEAR (out.db() - in.db(), c.expectedDb, c.toleranceDb);
    // The phase lag minus 48 samples' worth, wrapped into ±π, must be zero: 24 samples up plus 24
    // down.
    EXPECT_NEAR (std::remainder (in.phase - out.phase - 48.0 * omega, 2.0 * pi), 0.0, 1e-5);
}

INSTANTIATE_TEST_SUITE_P (Passband,
                          HalfBandRoundTrip,
                          ::testing::Values (PassbandCase { 0.01, 0.0, 0.001 },
                                             PassbandCase { 0.2, 0.0, 0.001 },
                                             PassbandCase { 0.4, 0.0, 0.001 },
                                             PassbandCase { 0.45, -0.04, 0.01 }));

TEST (HalfBandOversampler, RoundTripOfNoiseIsTheInputDelayedBy48Samples)
{
    // Low-passed noise stays inside the flat band, so the pair gives it back
    // once the filters are past the start of the stream.
    auto input = noiseSamples (8192, 1.0f, 5);
    // Two passes of one-pole smoothing with coefficient 0.05 keep the noise inside the flat band.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 1; i < input.size(); ++i)
            input[i] = input[i - 1] + (input[i] - input[i - 1]) * 0.05f;

    auto oversampler = prepared (1, 100);
    const auto output = roundTrip (oversampler, input, 100);

    // A sample early or late would be off by several percent of the peak.
    const auto peak = std::abs (
        *std::max_element (input.begin(), input.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));

    // Starts after 2 · 48 + 48 = 144 samples, when the fill-up of both filters is past.
    for (size_t j = 2 * numTaps + 48; j < input.size(); ++j)
        ASSERT_NEAR (output[j], input[j - 48], 1e-3f * peak) << j;
}

class HalfBandStopband : public ::testing::TestWithParam<double>
{
};

// An input tone at f of the lower rate leaves an image at 1 - f, that is at
// 0.5 - f / 2 of the higher rate, where the filter stops it.
TEST_P (HalfBandStopband, UpsamplingImagesAreAtLeast88DbDown)
{
    const auto f = GetParam();
    auto oversampler = prepared (1, 512);
    const auto raised = upsample (oversampler, sine (8192, f), 512);

    // A tone at f of the lower rate sits at f / 2 of the higher rate.
    const auto tone = SineFit::of (raised, 2.0 * pi * f / 2.0, 512, raised.size());
    const auto image = SineFit::of (raised, 2.0 * pi * (0.5 - f / 2.0), 512, raised.size());

    EXPECT_NEAR (tone.amplitude, 1.0, 0.01);
    EXPECT_LE (image.db() - tone.db(), -88.0);
}

// A tone at f of the higher rate above 0.28 folds down to 1 - 2f; it must
// come out at least 88 dB down.
TEST_P (HalfBandStopband, DownsamplingAliasesAreAtLeast88DbDown)
{
    // The parameter is mapped into the stopband. For 0.2, f = 0.4 of the higher rate, which folds
    // to 1 - 0.8 = 0.2 of the lower rate, back at the parameter.
    const auto f = 0.5 - GetParam() / 2.0;
    auto oversampler = prepared (1, 512);
    const auto lowered = downsample (oversampler, sine (16384, f), 512);

    const auto alias = SineFit::of (lowered, 2.0 * pi * (1.0 - 2.0 * f), 512, lowered.size());
    EXPECT_LE (alias.db(), -88.0);
}

INSTANTIATE_TEST_SUITE_P (ImagesFrom, HalfBandStopband, ::testing::Values (0.02, 0.2, 0.35, 0.44));

/** The oversampler's algorithm in its plain per-sample form over the same
    rings: what the vectorised filter must match bit for bit. */
struct PlainHalfBand
{
    // The 48 stored taps, copied from the oversampler under test.
    std::vector<float> h;
    // The up ring holds 48 inputs for the odd taps. The even ring's 25 slots give the centre path
    // a 24-sample delay, and the odd ring holds 49.
    std::vector<float> upRing = std::vector<float> (48), evenRing = std::vector<float> (25),
                       oddRing = std::vector<float> (49);
    int upPos = 0, evenPos = 0, oddPos = 0;

    void up (const float* x, float* out, int n)
    {
        for (int j = 0; j < n; ++j)
        {
            // The position advances before the write, so it always points at the newest sample.
            upPos = (upPos + 1) % 48;
            upRing[(size_t) upPos] = x[j];
            // The even output is the input 24 samples back, unfiltered.
            out[2 * j] = upRing[(size_t) ((upPos + 48 - 24) % 48)];

            float acc = 0.0f;
            for (int k = 0; k < 48; ++k)
                acc += 2.0f * h[(size_t) k] * upRing[(size_t) ((upPos - k + 48) % 48)];
            out[2 * j + 1] = acc;
        }
    }

    void down (const float* in, float* y, int n)
    {
        for (int j = 0; j < n; ++j)
        {
            evenPos = (evenPos + 1) % 25;
            evenRing[(size_t) evenPos] = in[2 * j];
            oddPos = (oddPos + 1) % 49;
            oddRing[(size_t) oddPos] = in[2 * j + 1];

            // With 25 slots, the slot after the newest is the oldest, 24 samples back, weighted by
            // the centre tap 0.5.
            const auto centre = 0.5f * evenRing[(size_t) ((evenPos + 1) % 25)];
            float acc = 0.0f;
            for (int k = 0; k < 48; ++k)
                acc += h[(size_t) k] * oddRing[(size_t) ((oddPos - 1 - k + 98) % 49)];
            y[j] = acc + centre;
        }
    }
};

class HalfBandBlockSizes : public ::testing::TestWithParam<int>
{
};

TEST_P (HalfBandBlockSizes, MatchesThePlainAlgorithmBitForBit)
{
    const auto maxBlock = GetParam();
    constexpr int channels = 2;
    auto oversampler = prepared (channels, maxBlock);
    // Both reference channels start from the oversampler's own taps, so a mismatch can only come
    // from the filtering.
    std::array<PlainHalfBand, channels> plain { PlainHalfBand { oversampler.coefficients },
                                                PlainHalfBand { oversampler.coefficients } };

    const std::array<std::vector<float>, channels> input { noiseSamples (6000, 1.0f, 1), noiseSamples (6000, 1.0f, 2) };
    std::array<std::vector<float>, channels> plainUp { std::vector<float> ((size_t) (2 * maxBlock)),
                                                       std::vector<float> ((size_t) (2 * maxBlock)) };
    std::vector<float> plainDown ((size_t) maxBlock);
    std::array<std::vector<float>, channels> down { std::vector<float> ((size_t) maxBlock),
                                                    std::vector<float> ((size_t) maxBlock) };
    // Seeded by maxBlock, so each instantiation replays a fixed sequence of block lengths.
    std::mt19937 random ((unsigned) maxBlock);

    for (size_t start = 0; start + (size_t) maxBlock <= input[0].size();)
    {
        // Lengths run from 0 to maxBlock inclusive, so empty and full blocks both occur.
        const auto n = (int) (random() % (unsigned) (maxBlock + 1));
        const float* in[] = { input[0].data() + start, input[1].data() + start };
        float* out[] = { down[0].data(), down[1].data() };

        ASSERT_EQ (oversampler.processUp (in, n), 2 * n);

        for (size_t c = 0; c < channels; ++c)
        {
            plain[c].up (in[c], plainUp[c].data(), n);
            ASSERT_EQ (
                std::memcmp (oversampler.upBuffers[c].data(), plainUp[c].data(), sizeof (float) * (size_t) (2 * n)), 0);

            // Something happens at the higher rate between the two directions.
            for (int i = 0; i < 2 * n; ++i)
                oversampler.upBuffers[c][(size_t) i] = plainUp[c][(size_t) i] *= 0.5f + (float) c;
        }

        ASSERT_EQ (oversampler.processDown (out, n), n);

        for (size_t c = 0; c < channels; ++c)
        {
            plain[c].down (plainUp[c].data(), plainDown.data(), n);
            ASSERT_EQ (std::memcmp (down[c].data(), plainDown.data(), sizeof (float) * (size_t) n), 0);
        }

        start += (size_t) n;
    }
}

INSTANTIATE_TEST_SUITE_P (MaximumBlocks, HalfBandBlockSizes, ::testing::Values (1, 31, 32, 33, 100, 512));

TEST (HalfBandOversampler, PrepareSizesAndClearsEverything)
{
    auto oversampler = prepared (2, 64);
    const auto noisy = noiseSamples (64, 1.0f, 3);
    const float* in[] = { noisy.data(), noisy.data() };
    std::vector<float> scratch (64);
    float* out[] = { scratch.data(), scratch.data() };
    // Leaves non-zero state behind so the re-prepare below must clear it.
    oversampler.processUp (in, 64);
    oversampler.processDown (out, 64);

    oversampler.prepare (3, 32);

    EXPECT_EQ (oversampler.numChannels, 3);
    EXPECT_EQ (oversampler.maxBlock, 32);
    EXPECT_EQ (oversampler.lastUpCount, 0);
    ASSERT_EQ (oversampler.upBuffers.size(), 3u);
    ASSERT_EQ (oversampler.channelDelays.size(), 3u);

    for (const auto& buffer : oversampler.upBuffers)
        EXPECT_EQ (buffer, std::vector<float> (64, 0.0f));

    for (const auto& d : oversampler.channelDelays)
    {
        EXPECT_EQ (d.upDelay, std::vector<float> (48, 0.0f));
        EXPECT_EQ (d.downEvenDelay, std::vector<float> (25, 0.0f));
        EXPECT_EQ (d.downOddDelay, std::vector<float> (49, 0.0f));
        EXPECT_EQ (d.upPos, 0);
        EXPECT_EQ (d.downEvenPos, 0);
        EXPECT_EQ (d.downOddPos, 0);
    }
}

/** A way to start a used oversampler's stream again; reset is what the
    processor does on the audio thread to a stage coming back into use, so it
    must make no heap call. */
struct Restart
{
    const char* name;
    void (*restart) (HalfBandOversampler&);
    bool onTheAudioThread;
};

// Lets gtest print the case name instead of raw bytes.
void PrintTo (const Restart& r, std::ostream* os) { *os << r.name; }

class HalfBandRestart : public ::testing::TestWithParam<Restart>
{
};

TEST_P (HalfBandRestart, TheStreamStartsAgainFromSilence)
{
    const auto input = noiseSamples (300, 1.0f, 4);
    auto fresh = prepared (1, 64);
    const auto expected = roundTrip (fresh, input, 64);

    auto reused = prepared (1, 64);
    // Different noise leaves the rings holding state unrelated to the expected run.
    roundTrip (reused, noiseSamples (300, 1.0f, 5), 64);
    // Created just before the restart so only heap calls from the restart itself are counted.
    const AllocationCounter allocations;
    GetParam().restart (reused);

    // Only reset is held to zero allocations; prepare may allocate.
    if (GetParam().onTheAudioThread)
    {
        EXPECT_EQ (allocations.count(), 0u);
    }

    // Exact equality: the restarted stream must match a fresh instance sample for sample.
    EXPECT_EQ (roundTrip (reused, input, 64), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Ways,
    HalfBandRestart,
    ::testing::Values (Restart { "PrepareAgain", [] (HalfBandOversampler& o) { o.prepare (1, 64); }, false },
                       Restart { "Reset", [] (HalfBandOversampler& o) { o.reset(); }, true }),
    [] (const ::testing::TestParamInfo<Restart>& p) { return std::string (p.param.name); });

TEST (HalfBandOversampler, NoChannelsTouchNothing)
{
    auto oversampler = prepared (0, 512);

    EXPECT_TRUE (oversampler.upBuffers.empty());
    EXPECT_TRUE (oversampler.channelDelays.empty());
    EXPECT_EQ (oversampler.coefficients.size(), (size_t) numTaps);
    EXPECT_EQ (oversampler.latency, 24);

    // With no channels, processUp still reports 2n and records it as lastUpCount, without touching
    // the null array.
    EXPECT_EQ (oversampler.processUp (nullptr, 64), 128);
    EXPECT_EQ (oversampler.lastUpCount, 128);
    EXPECT_EQ (oversampler.processDown (nullptr, 64), 64);
}

TEST (HalfBandOversampler, EmptyBlocksWriteNothing)
{
    auto oversampler = prepared (1, 8);
    std::vector<float> samples (8, 0.25f);
    const float* in[] = { samples.data() };
    float* out[] = { samples.data() };

    EXPECT_EQ (oversampler.processUp (in, 0), 0);
    // A negative length returns twice itself for up and itself for down, and writes nothing.
    EXPECT_EQ (oversampler.processUp (in, -3), -6);
    EXPECT_EQ (oversampler.processDown (out, 0), 0);
    EXPECT_EQ (oversampler.processDown (out, -3), -3);

    EXPECT_EQ (samples, std::vector<float> (8, 0.25f));
    // 16 = 2 · 8 for the prepared maximum of 8.
    EXPECT_EQ (oversampler.upBuffers[0], std::vector<float> (16, 0.0f));
    EXPECT_EQ (oversampler.channelDelays[0].upPos, 0);
    EXPECT_EQ (oversampler.channelDelays[0].downOddPos, 0);
}

// The caller never passes more than the prepared maximum; if it does, the
// oversampler handles the maximum and leaves the rest of the caller's block.
TEST (HalfBandOversampler, BlockAboveTheMaximumStaysInsideTheBuffers)
{
    auto oversampler = prepared (1, 64);
    const auto input = noiseSamples (100, 1.0f, 6);
    std::vector<float> output (100, 7.0f);
    const float* in[] = { input.data() };
    float* out[] = { output.data() };

    // The returned counts still follow the requested 100, even though only 64 are handled.
    EXPECT_EQ (oversampler.processUp (in, 100), 200);
    EXPECT_EQ (oversampler.processDown (out, 100), 100);

    // The buffer stays at 2 · 64 and does not grow.
    EXPECT_EQ (oversampler.upBuffers[0].size(), 128u);
    for (size_t j = 64; j < output.size(); ++j)
        EXPECT_EQ (output[j], 7.0f) << j;
}

TEST (HalfBandOversampler, ProcessingAllocatesNothing)
{
    auto oversampler = prepared (2, 512);
    const auto input = noiseSamples (512, 1.0f, 7);
    std::vector<float> output (512);
    const float* in[] = { input.data(), input.data() };
    float* out[] = { output.data(), output.data() };

    const AllocationCounter allocations;
    // Full, odd, single and empty blocks.
    for (const auto n : { 512, 77, 1, 0 })
    {
        oversampler.processUp (in, n);
        oversampler.processDown (out, n);
    }

    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace
