// The engine's block with every channel idle, and with all 24 strips busy on
// live input (EQ, fader, pan, sends and the mix running for each); one POLY
// strip with eight high-quality voices.
#include "kobu/Engine.h"
#include "kobu/SampleData.h"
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

// One POLY LOOP strip with eight held keys, all transposed up far enough
// that every voice reads through the windowed sinc; held, they loop.
void polyVoicesBlock (benchmark::State& state)
{
    const int block = 512;
    kobu::Transport transport;
    kobu::Engine engine;
    transport.prepare (48000.0);
    engine.prepare (48000.0, block);
    std::vector<float> wave (48000 * 20), left ((size_t) block), right ((size_t) block);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = 0.1f * std::sin ((float) i * 0.013f);
    auto& ps = engine.strip (0);
    ps.mode = kobu::ModeLoop;
    ps.poly = true;
    ps.sampleRing.push (std::make_shared<const kobu::SampleData> ("bench", "/bench.wav", wave, wave, 48000.0f));
    engine.render (transport, left.data(), right.data(), block, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    for (int key = 0; key < 8; ++key)
        ps.heldNotes[0].fetch_or ((uint64_t) 1 << (36 + 4 + key)); // 4 to 11 semitones up
    for (auto _ : state)
    {
        engine.render (transport, left.data(), right.data(), block, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["block_budget_us"] = 1e6 * block / 48000.0;
}
} // namespace

BENCHMARK (engineBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (polyVoicesBlock)->Unit (benchmark::kMicrosecond);
