#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace kobu::ui
{
/** The value of an environment variable as text; empty when it is unset
    (use std::getenv directly where set-but-empty must differ from unset). */
inline juce::String environmentText (const char* name)
{
    const char* value = std::getenv (name);
    return value == nullptr ? juce::String() : juce::String::fromUTF8 (value);
}
} // namespace kobu::ui
