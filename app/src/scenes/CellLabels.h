#pragma once

#include "kobu/SceneGrid.h"

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** "SNAP", or "SNAP " + the cell's number when it has one above 0. */
juce::String cellLabel (const SceneCell& cell);
/** The tempo to a tenth, without decimals when whole, then " BPM". */
juce::String bpmLabel (double bpm);
} // namespace kobu::ui
