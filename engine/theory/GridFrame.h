#pragma once

// The frame every part grid shares: sixteenth steps, separators, the bar
// rule, velocity accents, holds and the joining of step tokens.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::theory
{
inline constexpr double kStepBeats = 0.25;
inline constexpr double kStepTolerance = 1e-6;
inline constexpr int kStepsPerBar = 16;

/** Grid text beyond this many bytes is not read: no well-formed part comes
    near it, and it bounds what a reply can make a reader allocate. */
inline constexpr size_t kMaxGridTextBytes = 64 * 1024;

/** Writers write at most this many bars whatever they are asked. */
inline constexpr int32_t kMaxGridBars = 4096;

/** Blank, tab, line feed, carriage return and the bar line. */
constexpr bool isGridSeparator (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '|';
}

/** The text a reader looks at, and whether it had to cut it. */
struct CappedText
{
    std::string_view text;
    bool cut = false;
};
CappedText capGridText (std::string_view text) noexcept;

/** The maximal runs of non-separators, in order. */
std::vector<std::string_view> gridTokens (std::string_view text);

/** Bars of a grid of the given steps (rounded up) and whether it is one of
    the well-formed lengths: 16, 32, 64 or 128 steps. */
struct BarCount
{
    int32_t bars = 0;
    bool wellFormed = false;
};
BarCount barRule (size_t steps) noexcept;

/** Steps a writer writes for a bar count: 16 × clamp(bars, 1, kMaxGridBars). */
int writtenSteps (int32_t bars) noexcept;

/** The step a start falls in (i × 0.25 − 1e-6 <= s < i × 0.25 + 0.25 − 1e-6),
    or -1 for a start that is not finite. */
int64_t stepOfStart (double start) noexcept;

/** True when something that started before step i still sounds after its
    start. */
bool soundsOver (double start, double length, int step) noexcept;

/** Removes a trailing "!" (1.0) or "~" (0.5) and gives the velocity; 0.8
    without one. */
float takeAccent (std::string_view& token) noexcept;

/** "!" for a loudest velocity of 0.95 or more, "~" for 0.55 or less, else
    nothing. */
std::string_view accentFor (float loudest) noexcept;

/** Joins step tokens with " ", and " | " before every bar but the first. */
std::string joinStepTokens (const std::vector<std::string>& tokens);

/** Walks the tokens of a number or degree grid. A hold ("-") lengthens the
    steps the last sounding token made, a rest (".") sounds nothing, and any
    other token, its accent taken off, goes to readStep (j, body, velocity),
    which appends that token's steps to `steps`. */
template <typename Step, typename ReadStep>
void walkGridTokens (const std::vector<std::string_view>& tokens, std::vector<Step>& steps, ReadStep&& readStep)
{
    std::vector<size_t> sounding;
    for (size_t j = 0; j < tokens.size(); ++j)
    {
        std::string_view token = tokens[j];
        if (token == "-")
        {
            for (const size_t k : sounding)
                steps[k].length += kStepBeats;
            continue;
        }
        sounding.clear();
        if (token == ".")
            continue;
        const float velocity = takeAccent (token);
        const size_t before = steps.size();
        readStep (j, token, velocity);
        for (size_t k = before; k < steps.size(); ++k)
            sounding.push_back (k);
    }
}

/** The parts of a token cut at every '+' (empty parts kept). */
std::vector<std::string_view> stackParts (std::string_view token);

/** One plain number part: N, or N ":" quality. Appends N, or N plus each
    interval of a known quality when polyphonic. A quality not in the table
    sets unknownQuality and gives N alone. False (nothing appended) for a
    malformed part. */
bool readPlainPart (std::string_view part, bool polyphonic, std::vector<int32_t>& values, bool& unknownQuality);
} // namespace kobu::theory
