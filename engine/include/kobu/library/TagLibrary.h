#pragma once

#include "kobu/library/SampleFilter.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/ServedMemory.h"
#include "kobu/library/UserVocab.h"

#include <array>
#include <cstddef>
#include <cstdint>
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
    for longer.

    Its four files lie directly in its data folder: "tags.csv",
    "library-folders.txt", "samples-served.txt" and "vocabulary.txt", UTF-8
    without BOM, CR LF line ends, each saved through a temporary file moved over
    the old one so a failed save leaves the old file. They are read once by
    load() and written after every change. Usage:

        TagLibrary library (appDataFolder, home);
        if (auto problem = library.load(); ! problem.empty())
            showStatus (problem);
        if (! library.addFolder (folder))
            showStatus (TagLibrary::kFoldersNotWritten); */
class TagLibrary
{
public:
    using Row = library::SampleTags;
    using RowPointers = std::vector<const Row*>;

    /** What callers tell the user when a save failed. */
    static constexpr const char* kTagsNotWritten = "could not write tags.csv";
    static constexpr const char* kFoldersNotWritten = "could not write library-folders.txt";
    /** What load() says when a file is there but cannot be read (not a
        regular file, no permission, or larger than its cap). */
    static constexpr const char* kTagsNotRead = "could not read tags.csv";
    static constexpr const char* kVocabularyNotRead = "could not read vocabulary.txt";

    /** Caps on what is read from each file; a larger file reads as unreadable. */
    static constexpr std::size_t kMaxTagTableBytes = std::size_t (512) << 20;
    static constexpr std::size_t kMaxListFileBytes = std::size_t (16) << 20;

    /** A library without files: saving fails and loading finds nothing. */
    TagLibrary() = default;

    /** A library whose files lie in dataFolder (created when a file is saved)
        and which adopts folders for samples below homeFolder (may be empty). */
    TagLibrary (std::string dataFolder, std::string homeFolder);

    std::vector<std::string> folders;
    library::UserVocab vocabulary;
    library::ServedMemory served;
    library::SampleFilter filter;

    const std::vector<Row>& rows() const noexcept { return rows_; }

    /** Changes with every change of the rows, to a number no other rows of
        any library in the process had (a copy keeps its source's; a library
        never given rows has 0): what is made from the rows alone may be kept
        while it stays the same. */
    std::uint64_t rowsVersion() const noexcept { return rowsVersion_; }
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

    /** Indexes every row's path, of two rows with one path the first
        staying, and every row's instrument. */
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

    // Files. All of these run on the message thread.

    /** The start-up load, in this order: the served memory; the rows of
        "tags.csv" (replacing the rows held), each held against its file
        (checkFiles); the vocabulary; every row topped
        up from its path and the vocabulary, stale own instruments dropped
        (skipped when "vocabulary.txt" is there but unreadable, so its names
        survive) and the table saved when any row changed; the folder list;
        folders adopted for rows outside it. Returns an empty text, or the first
        sentence to show the user (a file that could not be read or written). */
    std::string load();

    const std::string& dataFolder() const noexcept { return dataFolder_; }

    /** The "tags.csv" file of the data folder; empty without one. */
    std::string tagsFile() const;

    /** Writes the table to "tags.csv.writing" and moves it over "tags.csv".
        True when "tags.csv" now holds the rows; on false it keeps its old
        bytes and callers show kTagsNotWritten. Rows that did not change
        since this library last wrote them, to a file still there, are not
        written again (true). */
    bool saveTags();

    /** Between the batches of a background pass: saveTags once this
        library's last write of the table is kPassSaveSpacingMs or longer
        ago, else nothing (true: the rows wait in the library for the next
        save, and the pass's last batch calls saveTags). So a long analysis
        writes a large table a few times, not once a batch. */
    bool saveTagsBetweenBatches();
    static constexpr double kPassSaveSpacingMs = 120000.0;

    /** How many times this library wrote tags.csv. */
    int tagWrites() const noexcept { return tagWrites_; }

    /** Merges the rows of another tag table file: a stored user tag always
        wins over the imported row's field; then saves the table and adopts
        folders. Returns -1 when the file is missing, not a regular file or
        cannot be read, else how many rows were new. A failed save sets
        *problem (when given) to the sentence to show. */
    int importCsv (const std::string& file, std::string* problem = nullptr);

    /** Reads "library-folders.txt": lines split at LF, CR LF or CR, trimmed of
        blanks, blank ones dropped, repeats kept. A missing file gives none. */
    void loadFolders();

    /** Writes the folder list (an empty list gives an empty file). False when
        the file could not be written: callers show kFoldersNotWritten. */
    bool saveFolders();

    /** Appends a new, non-empty folder and saves; a listed one (exact bytes)
        writes nothing. False only when the save failed. */
    bool addFolder (const std::string& folder);

    /** Removes every listed folder equal to the text, saving only when the
        list got shorter. False only when the save failed. */
    bool removeFolder (const std::string& folder);

    /** The folders with every '\\' turned into '/', in list order. */
    std::vector<std::string> folderPaths() const;

    /** Adds folders for rows that no listed folder holds: rows below the home
        folder at least two folders below it, other rows at least two folders
        below the root or a drive, then saves. The root "/", a bare drive, and
        rows whose paths are not absolute or step through "." or ".." adopt
        nothing. False only when the save failed. */
    bool adoptRowFolders();

    /** Reads "vocabulary.txt" into the vocabulary (emptied first). False when
        something is there that cannot be read as the file (no permission,
        over the cap, a folder or pipe); a missing file gives an empty
        vocabulary and true. */
    bool loadVocabulary();

    /** Writes "vocabulary.txt", or deletes it when the vocabulary is empty.
        True on success. */
    bool saveVocabulary();

    /** Re-tags every row from the vocabulary (own words added, stale own
        instruments dropped) and saves the table when any row changed.
        Returns how many rows changed; a failed save sets *problem. */
    std::size_t reapplyVocabulary (std::string* problem = nullptr);

    /** Holds every row against its file: a row whose file now has another key
        (kobu::fileKey: its size or modification time changed) forgets what
        was measured from the old audio (SampleTags::forgetMeasures), so the
        passes measure it again; every row whose file is there takes the
        file's key. Rows whose file cannot be found keep everything. Returns
        how many rows changed. One look at each file's attributes. */
    std::size_t checkFiles();

    /** Reads "samples-served.txt" into the served memory (emptied first). */
    void loadServed();

    /** Writes "samples-served.txt", or deletes it when the memory is empty.
        True on success. */
    bool saveServed();

private:
    std::string fileInData (const char* name) const;
    std::size_t retagRows (bool fromPath, bool dropStale);

    std::string dataFolder_;
    std::string homeFolder_;

    /** The instrument list a row belongs in: its instrument 0..17 unless it
        has none or plays as a track; -1 otherwise. */
    static int instrumentGroupOf (const Row& row);
    /** Files the row at the position under its instrument (again, after a
        merge may have changed it). */
    void placeRow (std::size_t position);
    RowPointers rowsAt (const std::vector<std::size_t>& positions) const;

    std::vector<Row> rows_;
    std::unordered_map<std::string, std::size_t> index_;
    // The rows of each instrument, in row order: the queries of one build ask
    // for them hundreds of times, which scans of a large library made the
    // slowest part of a build's start. Kept up to date by every change.
    std::array<std::vector<std::size_t>, library::kInstrumentCount> byInstrument_;
    std::vector<int8_t> groupOfRow_;
    std::uint64_t rowsVersion_ = 0;
    void rowsChanged();
    bool tagsWritten_ = false;        ///< rows savedVersion_ are in tags.csv
    std::uint64_t savedVersion_ = 0;
    double lastTagWriteMs_ = 0.0;     ///< steady clock
    int tagWrites_ = 0;
};
} // namespace kobu::ui
