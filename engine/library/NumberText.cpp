/*
 * Converts numbers to text and leading digits to a number with to_chars and from_chars, so the
 * locale plays no part.
 */
#include "kobu/library/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kobu::library
{
std::string decimalText (std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return std::string (buffer, result.ptr);
}

std::string fixedText (double value, int decimals)
{
    if (! std::isfinite (value))
        value = 0.0;
    // Room for a sign, the 309 digits of the largest double, the point and 89 decimals; a text
    // that does not fit becomes 0.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return std::string (buffer, result.ptr);
}

int leadingDigitsValue (std::string_view text) noexcept
{
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9')
        ++n;
    if (n == 0)
        return 0;
    int value = 0;
    // 12abc gives 12; a run of digits too large for int gives the maximum.
    const auto [end, error] = std::from_chars (text.data(), text.data() + n, value);
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<int>::max();
    return value;
}
} // namespace kobu::library
