// The kit face's frame tick: eight faces refreshed per frame, as eight KIT
// strips on screen would be, while nothing changes and while hits, levels
// and pad switches move every frame.

#include "scenes/KitFace.h"

#include "kobu/PlayerState.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace
{
using kobu::bench::guiServices;

// Faces are given the addresses of the players at the same index. players is declared before
// faces, so it is built first and destroyed last, and no face outlives the state it was pointed
// at.
struct Faces
{
    std::array<kobu::PlayerState, 8> players;
    std::array<std::unique_ptr<kobu::ui::KitFace>, 8> faces;

    Faces ()
    {
        kobu::ui::PadInfo info[8];
        for (auto& p : info)
            p = { kobu::ui::PadInfo::loaded, "Sample", "sample.wav" };
        for (size_t i = 0; i < faces.size (); ++i)
        {
            faces[i] = std::make_unique<kobu::ui::KitFace> (juce::Colours::orange);
            faces[i]->setBounds (0, 0, 620, 120);
            faces[i]->setPads (info);
            faces[i]->setPlayer (&players[i]);
        }
    }
};

void refreshEightStill (benchmark::State& state)
{
    guiServices ();
    Faces f;
    int tick = 0;
    for (auto _ : state)
    {
        bool any = false;
        // refresh stands left of the || so that it runs for every face; the other way round, the
        // first true would skip the rest.
        for (auto& face : f.faces)
            any = face->refresh (tick) || any;
        ++tick;
        benchmark::DoNotOptimize (any);
    }
}
BENCHMARK (refreshEightStill);

void refreshEightMoving (benchmark::State& state)
{
    guiServices ();
    Faces f;
    int tick = 0;
    for (auto _ : state)
    {
        // One pad moves per frame on all eight players: pad 3 on ticks 3, 11 and 19.
        const int pad = tick % 8;
        for (auto& p : f.players)
        {
            p.kit.padHits[pad].fetch_add (1);
            // The level steps from 0 to 1.4. With 8 pads against 15 steps, a pad gets a new level
            // each visit: pad 0 takes 0, 0.8, then 0.1.
            p.kit.padVolume[pad].value = 0.1f * (float)(tick % 15);
            p.kit.padPlaying.fetchXor ((uint16_t)(1u << pad));
        }
        bool any = false;
        for (auto& face : f.faces)
            any = face->refresh (tick) || any;
        ++tick;
        benchmark::DoNotOptimize (any);
    }
}
BENCHMARK (refreshEightMoving);
} // namespace
