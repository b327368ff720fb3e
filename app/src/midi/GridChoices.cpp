/*
 * Keeps the grid choices as two parallel lists, labels and lengths in bars, tied by one index.
 */
#include "GridChoices.h"

namespace kobu::ui
{
juce::StringArray gridChoiceNames() { return { "1/4", "1/8", "1/16", "1/3", "1/6", "1 bar" }; }

float gridChoiceBars (int index) noexcept
{
    static constexpr float bars[] = { 0.25f, 0.125f, 0.0625f, 0.33333334f, 0.16666667f, 1.0f };
    return bars[juce::jlimit (0, 5, index)];
}
} // namespace kobu::ui
