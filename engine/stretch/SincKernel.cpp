#include "kobu/SincKernel.h"

#include <algorithm>
#include <cmath>

namespace kobu
{
namespace
{
constexpr int kSteps = 4096;
constexpr double kZeroCrossings = 11.0;
constexpr double kBeta = 5.65326;

SincTable buildTable() noexcept
{
    SincTable t {};
    const double norm = besselI0 (kBeta);
    for (int i = 0; i <= kSteps; ++i)
    {
        const double u = (double) i / kSteps;
        const double x = kZeroCrossings * u;
        const double sinc = x == 0.0 ? 1.0 : std::sin (M_PI * x) / (M_PI * x);
        const double window = besselI0 (kBeta * std::sqrt (std::max (1.0 - u * u, 0.0))) / norm;
        t[(size_t) i] = (float) (sinc * window);
    }
    return t;
}

// Built by the C++ runtime's initialisers, before main() and any audio.
const SincTable table = buildTable();

inline float weightAt (const float* t, float distance, float scale) noexcept
{
    const float x = std::min (std::fabs (distance) * scale, (float) kSteps);
    const int i = std::min ((int) x, kSteps - 1);
    return t[i] + (t[i + 1] - t[i]) * (x - (float) i);
}

struct Window
{
    int64_t first;
    int64_t last;
    float firstDistance; ///< first - p, as float
    float scale; ///< table steps per frame of distance
};

inline Window windowFor (double p, double ratio) noexcept
{
    const double w = sincHalfWidth (ratio);
    Window win;
    win.first = (int64_t) std::ceil (p - w);
    win.last = (int64_t) std::floor (p + w);
    win.firstDistance = (float) ((double) win.first - p);
    win.scale = (float) (kSteps / w);
    return win;
}

// The weighted sum over the window; frame (j) gives the left and right
// values of tap j. Four interleaved partial sums keep the multiply-adds
// independent; both reads share this one loop, so they agree to the bit.
template <typename Frame> StereoSample weightedSum (const Window& win, Frame frame) noexcept
{
    const float* t = table.data();
    const int taps = (int) (win.last - win.first + 1);
    float sl[4] = {}, sr[4] = {}, sw[4] = {};
    int j = 0;
    for (; j + 4 <= taps; j += 4)
        for (int q = 0; q < 4; ++q)
        {
            const float w = weightAt (t, win.firstDistance + (float) (j + q), win.scale);
            const StereoSample x = frame (j + q);
            sl[q] += w * x.left;
            sr[q] += w * x.right;
            sw[q] += w;
        }
    for (; j < taps; ++j)
    {
        const float w = weightAt (t, win.firstDistance + (float) j, win.scale);
        const StereoSample x = frame (j);
        sl[0] += w * x.left;
        sr[0] += w * x.right;
        sw[0] += w;
    }
    const float weights = (sw[0] + sw[1]) + (sw[2] + sw[3]);
    if (weights > 0.0f)
        return { ((sl[0] + sl[1]) + (sl[2] + sl[3])) / weights,
                 ((sr[0] + sr[1]) + (sr[2] + sr[3])) / weights };
    return {};
}
} // namespace

const SincTable& sincTable() noexcept { return table; }

double besselI0 (double x) noexcept
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 39; ++k)
    {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
        if (term < sum * 1e-12)
            break;
    }
    return sum;
}

float sincWeight (double distance, double ratio) noexcept
{
    return weightAt (table.data(), (float) distance, (float) (kSteps / sincHalfWidth (ratio)));
}

StereoSample sincReadStereo (const float* L, const float* R, int64_t offset, double p, double ratio) noexcept
{
    const Window win = windowFor (p, ratio);
    const float* l = L + (win.first - offset);
    const float* r = R + (win.first - offset);
    return weightedSum (win, [l, r] (int j) noexcept { return StereoSample { l[j], r[j] }; });
}

StereoSample sincReadRing (const float* ringL, const float* ringR, int size, double p, double ratio) noexcept
{
    const Window win = windowFor (p, ratio);
    const int64_t mask = size - 1;
    return weightedSum (win,
                        [&] (int j) noexcept
                        {
                            const int64_t k = win.first + j;
                            const int64_t slot = k < 0 ? 0 : (k & mask);
                            return StereoSample { ringL[slot], ringR[slot] };
                        });
}
} // namespace kobu
