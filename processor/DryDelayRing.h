#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>

/** One channel's dry-input history, read back delayed by the latency for the
    dry/wet mix. Lives inside the processor, so it owns no heap storage.

    Reading n samples delayed by d reaches back n + d samples, so callers keep
    n + d within size; the processor splits longer blocks to make sure.
*/
struct DryDelayRing
{
    static constexpr int size = 4096;
    static constexpr int mask = size - 1;

    std::array<float, size> ring {};
    int writeIndex = 0;

    void clear() noexcept
    {
        ring.fill (0.0f);
        writeIndex = 0;
    }

    void write (const float* samples, int numSamples) noexcept
    {
        jassert (numSamples >= 0 && numSamples <= size);
        const auto first = std::min (numSamples, size - writeIndex);
        std::copy (samples, samples + first, ring.begin() + writeIndex);
        std::copy (samples + first, samples + numSamples, ring.begin());
        writeIndex = (writeIndex + numSamples) & mask;
    }

    /** Overwrites out with the last numSamples samples written, delayed by delay. */
    void readDelayed (float* out, int numSamples, int delay) const noexcept
    {
        visitDelayed (numSamples,
                      delay,
                      [out] (const float* dry, int offset, int count) { std::copy (dry, dry + count, out + offset); });
    }

    /** inOut becomes (1 - wet) * delayed dry + wet * inOut, sample by sample. */
    void mixDelayed (float* inOut, int numSamples, int delay, float wet) const noexcept
    {
        const auto dryGain = 1.0f - wet;

        visitDelayed (numSamples,
                      delay,
                      [inOut, dryGain, wet] (const float* dry, int offset, int count)
                      {
                          auto* out = inOut + offset;

                          for (int i = 0; i < count; ++i)
                              out[i] = dryGain * dry[i] + wet * out[i];
                      });
    }

private:
    /** Hands the delayed samples over as at most two contiguous runs of the ring. */
    template <typename Function>
    void visitDelayed (int numSamples, int delay, Function&& function) const noexcept
    {
        jassert (numSamples >= 0 && numSamples + delay <= size);
        const auto start = (writeIndex - delay - numSamples) & mask;
        const auto first = std::min (numSamples, size - start);
        function (ring.data() + start, 0, first);
        function (ring.data(), first, numSamples - first);
    }
};
