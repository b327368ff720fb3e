#pragma once

#include <array>
#include <cstdint>

namespace kobu
{
/** One half of a Kaiser-windowed sinc with 11 zero crossings, sampled at
    4096 steps: T[0] = 1, T[4096] ~ 0. Built while the program starts, before
    any audio runs, and never changed; any thread may read it. */
using SincTable = std::array<float, 4097>;
const SincTable& sincTable() noexcept;

/** The modified Bessel function of the first kind, order 0, by its series. */
double besselI0 (double x) noexcept;

/** Frames on each side of the read position that a sinc read at ratio r
    (input frames per output frame) covers: min(r, 4) x 11. Wider than 11 the
    kernel also low-passes against aliasing. */
inline double sincHalfWidth (double ratio) noexcept { return (ratio < 4.0 ? ratio : 4.0) * 11.0; }

/** The kernel's weight at distance d (input frames, either sign) for a read
    at ratio r; zero from sincHalfWidth (r) outwards. */
float sincWeight (double distance, double ratio) noexcept;

struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

/** Reads two channels at fractional position p with ratio r: the weighted
    sum over the frames within sincHalfWidth (r) of p, divided by the sum of
    the weights, so a constant reads back unchanged at any fraction. Frame k
    is element k - offset of L and R; the caller makes sure the whole window
    lies inside them. Any thread, no allocation. */
StereoSample sincReadStereo (const float* L, const float* R, int64_t offset, double p, double ratio) noexcept;

/** The same read over two rings of `size` frames (a power of two), frame k
    in slot k mod size and frames below 0 reading slot 0. */
StereoSample sincReadRing (const float* ringL, const float* ringR, int size, double p, double ratio) noexcept;
} // namespace kobu
