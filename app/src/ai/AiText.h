#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ai
{
/** A framework string from a UTF-8 literal: the AI texts carry dashes and
    ellipses that the plain const char* constructor would mangle. */
inline juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace kobu::ai
