/*
 * Tests the in-place transform in three ways: against spectra known in closed form, against a
 * direct sum on random complex input, and on input it must refuse. The transform overwrites both
 * vectors, so whatever is needed from the input has to be computed or known before the call.
 */
#include "kobu/listening/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// The obviously correct O(N^2) sum the fast transform must agree with.
std::vector<std::complex<double>> slowDft (const std::vector<float>& re, const std::vector<float>& im)
{
    const std::size_t n = re.size();
    // The elements start at zero, which the += below relies on.
    std::vector<std::complex<double>> out (n);
    // The phase repeats every n steps, so k * t is reduced modulo n first to keep the angle within
    // one turn and the cosine and sine accurate. For n = 8, k = 3 and t = 5, 15 becomes 7.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t t = 0; t < n; ++t)
            out[k] += std::complex<double> (re[t], im[t])
                      * std::polar (1.0, -2.0 * kPi * static_cast<double> (k * t % n) / static_cast<double> (n));
    return out;
}

TEST (FftInPlace, ImpulseAndConstantGiveTheirTextbookSpectra)
{
    std::vector<float> re (16, 0.0f), im (16, 0.0f);
    // With only sample 0 set, each bin is 1 times a twiddle of 1, hence a flat spectrum with no
    // imaginary part.
    re[0] = 1.0f;
    kobu::fftInPlace (re, im);
    for (std::size_t k = 0; k < re.size(); ++k)
    {
        EXPECT_FLOAT_EQ (re[k], 1.0f) << k;
        EXPECT_FLOAT_EQ (im[k], 0.0f) << k;
    }

    std::vector<float> ones (1024, 1.0f), zeros (1024, 0.0f);
    kobu::fftInPlace (ones, zeros);
    EXPECT_FLOAT_EQ (ones[0], 1024.0f) << "no scaling";
    // The other bins cancel only up to float rounding, so their magnitude is held under a small
    // bound rather than compared with zero.
    for (std::size_t k = 1; k < ones.size(); ++k)
        ASSERT_LT (std::hypot (ones[k], zeros[k]), 1e-3f) << k;
}

TEST (FftInPlace, MatchesTheDirectSumOnRandomComplexInput)
{
    // The fixed seed repeats the same input on each run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (std::size_t n : { 2u, 8u, 64u, 1024u })
    {
        std::vector<float> re (n), im (n);
        for (std::size_t i = 0; i < n; ++i)
        {
            re[i] = u (rng);
            im[i] = u (rng);
        }
        // This must come before the transform, which replaces re and im with the spectrum.
        const auto expected = slowDft (re, im);
        kobu::fftInPlace (re, im);
        // Single-precision twiddles drift a little over the stages.
        const double tolerance = 1e-5 * static_cast<double> (n);
        // The tolerance grows with the size: about 0.01 at n = 1024, but only 0.00002 at n = 2.
        for (std::size_t k = 0; k < n; ++k)
        {
            ASSERT_NEAR (re[k], expected[k].real(), tolerance) << n << " bin " << k;
            ASSERT_NEAR (im[k], expected[k].imag(), tolerance) << n << " bin " << k;
        }
    }
}

TEST (FftInPlace, LeavesUnusableInputUntouched)
{
    struct Case
    {
        std::size_t reSize, imSize;
    };
    // In order: a length that is no power of two, parts of unequal length, and two sizes below the
    // minimum of 2.
    for (const auto c : { Case { 12, 12 }, Case { 8, 4 }, Case { 1, 1 }, Case { 0, 0 } })
    {
        // The two parts get different fill values, so mixing them up would show as well.
        std::vector<float> re (c.reSize, 0.5f), im (c.imSize, 0.25f);
        kobu::fftInPlace (re, im);
        EXPECT_EQ (re, std::vector<float> (c.reSize, 0.5f)) << c.reSize << "/" << c.imSize;
        EXPECT_EQ (im, std::vector<float> (c.imSize, 0.25f)) << c.reSize << "/" << c.imSize;
    }
}
} // namespace
