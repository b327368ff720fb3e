// Stretcher throughput: the resampler in frames per second at three ratios,
// and the spectral stretcher's CPU per second of audio for one strip (the
// share of one core that a strip playing it costs).
#include "kobu/ResampleStretcher.h"
#include "kobu/PhaseStretcher.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kRate = 48000;

std::vector<float> signal()
{
    std::vector<float> x (4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * (float) std::sin (0.031 * (double) i) + 0.1f * (float) std::sin (0.4 * (double) i);
    return x;
}

// Arg: ratio x 10 (10, 15, 40).
void resamplerFrames (benchmark::State& state)
{
    kobu::StretchSettings s;
    s.engine = kobu::EnginePitch;
    s.pitchFactor = (double) state.range (0) / 10.0;
    kobu::ResampleStretcher stretcher (kRate, s);
    const auto in = signal();
    std::vector<float> l (4096), r (4096);
    int64_t frames = 0;
    for (auto _ : state)
    {
        int got = 0;
        while (got == 0)
        {
            stretcher.pushInput (in.data(), in.data(), std::max (stretcher.inputWanted(), 1));
            got = stretcher.pullOutput (l.data(), r.data(), 4096);
        }
        frames += got;
        benchmark::DoNotOptimize (l.data());
    }
    state.SetItemsProcessed (frames);
    state.SetLabel ("items/s = output frames per second");
}

// Args: time ratio x 100, transposition in semitones.
void spectralCpuPerStrip (benchmark::State& state)
{
    kobu::StretchSettings s;
    s.engine = kobu::EngineRubberBand;
    s.timeRatio = (double) state.range (0) / 100.0;
    s.pitchFactor = std::pow (2.0, (double) state.range (1) / 12.0);
    s.playerIndex = 5;
    kobu::SpectralStretcher stretcher (kRate, s);
    std::vector<float> l (16384), r (16384);
    kobu::primeStretcher (stretcher, l.data(), r.data(), 4096);
    const auto in = signal();

    for (auto _ : state)
    {
        // One second of output, pushed and pulled as a player does.
        for (int produced = 0; produced < kRate;)
        {
            stretcher.pushInput (in.data(), in.data(), stretcher.inputWanted());
            produced += stretcher.pullOutput (l.data(), r.data(), 16384);
        }
        benchmark::DoNotOptimize (l.data());
    }
    // Seconds of CPU per second of audio, as a percentage of one core.
    state.counters["cpu_pct_of_core"] = benchmark::Counter (
        0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (resamplerFrames)->Arg (10)->Arg (15)->Arg (40);
BENCHMARK (spectralCpuPerStrip)
    ->Args ({ 100, 0 })
    ->Args ({ 80, 0 })
    ->Args ({ 125, 0 })
    ->Args ({ 100, 3 })
    ->Args ({ 125, -5 })
    ->Unit (benchmark::kMillisecond);
