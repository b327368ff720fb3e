#pragma once

// The note edits every roll shares (the edit window's roll and each strip's
// roll): move, resize, duplicate, delete, quantise and repeat notes through a
// selection, always clamped into the caller's edit limit and row range. They
// know nothing of windows, undo or patterns: the caller records its undo
// step first and commits the list afterwards. Message thread.

#include "kobu/Note.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <utility>
#include <vector>

namespace kobu::ui
{
/** Indices into a note list, ascending. Indices that are negative or not
    below the list's size are skipped by every edit, never an error. */
using NoteSelection = std::set<int>;

/** (index, value) pairs taken when a gesture began: each note's length for
    resizeFromSnapshot, its start for quantiseStarts. */
using NoteSnapshot = std::vector<std::pair<int, double>>;

namespace noteops
{
/** Moves the selected notes together by beats and rows, the offsets first
    clamped so that no selected note starts before 0, ends after the limit or
    leaves lowestRow..highestRow. Lengths and velocities stay. False (and
    nothing changed) when nothing is selected or the clamped move is zero. */
bool moveSelection (std::vector<Note>& notes, const NoteSelection& selection, double beats, int rows, double limit,
                    int lowestRow, int highestRow);

/** Adds delta to each selected note's length: below half a grid step it
    becomes half a step, and it never ends past the limit (a note that starts
    less than half a step before the limit ends at it). */
void resizeSelection (std::vector<Note>& notes, const NoteSelection& selection, double delta, double gridStep,
                      double limit);

/** resizeSelection from the lengths a gesture began with, so the same delta
    always gives the same lengths however often it is applied. */
void resizeFromSnapshot (std::vector<Note>& notes, const NoteSnapshot& lengths, double delta, double gridStep,
                         double limit);

/** Appends a copy of the selected notes right after them (moved by their
    span, or less where the limit leaves less room) and selects the copies.
    The earliest start counts from startBound at the latest. False, with
    nothing changed, when nothing is selected or no room is left. */
bool duplicateSelection (std::vector<Note>& notes, NoteSelection& selection, double limit, double startBound);

/** Erases the selected notes and clears the selection; false when it was
    empty. */
bool deleteSelection (std::vector<Note>& notes, NoteSelection& selection);

/** Moves the snapshot's notes from their starts towards the nearest grid
    line by strength (0..1): 0 gives the snapshot back, 1 puts them on the
    grid. Starts stay within 0 .. limit - length. */
void quantiseStarts (std::vector<Note>& notes, const NoteSnapshot& starts, float strength, double gridStep,
                     double limit);

/** Copies the notes that start in from .. from + span one span later, where
    the copy starts before from + total and no note of its row starts there
    already (within 1e-6). One span per call. */
void repeatRange (std::vector<Note>& notes, double from, double span, double total);

/** Selects the notes on a row: exactly them, or (additive) adds them, or
    takes them out when all of them were selected. Returns the note keyboard
    moves follow next: the row's lowest index when its notes were selected,
    else the lowest selected index, -1 when nothing is selected. */
int selectRow (const std::vector<Note>& notes, NoteSelection& selection, int row, bool additive);

/** Lands the copies of a copy drag: the list becomes the origin's notes that
    no copy covers (a copy covers a note of its row starting within 1e-9),
    in order, followed by the copies, which become the selection. Returns the
    first copy's index. */
int landCopies (std::vector<Note>& notes, NoteSelection& selection, const std::vector<Note>& origin,
                const std::vector<Note>& copies);
} // namespace noteops

/** True for the black keys C#, D#, F#, G# and A# of any octave. */
bool isBlackKey (int pitch) noexcept;

/** The pitch's name and octave with no space: 0 is "C0", 13 "C#1", -1 "B-1". */
juce::String noteName (int pitch);

/** The velocity bar inside a note's rectangle: a bar in the shared look's
    contrast colour, as long as the velocity across the note, with a one-pixel
    shadow under it; nothing in a note under 5 pixels wide or 3 high. */
void drawVelocityBar (juce::Graphics& g, juce::Rectangle<int> note, float velocity, float alpha);
} // namespace kobu::ui
