#include "kobu/JsonNumber.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kobu::json
{
namespace
{
template <typename Integer> void appendDecimal (std::string& out, Integer value)
{
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
    out.append (digits, static_cast<std::size_t> (end - digits));
}
} // namespace

std::string numberText (double x)
{
    if (! std::isfinite (x))
        return "null";

    // The whole part and the fraction are taken apart before scaling, both
    // exactly: scaling the whole number by a million first would round away
    // digits of anything above about 9e9 (a time in milliseconds comes back
    // with stray fraction digits, or one less).
    const double magnitude = std::abs (x);
    double whole = std::trunc (magnitude);
    double millionths = std::round ((magnitude - whole) * 1000000.0);
    if (millionths >= 1000000.0)
    {
        whole += 1.0;
        millionths = 0.0;
    }

    std::string out;
    if (x < 0 && (whole != 0.0 || millionths != 0.0))
        out += '-';
    if (whole < 9223372036854775808.0)
    {
        appendDecimal (out, static_cast<std::uint64_t> (whole));
    }
    else
    {
        char digits[320];
        const auto end
            = std::to_chars (digits, digits + sizeof (digits), whole, std::chars_format::fixed, 0).ptr;
        out.append (digits, end);
    }

    if (auto fraction = static_cast<std::uint32_t> (millionths); fraction != 0)
    {
        char digits[7] = { '.' };
        for (int i = 6; i >= 1; --i, fraction /= 10)
            digits[i] = static_cast<char> ('0' + fraction % 10);
        std::size_t length = 7;
        while (digits[length - 1] == '0')
            --length;
        out.append (digits, length);
    }
    return out;
}

std::string exactNumberText (double x)
{
    if (! std::isfinite (x))
        return "null";
    if (x == 0.0)
        return "0";
    // Fixed notation at its shortest round-tripping length: the largest
    // double takes 309 digits, the smallest 4e-324 takes 326 characters.
    char digits[400];
    const auto end = std::to_chars (digits, digits + sizeof (digits), x, std::chars_format::fixed).ptr;
    return std::string (digits, end);
}
} // namespace kobu::json
