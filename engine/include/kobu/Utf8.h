#pragma once

#include <cstddef>
#include <string_view>

namespace kobu
{
/** The longest prefix of s that is at most maxBytes long and does not end in
    the middle of a UTF-8 sequence, so a name cut to a byte budget stays valid
    text. Bytes that are not UTF-8 are cut like ASCII. Any thread. */
inline std::string_view utf8Prefix (std::string_view s, size_t maxBytes) noexcept
{
    if (s.size() <= maxBytes)
        return s;
    size_t n = maxBytes;
    // s[n] is the first byte dropped: while it continues a sequence, that
    // sequence started inside the prefix and has to go with it (at most three
    // continuation bytes follow a lead byte).
    for (int back = 0; back < 3 && n > 0 && ((unsigned char) s[n] & 0xC0) == 0x80; ++back)
        --n;
    return s.substr (0, n);
}
} // namespace kobu
