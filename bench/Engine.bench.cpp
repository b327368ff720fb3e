// The engine's block with every channel idle, and with all 24 strips busy on
// live input (EQ, fader, pan, sends and the mix running for each).
#include "kobu/Engine.h"
#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void engineBlock (benchmark::State& state)
{
    const int block = 512;
    const bool busy = state.range (0) != 0;
    kobu::Transport transport;
    kobu::Engine engine;
    transport.prepare (48000.0);
    engine.prepare (48000.0, block);
    std::vector<float> input ((size_t) block), left ((size_t) block), right ((size_t) block);
    for (int i = 0; i < block; ++i)
        input[(size_t) i] = 0.1f * std::sin ((float) i * 0.13f);
    kobu::InputFeed feeds[24] {};
    if (busy)
        for (auto& f : feeds)
            f = { input.data(), input.data(), 1.0f };

    for (auto _ : state)
    {
        engine.render (transport, left.data(), right.data(), block, nullptr, nullptr, feeds, nullptr, nullptr,
                       nullptr);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["block_budget_us"] = 1e6 * block / 48000.0;
}
} // namespace

BENCHMARK (engineBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
