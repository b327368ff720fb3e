// One second of the Rig's output with nothing playing, block by block, as the
// device would ask for it.
#include "kobu/Rig.h"

#include <benchmark/benchmark.h>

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
} // namespace

BENCHMARK (renderIdleSecond)->Arg (64)->Arg (256)->Arg (512)->Arg (1024)->Unit (benchmark::kMillisecond);
