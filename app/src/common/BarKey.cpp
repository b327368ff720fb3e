#include "common/BarKey.h"

#include <array>

namespace kobu::ui
{
juce::String scaleNameOf (int scale)
{
    static const std::array<const char*, kScaleCount> names { "minor", "major", "dorian", "phrygian", "mixolydian" };
    return names[(size_t) juce::jlimit (0, kScaleCount - 1, scale)];
}

int scaleIndexOf (const juce::String& name)
{
    const auto wanted = name.trim().toLowerCase();
    for (int i = 0; i < kScaleCount; ++i)
        if (wanted == scaleNameOf (i))
            return i;
    return -1;
}

juce::String octaveText (int o)
{
    if (o == 0)
        return "0";
    return o > 0 ? "+" + juce::String (o) : juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-o);
}
} // namespace kobu::ui
