#include "InputChoices.h"

#include "look/Glyphs.h"


namespace kobu::ui
{
juce::String inputLabel (InputSource source)
{
    if (source.first < 0)
        return {};
    auto text = "IN " + juce::String (source.first + 1);
    if (source.stereo)
        text << "+" << juce::String (source.first + 2);
    return text;
}

juce::String inputChoiceText (int input, const juce::StringArray& names)
{
    const auto label = inputLabel ({ input, false });
    if (input < 0 || input >= names.size())
        return label;
    const auto name = names[input].trim();
    return name.isEmpty() || name == label ? label : label + dotSeparator() + name;
}

juce::String notConnected (InputSource source)
{
    return inputLabel (source) + dotSeparator() + "NOT CONNECTED";
}

juce::StringArray inputChoiceList (int count, const juce::StringArray& names)
{
    juce::StringArray list;
    for (int i = 0; i < count; ++i)
        list.add (inputChoiceText (i, names));
    for (int i = 0; i + 1 < count; ++i)
        list.add (inputLabel ({ i, true }));
    return list;
}

int firstFreeExtra (const InputRouting& routing)
{
    // Every extra channel of the engine is always available; only the
    // channels in use count.
    for (int e = 0; e < Engine::kExtraChannels; ++e)
        if (! routing.channels[(size_t) (Engine::kStrips + e)].inUse.load())
            return e;
    return -1;
}

juce::String audioBadge (const InputRouting& routing, int s)
{
    if (s < 0 || s > 55)
        return {};
    const auto& entry = routing.channels[(size_t) s];
    const int c = entry.source.load();
    if (! entry.inUse.load() || c < 0)
        return {};
    auto text = "A" + juce::String (c / 2 + 1);
    if (c % 2 == 1)
        text << "+" << juce::String (c / 2 + 2);
    return text;
}

juce::String midiBadge (const MidiRouting& routing, int s)
{
    if (s < 0 || s > 23)
        return {};
    const int code = routing.packed[(size_t) s].load();
    if (code < 0)
        return {};
    const int channel = code & 31;
    return channel == 0 ? juce::String ("M*") : "M" + juce::String (channel);
}
} // namespace kobu::ui
