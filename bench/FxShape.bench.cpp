// FX shape measurement: milliseconds per sample for a 10 s stereo FX at
// 48 kHz. The hear pass measures every FX sample of the library once.
#include "kobu/analysis/FxShape.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
kobu::SampleData tenSecondRiser ()
{
    constexpr double rate = 48000.0;
    std::mt19937 rng (10);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> left (static_cast<std::size_t> (10.0 * rate)), right (left.size ());
    for (std::size_t t = 0; t < left.size (); ++t)
    {
        const double gain = std::pow (10.0, (-40.0 + 4.0 * (t / rate)) / 20.0);
        left[t] = static_cast<float> (gain * u (rng));
        right[t] = static_cast<float> (gain * u (rng));
    }
    return kobu::SampleData (
        "riser", "/lib/riser.wav", std::move (left), std::move (right), static_cast<float> (rate));
}

void measureTenSecondFx (benchmark::State& state)
{
    const auto sample = tenSecondRiser ();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::fx::measureFxShape (sample, 0.0, 1.0));
    state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (measureTenSecondFx)->Unit (benchmark::kMillisecond);
} // namespace
