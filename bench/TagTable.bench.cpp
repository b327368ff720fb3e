// Writing and reading the tag table of a 50,000-sample library. Both should
// stay well under half a second: the table is saved after every change.
#include "kobu/library/PathTags.h"
#include "kobu/library/TagLibrary.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
kobu::ui::TagLibrary bigLibrary()
{
    const char* names[] = { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ", "Vox_Chop_Am_",
                            "Riser_Long_", "Sub808_Gm_", "Rhodes_Stab_Ebmaj7_", "Perc, Shaker 95 " };
    std::vector<kobu::library::SampleTags> rows;
    rows.reserve (50000);
    for (int i = 0; i < 50000; ++i)
    {
        auto r = kobu::library::tagsFromPath ("C:\\Users\\me\\Samples\\Pack " + std::to_string (i % 97) + "\\"
                                              + names[i % 8] + std::to_string (i) + ".wav");
        r.seconds = { 0.5f + static_cast<float> (i % 40), 1.0f, kobu::library::TagSource::audio };
        r.bright = { static_cast<float> (i % 100) / 100.0f, 1.0f, kobu::library::TagSource::audio };
        r.asked = i % 3;
        rows.push_back (std::move (r));
    }
    kobu::ui::TagLibrary lib;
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
} // namespace
