#pragma once

// What the sounds controller's own files share, and nothing else includes:
// the player check, the text and file helpers and the separator of its
// status lines.

#include "players/Players.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::ui::soundscontroller
{
inline const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

inline bool isPlayer (int player) { return Players::isPlayer (player); }

/** An existing file that is not a folder. */
inline bool isFile (const juce::String& path) { return path.isNotEmpty() && juce::File (path).existsAsFile(); }

inline juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }
} // namespace kobu::ui::soundscontroller
