#pragma once

#include "kobu/library/LibraryFolders.h"
#include "kobu/library/UserVocab.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** What a brief asks of the library: tempo, up to two genres, a key, style
    words, the words the library has no canonical form for, and a folder whose
    rows rank first (set by the producer, never by parsing). A plain value;
    an empty request has every optional absent and both lists empty. */
struct SampleRequest
{
    std::optional<std::int32_t> bpm;
    std::optional<std::string> genre;  ///< canonical genre word
    std::optional<std::string> genre2; ///< a second canonical genre, not genre
    std::optional<std::string> root;   ///< key root as keyFromWords gives it
    std::optional<std::string> scale;  ///< scale or mode word as keyFromWords gives it
    std::vector<std::string> styleWords; ///< canonical style words, first met first, no repeats
    std::vector<std::string> extraWords; ///< the other words, lower case, first met first, no repeats
    std::optional<LibraryFolder> folder;
};

/** The request the words of a brief make: tempo and key as the name readers
    find them, the first two genres, style words, and every other word that is
    not a stop word, a number, the key's root or a mode word. Never fails; any
    thread. */
SampleRequest parseBriefWords (std::string_view brief);

/** parseBriefWords, then the user's concepts the brief says (by name or alias,
    as one word or two written together), in vocabulary order: their genres
    where the request has room, their style words, their tempo range's middle
    when the brief names no tempo; a said concept's words leave the extra
    words. */
SampleRequest parseBrief (std::string_view brief, const UserVocab& vocab);
} // namespace kobu::library
