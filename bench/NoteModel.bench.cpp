// The note model per window of 43844 samples (2 s less a frame at 22050 Hz),
// on one intra-op thread: the model the build linked in (the converted
// published weights) beside the stand-in. Time per iteration is one window;
// "real-time factor" is compute time per second of audio (below 1 is faster
// than the audio plays).
#include "kobu/listening/NoteModel.h"
#include "kobu/listening/Ort.h"

#include "StandInModels.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using namespace kobu::harmony;

constexpr double kWindowSeconds = double (kNoteWindow) / 22050.0;

void runWindows (benchmark::State& state, const void* bytes, std::size_t size)
{
    kobu::ort::Session session (bytes, size);
    std::vector<float> window (kNoteWindow);
    for (std::size_t i = 0; i < window.size (); ++i)
        window[i] = 0.3f * std::sin (2.0f * 3.14159265f * 220.0f * float (i) / 22050.0f);
    const std::vector<std::string> outputs { "StatefulPartitionedCall:1", "StatefulPartitionedCall:2",
        "StatefulPartitionedCall:0" };
    for (auto _ : state)
        benchmark::DoNotOptimize (session.run (
            { { "serving_default_input_2:0", window.data (), { 1, std::int64_t (kNoteWindow), 1 } } },
            outputs));
    state.counters["real-time factor"]
        = benchmark::Counter (static_cast<double> (state.iterations ()) * kWindowSeconds,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void linkedInNoteModel (benchmark::State& state)
{
    if (noteModelIsStandIn ())
    {
        state.SkipWithError (
            "the build linked the stand-in: run scripts/setup and rebuild for the published model");
        return;
    }
    runWindows (state, noteModelData (), noteModelSize ());
}

void standInNoteModel (benchmark::State& state)
{
    const auto bytes = kobu::test::noteModelStandIn ();
    runWindows (state, bytes.data (), bytes.size ());
}
} // namespace

BENCHMARK (linkedInNoteModel)->Unit (benchmark::kMillisecond);
BENCHMARK (standInNoteModel)->Unit (benchmark::kMillisecond);
