#include "kobu/threads/EveryCore.h"

#include <algorithm>
#include <sched.h>
#include <system_error>

namespace kobu
{
EveryCore::EveryCore (std::size_t count, std::function<void (std::size_t)> job, const std::atomic<bool>* stop,
                      int threads)
    : total_ (count)
    , job_ (std::move (job))
    , stop_ (stop)
{
    const auto n = std::min (count, (std::size_t) std::max (0, threads));
    try
    {
        threads_.reserve (n);
        for (std::size_t t = 0; t < n; ++t)
            threads_.emplace_back ([this] { takeJobs(); });
    }
    catch (const std::system_error&)
    {
        // Fewer threads than asked: those started, and the caller at join,
        // share the jobs.
    }
    catch (const std::bad_alloc&)
    {
    }
    // A caller that waits on the jobs before it joins would wait for ever.
    if (threads_.empty() && n > 0)
        takeJobs();
}

EveryCore::~EveryCore() { join(); }

void EveryCore::takeJobs()
{
    for (std::size_t k; (stop_ == nullptr || ! stop_->load()) && (k = next_.fetch_add (1)) < total_;)
        job_ (k);
}

void EveryCore::join()
{
    takeJobs();
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
}

int EveryCore::usableThreads() noexcept
{
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        if (const int n = CPU_COUNT (&set); n > 0)
            return n;
    return std::max (1, (int) std::thread::hardware_concurrency());
}
} // namespace kobu
