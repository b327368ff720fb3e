#pragma once

#include "kobu/library/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu
{
/** The small JSON settings files of the application-data folder (the MIDI
    map, the MIDI and audio input routing): multi-line JSON with CR LF line
    ends, saved whole through name + ".tmp" and one rename over the target,
    read whole with a size cap.

        SettingsJson out;
        out.beginObject();
        out.key ("takeover");
        out.string ("pickup");
        out.key ("bindings");
        out.beginArray();
        out.endArray();
        out.endObject();
        writeSettingsText (settingsPath ("midi-map.json"), out.text());

        if (auto root = readSettingsObject (settingsPath ("midi-map.json"), "midi map"))
            padRows = settingsInt (root->member ("padRows"), 4, 1, 8);

    Message thread (any thread for the pure helpers). */

/** Largest settings file that is read; a larger one counts as unreadable. */
inline constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

/** The full path of `fileName` in the application-data folder (UTF-8). */
std::string settingsPath (std::string_view fileName);

/** Moves a settings file that exists but does not read to path +
    ".unreadable" (replacing an older one), so the next save cannot overwrite
    what the user had, and logs "<area>: <name> could not be read, kept as
    <name>.unreadable". False, with a shorter log line, when the move failed. */
bool keepUnreadable (const std::string& path, std::string_view area);

/** The file as a JSON object. Nothing when the file is missing or a folder
    stands in its place; nothing, after keepUnreadable, when it exists but is
    too large, cannot be read or is anything but one JSON object (a leading
    byte-order mark is allowed). */
std::optional<json::Value> readSettingsObject (const std::string& path, std::string_view area);

/** Creates the file's folder when needed and writes the text with every line
    end as CR LF to a hidden temporary beside it ("." + name + ".tmp"), then
    renames that over the file; a temporary left by a killed save goes first.
    False, with the old file untouched, when anything fails. */
bool writeSettingsText (const std::string& path, std::string_view text);

/** A number clamped to lo..hi and rounded to the nearest integer; `fallback`
    for anything that is not a finite number. */
std::int32_t settingsInt (const json::Value& v, std::int32_t fallback, std::int32_t lo, std::int32_t hi);

/** A number clamped to lo..hi; `fallback` for anything that is not a finite number. */
float settingsFloat (const json::Value& v, float fallback, float lo, float hi);

/** Writes one JSON value in the settings files' multi-line layout: two spaces
    per level, "key": value, members in the order they are written, an empty
    array or object as [] or {}. Lines end with LF; writeSettingsText turns
    them into CR LF. Inside an object every value follows a key(). */
class SettingsJson
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key (std::string_view name);
    void string (std::string_view text);
    void integer (std::int64_t value);
    /** The shortest text that reads back as exactly this double. */
    void number (double value);
    void boolean (bool value);

    const std::string& text() const noexcept { return out; }

private:
    struct Level
    {
        bool array = false;
        int count = 0;
    };

    void beginValue();
    void close (char bracket);
    void indent (std::size_t depth);

    std::string out;
    std::string pendingKey;
    std::vector<Level> levels;
};
} // namespace kobu
