#include "passes/TrackStore.h"

#include "kobu/AppData.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/Json.h"
#include "kobu/library/NameWords.h"
#include "kobu/library/TextFiles.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace kobu::tracks
{
namespace
{
// Caps on what one read of a store file may take into memory. An analysis
// holds a row per bar (a 20-minute song at 300 BPM is about 1,500 rows of a
// few hundred bytes); a user record is one short line; an index line is a
// path and four numbers.
constexpr std::size_t kMaxAnalysisBytes = 32u << 20;
constexpr std::size_t kMaxUserBytes = 64u << 10;
constexpr std::size_t kMaxIndexBytes = 256u << 20;

constexpr const char* kIndexName = "index.tsv";

/** std::stoull / std::stoll in base 10 without exceptions: leading white
    space and a sign accepted, characters after the digits ignored; nothing
    without digits or out of range. */
template <typename Int, typename Convert>
std::optional<Int> decimalField (std::string_view field, Convert convert)
{
    const std::string text (field);
    const char* begin = text.c_str ();
    char* end = nullptr;
    errno = 0;
    const auto value = convert (begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return static_cast<Int> (value);
}

/** A temporary beside the target that no other writer in this or another
    process uses at the same time. */
juce::File temporaryFor (const juce::File& target)
{
    static std::atomic<uint64_t> next { 0 };
    return target.getSiblingFile ("." + target.getFileName () + "." + juce::String ((int)::getpid ()) + "-"
        + juce::String ((juce::int64)next.fetch_add (1)) + ".tmp");
}
} // namespace

bool TrackIndexRow::operator== (const TrackIndexRow& other) const noexcept
{
    return path == other.path && size == other.size && modifiedMs == other.modifiedMs
        && seconds == other.seconds && key == other.key;
}

juce::File tracksFolder () { return appDataFolder ().getChildFile ("Tracks"); }

std::string contentKey (juce::InputStream& in)
{
    const int64_t size = in.getTotalLength ();
    if (size <= 0)
        return {};
    return contentKeyOf (size,
        [&in] (int64_t start, char* into, int64_t count)
        {
            // contentKeyOf asks at most one window (64 KiB) at a time.
            if (in.getPosition () != start && !in.setPosition (start))
                return false;
            return in.read (into, (int)count) == (int)count;
        });
}

std::string contentKey (const juce::File& file)
{
    // Only a regular file is opened: a pipe in a song's place would block the read.
    if (file.getSize () <= 0 || !library::isFile (file.getFullPathName ().toStdString ()))
        return {};
    juce::FileInputStream in (file);
    if (!in.openedOk ())
        return {};
    return contentKey (in);
}

std::string indexLine (const TrackIndexRow& row)
{
    std::string line = json::exactNumberText (row.seconds);
    line += '\t';
    line += std::to_string (row.size);
    line += '\t';
    line += std::to_string (row.modifiedMs);
    line += '\t';
    line += row.key;
    line += '\t';
    line += row.path;
    return line;
}

std::optional<TrackIndexRow> parseIndexLine (std::string_view line)
{
    std::array<std::string_view, 4> fields;
    for (auto& field : fields)
    {
        const auto tab = line.find ('\t');
        if (tab == std::string_view::npos)
            return std::nullopt;
        field = line.substr (0, tab);
        line.remove_prefix (tab + 1);
    }
    if (line.empty ())
        return std::nullopt;

    const auto seconds = json::parse (fields[0]);
    // A length that overflowed to infinity would be written back as null and
    // lose the row at the next start; the pass measures such a song again.
    if (!seconds || seconds->type != json::Value::Type::Number || !std::isfinite (seconds->number))
        return std::nullopt;
    const auto size = decimalField<uint64_t> (
        fields[1], [] (const char* s, char** end, int base) { return std::strtoull (s, end, base); });
    const auto modified = decimalField<int64_t> (
        fields[2], [] (const char* s, char** end, int base) { return std::strtoll (s, end, base); });
    if (!size || !modified)
        return std::nullopt;

    TrackIndexRow row;
    row.seconds = seconds->number;
    row.size = *size;
    row.modifiedMs = *modified;
    if (isContentKey (fields[3]))
        row.key = std::string (fields[3]);
    row.path = std::string (line);
    return row;
}

TrackStore::TrackStore (juce::File tracks)
    : folder (std::move (tracks))
{
    library::createFolders (folder.getFullPathName ().toStdString ());
    loadIndex ();
}

bool TrackStore::writeText (const juce::File& target, std::string_view text) const
{
    library::createFolders (folder.getFullPathName ().toStdString ());
    return library::writeFileReplacing (target.getFullPathName ().toStdString (), library::withCrLf (text),
        temporaryFor (target).getFullPathName ().toStdString ());
}

bool TrackStore::saveIndex ()
{
    // Taken before the text, so two callers write in the order they copied
    // the rows and the older text never lands over the newer one.
    std::lock_guard writing (indexWriting);
    std::string text;
    {
        std::lock_guard guard (lock);
        if (!dirty)
            return true;
        for (const auto& [path, row] : rows)
        {
            // A line end inside a path would split its line in two.
            if (path.find_first_of ("\r\n") != std::string::npos)
                continue;
            text += indexLine (row);
            text += "\r\n";
        }
        dirty = false;
    }
    if (writeText (folder.getChildFile (kIndexName), text))
    {
        indexWriteCount.fetch_add (1);
        indexByteCount.fetch_add (text.size ());
        return true;
    }
    std::lock_guard guard (lock);
    dirty = true;
    return false;
}

void TrackStore::loadIndex ()
{
    const auto file = folder.getChildFile (kIndexName);
    if (!file.existsAsFile ())
        return;
    const auto text = library::readWholeFile (file.getFullPathName ().toStdString (), kMaxIndexBytes);
    if (!text)
        return;
    std::lock_guard guard (lock);
    library::forEachPiece (
        *text, [] (char c) { return c == '\n' || c == '\r'; },
        [&] (std::string_view line)
        {
            if (auto row = parseIndexLine (line))
            {
                auto path = row->path;
                rows[path] = std::move (*row);
            }
        });
}

void TrackStore::upsertRow (const TrackIndexRow& row)
{
    std::lock_guard guard (lock);
    auto& entry = rows[row.path];
    TrackIndexRow next = row;
    if (next.key.empty () && next.size == entry.size && next.modifiedMs == entry.modifiedMs)
        next.key = entry.key;
    if (next == entry)
        return;
    entry = std::move (next);
    dirty = true;
}

std::optional<TrackIndexRow> TrackStore::findRow (const std::string& path) const
{
    std::lock_guard guard (lock);
    const auto found = rows.find (path);
    if (found == rows.end ())
        return std::nullopt;
    return found->second;
}

std::optional<TrackIndexRow> TrackStore::findFreshRow (
    const std::string& path, uint64_t size, int64_t modifiedMs) const
{
    std::lock_guard guard (lock);
    const auto found = rows.find (path);
    if (found == rows.end () || found->second.size != size || found->second.modifiedMs != modifiedMs)
        return std::nullopt;
    return found->second;
}

int TrackStore::rowCount () const
{
    std::lock_guard guard (lock);
    return (int)rows.size ();
}

bool TrackStore::isDirty () const
{
    std::lock_guard guard (lock);
    return dirty;
}

juce::File TrackStore::childFor (const std::string& key, const char* suffix) const
{
    if (!isContentKey (key))
        return {};
    return folder.getChildFile (juce::String (key) + suffix);
}

juce::File TrackStore::analysisFile (const std::string& key) const { return childFor (key, ".json"); }
juce::File TrackStore::gridFile (const std::string& key) const { return childFor (key, ".grid.json"); }
juce::File TrackStore::userFile (const std::string& key) const { return childFor (key, ".user.json"); }

std::optional<TrackAnalysis> TrackStore::readAnalysis (const juce::File& file, bool* hasKey) const
{
    if (file == juce::File ())
        return std::nullopt;
    const auto text = library::readWholeFile (file.getFullPathName ().toStdString (), kMaxAnalysisBytes);
    if (!text)
        return std::nullopt;
    if (hasKey != nullptr)
        *hasKey = text->find ("\"key\":") != std::string::npos;
    return parseTrackAnalysis (*text);
}

std::optional<TrackAnalysis> TrackStore::loadAnalysis (const std::string& key) const
{
    return readAnalysis (analysisFile (key), nullptr);
}

std::optional<TrackAnalysis> TrackStore::loadAnalysisNotingKey (const std::string& key, bool& hasKey) const
{
    hasKey = false;
    return readAnalysis (analysisFile (key), &hasKey);
}

std::optional<TrackAnalysis> TrackStore::loadGrid (const std::string& key) const
{
    return readAnalysis (gridFile (key), nullptr);
}

std::mutex& TrackStore::keyLock (const std::string& key)
{
    return keyLocks[std::hash<std::string> {}(key) % keyLocks.size ()];
}

bool TrackStore::storeAnalysis (const std::string& key, const TrackAnalysis& analysis)
{
    if (!isContentKey (key))
        return false;
    // The user file's migration and the new analysis land together: a
    // loadUser in between would renumber the cues against the old analysis.
    std::lock_guard guard (keyLock (key));
    const auto user = userFile (key);
    const auto stored = analysisFile (key);
    if (analysis.bpm > 0.0 && user.existsAsFile () && stored.existsAsFile ())
    {
        const auto userText = library::readWholeFile (user.getFullPathName ().toStdString (), kMaxUserBytes);
        if (auto record = userText ? parseTrackUser (*userText) : std::nullopt;
            record && record->numbering < 2)
        {
            const auto oldText
                = library::readWholeFile (stored.getFullPathName ().toStdString (), kMaxAnalysisBytes);
            record->renumberCues (analysis.firstDownbeatSec, analysis.bpm,
                oldText ? oldGridOf (*oldText) : std::nullopt, analysis.phraseBar);
            writeUserUnlocked (key, *record);
        }
    }
    return writeText (stored, trackAnalysisJson (analysis));
}

bool TrackStore::saveGrid (const std::string& key, const TrackAnalysis& grid)
{
    if (!isContentKey (key))
        return false;
    return writeText (gridFile (key), trackAnalysisJson (grid));
}

bool TrackStore::writeUserUnlocked (const std::string& key, const TrackUser& user)
{
    const auto file = userFile (key);
    if (user.isEmpty ())
        return library::removeFileIfThere (file.getFullPathName ().toStdString ());
    return writeText (file, trackUserJson (user));
}

bool TrackStore::saveUser (const std::string& key, const TrackUser& user)
{
    if (!isContentKey (key))
        return false;
    std::lock_guard guard (keyLock (key));
    return writeUserUnlocked (key, user);
}

TrackUser TrackStore::loadUser (const std::string& key)
{
    if (!isContentKey (key))
        return {};
    // Read, migration and write under the key's lock: a deck's saveUser can
    // then not fall between them and be overwritten by the migrated old text.
    std::lock_guard guard (keyLock (key));
    const auto text
        = library::readWholeFile (userFile (key).getFullPathName ().toStdString (), kMaxUserBytes);
    if (!text)
        return {};
    auto user = parseTrackUser (*text).value_or (TrackUser {});
    if (user.numbering < 2)
        if (const auto analysis = loadAnalysis (key); analysis && analysis->bpm > 0.0)
        {
            user.renumberCues (analysis->firstDownbeatSec, analysis->bpm, std::nullopt, analysis->phraseBar);
            writeUserUnlocked (key, user);
        }
    return user;
}

std::optional<TrackAnalysis> TrackStore::loadEffective (const std::string& key)
{
    auto stored = loadAnalysis (key);
    if (!stored)
        return std::nullopt;
    const auto user = loadUser (key);
    if (user.bpm || user.firstDownbeatSec)
        if (auto grid = loadGrid (key); grid && gridMatches (*grid, *stored, user))
            return grid;
    return applyUserGrid (std::move (*stored), user);
}
} // namespace kobu::tracks
