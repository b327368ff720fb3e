#pragma once

#include <juce_core/juce_core.h>

namespace kobu::ui
{
/** What the owner knows of one pad's sample. */
struct PadInfo
{
    enum SampleState
    {
        loaded = 0,
        empty = 1,
        missing = 2
    };

    int sampleState = empty;
    juce::String label; ///< the sample's display name
    juce::String fileName; ///< with extension; empty when there is none
};
} // namespace kobu::ui
