#pragma once

// Signals and drivers shared by the DSP tests.

#include <random>
#include <vector>

namespace kobu::test
{
/** n samples of uniform noise within +-level from a fixed seed. */
inline std::vector<float> noise (int n, unsigned seed, float level = 0.5f)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-level, level);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = d (gen);
    return v;
}

/** A stereo wet output. */
struct Wet
{
    std::vector<float> l, r;
};

/** Runs n samples of a stereo input (nullptr = silence) through a master
    return unit, configuring it before every `block` samples. */
template <typename Unit>
Wet runUnit (Unit& unit, const typename Unit::Settings& s, int n, const float* inL, const float* inR, int block = 256)
{
    Wet out { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        if (i % block == 0)
            unit.configure (s);
        unit.process (inL ? inL[i] : 0.0f, inR ? inR[i] : 0.0f, out.l[(size_t) i], out.r[(size_t) i]);
    }
    return out;
}
} // namespace kobu::test
