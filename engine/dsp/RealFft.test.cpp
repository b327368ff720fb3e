/*
 * Compares the packed real transform with a direct Fourier sum in double, checks that the inverse
 * brings the input back times the size, and builds transforms on eight threads at once. Input is
 * seeded noise, so each run sees the same samples. In the packed layout bin 0's imaginary slot
 * carries the Nyquist value, which the tests treat apart from the other bins.
 */
#include "kobu/dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (rng);
    return v;
}

TEST (RealFft, ForwardMatchesASlowDftInThePackedLayout)
{
    for (const int n : { 8, 64, 4096 })
    {
        SCOPED_TRACE (n);
        kobu::dsp::RealFft fft (n);
        const auto x = noise (n, 7u + (unsigned) n);
        std::vector<float> re ((size_t) n / 2), im ((size_t) n / 2);
        fft.forward (x.data(), re.data(), im.data());
        std::vector<int> bins;
        // The direct sum costs n steps per bin, so at 4096 just every 97th bin is checked: 0, 97
        // and so on to 2037. The last two bins, 2047 and 2048, are added below because the packing
        // changes there; for small sizes they are merely checked twice.
        for (int k = 0; k <= n / 2; k += (n > 64 ? 97 : 1))
            bins.push_back (k);
        for (const int k : { n / 2 - 1, n / 2 })
            bins.push_back (k);
        for (const int k : bins)
        {
            std::complex<double> want;
            // Taking k x t modulo n keeps the angle within one turn, where the sine and cosine
            // lose less precision.
            for (int t = 0; t < n; ++t)
                want
                    += (double) x[(size_t) t] * std::polar (1.0, -2.0 * kPi * (double) ((int64_t) k * t % n) / n);
            // The sums grow with the size, so the tolerance does too: 0.0008 for 8 points and
            // about 0.41 for 4096.
            const double tol = 1e-4 * n;
            if (k == n / 2)
            {
                EXPECT_NEAR (im[0], want.real(), tol) << "Nyquist in bin 0's imaginary slot";
                // re and im hold n / 2 values, so index n / 2 must not reach the checks below.
                continue;
            }
            EXPECT_NEAR (re[(size_t) k], want.real(), tol) << k;
            if (k > 0)
            {
                EXPECT_NEAR (im[(size_t) k], want.imag(), tol) << k;
            }
        }
    }
}

TEST (RealFft, InverseUndoesForwardTimesTheSize)
{
    constexpr int n = 4096;
    kobu::dsp::RealFft fft (n);
    const auto x = noise (n, 3);
    std::vector<float> re (n / 2), im (n / 2), back (n);
    fft.forward (x.data(), re.data(), im.data());
    fft.inverse (re.data(), im.data(), back.data());
    for (int i = 0; i < n; ++i)
        ASSERT_NEAR (back[(size_t) i] / n, x[(size_t) i], 1e-5f) << i;
    // The inverse reads its input again on every call, so a second pass agrees.
    fft.inverse (re.data(), im.data(), back.data());
    EXPECT_NEAR (back[5] / n, x[5], 1e-5f);
}

TEST (RealFft, PlansFromManyThreadsAtOnce)
{
    // Planning behind the shared lock: transforms made and used on several
    // threads together all give the same answer.
    const auto x = noise (1024, 11);
    std::vector<float> want (512);
    {
        kobu::dsp::RealFft fft (1024);
        std::vector<float> im (512);
        fft.forward (x.data(), want.data(), im.data());
    }
    std::vector<std::thread> threads;
    // One int per thread: each thread writes its own element, so no lock is needed, and the counts
    // are read after the joins.
    std::vector<int> bad (8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                {
                    kobu::dsp::RealFft fft (1024);
                    std::vector<float> re (512), im (512);
                    fft.forward (x.data(), re.data(), im.data());
                    // Exact comparison works because every transform has the same size, flags and
                    // input.
                    if (re != want)
                        ++bad[(size_t) t];
                }
            });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ (bad[(size_t) t], 0) << t;
}
} // namespace
