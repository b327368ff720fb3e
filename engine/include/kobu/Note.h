#pragma once

#include <cstdint>

namespace kobu
{
/** One note of a roll or part: start and length in beats, pitch (semitone
    offset, slice index or kit pad 0..7) and velocity (0..1, clamped when
    played). */
struct Note
{
    double start = 0.0;
    double length = 0.25;
    int32_t pitch = 0;
    float velocity = 0.8f;
};
} // namespace kobu
