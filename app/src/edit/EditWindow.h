#pragma once

#include "create/SynthPages.h"
#include "deck/DeckControls.h"
#include "deck/TrackFace.h"
#include "edit/EditLayout.h"
#include "edit/StemPicker.h"
#include "edit/WaveformView.h"
#include "look/HFader.h"
#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/ViewChip.h"
#include "scenes/KitFace.h"
#include "strips/PlayerControls.h"
#include "strips/RollEditor.h"

#include "kobu/Engine.h"
#include "kobu/Note.h"
#include "kobu/Pattern.h"
#include "kobu/SampleData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kobu
{
struct PlayerState;
}

namespace kobu::ui
{
/** The large editor of one player, shown over the strip rows. The SAMPLE
    page shows what the player sounds like (its waveform, the synth pages of
    a SYNTH player, the kit face of a KIT player, or the track face and deck
    controls of a file that plays as a track); the ROLL page edits its part
    or its fill as notes, beside the sample side when the window is wide and
    the "rollBeside" setting allows. A side panel at the left holds the page
    tabs, CLOSE, the player's control row and, for the roll, its toolbar.

    Every note edit becomes a new pattern handed to the player's part or
    fill ring; a full ring leaves it pending until a later flush. The window
    decides nothing about the engine: each gesture leaves through a
    callback. Message thread only.

        editWindow.bind (&player, slot, stripColour, name, part, fill);
        editWindow.tick(); // 24 times a second while it shows a slot
*/
class EditWindow : public juce::Component
{
public:
    /** Its pages: the sample, and the roll, where it takes the keys. */
    enum Mode : int
    {
        Sample = 0,
        Roll = 1,
    };

    /** Calls its function on every press on the component it listens to. */
    class HalfPress : public juce::MouseListener
    {
    public:
        std::function<void ()> onPress;
        void mouseDown (const juce::MouseEvent&) override;
    };

    EditWindow ();
    ~EditWindow () override;

    // What the window asks of its owner; each is called only when set, and
    // those naming a strip carry the slot the window shows.
    std::function<void (Mode)> onModeChanged;
    std::function<void (int slot, int bar)> onDeckJumpToBar;
    std::function<void (int slot, int bar)> onDeckHotCue;
    std::function<void (int slot, double seconds)> onDeckJumpToTime;
    std::function<void (int slot, int cue, int bar, double loopBars)> onDeckSetCue;
    std::function<void (int slot, int bar, double loopBars)> onDeckLoopCue;
    std::function<void (int slot, double seconds)> onDeckScrub;
    std::function<bool (juce::Point<int>)> releaseOverPlay;
    std::function<void (int slot, std::optional<double> bpm, std::optional<double> firstBeat)> onTrackGrid;
    std::function<void (int slot)> onPlayAsSample;
    std::function<void (int slot, deck::Act act, int value)> onDeckAct;
    std::function<double ()> beatNow;
    std::function<double ()> tempoNow;
    std::function<void (int slot, int mask)> onStems;
    std::function<void (int slot, float position, int slice)> onSliceToggle;
    std::function<void (int slot, int slice, float position)> onSliceMove;
    std::function<void (int slot)> onSlicesChanged;
    std::function<void (int slot)> onLoopChanged;
    std::function<void (const std::vector<Note>&)> onFillNotes;
    std::function<void (int pitch, float velocity)> onAudition;
    std::function<void ()> onAuditionEnd;
    std::function<void ()> onClose;
    std::function<void (const std::vector<Note>&)> onPartNotes;
    std::function<void ()> onRollLoopChanged;
    /** The control row: a control changed, or the take options. */
    std::function<void (int slot)> onControlsChanged;
    std::function<void (int slot, bool countIn, bool loop, bool overdub)> onTakeOptions;
    /** A bind found the previous player's ring still full: what it could not
        hand over (a part with the roll loop that goes with it, a fill; the
        loop only when one waits) goes to the owner, who retries it for that
        player. */
    std::function<void (PlayerState* player, PatternPtr part, PatternPtr fill, std::optional<RollLoop> loop)>
        onPatternsLeft;

    /** Binds a player (may be null) shown by strip slot `stripIndex` in its
        strip colour, with its name, part and fill (see the .cpp). */
    void bind (PlayerState* player, int stripIndex, juce::Colour colour, const juce::String& name = {},
        std::vector<Note> part = {}, std::vector<Note> fill = {});

    /** Shows page v (Sample or Roll); a change lights its tab, lays out and
        is reported through onModeChanged. */
    void setView (int v);
    /** The page shown: 0 the sample, 1 the roll. */
    int view () const noexcept { return page; }

    /** Edits the fill (true) or the part; the other set is parked. */
    void showFill (bool fill);
    bool isFillShown () const noexcept { return fillShown; }
    /** New part or fill notes from outside; a fill is committed, a part not. */
    void setPartNotes (std::vector<Note> part);
    void setFillNotes (std::vector<Note> fill);
    /** Shows the part, takes the notes and commits them. */
    void loadNotes (std::vector<Note> part);
    /** Notes of a take being recorded, drawn over the roll. */
    void setTakeNotes (std::vector<Note> notes);
    /** A region, loop edge or length change from outside. */
    void loopChanged ();
    /** Hands pending patterns to the player: the part (and then the roll loop
        that goes with it) and the fill, each only when its ring takes it. */
    void flushPatterns ();
    /** The update of every fifth main tick while a slot is shown. */
    void tick ();
    void setSample (std::shared_ptr<const SampleData> sample, const juce::String& name);
    void setSlices (std::vector<float> positions, bool editable);
    void setMasterBpm (double bpm);
    double getMasterBpm () const noexcept { return masterBpm; }
    /** The main component says the bound player's file plays as a track. */
    void setTrackMode (bool on);
    bool isTrackMode () const noexcept { return trackMode; }
    /** Track mode with a LOOP player: the sample page shows the track face. */
    bool showsTrack () const noexcept;
    /** EDIT on the window's deck controls: the face's grid edit on or off,
        the EDIT lamp following it. */
    void toggleGridEdit ();
    /** The stems' peaks for the track face and the waveform: the audible
        stems and the muted ones, made for key and the stem set `set`. Views
        already given a face of the same kind, key and set keep it. */
    void setStemFace (deck::PeakSource audible, uint64_t key, const void* set, deck::PeakSource ghost);
    uint64_t stemFaceKey () const noexcept { return stemKey; }
    /** How many times a stem face was handed on to the views. */
    int stemFacesShown () const noexcept { return stemFaceChanges; }
    void setStemPickerState (const StemState& state);
    /** The rows are the eight pads of a KIT player. */
    void setKitRows (bool kit);
    /** Rows are numbered entries (pads, slices) `count` of them, or pitches. */
    void setRowMode (bool named, int count);
    /** A roll loop length from outside, in hundredths of a bar; 0 or less
        clears the roll loop. */
    void setRollLength (int hundredths);
    /** The VIEW fader's value 0..1 set from outside. */
    void setViewFraction (float value);
    void setKitName (const juce::String& name) { kitName = name; }

    /** How the window's roll differs from a strip's in the same gestures. */
    static RollRules rollRules () noexcept;

    // The roll's state and operations the toolbar drives.
    /** Makes a pattern of the notes, keeps it pending, flushes and tells the owner. */
    void commit (const std::vector<Note>& list, bool fill);
    void pushUndo () { editor.pushUndo (); }
    /** Ends the quantise gesture; the QUANT fader goes back to 0. */
    void dropQuantiseSnapshot () { editor.dropQuantise (); }
    void beginQuantise () { editor.beginQuantise (); }
    void quantise (float strength) { editor.quantise (strength); }
    void selectAll () { editor.selectAll (); }
    bool isSelected (int index) const { return editor.isSelected (index); }
    /** Sets the roll loop (start and length in beats); see the .cpp. */
    void setRegion (double start, double length);
    /** Re-derives the roll loop from the player; recommit commits the part
        when the player has no roll loop. */
    void fitToPart (bool recommit);
    /** Grows or shrinks the roll loop by a factor, repeating or trimming notes. */
    void scaleLength (double factor) { editor.scaleLength (factor); }
    double editLimit () const noexcept { return editor.editLimit (); }
    double canvasLength () const noexcept { return editor.view.extent (); }
    /** The grid lines the roll's last paint drew. */
    int gridLinesPainted () const noexcept { return gridLines; }
    void setZoom (double z);
    double faderToZoom (float value) const noexcept;
    double minZoom () const noexcept { return editor.view.minZoom (); }
    double maxZoom () const noexcept { return editor.view.maxZoom (); }
    void scrollRows (int rows) { editor.scrollRows (rows); }
    void changeVisibleRows (int delta);
    void resetRows ();
    void clampView () { editor.clampView (); }
    void syncViewFaders ();
    /** The roll's grid step walks 1/4, 1/8, 1/16, 1/8T, 1/32. */
    void cycleGrid ();
    void setSplitFraction (double fraction);

    // The roll's note edits, each pushing its undo step and committing.
    /** Back to the notes before the last edit; there is no redo. */
    void undo () { editor.undo (); }
    /** Selects the notes on a row (a pitch, pad or slice); additive adds
        them, or takes them out when all were selected. */
    void selectRow (int row, bool additive) { editor.selectRow (row, additive); }
    /** Writes a note of one grid step at a point of the note area, unless
        one of that row starts there already. */
    void writeNoteAt (juce::Point<int> point) { editor.writeNoteAt (point); }
    void deleteSelected () { editor.deleteSelected (); }
    void duplicateSelected () { editor.duplicateSelected (); }
    void resizeSelected (double beats) { editor.resizeSelected (beats); }
    void moveSelected (double beats, int rows) { editor.moveSelected (beats, rows); }
    /** Moves the selection one grid step (coarse: one bar) in a direction,
        the note the keys follow landing on the step. */
    void nudgeSelected (int direction, bool coarse) { editor.nudgeSelected (direction, coarse); }
    /** Without a roll loop the part grows to hold its notes. */
    void growRegionToNotes ();
    /** Sounds a row through onAudition unless it sounds already or, unforced,
        the setting says placed notes are not heard; one at a time. */
    void audition (int row, float velocity, bool forced) { editor.audition (row, velocity, forced); }
    void stopAudition () { editor.stopAudition (); }
    /** Zooms keeping the beat under pixel x where it is. */
    void zoomAround (double z, int x);
    void scrollBy (double beats) { editor.scrollBy (beats); }
    void revealLeadNote () { editor.revealLead (); }

    // The roll's geometry in the window's pixels.
    juce::Rectangle<int> rollBox () const noexcept;
    juce::Rectangle<int> noteBox () const noexcept;
    juce::Rectangle<int> rulerBox () const noexcept;
    /** 60 pixels for drum pads, 34 for keys and slices. */
    int keyColumnWidth () const noexcept { return editor.view.keyColumnWidth (); }
    /** What the ruler does under x: 5 the loop start, 6 its end, 7 the
        whole loop, 0 nothing (always 0 while the fill is shown). */
    int rulerZone (int x) const noexcept;
    /** The topmost note under a point, -1 none. */
    int noteAt (juce::Point<int> point) const noexcept { return editor.noteAt (point); }
    /** The row value under y, not clamped to the rows that exist. */
    int rowAt (int y) const noexcept { return editor.view.rowAt (y); }
    double beatAt (int x) const noexcept { return editor.view.beatAt (x); }
    int xOfBeat (double beat) const noexcept { return editor.view.xOfBeat (beat); }
    /** The top of the row i counted from the top of the note area. */
    int rowTop (int i) const noexcept { return editor.view.rowTop (i); }
    int lowestRowValue () const noexcept { return editor.view.lowestRow (); }
    int highestRowValue () const noexcept { return editor.view.highestRow (); }

    /** Two decimals without trailing zeros and " BAR" or " BARS": 0.5 BARS,
        1 BAR, 2.25 BARS. */
    static juce::String barsText (double bars);

    // What the window shows, for its owner and tests.
    PlayerState* getPlayer () const noexcept { return player; }
    int getStripIndex () const noexcept { return stripIndex; }
    juce::Colour getColour () const noexcept { return colour; }
    const juce::String& getPlayerName () const noexcept { return playerName; }
    /** The side panel's title: a SYNTH player's patch name, a KIT player's
        kit name ("NEW KIT" without one), else the player's name; "FILL "
        in front while the fill is edited on the ROLL page. */
    juce::String titleText () const;
    const std::vector<Note>& getNotes () const noexcept { return editor.noteList (); }
    const std::vector<Note>& getParkedNotes () const noexcept { return parkedNotes; }
    const std::vector<Note>& getTakeNotes () const noexcept { return takeNotes; }
    const PatternPtr& getPendingPart () const noexcept { return pendingPart; }
    const PatternPtr& getPendingFill () const noexcept { return pendingFill; }
    int getPendingLoopLength () const noexcept { return pendingLoopLength; }
    double getRegionLength () const noexcept { return editor.view.length; }
    double getRegionStart () const noexcept { return editor.view.loopStartBeats; }
    double getGridStep () const noexcept { return editor.view.gridBeats; }
    bool isSnapOn () const noexcept { return editor.view.snap; }
    int getVisibleRows () const noexcept { return editor.view.visibleRows; }
    int getFirstRow () const noexcept { return editor.view.firstRow; }
    double getZoom () const noexcept { return editor.view.zoom; }
    double getScroll () const noexcept { return editor.view.scrollBeats; }
    const NoteSelection& getSelection () const noexcept { return editor.selected (); }
    int getLeadNote () const noexcept { return editor.lead (); }
    size_t undoDepth () const noexcept { return editor.undoSteps (); }
    /** The mouse gesture running: 0 none, 1 move, 2 resize, 3 velocity,
        4 band, 5 6 7 the ruler's loop start, end and whole loop, 8 copy. */
    int dragging () const noexcept
    {
        if (rulerDrag != 0)
            return rulerDrag;
        return editor.dragging () == RollEditor::copying ? 8 : editor.dragging ();
    }
    int soundingRow () const noexcept { return editor.soundingRow (); }
    int rulerHoverZone () const noexcept { return rulerHover; }
    double getPartPlayhead () const noexcept { return partPlayhead; }
    bool isKitRows () const noexcept { return editor.view.kitRows; }
    double getSplitFraction () const noexcept { return splitFraction; }
    /** The split as the last layout found it. */
    bool isRollShown () const noexcept { return rollShown; }
    EditSplit currentSplit () const noexcept;
    /** Paints the window asked for itself (tests count the tick's). */
    int paintRequests () const noexcept { return repaints; }

    SynthPages& getSynthPages () noexcept { return *synthPages; }
    KitFace& kitFace () noexcept { return *kit; }
    /** The deck controls of the bound player, rebuilt by every bind. */
    DeckControls& deckControls () noexcept { return *deck; }
    /** The face of a track, built anew by every bind with a player; null without. */
    TrackFace* trackFaceView () noexcept { return track.get (); }
    /** The waveform view; null without a player. */
    WaveformView* waveformView () noexcept { return waveform.get (); }
    StemPicker* stemPicker () noexcept { return stems.get (); }
    PlayerControls& controlRow () noexcept { return *controls; }
    CutGrip& splitDivider () noexcept { return divider; }
    /** Listens to presses on the sample side (tests press through it). */
    HalfPress& sampleSidePress () noexcept { return halfPress; }
    Pill& sampleTabPill () noexcept { return *sampleTab; }
    Pill& rollTabPill () noexcept { return *rollTab; }
    Pill& closeButton () noexcept { return *closePill; }
    TwoWaySwitch& trackSwitchView () noexcept { return *trackSwitch; }
    Pill& partButton () noexcept { return *partPill; }
    Pill& fillButton () noexcept { return *fillPill; }
    Pill& snapButton () noexcept { return *snapPill; }
    Pill& gridButton () noexcept { return *gridPill; }
    Pill& clearButton () noexcept { return *clearPill; }
    Pill& doubleButton () noexcept { return *doublePill; }
    Pill& halveButton () noexcept { return *halvePill; }
    HFader& quantFaderView () noexcept { return *quantFader; }
    HFader& viewFaderView () noexcept { return *viewFader; }
    HFader& rowsFaderView () noexcept { return *rowsFader; }
    ViewChip& zoomInButton () noexcept { return *zoomInChip; }
    ViewChip& zoomOutButton () noexcept { return *zoomOutChip; }
    ViewChip& gridChipView () noexcept { return *gridChip; }
    SelectField& gridChooser () noexcept { return *gridSelect; }
    juce::Rectangle<int> notesCaptionBox () const noexcept { return notesCaption; }

    void paint (juce::Graphics& g) override;
    void resized () override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

private:
    int gridLines = 0;
    void repaintWindow ();
    int playerMode () const noexcept;
    void updateWaveformGrid ();
    void dividerDragged (int x);
    void wireControls ();
    /** The roll's note area and rows, and what its edits reach. */
    void wireRoll ();
    /** Puts a new part on the roll with nothing of the old one selected or
        waiting to be quantised, and reads the roll loop again. */
    void takePart (std::vector<Note> part, bool recommit);
    /** A new track face and new deck controls for the bound player, their
        gestures forwarded with the slot. */
    void buildTrackFace ();
    void buildDeckControls ();
    void paintRoll (juce::Graphics& g, juce::Rectangle<int> roll);
    void paintRows (juce::Graphics& g, juce::Rectangle<int> roll, juce::Rectangle<int> area);
    void paintRuler (juce::Graphics& g, juce::Rectangle<int> roll, juce::Rectangle<int> area);
    /** The roll is on screen: the ROLL page, or beside the sample side. */
    bool rollOnScreen () const noexcept;
    void setRulerHover (int zone);

    PlayerState* player = nullptr;
    juce::Colour colour;
    juce::String playerName;
    std::vector<Note> takeNotes;
    bool fillShown = false;
    std::vector<Note> parkedNotes;
    std::unique_ptr<Pill> partPill, fillPill;
    double fillPlayhead = -1.0;
    PatternPtr pendingPart, pendingFill;
    int pendingLoopLength = -2, pendingLoopStart = -2;

    int syncedLength = -2, syncedStart = -2;
    double partPlayhead = -1.0;
    // The notes (the part, or the fill while FILL is shown), their selection
    // and history, the roll's rows and beats and the gestures that edit them.
    RollEditor editor { rollRules () };
    /** A ruler gesture: 5 the loop start, 6 its end, 7 the whole loop; 0 none. */
    int rulerDrag = 0;
    double rulerGrab = 0.0; ///< beats from the loop start to the press
    int rulerHover = 0;
    float wheelCarry = 0.0f;

    Mode page = Roll;
    bool rollBeside = false;
    bool rollShown = false;
    HalfPress halfPress;
    CutGrip divider;
    double splitFraction = -1.0;
    int stripIndex = 0;
    std::unique_ptr<WaveformView> waveform;
    std::shared_ptr<const SampleData> sample;
    double masterBpm = 124.0;
    std::unique_ptr<ViewChip> zoomInChip, zoomOutChip, gridChip;
    std::unique_ptr<SelectField> gridSelect;
    std::unique_ptr<PlayerControls> controls;
    std::unique_ptr<SynthPages> synthPages;
    std::unique_ptr<KitFace> kit;
    juce::String kitName;
    std::unique_ptr<TrackFace> track;
    std::unique_ptr<StemPicker> stems;
    StemState stemState;
    deck::PeakSource stemPeaks, stemGhost;
    uint64_t stemKey = 0;
    const void* stemSet = nullptr;
    bool stemFaceStale = true;
    int stemFaceChanges = 0;
    int layoutMode = -2; ///< the player's mode at the last layout
    bool trackMode = false;
    std::unique_ptr<DeckControls> deck;
    std::unique_ptr<TwoWaySwitch> trackSwitch;
    std::unique_ptr<Pill> sampleTab, rollTab;
    int loopLengthSeen = -2;
    juce::Rectangle<int> notesCaption;
    std::unique_ptr<Pill> closePill, snapPill, gridPill, clearPill, doublePill, halvePill;
    std::unique_ptr<HFader> quantFader, viewFader, rowsFader;
    bool viewFaderGuard = false;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditWindow)
};
} // namespace kobu::ui
