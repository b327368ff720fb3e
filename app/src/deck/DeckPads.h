#pragma once

// The eight cue pads of a deck from a song's analysis and the musician's
// record, and the deck views' cue records and a track face's state in their
// first state.
//
//     const auto pads = kobu::ui::deck::cuePads (effective.cues, user, effective.firstBar + bars);
//     for (const auto& pad : pads) if (pad.bar >= 0) showPad (pad.bar, pad.span, pad.mine);

#include "deck/TrackFaceState.h"
#include "kobu/analysis/TrackAnalysis.h"
#include "kobu/ui/DeckCue.h"
#include "passes/TrackUser.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kobu::ui::deck
{
/** One cue pad of a deck. */
struct CuePadItem
{
    int32_t bar = -1; ///< the pad's bar; -1 when the pad is empty
    int32_t link = -1; ///< index 0..7 of another pad the analysis relates to this cue; -1 none
    bool mine = false; ///< the musician set this cue
    int32_t span = 0; ///< bars to the next pad's bar, or to the end bar
    double loopBars = 0.0; ///< the loop of a cue the musician set; 0 none
    bool isStart = false; ///< pad 1 holds an analysis cue on bar 0
};

/** The eight pads: pad i holds the musician's cue i when it is set (a cue of
    -1 empties the pad and hides the analysis's cue i), else the analysis's
    cue i when its bar is 0 or more. A link to a pad of the musician's, to an
    empty pad or outside the eight becomes -1. Each span runs to the nearest
    higher pad bar, or to endBar (0 when endBar lies below the pad). */
std::array<CuePadItem, 8> cuePads (
    const std::vector<TrackAnalysis::Cue>& analysisCues, const tracks::TrackUser& user, int32_t endBar);

/** Every cue record back to the unset cue. */
void resetCuePoints (Cues& points) noexcept;

/** A track face's state as before any track: no track and no grid, nothing
    read or edited, every cue unset and every span 0, no read progress (-1),
    and 124 BPM for the tempo field. It holds no sample. */
void initDeckState (TrackFaceState& state) noexcept;
} // namespace kobu::ui::deck
