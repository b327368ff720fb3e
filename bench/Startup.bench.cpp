// Start-up to first paint: the built program (../app/Kobu Studio beside this
// benchmark's folder, or the one KOBU_PROGRAM names) started with a fresh
// home and no input devices, timed from the start until its log says
// "window: first paint, ready", then sent SIGTERM. Needs a display (run it
// under xvfb-run). Reports seconds per start (the iteration time) and the
// median of the starts as first_paint_s; `--benchmark_repetitions` takes
// more starts. firstPaintWithASoundServer prints, start by start, the first
// paint through a PulseAudio server of its own beside one on the internal
// clock; firstPaintWithAKeyringThatNeverAnswers a start on a session bus of
// its own whose keyring never answers beside one with no bus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

namespace
{
std::string program()
{
    if (const char* named = std::getenv ("KOBU_PROGRAM"))
        return named;
    char self[4096] = {};
    const ssize_t n = readlink ("/proc/self/exe", self, sizeof (self) - 1);
    std::string dir (self, (size_t) std::max<ssize_t> (0, n));
    dir = dir.substr (0, dir.rfind ('/'));
    return dir.substr (0, dir.rfind ('/')) + "/app/Kobu Studio";
}

bool saysReady (const std::string& log)
{
    std::ifstream in (log);
    const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return text.find ("window: first paint, ready") != std::string::npos;
}

using Env = std::vector<std::pair<std::string, std::string>>;

/** Seconds from one start of the program to its first paint, with the
    environment added (an empty value unsets the variable) and, when given,
    an "ai.json" of that text; a negative number when it never painted. */
double oneStart (const std::string& app, const Env& env, const std::string& aiJson = {})
{
    char folder[] = "/tmp/kobu-startup-XXXXXX";
    if (mkdtemp (folder) == nullptr)
        return -1.0;
    const std::string home = folder;
    const std::string log = home + "/.config/Kobu Studio/diagnostics.log";
    if (! aiJson.empty())
    {
        std::system (("mkdir -p '" + home + "/.config/Kobu Studio'").c_str());
        std::ofstream (home + "/.config/Kobu Studio/ai.json") << aiJson;
    }
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv ("KOBU_NO_INPUT", "1", 1);
        setenv ("KOBU_UPDATE_URL", (home + "/no-update-feed.json").c_str(), 1);
        setenv ("KOBU_SECOND_INSTANCE", "1", 1);
        for (const auto& [name, value] : env)
            if (value.empty())
                unsetenv (name.c_str());
            else
                setenv (name.c_str(), value.c_str(), 1);
        execl (app.c_str(), app.c_str(), (char*) nullptr);
        _exit (127);
    }
    bool ready = false;
    for (int waited = 0; waited < 60000 && ! ready; ++waited)
    {
        ready = saysReady (log);
        if (! ready)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    kill (pid, SIGTERM);
    int status = 0;
    waitpid (pid, &status, 0);
    std::system (("rm -rf '" + home + "'").c_str());
    return ready ? seconds : -1.0;
}

void firstPaint (benchmark::State& state)
{
    const std::string app = program();
    if (access (app.c_str(), X_OK) != 0 || std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs the built program and a display (xvfb-run)");
        return;
    }
    std::vector<double> starts;
    for (auto _ : state)
    {
        const double seconds = oneStart (app, {});
        if (seconds < 0.0)
        {
            state.SkipWithError ("the program never painted its window");
            return;
        }
        state.SetIterationTime (seconds);
        starts.push_back (seconds);
    }
    std::sort (starts.begin(), starts.end());
    state.counters["first_paint_s"] = starts.empty() ? 0.0 : starts[starts.size() / 2];
}

/** A server of the benchmark's own, in a folder of its own, run while the
    object lives: the folder is made, the server started with the
    environment and arguments given, and ready once its socket is there. */
struct PrivateServer
{
    std::string folder;
    pid_t pid = -1;

    /** Makes the folder; false when it cannot. */
    bool makeFolder (const char* pattern)
    {
        std::string made = pattern;
        if (mkdtemp (made.data()) == nullptr)
            return false;
        folder = made;
        return true;
    }

    /** Starts the program with the arguments and waits (10 s at most) for
        the socket; false when it never came. */
    bool launch (const Env& env, std::vector<std::string> args, const std::string& socket)
    {
        pid = fork();
        if (pid == 0)
        {
            for (const auto& [name, value] : env)
                setenv (name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            execvp (argv[0], argv.data());
            _exit (127);
        }
        for (int i = 0; i < 1000; ++i)
        {
            if (access (socket.c_str(), F_OK) == 0)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    ~PrivateServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            int status = 0;
            waitpid (pid, &status, 0);
        }
        if (! folder.empty())
            std::system (("rm -rf '" + folder + "'").c_str());
    }
};

/** A PulseAudio server of the benchmark's own (a null sink), as
    app/tests/sound_server.sh starts one. */
struct PrivatePulse : PrivateServer
{
    bool start()
    {
        if (! makeFolder ("/tmp/kobu-pulse-XXXXXX"))
            return false;
        std::ofstream (folder + "/client.conf") << "autospawn = no\n";
        std::ofstream (folder + "/server.pa") << "load-module module-null-sink sink_name=kobu_bench rate=48000 channels=2\n"
                                              << "load-module module-native-protocol-unix socket=" << folder
                                              << "/native auth-anonymous=1\nset-default-sink kobu_bench\n";
        return launch (env(),
                       { "pulseaudio", "-n", "-F", folder + "/server.pa", "--daemonize=no", "--exit-idle-time=-1",
                         "--use-pid-file=no", "--disallow-module-loading", "--log-target=file:" + folder + "/server.log" },
                       folder + "/native");
    }

    Env env() const
    {
        return { { "PULSE_SERVER", "unix:" + folder + "/native" }, { "PULSE_RUNTIME_PATH", folder },
                 { "PULSE_STATE_PATH", folder }, { "PULSE_CLIENTCONFIG", folder + "/client.conf" },
                 { "PULSE_COOKIE", folder + "/cookie" } };
    }
};

/** Start to first paint through a sound server beside a start on the
    internal clock (the same program with no server to reach), start by
    start, printed side by side; the medians as counters. */
void firstPaintWithASoundServer (benchmark::State& state)
{
    const std::string app = program();
    if (access (app.c_str(), X_OK) != 0 || std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs the built program and a display (xvfb-run)");
        return;
    }
    PrivatePulse pulse;
    if (! pulse.start())
    {
        state.SkipWithError ("pulseaudio cannot start here");
        return;
    }
    auto none = pulse.env();
    none[0].second = "unix:" + pulse.folder + "/no-server-here";
    std::vector<double> clock, server;
    for (auto _ : state)
    {
        const double onClock = oneStart (app, none);
        const double through = oneStart (app, pulse.env());
        if (onClock < 0.0 || through < 0.0)
        {
            state.SkipWithError ("the program never painted its window");
            return;
        }
        std::printf ("first paint: internal clock %6.0f ms  ·  PulseAudio %6.0f ms\n", onClock * 1000.0,
                     through * 1000.0);
        state.SetIterationTime (through);
        clock.push_back (onClock);
        server.push_back (through);
    }
    std::sort (clock.begin(), clock.end());
    std::sort (server.begin(), server.end());
    state.counters["clock_s"] = clock.empty() ? 0.0 : clock[clock.size() / 2];
    state.counters["pulse_s"] = server.empty() ? 0.0 : server[server.size() / 2];
}
/** A session bus of the benchmark's own on which the keyring never answers:
    its Secret Service is started on demand by a program that never takes
    the name, so every call to it waits for the bus's own time-out. */
struct SilentKeyringBus : PrivateServer
{
    bool start()
    {
        if (! makeFolder ("/tmp/kobu-bus-XXXXXX"))
            return false;
        std::system (("mkdir -p '" + folder + "/services'").c_str());
        std::ofstream (folder + "/services/org.freedesktop.secrets.service")
            << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 30\n";
        std::ofstream (folder + "/bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
            << "<listen>unix:path=" << folder << "/socket</listen><servicedir>" << folder << "/services</servicedir>"
            << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        return launch ({}, { "dbus-daemon", "--config-file=" + folder + "/bus.conf", "--nofork" }, folder + "/socket");
    }
};

/** Start to first paint with a keyring that never answers beside a start
    with no session bus, both with a key an older version left in plain
    text (which the start moves into the key store), printed side by side;
    the medians as counters. */
void firstPaintWithAKeyringThatNeverAnswers (benchmark::State& state)
{
    const std::string app = program();
    if (access (app.c_str(), X_OK) != 0 || std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs the built program and a display (xvfb-run)");
        return;
    }
    SilentKeyringBus bus;
    if (! bus.start())
    {
        state.SkipWithError ("dbus-daemon cannot start here");
        return;
    }
    const std::string legacy = "{\"provider\": \"openai\", \"openai_key\": \"sk-proj-bench\"}";
    std::vector<double> none, silent;
    for (auto _ : state)
    {
        const double noBus = oneStart (app, { { "DBUS_SESSION_BUS_ADDRESS", "" } }, legacy);
        const double neverAnswers
            = oneStart (app, { { "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.folder + "/socket" } }, legacy);
        if (noBus < 0.0 || neverAnswers < 0.0)
        {
            state.SkipWithError ("the program never painted its window");
            return;
        }
        std::printf ("first paint: no bus %6.0f ms  ·  keyring that never answers %6.0f ms\n", noBus * 1000.0,
                     neverAnswers * 1000.0);
        state.SetIterationTime (neverAnswers);
        none.push_back (noBus);
        silent.push_back (neverAnswers);
    }
    std::sort (none.begin(), none.end());
    std::sort (silent.begin(), silent.end());
    state.counters["no_bus_s"] = none.empty() ? 0.0 : none[none.size() / 2];
    state.counters["silent_keyring_s"] = silent.empty() ? 0.0 : silent[silent.size() / 2];
}
} // namespace

BENCHMARK (firstPaint)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (firstPaintWithAKeyringThatNeverAnswers)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (firstPaintWithASoundServer)->Iterations (3)->UseManualTime()->Unit (benchmark::kMillisecond);
