/*
 * Builds the eight pads in three passes, and puts cue records and a face's state back to their
 * first values. The passes must keep their order: links and spans read the bars of other pads, so
 * every bar has to be filled in first.
 */
#include "deck/DeckPads.h"

#include <algorithm>

namespace kobu::ui::deck
{
std::array<CuePadItem, 8> cuePads (
    const std::vector<TrackAnalysis::Cue>& analysisCues, const tracks::TrackUser& user, int32_t endBar)
{
    std::array<CuePadItem, 8> pads {};
    for (std::size_t i = 0; i < pads.size (); ++i)
    {
        auto& pad = pads[i];
        if (const int32_t cue = user.cues[i]; cue != tracks::TrackUser::kUnset)
        {
            // A cleared cue (negative, yet not kUnset) also lands here, so the pad stays empty and
            // the analysis cue is not looked at.
            pad.mine = cue >= 0;
            pad.bar = pad.mine ? cue : -1;
            pad.loopBars = pad.mine ? user.cueLoops[i] : 0.0;
        }
        else if (i < analysisCues.size () && analysisCues[i].bar >= 0)
        {
            pad.bar = analysisCues[i].bar;
            pad.link = analysisCues[i].repeatOf;
            pad.isStart = i == 0 && pad.bar == 0;
        }
    }
    // A link from a damaged analysis may be any number: only a pad that
    // holds an analysis cue can be linked to.
    for (auto& pad : pads)
        if (pad.link < 0 || pad.link >= (int32_t)pads.size () || pads[(std::size_t)pad.link].mine
            || pads[(std::size_t)pad.link].bar < 0)
            pad.link = -1;
    for (auto& pad : pads)
    {
        if (pad.bar < 0)
            continue;
        // Starting no lower than the pad's own bar keeps the span from going negative: bar 40 with
        // end bar 32 gives 0.
        int32_t end = std::max (endBar, pad.bar);
        for (const auto& other : pads)
            if (other.bar > pad.bar && other.bar < end)
                end = other.bar;
        pad.span = end - pad.bar;
    }
    return pads;
}

void resetCuePoints (Cues& points) noexcept { points.fill (Cue {}); }

void initDeckState (TrackFaceState& state) noexcept
{
    state.sample.reset ();
    state.tempo = 0.0;
    state.firstBeat = 0.0;
    state.gridKnown = false;
    resetCuePoints (state.cues);
    state.spans.fill (0);
    state.reading = false;
    state.readProgress = -1.0f;
    state.edited = false;
    state.fallbackTempo = 124.0;
}
} // namespace kobu::ui::deck
