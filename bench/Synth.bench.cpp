// 24 SYNTH strips playing eight-voice chords (unison 4 on oscillator 1, a
// second oscillator, the sub, the filter at 24 dB and the chorus), per
// 256-frame block on one thread; block_share_percent is the time of a block
// as a share of the 5.33 ms the block lasts at 48 kHz (the goal: under 25).
#include "kobu/synth/SynthEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

void synthStrips (benchmark::State& state)
{
    using namespace kobu::synth;
    constexpr int kBlock = 256;
    struct Strip
    {
        Patch patch;
        SynthEngine synth;
    };
    std::vector<std::unique_ptr<Strip>> strips;
    for (int i = 0; i < 24; ++i)
    {
        auto s = std::make_unique<Strip>();
        s->synth.prepare (48000.0, kBlock, &wavetableBanks());
        setParamTarget (s->patch, param::o1Unison, 4.0f);
        setParamTarget (s->patch, param::o2Level, 0.5f);
        setParamTarget (s->patch, param::subLevel, 0.3f);
        setParamTarget (s->patch, param::fltCutoff, 3000.0f);
        setParamTarget (s->patch, param::fxChorus, 0.4f);
        strips.push_back (std::move (s));
    }
    SynthInputs in;
    in.poly = true;
    kobu::InstrumentEvent chord[8];
    for (int k = 0; k < 8; ++k)
        chord[k] = { 0, kobu::InstrumentEvent::NoteOn, k * 3 - 12, 0.8f, 0 };
    std::vector<float> l (kBlock), r (kBlock);
    for (auto& s : strips)
        s->synth.render (s->patch, in, chord, 8, l.data(), r.data(), kBlock);

    double seconds = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        for (auto& s : strips)
            s->synth.render (s->patch, in, nullptr, 0, l.data(), r.data(), kBlock);
        benchmark::DoNotOptimize (l.data());
        seconds += threadSeconds() - c0;
        wall += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    }
    const double budget = kBlock / 48000.0;
    state.counters["block_budget_us"] = 1e6 * budget;
    state.counters["block_share_percent"] = 100.0 * seconds / (double) state.iterations() / budget;
    state.counters["wall_share_percent"] = 100.0 * wall / (double) state.iterations() / budget;
}
} // namespace

BENCHMARK (synthStrips)->Unit (benchmark::kMicrosecond);
