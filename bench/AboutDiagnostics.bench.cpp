// How long log writers on other threads wait while COPY DIAGNOSTICS reads a
// 1 MiB log: four threads append lines as fast as they can while the message
// thread reads the whole log as the ABOUT page does. Reported per read and as
// the longest and the 99th-percentile time one append took meanwhile (the
// read holds the log's lock for its length; aim: a few milliseconds).

#include "BenchSupport.h"

#include "kobu/Diagnostics.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

void copyWhileWriting (benchmark::State& state)
{
    kobu::bench::guiServices();
    kobu::bench::Folder folder;
    const auto log = folder.folder.getChildFile ("diagnostics.log");
    juce::String text;
    for (int i = 0; text.length() < (1 << 20) - (96 << 10); ++i)
        text << "2026-12-28 06:00:00  transport: line " << i << " of the diagnostics\n";
    log.replaceWithText (text, false, false, "\n");

    std::atomic<bool> stop { false };
    std::mutex lock;
    std::vector<double> waits;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back ([&, w] {
            std::vector<double> mine;
            while (! stop.load())
            {
                const auto t0 = Clock::now();
                kobu::diagLog ("bench: writer " + juce::String (w));
                mine.push_back (std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
                // The log moves aside past 1 MiB: write slowly enough that it stays
                // near that size for the whole run.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            const std::lock_guard<std::mutex> hold (lock);
            waits.insert (waits.end(), mine.begin(), mine.end());
        });

    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto copied = kobu::readDiagnostics();
        bytes = (size_t) copied.getNumBytesAsUTF8();
        benchmark::DoNotOptimize (bytes);
    }
    stop = true;
    for (auto& t : writers)
        t.join();
    state.counters["log_bytes"] = (double) bytes;
    state.counters["append_p99_ms"] = kobu::bench::percentile (waits, 0.99);
    state.counters["append_max_ms"] = kobu::bench::percentile (waits, 1.0);
}
BENCHMARK (copyWhileWriting)->Unit (benchmark::kMillisecond)->Iterations (50);
} // namespace
