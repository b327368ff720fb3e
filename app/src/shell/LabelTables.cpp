#include "LabelTables.h"

namespace kobu::ui
{
static_assert (ModeLoop == 0 && ModeOneShot == 1 && ModeSlice == 2 && ModeSynth == 3 && ModeKit == 4,
    "the mode labels are indexed by the play mode");

// Defined in this order: static initialisation within one file follows it.
const juce::String shareSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");
const juce::String estimatePrefix = juce::String::fromUTF8 ("\xe2\x89\x88 ");
const juce::String modeLabel[ModeKit + 1] = { "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" };
const juce::String unknownPlaceholder = juce::String::fromUTF8 ("\xe2\x80\x94  (unknown)");
const juce::String taggerSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace kobu::ui
