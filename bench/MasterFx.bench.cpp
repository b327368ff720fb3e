// The master delay and reverb on a busy send, one 256-frame block per
// iteration (configure plus 256 samples), against the block budget at 48 kHz.
#include "kobu/MasterState.h"
#include "kobu/dsp/MasterDelay.h"
#include "kobu/dsp/MasterReverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
// All four colour bands on.
constexpr kobu::dsp::ColourEqSettings kBusyColour { 150.0f, 7000.0f, 500.0f, 3.0f, 3000.0f, -2.0f };

std::vector<float> sendSignal()
{
    std::vector<float> v ((size_t) kBlock);
    for (int i = 0; i < kBlock; ++i)
        v[(size_t) i] = 0.3f * std::sin ((float) i * 0.071f) + 0.1f * std::sin ((float) i * 0.53f);
    return v;
}

// Configure plus one block per iteration; `change` may alter the settings
// before each block.
template <typename Unit, typename Change>
void runBlocks (benchmark::State& state, typename Unit::Settings s, Change change)
{
    Unit unit;
    unit.prepare (kRate);
    const auto in = sendSignal();
    std::vector<float> l ((size_t) kBlock), r ((size_t) kBlock);
    int block = 0;
    for (auto _ : state)
    {
        change (s, block++);
        unit.configure (s);
        for (int i = 0; i < kBlock; ++i)
            unit.process (in[(size_t) i], -in[(size_t) i], l[(size_t) i], r[(size_t) i]);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.counters["block_budget_us"] = 1e6 * kBlock / kRate;
}

// Arg 0: plain settings; arg 1: everything that costs on (wow, drive,
// ping-pong and all four colour bands).
void delayBlock (benchmark::State& state)
{
    kobu::MasterDelay::Settings s;
    s.timeMs = 375.0f;
    s.feedback = 0.6f;
    if (state.range (0) != 0)
        s.wow = 0.5f, s.drive = 0.5f, s.pingPong = true, s.colour = kBusyColour;
    runBlocks<kobu::MasterDelay> (state, s, [] (kobu::MasterDelay::Settings&, int) {});
}

// Arg 0: a steady room; arg 1: a size change every block, so the 40 ms
// cross-fade of all 48 lines runs throughout, with the colour EQ on.
void reverbBlock (benchmark::State& state)
{
    const bool fading = state.range (0) != 0;
    kobu::MasterReverb::Settings s;
    s.size = 0.6f;
    s.decayMs = 2500.0f;
    s.dampHz = 8000.0f;
    if (fading)
        s.colour = kBusyColour;
    runBlocks<kobu::MasterReverb> (state, s, [fading] (kobu::MasterReverb::Settings& m, int block) {
        if (fading)
            m.size = block % 2 != 0 ? 0.6f : 0.61f;
    });
}

// The whole master bus as the engine runs it per block: follow, both
// returns on busy sends, then the output chain. Arg 0: default devices
// (filter off, limiter on); arg 1: filter, clipper and compressor on too.
void masterChainBlock (benchmark::State& state)
{
    auto master = std::make_unique<kobu::MasterState>();
    auto fx = std::make_unique<kobu::MasterFx>();
    fx->prepare (kRate, kBlock);
    if (state.range (0) != 0)
    {
        master->filterPos.value = -0.3f;
        master->clipOn = true;
        master->clipDriveDb.value = 6.0f;
        master->compOn = true;
        master->compThresholdDb.value = -18.0f;
    }
    const auto in = sendSignal();
    std::vector<float> l ((size_t) kBlock), r ((size_t) kBlock), a ((size_t) kBlock, 0.0f), tl (l), tr (l);
    for (auto _ : state)
    {
        std::copy (in.begin(), in.end(), l.begin());
        std::copy (in.begin(), in.end(), r.begin());
        fx->follow (*master, kBlock, 124.0);
        fx->process (*master, in.data(), in.data(), in.data(), in.data(), l.data(), r.data(), kBlock);
        fx->outputStage (*master, l.data(), r.data(), a.data(), a.data(), kBlock, tl.data(), tr.data());
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (tl.data());
    }
    state.counters["block_budget_us"] = 1e6 * kBlock / kRate;
}
} // namespace

BENCHMARK (masterChainBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (delayBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (reverbBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
