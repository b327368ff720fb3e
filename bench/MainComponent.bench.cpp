// Building the main component, as the window does at start: with an empty
// library, with a 100,000-row tags.csv, and with a large midi-map.json and
// recent-projects.txt beside it.

#include "shell/MainComponent.h"

#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/library/PathTags.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;

// Makes the rows from invented paths alone and saves them through a local TagLibrary's toCsv, so
// the text has the library's own format. It must run before the component is constructed.
void writeLibrary (const juce::File& folder, int rows)
{
    const char* names[] = { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ", "Vox_Chop_Am_" };
    std::vector<kobu::library::SampleTags> tags;
    tags.reserve ((size_t) rows);
    // The running number keeps each path unique. 97 packs and 4 name stems share no factor, so a
    // pack gets all four stems: rows 0 and 97 both fall in Pack 0, as Kick_Hard_0 and
    // DH_Chord_Loop_124bpm_Fm_97.
    for (int i = 0; i < rows; ++i)
        tags.push_back (kobu::library::tagsFromPath ("/home/me/Samples/Pack " + std::to_string (i % 97) + "/"
                                                     + names[i % 4] + std::to_string (i) + ".wav"));
    kobu::ui::TagLibrary library;
    library.put (tags);
    const auto csv = library.toCsv();
    folder.getChildFile ("tags.csv").replaceWithData (csv.data(), csv.size());
}

void construct (benchmark::State& state, kobu::AudioHost& host)
{
    // The component dies at the end of each pass, so its destruction is timed along with its
    // construction; the host belongs to the caller and serves all passes.
    for (auto _ : state)
    {
        MainComponent main (host);
        benchmark::DoNotOptimize (&main);
    }
}

void constructEmpty (benchmark::State& state)
{
    guiServices();
    Folder folder;
    kobu::AudioHost host;
    construct (state, host);
}
BENCHMARK (constructEmpty)->Unit (benchmark::kMillisecond);

void constructWithLargeLibrary (benchmark::State& state)
{
    guiServices();
    Folder folder;
    writeLibrary (folder.folder, 100000);
    kobu::AudioHost host;
    construct (state, host);
}
BENCHMARK (constructWithLargeLibrary)->Unit (benchmark::kMillisecond)->Iterations (3);

void constructWithLargeMapAndRecents (benchmark::State& state)
{
    guiServices();
    Folder folder;
    juce::String map ("{\"bindings\":[");
    // Channel and number come back together every 128 entries, with another target: entry 0 binds
    // strip0.fader, entry 128 strip8.fader (128 % 24). The comma goes before every entry but the
    // first, which keeps the JSON valid.
    for (int i = 0; i < 5000; ++i)
        map << (i > 0 ? "," : "") << "{\"target\":\"strip" << (i % 24) << ".fader\",\"channel\":" << (i % 16)
            << ",\"type\":1,\"number\":" << (i % 128) << "}";
    map << "]}";
    folder.folder.getChildFile ("midi-map.json").replaceWithText (map);
    juce::String recents;
    for (int i = 0; i < 10000; ++i)
        recents << "/home/me/Music/Projects/song " << i << ".kobu\r\n";
    folder.folder.getChildFile ("recent-projects.txt").replaceWithText (recents);
    kobu::AudioHost host;
    construct (state, host);
}
BENCHMARK (constructWithLargeMapAndRecents)->Unit (benchmark::kMillisecond);
} // namespace
