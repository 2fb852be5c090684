#pragma once

#include <complex>
#include <vector>

/** A plain radix-2 discrete Fourier transform in double precision, for the
    reference model: slow enough to trust, fast enough for a test table.
    Forward: X[k] = sum of x[n] e^(-2 pi i k n / size). Inverse: the real
    signal whose transform has the given bins 0 to size / 2 (the rest being
    their mirror image), scaled so that forward then inverse is the identity. */
class ReferenceFft
{
public:
    explicit ReferenceFft (int size);

    /** Bins 0 to size / 2 of a real signal of size samples. */
    std::vector<std::complex<double>> forward (const std::vector<double>& signal) const;

    /** The real signal of size samples whose bins 0 to size / 2 are given. */
    std::vector<double> inverse (const std::vector<std::complex<double>>& bins) const;

private:
    void transform (std::vector<std::complex<double>>& data, bool inverse) const;

    int size;
    std::vector<std::complex<double>> twiddles;
};
