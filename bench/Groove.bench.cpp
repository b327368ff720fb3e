// Groove measurement of a synthetic 16 s drum loop, reported as seconds of
// audio measured per second of work, and its two heaviest phases on their own.

#include "kobu/analysis/Groove.h"
#include "kobu/analysis/LoopTempo.h"
#include "kobu/analysis/OnsetEnvelope.h"

#include "SyntheticLoops.h"

#include <benchmark/benchmark.h>

namespace
{
// Both the renderer and the measured functions take this rate, so the two must agree. At 48 kHz,
// 16 s come to 768,000 frames.
constexpr double kRate = 48000.0;
constexpr double kSeconds = 16.0;

// The kicks go in after all the sixteenths, so the returned list is not in time order. At 120
// beats a minute a beat lasts 0.5 s, which makes 32 beats in 16 s.
std::vector<kobu::test::Hit> drumLoop()
{
    auto hits = kobu::test::sixteenths (120.0, kSeconds, 58.0);
    for (const auto& kick : kobu::test::beats (120.0, kSeconds, kobu::test::Drum::kick))
        hits.push_back (kick);
    return hits;
}

// Call it after the timing loop, when the iteration count is final. kIsRate divides by the
// measured time: 100 iterations in 2 s give 1600 / 2 = 800.
void audioRate (benchmark::State& state)
{
    state.counters["audio_s"] = benchmark::Counter (kSeconds * static_cast<double> (state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_MeasureGroove (benchmark::State& state)
{
    const auto mono = kobu::test::renderHits (drumLoop(), kRate, kSeconds);
    const auto sample = kobu::test::asSample (mono, static_cast<float> (kRate));
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::groove::measureGroove (sample, {}));
    audioRate (state);
}
BENCHMARK (BM_MeasureGroove)->Unit (benchmark::kMillisecond);

void BM_OnsetEnvelope (benchmark::State& state)
{
    const auto mono = kobu::test::renderHits (drumLoop(), kRate, kSeconds);
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::onsetEnvelope (mono, kRate, {}));
    audioRate (state);
}
BENCHMARK (BM_OnsetEnvelope)->Unit (benchmark::kMillisecond);

void BM_SettleLoopTempo (benchmark::State& state)
{
    // The envelope is made ahead of the loop, so its cost stays out of this figure.
    const auto env = kobu::onsetEnvelope (kobu::test::renderHits (drumLoop(), kRate, kSeconds), kRate, {});
    for (auto _ : state)
    {
        // A fresh Groove each pass keeps one pass's result from feeding the next.
        kobu::groove::Groove g;
        kobu::groove::settleLoopTempo (env, kSeconds, std::nullopt, g);
        benchmark::DoNotOptimize (g);
    }
    audioRate (state);
}
BENCHMARK (BM_SettleLoopTempo)->Unit (benchmark::kMillisecond);
} // namespace
