// The mixer's 24 Hz poll with all 56 channels shown: every strip's
// settings, meters, play state, insert chain and input rows, still (nothing
// changes, so nothing repaints) and moving (meters and playheads change
// every poll).

#include "mixer/MixerPanel.h"

#include "kobu/Engine.h"
#include "kobu/InputRouting.h"
#include "kobu/PlayerState.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Kept for the whole run: shutting the framework down from a static
// destructor at exit would run after the statics it needs are gone.
void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

struct FullMixer
{
    FullMixer()
    {
        guiServices();
        for (auto& c : routing->channels)
            c.inUse = true;
        panel.channelAt = [] (int)
        {
            kobu::ui::MixerChannel ch;
            ch.hasContent = true;
            ch.name = "PLAYER";
            return ch;
        };
        panel.setInputRouting (routing.get());
        panel.setBounds (0, 0, 1420, 820);
        panel.setVisible (true);
        panel.refreshChannels();
        for (int c = 0; c < kobu::ui::MixerPanel::kPlayers; ++c)
            engine->strip (c).clipState = 2;
    }

    std::unique_ptr<kobu::Engine> engine = std::make_unique<kobu::Engine>();
    std::unique_ptr<kobu::InputRouting> routing = std::make_unique<kobu::InputRouting>();
    kobu::ui::MixerPanel panel { *engine };
};

void mixerTickStill (benchmark::State& state)
{
    FullMixer mixer;
    for (auto _ : state)
        mixer.panel.tick();
    state.counters["channels"] = (double) mixer.panel.shownChannels().size();
}
BENCHMARK (mixerTickStill);

void mixerTickMoving (benchmark::State& state)
{
    FullMixer mixer;
    float level = 0.0f;
    for (auto _ : state)
    {
        level = level > 0.9f ? 0.0f : level + 0.05f;
        for (int c = 0; c < kobu::ui::MixerPanel::kChannels; ++c)
        {
            mixer.panel.stateOf (c).levelPost = level;
            mixer.routing->channels[(size_t) c].meter = level;
        }
        mixer.panel.tick();
    }
    state.counters["channels"] = (double) mixer.panel.shownChannels().size();
}
BENCHMARK (mixerTickMoving);
} // namespace
