// Own words on a 50,000-sample library: adding one (the vocabulary applied to
// every row, vocabulary.txt and tags.csv saved, the table and its three bands
// rebuilt) and removing it again, as the user waits after OK or "Remove";
// and the band rebuild alone, which every filter change runs.

#include "aipanel/AiPanel.h"

#include "BenchSupport.h"

#include "kobu/library/PathTags.h"
#include "kobu/library/TagLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct BigLibrary
{
    BigLibrary()
    {
        kobu::bench::guiServices();
        // A quarter of the library carries the own word in its names, and
        // their names make them keys, the word's parent: adding the word
        // moves them to it, and removing it moves them back.
        library.put (kobu::bench::packRows (dir,
                                            { "Kick_Hard_", "Dusty Keys 124bpm Fm ", "Top Loop 128 BPM ",
                                              "Vox_Chop_Am_", "Riser_Long_", "Sub808_Gm_", "Dusty Keys Eb ",
                                              "Perc, Shaker 95 " },
                                            50000));
        panel = std::make_unique<kobu::ui::AiPanel> (library);
        panel->samplesPage().setSize (900, 600);
    }
    ~BigLibrary() { panel.reset(); }

    kobu::bench::Folder data; // the diagnostics log goes here too
    juce::File& dir = data.folder;
    kobu::ui::TagLibrary library { dir.getFullPathName().toStdString(), {} };
    std::unique_ptr<kobu::ui::AiPanel> panel;
};

void addAndRemoveAnOwnWord (benchmark::State& state)
{
    BigLibrary b;
    kobu::ui::VocabEditor::Entry entry;
    entry.instrument = kobu::library::UserVocab::Instrument { "Dusty Keys", 12, {} };
    int moved = 0;
    double adding = 0.0, removing = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        b.panel->storeVocab (entry);
        const auto t1 = std::chrono::steady_clock::now();
        moved = b.panel->removeVocab ("dustykeys");
        adding += std::chrono::duration<double, std::milli> (t1 - t0).count();
        removing += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t1).count();
    }
    const double n = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["rows moved"] = moved;
    state.counters["add_ms"] = adding / n;
    state.counters["remove_ms"] = removing / n;
}
BENCHMARK (addAndRemoveAnOwnWord)->Unit (benchmark::kMillisecond);

void rebuildTheBands (benchmark::State& state)
{
    BigLibrary b;
    for (auto _ : state)
        b.panel->rebuildBands();
}
BENCHMARK (rebuildTheBands)->Unit (benchmark::kMillisecond);
} // namespace
