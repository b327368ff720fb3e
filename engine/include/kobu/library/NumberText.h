#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kobu::library
{
/** Numbers in the library's text files, never through the C locale. */

/** The integer in decimal ("-12"). */
std::string decimalText (std::int64_t value);

/** The number with exactly `decimals` digits after the point, rounded to
    nearest ("0.60"); a non-finite value is written as 0. */
std::string fixedText (double value, int decimals);

/** The value of the leading ASCII digits of the text, saturating at the
    largest int; 0 when the text does not begin with a digit. */
int leadingDigitsValue (std::string_view text) noexcept;
} // namespace kobu::library
