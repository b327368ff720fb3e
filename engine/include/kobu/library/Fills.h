#pragma once

// The one-bar parts a song plays at its seams: the fills the musician fires
// from the FILLS row and the transitions the song plays each time it leaves
// a section. Their readers turn one bar of grid text into notes; the genre
// sheet's own fill examples stand in when the writers give none.

#include "kobu/Note.h"
#include "kobu/harmony/GridDegrees.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kobu::library
{
/** Strips a fill or transition can speak for. */
inline constexpr int kFillStrips = 8;
/** The longest title a fill's button shows, in bytes. */
inline constexpr std::size_t kMaxFillTitle = 12;

/** One named one-bar fill. */
struct Fill
{
    /** Upper case, at most 12 bytes. */
    std::string name;
    /** Per strip the notes of the bar, starting before beat 4 and ending by
        it: semitones on a pitched strip, 0 on a single drum, the pad on a
        KIT strip; empty for a strip that sits the fill out. */
    std::array<std::vector<Note>, kFillStrips> notes {};
};

/** The bar that ends one section each time the song leaves it. */
struct Transition
{
    /** The section in the song's section order. */
    int32_t section = -1;
    std::string name;
    std::array<std::vector<Note>, kFillStrips> notes {};
    /** Per strip the bar as written in degrees; empty for a strip read
        otherwise. */
    std::array<harmony::DegreePart, kFillStrips> degrees {};
};

/** A short button title: what follows an em dash when there is one,
    upper-cased (ASCII letters only), held to 12 bytes at a word's end where
    it can be (never inside a character) with trailing stop words, blanks
    and commas taken off; "FILL" when nothing is left. */
std::string shortTitle (std::string_view text);

/** The library instrument a fill's drum lane word plays: kick 0, tom and
    htom 1, snare and rim 2, clap 3, perc 4, chat and ohat 5, shaker 6, crash
    and ride 7; -1 for any other word. Trimmed and lower-cased first. */
int drumLaneIndex (std::string_view lane);

/** One bar of a grid for a strip of the instrument: plain numbers over the
    root for 10..17 (chord tones but on the chords instrument), a drum lane
    otherwise, the other reader when the first fails; fitted to the strip
    and cut to the bar. */
std::vector<Note> oneBarNotes (std::string_view grid, int instrument, int rootPitchClass);

/** A KIT strip's bar from (lane word, grid) pairs: each lane one bar on its
    pad (pitch = pad index), hits of one pad that start together merged at
    the louder velocity; sorted by start, then pad. Words naming no pad are
    dropped. */
std::vector<Note> kitLanesToNotes (const std::vector<std::pair<std::string, std::string>>& lanes);

/** The genre sheet's "fill" patterns as fills for a band, at most count, in
    document order. stripInstrument per strip: -1 not in the band, -2 a KIT
    strip of the band (whose lit pads litPads gives), else the instrument a
    drum lane of that kind goes to; a lane no strip takes goes to the first
    KIT strip with that pad lit. A fill that gives no strip a note is left
    out. */
std::vector<Fill> sheetFills (std::string_view sheet, const std::array<int, kFillStrips>& stripInstrument, int count,
    const std::array<uint8_t, kFillStrips>& litPads);
} // namespace kobu::library
