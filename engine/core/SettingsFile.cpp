/*
 * Finds, reads and saves JSON settings files and builds their text. A read gives a value only when
 * the file holds a JSON object; a file that is there but too large, malformed or of another shape
 * is renamed aside first, so a later save does not overwrite it. A save goes through a temporary
 * file next to its target. In SettingsJson, every value passes through beginValue, which uses the
 * stack of open levels to place commas, line breaks, indentation and the key set just before.
 */
#include "kobu/SettingsFile.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kobu
{
namespace
{
std::string fileNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// A path without a slash gives an empty string, which writeSettingsText takes to mean that there
// is no folder to create.
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr (0, slash);
}
} // namespace

std::string settingsPath (std::string_view fileName)
{
    const auto folder = appDataFolder().getFullPathName().toStdString();
    return folder + "/" + std::string (fileName);
}

// Returns whether the rename worked; if it did not, the file stays where it is and only the log
// line differs. The log names the file without its folder.
bool keepUnreadable (const std::string& path, std::string_view area)
{
    const auto name = fileNameOf (path);
    // rename replaces an older kept file in one step; the bytes stay as they were.
    const bool kept = std::rename (path.c_str(), (path + ".unreadable").c_str()) == 0;
    const std::string line = kept
        ? std::string (area) + ": " + name + " could not be read, kept as " + name + ".unreadable"
        : std::string (area) + ": " + name + " could not be read";
    diagLog (juce::String::fromUTF8 (line.c_str()));
    return kept;
}

// A missing file and an unreadable one both give nullopt, but only the unreadable one leaves a log
// line and a renamed file.
std::optional<json::Value> readSettingsObject (const std::string& path, std::string_view area)
{
    if (!library::isFile (path))
        return std::nullopt;
    const auto bytes = library::readWholeFile (path, kMaxSettingsBytes);
    auto root = bytes ? json::parse (library::withoutByteOrderMark (*bytes)) : std::nullopt;
    if (!root || root->type != json::Value::Type::Object)
    {
        keepUnreadable (path, area);
        return std::nullopt;
    }
    return root;
}

bool writeSettingsText (const std::string& path, std::string_view text)
{
    const auto folder = folderOf (path);
    if (!folder.empty() && !library::createFolders (folder))
        return false;
    // The temporary is hidden; one left in view by a save that an older build
    // did not finish goes now too.
    library::removeFileIfThere (path + ".tmp");
    // For "a/x.json" this is "a/.x.json.tmp". Staying in the target's folder keeps the final
    // rename within one file system.
    const auto temporary = (folder.empty() ? std::string() : folder + "/") + "." + fileNameOf (path) + ".tmp";
    return library::writeFileReplacing (path, library::withCrLf (text), temporary);
}

std::int32_t settingsInt (const json::Value& v, std::int32_t fallback, std::int32_t lo, std::int32_t hi)
{
    if (v.type != json::Value::Type::Number || !std::isfinite (v.number))
        return fallback;
    // Clamping comes before the cast because converting a double outside the int32 range is
    // undefined. Halves round away from zero, so 2.5 within 1 to 8 gives 3.
    return static_cast<std::int32_t> (std::round (std::clamp (v.number, (double)lo, (double)hi)));
}

float settingsFloat (const json::Value& v, float fallback, float lo, float hi)
{
    if (v.type != json::Value::Type::Number || !std::isfinite (v.number))
        return fallback;
    // The inner clamp runs in double, so a value such as 1e300 is brought into range before it is
    // narrowed to float.
    return std::clamp (static_cast<float> (std::clamp (v.number, (double)lo, (double)hi)), lo, hi);
}

// -----------------------------------------------------------------------------

void SettingsJson::indent (std::size_t depth) { out.append (depth * 2, ' '); }

// A value outside any container gets no separator or key. Inside one, the level's count decides
// whether a comma is due, and array elements ignore the pending key.
void SettingsJson::beginValue()
{
    if (levels.empty())
        return;
    auto& level = levels.back();
    out += level.count > 0 ? ",\n" : "\n";
    ++level.count;
    indent (levels.size());
    if (!level.array)
    {
        out += json::quoted (pendingKey);
        out += ": ";
    }
    pendingKey.clear();
}

// An empty container closes on the line it opened on, as in "[]". Otherwise the level is popped
// before indenting, so the bracket lines up with the line that opened it.
void SettingsJson::close (char bracket)
{
    if (levels.empty())
        return;
    const bool any = levels.back().count > 0;
    levels.pop_back();
    if (any)
    {
        out += '\n';
        indent (levels.size());
    }
    out += bracket;
}

void SettingsJson::beginObject()
{
    beginValue();
    out += '{';
    // Pushed only after beginValue, so the object counts as an entry of its parent and not of
    // itself.
    levels.push_back ({ false, 0 });
}

void SettingsJson::endObject() { close ('}'); }

void SettingsJson::beginArray()
{
    beginValue();
    out += '[';
    levels.push_back ({ true, 0 });
}

void SettingsJson::endArray() { close (']'); }

// Nothing is written yet: the name waits until the next value begins, so key must come before its
// value.
void SettingsJson::key (std::string_view name) { pendingKey.assign (name); }

void SettingsJson::string (std::string_view text)
{
    beginValue();
    out += json::quoted (text);
}

void SettingsJson::integer (std::int64_t value)
{
    beginValue();
    char digits[24];
    // An int64 needs at most 20 characters with its sign, so the conversion cannot run out of
    // room.
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    out.append (digits, end);
}

void SettingsJson::number (double value)
{
    beginValue();
    // JSON has no NaN or infinity. settingsInt and settingsFloat answer a null with their
    // fallback.
    if (!std::isfinite (value))
    {
        out += "null";
        return;
    }
    if (value == 0.0)
        value = 0.0; // never "-0"
    char digits[32];
    // Without a precision argument, to_chars writes the shortest text that parses back to the same
    // double.
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    out.append (digits, end);
}

void SettingsJson::boolean (bool value)
{
    beginValue();
    out += value ? "true" : "false";
}
} // namespace kobu
