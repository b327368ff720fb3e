/*
 * Builds the label lists in table order, so an index into a list is also a row of its table.
 */
#include "deck/DeckLengths.h"

#include <algorithm>

namespace kobu::ui::deck
{
namespace
{
template <size_t N> juce::StringArray labelsOf (const std::array<LengthRow, N>& rows)
{
    juce::StringArray out;
    for (const auto& row : rows)
        out.add (row.label);
    return out;
}
} // namespace

juce::StringArray loopLengthLabels() { return labelsOf (kLoopLengths); }
juce::StringArray jumpLengthLabels() { return labelsOf (kJumpLengths); }

juce::String launchLabel (int launch)
{
    // The order must match the launch values: 0 is BAR, and 7 clamps to 2, NOW.
    static const char* const words[] = { "BAR", "1/16", "NOW" };
    return words[std::clamp (launch, 0, 2)];
}
} // namespace kobu::ui::deck
