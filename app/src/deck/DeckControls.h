#pragma once

// The control row of a player that plays a whole track as a deck: QUANT, the
// loop controls (LOOP, ½, ×2, BARS), the jumps (back, JUMP, forward), CUE,
// the stem picker, the clock, the STRETCH indicator and EDIT. It knows nothing
// of the audio engine: every press leaves through onAct with a value, the
// owner shows the track and the strip's deck settings back through the
// setters, and tick lights the lamps from the player's deck status.
//
//     controls.onAct = [this] (deck::Act act, int value) { deckControl.deckAction (slot, act, value); };
//     controls.setSettings (launch, loopIndex, jumpIndex);   // showing a state never calls onAct
//     controls.tick (blinkPhase);                            // every frame while shown

#include "deck/DeckAct.h"
#include "deck/DeckWidgets.h"
#include "edit/StemPicker.h"
#include "look/Pill.h"
#include "look/RowLayout.h"
#include "look/SelectField.h"

#include "kobu/DeckMailbox.h"
#include "kobu/SampleData.h"
#include "kobu/ui/DeckCue.h"
#include "kobu/ui/DeckLaunch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
class MapRegistry;

class DeckControls : public juce::Component
{
public:
    enum Layout : int
    {
        Row = 0, ///< one row inside a strip's track face; items drop out when narrow
        Panel = 1, ///< the edit window's block: two rows, a CUE box, a clock row and an owner box
    };

    /** The Row layout's items, in the order they give way when narrow. */
    enum RowItem : int
    {
        ItemQuant,
        ItemLoop,
        ItemHalf,
        ItemBars,
        ItemDouble,
        ItemJumpBack,
        ItemJump,
        ItemJumpForward,
        ItemClock,
        ItemStretch,
        ItemCue,
        ItemStem,
        kRowItems
    };

    /** A row's height: a caption over its value, both at the type floor. */
    static constexpr int kRowHeight = 32;
    /** The Panel layout's three rows, their borders shared: below it, none. */
    static constexpr int kPanelHeight = 3 * kRowHeight - 2;

    /** Each Row item's width in a row this wide (0: given up). */
    static std::array<int, kRowItems> rowWidths (int width, bool stems);

    /** The Panel layout's boxes of an area; all empty below 85 px or without width. */
    struct PanelBoxes
    {
        juce::Rectangle<int> row1, row2, cue, clock, owner;
    };
    static PanelBoxes panelBoxes (juce::Rectangle<int> area);

    std::function<double ()> beatNow; ///< the master beat now: the QUANT ring
    std::function<double ()> tempoNow; ///< the master tempo now: the clock's time left
    std::function<void (deck::Act act, int value)> onAct;
    std::function<void (int mask)> onStem;
    /** Asked on CUE's release: is this top-level point over the play button? */
    std::function<bool (juce::Point<int>)> releaseOverPlay;

    PlayerState* player = nullptr; ///< whose deck status tick reads; not owned
    bool showStems = false; ///< Row: the stem picker gets room (call resized after)
    bool cueFirst = false; ///< Row: CUE leads (call resized after)

    explicit DeckControls (Layout layout = Row, juce::Colour colour = juce::Colour (0xff8b7cffu));
    ~DeckControls () override;

    /** The track (null: none), its grid and whether it is still being read. */
    void setTrack (std::shared_ptr<const SampleData> sample, double bpm, double firstBeatSec, bool gridKnown,
        bool reading);

    /** Shows the strip's launch, loop length row (clamped to 0..7) and jump
        length row (clamped to 0..6); nothing happens when all three are the
        shown ones. Never calls onAct. */
    void setSettings (deck::Launch launch, int loopIndex, int jumpIndex);

    deck::Launch shownLaunch () const noexcept { return launch; }
    int shownLoopIndex () const noexcept { return loopIndex; }
    int shownJumpIndex () const noexcept { return jumpIndex; }
    /** How many times setSettings changed what is shown. */
    int settingsShown () const noexcept { return shownChanges; }

    /** Shows the strip's eight cues; nothing happens when they are the
        shown ones. Never calls onAct. */
    void setCues (const deck::Cues& newCues);
    const deck::Cues& shownCues () const noexcept { return cues; }

    /** The stem picker's state; a change of its availability lays out again. */
    void setStemState (const StemState& state);

    /** Lights the lamps from the player's deck status (nothing without one). */
    void tick (bool blink);
    /** The same from a status already read. */
    void showStatus (const DeckStatus& status, bool blink);

    /** EDIT lit (grid edit open) or not. */
    void setEditLit (bool lit);

    /** Presses a control from code, with the user's guards. */
    void trigger (deck::Act act, int value);

    /** The nine MIDI-mappable deck targets, ids prefix + word. */
    void registerMapTargets (MapRegistry& registry, const std::string& prefix, const std::string& group);

    bool isCueHeld () const noexcept { return cueHeld; }
    /** Repaints of the QUANT chip asked for by its ring. */
    int ringRepaints () const noexcept { return ringChanges; }

    LaunchChip& quantChip () noexcept { return quant; }
    CueButton& cueButton () noexcept { return cue; }
    Pill& loopPill () noexcept { return loop; }
    Pill& halvePill () noexcept { return halve; }
    Pill& doublePill () noexcept { return twice; }
    Pill& jumpBackPill () noexcept { return jumpBack; }
    Pill& jumpForwardPill () noexcept { return jumpForward; }
    Pill& stretchPill () noexcept { return stretch; }
    Pill& editPill () noexcept { return edit; }
    SelectField& barsField () noexcept { return bars; }
    SelectField& jumpField () noexcept { return jump; }
    DeckClock& clock () noexcept { return clockView; }
    StemPicker& stemPicker () noexcept { return stems; }
    const RowLayout& firstRow () const noexcept { return row1; }

    void paint (juce::Graphics& g) override;
    void resized () override;

private:
    bool gridUsable () const noexcept { return gridKnown && tempo > 0.0 && !reading; }
    void refresh ();
    void send (deck::Act a, int value);
    void cuePressed ();
    void cueReleased (int value);
    void layoutRow ();
    void layoutPanel ();

    const Layout layout;
    const juce::Colour colour;
    deck::Launch launch = deck::Bar;
    int loopIndex = 3;
    int jumpIndex = 5;
    int shownChanges = 0;
    deck::Cues cues {};
    std::shared_ptr<const SampleData> sample;
    double tempo = 0.0;
    double firstBeat = 0.0;
    bool gridKnown = false;
    bool reading = false;
    bool cueHeld = false;
    int ringChanges = 0;

    LaunchChip quant;
    CueButton cue;
    Pill loop, halve, twice, jumpBack, jumpForward, stretch, edit;
    SelectField bars, jump;
    DeckClock clockView;
    StemPicker stems;
    RowLayout row1, row2;
    PanelBoxes boxes;
};
} // namespace kobu::ui
