#pragma once

#include <vector>

namespace kobu
{
/** Forward discrete Fourier transform in place, X[k] = sum x[n] e^(-2 pi i k n / N),
    unscaled: an iterative radix-2 decimation in time (bit reversal, then
    butterflies whose twiddle advances by multiplication in single precision).

    `re` and `im` hold the real and imaginary parts; N is the length of `re`.
    Both must have that length and N must be a power of two; any other input
    is left untouched. Allocates nothing; safe on any thread. */
void fftInPlace (std::vector<float>& re, std::vector<float>& im) noexcept;
} // namespace kobu
