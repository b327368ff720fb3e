// One second of the Rig's output with nothing playing, block by block, as the
// device would ask for it; and the input routing's own share of a block with
// every device input in use.
#include "kobu/InputRouting.h"
#include "kobu/Rig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
struct BenchRig : kobu::Rig
{
    juce::String statusText() const override { return "bench"; }
};

void renderIdleSecond (benchmark::State& state)
{
    const int block = (int) state.range (0);
    BenchRig rig;
    rig.prepareForDevice (48000.0, block, 0, 0, "bench");
    rig.transport.setPlaying (true);
    std::vector<float> left ((size_t) block), right ((size_t) block);
    const int blocks = 48000 / block;

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            rig.render (nullptr, 0, left.data(), right.data(), block, nullptr, nullptr);
            rig.transport.advance (block);
        }
        benchmark::DoNotOptimize (left.data());
    }
    // Seconds per device block, beside the block's own length for comparison.
    state.counters["s_per_block"] = benchmark::Counter (
        (double) blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["block_budget_s"] = (double) block / 48000.0;
}

// All 64 device inputs in use by monitored channels (48 mono, then 8 pairs),
// metered block after block; reports the mean and the worst of 10,000 blocks.
void meterSixtyFourInputs (benchmark::State& state)
{
    const int frames = (int) state.range (0);
    auto routing = std::make_unique<kobu::InputRouting>();
    routing->setInputCount (64);
    for (int c = 0; c < kobu::InputRouting::kChannels; ++c)
    {
        routing->channels[(size_t) c].inUse = true;
        routing->setSource (c, c < 48 ? kobu::InputSource { c, false } : kobu::InputSource { 48 + 2 * (c - 48), true });
        routing->setLive (c, true);
    }
    std::vector<std::vector<float>> buffers (64, std::vector<float> ((size_t) frames, 0.25f));
    std::vector<const float*> pointers;
    for (auto& b : buffers)
        pointers.push_back (b.data());
    kobu::InputFeed strips[24] {}, extras[32] {};

    double worstNs = 0.0, totalNs = 0.0;
    for (auto _ : state)
    {
        worstNs = totalNs = 0.0;
        for (int b = 0; b < 10000; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize (routing->meterBlock (pointers.data(), 64, frames, strips, extras));
            const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
            worstNs = std::max (worstNs, ns);
            totalNs += ns;
        }
    }
    state.counters["ns_per_block"] = totalNs / 10000.0;
    state.counters["worst_ns"] = worstNs;
}
} // namespace

BENCHMARK (meterSixtyFourInputs)->Arg (32)->Arg (128)->Arg (512)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (renderIdleSecond)->Arg (64)->Arg (256)->Arg (512)->Arg (1024)->Unit (benchmark::kMillisecond);
