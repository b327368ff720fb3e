// The render pool's own cost per block: 24 items of fixed work (a spin of
// `work_us` each) run through StripRenderPool::run once per block, paced
// like a device's callbacks at 64 to 512 frames of 48 kHz, for 10 s a case.
// The pool has as many workers as the process's processor mask allows
// (`taskset` sizes it). Reports the mean, p99 and p99.9 of a block's run time
// in microseconds and, as `overhead_us`, the mean run time beyond the work's
// even share over the render threads: what waking and joining the workers
// costs. At real-time priority where allowed, as a device runs it.
#include "BenchSupport.h"

#include "kobu/StripRenderPool.h"
#include "kobu/threads/EveryCore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

struct Work
{
    std::chrono::nanoseconds each;
};

void spinItem (void* context, int, int) noexcept
{
    const auto until = std::chrono::steady_clock::now() + static_cast<Work*> (context)->each;
    while (std::chrono::steady_clock::now() < until)
    {
    }
}

void renderPool (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const auto workUs = (double) state.range (1);
    sched_param rt {};
    rt.sched_priority = 70;
    const bool realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &rt) == 0;
    kobu::StripRenderPool pool { kobu::StripRenderPool::threadsFor (kobu::EveryCore::usableThreads()) };
    Work work { std::chrono::nanoseconds ((int64_t) (workUs * 1000.0)) };

    const auto period = std::chrono::duration<double> (block / kRate);
    const int blocks = (int) (10.0 * kRate) / block;
    std::vector<double> took;
    took.reserve ((size_t) blocks);
    for (auto _ : state)
    {
        const auto began = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            pool.run (&spinItem, &work, 24);
            took.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count());
            std::this_thread::sleep_until (began + std::chrono::duration_cast<std::chrono::nanoseconds> ((b + 1) * period));
        }
    }
    sched_param normal {};
    pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);

    double sum = 0.0;
    for (double t : took)
        sum += t;
    const double mean = sum / (double) std::max<size_t> (1, took.size());
    state.counters["mean_us"] = mean;
    state.counters["p99_us"] = kobu::bench::percentile (took, 0.99);
    state.counters["p999_us"] = kobu::bench::percentile (took, 0.999);
    state.counters["overhead_us"] = mean - 24.0 * workUs / (double) pool.renderThreads();
    state.counters["workers"] = pool.workers();
    state.counters["realtime"] = realtime ? 1 : 0;
}
} // namespace

BENCHMARK (renderPool)
    ->ArgNames ({ "block", "work_us" })
    ->ArgsProduct ({ { 64, 128, 256, 512 }, { 5 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
