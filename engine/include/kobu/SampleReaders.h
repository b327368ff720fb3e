#pragma once

namespace kobu
{
struct SampleData;

/** Steps (source frames per output frame) above a quarter octave up read
    through the windowed sinc, which low-passes as it reads; the cubic would
    alias audibly there. Below it the 4-point cubic serves. */
inline constexpr double kSincReadAbove = 1.189207115002721;

/** One stereo value of a sample at a fractional frame position, read at the
    step: the sinc read (half-width sincHalfWidth (step)) above kSincReadAbove,
    else the cubic. The cubic reads the first frame for a tap before the start,
    the sinc reads silence there (its weight still counts); either reads
    silence at or past the end, so a sample played once ends in silence. Any
    thread, no allocation. */
void readSampleClamped (const SampleData& s, double position, double step, float& left, float& right) noexcept;

/** The same for a sample that repeats: every tap wraps around the sample in
    both directions, so its end runs into its start. Silence for a sample of
    no frames. */
void readSampleLooped (const SampleData& s, double position, double step, float& left, float& right) noexcept;
} // namespace kobu
