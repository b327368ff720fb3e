// Two real sample libraries as a new user adds them, tagged from their paths
// and, where the name does not say loop or one-shot, from their audio: Debian's
// lmms samples and hydrogen drum kits (scripts/setup installs both). Prints
// what the samples panel's LOOPS would list, folder by folder, beside the
// folders that hold loops and the kit folders, whose hits never belong there,
// then how many loops carry a tempo (from the name, else heard as the hear
// pass hears it) and how many chord loops a mode (the harmony map the hear
// pass makes, over that tempo); the time is files tagged per second. Skipped
// with a message where the libraries are not installed.
#include "ai/AiTagger.h"
#include "passes/KindPass.h"

#include "kobu/SampleLoader.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/HeardFacts.h"
#include "kobu/library/PathTags.h"
#include "kobu/listening/HearSample.h"
#include "kobu/listening/NoteModel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace
{
struct Library
{
    const char* name;
    const char* root;
};
constexpr Library kLibraries[] { { "lmms-common", "/usr/share/lmms/samples" },
    { "hydrogen-drumkits", "/usr/share/hydrogen/data/drumkits" } };

// A folder that holds loops by its name: "bassloops", "Drum Loops", "beats".
bool loopFolderName (const juce::String& folder)
{
    const auto lower = folder.toLowerCase ();
    return lower.contains ("loop") || lower.contains ("beats");
}

// The tempo a loop carries: its name's, else the one the hear pass keeps from
// its sound; 0 for none.
int loopTempo (const kobu::library::SampleTags& row, const kobu::SampleData& sample)
{
    if (row.bpm.value)
        return *row.bpm.value;
    return kobu::groove::hearLoopTempo (sample, kobu::groove::tempoTagsOf (row), std::nullopt).kept.value_or (0);
}

struct Count
{
    int files = 0, loops = 0;
    bool loopFolder = false, kitFolder = false;
};

void loopsOfRealLibraries (benchmark::State& state)
{
    for (const auto& library : kLibraries)
        if (!juce::File (library.root).isDirectory ())
        {
            const auto message = std::string (library.root) + " is missing: install " + library.name
                + " (scripts/setup does)";
            std::printf ("%s\n", message.c_str ());
            state.SkipWithError (message.c_str ());
            return;
        }

    int files = 0;
    for (auto _ : state)
    {
        files = 0;
        int loops = 0, inLoopFolders = 0, inKitFolders = 0, loopFolderFiles = 0;
        juce::StringArray elsewhere; // loops by their sound alone, to listen to
        std::vector<kobu::library::SampleTags> loopRows;
        std::printf ("%-20s %-34s %6s %6s\n", "library", "folder", "files", "LOOPS");
        for (const auto& library : kLibraries)
        {
            const juce::File root (library.root);
            std::map<std::string, Count> byFolder;
            for (const auto& path : kobu::ui::AiTagger::collectAudioFiles (root))
            {
                auto row = kobu::ui::AiTagger::nameRow (path, {});
                if (!row.kind.value)
                    kobu::library::measureSampleAudio (juce::File (path), row);
                const juce::File file (path);
                const auto folder = file.getParentDirectory ().getRelativePathFrom (root).toStdString ();
                auto& count = byFolder[folder];
                count.loopFolder = loopFolderName (file.getParentDirectory ().getFileName ());
                count.kitFolder = kobu::library::pathInKitFolder (row.path);
                const bool loop = row.kind.is (0);
                ++count.files;
                count.loops += loop ? 1 : 0;
                ++files;
                loops += loop ? 1 : 0;
                loopFolderFiles += count.loopFolder ? 1 : 0;
                inLoopFolders += loop && count.loopFolder ? 1 : 0;
                inKitFolders += loop && count.kitFolder ? 1 : 0;
                if (loop && !count.kitFolder)
                    loopRows.push_back (row);
                if (loop && !count.loopFolder)
                    elsewhere.add (file.getRelativePathFrom (root)
                        + (row.kind.source == kobu::library::TagSource::audio ? " (by its sound)" : " (by its name)"));
            }
            for (const auto& [folder, count] : byFolder)
                std::printf ("%-20s %-34s %6d %6d%s\n", library.name, folder.c_str (), count.files, count.loops,
                    count.kitFolder ? "  kit" : count.loopFolder ? "  loops" : "");
        }
        std::printf ("LOOPS %d of %d files: %d of the %d in loop folders, %d from kit folders, %d elsewhere\n", loops,
            files, inLoopFolders, loopFolderFiles, inKitFolders, loops - inLoopFolders - inKitFolders);
        for (const auto& path : elsewhere)
            std::printf ("  a loop outside the loop folders: %s\n", path.toRawUTF8 ());

        // Tempo and mode of every loop, as the hear pass would give them.
        int withTempo = 0, chordLoops = 0, withMode = 0;
        std::map<std::string, std::pair<int, int>> tempoByFolder; // loops with a tempo, loops
        const auto noteModel = kobu::harmony::makeNoteModel (1);
        const std::atomic<bool> stop { false };
        for (const auto& row : loopRows)
        {
            const auto sample = kobu::loadSampleData (juce::String::fromUTF8 (row.path.c_str ()));
            const int bpm = sample != nullptr ? loopTempo (row, *sample) : 0;
            withTempo += bpm > 0 ? 1 : 0;
            std::string mode = "-";
            if (sample != nullptr && noteModel != nullptr && kobu::library::isPitchedCandidate (row))
            {
                auto identity = kobu::harmony::sampleIdentity (row, 0, 0, {}, {});
                identity.id = "bench";
                const kobu::harmony::TagTempo tempo { (double)bpm, bpm > 0 ? "audio" : "" };
                const auto heard = kobu::harmony::hearSample (*sample, identity, row.bpm.value ? kobu::harmony::tagTempo (row) : tempo,
                    *noteModel, nullptr, {}, stop);
                if (heard.map && heard.map->verdict == 2)
                {
                    ++chordLoops;
                    const bool moded = heard.map->key && heard.map->key->tonic >= 0;
                    withMode += moded ? 1 : 0;
                    mode = moded ? heard.map->key->modeWord : "no mode";
                }
            }
            const juce::File file (row.path);
            auto& inFolder = tempoByFolder[file.getParentDirectory ().getFileName ().toStdString ()];
            inFolder.first += bpm > 0 ? 1 : 0;
            ++inFolder.second;
            std::printf ("  %-44s %4s BPM %s\n", (file.getParentDirectory ().getFileName () + "/" + file.getFileName ()).toRawUTF8 (),
                bpm > 0 ? juce::String (bpm).toRawUTF8 () : "-", mode.c_str ());
        }
        std::printf ("LOOPS with a tempo %d of %d; chord loops with a mode %d of %d%s\n", withTempo, (int)loopRows.size (),
            withMode, chordLoops, noteModel == nullptr ? " (no note model in this build)" : "");
        for (const auto& [folder, count] : tempoByFolder)
            std::printf ("  %s/: %d of %d with a tempo\n", folder.c_str (), count.first, count.second);
        state.counters["loopsWithTempo"] = withTempo;
        state.counters["chordLoops"] = chordLoops;
        state.counters["chordLoopsWithMode"] = withMode;
        state.counters["loops"] = loops;
        state.counters["inLoopFolders"] = inLoopFolders;
        state.counters["loopFolderFiles"] = loopFolderFiles;
        state.counters["fromKitFolders"] = inKitFolders;
    }
    state.SetItemsProcessed (state.iterations () * files);
}
BENCHMARK (loopsOfRealLibraries)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
