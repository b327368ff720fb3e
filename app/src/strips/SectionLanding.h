#pragma once

// The pure parts of landing one writer's section on the strips: how long a
// written part plays, whether it is chordal, how a freshly picked sample
// pitches, the order of an FX crate and the texts the landing writes. The
// main component does the rest on the message thread.

#include "project/FavoriteStore.h"

#include "kobu/Note.h"
#include "kobu/SeededDraw.h"
#include "kobu/synth/SynthEngine.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kobu::ui::building
{
/** The whole bars a part of `beats` plays: beats / 4 rounded to the nearest
    whole number (halves away from zero), held to 1..8; 1 for a length that
    is not finite. */
int partBars (double beats) noexcept;

/** True when two of the notes start less than 1/64 of a beat apart. */
bool isChordal (const std::vector<Note>& notes);

/** The pitch mode (true: the speed carries the pitch, like a turntable) a
    strip of `mode` takes once a sample for a slot naming `instrument` (-1
    none) is loaded: a strip that is not LOOP turns; a LOOP turns unless the
    instrument is one of the pitched 11..17, which stretch; a LOOP whose slot
    names no instrument keeps its mode (nothing). */
std::optional<bool> turntableAfterPick (int mode, int instrument) noexcept;

/** The order of an FX crate of `measured.size()` entries once entry
    `chosen` is to play: that entry first, then the others whose shape was
    measured, then the rest, each group in its order. A chosen index out of
    range leaves the first in front. */
std::vector<std::size_t> fxCrateOrder (std::size_t chosen, const std::vector<bool>& measured);

/** The index of the crate's first entry whose path names a file on disk
    (an empty path or a folder does not); -1 when none does. */
int firstOnDisk (const std::vector<wholeplayer::CrateEntry>& crate);

/** " · folder F n/N": how many of a crate's N entries lie in the folder. */
juce::String folderNote (const std::string& folder, int inFolder, int crateSize);

/** True when a strip a build filled starts playing from the landing, as a
    press of its play button would: a stopped strip (`clipState` 0) with a
    sound that can play on its own, a 1-SHOT, SYNTH or KIT strip (`mode`)
    with a part with notes, or, where `loopsStart`, a LOOP strip. A build
    that lays a song row leaves its LOOP and SLICE strips parked until that
    row or their own play button launches them; the build by name lays none,
    so its loops start. */
bool playsFromLanding (int mode, bool hasSound, bool hasNotes, bool loopsStart, int clipState) noexcept;

/** The loudest moment of a part: the notes sounding at once at the note
    start where their velocities add up most, as {pitch, velocity}, and the
    longest of their lengths in beats. */
struct LoudestMoment
{
    std::vector<synth::HeldNote> notes;
    double beats = 0.0;
};
LoudestMoment loudestMoment (const std::vector<Note>& part);

/** One written slot as the section line reports it. */
struct SectionSlot
{
    int slot = 0;  ///< 0..7
    int notes = 0; ///< the part's notes
    int mode = 0;  ///< the strip's play mode after the landing
    juce::String folderNote;
    bool arpToCome = false; ///< an ARP strip whose part the engine writes later
};

/** "build: bass (wave 1) landed · strip 2: 14 notes (synth, playing)": the
    writer's name and wave, " FAILED — " and the failure or " landed", then
    each slot with its notes, its strip's kind and its folder note. A
    sequenced strip without notes is not playing: it is "silent", or waits
    for its ARP. */
juce::String sectionLine (int writer, int wave, const juce::String& failure, const std::vector<SectionSlot>& slots);

/** The seed of a random pick: the millisecond counter XOR (n + 1) × 0x9E3779B9,
    n the screen position of a strip or the player of a kit. */
constexpr uint32_t pickSeed (uint32_t milliseconds, int n) noexcept
{
    return milliseconds ^ ((uint32_t) (n + 1) * 0x9E3779B9u);
}

/** Shuffles the items with a Mersenne Twister of the seed, the same order on
    every platform: Fisher-Yates from the back, each swap partner drawn as the
    generator's next number modulo the places left. */
template <typename T>
void shuffleWithSeed (std::vector<T>& items, uint32_t seed)
{
    std::mt19937 random (seed);
    for (std::size_t i = items.size(); i > 1; --i)
    {
        const auto j = (std::size_t) kobu::drawBelow (random, (uint32_t) i);
        std::swap (items[i - 1], items[j]);
    }
}

/** The note of the build by name: "N of 8", the sequenced and parked counts
    when any, " at T" with a tempo, the words " — no model, name parser only",
    then the MIDI rows that need a key when any. */
juce::String nameBuildText (int filled, int sequenced, int parked, std::optional<int> tempo, int midiRows);
} // namespace kobu::ui::building
