#pragma once

#include <array>

/** One channel's dry-input history, read back delayed by the latency for the
    dry/wet mix. Lives inside the processor, so it owns no heap storage. */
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
};
