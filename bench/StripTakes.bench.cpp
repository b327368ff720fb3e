// The message thread's stall when a strip's audio take ends: writing a
// 60-second stereo take at 48 kHz as a 32-bit float WAV file and loading it
// onto the strip, all inside one timer tick. Reported in milliseconds per
// take (the tick it falls in is late by that much).

#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

void writeAMinuteTake (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    rig.deviceRate.store (48000.0);
    MainComponent main (rig);
    const size_t frames = 60 * 48000;
    std::vector<float> left (frames), right (frames);
    for (size_t i = 0; i < frames; ++i)
    {
        left[i] = 0.3f * (float) std::sin (0.01 * (double) i);
        right[i] = 0.3f * (float) std::sin (0.013 * (double) i);
    }
    const auto takes = folder.folder.getChildFile ("Takes");
    for (auto _ : state)
    {
        state.PauseTiming();
        takes.deleteRecursively();
        auto l = left, r = right;
        state.ResumeTiming();
        main.players().writeAudioTake (0, std::move (l), std::move (r));
    }
    state.counters["take_MB"] = (double) (frames * 2 * sizeof (float)) / 1e6;
    state.counters["written"] = (double) main.players().pathOf (0).isNotEmpty();
}
BENCHMARK (writeAMinuteTake)->Unit (benchmark::kMillisecond)->Iterations (8);
} // namespace
