// One channel's insert chain per block: all six processing kinds in one rack
// (every EQ band active, so none is skipped), against the block budget.
#include "kobu/fx/RackState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// kind 0 fills all six slots, one of each kind; kinds 1..6 fill slot 0 only.
void runRack (benchmark::State& state, int block, int kind)
{
    const double rate = 48000.0;
    kobu::fx::Rack rack;
    kobu::fx::RackState chain;
    kobu::fx::TunePool tunes;
    chain.prepare (rate, block);
    tunes.prepare (rate, block);
    const int kinds[] = { kobu::FxComp, kobu::FxEq8, kobu::FxFlanger, kobu::FxPhaser, kobu::FxCrusher, kobu::FxDoubler };
    for (int p = 0; p < 6; ++p)
        if (kind == 0 || kinds[p] == kind)
            rack.setKind (p, kinds[p]);
    for (int b = 0; b < 8; ++b)
        rack.slots[1].params[b].value = (b % 2 == 0) ? 3.0f : -3.0f;
    rack.slots[4].params[1].value = 2.5f;

    // A second of input, fed block by block, so that generating it costs nothing.
    const int frames = 48000 / block * block;
    std::vector<float> inL ((size_t) frames), inR ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        inL[(size_t) i] = 0.3f * std::sin ((float) i * 0.031f);
        inR[(size_t) i] = 0.3f * std::sin ((float) i * 0.017f);
    }
    std::vector<float> left ((size_t) block), right ((size_t) block);
    int at = 0;
    for (auto _ : state)
    {
        std::copy (inL.begin() + at, inL.begin() + at + block, left.begin());
        std::copy (inR.begin() + at, inR.begin() + at + block, right.begin());
        at = (at + block) % frames;
        chain.process (rack, left.data(), right.data(), block, &tunes);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["block_budget_us"] = 1e6 * block / rate;
}

void fullRack (benchmark::State& state) { runRack (state, (int) state.range (0), 0); }

// The engine's four TUNE instances, one per channel, on a sung-like tone (a
// slow vibrato around 220 Hz), each 256-frame block at 48 kHz: the pitch
// tracker's difference function is the effects' heaviest cost.
void fourTunes (benchmark::State& state)
{
    const double rate = 48000.0;
    const int block = 256;
    kobu::fx::TunePool tunes;
    tunes.prepare (rate, block);
    kobu::fx::Rack racks[4];
    kobu::fx::RackState chains[4];
    for (int k = 0; k < 4; ++k)
    {
        chains[k].prepare (rate, block);
        racks[k].setKind (0, kobu::FxTune);
        racks[k].slots[0].params[1].value = 1.0f;           // major
        racks[k].slots[0].params[4].value = (float) (k % 3); // every voice
    }
    const int frames = 48000 / block * block;
    std::vector<float> in ((size_t) frames);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        phase += 220.0 * std::pow (2.0, 0.3 * std::sin (i * 6.2831853 * 5.0 / rate) / 12.0) / rate;
        in[(size_t) i] = 0.3f * (float) std::sin (6.2831853 * phase);
    }
    std::vector<float> left ((size_t) block), right ((size_t) block);
    int at = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < 4; ++k)
        {
            std::copy (in.begin() + at, in.begin() + at + block, left.begin());
            std::copy (in.begin() + at, in.begin() + at + block, right.begin());
            chains[k].process (racks[k], left.data(), right.data(), block, &tunes);
            benchmark::DoNotOptimize (left.data());
        }
        at = (at + block) % frames;
    }
    state.counters["block_budget_us"] = 1e6 * block / rate;
}

// One kind alone in a 512-frame block: where the full rack's time goes.
void oneKind (benchmark::State& state) { runRack (state, 512, (int) state.range (0)); }
} // namespace

BENCHMARK (fullRack)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond)->Repetitions (5);
BENCHMARK (oneKind)->DenseRange (1, 6)->Unit (benchmark::kMicrosecond);
BENCHMARK (fourTunes)->Unit (benchmark::kMicrosecond)->Repetitions (5);
