// Planning a share of a column as the share sheet does on every grid edit
// and every 400 ms while samples load: the sections of the grid, then the
// loops and MIDI files of 24 players each, for 64 and 256 cells. The aim is
// well under 10 ms. Half the players are sample loops (one long sample
// shared by all), a quarter synths with a roll, a quarter kits with a roll;
// every fourth cell changes a synth patch, so most loops repeat.
#include "render/SharePlan.h"

#include "kobu/PlayerState.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace kobu;

SceneGrid columnOf (int cells)
{
    SceneGrid g;
    g.cols = { "MAIN" };
    for (int r = 0; r < cells; ++r)
        g.rows.push_back ("ROW " + std::to_string (r));
    g.cells.assign ((size_t)cells, SceneCell {});
    g.launchOrders.assign ((size_t)cells, {});
    for (int r = 0; r < cells; ++r)
    {
        auto& c = *g.cell (r, 0);
        c.used = true;
        c.name = r % 3 == 0 ? "Verse" : "";
        c.session.bpm = 124.0;
        c.session.players.resize (SceneCell::kStrips);
        for (int p = 0; p < SceneCell::kStrips; ++p)
        {
            auto& pl = c.session.players[(size_t)p];
            c.running[(size_t)p] = true;
            if (p < 12)
            {
                pl.mode = ModeLoop;
                pl.samplePath = "/samples/loop " + std::to_string (p) + ".wav";
                pl.loopLengthBarsX100 = 800;
            }
            else
            {
                pl.mode = p < 18 ? ModeSynth : ModeKit;
                pl.kit.paths[0] = "/samples/kick.wav";
                pl.seqLengthBarsX100 = 800;
                for (int n = 0; n < 32; ++n)
                    pl.notes.push_back ({ n * 1.0, 0.5, n % 8, 0.8f });
                if (r % 4 == 0)
                    pl.synth.params[2] = (float)(r % 16) / 16.0f;
            }
        }
    }
    return g;
}

void planColumn (benchmark::State& state)
{
    const auto grid = columnOf ((int)state.range (0));
    const auto sample = std::make_shared<const SampleData> ("loop", "/samples/loop.wav",
        std::vector<float> (48000 * 16, 0.1f), std::vector<float> (48000 * 16, 0.1f), 48000.0f);
    const share::SampleLookup lookup = [&] (int, int p) { return p < 12 ? sample : nullptr; };
    size_t clips = 0;
    for (auto _ : state)
    {
        auto plan = share::collectClips (share::planPackage (grid, share::Column, 0, 124.0), lookup);
        clips = plan.clips.size ();
        benchmark::DoNotOptimize (share::countPlan (plan));
    }
    state.counters["loops"] = (double)clips;
}
BENCHMARK (planColumn)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
} // namespace
namespace
{
// The sections alone: the cells' snapshots copied, which the whole plan
// cannot do without.
void sectionsOfColumn (benchmark::State& state)
{
    const auto grid = columnOf ((int)state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (share::planPackage (grid, share::Column, 0, 124.0));
}
BENCHMARK (sectionsOfColumn)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
} // namespace
