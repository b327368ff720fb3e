#include "kobu/listening/Fft.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace kobu
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
}

void fftInPlace (std::vector<float>& real, std::vector<float>& imag) noexcept
{
    const std::size_t n = real.size();
    if (n < 2 || imag.size() != n || (n & (n - 1)) != 0)
        return;
    float* const re = real.data();
    float* const im = imag.data();

    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    // Each block of a stage uses the same twiddle sequence, so the twiddle is
    // advanced once per step across all blocks rather than once per block:
    // the same products in the same order, without a long serial chain of
    // multiplications in the early stages.
    for (std::size_t size = 2; size <= n; size <<= 1)
    {
        const double angle = -2.0 * kPi / static_cast<double> (size);
        const auto wr = static_cast<float> (std::cos (angle));
        const auto wi = static_cast<float> (std::sin (angle));
        const std::size_t half = size >> 1;
        float cr = 1.0f, ci = 0.0f;
        for (std::size_t j = 0; j < half; ++j)
        {
            for (std::size_t a = j; a < n; a += size)
            {
                const std::size_t b = a + half;
                const float tr = cr * re[b] - ci * im[b];
                const float ti = cr * im[b] + ci * re[b];
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
            const float nr = cr * wr - ci * wi;
            ci = cr * wi + ci * wr;
            cr = nr;
        }
    }
}
} // namespace kobu
