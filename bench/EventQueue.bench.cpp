// The strips' command queue: one producer's push and pop throughput, the
// slowest single push while 2 or 3 producers (message thread, MIDI thread
// and one more) push at once against a draining consumer, and what the audio
// thread pays per block to drain a full queue of 64 commands.
#include "kobu/EventQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
void pushThenPop (benchmark::State& state)
{
    kobu::EventQueue q;
    kobu::StripCommand c, out;
    c.kind = kobu::StripCommand::NoteOn;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (q.tryPush (c));
        benchmark::DoNotOptimize (q.tryPop (out));
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (pushThenPop);

// Each producer times its own pushes; a push that finds the queue full
// counts as a retry and is timed until it gets in.
void contendedPushes (benchmark::State& state)
{
    const int producers = (int) state.range (0);
    constexpr int kEach = 200000;
    double worstNs = 0.0, p99Ns = 0.0;
    long long retries = 0;
    for (auto _ : state)
    {
        kobu::EventQueue q;
        std::atomic<int> ready { 0 };
        std::atomic<bool> done { false };
        std::vector<std::vector<double>> times ((size_t) producers);
        std::vector<long long> fullRetries ((size_t) producers, 0);
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back ([&, p] {
                auto& mine = times[(size_t) p];
                mine.reserve (kEach);
                ready.fetch_add (1);
                while (ready.load() < producers) {}
                kobu::StripCommand c;
                for (int i = 0; i < kEach; ++i)
                {
                    const auto t0 = std::chrono::steady_clock::now();
                    while (! q.tryPush (c))
                        ++fullRetries[(size_t) p];
                    mine.push_back (std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - t0).count());
                }
            });
        std::thread consumer ([&] {
            kobu::StripCommand c;
            while (! done.load (std::memory_order_relaxed))
                while (q.tryPop (c)) {}
        });
        for (auto& t : threads)
            t.join();
        done.store (true);
        consumer.join();

        std::vector<double> all;
        for (auto& t : times)
            all.insert (all.end(), t.begin(), t.end());
        std::sort (all.begin(), all.end());
        worstNs = std::max (worstNs, all.back());
        p99Ns = all[(size_t) ((double) all.size() * 0.99)];
        for (auto r : fullRetries)
            retries += r;
    }
    state.counters["push_p99_ns"] = p99Ns;
    state.counters["push_max_ns"] = worstNs;
    state.counters["full_retries"] = benchmark::Counter ((double) retries, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed (state.iterations() * producers * kEach);
}
BENCHMARK (contendedPushes)->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond)->UseRealTime();

void drainFullQueue (benchmark::State& state)
{
    kobu::EventQueue q;
    kobu::StripCommand c, out;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kobu::EventQueue::kCells; ++i)
            q.tryPush (c);
        state.ResumeTiming();
        int n = 0;
        while (q.tryPop (out))
            ++n;
        benchmark::DoNotOptimize (n);
    }
    state.SetItemsProcessed (state.iterations() * kobu::EventQueue::kCells);
}
BENCHMARK (drainFullQueue);
} // namespace
