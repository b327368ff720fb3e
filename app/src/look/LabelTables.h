#pragma once

// Constant texts several panels read. They are built by static
// initialisation, in this file's order, before any window exists, and never
// change afterwards. The chord-quality tables they sit beside live with the
// chord helpers (kobu/harmony/ChordHelpers.h), where the degree naming reads
// them.

#include "kobu/PlayerState.h"

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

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
/** The short label of a kit pad (lane 0..7 in kit pad order) from its
    sample's file name: the name's words lower-cased, without a leading pack
    prefix in capitals and without the words that only say what the pad is
    ("kick" on lane 0, "one shot" anywhere); the prefix comes back when no
    letter would be left, and every word when still none is
    ("BVKER_Kick_Punchy_01.wav" gives "punchy 01", "Kick 01.wav" "kick 01").
    The extension (after the last full stop) is dropped; '/' and '\\' both
    end folders. */
std::string padLabel (std::string_view path, int lane);

/** The AI tagger's separator in log lines, the same text as shareSeparator. */
extern const juce::String taggerSeparator;
} // namespace kobu::ui

namespace kobu
{
/** The words of a file name: cut at blanks, '-', '.' and '_' (empty words
    dropped), and before an upper-case letter that follows a lower-case one
    ("kickPunchy" gives two words; "KICKPunchy" and "808Kick" one each). */
std::vector<std::string> splitNameWords (std::string_view name);

/** True when the word holds an upper-case ASCII letter and no lower-case one. */
bool isAllCaps (const std::string& word);

/** True when the lower-case word only says what a kit pad is: a word every
    sample pack uses ("one", "shot", "hit", "sample" ...) or one of the lane's
    own words; outside lanes 0..7 only the former. */
bool isDrumClassWord (const std::string& lowerWord, int lane);
} // namespace kobu
