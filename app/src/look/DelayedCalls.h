#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui
{
/** Calls made once after a delay, owned: what is still waiting when the
    owner goes is cancelled with it, so no call outlives what it would touch
    and nothing is left over at exit (the framework's own callAfterDelay keeps
    a timer of its own until it fires).

        kobu::ui::DelayedCalls delays;        // a member of the component
        delays.after (2000, [this] { restoreName(); });

    Message thread only. A call may start further delayed calls. */
class DelayedCalls
{
public:
    DelayedCalls();
    /** Cancels every call still waiting. */
    ~DelayedCalls();
    DelayedCalls (const DelayedCalls&) = delete;
    DelayedCalls& operator= (const DelayedCalls&) = delete;

    /** Runs `call` once, `ms` milliseconds from now (at least 1). */
    void after (int ms, std::function<void()> call);
    /** Cancels every call still waiting. */
    void cancelAll() noexcept;
    /** Calls still waiting. */
    int pending() const noexcept { return (int) waiting.size(); }

    /** The owner of delayed calls that have no object of their own; it goes
        at shutdown, before the framework's leak checks. */
    static DelayedCalls& shared();

private:
    struct Waiting;
    void fire (Waiting* w);

    std::vector<std::unique_ptr<Waiting>> waiting;
};
} // namespace kobu::ui
