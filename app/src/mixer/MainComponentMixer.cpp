// The main component's mixer side: what each player's channel shows.

#include "shell/MainComponent.h"

#include "kobu/library/SampleTags.h"

kobu::ui::MixerPanel::Channel MainComponent::mixerChannel (int player) const
{
    kobu::ui::MixerPanel::Channel channel;
    if (player < 0 || player >= kPlayers)
        return channel;
    const auto p = (size_t) player;
    auto& ps = engine.strip (player);
    const int mode = ps.mode.load();
    const bool hasSample = stripSamples[p] != nullptr;
    channel.hasContent = hasSample || mode == kobu::ModeSynth || (mode == kobu::ModeKit && kits[p].hasAnyPad());
    if (! channel.hasContent)
        return channel;
    channel.kind = mode;
    if (mode == kobu::ModeSynth)
    {
        channel.name = juce::String::fromUTF8 (ps.synth.nameText().c_str()).toUpperCase();
        channel.file = channel.name;
        channel.named = true;
        return channel;
    }
    if (mode == kobu::ModeKit)
    {
        channel.name = kits[p].name.empty() ? juce::String ("NEW KIT")
                                            : juce::String::fromUTF8 (kits[p].name.c_str()).toUpperCase();
        channel.file = channel.name;
        channel.named = true;
        return channel;
    }
    const int instrument = stripInstrument[p];
    const auto text = instrument < 0
                          ? juce::String (std::string (
                              kobu::library::kShelves[(size_t) juce::jlimit (0, 7, stripFamily[p])].name))
                          : juce::String (std::string (kobu::library::instrumentWord (instrument)));
    channel.name = text.toUpperCase();
    channel.subtitle = text;
    if (instrument == 12 || instrument == 13)
        channel.name = (channel.name + juce::String::fromUTF8 (" \xe2\x80\x93 ") + (instrument == 12 ? "mono" : "poly"))
                           .toUpperCase();
    if (hasSample)
    {
        channel.sample = stripSamples[p];
        channel.file = stripPaths[p];
    }
    return channel;
}
