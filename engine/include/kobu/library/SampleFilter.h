#pragma once

#include "kobu/library/SampleTags.h"
#include "kobu/library/UserVocab.h"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** The chips the browsers have switched on, each list in switching order.
    Within a group chips combine with "or", the groups with "and". A plain
    value kept by the tag library; message thread only. */
struct SampleFilter
{
    std::vector<int> instruments;                 ///< 0..17
    std::vector<std::string> genres;
    std::vector<std::string> styles;
    std::string folder;                           ///< a path prefix; empty: every folder
    std::vector<std::string> ownInstruments;      ///< names of own instruments
    std::vector<UserVocab::Concept> concepts;     ///< copies taken when switched on

    /** In the folder and through all three chip groups. */
    bool passes (const SampleTags& row) const;
    bool passesInstrument (const SampleTags& row) const;
    bool passesGenre (const SampleTags& row) const;
    bool passesStyle (const SampleTags& row) const;

    /** The rows that pass, in row order, without copying them. */
    std::vector<std::reference_wrapper<const SampleTags>> rowsPassing (const std::vector<SampleTags>& rows) const;

    bool hasInstrument (int instrument) const;
    bool hasGenre (std::string_view genre) const;
    bool hasStyle (std::string_view style) const;
    bool hasOwnInstrument (std::string_view name) const;
    bool hasConcept (std::string_view name) const;

    void toggleGenre (const std::string& genre);
    void toggleStyle (const std::string& style);
    void toggleOwnInstrument (const std::string& name);
    /** Switches the chip of the concept of that name; switching on stores a
        copy, which is what the filter tests from then on. */
    void toggleConcept (const UserVocab::Concept& entry);
};

/** Removes the first equal value, or appends the value when there is none. */
void toggleValue (std::vector<int>& list, int value);

/** How many rows each chip would leave: every chip row is counted under the
    other two groups, never its own. */
struct ChipCounts
{
    std::array<int, kInstrumentCount> instruments {};
    std::map<std::string, int> genres;
    std::map<std::string, int> styles;
    std::map<std::string, int> ownInstruments;
    std::map<std::string, int> concepts;
};

/** Instrument, genre and style counts of the rows inside the filter's folder. */
ChipCounts countChips (const std::vector<SampleTags>& rows, const SampleFilter& filter);

/** The same, plus a count for every own instrument and every concept of the
    vocabulary (0 for one that no row carries). */
ChipCounts countChips (const std::vector<SampleTags>& rows, const SampleFilter& filter, const UserVocab& vocab);

/** The column a row list is sorted by; the numbers are the table's column
    ids. Any other number sorts like none. */
enum class SortColumn : int
{
    none = 0,
    file = 1,
    instrument = 2,
    kind = 3,
    bpm = 4,
    key = 5,
    genre = 6,
    style = 7,
    voicing = 8, ///< by file name, then mono before poly; no voicing last
};

/** The row's text in the column ("c# minor", "house+techno", ...); empty when
    the row has nothing there. */
std::string sortText (const SampleTags& row, SortColumn column);

/** Stable sort by the column; rows with nothing in the column go last in both
    directions, in their earlier order. Voicing orders the rows by file name
    first, so rows of one voicing keep file-name order. */
void sortRows (std::vector<SampleTags>& rows, SortColumn column, bool ascending);
} // namespace kobu::library
