#pragma once

#include "create/SynthPages.h"
#include "deck/DeckControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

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

    /** Binds a player (may be null) shown by strip row `stripIndex` in its
        strip colour: the synth pages get the player and the colour adapted
        to the theme, then read the patch. */
    void bind (PlayerState* player, int stripIndex, juce::Colour colour);

    /** The periodic update: a SYNTH player's pages re-read the patch, and
        the layout follows a change of the player's mode. */
    void tick ();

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

    PlayerState* player = nullptr;
    int stripIndex = -1;
    juce::Colour colour;
    std::unique_ptr<SynthPages> synthPages;
    bool synthShown = false;
    double masterBpm = 0.0;
    int shownView = 0;
    DeckControls deck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditWindow)
};
} // namespace kobu::ui
