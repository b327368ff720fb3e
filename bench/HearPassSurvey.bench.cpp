// The hear pass's map survey after a restart: 50,000 rows whose samples all
// have a map file already. It reads no audio: each row costs its name
// verdict, its file key and one exists test.
#include "passes/HearPass.h"

#include "kobu/AppData.h"
#include "kobu/HearingFiles.h"
#include "kobu/library/FileKey.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kRows = 50000;

// Holds a temporary folder with the app data, the sounds and the maps in it. The override is set
// before any map path is asked for, so the maps land in this folder; the destructor clears the
// override before deleting the tree.
struct Library
{
    juce::File folder = juce::File::createTempFile ("kobu-survey");
    std::vector<kobu::ui::HearPass::Item> items;

    Library()
    {
        kobu::setAppDataFolderOverride (folder);
        const auto sounds = folder.getChildFile ("sounds");
        sounds.createDirectory();
        // The key "x" only serves to find the folder that map files share; no file is made for it.
        kobu::harmony::sampleMapFile ("x").getParentDirectory().createDirectory();
        for (int i = 0; i < kRows; ++i)
        {
            const auto file = sounds.getChildFile ("Chords Am " + juce::String (i) + ".wav");
            file.replaceWithText ("RIFF");
            kobu::ui::HearPass::Item item;
            item.path = file.getFullPathName().toStdString();
            item.map = item.mapAsked = true;
            item.identity.path = item.path;
            item.identity.name = file.getFileName().toStdString();
            item.identity.instrument = "chords";
            // The sound file is already on disk when its key is computed.
            kobu::harmony::sampleMapFile (kobu::hearingKey (item.path)).replaceWithText ("{}");
            items.push_back (std::move (item));
        }
    }
    ~Library()
    {
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }
};

void mapSurveyWithEveryMapMade (benchmark::State& state)
{
    // Static, so the 100,000 small files are written once, outside the timing, and removed at
    // program exit.
    static Library library;
    for (auto _ : state)
    {
        // This copy is part of the measured time; it gives each pass the same untouched rows.
        auto items = library.items;
        auto survey = kobu::ui::HearPass::surveyMaps (items, {});
        if (survey.made != kRows)
            state.SkipWithError ("a map file was not found");
        benchmark::DoNotOptimize (survey);
    }
    // Three iterations count as 150,000 items, so the rate reads as rows per second.
    state.SetItemsProcessed (state.iterations() * kRows);
}
} // namespace

BENCHMARK (mapSurveyWithEveryMapMade)->Unit (benchmark::kMillisecond)->Iterations (3);
