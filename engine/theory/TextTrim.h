#pragma once

#include <cctype>
#include <string_view>

namespace kobu::theory
{
/** The text without the white space (isspace) at either end. */
inline std::string_view trimWhiteSpace (std::string_view text)
{
    const auto blank = [] (char c) { return std::isspace ((unsigned char) c) != 0; };
    while (! text.empty() && blank (text.front()))
        text.remove_prefix (1);
    while (! text.empty() && blank (text.back()))
        text.remove_suffix (1);
    return text;
}
} // namespace kobu::theory
