#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace kobu::ui
{
/** One open program per user. The lock is a file in the user's own runtime
    folder, held for as long as the program runs; beside it a socket on
    which the holder listens, so that a second start of the same user asks
    the open window to come to the front instead of opening another. Another
    user's copy has another runtime folder and so a lock of its own.

    Usage, on the message thread:
        InstanceLock lock (InstanceLock::folder(), [] { window.toFront (true); });
        if (! lock.held())
            std::puts (lock.handOver() ? InstanceLock::kHandedOver : InstanceLock::kNoAnswer);
*/
class InstanceLock
{
public:
    /** `$XDG_RUNTIME_DIR` when it names an absolute folder, else the
        application-data folder (the user's own either way). */
    static juce::File folder();

    /** Tries to take the lock in `where` (made when missing) and, when it is
        taken, listens for a second start, calling `raise` on the message
        thread each time one asks. A lock that cannot be made at all (a
        folder that cannot be written) counts as held: the program must
        still start. */
    InstanceLock (const juce::File& where, std::function<void()> raise);
    ~InstanceLock();

    /** Whether this process holds the lock. */
    bool held() const noexcept { return holding; }

    /** Only when not held: asks the holder to bring its window to the
        front; true when it answered within two seconds. */
    bool handOver() const;

    /** What a second start prints, in one line, after asking. */
    static constexpr const char* kHandedOver
        = "Kobu Studio is already open for this user: its window was brought to the front.";
    static constexpr const char* kNoAnswer
        = "Kobu Studio is already open for this user, but its window did not answer.";

    static constexpr const char* kLockName = "kobu-studio.lock";
    static constexpr const char* kSocketName = "kobu-studio.socket";

private:
    class Listener;

    juce::File lockFile, socketFile;
    int lockFd = -1;
    bool holding = false;
    std::unique_ptr<Listener> listener;
};
} // namespace kobu::ui
