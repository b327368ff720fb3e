/*
 * Cuts grid text into tokens and parts, reads accents and numbers off them, and supplies the
 * reverse for writers: step counts, accent marks and joined tokens. The functions keep no state
 * between calls. Views cut from the text point into the caller's characters, so that text must
 * outlive them. Step arithmetic allows for kStepTolerance, so a start a rounding error before a
 * step edge still belongs to that step.
 */
#include "GridFrame.h"

#include "SmallInteger.h"
#include "kobu/harmony/Chord.h"

#include <algorithm>
#include <cmath>

namespace kobu::theory
{
CappedText capGridText (std::string_view text) noexcept
{
    if (text.size() <= kMaxGridTextBytes)
        return { text, false };
    return { text.substr (0, kMaxGridTextBytes), true };
}

std::vector<std::string_view> gridTokens (std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t begin = 0;
    // The extra pass at i == text.size() closes a token that runs to the end; testing the size
    // first keeps text[i] in range.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || isGridSeparator (text[i]))
        {
            if (i > begin)
                tokens.push_back (text.substr (begin, i - begin));
            begin = i + 1;
        }
    return tokens;
}

BarCount barRule (size_t steps) noexcept
{
    BarCount c;
    // Rounds up: 17 steps give (17 + 15) / 16 = 2 bars, not well formed because 17 % 16 is 1. No
    // steps give 0 bars, also not well formed.
    c.bars = (int32_t) ((steps + kStepsPerBar - 1) / kStepsPerBar);
    c.wellFormed = steps % kStepsPerBar == 0 && (c.bars == 1 || c.bars == 2 || c.bars == 4 || c.bars == 8);
    return c;
}

int writtenSteps (int32_t bars) noexcept { return kStepsPerBar * std::clamp (bars, 1, kMaxGridBars); }

int64_t stepOfStart (double start) noexcept
{
    // The bound keeps the cast below within int64_t; starts beyond it give -1 as well.
    if (! std::isfinite (start) || std::abs (start) > 1e15)
        return -1;
    // A start of 0.2499995 already counts as step 1, because the tolerance lifts it past 0.25.
    auto i = (int64_t) std::floor ((start + kStepTolerance) / kStepBeats);
    // Settle rounding at the edges against the exact rule.
    if (start < (double) i * kStepBeats - kStepTolerance)
        --i;
    else if (start >= (double) i * kStepBeats + kStepBeats - kStepTolerance)
        ++i;
    return i;
}

bool soundsOver (double start, double length, int step) noexcept
{
    const double at = step * kStepBeats;
    // A note from 0 to 0.25 does not sound over step 1; one from 0 to 0.5 does.
    return start < at - kStepTolerance && start + length > at + kStepTolerance;
}

float takeAccent (std::string_view& token) noexcept
{
    if (! token.empty() && token.back() == '!')
    {
        // Takes off one mark only: "7!!" leaves "7!" for the caller to read.
        token.remove_suffix (1);
        return 1.0f;
    }
    if (! token.empty() && token.back() == '~')
    {
        token.remove_suffix (1);
        return 0.5f;
    }
    return 0.8f;
}

std::string_view accentFor (float loudest) noexcept
{
    if (loudest >= 0.95f)
        return "!";
    if (loudest <= 0.55f)
        return "~";
    return {};
}

std::string joinStepTokens (const std::vector<std::string>& tokens)
{
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (i > 0)
            out += i % kStepsPerBar == 0 ? " | " : " ";
        out += tokens[i];
    }
    return out;
}

std::vector<std::string_view> stackParts (std::string_view token)
{
    std::vector<std::string_view> parts;
    size_t begin = 0;
    for (size_t i = 0; i <= token.size(); ++i)
        if (i == token.size() || token[i] == '+')
        {
            parts.push_back (token.substr (begin, i - begin));
            begin = i + 1;
        }
    return parts;
}

bool readPlainPart (std::string_view part, bool polyphonic, std::vector<int32_t>& values, bool& unknownQuality)
{
    std::string_view number = part, quality;
    if (const auto colon = part.find (':'); colon != std::string_view::npos)
    {
        number = part.substr (0, colon);
        quality = part.substr (colon + 1);
    }
    const auto n = readSmallInteger (number);
    if (! n)
        return false;
    if (quality.empty())
    {
        values.push_back (*n);
        return true;
    }
    const auto intervals = harmony::qualityIntervals (quality);
    if (intervals.empty())
    {
        // The flag is raised but not cleared here, so one variable can collect the result over
        // several parts. It is raised for monophonic reading too.
        unknownQuality = true;
        values.push_back (*n);
    }
    else if (! polyphonic)
        values.push_back (*n);
    else
        for (const int32_t i : intervals)
            values.push_back (*n + i);
    return true;
}
} // namespace kobu::theory
