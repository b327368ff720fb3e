#pragma once

// The rules a sample load onto a strip follows, and how a mode change moves
// the strip's notes and a slice edit its slices, as plain functions of their
// inputs. The players controller applies them to a player. Message thread.

#include "kobu/Note.h"
#include "kobu/PlayerState.h"
#include "kobu/library/SampleTags.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace kobu::ui::loading
{
/** The bar lengths a LOOP snaps to, in hundredths of a bar, in the order tried. */
inline constexpr int kLoopLengths[] = { 25, 50, 100, 200, 400, 800 };

/** The loop length of a sample of `frames` frames at `rate` Hz and `bpm`:
    the first of kLoopLengths within 2 % of the measured bars, never more
    than 1/16 bar away; 0 (free) when none fits or any input is not above 0. */
int loopLengthFor (double frames, double rate, double bpm) noexcept;

/** x folded into -6..+6: the remainder by 12 with the sign of x, then 7..11
    less 12 and below -6 plus 12. */
int foldSemitones (int x) noexcept;

/** The mode a strip takes for a loaded sample. A KIT keeps KIT unless the
    file came by hand; a known kind gives LOOP or 1-SHOT; an unknown kind
    brings a SYNTH or KIT strip back to the mode it had before (LOOP when
    that was SYNTH or KIT); otherwise the mode stays. */
PlayMode modeAfterLoad (
    PlayMode old, bool byHand, std::optional<int> kind, PlayMode beforeSynth, PlayMode beforeKit) noexcept;

/** A LOOP of this instrument keeps its time and takes the key by stretching:
    the bass, keys, chords, leads, vocals, ambient and fx loops (11..17). The
    drum loops and the 808 (0..10) let the speed carry the pitch. */
bool loopKeepsTime (int instrument) noexcept;

/** Whether the speed carries the pitch after a load: always outside LOOP; in
    LOOP for drums and the 808 (0..10), not for the instruments whose loop
    keeps its time (11..17), and unchanged when the instrument is unknown (-1). */
bool pitchModeAfterLoad (PlayMode mode, int instrument, bool current) noexcept;

/** The file name of a path: the text after its last '/' or '\'. */
juce::String fileNameOf (const juce::String& path);

/** The name a player's sample goes by away from its strip (a rendered file,
    a saved favourite): the sample's own name when the player has a path,
    else the strip's caption. */
juce::String sampleNameOf (const juce::String& path, const juce::String& caption);

/** What a strip shows when the file at `path` is there but gives no sound:
    "could not read NAME: " and why (the system's reason when the file
    cannot be opened, that it is empty, or that it holds no sound the program
    decodes). */
juce::String unreadableCaption (const juce::String& path);

/** The kind part of the load line: "loop (filename)" and the like when the
    tags know the kind, else "unknown, strip keeps Loop" (or "1-shot" for any
    other mode). */
juce::String kindText (const library::SampleTags& tags, PlayMode mode);

/** "load strip N: NAME · S.SS s · kind KIND · turntable|TS"; slot is the
    screen position 0..7 (shown from 1). */
juce::String loadLine (
    int slot, const juce::String& fileName, double seconds, const juce::String& kind, bool pitchMode);

/** Whether a strip plays a sound that has a key in `mode`, its sample on
    `shelf` (-1 unknown): a kit's pads and a hit of the drum shelves (0..3)
    played as a 1-SHOT have none; every other sound has one. */
bool soundHasKey (PlayMode mode, int shelf) noexcept;

/** What a mode change does to a strip's notes. */
struct NoteMove
{
    int semitones = 0; ///< the amount every pitch moved by; 0 when nothing moved
    int partShift = 0; ///< the strip's partShift afterwards
    juce::String reason; ///< the log's reason when something moved
};

/** The move of a change from `from` to `to` over the part and the fill
    (the lowest pitch is taken over both), given the strip's partShift:
    into SLICE or KIT from 1-SHOT or SYNTH the lowest note lands on 0; back
    out the shift is undone when the lowest note still sits on 0; between
    SLICE and KIT nothing moves and the shift stays; any other change moves
    nothing and forgets it. */
NoteMove noteMoveFor (
    PlayMode from, PlayMode to, const std::vector<Note>& part, const std::vector<Note>& fill, int partShift);

/** Every pitch raised by `semitones`. */
void shiftPitches (std::vector<Note>& notes, int semitones);

/** After a slice was inserted (step +1) or removed (step -1) at `index`:
    every note at or above the index moves by the step, never below 0. False
    (nothing changed) for an empty part or a negative index. */
bool shiftSliceNotes (std::vector<Note>& notes, int index, int step);

/** The smallest distance between two slices: 32 frames of the sample, or
    1e-4 without frames. */
float sliceGap (int frames) noexcept;

/** The index in `manual` of the value exactly equal to shown[index]; -1 when
    the index is out of range or nothing matches. */
int manualIndexOf (const std::vector<float>& manual, const std::vector<float>& shown, int index) noexcept;

/** Manual slice j moved toward x, kept at least `gap` from its neighbours
    (0 and 1 bound the ends); the lower bound wins when they cross. Nothing
    for an index out of range. */
void moveSlicePoint (std::vector<float>& manual, int j, float x, float gap) noexcept;
} // namespace kobu::ui::loading
