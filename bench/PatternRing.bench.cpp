// Worst-case engine blocks while every one of the 24 strips, playing synth
// parts, gets a new part and a new fill before every block. The message side
// either collects the return rings every block (every hand-over goes
// through) or frees only two places per strip and block, so the return rings
// stay full and the audio side keeps finding no room. Block times are
// reported as median, p99, p99.9 and max against the 512-frame budget;
// allocations on the audio side must stay at zero.
#include "AllocationCounter.h"
#include "kobu/Engine.h"
#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 10000;

kobu::PatternPtr sixteenSteps (int strip, int round, double beats)
{
    auto p = std::make_shared<kobu::Pattern>();
    for (int s = 0; s < 16; ++s)
        p->notes.push_back ({ s * beats / 16.0, beats / 32.0, 48 + (strip + s + round) % 24, 0.7f });
    p->lengthBeats = beats;
    return p;
}

double percentile (std::vector<double> sorted, double q)
{
    std::sort (sorted.begin(), sorted.end());
    const auto i = (size_t) std::min<double> ((double) sorted.size() - 1.0, q * (double) sorted.size());
    return sorted[i];
}

void patternSwapBlocks (benchmark::State& state)
{
    const bool keepFull = state.range (0) != 0;
    kobu::Transport transport;
    kobu::Engine engine;
    transport.prepare (kRate);
    engine.prepare (kRate, kBlock);
    for (int i = 0; i < kobu::Engine::kStrips; ++i)
    {
        auto& ps = engine.strip (i);
        ps.mode = kobu::ModeSynth;
        ps.partRing.push (sixteenSteps (i, 0, 4.0));
        ps.launchRequest.store (1);
    }
    transport.setPlaying (true);
    std::vector<float> left ((size_t) kBlock), right ((size_t) kBlock);
    std::vector<double> micros;
    micros.reserve ((size_t) kBlocks);
    std::size_t allocations = 0;
    int round = 0;

    for (auto _ : state)
    {
        // Message side, outside the timing.
        ++round;
        for (int i = 0; i < kobu::Engine::kStrips; ++i)
        {
            auto& ps = engine.strip (i);
            ps.partRing.push (sixteenSteps (i, round, 4.0));
            ps.fillRing.push (sixteenSteps (i, round + 7, 4.0));
            ps.fillBar.store (transport.barAt (transport.getPosition()) + (round % 2));
            kobu::PatternPtr back;
            for (int k = 0; (! keepFull || k < 2) && ps.retiredPatterns.pop (back); ++k)
                back = nullptr;
        }

        const auto t0 = std::chrono::steady_clock::now();
        {
            kobu::test::ScopedAllocationCounter counter;
            transport.takePendingTempo();
            engine.render (transport, left.data(), right.data(), kBlock, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
            transport.advance (kBlock);
            allocations += counter.count();
        }
        const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime (us * 1e-6);
        micros.push_back (us);
        benchmark::DoNotOptimize (left.data());
    }

    state.counters["block_budget_us"] = 1e6 * kBlock / kRate;
    state.counters["median_us"] = percentile (micros, 0.5);
    state.counters["p99_us"] = percentile (micros, 0.99);
    state.counters["p999_us"] = percentile (micros, 0.999);
    state.counters["max_us"] = *std::max_element (micros.begin(), micros.end());
    state.counters["audio_allocations"] = (double) allocations;
    if (allocations != 0)
        state.SkipWithError ("the audio side allocated");
}
} // namespace

BENCHMARK (patternSwapBlocks)
    ->ArgName ("returnRingKeptFull")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (kBlocks)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
