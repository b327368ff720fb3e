#pragma once

// The face of a strip that plays a whole track as a deck. So far it holds
// the deck's control row and the whole-track overview, takes the stem peak
// providers for the overview, the strip's mirrored flag for the controls,
// the grid-edit switch and the frame blink; the deck view, cue pads and
// grid-edit row join it here.
//
//     face.setStemPeaks (audible, key, muted);
//     face.setMirrored (odd);
//     face.tick (blinkPhase);
//
// Message thread only.

#include "deck/DeckControls.h"
#include "deck/DeckPeaks.h"
#include "deck/TrackView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace kobu::ui
{
class TrackFace : public juce::Component
{
public:
    explicit TrackFace (juce::Colour colour);

    DeckControls& deckControls () noexcept { return deck; }
    TrackView& trackView () noexcept { return overview; }

    /** The audible and the muted stems' peak sources, made for key. */
    void setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource muted);
    /** The strip is laid out mirror-wise; the controls follow. */
    void setMirrored (bool shouldMirror);
    bool isMirrored () const noexcept { return mirrored; }
    /** The grid-edit row is open; whether the track's grid is known. */
    void setGridEdit (bool on);
    bool isGridEditOn () const noexcept { return gridEdit; }
    void setHasGrid (bool known) noexcept { gridKnown = known; }
    bool hasGrid () const noexcept { return gridKnown; }
    /** The display-frame step; blink is the lamps' phase. */
    void tick (bool blink);
    bool blinkPhase () const noexcept { return blinkOn; }

    void resized () override;

private:
    DeckControls deck;
    TrackView overview;
    bool mirrored = false;
    bool gridEdit = false;
    bool gridKnown = false;
    bool blinkOn = false;
};
} // namespace kobu::ui
