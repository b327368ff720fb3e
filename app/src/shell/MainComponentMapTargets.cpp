// The targets MIDI controllers can be mapped to, registered by the window in
// one order over the widgets and controllers they drive.

#include "shell/MainComponent.h"

void MainComponent::registerMixerTargets()
{
    // They act on the players themselves, so they work with the mixer closed;
    // the mixer shows the values at its next refresh.
    for (int n = 1; n <= kPlayers; ++n)
    {
        auto& ps = engine.strip (n - 1);
        const auto id = "p" + std::to_string (n) + ".";
        const auto label = "PLAYER " + std::to_string (n) + " ";
        registry.add (
            id + "pan", label + "PAN", "MIXER", kobu::ui::MapRegistry::Kind::Continuous,
            [&ps] (float v) { ps.pan.value = 2.0f * v - 1.0f; }, [&ps] { return ps.pan.value.load() * 0.5f + 0.5f; },
            nullptr);
        registry.add (
            id + "mute", label + "MUTE", "MIXER", kobu::ui::MapRegistry::Kind::Toggle,
            [&ps] (float v) { ps.mute = v >= 0.5f; }, [&ps] { return ps.mute ? 1.0f : 0.0f; }, nullptr);
        registry.add (
            id + "solo", label + "SOLO", "MIXER", kobu::ui::MapRegistry::Kind::Toggle,
            [&ps] (float v) { ps.solo = v >= 0.5f; }, [&ps] { return ps.solo ? 1.0f : 0.0f; }, nullptr);
    }
}
