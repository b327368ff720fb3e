#pragma once

// The song a producer's plan carries when the musician asks for a whole song:
// one section per lit section type with its bars, energy, playing strips and
// what changes for each, the anchor section written first, the play order
// with repeats and the strips that play the fills. makeSongSheet makes one
// from the producer's reply under fixed rules, so that a sheet always holds
// every lit type, sane numbers and an order that plays every section. Pure
// values and functions; any thread.

#include "kobu/Note.h"
#include "kobu/harmony/Chord.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/harmony/SongReply.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kobu::library
{
/** Producer strips a sheet speaks of. */
inline constexpr int kSongStrips = 8;

struct SongSection
{
    SectionType type = 3;
    /** What the section is called: the genre's word or the type's word. */
    std::string name;
    /** 1..128. */
    int32_t bars = 8;
    /** 1..5. */
    int32_t energy = 3;
    /** Per strip: it plays in this section. */
    std::array<bool, kSongStrips> plays {};
    /** Per strip: what changes from the anchor section, at most 200 bytes;
        empty for a strip that does not play. */
    std::array<std::string, kSongStrips> intents;
    /** A chord override for the section, at most 8 chords. */
    std::vector<harmony::Chord> progression;
    /** The seam out of this section is a fill. */
    bool fill = false;
};

/** One visit of a play list. */
struct PlayStep
{
    int32_t row = 0; ///< the scene row that holds the section
    int32_t bars = 1; ///< 1..128
    SectionType type = 0;
    bool repeat = false; ///< not the section's first visit
};

struct SongSheet
{
    /** The section the writers write first; -1 while no song is settled. */
    int32_t anchor = -1;
    /** At most one per type. */
    std::vector<SongSection> sections;
    /** Section indices in play order, repeats allowed. */
    std::vector<int32_t> order;
    /** The strips that play the fills, at most five. */
    std::array<bool, kSongStrips> fillBand {};

    /** The distinct indices of the order, by first visit; indices outside the
        sections are left out. */
    std::vector<int> sectionsInOrder() const;
    /** The first section of the type, or -1. */
    int sectionIndex (SectionType type) const;
    /** True when the section at that position of the order was visited
        before; false outside the order and for position 0. */
    bool isRepeatVisit (int position) const;
    /** The visits of the order whose section has a row (rowOfSection[i] is the
        scene row of section i, -1 for none); empty without an anchor. */
    std::vector<PlayStep> playList (const std::vector<int>& rowOfSection) const;
};

/** The sheet of the reply's song for the lit types: the reply's sections of
    lit types (the first of each type), then every lit type it lacks from the
    form, pinned energies beating the reply's; then, when some strip may play,
    the fill band, the anchor and an order that visits every section. The
    empty sheet when no type is lit. */
SongSheet makeSongSheet (const SongReply& reply, const std::array<bool, kSectionTypeCount>& songLit,
    const std::array<int32_t, kSectionTypeCount>& songEnergy, const SongForm& form,
    const std::array<bool, kSongStrips>& mayPlay);

/** True when any section type is lit: a song is asked for. */
bool anySectionLit (const std::array<bool, kSectionTypeCount>& songLit);

/** The velocity factor of an energy (taken into 1..5): 0.6, 0.7 … 1.0. */
float energyVelocityScale (int energy);

/** Every velocity times the factor, kept within 0..1. */
void scaleVelocities (std::vector<Note>& notes, float factor);
} // namespace kobu::library
