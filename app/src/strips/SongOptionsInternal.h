#pragma once

// What the song options controller's own files share, and nothing else
// includes: the slot type's short name and the text of a stored string
// (utf8, from the look's glyphs).

#include "kobu/SessionData.h"

#include "look/Glyphs.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kobu::ui::optionsDetail
{
using Slot = kobu::SessionData::OptionSlot;
} // namespace kobu::ui::optionsDetail
