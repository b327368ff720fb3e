#pragma once

#include "create/SynthMacroFace.h"
#include "deck/DeckControls.h"
#include "deck/DeckPeaks.h"
#include "deck/TrackFace.h"
#include "deck/TrackView.h"
#include "edit/StemPicker.h"
#include "edit/WaveformView.h"
#include "look/Fader.h"
#include "look/HFader.h"
#include "look/IconButton.h"
#include "look/Pill.h"
#include "look/RecordButton.h"
#include "look/RowLayout.h"
#include "look/SelectField.h"
#include "look/Theme.h"
#include "look/ViewChip.h"
#include "mixer/InputLamp.h"
#include "scenes/KitFace.h"
#include "strips/CopyableName.h"
#include "strips/PlayerControls.h"
#include "strips/StripRoll.h"
#include "strips/ViewSwitch.h"

#include "kobu/Note.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/SessionData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kobu
{
class KitStore;
class SynthPresetStore;
namespace synth
{
struct Preset;
}
namespace library
{
struct UserVocab;
}
} // namespace kobu

namespace kobu::ui
{
struct StripPick;
struct StripMenuState;

/** One strip row of the window: shows the player the main component puts on
    it. Its header on top (number badge, instrument button, the player's
    control row items, view switch, EDIT and gear), the rail of faders at the
    outer side (which a mirrored row has at the left), the engine view
    (waveform, synth face, kit face or track face) and the piano roll of the
    bound player, beside each other when there is room, the view chips, and
    the control line under them while the edit row is open. Files, samples,
    favourites and player cards can be dropped on it, and its number badge
    starts a drag of its player card. Message thread. */
class StripComponent : public juce::Component,
                       public juce::FileDragAndDropTarget,
                       public juce::DragAndDropTarget,
                       public juce::TooltipClient
{
public:
    // What the row asks of the main component. Each is called only when set,
    // always with the row's slot 0..7 first; the main component adds the
    // screen times 8 to reach the player.
    std::function<void (int, const juce::String& name)> onSynthPresetPick;
    std::function<void (int, bool saveAs)> onSynthPresetSave;
    std::function<void (int)> onSynthEdited;
    std::function<void (int)> onBeforeSynth;
    std::function<void (int, int pad)> onKitPadHit;
    std::function<void (int, int pitch, float velocity)> onNoteOn;
    std::function<void (int)> onNoteOff;
    std::function<void (int, int pad, int step)> onKitPadStep;
    std::function<void (int, int pad, const juce::File&)> onKitPadDrop;
    std::function<void (int, const juce::String& name)> onKitPick;
    std::function<void (int, bool saveAs)> onKitSave;
    std::function<void (int)> onBeforeKit;
    std::function<void (int)> onKitEdited;
    std::function<void (int, int mask)> onStemsChanged;
    std::function<void (int)> onEditGrid;
    std::function<void (int, const juce::File&)> onFileDropped;
    std::function<void (int, const juce::StringArray& paths)> onFilesDropped;
    std::function<void (int, const juce::StringArray& paths)> onFilesHover;
    std::function<void (int)> onRecord;
    std::function<void (int)> onControlsChanged;
    std::function<void (int, bool countIn, bool loop, bool overdub)> onTakeSettings;
    std::function<void (int)> onLoopChanged;
    std::function<void (int, int direction)> onCrateStep;
    std::function<void (int, int family, int instrument, const std::string& userInstrument)> onInstrumentPicked;
    std::function<bool (int)> hasSampleTags;
    std::function<bool (int, int bpm)> onSaveSampleMeta;
    std::function<void (int)> onEditSampleMeta;
    std::function<int (int)> queryPlayAsTrack;
    std::function<void (int)> onTrackLoop;
    std::function<void (int, bool asTrack)> onPlayAsTrack;
    std::function<void (int)> onSlicesChanged;
    std::function<void (int)> onSidechainSource;
    std::function<void (int, PlayMode from, PlayMode to)> onModeChanged;
    std::function<void (int)> onKeysToggled;
    std::function<void (juce::Component&, const juce::String&)> onShowTip;
    std::function<void (int, float position, int)> onSliceToggle;
    std::function<void (int, int index, float position)> onSliceMove;
    std::function<void (int, const std::vector<Note>&)> onNotesChanged;
    std::function<void (int)> onRefreshRequest;
    std::function<void (int)> onViewChanged;
    std::function<void (int, int)> onCopyPlayer;
    std::function<void (int, const juce::String&)> onApplyFavorite;
    std::function<void (int)> onAddFavorite;

    /** A mouse listener that runs its action on every press on the
        component it watches (and, attached so, on its children). */
    struct HalfPress : public juce::MouseListener
    {
        std::function<void()> onPress;
        void mouseDown (const juce::MouseEvent&) override
        {
            if (onPress)
                onPress();
        }
    };

    /** The clocks the row reads, in milliseconds on one base: now (the
        blink phases, the times the strip lists opened and closed) and the
        time of the last mouse press. Empty: the system's millisecond
        counter. Tests hand in their own. */
    std::function<juce::int64 ()> clock, lastPressClock;
    /** Runs a function after a delay in milliseconds on the message thread;
        empty: the framework's timer. Tests hand in a simulated one. */
    std::function<void (int ms, std::function<void ()>)> delayedCall;
    /** Where delayed calls go without `delayedCall`; cancelled with the strip. */
    DelayedCalls ownDelays;
    /** Shows a strip list under the anchor and hands its answer back;
        empty: the create panel's pop-up. Tests answer it themselves. */
    std::function<void (juce::Component& anchor, int list, const StripMenuState&, bool insideWindow,
                        std::function<void (StripPick)> answer)>
        showList;
    /** Shows one of the row's pop-up menus (the gear menu, the instrument
        menu) and hands the chosen item id to `chosen` (0: dismissed); empty:
        the framework's pop-up. Tests answer it themselves. */
    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)> chosen)>
        showMenu;

    /** A row for slot rowIndex 0..7: the slot's strip colour, its shelf and
        that shelf's representative instrument, and the view flags the saved
        interface state gives every new row. */
    explicit StripComponent (int rowIndex);
    ~StripComponent () override;

    int row() const noexcept { return rowIndex; }

    /** Shows a player (0..23); the row reads it again on refresh(). A bound
        row gets a new piano roll of the player each time; an unbound one
        has none. */
    void setPlayer (PlayerState* state, int playerIndex);
    int playerIndex() const noexcept { return player; }

    /** What the main component lends every row: the library's vocabulary
        (for the instrument menu), the synth preset store and the kit store. */
    void setStores (const library::UserVocab* vocab, SynthPresetStore* presets, KitStore* kits);
    const library::UserVocab* vocabularyInUse() const noexcept { return vocabulary; }
    SynthPresetStore* presetStoreInUse() const noexcept { return presetStore; }
    KitStore* kitStoreInUse() const noexcept { return kitStore; }

    void setMirrored (bool shouldMirror);
    bool isMirrored() const noexcept { return mirrored; }

    /** The row's take options: count in, loop the take, overdub; kept by
        the control row. */
    void setTakeOptions (bool countIn, bool loop, bool overdub);
    bool takeCountIn() const noexcept { return controls->countInPill->isActive(); }
    bool takeLoop() const noexcept { return controls->takeLoop; }
    bool takeOverdub() const noexcept { return controls->takeOverdub; }

    /** The sample the row's player holds, the name shown for it and whether
        the last load failed (the name then says why, shown even without a
        sample and restored after a flash). Without a failure the control
        row's BPM field returns to the player's sample tempo on a
        double-click. */
    void setSample (std::shared_ptr<const SampleData> sample, const juce::String& name, bool failed);
    /** The text a failed load shows; empty otherwise. */
    juce::String failureText () const { return failed ? name : juce::String (); }
    const std::shared_ptr<const SampleData>& shownSample() const noexcept { return sample; }
    const juce::String& sampleName() const noexcept { return name; }
    /** Shows a short text in place of the name for a while: the label is
        placed wide enough for it, and after 2000 ms, unless another flash or
        name came meanwhile, placed for the failure text again. */
    void flashName (const juce::String& text);
    /** Counts flashes and name changes; the width the label is placed for. */
    int nameFlashCount () const noexcept { return flashCount; }
    int nameFlashRoom () const noexcept { return nameFlashWidth; }
    /** Opens the name label's copy pop-up. */
    void showNameCopy ();
    /** The text last flashed, empty once the name is back. */
    const juce::String& flashedName() const noexcept { return nameLabel->flashText; }
    bool sampleFailed() const noexcept { return failed; }

    /** The slice positions in effect and whether they reached the audio
        thread; the roll shows a KIT's eight pads or a SLICE's slices as rows. */
    void setSlices (std::vector<float> positions, bool live);
    /** The player's part for the roll; dropped while unbound. */
    void setNotes (std::vector<Note> notes);
    const std::vector<float>& slicePositions() const noexcept { return slices; }
    bool slicesLive() const noexcept { return slicesPushed; }

    /** Reads what it shows from its player again. */
    void refresh();

    /** Where the name label sits, under the header row. */
    juce::Rectangle<int> nameArea() const { return nameBox; }

    /** Where the rail column lies: the outer side of the row. */
    juce::Rectangle<int> sideColumn() const;

    const Pill& modePill() const noexcept { return mode; }
    RecordButton& recordButton() noexcept { return *controls->recordButton; }
    /** The player's control row, built into this row. */
    PlayerControls& controlRow() noexcept { return *controls; }
    /** The piano roll of the bound player; null while unbound. */
    StripRoll* pianoRoll() noexcept { return roll.get(); }
    /** The waveform of the bound player; null while unbound. */
    WaveformView* waveformView () noexcept { return waveform.get (); }
    /** The face a SYNTH player shows, and the one of a player that plays a track. */
    SynthMacroFace& synthFaceView () noexcept { return *synthFace; }
    TrackFace& trackFaceView () noexcept { return *trackFace; }
    /** The handle between the engine view and the roll standing beside it. */
    CutGrip& splitHandle () noexcept { return splitGrip; }
    /** The compact level the header row was laid out at (0 widest). */
    /** The compact level the header row was laid out at (0 widest), the
        names of its items in order and how often it was laid out. */
    int headerLevelInUse() const noexcept { return headerLevel; }
    const juce::StringArray& headerItemNames() const noexcept { return headerNames; }
    int headerLayoutCount() const noexcept { return headerLayouts; }
    const RowLayout& headerRowLayout() const noexcept { return headerRow; }
    /** The header's widgets. */
    IconButton& gear() noexcept { return *gearButton; }
    Pill& editPill() noexcept { return *editButton; }
    InstrumentButton& instrumentPill() noexcept { return *instrumentButton; }
    ViewSwitch& viewSwitchControl() noexcept { return *viewSwitch; }
    CopyableName& nameLabelControl() noexcept { return *nameLabel; }
    StemPicker& stemPickerControl() noexcept { return *stemPicker; }
    StemPicker& stemStripControl() noexcept { return *stemStrip; }
    juce::Component& headerShadePiece() noexcept { return *headerShade; }
    juce::Component& badgeCellPiece() noexcept { return *badgeCell; }
    juce::Component& headerTabPiece() noexcept { return *headerTab; }
    /** The rail's faders, play button and volume fader. */
    HFader& railFader (int index) noexcept;
    Pill& playPill() noexcept { return *playButton; }
    Fader& volume() noexcept { return *volumeFader; }
    /** The roll row's controls: QUANT, x2, x1/2, VIEW, ROWS. */
    juce::Component& rollRowControl (int index) noexcept;
    /** The view chips: +, -, G and the grid select. */
    juce::Component& viewChip (int index) noexcept;
    /** Every child the row owns for its whole life, for tests: the header
        widgets, the view chips, the roll row, the rail, the faces and the
        split grip. Each carries its member's name as its component ID. */
    std::vector<juce::Component*> ownedChildren();

    /** The row's colour, the strip colour of its slot in the active theme. */
    juce::Colour stripColour() const noexcept { return theme::adapt (colour); }
    /** The header's instrument: its shelf 0..7 and instrument (-1 none). */
    int familyIndex() const noexcept { return family; }
    int instrumentIndex() const noexcept { return instrument; }
    /** The header shows another instrument: its shelf (clamped to 0..7),
        instrument (-1 none: the whole shelf, and then no own word) and the
        musician's own word for it (may be empty). */
    void setInstrument (int shelf, int instrumentShown, const std::string& word);
    const std::string& ownInstrumentWord() const noexcept { return ownWord; }
    /** The header's instrument texts, upper-cased: the shelf's name without
        an instrument, else the own word or the instrument's name; the long
        one adds " – mono" or " – poly" for keys and chords. */
    juce::String instrumentLabel () const;
    juce::String instrumentShortLabel () const;
    /** The instrument menu under the row's top-left corner: whole for a
        shelf outside 0..7, else only that shelf's sub-menu; a choice is
        shown and told through onInstrumentPicked. */
    void openInstrumentMenu (int shelf);

    /** The gear menu: opened attached to the gear button, built as it opens
        (ids 1..12 as gearMenuResult takes them), and what a chosen id does. */
    void showGearMenu ();
    juce::PopupMenu buildGearMenu () const;
    void gearMenuResult (int id);
    /** The tempo "Save sample metadata" would store, 40..300, or -1. */
    int sampleBpmForMeta () const;
    /** Stores the tempo through onSaveSampleMeta and flashes the result. */
    void saveSampleMeta ();
    /** The chooser of "Load sample…" while it lives. */
    juce::FileChooser* sampleChooser () noexcept { return fileChooser.get (); }
    /** The panel "EQ shape…" opens for a player: HP Q, MID and LP Q. */
    static std::unique_ptr<juce::Component> makeEqShapePanel (PlayerState& player, juce::Colour colour);

    /** The list button's press: the list that fits the player (kits for a
        KIT, synth presets for a SYNTH, else instruments); a press while a
        list is showing, or the press that just closed one, opens the next
        list. A chosen entry goes to the row's callbacks. */
    void cycleStripList (bool insideWindow);
    /** The same, with the list opening under a button outside the row. */
    void openStripListUnder (juce::Component& anchor);
    /** Opens list 0 (instruments), 1 (synth presets) or 2 (kits) with what
        the row and its stores hold; nothing without a player. */
    void openStripList (int list, bool insideWindow);
    bool isStripListOpen() const noexcept { return stripListOpen; }
    /** The list last opened, 0..2. */
    int lastStripList() const noexcept { return stripList; }
    /** What a list answered: the instrument shown and told, or a preset or
        kit chosen or saved, through the row's callbacks. */
    void takeStripPick (const StripPick& pick);

    /** The view flags: the edit row open, the header folded, the roll beside
        the engine view; the share of the engine view beside the roll
        (negative: automatic). */
    bool isEditRowOpen() const noexcept { return editRowOpen; }
    bool isTopRowClosed() const noexcept { return topRowClosed; }
    /** Opens or shuts the edit row, or folds the top row, and lays the row out again. */
    void setEditRowOpen (bool open);
    void setTopRowClosed (bool closed);
    /** The main window's edit window is closed; the top row shows only then
        and while the user has not folded it. Lays the row out again on a change. */
    void setEditWindowClosed (bool closed);
    bool isEditWindowClosed() const noexcept { return editWindowClosed; }
    bool showsTopRow() const noexcept { return editWindowClosed && ! topRowClosed; }
    /** The input badges: the audio input ("A1", "A1+2") and the MIDI link
        ("M10", "M*") that play the row's player; empty for none. Lays the
        row out and repaints on a change. */
    void setInputBadges (const juce::String& audio, const juce::String& midi);
    const juce::String& audioBadge() const noexcept { return audioBadgeText; }
    const juce::String& midiBadge() const noexcept { return midiBadgeText; }
    /** The note grid the row shows: the snap chip lit or dark and a
        division 0..5 (1/4, 1/8, 1/16, 1/3, 1/6, 1 bar), handed to the roll
        and the waveform. */
    void showGrid (bool snap, int division);
    int gridDivision() const noexcept { return grid; }
    bool isRollBeside() const noexcept { return rollBeside; }
    /** Puts the piano roll beside the engine view or in its place; a change
        is told through onViewChanged. */
    void setRollBeside (bool beside);
    /** What the last layout decided: side by side (0) or why not (1 roll
        beside off, 2 LOOP player, 3 too low, 4 too narrow); the widths. */
    int besideReason() const noexcept { return besideState; }
    int engineViewWidth() const noexcept { return engineWidth; }
    int rollViewWidth() const noexcept { return rollWidth; }
    juce::Rectangle<int> engineViewArea() const noexcept { return engineArea; }
    juce::Rectangle<int> rollViewArea() const noexcept { return rollArea; }
    juce::Rectangle<int> railLineArea() const noexcept { return railLine; }
    /** The split share the grip sets; negative: automatic. */
    void setSplitShare (double share);
    bool isRollShown () const noexcept { return rollShown; }
    double splitShare() const noexcept { return splitRatio; }
    /** Shows the piano roll in place of the engine view, or the engine view
        again; a change is told through onViewChanged. */
    void showRoll (bool shouldShow);
    /** The roll stands beside the engine view (there was room for both at
        the last layout), and the zoom chips act on the roll. */
    bool doesRollFit () const noexcept { return rollFits; }
    bool chipsActOnRoll () const noexcept { return chipsOnRoll; }
    /** The grid of the chips and the grid select handed to the roll (in
        beats) and to the waveform (in bars, a SLICE player's slice grid). */
    void syncGrid ();
    /** The roll's zoom and row count shown on VIEW and ROWS, notifying nothing. */
    void syncRollFaders ();
    /** The rail's EQ and filter faders from the bound player, notifying nothing. */
    void refreshRail ();
    /** Relabels the filter fader when the player became or left SYNTH and
        follows a SYNTH player's cutoff. */
    void refreshFilterFader ();
    /** A loop edge or the length changed: the row, the waveform and the
        control row's bar field show it. */
    void loopChanged ();
    /** The synth face may show its page (the main window's edit window is
        closed); it shows it while this holds and the header is open. */
    void setSynthFaceOpen (bool open);
    bool isSynthFaceOpen () const noexcept { return synthFaceOpen; }
    /** The view the main component keeps for the player: 1 + roll shown
        + 2 x roll beside, 1..4. */
    int cardView () const noexcept { return 1 + (rollShown ? 1 : 0) + 2 * (rollBeside ? 1 : 0); }
    /** What a kept view shows again: 1..4 as cardView() made it; 0 (never
        kept) the roll beside as the saved default says and no roll. */
    struct CardLayout
    {
        bool beside = false;
        bool rollShown = false;
    };
    static CardLayout cardLayout (int cardView, bool defaultBeside) noexcept
    {
        if (cardView <= 0)
            return { defaultBeside, false };
        return { ((cardView - 1) / 2) % 2 == 1, (cardView - 1) % 2 == 1 };
    }

    /** Keeps the player's stem peak providers (the audible stems and the
        muted ones), made for key and identity, and hands them to the row's
        track overview. Providers equal in kind (empty or set), key and
        identity to the kept ones are dropped once the first have arrived. */
    void setPeakSources (deck::PeakSource source, uint64_t key, const void* identity, deck::PeakSource source2);
    const deck::PeakSource& peakProvider () const noexcept { return peakSource; }
    const deck::PeakSource& secondPeakProvider () const noexcept { return peakSource2; }
    uint64_t peakSourceKey () const noexcept { return peakKey; }
    const void* peakSourceIdentity () const noexcept { return peakIdentity; }

    /** The drop overlay: shown or not, with its two lines. */
    void setDropHint (bool on, const juce::String& title, const juce::String& detail);
    bool isDropHintShown () const noexcept { return dropHover; }
    const juce::String& dropHintTitle () const noexcept { return dropTitle; }
    const juce::String& dropHintDetail () const noexcept { return dropDetail; }
    /** What a dropped player or favourite would replace on this row. */
    juce::String dropDetailText () const;

    /** Where a press starts a drag of the player's card (the number badge),
        whether the last press there armed it and whether it started. */
    juce::Rectangle<int> dragArea () const noexcept { return dragHandle; }
    bool isPlayerDragArmed () const noexcept { return dragArmed; }
    bool hasPlayerDragStarted () const noexcept { return dragStarted; }

    /** The row of the selected screen position: its number badge is filled. */
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** The transport tempo the row plays against; the control row shows it
        while the player follows the master. */
    void setMasterBpm (double bpm);
    double masterTempo() const noexcept { return masterBpm; }

    /** The display-frame update, 24 times a second: meters, playheads, the
        header of a SYNTH or KIT every sixth tick, the roll's waiting
        pattern, and the play button's blink while a take is armed. */
    void tick();
    int blinkTickCount () const noexcept { return blinkTicks; }
    int takeStateSeen () const noexcept { return seenRecordState; }

    /** The player plays a track at a measured tempo (0 unknown); leaving
        track mode stores no tempo and ends the face's grid edit. */
    void setTrackMode (bool on, double bpm);
    bool isTrackMode () const noexcept { return controls->trackMode; }
    double trackTempo () const noexcept { return controls->trackBpm; }
    /** The bound player is the MASTER; the MIDI or audio take source. */
    void setMaster (bool isMaster);
    void setTakeSource (bool midi);
    /** The take lamp of this row: armed or counting in, recording, the
        count-in beat. */
    void setRecordLamp (bool armed, bool recording, int countIn);
    /** The play button on the screen; empty while hidden. */
    juce::Rectangle<int> playButtonScreenArea () const;
    /** Where a named element of the row lies, in the row's coordinates, for
        the first-run guide; empty for an unknown name or a hidden element. */
    juce::Rectangle<int> locate (const juce::String& name) const;

    /** Mouse gestures replayed at fractions of a piece's size, through the
        piece's own mouse handlers as real input (the developer start-up
        hooks drive the row with them). Each returns false, and does
        nothing, when its piece is missing, hidden or has no size. */
    enum class Gesturing
    {
        waveform,
        roll
    };
    /** A press with the click count, a double-click when it is above 1,
        and the release, all at (width x fx, height x fy). */
    bool replayClick (Gesturing piece, float fx, float fy, int clicks);
    /** A press at the first point with firstClicks, drags to the midpoint
        and the second point, and the release there. */
    bool replayDrag (Gesturing piece, juce::Point<float> from, juce::Point<float> to, int firstClicks);
    /** A press on rail fader 0..7 (the rail's order: EQ HIGH, MID, LOW,
        FILTER, DELAY, REVERB, DRIVE, SIDECHAIN) at the fraction of its width,
        half its height. */
    bool pressRailFader (int index, float fraction);
    /** A drag on the control row's pitch field from x 2 to x 2 + pixels, at
        half its height; the press has no click count. */
    bool replayPitchDrag (float pixels);

    /** The row's map targets, ids prefix + suffix under the group: for now
        those of its kit face and its synth face; the row's faders, controls
        and track face join them as they are built. */
    void registerMapTargets (MapRegistry& registry, const std::string& prefix, const std::string& group);

    /** The kit face, shown while the player plays KIT. */
    KitFace& kitFace() noexcept { return kit; }
    /** Keeps a copy of the player's kit for what the row shows. */
    void setKit (const SessionData::Player::Kit& k)
    {
        shownKit = k;
        refreshHeader();
    }
    const SessionData::Player::Kit& keptKit() const noexcept { return shownKit; }
    /** Fills the instrument button from the player: a SYNTH its sound's
        name, a KIT its kit's name ("NEW KIT" for a nameless one), a track
        its title, others their instrument; with the changed flag when the
        sound differs from the stored preset or kit of its name. Lays the
        row out again only when the text changed. */
    void refreshHeader();
    /** The header's EDIT button: GRID in track mode, lit while the track
        face edits the grid; else EDIT, lit while the edit row is open. */
    void refreshGridButton();
    /** The button's first line, and its second after a line feed when there is one. */
    const juce::String& headerText() const noexcept { return header; }
    /** The track's two text lines for the header. */
    void setTrackTexts (const juce::String& title, const juce::String& subtitle);
    /** The stems of the player, handed to both stem pickers. */
    void setStemState (const StemState& s);
    const StemState& stemState() const noexcept { return stems; }
    /** No room for the stem strip in the track header: the deck shows the stems. */
    bool stemsShownInDeck() const noexcept { return stemsInDeck; }

    /** The rail's fader column width (room for "FILTER OFF" and "PITCH
        +0.00st" at the type floor), the second column's for the sends, the
        volume fader's, and the least height of a rail row at the floor. */
    static constexpr int kRailColumnWidth = 106, kRailSendsWidth = 80, kVolumeWidth = 25, kRailLeastRow = 15;
    /** The rail's columns for a row that high and wide: one while its nine
        rows keep kRailLeastRow, else, in a row of kTwoColumnRow or more, two
        side by side (the EQ, the filter and the pitch; the sends and the
        play button); a narrower row keeps one column of what fits. */
    static constexpr int kTwoColumnRow = 600;
    static int railColumns (int height, int width) noexcept;
    /** What the rail and the volume fader take at the outer side of such a
        row, the 1-px line to the content included. */
    static int railSpan (int height, int width) noexcept;
    /** The rail's columns' width for such a row. */
    static int railWidth (int height, int width) noexcept;
    /** The rail in an area of its columns' width and the row's height, with
        the volume fader beside it; rows per column and their height after it. */
    void layoutRail (juce::Rectangle<int> area);
    /** A header too narrow for the name hands the view switch, and the
        tempo field of a sample player, to the rail: the switch beside the
        play button, the tempo as a row under the pitch. */
    bool viewSwitchInRail() const noexcept { return viewInRail; }
    bool tempoFieldInRail() const noexcept { return tempoInRail; }
    int railRowCount() const noexcept { return railRows; }
    int railRowSize() const noexcept { return railRowHeight; }
    /** The roll row's controls in the area, shown or all hidden. */
    void layoutRollRow (juce::Rectangle<int> area, bool show);

    /** The track face's deck controls and whole-track overview. */
    DeckControls& deckControls () noexcept { return *trackFace->deckControls (); }
    TrackView& trackView () noexcept { return trackFace->trackView (); }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    juce::String getTooltip () override;

private:
    void buildHeader();
    void gearPressed();
    void editPressed();
    void layoutHeader (juce::Rectangle<int> area);
    void placeNameLabel();
    /** The view switch beside the play button, when the header handed it over. */
    void placeBesidePlay();
    void paintBadge (juce::Graphics& g) const;
    void paintTab (juce::Graphics& g) const;
    /** The badge words' width in the bold mono font at the type floor plus 7; 0 for none. */
    int badgeTextWidth() const;
    juce::String badgeLine() const;
    int instrumentTextWidth (bool secondLine) const;
    void buildViewChips();
    void buildRollRow();
    void buildRail();
    void wireControls();
    void wireViewChips ();
    void wireRollRow ();
    void wireRail ();
    void wireSplitGrip ();
    /** Lights the SC fader while the bound player keys the ducker. */
    void refreshSidechainLight ();
    void makeWaveform ();
    /** The side-by-side geometry the grip moves in: content x and width,
        the engine view's least and largest widths. */
    struct SplitRoom
    {
        int x = 0, width = 0, least = 0, largest = 0;
    };
    SplitRoom splitRoom () const;
    void moveSplitTo (int x);
    /** The kit pad under a point of the row while the kit face shows, else -1. */
    int kitPadAt (int x, int y) const;
    void clearPadHighlights ();
    juce::int64 nowMs () const;
    /** Places the name label for a flash text (empty: none). */
    void setFlashRoom (const juce::String& text);

    const int rowIndex;
    PlayerState* state = nullptr;
    int player = -1;
    bool mirrored = false;
    const library::UserVocab* vocabulary = nullptr;
    SynthPresetStore* presetStore = nullptr;
    KitStore* kitStore = nullptr;
    std::shared_ptr<const SampleData> sample;
    juce::String name;
    bool failed = false;
    std::vector<float> slices;
    bool slicesPushed = false;
    Pill number { "", theme::textDim };
    Pill mode { "", theme::text };
    double masterBpm = 124.0;
    juce::Colour colour;
    int family = 0;
    int instrument = -1;
    std::string ownWord;
    bool editRowOpen = false;
    bool topRowClosed = false;
    bool editWindowClosed = true;
    juce::String audioBadgeText, midiBadgeText;
    bool rollBeside = false;
    int grid = 2;
    double splitRatio = -1.0;
    bool rollShown = false;
    bool rollFits = false;
    bool chipsOnRoll = false;
    bool synthFaceOpen = true;
    bool railWasSynth = false;
    bool syncingRollFaders = false;
    juce::Rectangle<int> dragHandle;
    bool dragArmed = false;
    bool dragStarted = false;
    int besideState = 1;
    int engineKind = 0;
    int engineWidth = 0, rollWidth = 0;
    juce::Rectangle<int> railLine, splitLine, contentArea, engineArea, rollArea, nameBox;
    int nameFlashWidth = 0;
    int railRows = 0, railRowHeight = 0;
    int headerLevel = 0;
    int headerLayouts = 0;
    juce::StringArray headerNames;
    juce::Rectangle<int> headerArea, badgeArea, tabArea, shadeArea;
    bool headerWasSynth = false, headerWasKit = false;
    std::string presetName;
    int presetRevision = -1;
    const synth::Preset* presetFound = nullptr;
    std::string kitName;
    int kitRevision = -1;
    const SessionData::Player::Kit* kitFound = nullptr;
    juce::String trackTitle, trackSubtitle;
    StemState stems;
    bool stemsInDeck = false;
    bool viewInRail = false, tempoInRail = false;
    bool stripWide = true;
    bool selected = false;
    bool dropHover = false;
    juce::String dropTitle, dropDetail;
    deck::PeakSource peakSource, peakSource2;
    uint64_t peakKey = 0;
    const void* peakIdentity = nullptr;
    bool peaksDirty = true;
    int shownMode = -1;
    std::unique_ptr<SynthMacroFace> synthFace;
    KitFace kit { theme::stripHues[0] };
    std::unique_ptr<TrackFace> trackFace;
    SessionData::Player::Kit shownKit;
    juce::String header;

    // Header widgets (buildHeader).
    std::unique_ptr<IconButton> gearButton;
    std::unique_ptr<Pill> editButton;
    std::unique_ptr<juce::Component> headerShade, badgeCell, headerTab;
    std::unique_ptr<ViewSwitch> viewSwitch;
    std::unique_ptr<CopyableName> nameLabel;
    std::unique_ptr<StemPicker> stemPicker, stemStrip;
    // View chips (buildViewChips).
    std::unique_ptr<ViewChip> zoomInChip, zoomOutChip, snapChip;
    std::unique_ptr<SelectField> gridSelect;
    std::unique_ptr<InstrumentButton> instrumentButton;
    // Roll row (buildRollRow).
    std::unique_ptr<HFader> quantFader, viewFader, rowsFader;
    std::unique_ptr<Pill> doubleButton, halveButton;
    // Rail (buildRail).
    std::unique_ptr<HFader> delayFader, reverbFader, driveFader, sidechainFader, highFader, midFader, lowFader,
        filterFader;
    std::unique_ptr<Pill> playButton;
    std::unique_ptr<Fader> volumeFader;

    CutGrip splitGrip;
    HalfPress enginePress, rollPress;
    RowLayout headerRow, railLayout, railSecond;
    std::unique_ptr<PlayerControls> controls;
    std::unique_ptr<WaveformView> waveform;
    std::unique_ptr<StripRoll> roll;
    // The lists under the instrument button (StripLists.cpp).
    bool stripListOpen = false;
    int stripListGeneration = 0; ///< an answer of an older list leaves the open state
    int stripList = 0;
    juce::int64 stripListOpenedMs = 0, stripListClosedMs = 0;
    juce::Component::SafePointer<juce::Component> stripListAnchor;
    std::unique_ptr<juce::FileChooser> fileChooser;
    // Binding and ticking (StripBinding.cpp).
    int flashCount = 0;
    int headerTicks = 0;
    int seenLoopLength = 0;
    int seenRecordState = 0; ///< the take state at the last tick: 0 idle, 1 armed, 2 recording
    int takeState = 0;       ///< the take state the main component gave last
    int blinkTicks = 0;
    bool kitPadLit = false;
};
} // namespace kobu::ui
