#pragma once

// A draw from a seeded generator that gives the same numbers on every
// platform: the standard fixes the Mersenne Twister's output, but not what
// its distributions make of it, so a seed would give other crates and
// shuffles with another standard library.

#include <cstdint>
#include <random>

namespace kobu
{
/** A place 0..n - 1: the generator's next number modulo n; 0 for n of 0. */
inline uint32_t drawBelow (std::mt19937& random, uint32_t n) noexcept
{
    return n == 0 ? 0 : (uint32_t) (random() % n);
}
} // namespace kobu
