// The track pass over a generated library of 3,000 files (2,600 short loops
// and one-shots, 300 mono songs of 61 to 90 s at 200 Hz, 100 damaged files)
// with two workers and the real analysis: files per second on a first pass
// and on a second pass by a new pass over the unchanged files (which reuses
// every stored analysis), and the peak memory the pass added per worker.
// Then the main component's side on a library of 50,000 rows: the message
// thread's time of takeTrackResult per result, and of a flushLibraryRows of
// 25 changed rows (the library put and tags.csv written), per call.
#include "passes/TrackPass.h"
#include "BenchSupport.h"
#include "passes/TrackPassTesting.h"
#include "shell/MainComponent.h"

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
    // The benchmarks after it in this program run with the default threads.
    unsetenv ("KOBU_TRACK_THREADS");
}
BENCHMARK (trackPassLibrary)->Unit (benchmark::kSecond)->Iterations (1);

/** A main component whose library holds 50,000 rows, 25 of them songs. */
struct BigLibrary
{
    BigLibrary ()
    {
        kobu::bench::guiServices ();
        std::vector<kobu::library::SampleTags> rows;
        for (int i = 0; i < 50000; ++i)
        {
            kobu::library::SampleTags row;
            row.path = path (i);
            row.kind = { i % 2, 0.95f, kobu::library::TagSource::filename };
            row.instrument = { i % 18, 0.95f, kobu::library::TagSource::filename };
            rows.push_back (std::move (row));
        }
        main.getLibrary().put (std::move (rows));
    }
    static std::string path (int i) { return "/library/pack " + std::to_string (i / 500) + "/sound " + std::to_string (i) + ".wav"; }
    static kobu::ui::TrackPass::Result result (int i, double bpm)
    {
        kobu::ui::TrackPass::Result r;
        r.path = path (i);
        r.isTrack = true;
        r.analysed = true;
        r.seconds = 200.0 + i % 7;
        r.hasBpm = true;
        r.bpm = bpm;
        r.tempoConfidence = 0.9;
        r.firstDownbeatSec = 0.25;
        r.cueCount = 4;
        return r;
    }
    kobu::bench::Folder folder;
    kobu::bench::QuietRig rig;
    MainComponent main { rig };
};

void takeTrackResultOnABigLibrary (benchmark::State& state)
{
    BigLibrary big;
    int n = 0;
    for (auto _ : state)
    {
        // A new tempo each round, so every result changes its row; flushed
        // every 25th as the pass does, which this time includes.
        big.main.passes().takeTrackResult (BigLibrary::result (n % 25, 100.0 + (double) (n / 25 % 50)));
        ++n;
    }
    big.main.passes().flushLibraryRows ();
}
BENCHMARK (takeTrackResultOnABigLibrary)->Unit (benchmark::kMicrosecond)->Iterations (250);

void flushOfTwentyFiveRowsOnABigLibrary (benchmark::State& state)
{
    BigLibrary big;
    int round = 0;
    for (auto _ : state)
    {
        state.PauseTiming ();
        for (int i = 0; i < 24; ++i) // one short of the automatic flush
            big.main.passes().takeTrackResult (BigLibrary::result (i, 100.0 + round % 50));
        state.ResumeTiming ();
        big.main.passes().takeTrackResult (BigLibrary::result (24, 100.0 + round % 50)); // the 25th flushes
        ++round;
    }
}
BENCHMARK (flushOfTwentyFiveRowsOnABigLibrary)->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace

