#include "WindowAtoms.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
/** DISPLAY set for the scope, then given back. */
class DisplayNamed
{
public:
    explicit DisplayNamed (const std::string& name)
    {
        if (const char* now = std::getenv ("DISPLAY"))
            before = now;
        ::setenv ("DISPLAY", name.c_str(), 1);
    }
    ~DisplayNamed()
    {
        if (before)
            ::setenv ("DISPLAY", before->c_str(), 1);
        else
            ::unsetenv ("DISPLAY");
    }

private:
    std::optional<std::string> before;
};

/** A display over TCP on this machine ("127.0.0.1:N" is port 6000 + N)
    where a server takes connections and never answers one, or, once closed,
    where no server is. */
class MuteDisplay
{
public:
    MuteDisplay()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t size = sizeof (address);
        if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), size) != 0
            || ::listen (listener, 4) != 0
            || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &size) != 0)
            return;
        port = ntohs (address.sin_port);
    }
    ~MuteDisplay() { close(); }

    /** Connections after this are refused: no server is there. */
    void close()
    {
        if (listener >= 0)
            ::close (listener);
        listener = -1;
    }

    bool ready() const { return port > 6000; }
    std::string name() const { return "127.0.0.1:" + std::to_string (port - 6000); }

private:
    int listener = -1;
    int port = 0;
};

TEST (WindowAtomsTest, TheTestDisplayOpensWithNothingToSay)
{
    const kobu::ui::WindowAtoms atoms;
    EXPECT_TRUE (atoms.ready());
    EXPECT_EQ (atoms.refusal(), "");
}

// A display that cannot be opened is named with what became of it, and one
// that never answers holds the start only for the bound.
TEST (WindowAtomsTest, ADisplayThatCannotBeOpenedIsNamedInOneSentence)
{
    struct Case
    {
        const char* name;
        bool serverThere;
        const char* what;
    };
    for (const auto& c : { Case { "no server", false, "no X server runs there, or it refused this program" },
                           Case { "never answers", true, "it did not answer within 2 seconds" } })
    {
        SCOPED_TRACE (c.name);
        MuteDisplay mute;
        ASSERT_TRUE (mute.ready());
        if (! c.serverThere)
            mute.close();
        const DisplayNamed named (mute.name());
        const kobu::ui::WindowAtoms atoms (std::chrono::seconds (2));
        EXPECT_FALSE (atoms.ready());
        const auto& said = atoms.refusal();
        EXPECT_NE (said.find ("Kobu Studio cannot open its window on the display \"" + mute.name()
                              + "\" (DISPLAY): " + c.what),
                   std::string::npos)
            << said;
        EXPECT_NE (said.find ("set DISPLAY and XAUTHORITY"), std::string::npos) << said;
        EXPECT_EQ (said.find ('\n'), std::string::npos) << "one line";
    }
}
} // namespace
