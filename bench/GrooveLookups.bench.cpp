// The groove memo under the calculator's and the track builder's load: 10,000
// sample paths already remembered (null entries, as for loops never
// measured), 100,000 lookups spread over six threads, and the same from one
// thread. A remembered answer is found with the lock held for the map look-up
// and the pointer copy alone (the groove is copied out after), so the
// one-thread time per lookup bounds the lock's hold time per lookup; the
// six-thread run's items per second show what contention leaves of it.
#include "kobu/HearingFiles.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int kPaths = 10000;
constexpr int kLookups = 100000;

const std::vector<std::string>& paths ()
{
    static const auto all = []
    {
        std::vector<std::string> p;
        for (int i = 0; i < kPaths; ++i)
            p.push_back ("/nowhere/samples/top loop " + std::to_string (i) + ".wav");
        return p;
    }();
    return all;
}

kobu::SideFileCache<kobu::groove::Groove>& memo ()
{
    static auto* grooves = []
    {
        auto* m = new kobu::SideFileCache<kobu::groove::Groove> ();
        for (const auto& p : paths ())
            kobu::groove::measuredGroove (*m, p);
        return m;
    }();
    return *grooves;
}

void measuredGrooveRemembered (benchmark::State& state)
{
    auto& grooves = memo ();
    const auto& all = paths ();
    std::size_t i = static_cast<std::size_t> (state.thread_index ()) * 1663;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (kobu::groove::measuredGroove (grooves, all[i % all.size ()]));
        i += 7;
    }
    state.SetItemsProcessed (state.iterations ());
    if (state.thread_index () == 0)
        state.counters["remembered"] = static_cast<double> (grooves.size ());
}
} // namespace

BENCHMARK (measuredGrooveRemembered)->Threads (1)->Iterations (kLookups)->UseRealTime ();
BENCHMARK (measuredGrooveRemembered)->Threads (6)->Iterations (kLookups / 6)->UseRealTime ();
