// Writing and reading the tag table of a 50,000-sample library, apart and
// together, and saving one changed row into libraries of 10,000 and 100,000
// samples. They should stay well under half a second (the write and the read
// together under 0.5 s, the read alone under 0.3 s): the table is saved after
// every change, each tempo typed on a strip and each answer of the sample
// metadata editor, and read at every start.
#include "kobu/library/PathTags.h"
#include "kobu/library/TagLibrary.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
kobu::ui::TagLibrary bigLibrary (int count = 50000, const std::string& dataFolder = {})
{
    const char* names[] = { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ", "Vox_Chop_Am_",
                            "Riser_Long_", "Sub808_Gm_", "Rhodes_Stab_Ebmaj7_", "Perc, Shaker 95 " };
    std::vector<kobu::library::SampleTags> rows;
    rows.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto r = kobu::library::tagsFromPath ("C:\\Users\\me\\Samples\\Pack " + std::to_string (i % 97) + "\\"
                                              + names[i % 8] + std::to_string (i) + ".wav");
        r.seconds = { 0.5f + static_cast<float> (i % 40), 1.0f, kobu::library::TagSource::audio };
        r.bright = { static_cast<float> (i % 100) / 100.0f, 1.0f, kobu::library::TagSource::audio };
        r.asked = i % 3;
        rows.push_back (std::move (r));
    }
    kobu::ui::TagLibrary lib (dataFolder, {});
    lib.put (rows);
    return lib;
}

void writeTable (benchmark::State& state)
{
    const auto lib = bigLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize (lib.toCsv());
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * lib.size()));
}
BENCHMARK (writeTable)->Unit (benchmark::kMillisecond);

void readTable (benchmark::State& state)
{
    const auto text = bigLibrary().toCsv();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::ui::TagLibrary::fromCsv (text));
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * text.size()));
}
BENCHMARK (readTable)->Unit (benchmark::kMillisecond);

// The whole round: the table written, then read back into a library.
void writeAndReadTable (benchmark::State& state)
{
    const auto lib = bigLibrary();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::ui::TagLibrary::fromCsv (lib.toCsv()));
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * lib.size()));
}
BENCHMARK (writeAndReadTable)->Unit (benchmark::kMillisecond);

// One row changed by hand, merged and the whole table written through its
// temporary file: what every tempo or metadata save costs.
void saveOneChangedRow (benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("kobu-bench-tags-" + std::to_string (state.range (0)));
    std::filesystem::create_directories (folder);
    auto lib = bigLibrary ((int) state.range (0), folder.string());
    auto row = lib.rows()[lib.size() / 2];
    int tempo = 40;
    for (auto _ : state)
    {
        row.bpm = { tempo, 1.0f, kobu::library::TagSource::user };
        tempo = tempo == 300 ? 40 : tempo + 1;
        lib.put (std::vector<kobu::library::SampleTags> { row });
        if (! lib.saveTags())
            state.SkipWithError ("tags.csv was not written");
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * lib.size()));
    std::filesystem::remove_all (folder);
}
BENCHMARK (saveOneChangedRow)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
} // namespace
