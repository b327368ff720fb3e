#pragma once

// The documents compiled into the program (the genre sheets, the writers' role
// files and the two system prompts) and the pure readers of their text: the
// prompt body below a document's rule, placeholder filling, the fenced blocks
// of a genre sheet, its header, example patterns and song form. Everything
// here reads constant data or its arguments only, so any thread may call it.

#include "kobu/harmony/SongForm.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kobu::library
{
/** One compiled-in document: its path from the repository root with forward
    slashes, the whole file as UTF-8 (NUL-terminated) and its byte length. */
struct EmbeddedDoc
{
    const char* path;
    const char* text;
    std::size_t length;
};

inline constexpr std::size_t kEmbeddedDocCount = 22;
extern const EmbeddedDoc kEmbeddedDocs[kEmbeddedDocCount];

/** The text of the document of exactly that path (case-sensitive, slashes as
    given); the empty view (null, 0) when none has it. */
std::string_view embeddedDoc (std::string_view path) noexcept;

/** The names of the compiled-in genre sheets ("house", …), by byte order. */
std::vector<std::string> genreSheetNames ();

/** "genres/<name>.md", or the empty view for an empty or unknown name. */
std::string_view genreSheetText (std::string_view name) noexcept;

/** "prompts/roles/<writer>.md" (drums, bass, chords, melody, other), or the
    empty view for an empty or unknown name. */
std::string_view roleFileText (std::string_view writer) noexcept;

/** The text below the document's first "---" line, trimmed; the whole text
    trimmed when it has no such line. */
std::string promptBody (std::string_view text);

/** Replaces "{key}" by its value, pair by pair in order; an inserted value is
    never searched again for the same pair's placeholder. */
std::string fillPlaceholders (
    std::string text, const std::vector<std::pair<std::string, std::string>>& pairs);

/** A "sheet" or "pattern" block of a genre sheet: its key-value lines in order. */
struct FencedBlock
{
    std::string kind;
    std::vector<std::pair<std::string, std::string>> fields;
};

std::vector<FencedBlock> fencedBlocks (std::string_view text);

/** The first line with exactly that key, read as a base-10 integer the way
    strtol reads it ("118-128" is 118); absent when missing, empty or no digit. */
std::optional<int> blockInt (const FencedBlock& block, std::string_view key);

/** The header of a genre sheet. */
struct SheetBlock
{
    std::string genre;
    std::string appGenre; ///< the app's genre word alone, any note after a blank dropped
    std::string scale;
    int tempo = 0; ///< 0 when the sheet gives none
    int swing = 50; ///< 50 when the sheet gives none
};

SheetBlock parseGenreSheet (std::string_view sheet);

/** One example pattern of a genre sheet. */
struct SheetPattern
{
    std::string name;
    std::string instrument;
    int bars = 1;
    std::optional<int> swing;
    std::optional<int> tempo;
    std::vector<std::pair<std::string, std::string>>
        lines; ///< every line but name, instrument, bars, swing, tempo
};

std::vector<SheetPattern> parseSheetPatterns (std::string_view sheet);

/** The sheet's song form (its block tagged "form"). */
SongForm sheetForm (std::string_view sheet);
} // namespace kobu::library
