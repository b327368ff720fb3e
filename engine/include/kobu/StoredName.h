#pragma once

#include <string>
#include <string_view>

namespace kobu
{
/** The stored form of a name the musician gives a preset, kit or favourite,
    which is also its file name: a..z become A..Z; digits, A..Z and # & - _
    are kept, one blank before a kept character when blanks came since the
    last one and something was kept already; every other byte (punctuation,
    tabs, the bytes of characters beyond ASCII) is dropped and leaves a
    pending blank as it was. Cut to maxLength, then trailing blanks go. So a
    stored name is never a path, never starts with a dot and never holds a
    line break. Pure; any thread. */
std::string cleanStoredName (std::string_view text, int maxLength);
} // namespace kobu
