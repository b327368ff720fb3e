// The map cache under track building's load: 10,000 sample paths already
// cached (null entries, as for samples without a map), looked up again and
// again from 4 threads. A hit takes the lock once and touches no file: the
// disk counter must stay at 0.
#include "kobu/HearingFiles.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
constexpr int kPaths = 10000;

std::atomic<long> diskTouches { 0 };
void countTouch (const std::string&) { diskTouches.fetch_add (1); }

kobu::SideFileCache<kobu::harmony::SampleMap>& cache()
{
    static auto* maps = [] {
        auto* c = new kobu::SideFileCache<kobu::harmony::SampleMap>();
        // Paths that do not exist: each miss computes no key and caches null.
        for (int i = 0; i < kPaths; ++i)
            kobu::harmony::sampleMapFor (*c, "/nowhere/samples/loop " + std::to_string (i) + ".wav");
        return c;
    }();
    return *maps;
}

const std::vector<std::string>& paths()
{
    static const auto all = [] {
        std::vector<std::string> p;
        for (int i = 0; i < kPaths; ++i)
            p.push_back ("/nowhere/samples/loop " + std::to_string (i) + ".wav");
        return p;
    }();
    return all;
}

void sampleMapForHits (benchmark::State& state)
{
    auto& maps = cache();
    const auto& all = paths();
    if (state.thread_index() == 0)
    {
        diskTouches = 0;
        kobu::harmony::setHearingDiskHookForTests (&countTouch);
    }
    std::size_t i = static_cast<std::size_t> (state.thread_index()) * 2503;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (kobu::harmony::sampleMapFor (maps, all[i % all.size()]));
        i += 7;
    }
    state.SetItemsProcessed (state.iterations());
    if (state.thread_index() == 0)
    {
        kobu::harmony::setHearingDiskHookForTests (nullptr);
        state.counters["disk touches"] = static_cast<double> (diskTouches.load());
    }
}
} // namespace

BENCHMARK (sampleMapForHits)->Threads (1)->Threads (4)->UseRealTime();
