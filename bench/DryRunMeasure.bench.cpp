// The dry run's measuring pass over a library of synthetic drum loops and FX
// samples: rows per second and the process's peak memory, on a first run
// (every groove and shape measured and written) and a second one (every
// side file already on disk).

#include "dryrun/AiDryRun.h"
#include "render/RenderFiles.h"

#include "BenchSupport.h"
#include "SyntheticLoops.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace
{
constexpr int kDrumLoops = 24, kFx = 8;

/** The peak resident memory of the process so far, in MiB (VmHWM). */
double peakMiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0.0;
}

/** Writes the sample files and a tag table naming them. */
void makeLibrary (const juce::File& data)
{
    constexpr double rate = 48000.0, seconds = 4.0;
    auto hits = kobu::test::sixteenths (124.0, seconds, 56.0);
    for (const auto& kick : kobu::test::beats (124.0, seconds, kobu::test::Drum::kick))
        hits.push_back (kick);
    kobu::ui::TagLibrary library (data.getFullPathName().toStdString(), {});
    std::vector<kobu::library::SampleTags> rows;
    const auto add = [&] (const juce::File& file, int instrument, int kind, const std::vector<float>& mono) {
        file.getParentDirectory().createDirectory();
        juce::String error;
        kobu::writeWavFile (file, mono, mono, rate, error, 16);
        kobu::library::SampleTags row;
        row.path = file.getFullPathName().toStdString();
        row.instrument = { instrument, 1.0f, kobu::library::TagSource::user };
        row.kind = { kind, 1.0f, kobu::library::TagSource::user };
        row.bpm = { 124, 1.0f, kobu::library::TagSource::filename };
        rows.push_back (row);
    };
    for (int n = 0; n < kDrumLoops; ++n)
        add (data.getChildFile ("samples/loops/loop " + juce::String (n) + ".wav"), 9, 0,
             kobu::test::renderHits (hits, rate, seconds, (uint32_t) n + 1));
    std::vector<float> swell ((size_t) (rate * seconds));
    for (size_t i = 0; i < swell.size(); ++i)
        swell[i] = 0.5f * (float) i / (float) swell.size() * (float) std::sin (0.05 * (double) i);
    for (int n = 0; n < kFx; ++n)
        add (data.getChildFile ("samples/fx/riser " + juce::String (n) + ".wav"), 17, 1, swell);
    library.put (rows);
    library.saveTags();
}

void measure (benchmark::State& state, bool fresh)
{
    kobu::bench::guiServices();
    kobu::bench::Folder data;
    makeLibrary (data.folder);
    kobu::ui::AiDryRun run (kobu::hooks::Environment ([] (const char*) { return std::optional<juce::String>(); }));
    run.library.load();
    const auto hearing = data.folder.getChildFile ("hearing");
    if (! fresh)
        run.measureLibrary();
    for (auto _ : state)
    {
        if (fresh)
        {
            state.PauseTiming();
            hearing.deleteRecursively();
            state.ResumeTiming();
        }
        run.measureLibrary();
    }
    state.counters["rows_per_s"] = benchmark::Counter ((double) run.library.size() * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peakMiB();
}

void BM_MeasuringPassFirstRun (benchmark::State& state) { measure (state, true); }
void BM_MeasuringPassSecondRun (benchmark::State& state) { measure (state, false); }
BENCHMARK (BM_MeasuringPassFirstRun)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_MeasuringPassSecondRun)->Unit (benchmark::kMillisecond);
} // namespace
