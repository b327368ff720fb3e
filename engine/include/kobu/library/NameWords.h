#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** One word of a name: its bytes as written and with only A..Z lowered
    (UTF-8 and every other byte unchanged). */
struct Word
{
    std::string text;
    std::string lower;
};

/** The fifteen bytes at which a name is cut into pieces. */
inline constexpr std::string_view kNameDelimiters = "_-. ()[]{},&+/\\";

/** Appends the words of one piece (no delimiters in it): a word begins at
    every capital A..Z that follows a lower-case a..z ("KickDrum" gives Kick
    and Drum; "HARDkick", "Kick808" stay one word). */
void splitCamelWords (std::string_view piece, std::vector<Word>& words);

/** The words of a name in order: cut at every delimiter (empty pieces
    dropped), each piece split by splitCamelWords. A file extension becomes a
    word of its own. */
std::vector<Word> nameWords (std::string_view name);
} // namespace kobu::library
