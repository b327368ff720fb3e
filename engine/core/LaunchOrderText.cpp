/*
 * Converts launch orders to and from text in which a step is a token of colon-joined fields:
 * column, bars, then an optional type and variant. Writing limits bars to the accepted range and
 * leaves out trailing fields that hold defaults. Reading splits the text at whitespace, parses one
 * token at a time and passes over the tokens it rejects, so bad text shortens the order instead of
 * failing it.
 */
#include "kobu/LaunchOrderText.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace kobu
{
namespace
{
constexpr int32_t kMinBars = 1;
constexpr int32_t kMaxBars = 128;

void appendInt (std::string& out, int32_t v)
{
    char buf[16];
    const auto r = std::to_chars (buf, buf + sizeof (buf), v);
    out.append (buf, r.ptr);
}

bool isSeparator (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Nine digits at most, so every accepted field fits in 32 bits.
std::optional<int32_t> digitsField (std::string_view f) noexcept
{
    if (f.empty () || f.size () > 9)
        return std::nullopt;
    if (!std::all_of (f.begin (), f.end (), [] (char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int32_t v = 0;
    std::from_chars (f.data (), f.data () + f.size (), v);
    return v;
}

std::optional<LaunchStep> readToken (std::string_view token)
{
    std::string_view fields[4];
    size_t count = 0;
    // Splitting stops after four fields, so 1:2:3:1:9 reads the same as 1:2:3:1.
    while (count < 4)
    {
        const size_t colon = token.find (':');
        fields[count++] = token.substr (0, colon);
        if (colon == std::string_view::npos)
            break;
        token.remove_prefix (colon + 1);
    }
    if (count < 2)
        return std::nullopt;

    const auto col = digitsField (fields[0]);
    const auto bars = digitsField (fields[1]);
    if (!col || !bars)
        return std::nullopt;

    LaunchStep s { *col, std::clamp (*bars, kMinBars, kMaxBars), -1, 0 };
    // An unreadable type leaves -1 and keeps the step, whereas a bad column or bar count has
    // already rejected the token.
    if (count > 2)
        if (const auto type = digitsField (fields[2]))
            s.type = *type;
    if (count > 3 && fields[3] == "1")
        s.variant = 1;
    return s;
}
} // namespace

std::string launchOrderToText (const LaunchOrder& order)
{
    std::string out;
    for (const auto& s : order)
    {
        if (!out.empty ())
            out += ' ';
        appendInt (out, s.col);
        out += ':';
        appendInt (out, std::clamp (s.bars, kMinBars, kMaxBars));
        // An empty type field keeps the variant in fourth place: column 1, 8 bars, type -1,
        // variant 1 gives 1:8::1.
        if (s.type >= 0 || s.variant != 0)
        {
            out += ':';
            if (s.type >= 0)
                appendInt (out, s.type);
        }
        if (s.variant != 0)
            out += ":1";
    }
    return out;
}

LaunchOrder launchOrderFromText (std::string_view text)
{
    LaunchOrder order;
    size_t i = 0;
    // The cap counts accepted steps, so rejected tokens use up none of it.
    while (i < text.size () && order.size () < kMaxLaunchSteps)
    {
        while (i < text.size () && isSeparator (text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size () && !isSeparator (text[i]))
            ++i;
        if (i > start)
            if (const auto s = readToken (text.substr (start, i - start)))
                order.push_back (*s);
    }
    return order;
}
} // namespace kobu
