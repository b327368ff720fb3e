// Tagging from path and name: how many sample paths per second. A library of
// 50,000 files should be tagged in well under a second.
#include "kobu/library/PathTags.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> samplePaths (std::size_t count)
{
    const char* packs[] = { "C:\\Users\\me\\Splice\\Deep House Vol.1", "/home/me/Samples/Trap Essentials",
                            "D:/Loops/DnB Rollers 2", "/media/lib/Lo Fi Keys" };
    const char* folders[] = { "One Shots/Kicks", "Loops\\Chords", "Drum Loops", "Vocals/Chops", "FX", "Bass" };
    // Numbered words ("Snare02", "HH3") take the second look-up without
    // their digits.
    const char* names[] = { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ", "Vox_Chop_Am_",
                            "Riser_Long_", "Sub808_Gm_", "Rhodes_Stab_Ebmaj7_", "Perc Shaker 95 ",
                            "Snare02_", "Crash18 HH3 " };
    std::vector<std::string> paths;
    paths.reserve (count);
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back (std::string (packs[i % 4]) + "/" + folders[(i / 4) % 6] + "/" + names[(i / 24) % 10]
                         + std::to_string (i) + ".wav");
    return paths;
}

void tagsFromPaths (benchmark::State& state)
{
    const auto paths = samplePaths (50000);
    for (auto _ : state)
        for (const auto& p : paths)
            benchmark::DoNotOptimize (kobu::library::tagsFromPath (p));
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * paths.size()));
}
BENCHMARK (tagsFromPaths)->Unit (benchmark::kMillisecond);
} // namespace
