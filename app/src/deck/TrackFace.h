#pragma once

// What a player in TRACK mode shows instead of its waveform: the deck view,
// the overview of the whole track, eight cue pads, at depth Row its own deck
// controls, and on request the grid-edit row (The 1 and the tempo). It owns
// no deck logic: the owner hands it a TrackFaceState (deck/TrackFaceState.h)
// when that changes and calls tick every frame; every intention leaves
// through the seven callbacks. Message thread only.
//
//     face.player = &player;
//     face.onHotCue = [this] (int bar) { deckControl.deckHotCue (slot, bar); };
//     face.setState (state);   // an equal state changes nothing
//     face.tick (blinkPhase);  // every frame

#include "deck/DeckControls.h"
#include "deck/DeckView.h"
#include "deck/DeckWidgets.h"
#include "deck/TrackFaceState.h"
#include "deck/TrackView.h"
#include "look/NumField.h"
#include "look/Pill.h"
#include "look/Stepper.h"

#include "kobu/DeckMailbox.h"
#include "kobu/SampleData.h"
#include "kobu/ui/DeckCue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
class MapRegistry;

class TrackFace : public juce::Component
{
public:
    enum Depth : int
    {
        Row = 0, ///< a strip row: compact deck view, 18-pixel pads, its own deck controls
        Full = 1, ///< the edit window: 40- or 44-pixel pads, no deck controls
    };

    std::function<void (int bar)> onJumpToBar;
    std::function<void (int bar)> onHotCue;
    std::function<void (double seconds)> onJumpToTime;
    std::function<void (int cue, int bar, double loopBars)> onSetCue; ///< bar −1 clears
    std::function<void (int bar, double loopBars)> onLoopCue;
    std::function<void (double seconds)> onScrub;
    /** The grid changed: tempo and The 1; both empty: back to the analysis. */
    std::function<void (std::optional<double> bpm, std::optional<double> firstBeat)> onGrid;

    int leftInset = 0; ///< pixels kept free left of the views (call resized after)
    PlayerState* player = nullptr; ///< whose deck status tick reads; not owned
    /** The millisecond counter the face's own seeks are stamped with; empty:
        the high-resolution one. Tests hand in their own. */
    std::function<double ()> clock;

    TrackFace (Depth depth, juce::Colour colour);
    ~TrackFace () override;

    void setState (const TrackFaceState& s);
    const TrackFaceState& shownState () const noexcept { return state; }

    /** The per-frame update from the player's deck status. */
    void tick (bool blink);
    /** The same from a status already read. */
    void showStatus (const DeckStatus& status, bool blink);

    void setGridEdit (bool on);
    bool canGridEdit () const noexcept;
    bool isGridEditOn () const noexcept { return gridEdit; }

    /** The audible and the muted stems' peak sources, made for key: both
        views draw from them. */
    void setStemPeaks (deck::PeakSource audible, uint64_t key, deck::PeakSource muted);
    /** The strip is laid out mirror-wise: its deck controls lead with CUE. */
    void setMirrored (bool shouldMirror);
    bool isMirrored () const noexcept { return mirrored; }

    /** "cue1" … "cue8" press targets, then the deck controls' own. */
    void registerMapTargets (MapRegistry& registry, const std::string& prefix, const std::string& group);

    /** A pad press: fire a set cue, or set an empty one here. */
    void cuePressed (int index);
    /** The bar under the playhead; −1 when it cannot be told. */
    int currentBar () const;
    /** The pad menu as it opens for cue `index` with the playhead in bar `bar`. */
    juce::PopupMenu buildPadMenu (int index, int bar) const;
    void padMenu (int index);
    /** What a closed pad menu does with its result. */
    void padMenuResult (int index, int bar, int result);

    /** Moves a stopped deck to this time on the face at once. */
    void seekTo (double seconds);
    /** Clamps and reports a new grid; nothing for a bad tempo or time. */
    void setGrid (double bpm, double firstBeat);

    juce::Rectangle<int> deckBox () const noexcept { return deckArea; }
    juce::Rectangle<int> overviewBox () const noexcept { return overviewArea; }
    juce::Rectangle<int> padBox () const noexcept { return padArea; }
    juce::Rectangle<int> controlsBox () const noexcept { return controlsArea; }
    /** Where the grid edit writes THE 1 · BEAT, THE 1 · FINE and BPM (k 0..2). */
    juce::Rectangle<int> gridLabelBox (int k) const noexcept { return labelBoxes[(size_t)std::clamp (k, 0, 2)]; }
    /** The grid edit's label k as drawn: on two lines, in a row too narrow
        for one, THE 1 · FINE is FINE beside THE 1 · BEAT. */
    const juce::String& gridLabel (int k) const;

    DeckView& deckView () noexcept { return view; }
    TrackView& trackView () noexcept { return track; }
    CuePad& pad (int i) noexcept { return *pads[(size_t)std::clamp (i, 0, 7)]; }
    /** The face's own deck controls; null at depth Full. */
    DeckControls* deckControls () noexcept { return controls.get (); }
    Stepper& beatStepper () noexcept { return beat; }
    Stepper& fineStepper () noexcept { return fine; }
    Stepper& bpmStepper () noexcept { return bpmStep; }
    NumField& bpmField () noexcept { return bpm; }
    Pill& halvePill () noexcept { return halve; }
    Pill& doublePill () noexcept { return twice; }
    Pill& resetPill () noexcept { return reset; }

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    bool gridUsable () const noexcept { return state.gridKnown && state.tempo > 0.0 && !state.reading; }
    bool gridHasTempo () const noexcept { return state.gridKnown && state.tempo > 0.0; }
    double shownTempo () const noexcept { return gridHasTempo () ? state.tempo : state.fallbackTempo; }
    double trackLength () const noexcept;
    double now () const;
    int barOf (const DeckStatus& s) const;
    void refresh ();
    void faceSplit (int width, int height);
    /** Where the grid-edit row goes: the pad row, at depth Row with the
        controls row under it; empty at depth Row without a controls row. */
    juce::Rectangle<int> gridEditArea () const noexcept;
    void layoutGridEdit (juce::Rectangle<int> box);

    const Depth depth;
    const juce::Colour colour;
    TrackFaceState state;
    juce::Rectangle<int> deckArea, overviewArea, padArea, controlsArea;
    bool gridEdit = false;
    bool gridEditOnTwoLines = false;
    bool mirrored = false;
    int savedZoom = 4;
    double scrubTime = -1.0;
    double scrubStamp = 0.0;
    DeckView view;
    TrackView track;
    std::array<std::unique_ptr<CuePad>, 8> pads;
    std::unique_ptr<DeckControls> controls;
    Stepper beat, fine, bpmStep;
    NumField bpm;
    Pill halve, twice, reset;
    std::array<juce::Rectangle<int>, 3> labelBoxes;
    std::shared_ptr<const SampleData> shownSample;
};
} // namespace kobu::ui
