// The tracks view's song scan over a song folder of 1,000 and of 5,000
// generated WAVs (one second each, mono, 8 kHz): the first scan after start-up
// and a second one straight after, as the scan's own log line times them
// (reading the headers on its pool thread), in milliseconds.

#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include "kobu/Diagnostics.h"
#include "passes/TrackPassTesting.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// The milliseconds of the newest "tracks view: listed" line after `from`; -1 while there is none.
double listedMs (int from)
{
    const auto log = kobu::readDiagnostics().substring (from);
    const int at = log.lastIndexOf ("tracks view: listed");
    if (at < 0)
        return -1.0;
    const auto line = log.substring (at).upToFirstOccurrenceOf ("\n", false, false).trimEnd();
    if (! line.endsWith (" ms"))
        return -1.0;
    return line.dropLastCharacters (3).fromLastOccurrenceOf (" ", false, false).getDoubleValue();
}

double timedScan (MainComponent& main)
{
    const int from = kobu::readDiagnostics().length();
    main.browser().scanTracks ({});
    double ms = -1.0;
    while ((ms = listedMs (from)) < 0.0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return ms;
}

void tracksScan (benchmark::State& state)
{
    kobu::bench::guiServices();
    kobu::bench::Folder folder;
    const auto songs = folder.folder.getChildFile ("Songs");
    songs.createDirectory();
    const std::vector<float> second (8000, 0.1f);
    for (int i = 0; i < (int) state.range (0); ++i)
        kobu::test::writeBytes (songs.getChildFile ("Artist " + juce::String (i % 40) + " - Song " + juce::String (i) + ".wav"),
                                kobu::test::wavBytes (8000, 1, 16, second));
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText (songs.getFullPathName() + "\n");
    kobu::bench::QuietRig rig;
    MainComponent main (rig);
    main.buildTracksView();
    double first = 0.0, again = 0.0;
    for (auto _ : state)
    {
        first = timedScan (main);
        again = timedScan (main);
    }
    state.counters["firstScanMs"] = first;
    state.counters["secondScanMs"] = again;
    state.SetLabel (std::to_string (state.range (0)) + " files");
}
BENCHMARK (tracksScan)->Arg (1000)->Arg (5000)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
