#pragma once

// The part grid notation in which parts travel between the program and the
// model's writers: sixteenth steps, sixteen to a bar, 1, 2, 4 or 8 bars.
// Drum lanes (one character a step), kit parts (a drum lane per pad) and
// plain numbers (semitones above the key's tonic). Degree grids are in
// GridDegrees.h. Readers take any text: they never fail, and `ok` is their
// only verdict.

#include "kobu/Note.h"
#include "kobu/harmony/KitPads.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kobu::library
{
/** What a single-lane grid read gives. */
struct GridPart
{
    std::vector<Note> notes;  ///< in reading order; stacked values in the order written
    int32_t bars = 0;         ///< steps rounded up to bars
    bool ok = true;           ///< every token read and 1, 2, 4 or 8 whole bars
};

/** What a kit part read gives. */
struct KitPart
{
    std::array<std::vector<Note>, kKitPadCount> lanes;  ///< one per pad, in pad order
    std::vector<std::string> unmatchedLanes;            ///< lane words naming no pad, as they came
    int32_t bars = 0;                                   ///< the largest bar count of the known lanes
    bool ok = true;                                     ///< every known lane read ok
};

/** One drum lane: "X" (>= 0.95), "x", "g" (<= 0.55) or "." per step by the
    loudest note starting in it, "|" between bars. Pitch and length are not
    shown. A bar count below 1 writes one bar. */
std::string drumLaneText (const std::vector<Note>& notes, int32_t bars);

/** One line "lane: grid" per pad that has notes (pitch = pad index), in pad
    order, joined by line feeds; notes of other pitches are left out. */
std::string kitLanesText (const std::vector<Note>& notes, int32_t bars);

/** Plain numbers: per step the pitches less the tonic offset joined by "+",
    with "!" or "~" for loud or soft steps, "-" while a note holds, "." for
    silence. */
std::string plainGridText (const std::vector<Note>& notes, int32_t bars, int32_t tonic);

/** Reads a drum lane: "X", "x", "g" are hits at 1.0, 0.8, 0.4; "-", ".",
    "_" rests; any other byte a step that clears `ok`. */
GridPart parseDrumLane (std::string_view text);

/** Reads plain numbers (N, N:quality, stacks joined by "+", holds "-",
    rests "."). A chord token gives all its tones when polyphonic, else its
    root. */
GridPart parsePlainGrid (std::string_view text, bool polyphonic);

/** Reads (lane word, drum lane) pairs into the pads' lanes; a later pair for
    the same pad replaces an earlier one. */
KitPart parseKitLanes (const std::vector<std::pair<std::string, std::string>>& pairs);
} // namespace kobu::library
