#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kobu
{
/** A decoded audio file: two float channels with their rate, length and peak.
    Made once, never changed afterwards, and shared between threads as a
    shared pointer to const. A null pointer or `frames` <= 0 means no sample. */
struct SampleData
{
    /** Takes the texts and channels by move; sets `frames` from `left` and
        `peak` from both channels. A mono file passes the same samples twice. */
    SampleData (std::string nameIn, std::string pathIn, std::vector<float> leftIn, std::vector<float> rightIn,
                float sampleRateIn)
        : name (std::move (nameIn)),
          path (std::move (pathIn)),
          left (std::move (leftIn)),
          right (std::move (rightIn)),
          sampleRate (sampleRateIn),
          frames (static_cast<int32_t> (std::min<std::size_t> (left.size(), std::numeric_limits<int32_t>::max())))
    {
        // Channels of unequal length would break every reader's indexing: the
        // peak (like the readers) only looks where both channels have samples.
        const auto both = std::min (left.size(), right.size());
        peak = std::max (peakOf (left.data(), both), peakOf (right.data(), both));
        mono = sameChannels (left, right);
    }

    /** The same with the peak already known: the loader measures it while
        the decoded frames are still in cache. `peakIn` must be what the
        other constructor would find. */
    SampleData (std::string nameIn, std::string pathIn, std::vector<float> leftIn, std::vector<float> rightIn,
                float sampleRateIn, float peakIn)
        : name (std::move (nameIn)),
          path (std::move (pathIn)),
          left (std::move (leftIn)),
          right (std::move (rightIn)),
          sampleRate (sampleRateIn),
          frames (static_cast<int32_t> (std::min<std::size_t> (left.size(), std::numeric_limits<int32_t>::max()))),
          peak (peakIn),
          mono (sameChannels (left, right))
    {
    }

    /** Both channels hold the same samples, bit for bit (a mono file). */
    static bool sameChannels (const std::vector<float>& a, const std::vector<float>& b) noexcept
    {
        return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0);
    }

    /** The largest absolute value of n samples, NaNs left out. Compares the
        magnitudes' bit patterns, which order like the values they stand for
        (as signed integers, which SSE2 compares), so the loop vectorises
        without relaxed floating-point rules. */
    static float peakOf (const float* x, std::size_t n) noexcept
    {
        int32_t most = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            int32_t bits;
            std::memcpy (&bits, x + i, sizeof bits);
            bits &= 0x7fffffff;
            bits = bits > 0x7f800000 ? 0 : bits;
            most = bits > most ? bits : most;
        }
        float p;
        std::memcpy (&p, &most, sizeof p);
        return p;
    }

    std::string name;          ///< display name: the file name without folder and extension
    std::string path;          ///< the file's path with forward slashes
    std::vector<float> left;   ///< channel 0
    std::vector<float> right;  ///< channel 1; a copy of channel 0 for mono files
    float sampleRate = 0.0f;   ///< Hz; 0 or less counts as unknown
    int32_t frames = 0;        ///< the length of `left`
    float peak = 0.0f;         ///< largest absolute sample of either channel
    bool mono = false;         ///< the channels are the same: a stretcher runs one channel for both
};
} // namespace kobu
