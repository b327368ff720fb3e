#pragma once

// The editing core of every roll (the edit window's and each strip's): the
// notes being edited with their selection, lead note and undo history, the
// quantise and drag state, and the mouse gestures and keys that edit them.
// It is no component: the roll lays out its note area, paints its rows and
// grid and keeps its part's loop; the core reaches pixels, rows and beats
// through a RollGeometry and everything outside itself through a RollHost.
// Message thread only.
//
//     RollEditor editor { rules };
//     editor.view.area = [this] { return noteArea (); };
//     editor.host.commit = [this] { commit (); };
//     void mouseDown (const juce::MouseEvent& e) override { editor.mouseDown (e); }

#include "NoteOps.h"

#include "kobu/Note.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace kobu::ui
{
/** How a roll turns pixels into rows and beats: the note area it lays out,
    the rows it shows (pitches, or numbered pads and slices) and the view over
    its part's loop. The roll writes the fields; every conversion is here. */
struct RollGeometry
{
    /** The note area in the roll's pixels, asked afresh on every use (empty
        while unset). The key column lies left of it: its cells start
        keyColumnWidth - 8 pixels before the note area. */
    std::function<juce::Rectangle<int> ()> area;

    int firstRow = -8; ///< the row value shown lowest
    int visibleRows = 17;
    /** Rows are pads or slices numbered from 0, rowCount of them, instead of
        pitches from -36 to 36. */
    bool namedRows = false;
    int rowCount = 0;
    /** Named rows reach at least this many, whatever rowCount says. */
    int fewestNamedRows = 5;
    /** The KIT layout: a wide key column for the pad names. */
    bool kitRows = false;

    double length = 4.0; ///< the part's loop in beats
    double loopStartBeats = 0.0;
    /** The canvas ends with the loop (a fill's fixed bar) instead of 4 loops on. */
    bool canvasIsLoop = false;
    double zoom = 1.0; ///< length over the beats in view
    double scrollBeats = 0.0; ///< the beat at the note area's left edge
    /** The span and the extent held while a gesture runs; 0 when free. */
    double lockedSpan = 0.0;
    double dragExtent = 0.0;
    double gridBeats = 0.25;
    bool snap = true;

    /** The key cells' width in the piano and slice layouts and in the KIT
        layout: keyCellsFor each, set by the editor. */
    int pianoKeyWidth = 24;
    int kitKeyWidth = 50;

    /** The key cells' width that holds every name a roll draws there at the
        type floor, in keyNameFont: the pads' names (KIT), or the notes' and
        the rows' (C-3 to C3, a slice's number); at least 50 and 24. */
    static int keyCellsFor (bool kit);
    /** From a roll's left edge to its note area: the key cells and 10 pixels. */
    static int keyColumnFor (bool kit) { return keyCellsFor (kit) + 10; }
    /** The type of the pads' names (mono) and of the notes' and rows'. */
    static const juce::Font& keyNameFont (bool pads);
    /** The width of the mark at the right of a C's key too low for its name. */
    static constexpr int kOctaveMark = 3;

    juce::Rectangle<int> noteArea () const { return area ? area () : juce::Rectangle<int> {}; }
    /** From the roll's left edge to the note area: the key cells and 10 pixels. */
    int keyColumnWidth () const noexcept { return keyWidth () + 10; }
    /** The key cells' width in the layout shown. */
    int keyWidth () const noexcept { return kitRows ? kitKeyWidth : pianoKeyWidth; }
    /** Every row in view holds a key's name at the type floor. A roll names
        its keys only then, so that no name goes missing among the others. */
    bool rowsHoldNames () const noexcept;
    /** Where the key cells start. */
    int keyLeft () const noexcept;
    /** A point on the key cells, beside the rows. */
    bool inKeyColumn (juce::Point<int> p) const noexcept;

    int lowestRow () const noexcept { return namedRows ? 0 : -36; }
    int highestRow () const noexcept;
    int clampRow (int row) const noexcept;
    /** The top of the visible row i counted from the top. */
    int rowTop (int i) const noexcept;
    int rowHeight (int i) const noexcept;
    /** The row value under y, not clamped to the rows that exist. */
    int rowAt (int y) const noexcept;
    /** The visible index (from the top) of a row value; the inverse too. */
    int indexOfRow (int row) const noexcept;

    /** The beats in view. */
    double span () const noexcept;
    /** How far the view can scroll, in beats. */
    double extent () const noexcept;
    int xOfBeat (double beat) const noexcept;
    double beatAt (double x) const noexcept;
    /** The nearest grid line when snapping. */
    double snapped (double beat) const noexcept;
    /** The whole extent in view, and one beat. */
    double minZoom () const noexcept;
    double maxZoom () const noexcept;
    /** Zoom and scroll back inside their ranges (a held span first). */
    void clampView () noexcept;

    /** One line of the grid: its beat, whether it falls on a beat and on a bar. */
    struct GridLine
    {
        double beat = 0.0;
        bool onBeat = false;
        bool bar = false;
    };
    /** Calls `line` for each grid line in view, from the scroll position up
        to `end` beats, over `pixels` of width: every step while steps lie at
        least 3 pixels apart, else only the lines on beats. A part with more
        beats in view than pixels draws only bars, every 1, 2, 4 … of them, so
        no more lines than pixels are drawn, and the work stays bounded by the
        width whatever the length. Gives the number of lines drawn. */
    int forEachGridLine (double end, int pixels, const std::function<void (const GridLine&)>& line) const;
};

/** What the rolls do differently within the same gestures. */
struct RollRules
{
    /** Edits the undo history keeps. */
    int undoDepth = 32;
    /** A press at most this many pixels before a note's end resizes it. */
    int resizeReach = 6;
    /** The band also takes notes that only touch its edges. */
    bool bandTakesTouching = false;
    /** A written note grows a free-length part to hold it. */
    bool writeGrows = true;
    /** A keyboard move clamped to nothing still keeps its undo step and commits. */
    bool emptyMoveCommits = false;
    /** A keyboard move scrolls the lead note into view. */
    bool moveRevealsLead = false;
};

/** What the core asks of its roll; each is called only when set. */
struct RollHost
{
    /** Hands the notes to the player and tells the roll's owner. */
    std::function<void ()> commit;
    /** Sounds a row; stopAudition ends it. At most one sounds. */
    std::function<void (int row, float velocity)> audition;
    std::function<void ()> stopAudition;
    std::function<void ()> repaint;
    std::function<void ()> grabFocus;
    /** The part keeps a length of its own: notes reach to the canvas's end
        (unset: a free length). */
    std::function<bool ()> lengthFixed;
    /** A free-length part grows to hold its notes. */
    std::function<void ()> growToNotes;
    /** The loop becomes this many beats long (after scaleLength's notes). */
    std::function<void (double beats)> setLength;
    /** The loop's length cannot change now: scaleLength does nothing. */
    std::function<bool ()> lengthLocked;
    /** The quantise gesture ended; the view was clamped; an undo put older notes back. */
    std::function<void ()> quantiseDropped;
    std::function<void ()> viewClamped;
    std::function<void ()> undone;
};

/** The colours notes are drawn in (the velocity bar is the shared one). */
struct NoteLook
{
    juce::Colour fill, selectedFill;
    juce::Colour outline, selectedOutline;
    int selectedOutlineWidth = 1;
};

class RollEditor
{
public:
    /** The mouse gesture running. */
    enum Gesture : int
    {
        idle = 0,
        moving = 1,
        resizing = 2,
        velocity = 3,
        banding = 4,
        copying = 5,
    };

    /** The audition row when none sounds. */
    static constexpr int kSilent = -1000;

    /** Key cells as wide as their names (keyCellsFor). */
    explicit RollEditor (RollRules rules);

    /** The roll's rows and beats; the roll lays it out and sets its loop. */
    RollGeometry view;
    /** The roll's side of every edit, set by the roll. */
    RollHost host;

    // ---- What it holds ----------------------------------------------------------

    const std::vector<Note>& noteList () const noexcept { return notes; }
    const NoteSelection& selected () const noexcept { return selection; }
    bool isSelected (int index) const { return selection.count (index) > 0; }
    /** The note the keys measure from: the one last pressed, written or led to. */
    int lead () const noexcept { return leadNote; }
    size_t undoSteps () const noexcept { return undoStack.size (); }
    int dragging () const noexcept { return dragMode; }
    int soundingRow () const noexcept { return soundingPitch; }
    /** The band's rectangle while one is dragged away from its press point. */
    std::optional<juce::Rectangle<int>> band () const noexcept;

    /** New notes with nothing of the old ones selected, leading or waiting to
        be quantised; the undo history stays. Returns the old notes. */
    std::vector<Note> replaceNotes (std::vector<Note> list);
    void clearUndo () noexcept { undoStack.clear (); }

    // ---- Edits (each pushes its undo step first and commits after) ----------------

    /** Keeps the notes as they are for undo; ends a quantise gesture. */
    void pushUndo ();
    /** Back to the notes before the last edit; there is no redo. */
    void undo ();
    void dropQuantise ();
    /** The quantise gesture: begin records the selected starts (all, with
        nothing selected) once; quantise moves them from there towards the
        grid by a strength 0..1. */
    void beginQuantise ();
    void quantise (float strength);

    void selectAll ();
    /** Selects a row's notes; additive adds them, or takes them out when all
        of them were selected. */
    void selectRow (int row, bool additive);
    /** Writes one grid step at a point of the note area (on the grid line at
        or before it), unless a note of that row starts there already. */
    void writeNoteAt (juce::Point<int> point);
    void eraseNote (int index);
    void deleteSelected ();
    void duplicateSelected ();
    void resizeSelected (double beats);
    void moveSelected (double beats, int rows);
    /** Moves the selection so that the lead note (the lowest selected without
        one) moves a grid step, or a bar when coarse, landing on it. */
    void nudgeSelected (int direction, bool coarse);
    /** Lengthens the loop by a factor, repeating its notes up to the new
        end, or shortens it, cutting the notes across the new end; 1..128 beats. */
    void scaleLength (double factor);
    /** No note may end after this beat. */
    double editLimit () const;

    /** Sounds a row unless it sounds already or, unforced, placed notes are
        not to be heard. */
    void audition (int row, float velocity, bool forced);
    void stopAudition ();

    /** The topmost note under a point, -1 none. */
    int noteAt (juce::Point<int> point) const;

    // ---- View -------------------------------------------------------------------

    void clampView ();
    void scrollBy (double beats);
    void scrollRows (int rows);
    /** Scrolls rows and beats until the lead note is in view. */
    void revealLead ();

    // ---- Input the roll forwards (after its own areas and checks) --------------------

    /** A press on the key column or the note area. */
    void mouseDown (const juce::MouseEvent& e);
    void mouseDrag (const juce::MouseEvent& e);
    void mouseUp (const juce::MouseEvent& e);
    void mouseDoubleClick (const juce::MouseEvent& e);
    /** Delete, the command keys A D Z [ ] and, with a selection, the arrows;
        false for every other key. */
    bool keyPressed (const juce::KeyPress& key);

    // ---- Painting -----------------------------------------------------------------

    /** The notes on the rows and beats in view, dimmed outside the loop, and
        the take notes over them. */
    void paintNotes (juce::Graphics& g, const NoteLook& look, const std::vector<Note>& takeNotes) const;

private:
    RollRules rules;

    std::vector<Note> notes;
    NoteSelection selection;
    int leadNote = -1;
    std::vector<std::vector<Note>> undoStack;
    NoteSnapshot quantiseSnapshot;
    NoteSnapshot resizeSnapshot;
    int soundingPitch = kSilent;

    int dragMode = idle;
    int dragIndex = -1;
    double grabOffset = 0.0;
    bool dragUndoPushed = false;
    bool clickPending = false;
    int velocityDy = 0;
    juce::Point<int> bandStart, bandEnd;
    NoteSelection bandBase;
    // The copy drag works from the notes as they were at the press.
    std::vector<Note> dragNotes;
    NoteSelection dragSelection;
    int dragNote = -1;

    /** Cuts every note across the beat to end there, at least half a grid step long. */
    void trimAt (double beat);
    void bandSelect ();
    void dragStep (const juce::MouseEvent& e);
    void copyStep (const juce::MouseEvent& e);
};
} // namespace kobu::ui
