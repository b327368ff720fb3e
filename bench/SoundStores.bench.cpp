// The strip menu rescans the preset and kit stores and lists the favourites
// every time it opens: each folder here holds 1,000 files.

#include "project/SoundStores.h"
#include "project/FavoriteStore.h"

#include "kobu/KitText.h"
#include "kobu/synth/PresetText.h"

#include <benchmark/benchmark.h>

namespace
{
struct Folders
{
    const juce::File root = juce::File::createTempFile ("kobu-store-bench");

    Folders ()
    {
        const auto preset = kobu::synth::writePresetText (kobu::synth::makeInitPreset ());
        kobu::SessionData::Player::Kit kit;
        kit.paths[0] = "/samples/kick.wav";
        const auto kitText = *kobu::writeKitText (kit);
        root.getChildFile ("synth-presets").createDirectory ();
        root.getChildFile ("drum-kits/producer").createDirectory ();
        root.getChildFile ("favorites").createDirectory ();
        for (int i = 0; i < 1000; ++i)
        {
            const auto name = "SOUND " + juce::String (i);
            root.getChildFile ("synth-presets/" + name + ".kobusynth").replaceWithText (preset);
            root.getChildFile ((i % 2 == 0 ? "drum-kits/" : "drum-kits/producer/") + name + ".kobukit")
                .replaceWithText (kitText);
            root.getChildFile ("favorites/" + name + ".kobuplayer").replaceWithText ("{}");
        }
    }
    ~Folders () { root.deleteRecursively (); }
};

const Folders& folders ()
{
    static const Folders f;
    return f;
}

void BM_PresetRescan (benchmark::State& state)
{
    kobu::SynthPresetStore store (folders ().root.getChildFile ("synth-presets"));
    for (auto _ : state)
        store.rescan ();
    state.counters["names"] = (double)store.names.size ();
}

void BM_KitRescan (benchmark::State& state)
{
    kobu::KitStore store (folders ().root.getChildFile ("drum-kits"));
    for (auto _ : state)
        store.rescan ();
    state.counters["names"] = (double)(store.userNames.size () + store.producerNames.size ());
}

void BM_FavoriteList (benchmark::State& state)
{
    kobu::FavoriteStore store (folders ().root.getChildFile ("favorites"));
    for (auto _ : state)
        store.list ();
    state.counters["names"] = (double)store.names.size ();
}

BENCHMARK (BM_PresetRescan)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_KitRescan)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FavoriteList)->Unit (benchmark::kMillisecond);
} // namespace
