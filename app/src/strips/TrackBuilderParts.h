#pragma once

// What the track builder's own files share, and nothing else includes: the
// text helper and the producer's role numbers they read.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace kobu::ui::trackbuilder
{
inline juce::String fromUtf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

inline constexpr uint8_t kMainMelodyRole = 3, kTopLoopRole = 6, kDrumLoopRole = 8, kFxRole = 10;
} // namespace kobu::ui::trackbuilder
