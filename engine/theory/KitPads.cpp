/*
 * Turns drum lane words into pad indices, cuts the file name out of a path and spots words that
 * mark a fill, folding the case of ASCII letters only.
 */
#include "kobu/harmony/KitPads.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
char lowerAscii (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

std::string lowerCopy (std::string_view text)
{
    std::string out (text);
    std::transform (out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}
} // namespace

int padIndexForLane (std::string_view lane)
{
    std::string word;
    // A newline is not dropped, so kick followed by one matches no pad.
    for (const char c : lane)
        if (c != ' ' && c != '\t' && c != '\r')
            word += lowerAscii (c);
    for (int pad = 0; pad < kKitPadCount; ++pad)
        if (word == kKitPads[(size_t) pad].lane)
            return pad;
    // These words have no pad of their own and share one: rim takes the snare's.
    if (word == "rim")
        return 1;
    if (word == "htom")
        return 6;
    if (word == "ride")
        return 7;
    return -1;
}

std::string_view fileNamePart (std::string_view path) noexcept
{
    const auto cut = path.find_last_of ("/\\");
    // The view points into path, and a path ending in a slash gives an empty name.
    return cut == std::string_view::npos ? path : path.substr (cut + 1);
}

bool isFillWord (std::string_view lowerWord) noexcept
{
    for (const std::string_view w : { "fill", "fills", "roll", "rolls", "riser", "risers" })
        if (w == lowerWord)
            return true;
    return false;
}

bool wordsSayFill (const std::vector<std::string>& words)
{
    return std::any_of (words.begin(), words.end(), [] (const std::string& w) { return isFillWord (lowerCopy (w)); });
}
} // namespace kobu::library
