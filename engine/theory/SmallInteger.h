#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kobu::theory
{
/** The numbers of chord tokens and grids: 1 to 4 characters, an optional
    leading '-' and then only digits, at least one (-999..9999). */
inline std::optional<int32_t> readSmallInteger (std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    const bool negative = text[0] == '-';
    const std::string_view digits = negative ? text.substr (1) : text;
    if (digits.empty() || ! std::all_of (digits.begin(), digits.end(), [] (char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int32_t value = 0;
    std::from_chars (digits.data(), digits.data() + digits.size(), value);
    return negative ? -value : value;
}

/** The same without a sign: digits only. */
inline std::optional<int32_t> readSmallUnsigned (std::string_view text)
{
    if (! text.empty() && text[0] == '-')
        return std::nullopt;
    return readSmallInteger (text);
}
} // namespace kobu::theory
