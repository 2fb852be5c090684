#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/** Reads a fuzzer's bytes front to back as little-endian fields; past the end
    every field reads as 0, so any input is a complete script. */
class FuzzInput
{
public:
    FuzzInput (const uint8_t* bytes, size_t size) noexcept : data (bytes), remaining (size) {}

    bool exhausted() const noexcept { return remaining == 0; }

    uint8_t byte() noexcept
    {
        if (remaining == 0)
            return 0;

        --remaining;
        return *data++;
    }

    uint16_t u16() noexcept { return (uint16_t) (byte() | (byte() << 8)); }

    uint32_t u32() noexcept { return (uint32_t) u16() | ((uint32_t) u16() << 16); }

    float floatBits() noexcept
    {
        const auto bits = u32();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** 0 to 1 inclusive. */
    float unit() noexcept { return (float) u16() / 65535.0f; }

private:
    const uint8_t* data;
    size_t remaining;
};
