#pragma once

// What the musician's library holds, as the plain texts the producer's
// prompts carry: WHAT THE LIBRARY HOLDS (the stock lines and the library
// digest), the per-instrument lines the writers get, HEARD LOOPS and THE DRUM
// KIT'S PADS, and the heard-loop counts. Every literal is part of the contract
// with the embedded prompt documents. Pure functions over read-only rows; the
// message thread builds them once per build. Texts join lines with single
// line feeds and end without one.

#include "kobu/library/SampleTags.h"
#include "kobu/library/UserVocab.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kobu::ui
{
class TagLibrary;
}

namespace kobu::library
{
/** The counts block: the eighteen instruments, the genres and styles present,
    the tempo range, loops, one-shots, keyed rows and the total. Rows that play
    as tracks count nowhere. */
std::string stockLines (const std::vector<SampleTags>& rows);

/** stockLines, then the musician's own instruments and own words with their
    counts, each block only when the vocabulary has entries. */
std::string libraryDigest (const std::vector<SampleTags>& rows, const UserVocab& vocab);

/** Appends the heading and the most counted words of the list (at most
    limit, "word(count)" items, highest count first, equal counts in list
    order); nothing when no word is counted. */
void appendTopWords (std::string& text, const std::vector<int32_t>& counts, const std::vector<std::string>& list,
    size_t limit, std::string_view heading);

/** One line per instrument of the list (indices outside 0..17 skipped): its
    rows, one-shots, loops, tempo range, top styles and genres, or that none
    is indexed; "nothing indexed for this section" when no line was written. */
std::string instrumentLine (const ui::TagLibrary& library, const std::vector<int32_t>& instruments);

/** instrumentLine with the musician's own instruments listed on their
    parent's line. */
std::string sectionDigest (const ui::TagLibrary& library, const std::vector<int32_t>& instruments, const UserVocab& vocab);

/** One instrument's sectionDigest and its style words most used first (as
    styleWordsByCount gives them), from one count of its rows. */
struct InstrumentDigest
{
    std::string section;
    std::vector<std::string> styles;
};

/** What a build's start makes of the rows and the vocabulary alone. */
struct LibraryDigests
{
    std::string library;                                     ///< libraryDigest of the rows
    std::array<InstrumentDigest, kInstrumentCount> instruments; ///< each instrument 0..17's
};

/** libraryDigest (library.rows(), vocab) and every instrument's
    sectionDigest and style words, each row's words counted once. */
LibraryDigests libraryDigests (const ui::TagLibrary& library, const UserVocab& vocab);

/** A list of (text, count) entries in order of first sight. */
using WordTally = std::vector<std::pair<std::string, int32_t>>;

/** Adds 1 to the entry of the text, appending it when new. */
void tallyWord (WordTally& tally, const std::string& text);

/** The six largest entries ("bass 3, keys/piano 3"), equal counts by text;
    "none" for an empty tally. */
std::string topCountsText (WordTally entries);

/** HEARD LOOPS: the loops listening heard as chords and as single lines, by
    instrument, genre and key, and the pitched one-shots that can follow the
    chords. */
std::string heardDigest (const std::vector<SampleTags>& rows);

/** THE DRUM KIT'S PADS: per pad its one-shots with their top styles and
    genres, and the rides on the cymbal pad. */
std::string kitDigest (const ui::TagLibrary& library);

/** The loops of the instrument heard with the voicing (0 mono, 1 poly); 0 for
    an instrument outside 0..17. */
uint32_t heardCount (const ui::TagLibrary& library, int32_t instrument, int32_t voicing);
} // namespace kobu::library
