#pragma once

// The texts the length and division fields show. A bar length is counted in
// hundredths of a bar (100 = one bar, 0 = free, negative = all of the
// material); a division in 32nd notes (32 = one bar of 4/4, 1 = a 32nd).

#include <juce_core/juce_core.h>

#include <array>

namespace kobu::ui
{
/** The length choices in hundredths of a bar: 0.25, 0.5, 1, 2, 4 and 8 bars,
    all (-1) and free (0). */
inline constexpr std::array<int, 8> kBarLengths { 25, 50, 100, 200, 400, 800, -1, 0 };
/** The division choices in 32nds of a bar, from 32 bars down to a 32nd. */
inline constexpr std::array<int, 11> kDivisions { 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1 };

/** Short form for a length field: "FREE", "ALL", "1", "1/4", "1/2", "3/4",
    else the bars with one decimal ("1.5"). */
juce::String barsLabel (int hundredths);

/** Long form for lists: "Free", "All", "0.25 bar" (two decimals for a part
    of a bar), "1 bar", "2 bars". */
juce::String barLengthText (int hundredths);

/** The eight length choices in order: 0.25, 0.5, 1, 2, 4 and 8 bars, "All",
    "Free", as long texts. */
juce::StringArray barLengthChoices();

/** "1/" and 32 over the division below a bar or off the bar grid ("1/16");
    whole bars as barLengthText ("1 bar", "16 bars"). Below 2 counts as 1. */
juce::String divisionLabel (int thirtySeconds);

/** The eleven division choices from 32 bars down to a 32nd note. */
juce::StringArray divisionChoices();
} // namespace kobu::ui
