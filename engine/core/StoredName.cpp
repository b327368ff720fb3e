/*
 * Reduces any text to the form names are stored in: upper-case ASCII letters, digits and a few
 * signs, with single blanks between them.
 */
#include "kobu/StoredName.h"

#include <algorithm>

namespace kobu
{
std::string cleanStoredName (std::string_view text, int maxLength)
{
    std::string out;
    bool blank = false;
    for (char c : text)
    {
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (c == ' ')
        {
            blank = true;
            continue;
        }
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '&' || c == '-'
            || c == '_';
        if (!kept)
            continue;
        // Written only before a kept character, so no blank leads or trails.
        if (blank && !out.empty ())
            out += ' ';
        blank = false;
        out += c;
    }
    if ((int)out.size () > std::max (maxLength, 0))
        out.resize ((size_t)std::max (maxLength, 0));
    // The cut can leave a blank at the end: "ABCDEFGHIJK LMN" cut to 12.
    while (!out.empty () && out.back () == ' ')
        out.pop_back ();
    return out;
}
} // namespace kobu
