#include "common/InstanceLock.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kobu::ui
{
namespace
{
constexpr const char kAsk[] = "show\n";
constexpr const char kAnswer[] = "ok\n";

/** The socket's address, false when the path does not fit one. */
bool addressOf (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName().toStdString();
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.c_str(), path.size());
    return true;
}

/** Reads until `wanted` has arrived whole, the peer closes or `ms` pass. */
bool receive (int fd, const char* wanted, int ms)
{
    const size_t length = std::strlen (wanted);
    char got[16] = {};
    size_t have = 0;
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (have < length)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if ((juce::int32) (until - now) <= 0)
            return false;
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, (int) (until - now)) <= 0)
            return false;
        const auto n = ::read (fd, got + have, length - have);
        if (n <= 0)
            return false;
        have += (size_t) n;
    }
    return std::memcmp (got, wanted, length) == 0;
}
} // namespace

/** Waits on the socket for second starts, off the message thread; a pipe
    wakes it to stop. */
class InstanceLock::Listener : private juce::Thread
{
public:
    Listener (int socketFd, std::function<void()> raiseIn)
        : Thread ("kobu-instance"), fd (socketFd), raise (std::move (raiseIn))
    {
        if (::pipe2 (wake, O_CLOEXEC) != 0)
            wake[0] = wake[1] = -1;
        startThread();
    }

    ~Listener() override
    {
        *alive = false;
        signalThreadShouldExit();
        if (wake[1] >= 0)
        {
            const char stop = 0;
            [[maybe_unused]] const auto written = ::write (wake[1], &stop, 1);
        }
        stopThread (4000);
        for (int end : { wake[0], wake[1], fd })
            if (end >= 0)
                ::close (end);
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            pollfd waits[2] = { { fd, POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            // Without a wake pipe the thread looks for its stop now and then.
            const int ready = ::poll (waits, wake[0] >= 0 ? 2 : 1, wake[0] >= 0 ? -1 : 250);
            if (ready < 0 && errno != EINTR)
                return;
            if (ready <= 0 || (waits[1].revents & POLLIN) != 0 || (waits[0].revents & POLLIN) == 0)
                continue;
            const int peer = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                continue;
            if (receive (peer, kAsk, 1000))
            {
                juce::MessageManager::callAsync ([flag = alive, call = raise] {
                    if (*flag && call)
                        call();
                });
                [[maybe_unused]] const auto written = ::send (peer, kAnswer, std::strlen (kAnswer), MSG_NOSIGNAL);
            }
            ::close (peer);
        }
    }

    int fd;
    int wake[2] { -1, -1 };
    std::function<void()> raise;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

juce::File InstanceLock::folder()
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime);
    return kobu::appDataFolder();
}

InstanceLock::InstanceLock (const juce::File& where, std::function<void()> raise)
    : lockFile (where.getChildFile (kLockName)), socketFile (where.getChildFile (kSocketName))
{
    where.createDirectory();
    lockFd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
    {
        kobu::diagLog ("start: no single-instance lock in " + where.getFullPathName() + ": "
                       + juce::String (std::strerror (errno)));
        holding = true;
        return;
    }
    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (lockFd);
        lockFd = -1;
        return;
    }
    holding = true;

    // A socket left by a copy that was killed is no one's: the lock says so.
    sockaddr_un address;
    if (! addressOf (socketFile, address))
        return;
    ::unlink (address.sun_path);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, 4) != 0)
    {
        ::close (fd);
        return;
    }
    ::chmod (address.sun_path, 0600);
    listener = std::make_unique<Listener> (fd, std::move (raise));
}

InstanceLock::~InstanceLock()
{
    if (listener != nullptr)
    {
        listener = nullptr;
        ::unlink (socketFile.getFullPathName().toRawUTF8());
    }
    if (lockFd >= 0)
        ::close (lockFd); // lets go of the lock
}

bool InstanceLock::handOver() const
{
    if (holding)
        return false;
    sockaddr_un address;
    if (! addressOf (socketFile, address))
        return false;
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = ::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0
                       && ::send (fd, kAsk, std::strlen (kAsk), MSG_NOSIGNAL) == (ssize_t) std::strlen (kAsk)
                       && receive (fd, kAnswer, 2000);
    ::close (fd);
    return answered;
}
} // namespace kobu::ui
