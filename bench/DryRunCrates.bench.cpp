// The dry run's crate report for one writer's answer (a bass, the master's
// crate of keys loops and a lead, in A minor) over libraries of 10,000 and
// 50,000 rows in which 400 loops have sample maps on disk. The map cache is
// what the report reads maps through: cold, every map is read from its file
// on first use; warm, every map is already held.

#include "dryrun/AiDryRun.h"
#include "kobu/HearingFiles.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"

#include "BenchSupport.h"
#include "LoopMaps.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;

constexpr int kMapped = 400;
const int kInstruments[] = { 0, 2, 5, 8, 9, 11, 12, 13, 14, 15 };

struct Setup
{
    kobu::bench::Folder data;
    kobu::ui::AiDryRun run { kobu::hooks::Environment ([] (const char*) { return std::optional<juce::String>(); }) };
    kobu::ui::AiProducer::SectionResult result;
    std::vector<std::string> mappedPaths;

    explicit Setup (int rowCount)
    {
        const auto samples = data.folder.getChildFile ("samples");
        std::vector<SampleTags> rows;
        rows.reserve ((size_t) rowCount);
        for (int i = 0; i < rowCount; ++i)
        {
            const bool mapped = i < kMapped;
            const auto pack = samples.getChildFile ("pack" + std::to_string (i % 50));
            auto r = kobu::bench::benchRow (
                pack.getChildFile ((mapped ? "loop_" : "s_") + std::to_string (i) + ".wav").getFullPathName().toStdString(),
                i, mapped ? 11 + i % 4 : kInstruments[i % 10], mapped);
            if (mapped)
            {
                // The map file is found by the sample file's identity.
                r.voicing = { 1, 0.9f, TagSource::audio };
                const juce::File file (r.path);
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("RIFF");
                const auto mapFile = kobu::harmony::sampleMapFile (kobu::hearingKey (r.path));
                mapFile.getParentDirectory().createDirectory();
                mapFile.replaceWithText (kobu::harmony::writeSampleMap (kobu::bench::loopMap (r.path, i)));
                mappedPaths.push_back (r.path);
            }
            rows.push_back (std::move (r));
        }
        run.library.put (rows);

        auto& plan = run.sheet;
        plan.request.bpm = 124;
        plan.request.root = "A";
        plan.request.scale = "minor";
        plan.request.genre = "house";
        plan.request.styleWords = { "dark" };
        plan.slots[3].instrument = 11;
        plan.slots[3].sequenced = true;
        plan.slots[4].instrument = 12;
        plan.slots[4].heardVoicing = 1;
        plan.slots[5].instrument = 14;
        plan.master = 4;
        for (const int s : { 3, 4, 5 })
        {
            result.slots[(size_t) s] = true;
            result.parts[(size_t) s].written = true;
        }
        run.seed = 20260916;
    }
};

void describeCrates (benchmark::State& state, bool warm)
{
    kobu::bench::guiServices();
    Setup setup ((int) state.range (0));
    if (warm)
        benchmark::DoNotOptimize (setup.run.describeCrates (setup.result));
    for (auto _ : state)
    {
        state.PauseTiming();
        setup.run.fitRefs.clear();
        if (! warm)
            for (const auto& path : setup.mappedPaths)
                setup.run.mapCache.forget (path);
        state.ResumeTiming();
        benchmark::DoNotOptimize (setup.run.describeCrates (setup.result));
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

void BM_DescribeCratesColdMaps (benchmark::State& state) { describeCrates (state, false); }
void BM_DescribeCratesWarmMaps (benchmark::State& state) { describeCrates (state, true); }
} // namespace

BENCHMARK (BM_DescribeCratesColdMaps)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DescribeCratesWarmMaps)->Arg (10000)->Arg (50000)->Unit (benchmark::kMillisecond);
