#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** The nineteen canonical genres, in their fixed order. */
const std::vector<std::string>& genreList();

/** The 138 canonical style words, in their fixed order. */
const std::vector<std::string>& styleWordList();

/** The place of a word in styleWordList (exact bytes), or none. Pure; any
    thread (the table is built once, thread-safely). */
std::optional<std::size_t> styleWordPosition (std::string_view word);

/** The 138 style words in order, joined by commas with no blanks: the style
    list the prompts offer. */
std::string styleWordsText();

/** The form in which genre and style words are compared: blanks, '&', '-' and
    '_' dropped, A to Z lowered, every other byte kept ("Drum & Bass" gives
    "drumbass"). */
std::string matchKey (std::string_view text);

/** The word of the list whose match key equals the text's, or an empty string
    (also when the text's match key is empty). */
std::string findByMatchKey (const std::vector<std::string>& list, std::string_view text);

/** The canonical genre of a word or phrase ("Drum & Bass" gives
    "drum-and-bass", "afro house" gives "house"), or an empty string. Tries the
    whole text, its aliases, then neighbouring pairs and single parts. Pure;
    any thread (the tables are built once, thread-safely). */
std::string canonicalGenre (std::string_view text);

/** The canonical style word of a word ("Distortion" gives "distorted", "303"
    gives "acid"), or an empty string. Pure; any thread. */
std::string canonicalStyleWord (std::string_view word);

/** The distinct canonical style words of the words, in order, at most five,
    joined by single blanks; words without a style word are dropped. */
std::string styleText (const std::vector<std::string>& words);

/** Most style words one row carries. */
inline constexpr std::size_t kMaxStyleWords = 5;
} // namespace kobu::library
