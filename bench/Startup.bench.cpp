// Start-up to first paint: the built program (../app/Kobu Studio beside this
// benchmark's folder, or the one KOBU_PROGRAM names) started with a fresh
// home and no input devices, timed from the start until its log says
// "window: first paint, ready", then sent SIGTERM. Needs a display (run it
// under xvfb-run). Reports seconds per start (the iteration time) and the
// median of the starts as first_paint_s; `--benchmark_repetitions` takes
// more starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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
        char folder[] = "/tmp/kobu-startup-XXXXXX";
        if (mkdtemp (folder) == nullptr)
        {
            state.SkipWithError ("no scratch folder");
            return;
        }
        const std::string home = folder;
        const std::string log = home + "/.config/Kobu Studio/diagnostics.log";
        const auto began = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0)
        {
            setenv ("HOME", home.c_str(), 1);
            setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            setenv ("KOBU_NO_INPUT", "1", 1);
            setenv ("KOBU_UPDATE_URL", (home + "/no-update-feed.json").c_str(), 1);
            setenv ("KOBU_SECOND_INSTANCE", "1", 1);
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
        if (! ready)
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
} // namespace

BENCHMARK (firstPaint)->Iterations (5)->UseManualTime()->Unit (benchmark::kMillisecond);
