// The tag library's four files in its data folder: loading at start-up,
// saving after changes, importing another table and adopting folders.
#include "kobu/harmony/SongForm.h"
#include "kobu/library/CommonFolders.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/TextFiles.h"
#include "kobu/threads/EveryCore.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <vector>

namespace kobu::ui
{
namespace
{
constexpr const char* kTagsName = "tags.csv";
constexpr const char* kFoldersName = "library-folders.txt";
constexpr const char* kServedName = "samples-served.txt";
constexpr const char* kVocabularyName = "vocabulary.txt";

std::string withSlashes (std::string text)
{
    std::replace (text.begin(), text.end(), '\\', '/');
    return text;
}

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}

// Only a path that names its place from the root, "/" or a drive followed by
// a separator, says where a folder is; one that steps through "." or ".."
// could climb to the whole disk.
bool adoptablePath (std::string_view path)
{
    const bool fromRoot = ! path.empty() && path[0] == '/';
    const bool fromDrive = path.size() > 2 && library::isDriveSegment (path.substr (0, 2))
                           && library::isPathSeparator (path[2]);
    if (! fromRoot && ! fromDrive)
        return false;
    bool plain = true;
    library::forEachPiece (path, library::isPathSeparator,
                           [&] (std::string_view s) { plain = plain && s != "." && s != ".."; });
    return plain;
}

// The root and a bare drive are the whole disk: never a library folder.
bool adoptableFolder (std::string_view folder)
{
    return folder != "/" && ! library::isDriveSegment (folder);
}

// The text of the file, or nothing when it is missing or unreadable; present
// tells the two apart. Only a regular file is read: a folder or pipe in its
// place reads as no file but counts as present, so nothing is concluded from
// its emptiness.
std::optional<std::string> readListFile (const std::string& path, std::size_t cap, bool& present)
{
    present = library::pathExists (path);
    if (! present || ! library::isFile (path))
        return std::nullopt;
    auto text = library::readWholeFile (path, cap);
    if (text)
        text->erase (0, text->size() - library::withoutByteOrderMark (*text).size());
    return text;
}

// Creates the data folder when missing, then writes the text with CR LF line
// ends through "<file>.writing" moved over the file.
bool saveText (const std::string& folder, const std::string& target, std::string_view text)
{
    return ! target.empty() && library::createFolders (folder)
           && library::writeFileReplacing (target, library::withCrLf (text));
}

void setProblem (std::string* problem, const char* sentence)
{
    if (problem != nullptr && problem->empty())
        *problem = sentence;
}
} // namespace

TagLibrary::TagLibrary (std::string dataFolder, std::string homeFolder)
    : dataFolder_ (std::move (dataFolder))
    , homeFolder_ (std::move (homeFolder))
{
}

std::string TagLibrary::fileInData (const char* name) const
{
    if (dataFolder_.empty())
        return {};
    return dataFolder_.back() == '/' ? dataFolder_ + name : dataFolder_ + "/" + name;
}

std::string TagLibrary::tagsFile() const { return fileInData (kTagsName); }

std::string TagLibrary::load()
{
    std::string problem;
    loadServed();

    bool present = false;
    if (const auto text = readListFile (tagsFile(), kMaxTagTableBytes, present))
    {
        auto read = fromCsv (*text);
        rows_ = std::move (read.rows_);
        index_ = std::move (read.index_);
        byInstrument_ = std::move (read.byInstrument_);
        groupOfRow_ = std::move (read.groupOfRow_);
        rowsChanged();
        // The file holds these rows: no need to write them back as they are.
        tagsWritten_ = true;
        savedVersion_ = rowsVersion_;
    }
    else if (present)
        setProblem (&problem, kTagsNotRead);

    const bool filesChanged = checkFiles() > 0;

    const bool vocabularyRead = loadVocabulary();
    if (! vocabularyRead)
        setProblem (&problem, kVocabularyNotRead);
    // An unreadable vocabulary is not an empty one: dropping the own
    // instruments it does not name would wipe them for good.
    if ((retagRows (true, vocabularyRead) > 0 || filesChanged) && ! saveTags())
        setProblem (&problem, kTagsNotWritten);

    loadFolders();
    if (! adoptRowFolders())
        setProblem (&problem, kFoldersNotWritten);
    return problem;
}

std::size_t TagLibrary::checkFiles()
{
    // A look at every file is most of a big library's start: the looks share
    // the cores, and the rows change in order after.
    std::vector<std::string> keys (rows_.size());
    EveryCore (rows_.size(), [&] (std::size_t i) { keys[i] = kobu::fileKey (rows_[i].path); }).join();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
    {
        auto& row = rows_[i];
        auto& key = keys[i];
        if (key.empty() || key == row.fileKey)
            continue;
        if (! row.fileKey.empty() && row.forgetMeasures())
            placeRow (i); // a forgotten length may move it off the tracks
        row.fileKey = std::move (key);
        ++changed;
    }
    if (changed > 0)
        rowsChanged();
    return changed;
}

std::size_t TagLibrary::retagRows (bool fromPath, bool dropStale)
{
    // Each row is re-tagged from its own path and the vocabulary alone, on a
    // copy of its own; only the rows that changed are kept and merged back,
    // in row order, so a start with nothing new merges nothing.
    std::mutex keeping;
    std::vector<std::pair<std::size_t, Row>> changed;
    EveryCore (rows_.size(), [&] (std::size_t i) {
        auto row = rows_[i];
        bool c = fromPath && row.refreshFromPath();
        c = row.applyVocab (vocabulary) || c;
        if (dropStale)
            c = row.dropStaleUserInstrument (vocabulary) || c;
        if (c)
        {
            std::lock_guard<std::mutex> hold (keeping);
            changed.emplace_back (i, std::move (row));
        }
    }).join();
    std::sort (changed.begin(), changed.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Row> rows;
    rows.reserve (changed.size());
    for (auto& [at, row] : changed)
        rows.push_back (std::move (row));
    if (! rows.empty())
        put (std::move (rows));
    return changed.size();
}

// The whole table goes to "tags.csv.writing" first, which one rename then
// moves over "tags.csv".
namespace
{
double steadyMs()
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

bool TagLibrary::saveTags()
{
    const auto file = tagsFile();
    if (tagsWritten_ && savedVersion_ == rowsVersion_ && ! file.empty() && library::isFile (file))
        return true;
    if (! saveText (dataFolder_, file, toCsv()))
        return false;
    tagsWritten_ = true;
    savedVersion_ = rowsVersion_;
    lastTagWriteMs_ = steadyMs();
    ++tagWrites_;
    return true;
}

bool TagLibrary::saveTagsBetweenBatches()
{
    if (tagsWritten_ && steadyMs() - lastTagWriteMs_ < kPassSaveSpacingMs)
        return true;
    return saveTags();
}

int TagLibrary::importCsv (const std::string& file, std::string* problem)
{
    if (file.empty() || ! library::isFile (file))
        return -1;
    const auto text = library::readWholeFile (file, kMaxTagTableBytes);
    if (! text)
        return -1;
    auto imported = fromCsv (library::withoutByteOrderMark (*text));
    // The imported table's sources column can call any field the user's; the
    // musician's own choices in this library still come first.
    for (auto& row : imported.rows_)
        if (const auto* stored = find (row.path))
            row.copyUserTags (*stored);
    const auto added = put (std::move (imported.rows_));
    if (! saveTags())
        setProblem (problem, kTagsNotWritten);
    if (! adoptRowFolders())
        setProblem (problem, kFoldersNotWritten);
    return static_cast<int> (std::min<std::size_t> (added, static_cast<std::size_t> (std::numeric_limits<int>::max())));
}

void TagLibrary::loadFolders()
{
    folders.clear();
    bool present = false;
    const auto text = readListFile (fileInData (kFoldersName), kMaxListFileBytes, present);
    if (! text)
        return;
    library::forEachPiece (
        *text, [] (char c) { return c == '\n' || c == '\r'; },
        [&] (std::string_view line) {
            if (const auto folder = library::trimView (line); ! folder.empty())
                folders.emplace_back (folder);
        });
}

bool TagLibrary::saveFolders()
{
    std::string text;
    for (const auto& f : folders)
    {
        text += f;
        text += '\n';
    }
    return saveText (dataFolder_, fileInData (kFoldersName), text);
}

bool TagLibrary::addFolder (const std::string& folder)
{
    if (folder.empty() || std::find (folders.begin(), folders.end(), folder) != folders.end())
        return true;
    folders.push_back (folder);
    return saveFolders();
}

bool TagLibrary::removeFolder (const std::string& folder)
{
    const auto before = folders.size();
    folders.erase (std::remove (folders.begin(), folders.end(), folder), folders.end());
    return folders.size() == before || saveFolders();
}

std::vector<std::string> TagLibrary::folderPaths() const
{
    std::vector<std::string> out;
    out.reserve (folders.size());
    for (const auto& f : folders)
        out.push_back (withSlashes (f));
    return out;
}

bool TagLibrary::adoptRowFolders()
{
    auto home = withSlashes (homeFolder_);
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    const auto homeDepth = library::pathSegments (home).size();
    const auto homePrefix = home.empty() ? std::string() : home + "/";

    std::vector<std::string> held;
    for (const auto& f : folderPaths())
        if (! f.empty())
            held.push_back (f + "/");

    std::vector<std::string> underHome, elsewhere;
    for (const auto& row : rows_)
    {
        const auto& p = row.path;
        if (std::any_of (held.begin(), held.end(), [&] (const std::string& f) { return startsWith (p, f); }))
            continue;
        if (! adoptablePath (p))
            continue;
        (! homePrefix.empty() && startsWith (p, homePrefix) ? underHome : elsewhere).push_back (p);
    }
    if (underHome.empty() && elsewhere.empty())
        return true;

    const auto before = folders.size();
    auto append = [&] (const std::vector<std::string>& paths, std::size_t leastDepth) {
        for (auto& f : library::commonFolders (paths, leastDepth))
            if (adoptableFolder (f))
                folders.push_back (std::move (f));
    };
    append (underHome, homeDepth + 2);
    append (elsewhere, 3);
    return folders.size() == before || saveFolders();
}

bool TagLibrary::loadVocabulary()
{
    vocabulary = {};
    bool present = false;
    const auto text = readListFile (fileInData (kVocabularyName), kMaxListFileBytes, present);
    if (text)
        vocabulary = library::parseVocabulary (*text);
    return text.has_value() || ! present;
}

bool TagLibrary::saveVocabulary()
{
    const auto target = fileInData (kVocabularyName);
    if (target.empty())
        return false;
    if (vocabulary.empty())
        return library::removeFileIfThere (target);
    return saveText (dataFolder_, target, library::writeVocabulary (vocabulary));
}

std::size_t TagLibrary::reapplyVocabulary (std::string* problem)
{
    const auto changed = retagRows (false, true);
    if (changed > 0 && ! saveTags())
        setProblem (problem, kTagsNotWritten);
    return changed;
}

void TagLibrary::loadServed()
{
    served = {};
    bool present = false;
    if (const auto text = readListFile (fileInData (kServedName), kMaxListFileBytes, present))
        served = library::ServedMemory (*text);
}

bool TagLibrary::saveServed()
{
    const auto target = fileInData (kServedName);
    if (target.empty())
        return false;
    if (served.size() == 0)
        return library::removeFileIfThere (target);
    return saveText (dataFolder_, target, served.text());
}
} // namespace kobu::ui
