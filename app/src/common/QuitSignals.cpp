#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kobu::ui
{
namespace
{
volatile int writeEnd = -1;
std::atomic<bool> caughtNow { false };
static_assert (std::atomic<bool>::is_always_lock_free, "the handler may only store to a lock-free atomic");

void noteSignal (int signal)
{
    // Only what is safe inside a signal handler: a lock-free store and one byte to the pipe.
    const int saved = errno;
    caughtNow.store (true, std::memory_order_relaxed);
    const unsigned char byte = (unsigned char) signal;
    if (writeEnd >= 0)
        [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1); // a full pipe holds a request already
    errno = saved;
}

constexpr int kSignals[] = { SIGTERM, SIGINT };
struct sigaction before[2]; // what each signal did before, given back after

/** Catches each signal the process does not ignore: one ignored at start
    (SIGINT of a job started in the background by a shell) stays ignored. */
void catchSignals()
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i)
        if (sigaction (kSignals[i], nullptr, &before[i]) == 0 && before[i].sa_handler != SIG_IGN)
            sigaction (kSignals[i], &action, nullptr);
}

void giveBack()
{
    for (int i = 0; i < 2; ++i)
        sigaction (kSignals[i], &before[i], nullptr);
}
} // namespace

QuitSignals::QuitSignals (std::function<void (int)> callback) : onSignal (std::move (callback))
{
    caughtNow = false;
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { drain(); });
    catchSignals();
}

QuitSignals::~QuitSignals()
{
    caughtNow = false;
    if (readEnd < 0)
        return;
    giveBack();
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    ::close (writeEnd);
    ::close (readEnd);
    writeEnd = -1;
    readEnd = -1;
}

const std::atomic<bool>& QuitSignals::caught() noexcept { return caughtNow; }

void QuitSignals::drain()
{
    unsigned char bytes[16];
    int last = 0;
    for (ssize_t n; (n = ::read (readEnd, bytes, sizeof (bytes))) > 0;)
        last = bytes[n - 1];
    if (last == 0)
        return;
    // One request is enough; the next signal ends the program the hard way.
    giveBack();
    if (onSignal)
        onSignal (last);
}
} // namespace kobu::ui
