#pragma once

// The on-disk memory of the track pass: the "Tracks" folder of the
// application-data folder, with "index.tsv" (one row for every song file the
// pass has looked at) and, per song that has been keyed, up to three small
// files named by a key made from the song's bytes: the whole-track analysis
// (key + ".json"), the analysis redone on the musician's own grid
// (key + ".grid.json") and the musician's settings (key + ".user.json").
//
//     kobu::tracks::TrackStore store (kobu::tracks::tracksFolder());
//     if (const auto row = store.findFreshRow (path, size, modifiedMs))
//         if (auto analysis = store.loadEffective (row->key)) play (*analysis);
//
// Any thread. The index lives in memory under one short lock and is written
// whole by saveIndex. The per-song files are written through a temporary file
// that then replaces the target, so a reader sees the old text or the new one;
// the read, migration and write of one song's user file run under a lock of
// that song's key, so a deck's edit and a migration never overwrite each other.

#include "kobu/analysis/TrackAnalysis.h"
#include "kobu/library/FileKey.h"
#include "passes/TrackUser.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kobu::tracks
{
/** One song file the track pass has looked at. */
struct TrackIndexRow
{
    std::string path; ///< the file's full path, as the pass stores it
    uint64_t size = 0; ///< bytes when the row was made
    int64_t modifiedMs = 0; ///< last write, ms since 1970 UTC, when the row was made
    double seconds = 0.0; ///< the length its audio reader reports; 0 when it is no audio
    std::string key; ///< its contentKey; empty when it has not been keyed

    bool operator== (const TrackIndexRow& other) const noexcept;
    bool operator!= (const TrackIndexRow& other) const noexcept { return !(*this == other); }
};

/** The child "Tracks" of the application-data folder. Creates nothing. */
juce::File tracksFolder ();

/** The content key of a song (kobu::contentKeyOf of its bytes). Empty for an empty file, a
    folder or anything that is not a regular file, and when a read fails or
    comes up short. The key does not depend on the path, so a moved or copied
    song finds its files again. */
std::string contentKey (const juce::File& file);

/** The same over a stream of the song's bytes (its total length is the size). */
std::string contentKey (juce::InputStream& in);

/** The row as one index line without its line end: seconds, size,
    modifiedMs, key and path, separated by TABs. The seconds are written with
    every digit they need to read back as the same number. */
std::string indexLine (const TrackIndexRow& row);

/** The row of one index line; nothing when a TAB is missing before the fifth
    field, the path is empty, the seconds are not a finite JSON number or a
    whole number does not read. A key that is not a content key reads as none. */
std::optional<TrackIndexRow> parseIndexLine (std::string_view line);

class TrackStore
{
public:
    /** Takes the folder, creates it (a failure is ignored) and reads its index. */
    explicit TrackStore (juce::File folder);

    TrackStore (const TrackStore&) = delete;
    TrackStore& operator= (const TrackStore&) = delete;

    const juce::File& getFolder () const noexcept { return folder; }

    /** Writes "index.tsv" whole when a row changed since the last write. True
        when there was nothing to write or the file was replaced; a failed
        write leaves the rows marked unsaved, so the next call tries again.
        Writes follow one another in the order their text was taken. */
    bool saveIndex ();

    /** Merges the rows of "index.tsv" into memory (a later line for a path
        wins); lines that do not read are skipped. */
    void loadIndex ();

    /** Stores the row under its path. A row without a key for a file whose
        size and time are unchanged keeps the key stored for it. */
    void upsertRow (const TrackIndexRow& row);

    /** A copy of the row whose path equals `path` byte for byte. */
    std::optional<TrackIndexRow> findRow (const std::string& path) const;

    /** findRow, but only when the row's size and time equal these. */
    std::optional<TrackIndexRow> findFreshRow (
        const std::string& path, uint64_t size, int64_t modifiedMs) const;

    int rowCount () const;

    /** True while a row changed since the index was last written. */
    bool isDirty () const;

    /** How many times, and with how many bytes, "index.tsv" was written. */
    int indexWrites () const noexcept { return indexWriteCount.load (); }
    uint64_t indexBytesWritten () const noexcept { return indexByteCount.load (); }

    /** The per-song files of a key; an empty File for a key that is not a content key. */
    juce::File analysisFile (const std::string& key) const;
    juce::File gridFile (const std::string& key) const;
    juce::File userFile (const std::string& key) const;

    std::optional<TrackAnalysis> loadAnalysis (const std::string& key) const;

    /** loadAnalysis, and whether the stored text holds a "key" member. */
    std::optional<TrackAnalysis> loadAnalysisNotingKey (const std::string& key, bool& hasKey) const;

    /** Writes the analysis file, first renumbering the cues of a user file
        written under the older numbering against this analysis. */
    bool storeAnalysis (const std::string& key, const TrackAnalysis& analysis);

    std::optional<TrackAnalysis> loadGrid (const std::string& key) const;
    bool saveGrid (const std::string& key, const TrackAnalysis& grid);

    /** The musician's record of a song, the empty record when there is none.
        A record under the older cue numbering whose song has an analysis with
        a tempo is renumbered and written back. Never fails. */
    TrackUser loadUser (const std::string& key);

    /** Writes the record, or deletes its file when the record holds nothing. */
    bool saveUser (const std::string& key, const TrackUser& user);

    /** The analysis to play the song with: the stored one with the musician's
        grid edit applied, or the grid analysis while it fits the edit. */
    std::optional<TrackAnalysis> loadEffective (const std::string& key);

private:
    juce::File childFor (const std::string& key, const char* suffix) const;
    std::optional<TrackAnalysis> readAnalysis (const juce::File& file, bool* hasKey) const;
    bool writeText (const juce::File& target, std::string_view text) const;
    bool writeUserUnlocked (const std::string& key, const TrackUser& user);
    std::mutex& keyLock (const std::string& key);

    const juce::File folder;
    mutable std::mutex lock; ///< guards rows and dirty, nothing else
    std::map<std::string, TrackIndexRow> rows;
    bool dirty = false;
    std::mutex indexWriting; ///< one index write at a time, in the order the texts were taken
    std::array<std::mutex, 64> keyLocks; ///< one song's user file: read, migrate and write
    std::atomic<int> indexWriteCount { 0 };
    std::atomic<uint64_t> indexByteCount { 0 };
};
} // namespace kobu::tracks
