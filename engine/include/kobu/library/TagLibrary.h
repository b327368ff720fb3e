#pragma once

#include "kobu/library/SampleFilter.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/ServedMemory.h"
#include "kobu/library/UserVocab.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kobu::ui
{
/** The sample library in memory: one tag row per sample file in the order
    rows were first added, an index from path to row, the library folders, the
    user's vocabulary, the served-samples memory and the browsers' one chip
    filter.

    Message thread only; it holds no lock. Background tasks work on copies of
    rows() and hand changed rows back to the message thread, which merges them
    with put(). Every row has a non-empty path and no two rows share one; paths
    are compared byte for byte, never case- or separator-folded.

    The queries return pointers into the rows, valid until the next call that
    changes them (put, removeUnder, clear, loading): keep paths, not pointers,
    for longer. */
class TagLibrary
{
public:
    using Row = library::SampleTags;
    using RowPointers = std::vector<const Row*>;

    std::vector<std::string> folders;
    library::UserVocab vocabulary;
    library::ServedMemory served;
    library::SampleFilter filter;

    const std::vector<Row>& rows() const noexcept { return rows_; }
    std::size_t size() const noexcept { return rows_.size(); }

    /** The row with exactly this path, or null. */
    const Row* find (std::string_view path) const;

    /** Merges rows in order: a new path is appended; a known one is replaced,
        keeping the stored row's user tags (unless the incoming field is the
        user's too), its measured brightness, distortion and length where the
        incoming row has none, and its audio tempo unless the incoming tempo is
        the user's or the audio's. Rows with an empty path are skipped. Returns
        how many rows were appended. */
    std::size_t put (const std::vector<Row>& incoming);

    /** put, taking the rows over instead of copying them. */
    std::size_t put (std::vector<Row>&& incoming);

    /** Indexes every row's path; of two rows with one path the first stays. */
    void rebuildIndex();

    /** Forgets the rows of a folder: every row whose path is the prefix itself
        or continues it after a '/' or '\\' (a prefix that already ends in a
        separator matches plainly). Sibling folders whose names merely start
        with the prefix stay. Returns how many rows were removed; an empty
        prefix removes none. */
    std::size_t removeUnder (std::string_view prefix);

    /** Removes every row. */
    void clear();

    /** Rows whose instrument is on the shelf 0..7, tracks left out. */
    RowPointers rowsInGroup (int shelf) const;

    /** Rows of the instrument 0..17, tracks left out. */
    RowPointers rowsOfInstrument (int instrument) const;

    /** Rows of the instrument whose user instrument is exactly the name,
        tracks left out; empty for an empty name. */
    RowPointers rowsOfUserInstrument (int instrument, std::string_view name) const;

    /** The rows a player may draw from: the shelf's rows when instrument is
        negative; else the rows of the own instrument when that name is given
        and any row carries it; else the instrument's rows. */
    RowPointers rowsFor (int shelf, int instrument, std::string_view ownName) const;

    /** The tag table text: header, then one line per row, LF line ends. */
    std::string toCsv() const;

    /** A library holding the rows of a tag table text (rows with the same path
        merged as put merges them). Reading never fails: a malformed line gives
        fewer tags or no row. */
    static TagLibrary fromCsv (std::string_view text);

private:
    template <typename Keep>
    RowPointers rowsWhere (Keep keep) const;

    std::vector<Row> rows_;
    std::unordered_map<std::string, std::size_t> index_;
};
} // namespace kobu::ui
