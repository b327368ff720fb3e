/*
 * Decides which sample rows pass a filter, counts the rows behind each choice chip, and sorts rows
 * by a column. Choices within the instrument, genre or style group are alternatives, while the
 * folder and all three groups must agree; a group with nothing chosen lets rows through. Concepts
 * join the genre or the style group according to their band. Counting leaves out the group a chip
 * belongs to, so a chip shows what choosing it would offer beside the other groups. Sorting builds
 * one key per row, reorders stably, and keeps rows without a value last in both directions.
 */
#include "kobu/library/SampleFilter.h"

#include "kobu/library/NameWords.h"
#include "kobu/library/PathTags.h"

#include <algorithm>
#include <numeric>

namespace kobu::library
{
namespace
{
// The value has its own type so that a string_view can be looked up in a list of strings without
// building a string.
template <typename List, typename Value>
bool listHas (const List& list, const Value& v)
{
    return std::find (list.begin(), list.end(), v) != list.end();
}

// A second toggle undoes the first, and new values go to the end, so the list keeps the order of
// choosing and gains no duplicates.
template <typename T>
void toggleIn (std::vector<T>& list, const T& v)
{
    const auto it = std::find (list.begin(), list.end(), v);
    if (it != list.end())
        list.erase (it);
    else
        list.push_back (v);
}

// Lets a group whose only choices are concepts count as active rather than empty.
bool anyConceptOfBand (const std::vector<UserVocab::Concept>& concepts, UserVocab::ConceptBand band)
{
    return std::any_of (concepts.begin(), concepts.end(), [&] (const auto& c) { return c.band == band; });
}

bool conceptOfBandMatches (const std::vector<UserVocab::Concept>& concepts, UserVocab::ConceptBand band,
                           const SampleTags& row)
{
    return std::any_of (concepts.begin(), concepts.end(),
                        [&] (const auto& c) { return c.band == band && c.matches (row); });
}

bool inFolder (const SampleFilter& f, const SampleTags& row)
{
    // An empty folder admits all rows. Otherwise the path must begin with the folder's exact text,
    // case included; a path shorter than the folder fails.
    return f.folder.empty() || row.path.compare (0, f.folder.size(), f.folder) == 0;
}

// The groups are kept apart so that counting can ignore one of them. testGroups fills the fields
// by position, and since all are bool, a changed order would still compile.
struct GroupTests
{
    bool instrument, genre, style;
};

GroupTests testGroups (const SampleFilter& f, const SampleTags& row)
{
    return { f.passesInstrument (row), f.passesGenre (row), f.passesStyle (row) };
}

// Reorders the rows stably by keys computed once per row.
template <typename Key, typename Less>
void stableSortByKey (std::vector<SampleTags>& rows, const std::vector<Key>& keys, Less less)
{
    // Row numbers are sorted instead of the rows, so keys[i] must belong to rows[i] on entry. Keys
    // 3, 1, 2 give the order 1, 2, 0.
    std::vector<std::size_t> order (rows.size());
    std::iota (order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (std::size_t a, std::size_t b) { return less (keys[a], keys[b]); });
    std::vector<SampleTags> sorted;
    sorted.reserve (rows.size());
    // Each row number occurs exactly once, so no row is moved from twice.
    for (const auto i : order)
        sorted.push_back (std::move (rows[i]));
    rows = std::move (sorted);
}
} // namespace

bool SampleFilter::passesInstrument (const SampleTags& row) const
{
    if (instruments.empty() && ownInstruments.empty())
        return true;
    // Built-in and own instruments form one group: a match in either is enough, and a row with
    // neither value fails once something is chosen.
    if (row.instrument.value && listHas (instruments, *row.instrument.value))
        return true;
    return row.userInstrument.value && listHas (ownInstruments, *row.userInstrument.value);
}

bool SampleFilter::passesGenre (const SampleTags& row) const
{
    if (genres.empty() && ! anyConceptOfBand (concepts, UserVocab::ConceptBand::genre))
        return true;
    // The second genre counts as much as the first.
    if ((row.genre.value && listHas (genres, *row.genre.value))
        || (row.genre2.value && listHas (genres, *row.genre2.value)))
        return true;
    return conceptOfBandMatches (concepts, UserVocab::ConceptBand::genre, row);
}

bool SampleFilter::passesStyle (const SampleTags& row) const
{
    if (styles.empty() && ! anyConceptOfBand (concepts, UserVocab::ConceptBand::style))
        return true;
    // The row's style words are only asked for when plain styles are chosen; with concepts alone
    // the decision falls to the last line.
    if (! styles.empty())
        for (const auto& w : row.styleWords())
            if (listHas (styles, w))
                return true;
    return conceptOfBandMatches (concepts, UserVocab::ConceptBand::style, row);
}

bool SampleFilter::passes (const SampleTags& row) const
{
    return inFolder (*this, row) && passesInstrument (row) && passesGenre (row) && passesStyle (row);
}

std::vector<std::reference_wrapper<const SampleTags>> SampleFilter::rowsPassing (const std::vector<SampleTags>& rows) const
{
    // The result refers to the caller's rows, so it is valid only while that vector lives and is
    // neither resized nor reordered.
    std::vector<std::reference_wrapper<const SampleTags>> out;
    for (const auto& r : rows)
        if (passes (r))
            out.emplace_back (r);
    return out;
}

bool SampleFilter::hasInstrument (int instrument) const { return listHas (instruments, instrument); }
bool SampleFilter::hasGenre (std::string_view genre) const { return listHas (genres, genre); }
bool SampleFilter::hasStyle (std::string_view style) const { return listHas (styles, style); }
bool SampleFilter::hasOwnInstrument (std::string_view name) const { return listHas (ownInstruments, name); }
bool SampleFilter::hasConcept (std::string_view name) const
{
    return std::any_of (concepts.begin(), concepts.end(), [&] (const auto& c) { return c.name == name; });
}

void toggleValue (std::vector<int>& list, int value) { toggleIn (list, value); }
void SampleFilter::toggleGenre (const std::string& genre) { toggleIn (genres, genre); }
void SampleFilter::toggleStyle (const std::string& style) { toggleIn (styles, style); }
void SampleFilter::toggleOwnInstrument (const std::string& name) { toggleIn (ownInstruments, name); }

void SampleFilter::toggleConcept (const UserVocab::Concept& entry)
{
    // The name alone identifies a concept: toggling an entry with a stored name removes the stored
    // one, even if its band or rules differ.
    const auto it =
        std::find_if (concepts.begin(), concepts.end(), [&] (const auto& c) { return c.name == entry.name; });
    if (it != concepts.end())
        concepts.erase (it);
    else
        concepts.push_back (entry);
}

ChipCounts countChips (const std::vector<SampleTags>& rows, const SampleFilter& filter)
{
    ChipCounts counts;
    for (const auto& row : rows)
    {
        if (! inFolder (filter, row))
            continue;
        // With house chosen as the genre, other genres are still counted over all rows that pass
        // instrument and style, whereas instrument and style counts see only the house rows.
        const auto pass = testGroups (filter, row);
        // The code is used directly as an index, so values outside 0 to kInstrumentCount - 1 must
        // be skipped.
        if (pass.genre && pass.style && row.instrument.value && *row.instrument.value >= 0
            && *row.instrument.value < kInstrumentCount)
            ++counts.instruments[static_cast<std::size_t> (*row.instrument.value)];
        if (pass.instrument && pass.style)
        {
            if (row.genre.value)
                ++counts.genres[*row.genre.value];
            // A row with the same genre in both places counts once; one with two different genres
            // adds one to each.
            if (row.genre2.value && ! row.genre.is (*row.genre2.value))
                ++counts.genres[*row.genre2.value];
        }
        if (pass.instrument && pass.genre)
            for (const auto& w : row.styleWords())
                ++counts.styles[w];
    }
    return counts;
}

ChipCounts countChips (const std::vector<SampleTags>& rows, const SampleFilter& filter, const UserVocab& vocab)
{
    auto counts = countChips (rows, filter);
    if (vocab.empty())
        return counts;
    // Starting at zero keeps entries without a matching row in the result, and it limits the count
    // below to names the vocabulary holds.
    for (const auto& i : vocab.instruments)
        counts.ownInstruments.emplace (i.name, 0);
    for (const auto& c : vocab.concepts)
        counts.concepts.emplace (c.name, 0);

    for (const auto& row : rows)
    {
        if (! inFolder (filter, row))
            continue;
        const auto pass = testGroups (filter, row);
        if (pass.genre && pass.style && row.userInstrument.value)
            if (const auto it = counts.ownInstruments.find (*row.userInstrument.value); it != counts.ownInstruments.end())
                ++it->second;
        if (! pass.instrument)
            continue;
        for (const auto& c : vocab.concepts)
        {
            // A genre concept is measured against the style choices and a style concept against
            // the genre choices; the instrument group has already been checked for both.
            const bool otherGroup = c.band == UserVocab::ConceptBand::genre ? pass.style : pass.genre;
            if (otherGroup && c.matches (row))
                ++counts.concepts[c.name];
        }
    }
    return counts;
}

// An empty text means the row has no value, which sortRows places last. Tempo and voicing return
// it too, because they are sorted by numbers there.
std::string sortText (const SampleTags& row, SortColumn column)
{
    switch (column)
    {
        case SortColumn::file:
            return asciiLower (row.displayName());
        case SortColumn::instrument:
            if (! row.instrument.value)
                return {};
            if (*row.instrument.value < 0 || *row.instrument.value >= kInstrumentCount)
                return "unknown";
            return std::string (instrumentWord (*row.instrument.value));
        case SortColumn::kind:
            return row.kind.value ? kindWord (*row.kind.value) : std::string();
        case SortColumn::key:
            if (! row.root.value)
                return {};
            // Lower case is needed because the texts are compared byte by byte, where capitals
            // would come first. Root "A" with scale "minor" gives "a minor", which follows a bare
            // "a".
            return asciiLower (row.scale.value ? *row.root.value + " " + *row.scale.value : *row.root.value);
        case SortColumn::genre:
            if (! row.genre.value)
                return {};
            return row.genre2.value ? *row.genre.value + "+" + *row.genre2.value : *row.genre.value;
        case SortColumn::style:
            return row.style.value ? *row.style.value : std::string();
        case SortColumn::none:
        case SortColumn::bpm:
        case SortColumn::voicing:
            break;
    }
    return {};
}

void sortRows (std::vector<SampleTags>& rows, SortColumn column, bool ascending)
{
    if (column == SortColumn::bpm)
    {
        // Tempos are compared as numbers; as text, "128" would come before "90".
        std::vector<std::optional<int>> keys;
        keys.reserve (rows.size());
        for (const auto& r : rows)
            keys.push_back (r.bpm.value);
        stableSortByKey (rows, keys, [ascending] (const std::optional<int>& a, const std::optional<int>& b) {
            // Holds for both directions, so rows without a tempo stay last. Two missing tempos
            // compare as equal and keep their order.
            if (! a || ! b)
                return a.has_value() && ! b.has_value();
            return ascending ? *a < *b : *a > *b;
        });
        return;
    }
    if (column == SortColumn::voicing)
    {
        // Sorting by file name first makes names ascend within each voicing, even in descending
        // order, as the second sort is stable. The ranks must be collected afterwards to line up
        // with the moved rows.
        sortRows (rows, SortColumn::file, true);
        std::vector<int> ranks;
        ranks.reserve (rows.size());
        // Values other than 0 and 1 share rank 2 with missing ones.
        for (const auto& r : rows)
            ranks.push_back (r.voicing.value && (*r.voicing.value == 0 || *r.voicing.value == 1) ? *r.voicing.value : 2);
        stableSortByKey (rows, ranks, [ascending] (int a, int b) {
            // Rank 2 stays last either way: ranks 2, 1, 0 become 1, 0, 2 when descending.
            if (a == 2 || b == 2)
                return a != 2 && b == 2;
            return ascending ? a < b : a > b;
        });
        return;
    }
    // Relies on the text columns lying between file and style in the enum; a column outside that
    // span leaves the rows as they are.
    if (column < SortColumn::file || column > SortColumn::style)
        return;

    std::vector<std::string> keys;
    keys.reserve (rows.size());
    for (const auto& r : rows)
        keys.push_back (sortText (r, column));
    // std::string compares through char_traits<char>, which orders bytes as
    // unsigned, and a prefix before the longer text.
    stableSortByKey (rows, keys, [ascending] (const std::string& a, const std::string& b) {
        if (a.empty() || b.empty())
            return ! a.empty() && b.empty();
        // Descending swaps the operands instead of negating the result, because a negated
        // comparison would call equal keys smaller than each other, which stable_sort does not
        // allow.
        return ascending ? a < b : b < a;
    });
}
} // namespace kobu::library
