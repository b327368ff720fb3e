// Own words on a 50,000-sample library: adding one (the vocabulary applied to
// every row, vocabulary.txt and tags.csv saved, the table and its three bands
// rebuilt) and removing it again, as the user waits after OK or "Remove";
// and the band rebuild alone, which every filter change runs.

#include "aipanel/AiPanel.h"

#include "BenchSupport.h"

#include "kobu/library/PathTags.h"
#include "kobu/library/TagLibrary.h"

#include <benchmark/benchmark.h>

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
    for (auto _ : state)
    {
        b.panel->storeVocab (entry);
        moved = b.panel->removeVocab ("dustykeys");
    }
    state.counters["rows moved"] = moved;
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
