// The samples page's tag table on a 50,000-sample library: a reload (filter
// and copy), a reload with a folder chip selected, a sort by a text column
// and by tempo, and one tempo edit end to end (put, save of tags.csv,
// reload). Each runs on the message thread while the user waits.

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
// Kept for the whole run: shutting the framework down from a static
// destructor at exit would run after the statics it needs are gone.
void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

juce::File madeFolder()
{
    auto f = juce::File::createTempFile ("kobu-bench-table");
    f.createDirectory();
    return f;
}

struct BigTable
{
    BigTable()
    {
        guiServices();
        library.put (kobu::bench::packRows (dir,
                                            { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ",
                                              "Vox_Chop_Am_", "Riser_Long_", "Sub808_Gm_", "Rhodes_Stab_Ebmaj7_",
                                              "Perc, Shaker 95 " },
                                            50000));
        for (int p = 0; p < 97; ++p)
            library.folders.push_back (dir.getFullPathName().toStdString() + "/Pack " + std::to_string (p));
        panel = std::make_unique<kobu::ui::AiPanel> (library);
        panel->samplesPage().setSize (900, 600);
    }
    ~BigTable()
    {
        panel.reset();
        dir.deleteRecursively();
    }

    juce::File dir = madeFolder();
    kobu::ui::TagLibrary library { dir.getFullPathName().toStdString(), {} };
    std::unique_ptr<kobu::ui::AiPanel> panel;
};

void reloadEveryRow (benchmark::State& state)
{
    BigTable t;
    for (auto _ : state)
        t.panel->reloadRows();
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * t.library.size()));
}
BENCHMARK (reloadEveryRow)->Unit (benchmark::kMillisecond);

void reloadOneFolder (benchmark::State& state)
{
    BigTable t;
    for (auto _ : state)
        t.panel->selectFolderNumber (5);
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations() * t.library.size()));
}
BENCHMARK (reloadOneFolder)->Unit (benchmark::kMillisecond);

void sortByColumn (benchmark::State& state)
{
    BigTable t;
    bool forwards = true;
    for (auto _ : state)
    {
        t.panel->sortByName (state.range (0) == 0 ? "file" : "bpm", forwards);
        forwards = ! forwards;
    }
}
BENCHMARK (sortByColumn)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

void oneTempoEdit (benchmark::State& state)
{
    BigTable t;
    int bpm = 100;
    for (auto _ : state)
    {
        t.panel->openCellByName (0, "bpm", juce::String (bpm));
        bpm = bpm == 100 ? 101 : 100;
    }
}
BENCHMARK (oneTempoEdit)->Unit (benchmark::kMillisecond);
} // namespace
