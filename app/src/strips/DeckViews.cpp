/*
 * Fills the deck controller's Port with callbacks that push deck state onto a strip row's widgets
 * or the edit window's. showDecksOn packs the two accessors into one Views value, and each
 * callback looks its view up again when it runs, so rows and windows may be built or replaced
 * later without filling the Port again. rowAt and windowAt split on kEditWindow, so at most one of
 * them answers for a given view number; where neither does, the callback ends without effect.
 */
#include "strips/DeckViews.h"

#include "edit/EditWindow.h"
#include "strips/StripComponent.h"

#include <utility>

namespace
{
using kobu::ui::DeckController;

/** The widgets a view names, each null when the view is the other kind or not built yet. */
struct Views
{
    // Called with whatever number the controller passes other than kEditWindow. Views checks no
    // range, so the accessor must cope with each row it can be given.
    std::function<kobu::ui::StripComponent* (int row)> row;
    std::function<kobu::ui::EditWindow*()> window;

    kobu::ui::StripComponent* rowAt (int view) const { return view == DeckController::kEditWindow ? nullptr : row (view); }
    kobu::ui::EditWindow* windowAt (int view) const { return view == DeckController::kEditWindow ? window() : nullptr; }
    /** A part both kinds of view have, through the accessor they share; null as above. */
    template <typename Part>
    auto* partAt (int view, Part part) const
    {
        using Pointer = decltype (&part (std::declval<kobu::ui::StripComponent&>()));
        if (auto* r = rowAt (view))
            return &part (*r);
        if (auto* w = windowAt (view))
            return &part (*w);
        // Pointer comes from the row's accessor, so the window's accessor must yield the same
        // type. The cast is needed because a bare nullptr would not let the auto* return type be
        // deduced.
        return (Pointer) nullptr;
    }
    kobu::ui::DeckControls* controlsAt (int view) const
    {
        // The spelled-out reference return matters: without it the lambda would return by value,
        // and partAt could not take the part's address.
        return partAt (view, [] (auto& shown) -> kobu::ui::DeckControls& { return shown.deckControls(); });
    }
    kobu::ui::PlayerControls* controlRowAt (int view) const
    {
        return partAt (view, [] (auto& shown) -> kobu::ui::PlayerControls& { return shown.controlRow(); });
    }
};
} // namespace

namespace kobu::ui
{
void showDecksOn (DeckController::Port& port, std::function<StripComponent* (int row)> row,
                  std::function<EditWindow*()> window)
{
    // Each callback below copies v, so it outlives this call. What the accessors capture must live
    // as long as the Port may call them.
    const Views v { std::move (row), std::move (window) };
    port.showSettings = [v] (int view, deck::Launch launch, int loopIndex, int jumpIndex) {
        if (auto* controls = v.controlsAt (view))
            controls->setSettings (launch, loopIndex, jumpIndex);
    };
    port.showCues = [v] (int view, const deck::Cues& cues) {
        if (auto* controls = v.controlsAt (view))
            controls->setCues (cues);
    };
    port.showFace = [v] (int view, const TrackFaceState& face, PlayerState& player) {
        if (auto* r = v.rowAt (view))
        {
            // The row keeps the player's address, so the PlayerState must outlive that use. The
            // window's branch passes no player on.
            r->trackFaceView().player = &player;
            r->trackFaceView().setState (face);
        }
        else if (auto* w = v.windowAt (view))
        {
            if (auto* windowFace = w->trackFaceView())
                windowFace->setState (face);
            // Runs even when the window has no track face. A grid still being read counts as
            // unknown here: gridKnown and reading both true arrive as false, true.
            w->deckControls().setTrack (face.sample, face.tempo, face.firstBeat, face.gridKnown && ! face.reading,
                                        face.reading);
        }
    };
    port.showStems = [v] (int view, const StemState& state) {
        // The row's header pickers, the window's stem picker, and each one's deck controls show one state.
        if (auto* r = v.rowAt (view))
            r->setStemState (state);
        else if (auto* w = v.windowAt (view))
            w->setStemPickerState (state);
        if (auto* controls = v.controlsAt (view))
            controls->setStemState (state);
    };
    port.showStemPeaks = [v] (int view, deck::PeakSource audible, uint64_t key, const void* set, deck::PeakSource ghost) {
        if (auto* r = v.rowAt (view))
            r->setPeakSources (std::move (audible), key, set, std::move (ghost));
        else if (auto* w = v.windowAt (view))
            w->setStemFace (std::move (audible), key, set, std::move (ghost));
    };
    port.showReadyBlocks = [v] (int view, std::vector<bool> blocks, int blockFrames) {
        if (auto* r = v.rowAt (view))
            r->trackView().setReadyBlocks (std::move (blocks), blockFrames);
        else if (auto* w = v.windowAt (view))
            if (auto* windowFace = w->trackFaceView())
                windowFace->trackView().setReadyBlocks (std::move (blocks), blockFrames);
    };
    port.showKey = [v] (int view, const KeyState& key, juce::Colour masterColour) {
        if (auto* controls = v.controlRowAt (view))
            controls->setKeyState (key, masterColour);
    };
    port.refreshControls = [v] (int view) {
        if (auto* r = v.rowAt (view))
            r->refresh();
        else if (auto* w = v.windowAt (view))
            w->controlRow().refresh();
    };
    // The tempo reaches rows only; the window takes just the switch.
    port.showTrackMode = [v] (int view, bool on, double bpm) {
        if (auto* r = v.rowAt (view))
            r->setTrackMode (on, bpm);
        else if (auto* w = v.windowAt (view))
            w->setTrackMode (on);
    };
    // With kEditWindow the row lookup gives null, so the window never receives texts through this
    // callback.
    port.showTrackTexts = [v] (int row, const juce::String& title, const juce::String& artist) {
        if (auto* r = v.rowAt (row))
            r->setTrackTexts (title, artist);
    };
    port.showSampleView = [v] {
        if (auto* w = v.windowAt (DeckController::kEditWindow))
            w->setView (EditWindow::Sample);
    };
    port.openGridEdit = [v] {
        if (auto* w = v.windowAt (DeckController::kEditWindow))
            if (auto* windowFace = w->trackFaceView())
                windowFace->setGridEdit (true);
    };
}
} // namespace kobu::ui
