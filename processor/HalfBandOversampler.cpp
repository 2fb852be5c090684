#include "HalfBandOversampler.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kaiserBeta = 9.0;
}

void HalfBandOversampler::prepare (int channels, int maximumBlock)
{
    numChannels = channels;
    maxBlock = maximumBlock;

    const auto numChannelsToKeep = (size_t) std::max (0, numChannels);
    const auto upSize = (size_t) std::max (0, 2 * maxBlock);

    upBuffers.resize (numChannelsToKeep);
    for (auto& buffer : upBuffers)
        buffer.assign (upSize, 0.0f);

    channelDelays.resize (numChannelsToKeep);
    for (auto& delays : channelDelays)
    {
        delays = {};
        delays.upDelay.assign ((size_t) (2 * halfLength), 0.0f);
        delays.downEvenDelay.assign ((size_t) (halfLength + 1), 0.0f);
        delays.downOddDelay.assign ((size_t) (2 * halfLength + 1), 0.0f);
    }

    lastUpCount = 0;
    designFilter();
    latency = halfLength;
}

void HalfBandOversampler::designFilter()
{
    const auto numTaps = 2 * halfLength;
    coefficients.resize ((size_t) numTaps);

    const auto i0Beta = besselI0 (kaiserBeta);
    const auto pi = 3.14159265358979323846;

    for (int i = 0; i < numTaps; ++i)
    {
        const auto d = (double) (2 * i + 1 - numTaps);
        const auto a = d * pi / 2.0;
        const auto sinc = std::sin (a) / a;
        const auto x = std::abs (d) / (double) numTaps;
        const auto window = besselI0 (kaiserBeta * std::sqrt (1.0 - x * x)) / i0Beta;
        coefficients[(size_t) i] = (float) (sinc * window);
    }

    double sum = 0.0;
    for (auto c : coefficients)
        sum += (double) c;
    sum *= 2.0;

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
    const auto ringSize = 2 * halfLength;
    const auto* h = coefficients.data();

    for (int c = 0; c < numChannels; ++c)
    {
        auto& d = channelDelays[(size_t) c];
        auto* out = upBuffers[(size_t) c].data();
        const auto* x = input[c];
        auto* ring = d.upDelay.data();

        for (int j = 0; j < count; ++j)
        {
            d.upPos = (d.upPos + 1) % ringSize;
            ring[d.upPos] = x[j];
            out[2 * j] = ring[(d.upPos + ringSize - halfLength) % ringSize];

            float acc = 0.0f;
            for (int k = 0; k < ringSize; ++k)
                acc += 2.0f * h[k] * ring[(d.upPos - k + ringSize) % ringSize];

            out[2 * j + 1] = acc;
        }
    }

    return lastUpCount;
}

int HalfBandOversampler::processDown (float* const* output, int n) noexcept
{
    if (numChannels <= 0)
        return n;

    const auto count = std::min (n, maxBlock);
    const auto evenSize = halfLength + 1;
    const auto oddSize = 2 * halfLength + 1;
    const auto numTaps = 2 * halfLength;
    const auto* h = coefficients.data();

    for (int c = 0; c < numChannels; ++c)
    {
        auto& d = channelDelays[(size_t) c];
        const auto* in = upBuffers[(size_t) c].data();
        auto* y = output[c];

        for (int j = 0; j < count; ++j)
        {
            d.downEvenPos = (d.downEvenPos + 1) % evenSize;
            d.downEvenDelay[(size_t) d.downEvenPos] = in[2 * j];
            d.downOddPos = (d.downOddPos + 1) % oddSize;
            d.downOddDelay[(size_t) d.downOddPos] = in[2 * j + 1];

            const auto centre = 0.5f * d.downEvenDelay[(size_t) ((d.downEvenPos + 1) % evenSize)];

            float acc = 0.0f;
            for (int k = 0; k < numTaps; ++k)
                acc += h[k] * d.downOddDelay[(size_t) ((d.downOddPos - 1 - k + 2 * oddSize) % oddSize)];

            y[j] = acc + centre;
        }
    }

    return n;
}
