/*
 * Computes a radix-2 DFT with twiddles e^(-2 pi i k / size) built once. forward and inverse both
 * copy into a complex buffer and share transform. The inverse conjugates each twiddle and divides
 * by size afterwards.
 */
#include "ReferenceFft.h"

#include <cassert>
#include <cmath>
#include <utility>

ReferenceFft::ReferenceFft (int transformSize) : size (transformSize)
{
    // Only powers of two from 2 up are allowed, because the bit reversal and the halving spans
    // need them.
    assert (size > 1 && (size & (size - 1)) == 0);
    const auto pi = std::acos (-1.0);

    for (int k = 0; k < size / 2; ++k)
        twiddles.push_back (std::polar (1.0, -2.0 * pi * k / size));
}

std::vector<std::complex<double>> ReferenceFft::forward (const std::vector<double>& signal) const
{
    // Reads only the first size samples, so signal must hold at least that many.
    std::vector<std::complex<double>> data (signal.begin(), signal.begin() + size);
    transform (data, false);
    data.resize ((size_t) size / 2 + 1);
    return data;
}

std::vector<double> ReferenceFft::inverse (const std::vector<std::complex<double>>& bins) const
{
    std::vector<std::complex<double>> data ((size_t) size);

    for (int k = 0; k <= size / 2; ++k)
        data[(size_t) k] = bins[(size_t) k];

    // The upper bins are the conjugates of the lower ones, which keeps the result real.
    for (int k = size / 2 + 1; k < size; ++k)
        data[(size_t) k] = std::conj (bins[(size_t) (size - k)]);

    // A real signal's transform has real DC and Nyquist bins.
    data[0] = data[0].real();
    data[(size_t) size / 2] = data[(size_t) size / 2].real();

    transform (data, true);

    std::vector<double> signal ((size_t) size);

    for (int n = 0; n < size; ++n)
        signal[(size_t) n] = data[(size_t) n].real() / size;

    return signal;
}

// Iterative Cooley-Tukey: bit-reversed order, then butterflies of growing span.
void ReferenceFft::transform (std::vector<std::complex<double>>& data, bool inverse) const
{
    // Keeps j as i bit-reversed by carrying from the top bit down: for size 8, i = 1, 2, 3 give j
    // = 4, 2, 6, so 1 swaps with 4 and 3 with 6.
    for (int i = 1, j = 0; i < size; ++i)
    {
        auto bit = size >> 1;

        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;

        j ^= bit;

        if (i < j)
            std::swap (data[(size_t) i], data[(size_t) j]);
    }

    for (int span = 1; span < size; span *= 2)
    {
        // A butterfly of span s needs e^(-2 pi i k / (2s)), which is twiddle k * size / (2s): with
        // size 8 and span 2, k = 0 and 1 read twiddles 0 and 2.
        const auto stride = size / (2 * span);

        for (int start = 0; start < size; start += 2 * span)
        {
            for (int k = 0; k < span; ++k)
            {
                auto w = twiddles[(size_t) (k * stride)];

                if (inverse)
                    w = std::conj (w);

                const auto a = data[(size_t) (start + k)];
                const auto b = data[(size_t) (start + k + span)] * w;
                data[(size_t) (start + k)] = a + b;
                data[(size_t) (start + k + span)] = a - b;
            }
        }
    }
}
