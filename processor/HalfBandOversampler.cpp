#include "HalfBandOversampler.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double kaiserBeta = 9.0;
constexpr int numTaps = HalfBandOversampler::numTaps;

/** out[j] = the sum over k of taps[k] * x[j + numTaps - 1 - k], k in increasing
    order, for j below count: x holds numTaps - 1 samples of history before
    the first new one. Blocks of outputs are summed side by side, each in its
    own accumulator, so the loop vectorises across outputs while every sum
    keeps its order. A block of 32 is wide enough that the compiler
    vectorises the accumulators rather than the tap loop. */
void filterTaps (const float* taps, const float* x, float* out, int count) noexcept
{
    constexpr int lanes = 32;
    int j = 0;

    for (; j + lanes <= count; j += lanes)
    {
        std::array<float, lanes> acc {};

        for (int k = 0; k < numTaps; ++k)
        {
            const auto tap = taps[k];
            const auto* newest = x + j + numTaps - 1 - k;

            for (int l = 0; l < lanes; ++l)
                acc[(size_t) l] += tap * newest[l];
        }

        std::copy (acc.begin(), acc.end(), out + j);
    }

    for (; j < count; ++j)
    {
        float acc = 0.0f;

        for (int k = 0; k < numTaps; ++k)
            acc += taps[k] * x[j + numTaps - 1 - k];

        out[j] = acc;
    }
}

/** Copies the newest length entries of a ring, oldest first. */
void unrollRing (const std::vector<float>& ring, int newestPos, int length, float* dest) noexcept
{
    const auto size = (int) ring.size();

    for (int i = 0; i < length; ++i)
        dest[i] = ring[(size_t) ((newestPos - (length - 1) + i + size) % size)];
}

/** Refills a ring from the end of an unrolled history whose last entry is the
    newest, and returns the new newest position after advanced steps. */
int rollRing (std::vector<float>& ring, int newestPos, int advanced, const float* historyEnd) noexcept
{
    const auto size = (int) ring.size();
    const auto newPos = (newestPos + advanced) % size;

    for (int i = 0; i < size; ++i)
        ring[(size_t) ((newPos - i + size) % size)] = historyEnd[-1 - i];

    return newPos;
}
} // namespace

void HalfBandOversampler::prepare (int channels, int maximumBlock)
{
    numChannels = channels;
    maxBlock = maximumBlock;

    const auto numChannelsToKeep = (size_t) std::max (0, numChannels);
    const auto blockSize = (size_t) std::max (0, maxBlock);

    upBuffers.resize (numChannelsToKeep);
    for (auto& buffer : upBuffers)
        buffer.assign (2 * blockSize, 0.0f);

    channelDelays.resize (numChannelsToKeep);
    for (auto& delays : channelDelays)
    {
        delays.upDelay.resize (upRingSize);
        delays.downEvenDelay.resize (evenRingSize);
        delays.downOddDelay.resize (oddRingSize);
    }
    reset();

    tapHistory.assign (numTaps + blockSize, 0.0f);
    centreHistory.assign (filterHalfLength + blockSize, 0.0f);

    lastUpCount = 0;
    designFilter();
    latency = halfLength;
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& delays : channelDelays)
    {
        std::fill (delays.upDelay.begin(), delays.upDelay.end(), 0.0f);
        std::fill (delays.downEvenDelay.begin(), delays.downEvenDelay.end(), 0.0f);
        std::fill (delays.downOddDelay.begin(), delays.downOddDelay.end(), 0.0f);
        delays.upPos = 0;
        delays.downEvenPos = 0;
        delays.downOddPos = 0;
    }
}

void HalfBandOversampler::designFilter()
{
    coefficients.resize (numTaps);

    const auto i0Beta = besselI0 (kaiserBeta);

    for (int i = 0; i < numTaps; ++i)
    {
        const auto d = (double) (2 * i + 1 - numTaps);
        const auto a = d * juce::MathConstants<double>::pi / 2.0;
        const auto sinc = std::sin (a) / a;
        const auto x = std::abs (d) / (double) numTaps;
        const auto window = besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) / i0Beta;
        coefficients[(size_t) i] = (float) (sinc * window);
    }

    double sum = 0.0;
    for (auto c : coefficients)
        sum += (double) c;
    sum *= 2.0;

    // With the centre tap of 0.5 the whole filter then has unity gain at DC.
    for (auto& c : coefficients)
        c = (float) ((double) c / sum);

    latency = halfLength;
}

double HalfBandOversampler::besselI0 (double x) noexcept
{
    const auto y = x * x;
    double sum = 1.0;
    double term = 1.0;

    for (int k = 1; k <= 31; ++k)
    {
        term = (y / ((double) k * 4.0 * (double) k)) * term;
        sum += term;

        if (term < sum * 1e-18)
            break;
    }

    return sum;
}

int HalfBandOversampler::processUp (const float* const* input, int n) noexcept
{
    lastUpCount = 2 * n;

    if (numChannels <= 0)
        return lastUpCount;

    // A block above the prepared maximum is cut to it: nothing past the
    // buffers is ever read or written.
    const auto count = std::min (n, maxBlock);

    if (count <= 0)
        return lastUpCount;

    // The odd phase carries the interpolation gain of 2; doubling is exact.
    std::array<float, numTaps> upTaps;
    for (size_t k = 0; k < upTaps.size(); ++k)
        upTaps[k] = 2.0f * coefficients[k];

    auto* history = tapHistory.data();
    const auto* newSamples = history + numTaps - 1;

    for (int c = 0; c < numChannels; ++c)
    {
        auto& d = channelDelays[(size_t) c];
        auto* out = upBuffers[(size_t) c].data();

        unrollRing (d.upDelay, d.upPos, numTaps - 1, history);
        std::copy_n (input[c], count, history + numTaps - 1);

        // The odd phase goes to the buffer's upper half first; interleaving
        // from the front then never overwrites an odd output not yet moved.
        filterTaps (upTaps.data(), history, out + count, count);

        for (int j = 0; j < count; ++j)
        {
            out[2 * j] = newSamples[j - filterHalfLength];
            out[2 * j + 1] = out[count + j];
        }

        d.upPos = rollRing (d.upDelay, d.upPos, count, newSamples + count);
    }

    return lastUpCount;
}

int HalfBandOversampler::processDown (float* const* output, int n) noexcept
{
    if (numChannels <= 0)
        return n;

    const auto count = std::min (n, maxBlock);

    if (count <= 0)
        return n;

    auto* odd = tapHistory.data();
    auto* even = centreHistory.data();

    for (int c = 0; c < numChannels; ++c)
    {
        auto& d = channelDelays[(size_t) c];
        const auto* in = upBuffers[(size_t) c].data();
        auto* y = output[c];

        // The odd sample stored at a step is not used until the next one.
        unrollRing (d.downOddDelay, d.downOddPos, numTaps, odd);
        unrollRing (d.downEvenDelay, d.downEvenPos, filterHalfLength, even);

        for (int j = 0; j < count; ++j)
        {
            even[filterHalfLength + j] = in[2 * j];
            odd[numTaps + j] = in[2 * j + 1];
        }

        filterTaps (coefficients.data(), odd, y, count);

        for (int j = 0; j < count; ++j)
            y[j] = y[j] + 0.5f * even[j];

        d.downOddPos = rollRing (d.downOddDelay, d.downOddPos, count, odd + numTaps + count);
        d.downEvenPos = rollRing (d.downEvenDelay, d.downEvenPos, count, even + filterHalfLength + count);
    }

    return n;
}
