// The track pass over a generated library of 3,000 files (2,600 short loops
// and one-shots, 300 mono songs of 61 to 90 s at 200 Hz, 100 damaged files)
// with two workers and the real analysis: files per second on a first pass
// and on a second pass by a new pass over the unchanged files (which reuses
// every stored analysis), and the peak memory the pass added per worker.
#include "passes/TrackPass.h"
#include "BenchSupport.h"
#include "passes/TrackPassTesting.h"

#include <sys/resource.h>

namespace
{
double peakMiB ()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double)usage.ru_maxrss / 1024.0;
}

/** One whole pass over the folder: seconds until it ran dry. */
double runPass (kobu::tracks::TrackStore& store, const juce::File& library)
{
    kobu::ui::TrackPass pass (&store);
    bool dry = false;
    pass.onCounts = [&] (const kobu::ui::TrackPass::Counts&) { dry = true; };
    const auto started = juce::Time::getMillisecondCounterHiRes ();
    pass.startWorkers ();
    pass.enqueueFolder (library);
    while (!dry)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes () - started) / 1000.0;
    pass.stop ();
    return seconds;
}

void trackPassLibrary (benchmark::State& state)
{
    kobu::bench::guiServices ();
    setenv ("KOBU_TRACK_THREADS", "2", 1);
    kobu::bench::Folder folder;
    const auto library = folder.folder.getChildFile ("Library");
    kobu::test::writeTrackLibrary (library);
    const double baseline = peakMiB ();
    double first = 0.0, second = 0.0;
    for (auto _ : state)
    {
        folder.folder.getChildFile ("Tracks").deleteRecursively ();
        {
            kobu::tracks::TrackStore store (folder.folder.getChildFile ("Tracks"));
            first += runPass (store, library);
        }
        kobu::tracks::TrackStore again (folder.folder.getChildFile ("Tracks"));
        second += runPass (again, library);
    }
    const auto n = (double)state.iterations ();
    state.counters["firstPassFilesPerSec"] = 3000.0 * n / first;
    state.counters["secondPassFilesPerSec"] = 3000.0 * n / second;
    state.counters["peakMiBPerWorker"] = (peakMiB () - baseline) / 2.0;
}
BENCHMARK (trackPassLibrary)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
