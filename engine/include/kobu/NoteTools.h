#pragma once

// Pure functions over note lists shared by the producer's reply reader, the
// track builder, the band follower and the offline render. None keeps state;
// any thread may call them. A bar is 4 beats.

#include "kobu/Note.h"
#include "kobu/SnapBars.h"

#include <array>
#include <string>
#include <vector>

namespace kobu
{
/** Notes whose starts differ by less than this many beats start together. */
inline constexpr double kSameStartBeats = 1.0 / 64.0;
/** The shortest fitted or strummed note, in beats. */
inline constexpr double kShortestNoteBeats = 1.0 / 32.0;

/** Stable sort orders; a NaN start sorts after every other start. */
enum class NoteOrder
{
    byPitchThenStart,
    byStart,
    byStartThenPitch,
    byPitch,
};

/** Sorts in place, keeping the order of notes that compare equal. */
void sortNotes (std::vector<Note>& notes, NoteOrder order);

/** 8 for more than 7 bars, 4 for 4..7, 2 for 2..3, else 1: the part
    lengths a strip can loop. */
constexpr int roundBars (int bars) noexcept { return snapBars (bars); }

/** The pitch moved by whole octaves into centre - 12 .. centre + 23. */
int foldPitch (int pitch, int centre) noexcept;

/** True when any two notes start less than kSameStartBeats apart. */
bool hasStackedNotes (const std::vector<Note>& notes);

/** Strums chords in place: sorts by start, then within each group of notes
    starting together (measured from the group's first note) delays the k-th
    lowest by k × spacing and shortens it as much, never below
    kShortestNoteBeats. Nothing for fewer than two notes or a spacing not above
    0. The result may be out of start order. */
void strumNotes (std::vector<Note>& notes, double spacing);

/** strumNotes, then sorted by start. */
void strumPart (std::vector<Note>& notes, double spacing);

/** A written part fitted to a strip: only notes starting inside
    roundBars(bars) bars, lengths clamped to kShortestNoteBeats .. the span,
    velocities to 0..1, at most 256 notes, sorted by start. A chords part
    (instrument 13) keeps the lowest note of each onset; a pitched instrument
    (10..17) has its lower median moved into 0..11 and every pitch folded
    around the key's register centre; drum instruments get pitch 0. */
std::vector<Note> fitPartNotes (const std::vector<Note>& notes, int instrument, int bars, int key);

/** The eight kit lanes in pad order fitted and joined into one kit part whose
    pitch is the pad row; hits of one pad starting together merge into one at
    the louder velocity. Sorted by start then pad, at most 512 notes. */
std::vector<Note> lanesToNotes (const std::array<std::vector<Note>, 8>& lanes, int bars);

/** Up to eight chord symbols tidied: trimmed, the root a note name in upper
    case with its accidental, the quality lower case, under 7 letters and
    digits. Symbols that are not like that are skipped. */
std::vector<std::string> cleanChordSymbols (const std::vector<std::string>& symbols);
} // namespace kobu
