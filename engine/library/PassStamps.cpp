/*
 * Remembers for each path what was settled about its file, under the file key it had then, and
 * keeps that in a text index: a header, one line per entry and an end line with the count. load
 * fills the map once, find and settle work in memory, and save writes the whole index when
 * something changed. load comes before the first settle, because a successful read replaces the
 * whole map.
 */
#include "kobu/library/PassStamps.h"

#include "kobu/library/FileKey.h"
#include "kobu/library/TagTable.h"
#include "kobu/library/TextFiles.h"

#include <charconv>

namespace kobu::library
{
namespace
{
constexpr std::string_view kEnd = "end,";
// An analysis number no program will reach: larger reads as a broken line.
constexpr std::size_t kMaxAnalysis = 1u << 20;

// Sixteen lower-case hex digits and -v1, 19 characters in all. The size is tested first so that
// the substr and the loop stay inside the key.
bool isFileKey (std::string_view key)
{
    if (key.size() != 19 || key.substr (16) != "-v1")
        return false;
    for (std::size_t i = 0; i < 16; ++i)
        if (! ((key[i] >= '0' && key[i] <= '9') || (key[i] >= 'a' && key[i] <= 'f')))
            return false;
    return true;
}

// The whole field must be digits: from_chars has to stop at its very end, so 12x fails, and an
// unsigned count takes no minus sign.
bool readCount (std::string_view text, std::size_t& count)
{
    if (text.empty() || text.size() > 12)
        return false;
    const auto end = text.data() + text.size();
    const auto [at, error] = std::from_chars (text.data(), end, count);
    return error == std::errc() && at == end;
}

/** The path of a line's last field: plain, or quoted with inner quotes doubled. */
bool readPath (std::string_view field, std::string& path)
{
    path.clear();
    if (field.empty() || field.front() != '"')
    {
        if (field.find ('"') != std::string_view::npos)
            return false;
        path = field;
        return ! path.empty();
    }
    if (field.size() < 2 || field.back() != '"')
        return false;
    for (std::size_t i = 1; i + 1 < field.size(); ++i)
    {
        if (field[i] == '"')
        {
            // An inner quote must be followed by its double before the closing quote. In "a"" the
            // quote after a could only pair with the closing one, so the field is refused; "a"""
            // gives a".
            if (i + 2 >= field.size() || field[i + 1] != '"')
                return false;
            ++i;
        }
        path += field[i];
    }
    return ! path.empty();
}
} // namespace

std::string PassStamps::load()
{
    if (loaded_)
        return {};
    // Set before reading, so a second call neither reads again nor repeats the message, even after
    // a failure.
    loaded_ = true;
    if (file_.empty() || ! pathExists (file_))
        return {};
    const auto text = readWholeFile (file_, kMaxBytes);
    if (text && fromText (*text, entries_))
        return {};
    entries_.clear();
    changed_ = true; // the next save writes a whole file over the broken one
    return std::string (kFileName) + " could not be read (broken or cut short): every file is looked at again";
}

const PassStamps::Entry* PassStamps::find (const std::string& path, const std::string& fileKey) const
{
    if (fileKey.empty())
        return nullptr;
    const auto found = entries_.find (path);
    return found != entries_.end() && found->second.fileKey == fileKey ? &found->second : nullptr;
}

void PassStamps::settle (const std::string& path, const std::string& fileKey, const std::string& hearingKey,
                         unsigned settled)
{
    if (path.empty() || fileKey.empty() || path.find_first_of ("\r\n") != std::string::npos)
        return;
    auto& entry = entries_[path];
    // A new path starts with an empty file key, which never equals the given one, so it takes the
    // fresh branch, as a changed file does. An older analysis loses its settled bits but keeps the
    // hearing key, which belongs to the unchanged file.
    Entry next = entry.fileKey == fileKey ? entry : Entry { fileKey, {}, 0, kAnalysis };
    if (next.older())
        next = { fileKey, next.hearingKey, 0, kAnalysis };
    if (! hearingKey.empty())
        next.hearingKey = hearingKey;
    // Bits add up over calls. Those outside kAllSettled are masked off, since fromText refuses an
    // index that holds a larger value.
    next.settled |= settled & kAllSettled;
    if (next.fileKey != entry.fileKey || next.hearingKey != entry.hearingKey || next.settled != entry.settled
        || next.analysis != entry.analysis)
    {
        entry = std::move (next);
        changed_ = true;
    }
}

bool PassStamps::save()
{
    if (! changed_)
        return true;
    if (file_.empty())
        return false;
    const auto slash = file_.find_last_of ('/');
    if (slash != std::string::npos && ! createFolders (file_.substr (0, slash)))
        return false;
    // On failure changed_ stays set, so the next save tries again.
    if (! writeFileReplacing (file_, toText()))
        return false;
    changed_ = false;
    return true;
}

std::string PassStamps::toText() const
{
    std::string text;
    text.reserve (entries_.size() * 120 + 64);
    text += kHeader;
    text += "\r\n";
    for (const auto& [path, entry] : entries_)
    {
        text += entry.fileKey;
        text += ',';
        text += entry.hearingKey;
        text += ',';
        text += std::to_string (entry.settled);
        text += ',';
        text += std::to_string (entry.analysis);
        text += ',';
        text += csvField (path);
        text += "\r\n";
    }
    text += kEnd;
    text += std::to_string (entries_.size());
    text += "\r\n";
    return text;
}

bool PassStamps::fromText (std::string_view text, std::unordered_map<std::string, Entry>& into)
{
    const auto lines = textLines (withoutByteOrderMark (text));
    if (lines.size() < 2 || (lines.front() != kHeader && lines.front() != kOldHeader))
        return false;
    const bool withAnalysis = lines.front() == kHeader;
    const auto last = lines.back();
    std::size_t count = 0;
    // The count leaves out the header and the end line, so three lines must say end,1. Lines lost
    // from the middle show up here.
    if (last.substr (0, kEnd.size()) != kEnd || ! readCount (last.substr (kEnd.size()), count)
        || count != lines.size() - 2)
        return false;
    std::unordered_map<std::string, Entry> read;
    read.reserve (count);
    std::string path;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
    {
        const auto line = lines[i];
        // Only the leading commas separate fields; the path takes all the rest, commas included. A
        // missing comma passes npos down to d, which refuses the line.
        const auto a = line.find (',');
        const auto b = a == std::string_view::npos ? a : line.find (',', a + 1);
        const auto c = b == std::string_view::npos ? b : line.find (',', b + 1);
        // The analysis stands between the settled bits and the path; an old
        // index has none and was settled by analysis 0.
        const auto d = ! withAnalysis || c == std::string_view::npos ? c : line.find (',', c + 1);
        if (d == std::string_view::npos)
            return false;
        Entry entry { std::string (line.substr (0, a)), std::string (line.substr (a + 1, b - a - 1)), 0, 0 };
        std::size_t settled = 0, analysis = 0;
        if (! isFileKey (entry.fileKey) || ! (entry.hearingKey.empty() || isContentKey (entry.hearingKey))
            || ! readCount (line.substr (b + 1, c - b - 1), settled) || settled > kAllSettled
            || (withAnalysis && (! readCount (line.substr (c + 1, d - c - 1), analysis) || analysis > kMaxAnalysis))
            || ! readPath (line.substr (d + 1), path))
            return false;
        entry.settled = (unsigned) settled;
        entry.analysis = (unsigned) analysis;
        if (! read.emplace (path, std::move (entry)).second)
            return false;
    }
    // Reached only when every line was good, so a refused text leaves into as it was.
    into = std::move (read);
    return true;
}
} // namespace kobu::library
