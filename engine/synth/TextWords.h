#pragma once

#include <string_view>

namespace kobu::synth::text
{
/** The white space of preset text: blank, tab, carriage return, line feed,
    vertical tab and form feed. */
inline bool isBlank (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline std::string_view trimmed (std::string_view s) noexcept
{
    while (! s.empty() && isBlank (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isBlank (s.back()))
        s.remove_suffix (1);
    return s;
}
} // namespace kobu::synth::text
