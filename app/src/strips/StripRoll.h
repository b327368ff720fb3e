#pragma once

// The note editor inside one strip: a piano roll for melodic players, a drum
// grid for KIT players and a slice grid for SLICE players. It edits its own
// copy of the player's part and hands every edit to the audio thread as a new
// immutable pattern through the player's part ring; a ring that is full keeps
// the newest pattern waiting for the strip's next tick. Message thread only.

#include "kobu/Engine.h"
#include "kobu/Note.h"
#include "kobu/Pattern.h"
#include "kobu/PlayerState.h"
#include "strips/RollEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace kobu::ui
{
class StripRoll : public juce::Component
{
public:
    /** Called after every commit with the whole note list. */
    std::function<void (const std::vector<kobu::Note>&)> onNotesChanged;
    /** Starts an audition note; at most one sounds at a time. */
    std::function<void (int pitch, float velocity)> onNoteOn;
    /** Stops the audition note. */
    std::function<void ()> onNoteOff;
    /** The part length was changed from the roll. */
    std::function<void ()> onLengthChanged;
    /** Zoom, scroll or the rows shown changed. */
    std::function<void ()> onViewChanged;

    /** A roll of the player (never owned; may be null, and then the roll
        takes no input and never commits) in the strip's colour. */
    StripRoll (kobu::PlayerState* player, juce::Colour colour);

    /** How this roll's gestures differ from the edit window's. */
    static RollRules rules () noexcept;

    // ---- Notes, called by the strip ------------------------------------------

    /** Takes the player's part: a fresh history (no undo, no selection) and
        from now on every edit commits. Does not commit itself. */
    void setNotes (std::vector<kobu::Note> newNotes);

    /** Notes of a take being recorded, drawn over the part: never edited,
        committed or kept in the undo history. Repaints only when they
        differ from the notes shown. */
    void setTakeNotes (std::vector<kobu::Note> list);

    /** The per-frame steps, flush first: hands a waiting pattern to the part
        ring when it has room, and follows the player's part length and loop
        start. */
    void flushPattern ();
    void syncLength ();

    /** Grid step in beats (0 or less: a sixteenth) and snapping. */
    void setGrid (bool shouldSnap, double beats);
    /** The KIT layout: eight named pad rows and a wide key column. */
    void setKitRows (bool kit);
    /** Rows that are pads or slices (rowCount of them) instead of semitones. */
    void setRowMode (bool rows, int count);
    void selectAll () { editor.selectAll (); }

    /** Stretches (factor above 1, repeating the loop window's notes) or cuts
        the part length, within 1..128 beats. */
    void scaleLength (double factor) { editor.scaleLength (factor); }

    /** The quantise gesture of the strip's QUANT fader: begin records the
        starts once, quantise moves from those towards the grid by strength
        0..1, drop ends the gesture. */
    void beginQuantise () { editor.beginQuantise (); }
    void quantise (float strength) { editor.quantise (strength); }
    void dropQuantise () { editor.dropQuantise (); }

    /** The play position inside the part in beats; below 0 hides the
        playhead. Repaints when it moved. */
    void setPlayheadBeat (double beat);

    // ---- Edits ----------------------------------------------------------------

    void pushUndo () { editor.pushUndo (); }
    void undo () { editor.undo (); }
    /** Makes the notes the pending pattern and hands it over when it fits. */
    void commit ();

    void addNoteAt (juce::Point<int> point) { editor.writeNoteAt (point); }
    void deleteNote (int index) { editor.eraseNote (index); }
    void deleteSelected () { editor.deleteSelected (); }
    void duplicateSelected () { editor.duplicateSelected (); }
    void moveSelectedBy (double beats, int semitones) { editor.moveSelected (beats, semitones); }
    void resizeSelectedBy (double beats) { editor.resizeSelected (beats); }
    /** Selects the notes of a row; additive adds them, or takes them out
        when all of them were selected already. */
    void selectRow (int pitch, bool additive) { editor.selectRow (pitch, additive); }
    /** Sounds a note unless it sounds already or, without force, the
        interface setting says placed notes are not heard. */
    void audition (int pitch, float velocity, bool force) { editor.audition (pitch, velocity, force); }
    void growToNotes ();
    /** The part length in beats, rounded, within a quarter bar and 32 bars. */
    void setLengthBeats (double beats);

    // ---- View ----------------------------------------------------------------

    void clampView () { editor.clampView (); }
    void zoomIn ();
    void zoomOut ();
    void scrollBy (double beats) { editor.scrollBy (beats); }
    float viewFaderValue () const;
    void setViewFader (float x);
    /** The visible span for the VIEW fader: "2 BEATS", "1.5 BARS". */
    juce::String spanLabel () const;
    void scrollRows (int delta) { editor.scrollRows (delta); }
    void changeRows (int delta);
    float rowsFaderValue () const;
    void setRowsFader (float x);
    void autoFitRows ();
    void resumeAutoFit ();
    juce::String rowsLabel () const;
    /** The text an empty roll shows; the double-click hint only where the
        note area is wide enough. */
    juce::String emptyHint () const;

    // ---- What it holds ---------------------------------------------------------

    const std::vector<kobu::Note>& noteList () const noexcept { return editor.noteList (); }
    const std::vector<kobu::Note>& takeNoteList () const noexcept { return takeNotes; }
    const std::set<int>& selectedNotes () const noexcept { return editor.selected (); }
    int anchorNote () const noexcept { return editor.lead (); }
    size_t undoSteps () const noexcept { return editor.undoSteps (); }
    bool ownsNotes () const noexcept { return ownsPart; }
    /** The newest committed pattern the part ring has not taken yet. */
    const kobu::PatternPtr& waitingPattern () const noexcept { return pendingPattern.pattern; }
    /** The part length waiting with it, in hundredths of a bar; -2 none. */
    int waitingLength () const noexcept;
    double partLengthBeats () const noexcept { return editor.view.length; }
    double loopStart () const noexcept { return editor.view.loopStartBeats; }
    double gridStep () const noexcept { return editor.view.gridBeats; }
    bool snaps () const noexcept { return editor.view.snap; }
    int lowestShownRow () const noexcept { return editor.view.firstRow; }
    int shownRows () const noexcept { return editor.view.visibleRows; }
    bool fitsRows () const noexcept { return autoFit; }
    bool kitLayout () const noexcept { return editor.view.kitRows; }
    /** Rows are pads or slices, and how many. */
    bool inRowMode () const noexcept { return editor.view.namedRows; }
    int modeRowCount () const noexcept { return editor.view.rowCount; }
    double zoomFactor () const noexcept { return editor.view.zoom; }
    double scrollPosition () const noexcept { return editor.view.scrollBeats; }
    double playhead () const noexcept { return playheadBeat; }
    int auditionPitch () const noexcept { return editor.soundingRow (); }
    int dragging () const noexcept { return editor.dragging (); }

    // ---- Geometry (pixels of the roll) ---------------------------------------

    int keyWidth () const noexcept { return editor.view.keyWidth (); }
    int noteLeft () const noexcept { return editor.view.keyColumnWidth (); }
    int noteWidth () const noexcept;
    int noteHeight () const noexcept;
    juce::Rectangle<int> noteArea () const noexcept;
    int rowTop (int i) const noexcept { return editor.view.rowTop (i); }
    int rowHeight (int i) const noexcept { return editor.view.rowHeight (i); }
    /** The pitch shown by the row under y, the rows' range not applied. */
    int rowAt (int y) const noexcept { return editor.view.rowAt (y); }
    double span () const noexcept { return editor.view.span (); }
    int beatToX (double beat) const noexcept { return editor.view.xOfBeat (beat); }
    double xToBeat (double x) const noexcept { return editor.view.beatAt (x); }
    double snapBeat (double beat) const noexcept { return editor.view.snapped (beat); }
    int minRow () const noexcept { return editor.view.lowestRow (); }
    int maxRow () const noexcept { return editor.view.highestRow (); }
    /** How far the view can scroll, in beats. */
    double extentBeats () const noexcept { return editor.view.extent (); }
    /** No note may end after this beat. */
    double editLimit () const noexcept { return editor.editLimit (); }
    /** The grid lines the last paint drew. */
    int gridLinesPainted () const noexcept { return gridLines; }

    // ---- juce::Component -------------------------------------------------------

    void paint (juce::Graphics& g) override;
    void resized () override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override;

private:
    kobu::PlayerState* player;
    juce::Colour colour;
    std::vector<kobu::Note> takeNotes;
    bool ownsPart = false;
    // The pattern waiting for the part ring, with the part length (as the
    // roll loop) that must reach the player only together with it.
    kobu::Engine::PendingPattern pendingPattern;
    int seenSeqLength = -2, seenLoopStart = -2;
    bool autoFit = true;
    double playheadBeat = -1.0;
    int gridLines = 0;
    float wheelRows = 0.0f;
    // The notes, their selection and history, and the gestures that edit them.
    RollEditor editor { rules () };

    /** The player's part length in hundredths of a bar, or the one waiting
        to reach it with the pending pattern. */
    int partLengthX100 () const noexcept;
    bool fixedLength () const noexcept { return partLengthX100 () > 0; }
    bool notesAbove () const noexcept;
    bool notesBelow () const noexcept;
    int maxRows () const noexcept;
    void paintRows (juce::Graphics& g);
    void paintGrid (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripRoll)
};
} // namespace kobu::ui
