#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** One chord as the chord screen shows it. */
struct ChordEntry
{
    /** Root, quality, optional "/" and bass; "N.C." for no chord. */
    juce::String name;
    double beats = 0.0;
    /** Only a root note, no quality. */
    bool rootOnly = false;
};
} // namespace kobu::ui
