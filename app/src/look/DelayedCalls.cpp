#include "look/DelayedCalls.h"

#include <algorithm>

namespace kobu::ui
{
struct DelayedCalls::Waiting final : juce::Timer
{
    Waiting (DelayedCalls& o, std::function<void()> c) : owner (o), call (std::move (c)) {}
    ~Waiting() override { stopTimer(); }
    void timerCallback() override
    {
        stopTimer();
        owner.fire (this);
    }

    DelayedCalls& owner;
    std::function<void()> call;
};

namespace
{
// Goes with the framework's shutdown, so a call with no owner of its own is
// cancelled before the leak checks run.
struct SharedDelays final : juce::DeletedAtShutdown
{
    ~SharedDelays() override { clearSingletonInstance(); }
    DelayedCalls calls;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedDelays)
};
JUCE_IMPLEMENT_SINGLETON (SharedDelays)
} // namespace

DelayedCalls::DelayedCalls() = default;
DelayedCalls::~DelayedCalls() { cancelAll(); }

void DelayedCalls::after (int ms, std::function<void()> call)
{
    if (call == nullptr)
        return;
    waiting.push_back (std::make_unique<Waiting> (*this, std::move (call)));
    waiting.back()->startTimer (std::max (1, ms));
}

void DelayedCalls::cancelAll() noexcept
{
    // Moved out first: a call's captures may own further delayed calls.
    auto gone = std::move (waiting);
    waiting.clear();
    gone.clear();
}

void DelayedCalls::fire (Waiting* w)
{
    const auto it = std::find_if (waiting.begin(), waiting.end(), [w] (const auto& p) { return p.get() == w; });
    if (it == waiting.end())
        return;
    auto mine = std::move (*it);
    waiting.erase (it);
    auto call = std::move (mine->call);
    mine.reset(); // the timer goes before the call, which may start new ones
    call();
}

DelayedCalls& DelayedCalls::shared() { return SharedDelays::getInstance()->calls; }
} // namespace kobu::ui
