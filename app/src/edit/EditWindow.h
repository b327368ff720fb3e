#pragma once

#include "create/SynthPages.h"
#include "deck/DeckControls.h"
#include "deck/TrackFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
/** The large editor of one player, shown over the strip rows. For now it
    holds the synth pages of a SYNTH player in their full look; the waveform,
    roll, kit face and deck side join it here. Message thread only.

        editWindow.bind (&player, slot, stripColour);
        editWindow.tick(); // from the main timer while it is open
*/
class EditWindow : public juce::Component
{
public:
    EditWindow ();
    ~EditWindow () override;

    /** Its pages: the sample, and the roll, where it takes the keys. */
    enum Mode : int
    {
        Sample = 0,
        Roll = 1,
    };
    // What the window and its parts ask of the owner; each is called only
    // when set. Those with a row get the strip row the window shows.
    std::function<void ()> onClose; ///< Escape
    std::function<void (Mode)> onModeChanged;
    std::function<void (int note, float velocity)> onAuditionOn;
    std::function<void ()> onAuditionOff;
    std::function<void (int row, float position, int index)> onSliceCut;
    std::function<void (int row, int index, float position)> onSliceMoved;
    std::function<void (int row)> onSlicesChanged;
    std::function<void (int row)> onLoopChanged;
    /** The window's control row: a control changed, or the take options. */
    std::function<void (int row)> onControlsChanged;
    std::function<void (int row, bool countIn, bool loop, bool overdub)> onTakeOptions;
    // The track face's gestures, the strip row in front.
    std::function<void (int row, int bar)> onDeckJumpToBar;
    std::function<void (int row, int bar)> onDeckHotCue;
    std::function<void (int row, double seconds)> onDeckJumpToTime;
    std::function<void (int row, int cue, int bar, double loopBars)> onDeckSetCue; ///< bar -1 clears
    std::function<void (int row, int bar, double loopBars)> onDeckLoopCue;
    std::function<void (int row, double seconds)> onDeckScrub;
    /** Both empty: back to the analysed grid. */
    std::function<void (int row, std::optional<double> bpm, std::optional<double> firstBeat)> onTrackGrid;

    /** Binds a player (may be null) shown by strip row `stripIndex` in its
        strip colour: the synth pages get the player and the colour adapted
        to the theme, then read the patch. */
    void bind (PlayerState* player, int stripIndex, juce::Colour colour);

    /** The periodic update: a SYNTH player's pages re-read the patch, a
        track face follows its deck, and the layout follows a change of the
        player's mode. */
    void tick ();

    /** The bound player's file plays as a track (or no longer does). A LOOP
        player entering it leaves the roll for the sample page. */
    void setTrackMode (bool on);
    bool isTrackMode () const noexcept { return trackMode; }
    /** Track mode with a LOOP player: the sample page shows the track face. */
    bool showsTrack () const noexcept;
    /** The face of a track, built anew by every bind with a player; null without. */
    TrackFace* trackFaceView () noexcept { return trackFace.get (); }
    /** EDIT on the window's deck controls: the face's grid edit on or off,
        the EDIT lamp following it. */
    void toggleGridEdit ();

    /** The stems' peaks for the track face: the audible stems and the muted
        ones, made for key and the stem set `set`. A face already given a
        face of the same kind, key and set keeps it. */
    void setStemFace (deck::PeakSource audible, uint64_t key, const void* set, deck::PeakSource ghost);
    uint64_t stemFaceKey () const noexcept { return stemKey; }
    /** How many times a stem face was handed on to the views. */
    int stemFacesShown () const noexcept { return stemFaceChanges; }

    /** The transport tempo the window's tempo-following views show. */
    void setMasterBpm (double bpm) noexcept { masterBpm = bpm; }
    double getMasterBpm () const noexcept { return masterBpm; }

    PlayerState* getPlayer () const noexcept { return player; }
    int getStripIndex () const noexcept { return stripIndex; }
    juce::Colour getColour () const noexcept { return colour; }
    SynthPages& getSynthPages () noexcept { return *synthPages; }
    /** The window's own deck controls for a player that plays a track. */
    DeckControls& deckControls () noexcept { return deck; }
    /** The view shown: 0 the sample, 1 the roll, where the window takes the
        keys after a click away from the prompt field. */
    int view () const noexcept { return shownView; }
    /** Shows page v; a change is reported through onModeChanged. */
    void setView (int v);

    void paint (juce::Graphics& g) override;
    void resized () override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    bool showsSynth () const noexcept;
    void buildTrackFace ();

    PlayerState* player = nullptr;
    int stripIndex = -1;
    juce::Colour colour;
    std::unique_ptr<SynthPages> synthPages;
    bool synthShown = false;
    double masterBpm = 0.0;
    int shownView = 0;
    DeckControls deck;
    std::unique_ptr<TrackFace> trackFace;
    bool trackMode = false;
    bool faceShown = false;
    deck::PeakSource stemPeaks, stemGhost;
    uint64_t stemKey = 0;
    const void* stemSet = nullptr;
    bool stemFaceStale = true;
    int stemFaceChanges = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditWindow)
};
} // namespace kobu::ui
