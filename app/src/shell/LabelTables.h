#pragma once

// Constant texts several panels read. They are built by static
// initialisation, in this file's order, before any window exists, and never
// change afterwards. The chord-quality tables they sit beside live with the
// chord helpers (kobu/harmony/ChordHelpers.h), where the degree naming reads
// them.

#include "kobu/PlayerState.h"

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** The share panel's separator in listing lines: space, middle dot, space. */
extern const juce::String shareSeparator;
/** Put before an estimated value by the share panel. */
extern const juce::String estimatePrefix;
/** The strip-kind label of each play mode, indexed by kobu::PlayMode. */
extern const juce::String modeLabel[ModeKit + 1];
/** The pick-menu entry for a tag that is not set (an em dash, two blanks). */
extern const juce::String unknownPlaceholder;
/** The short label of a pad tile: the words of the file's stem, lower-cased,
    without the words that only name the pad's own kind ("kick" on the kick
    pad); the whole stem lower-cased when nothing else is left. Pad 0..7. */
juce::String padLabel (const juce::String& path, int pad);

/** The AI tagger's separator in log lines, the same text as shareSeparator. */
extern const juce::String taggerSeparator;
} // namespace kobu::ui
