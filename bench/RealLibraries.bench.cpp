// Two real sample libraries as a new user adds them, tagged from their paths
// and, where the name does not say loop or one-shot, from their audio: Debian's
// lmms samples and hydrogen drum kits (scripts/setup installs both). Prints
// what the samples panel's LOOPS would list, folder by folder, beside the
// folders that hold loops and the kit folders, whose hits never belong there;
// the time is files tagged per second. Skipped with a message where the
// libraries are not installed.
#include "ai/AiTagger.h"
#include "passes/KindPass.h"

#include "kobu/library/PathTags.h"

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
        state.counters["loops"] = loops;
        state.counters["inLoopFolders"] = inLoopFolders;
        state.counters["loopFolderFiles"] = loopFolderFiles;
        state.counters["fromKitFolders"] = inKitFolders;
    }
    state.SetItemsProcessed (state.iterations () * files);
}
BENCHMARK (loopsOfRealLibraries)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
