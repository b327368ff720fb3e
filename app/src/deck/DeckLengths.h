#pragma once

// The deck's loop and jump lengths and its launch words: what the deck row
// offers and what the deck actions post and log.

#include "kobu/ui/DeckLaunch.h"

#include <juce_core/juce_core.h>

#include <array>

namespace kobu::ui::deck
{
/** One choice of length: bars = numerator / denominator. */
struct LengthRow
{
    int numerator = 1;
    int denominator = 1;
    const char* label = "";

    double bars() const noexcept { return (double) numerator / (double) denominator; }
};

inline constexpr std::array<LengthRow, 8> kLoopLengths { { { 1, 4, "1/4" }, { 1, 2, "1/2" }, { 1, 1, "1" },
    { 2, 1, "2" }, { 4, 1, "4" }, { 8, 1, "8" }, { 16, 1, "16" }, { 32, 1, "32" } } };

inline constexpr std::array<LengthRow, 7> kJumpLengths { { { 1, 1, "1" }, { 2, 1, "2" }, { 4, 1, "4" },
    { 8, 1, "8" }, { 16, 1, "16" }, { 32, 1, "32" }, { 64, 1, "64" } } };

/** The label column of each table, in table order. */
juce::StringArray loopLengthLabels();
juce::StringArray jumpLengthLabels();

/** "BAR", "1/16" or "NOW"; a value outside 0..2 reads as the nearest. */
juce::String launchLabel (int launch);
} // namespace kobu::ui::deck
