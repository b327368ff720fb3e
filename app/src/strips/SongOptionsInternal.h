#pragma once

// What the song options controller's own files share, and nothing else
// includes: the slot type's short name and the text of a stored string.

#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::ui::optionsDetail
{
using Slot = kobu::SessionData::OptionSlot;

inline juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
} // namespace kobu::ui::optionsDetail
