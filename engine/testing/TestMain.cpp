// Shared main of every test program. Before any test runs, HOME and the XDG
// folders point into a fresh private folder, so no test can read or write the
// real user's settings, keys or logs even by accident, and the session bus
// address names no bus, so no test reaches the user's keyring. With
// KOBU_TEST_OWN_DISPLAY set, the tests run on an X display of their own; with
// KOBU_TEST_OWN_BUS set, on a private session bus of their own.

#include "AllocationCounter.h"
#include "SourceRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
    #define KOBU_THREAD_SANITIZED 1
#elif defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define KOBU_THREAD_SANITIZED 1
    #endif
#endif
#ifndef KOBU_THREAD_SANITIZED
    #define KOBU_THREAD_SANITIZED 0
#endif

namespace
{
std::string makePrivateHome()
{
    // Spelled from letters that make no note, chord, scale or tempo: every
    // sample a test writes lies below this folder, and the name parser reads
    // folder names, so a random "...Am..." or "...b7..." here would tag a
    // test's sample with a key it was never given.
    static constexpr char letters[] = "hkqvwxyz";
    std::random_device seed;
    std::mt19937 pick (seed());
    std::uniform_int_distribution<int> letter (0, 7);
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string name = "kobu-test-";
        for (int i = 0; i < 10; ++i)
            name += letters[letter (pick)];
        const auto path = (base / name).string();
        if (::mkdir (path.c_str(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

/** Starts an X server of this process's own and points DISPLAY at it; returns
    the server's process id, or -1. Tests that need the keyboard focus run so:
    on the display the tests share, any other test's window takes the focus
    as it shows. The server ends with this process, however that ends. */
pid_t startOwnDisplay()
{
    int ready[2];
    if (pipe (ready) != 0)
        return -1;
    const pid_t parent = getpid();
    const pid_t server = fork();
    if (server == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit (1);
        close (ready[0]);
        if (const int quiet = open ("/dev/null", O_WRONLY); quiet >= 0)
        {
            dup2 (quiet, STDOUT_FILENO);
            dup2 (quiet, STDERR_FILENO);
        }
        const auto fd = std::to_string (ready[1]);
        // -noreset: each test's framework set-up opens the display and its
        // end closes it; a server that resets whenever its last client
        // leaves would close the next test's connection made at that moment.
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                "-noreset", static_cast<char*> (nullptr));
        _exit (127);
    }
    close (ready[1]);
    std::string number;
    char c = 0;
    while (server > 0 && read (ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (ready[0]);
    if (server < 0)
        return -1;
    if (number.empty())
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
        return -1;
    }
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    return server;
}

/** Runs the program again under dbus-run-session, on a bus of its own that
    starts no service on demand; returns only when that could not be done. */
void runOnOwnBus (int argc, char** argv)
{
    setenv ("KOBU_TEST_ON_OWN_BUS", "1", 1);
    const auto config = "--config-file=" + kobu::test::sourceRoot() + "/engine/testing/private-session-bus.conf";
    std::vector<char*> args { const_cast<char*> ("dbus-run-session"), const_cast<char*> (config.c_str()),
                              const_cast<char*> ("--") };
    for (int i = 0; i < argc; ++i)
        args.push_back (argv[i]);
    args.push_back (nullptr);
    execvp ("dbus-run-session", args.data());
    unsetenv ("KOBU_TEST_ON_OWN_BUS");
    std::fprintf (stderr, "dbus-run-session could not be started: these tests have no session bus\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv ("KOBU_TEST_OWN_BUS") != nullptr && std::getenv ("KOBU_TEST_ON_OWN_BUS") == nullptr)
        runOnOwnBus (argc, argv);

    const auto home = makePrivateHome();
    if (home.empty())
        return 3;

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv ("XDG_MUSIC_DIR", (home + "/Music").c_str(), 1);
    setenv ("KOBU_TEST_HOME", home.c_str(), 1);
    // The audio threads of tests stay at the priority they started at: one at
    // real-time priority would hold a core of a machine others share.
    setenv ("KOBU_REALTIME", "0", 1);
    // The temporary folder too (the take folder is in it): no test reaches
    // the takes or the staging files of the user running it.
    const auto temporary = home + "/tmp";
    ::mkdir (temporary.c_str(), 0700);
    setenv ("TMPDIR", temporary.c_str(), 1);
    if (std::getenv ("KOBU_TEST_ON_OWN_BUS") == nullptr)
        setenv ("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-session-bus").c_str(), 1);
    // A feed file that does not exist: an update check started by a test
    // reads nothing and never goes to the product site.
    setenv ("KOBU_UPDATE_URL", (home + "/no-update-feed.json").c_str(), 1);
    // The main component's background passes stay off unless a test switches
    // one on: a main component that lives a few seconds would otherwise start
    // hearing its rows and listing its folders under other tests' feet.
    setenv ("KOBU_HEAR_PASS", "off", 1);
    setenv ("KOBU_TRACK_PASS", "off", 1);
    setenv ("KOBU_TRAITS_PASS", "off", 1);

    pid_t display = -1;
    if (std::getenv ("KOBU_TEST_OWN_DISPLAY") != nullptr)
    {
        display = startOwnDisplay();
        if (display < 0)
        {
            std::fprintf (stderr, "no X display of its own could be started (Xvfb)\n");
            return 3;
        }
    }

    testing::InitGoogleMock (&argc, argv);
    const int result = RUN_ALL_TESTS();

    if (display > 0)
    {
        kill (display, SIGTERM);
        waitpid (display, nullptr, 0);
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
#if KOBU_THREAD_SANITIZED
    // The model runtime keeps a thread of its own to the end of the process,
    // past the release of its environment, and that thread reads memory that
    // the static objects' destructors at exit free: ThreadSanitizer then fails
    // a test program whose tests all passed. Under it the program ends here,
    // without those destructors, its report on every test already made.
    std::fflush (nullptr);
    _exit (result);
#endif
    return result;
}
