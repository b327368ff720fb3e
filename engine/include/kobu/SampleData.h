#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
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
        for (std::size_t i = 0; i < both; ++i)
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
    }

    std::string name;          ///< display name: the file name without folder and extension
    std::string path;          ///< the file's path with forward slashes
    std::vector<float> left;   ///< channel 0
    std::vector<float> right;  ///< channel 1; a copy of channel 0 for mono files
    float sampleRate = 0.0f;   ///< Hz; 0 or less counts as unknown
    int32_t frames = 0;        ///< the length of `left`
    float peak = 0.0f;         ///< largest absolute sample of either channel
};
} // namespace kobu
