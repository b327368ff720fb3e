#pragma once

#include "kobu/SampleData.h"
#include "kobu/ui/DeckCue.h"

#include <array>
#include <memory>

namespace kobu::ui
{
/** What a track face shows: the deck's track, its grid, its cue pads and
    whether its grid is still being read or is the musician's own. */
struct TrackFaceState
{
    std::shared_ptr<const SampleData> sample;
    double tempo = 0.0;
    double firstBeat = 0.0; ///< The 1, in seconds
    bool gridKnown = false;
    deck::Cues cues {};
    std::array<int, 8> spans {}; ///< bars from each cue to the next one or the end
    bool reading = false;
    float readProgress = -1.0f;
    bool edited = false; ///< the grid is the musician's own (RESET is possible)
    double fallbackTempo = 124.0; ///< the BPM field's value without a grid

    /** Exact, field by field: a NaN never equals. */
    bool operator== (const TrackFaceState& o) const noexcept
    {
        return sample == o.sample && tempo == o.tempo && firstBeat == o.firstBeat && gridKnown == o.gridKnown
            && cues == o.cues && spans == o.spans && reading == o.reading && readProgress == o.readProgress
            && edited == o.edited && fallbackTempo == o.fallbackTempo;
    }
    bool operator!= (const TrackFaceState& o) const noexcept { return !(*this == o); }
};
} // namespace kobu::ui
