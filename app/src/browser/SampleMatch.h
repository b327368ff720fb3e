#pragma once

// The pure orders the browsers sort by: the natural text order and the
// Camelot wheel of keys. Functions of their arguments only.

#include <juce_core/juce_core.h>

#include <string_view>

namespace kobu::ui
{
/** The natural order of two UTF-8 texts: A-Z folded to a-z, runs of digits
    compared as numbers (leading zeros skipped, the longer run larger), an
    empty text and a prefix first. -1, 0 or 1. */
int naturalCompare (std::string_view a, std::string_view b) noexcept;

/** The key's place on the Camelot wheel, 0..23 (1A, 1B, 2A … 12B); -1 for a
    pitch class outside 0..11. */
int camelotIndex (int pitchClass, bool minor) noexcept;

/** The Camelot code: "8A" for A minor, "8B" for C major; empty for no key. */
juce::String camelotName (int pitchClass, bool minor);
} // namespace kobu::ui
