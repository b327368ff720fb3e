#include "kobu/SincKernel.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KOBU_SINC_SSE2 1
#endif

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

#if KOBU_SINC_SSE2
// The table as pairs of a step's value and its rise to the next, so that one
// 8-byte load serves a tap. The rise is the same float difference weightAt
// takes, so four weights at once come out as weightAt's, to the bit.
struct Step
{
    float at;
    float rise;
};
using StepTable = std::array<Step, kSteps>;

StepTable buildSteps() noexcept
{
    StepTable s {};
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = { table[i], table[i + 1] - table[i] };
    return s;
}

const StepTable steps = buildSteps();

/** Taps j .. j + 3's weights: weightAt's steps, four lanes at a time. */
inline __m128 weightsAt (const Window& win, int j) noexcept
{
    const __m128 distance = _mm_add_ps (_mm_set1_ps (win.firstDistance),
                                        _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (j), _mm_set_epi32 (3, 2, 1, 0))));
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), distance);
    const __m128 x = _mm_min_ps (_mm_mul_ps (magnitude, _mm_set1_ps (win.scale)), _mm_set1_ps ((float) kSteps));
    // For x in 0 .. kSteps the last step is kSteps - 1, as weightAt clamps it.
    const __m128i i = _mm_cvttps_epi32 (_mm_min_ps (x, _mm_set1_ps ((float) (kSteps - 1))));
    const __m128 fraction = _mm_sub_ps (x, _mm_cvtepi32_ps (i));
    alignas (16) int32_t k[4];
    _mm_store_si128 ((__m128i*) k, i);
    const auto* pairs = reinterpret_cast<const __m64*> (steps.data());
    const __m128 low = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairs + k[0]), pairs + k[1]);
    const __m128 high = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairs + k[2]), pairs + k[3]);
    const __m128 at = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 rise = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (at, _mm_mul_ps (rise, fraction));
}
#endif

// The weighted sum over the window; frame (j) gives the left and right
// values of tap j, and frames4 (j, l, r) taps j .. j + 3's. Four interleaved
// partial sums keep the multiply-adds independent; both reads share this one
// loop, so they agree to the bit.
template <typename Frame, typename Frames4>
StereoSample weightedSum (const Window& win, Frame frame, [[maybe_unused]] Frames4 frames4) noexcept
{
    const float* t = table.data();
    const int taps = (int) (win.last - win.first + 1);
    alignas (16) float sl[4] = {}, sr[4] = {}, sw[4] = {};
    int j = 0;
#if KOBU_SINC_SSE2
    __m128 suml = _mm_setzero_ps(), sumr = _mm_setzero_ps(), sumw = _mm_setzero_ps();
    for (; j + 4 <= taps; j += 4)
    {
        const __m128 w = weightsAt (win, j);
        __m128 l, r;
        frames4 (j, l, r);
        suml = _mm_add_ps (suml, _mm_mul_ps (w, l));
        sumr = _mm_add_ps (sumr, _mm_mul_ps (w, r));
        sumw = _mm_add_ps (sumw, w);
    }
    _mm_store_ps (sl, suml);
    _mm_store_ps (sr, sumr);
    _mm_store_ps (sw, sumw);
#else
    for (; j + 4 <= taps; j += 4)
        for (int q = 0; q < 4; ++q)
        {
            const float w = weightAt (t, win.firstDistance + (float) (j + q), win.scale);
            const StereoSample x = frame (j + q);
            sl[q] += w * x.left;
            sr[q] += w * x.right;
            sw[q] += w;
        }
#endif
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
    return weightedSum (
        win, [l, r] (int j) noexcept { return StereoSample { l[j], r[j] }; },
        [l, r] ([[maybe_unused]] int j, [[maybe_unused]] auto& left, [[maybe_unused]] auto& right) noexcept
        {
#if KOBU_SINC_SSE2
            left = _mm_loadu_ps (l + j);
            right = _mm_loadu_ps (r + j);
#endif
        });
}

StereoSample sincReadRing (const float* ringL, const float* ringR, int size, double p, double ratio) noexcept
{
    const Window win = windowFor (p, ratio);
    const int64_t mask = size - 1;
    const auto frame = [&] (int j) noexcept
    {
        const int64_t k = win.first + j;
        const int64_t slot = k < 0 ? 0 : (k & mask);
        return StereoSample { ringL[slot], ringR[slot] };
    };
    return weightedSum (win, frame,
                        [&frame] ([[maybe_unused]] int j, [[maybe_unused]] auto& left, [[maybe_unused]] auto& right) noexcept
                        {
#if KOBU_SINC_SSE2
                            const StereoSample a = frame (j), b = frame (j + 1), c = frame (j + 2), d = frame (j + 3);
                            left = _mm_set_ps (d.left, c.left, b.left, a.left);
                            right = _mm_set_ps (d.right, c.right, b.right, a.right);
#endif
                        });
}
} // namespace kobu
