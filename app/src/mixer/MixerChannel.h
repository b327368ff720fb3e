#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kobu
{
struct SampleData;
} // namespace kobu

namespace kobu::ui
{
/** What the mixer shows of one player channel. */
struct MixerChannel
{
    bool hasContent = false;
    juce::String name;
    juce::String subtitle;
    bool named = false;
    bool modified = false;
    juce::String file;
    int kind = 0;
    std::shared_ptr<const SampleData> sample;
    std::vector<float> slices;
    bool live = false;
};
} // namespace kobu::ui
