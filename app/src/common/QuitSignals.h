#pragma once

#include <atomic>
#include <functional>

namespace kobu::ui
{
/** Turns SIGTERM (a logout, a shutdown, a service manager) and SIGINT
    (Ctrl+C in a terminal) into a call on the message thread, so that the
    program ends through its ordinary quit path rather than being cut off.
    The signal handler only writes the signal's number to a pipe the message
    loop watches. After the first signal the handling from before comes back
    (by default a second one ends the program at once); a signal ignored
    before is left ignored. Build it on the message thread,
    after the framework's message loop exists; one at a time. */
/** The exit status of a run the signal stopped before it was done: 128 plus
    the signal's number, as a shell reports a command the signal ended (130
    for SIGINT, 143 for SIGTERM), so that a script never takes it for a run
    that finished. */
constexpr int stoppedRunStatus (int signal) noexcept { return 128 + signal; }

class QuitSignals
{
public:
    /** onSignal runs on the message thread with the signal's number. */
    explicit QuitSignals (std::function<void (int)> onSignal);
    ~QuitSignals();

    /** False when the pipe or the handlers could not be set up. */
    bool ready() const noexcept { return readEnd >= 0; }

    /** Raised by the handler the moment a signal is caught, lowered when a
        QuitSignals is made and when it goes: for work on the message thread
        that the call cannot reach until it returns (a dry run measuring its
        library), to look at between its steps. Any thread. */
    static const std::atomic<bool>& caught() noexcept;

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void drain();

    std::function<void (int)> onSignal;
    int readEnd = -1;
};
} // namespace kobu::ui
