#pragma once

#include <cmath>
#include <cstdint>

/** A deterministic stereo test signal, sample by sample: noise from a fixed
    generator plus two strong narrow sines per channel. Header-only, so that
    programs built without the plug-in's code (the VST3 host test) and with
    it compute exactly the same samples. */
namespace ReferenceSignal
{
inline float sample (int channel, int64_t index, double sampleRate)
{
    // A hash of (channel, index), so any sample can be made on its own.
    auto x = (uint64_t) index * (uint64_t) 0x9E3779B97F4A7C15ull
             + (uint64_t) (channel + 1) * (uint64_t) 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 31)) * (uint64_t) 0x94D049BB133111EBull;
    x ^= x >> 29;
    const auto noise = (float) ((double) (x >> 11) / 9007199254740992.0 * 2.0 - 1.0);

    const auto t = (double) index / sampleRate;
    const auto f1 = channel == 0 ? 1830.0 : 2410.0;
    const auto f2 = channel == 0 ? 5220.0 : 7110.0;
    const auto twoPi = 6.283185307179586;
    return 0.1f * noise + (float) (0.3 * std::sin (twoPi * f1 * t) + 0.2 * std::sin (twoPi * f2 * t));
}
} // namespace ReferenceSignal
