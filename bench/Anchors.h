#pragma once

// The reference programs some benchmarks time beside the project's own code
// (sox, python3, aubio, the rubberband command line; scripts/setup installs
// them). A program is started without a shell; what it prints on its
// standard output comes back with its wall time, so a benchmark can take
// either. Missing programs come back empty and the benchmark says so.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kobu::bench
{
struct AnchorRun
{
    double seconds = 0.0; // wall time from start to exit
    std::string output;   // what it printed on its standard output
};

/** Runs `argv` (argv[0] found on the PATH) to its end with its standard error
    discarded; empty when it cannot be started or does not exit with 0. */
inline std::optional<AnchorRun> runAnchor (const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);
    int out[2];
    if (pipe (out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    posix_spawn_file_actions_addclose (&actions, out[0]);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp (&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (out[1]);
    AnchorRun run;
    if (spawned == 0)
    {
        char buffer[4096];
        for (ssize_t n; (n = read (out[0], buffer, sizeof (buffer))) > 0;)
            run.output.append (buffer, (size_t) n);
    }
    close (out[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    waitpid (pid, &status, 0);
    run.seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;
    return run;
}

/** Both sides of a comparison, summed over the iterations of one run: puts
    the project's and the anchor's seconds per iteration and their ratio
    (anchor time over ours: above 1 means the project is faster) in the
    state's counters. */
struct Beside
{
    double ours = 0.0, anchor = 0.0;

    template <typename Fn> void timeOurs (Fn&& fn)
    {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        ours += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    }

    void report (benchmark::State& state, const char* anchorName) const
    {
        const auto n = (double) std::max<benchmark::IterationCount> (1, state.iterations());
        state.counters["ours_s"] = ours / n;
        state.counters[std::string (anchorName) + "_s"] = anchor / n;
        state.counters["anchor_over_ours"] = ours > 0.0 ? anchor / ours : 0.0;
    }
};
} // namespace kobu::bench
