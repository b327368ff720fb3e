/*
 * Writes ArpSettings as one line of key=value tokens behind a "v1" marker and reads such a line
 * back. The reader starts from default settings and applies the tokens from left to right, so a
 * missing key keeps its default and a later token wins over an earlier one. Only a missing or
 * different marker makes reading fail; unknown keys and unreadable numbers are skipped. Fractions
 * travel as whole thousandths, which keeps decimal points out of the text.
 */
#include "kobu/library/ArpSettingsText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>

namespace kobu::harmony
{
namespace
{
// The returned views point into text, so its characters must outlive them.
std::vector<std::string_view> words (std::string_view text)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && std::isspace ((unsigned char) text[i]))
            ++i;
        const size_t begin = i;
        while (i < text.size() && ! std::isspace ((unsigned char) text[i]))
            ++i;
        if (i > begin)
            out.push_back (text.substr (begin, i - begin));
    }
    return out;
}

template <typename T>
std::optional<T> wholeNumber (std::string_view text)
{
    // 20 characters are just enough for the largest uint64_t, 18446744073709551615.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    T value {};
    const auto [end, ec] = std::from_chars (text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so the end check is what refuses "2x"
    // and "1.5"; overflow arrives in ec.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string thousandths (float v) { return std::to_string (std::lround ((double) v * 1000.0)); }

int32_t snappedBars (int64_t v)
{
    // Clamping before the casts keeps huge values from wrapping. Then 3 to 5 become 4, and 6 or
    // more become 8.
    const int64_t b = std::clamp<int64_t> (v, 1, 8);
    return b <= 2 ? (int32_t) b : b <= 5 ? 4 : 8;
}
} // namespace

std::string arpSettingsToText (const ArpSettings& a)
{
    std::string steps;
    const int count = std::clamp (a.stepCount, 0, 16);
    for (int i = 0; i < count; ++i)
        steps += (i > 0 ? "," : "") + std::to_string ((int) a.steps[(size_t) i]);
    // A lone "-" marks the empty list, which the reader turns back into zero steps.
    if (steps.empty())
        steps = "-";
    return "v1 rate=" + std::to_string ((int) a.rate) + " order=" + std::to_string ((int) a.order) + " steps=" + steps
           + " octaves=" + std::to_string (a.octaves) + " gate=" + thousandths (a.gate) + " colour="
           + thousandths (a.colour) + " passing=" + thousandths (a.passing) + " feel=" + std::to_string ((int) a.feel)
           + " bars=" + std::to_string (a.bars) + " seed=" + std::to_string (a.seed);
}

std::optional<ArpSettings> arpSettingsFromText (std::string_view text)
{
    const auto tokens = words (text);
    if (tokens.empty() || tokens[0] != "v1")
        return std::nullopt;
    ArpSettings a;
    for (size_t t = 1; t < tokens.size(); ++t)
    {
        const auto equals = tokens[t].find ('=');
        if (equals == std::string_view::npos)
            continue;
        const auto key = tokens[t].substr (0, equals);
        const auto value = tokens[t].substr (equals + 1);
        if (key == "steps")
        {
            // Each steps token replaces the whole list, so nothing of an earlier one shows
            // through.
            a.steps = {};
            a.stepCount = 0;
            if (value == "-")
                continue;
            size_t begin = 0;
            // i runs one past the last character so that the final item is closed without a
            // trailing comma. Unreadable items leave no gap: "0,4,x,99,-5" becomes 0, 4, 23, -1.
            for (size_t i = 0; i <= value.size() && a.stepCount < 16; ++i)
                if (i == value.size() || value[i] == ',')
                {
                    if (const auto v = wholeNumber<int64_t> (value.substr (begin, i - begin)))
                        a.steps[(size_t) a.stepCount++] = (int8_t) std::clamp<int64_t> (*v, -1, 23);
                    begin = i + 1;
                }
            continue;
        }
        // The seed needs its own unsigned parse because the signed one below would refuse the
        // upper half of its range.
        if (key == "seed")
        {
            if (const auto v = wholeNumber<uint64_t> (value))
                a.seed = *v;
            continue;
        }
        const auto v = wholeNumber<int64_t> (value);
        if (! v)
            continue;
        const auto fraction = [&] (int64_t lo) { return (float) ((double) std::clamp<int64_t> (*v, lo, 1000) / 1000.0); };
        if (key == "rate")
            a.rate = (uint8_t) std::clamp<int64_t> (*v, 0, 2);
        else if (key == "order")
            a.order = (uint8_t) std::clamp<int64_t> (*v, 0, 3);
        else if (key == "octaves")
            a.octaves = (int32_t) std::clamp<int64_t> (*v, 1, 3);
        else if (key == "gate")
            a.gate = fraction (50);
        else if (key == "colour")
            a.colour = fraction (0);
        else if (key == "passing")
            a.passing = fraction (0);
        else if (key == "feel")
            a.feel = (uint8_t) std::clamp<int64_t> (*v, 0, 1);
        else if (key == "bars")
            a.bars = snappedBars (*v);
    }
    return a;
}
} // namespace kobu::harmony
