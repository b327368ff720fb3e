#pragma once

#include <cstdint>

namespace kobu
{
/** One note of a roll, part or hearing: start and length in beats (seconds
    where the holder says so), pitch, velocity 0..1. */
struct Note
{
    double start = 0;
    double length = 0.25;
    int32_t pitch = 0;
    float velocity = 0.8f;
};
} // namespace kobu
