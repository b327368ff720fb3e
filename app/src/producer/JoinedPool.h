#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu::ui
{
/** A fixed set of threads running queued jobs in turn, joined by their
    owner. The framework's threads are detached: they report that they ended
    before they really have, and go on with their last steps after the owner
    (or the whole process) may be gone. These are joined, so once the
    destructor returns none of them runs any more.

        JoinedPool pool ("kobu-ai-pool", 5);
        pool.addJob ([this] { write(); });

    Any thread may add jobs; removeAllJobs and the destructor are for the
    owner's thread, never a job's. */
class JoinedPool
{
public:
    /** Starts the threads, each named `name` (up to 15 bytes on Linux). */
    JoinedPool (const juce::String& name, int threads);
    /** Drops the jobs still queued, lets the running ones end and joins every thread. */
    ~JoinedPool();
    JoinedPool (const JoinedPool&) = delete;
    JoinedPool& operator= (const JoinedPool&) = delete;

    void addJob (std::function<void()> job);
    /** Drops the queued jobs and returns once none runs; jobs the running ones
        add meanwhile are dropped too. */
    void removeAllJobs();
    int getNumThreads() const noexcept { return (int) threads.size(); }
    /** Jobs queued or running. */
    int getNumJobs() const;

private:
    void work();

    const juce::String name;
    mutable std::mutex lock;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> queue;
    int busy = 0;
    bool stopping = false;
    bool draining = false;
    std::vector<std::thread> threads;
};
} // namespace kobu::ui
