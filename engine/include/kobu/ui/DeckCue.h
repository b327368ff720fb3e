#pragma once

#include <array>
#include <cstdint>

namespace kobu::ui::deck
{
/** One of the eight cues of a track face, as the deck views show it. A cue
    is set when its bar or its time is 0 or more; the default record is the
    unset cue. */
struct Cue
{
    int32_t bar = -1; ///< counted from the first downbeat (bar 0 begins at The 1); -1 none
    int32_t sameAs = -1; ///< index 0..7 of an earlier cue whose section holds the same material; -1 none
    bool userSet = false; ///< from the musician's own record rather than from the analysis
    double seconds = -1.0; ///< its time; -1: the time follows from bar and the grid
    double loopBars = 0.0; ///< its loop in bars; 0 none
    bool start = false; ///< marks the start of the music

    bool operator== (const Cue& o) const noexcept
    {
        return bar == o.bar && sameAs == o.sameAs && userSet == o.userSet && seconds == o.seconds
            && loopBars == o.loopBars && start == o.start;
    }
};

using Cues = std::array<Cue, 8>;
} // namespace kobu::ui::deck
