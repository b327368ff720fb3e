#include "JoinedPool.h"

namespace kobu::ui
{
JoinedPool::JoinedPool (const juce::String& threadName, int count) : name (threadName)
{
    for (int i = 0; i < std::max (1, count); ++i)
        threads.emplace_back ([this] { work(); });
}

JoinedPool::~JoinedPool()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> hold (lock);
        stopping = true;
        dropped.swap (queue);
    }
    wake.notify_all();
    for (auto& t : threads)
        t.join();
}

void JoinedPool::addJob (std::function<void()> job)
{
    if (job == nullptr)
        return;
    {
        std::lock_guard<std::mutex> hold (lock);
        if (stopping || draining)
            return; // the job goes as the call returns, outside the lock
        queue.push_back (std::move (job));
    }
    wake.notify_one();
}

void JoinedPool::removeAllJobs()
{
    std::deque<std::function<void()>> dropped;
    std::unique_lock<std::mutex> hold (lock);
    draining = true;
    dropped.swap (queue);
    idle.wait (hold, [this] { return busy == 0; });
    draining = false;
    hold.unlock();
    // The dropped jobs go here, outside the lock: their captures may be anything.
}

int JoinedPool::getNumJobs() const
{
    std::lock_guard<std::mutex> hold (lock);
    return (int) queue.size() + busy;
}

void JoinedPool::work()
{
    juce::Thread::setCurrentThreadName (name.substring (0, 15));
    std::unique_lock<std::mutex> hold (lock);
    for (;;)
    {
        wake.wait (hold, [this] { return stopping || ! queue.empty(); });
        if (stopping)
            return;
        auto job = std::move (queue.front());
        queue.pop_front();
        ++busy;
        hold.unlock();
        job();
        job = nullptr; // its captures go before the job counts as ended
        hold.lock();
        --busy;
        idle.notify_all();
    }
}
} // namespace kobu::ui
