#include "scenes/CellLabels.h"

#include <cmath>

namespace kobu::ui
{
juce::String cellLabel (const SceneCell& cell)
{
    return cell.number > 0 ? "SNAP " + juce::String (cell.number) : juce::String ("SNAP");
}

juce::String bpmLabel (double bpm)
{
    // To a tenth, read the way it is written: 97.35 is 97.4.
    const double tenths = std::floor (bpm * 10.0 + 0.5 + 1e-7);
    const auto whole = (juce::int64) tenths / 10;
    if ((juce::int64) tenths % 10 == 0)
        return juce::String (whole) + " BPM";
    return juce::String (tenths / 10.0, 1) + " BPM";
}
} // namespace kobu::ui
