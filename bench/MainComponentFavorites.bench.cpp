// Player favourites: rebuilding the PLAYERS list from 500 favourites, and the
// audio callback's block time while 50 favourite loads a second land, with
// what the callback allocated and freed (both must stay 0).

#include "shell/MainComponent.h"

#include "AllocationCounter.h"
#include "BenchSupport.h"

#include "kobu/synth/PresetText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

// Saves a factory preset as a synth favourite under the given name. The result of
// findFactoryPreset is dereferenced at once, so preset must name an existing factory preset.
void keep (MainComponent& main, const juce::String& name, const char* preset)
{
    kobu::ui::wholeplayer::Preset favourite;
    favourite.name = name.toStdString();
    favourite.player.mode = kobu::ModeSynth;
    favourite.player.synth = kobu::synth::readPresetText (kobu::synth::findFactoryPreset (preset)->text);
    juce::String error;
    main.sounds().getFavoriteStore().save (favourite, error);
}

void publishFavoritesOf500 (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    for (int i = 0; i < 500; ++i)
        keep (main, "FAV " + juce::String (i), i % 2 == 0 ? "PAD" : "ACID 303");
    for (auto _ : state)
        main.sounds().publishFavorites();
}
BENCHMARK (publishFavoritesOf500)->Unit (benchmark::kMillisecond);

void audioCallbackWhileFavouritesLand (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    rig.prepareForDevice (48000.0, kobu::bench::AudioThread::kBlock, 0, 0, "bench");
    MainComponent main (rig);
    keep (main, "PAD", "PAD");
    keep (main, "ACID", "ACID 303");

    // Declared after the rig and the component, so it is destroyed before both.
    kobu::bench::AudioThread audio (rig);
    // Runs on across passes: the first ends at load 49 on player 1, the second starts at load 50
    // on player 2. As 24 is even, a player gets the same favourite each time, PAD on even players
    // and ACID on odd ones.
    int load = 0;
    for (auto _ : state)
    {
        // 50 loads a second: one every 20 ms.
        for (int i = 0; i < 50; ++i, ++load)
        {
            juce::String error;
            main.sounds().loadFavoriteOntoPlayer (load % 2 == 0 ? "PAD" : "ACID", load % 24, error);
            // Dispatches messages while it waits. Fifty waits of 20 ms make a pass last at least
            // about a second, so the result to read is the audio thread's report, not the pass
            // time.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }
    audio.report (state);
}
BENCHMARK (audioCallbackWhileFavouritesLand)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
