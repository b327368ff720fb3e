// A library of 20,000 samples, as a musician's big library looks: links to
// the Debian samples of lmms and hydrogen (installed by scripts/setup) under
// pack-style names ("packs/pack_004_acoustic_kit/Bassloops/techno_synth02_004.ogg"),
// every sound in 22 packs. The program under test (the build's own, or
// KOBU_BENCH_APP) analyzes it with KOBU_ANALYZE on a fresh home, pinned to
// 8 cores with taskset (cores 0-7, or the list KOBU_BENCH_CPUS gives); when KOBU_BENCH_BASELINE_APP names another build (the
// code of today), it is measured the same way in the same run, first.
//
// Read from the program's diagnostics log as its lines arrive, its /proc
// entry and the data folder:
//   first_rows_s       first rows shown while the names are read ("analyze: rows shown ...")
//   names_s            every name read ("analyze: N files under ...")
//   passes_s           the last line of a background pass once the program rests
//   read_gap_s         longest time between two counts on the AI page
//   tags_written_x     bytes moved onto tags.csv during the analysis / its final size
//   listened, from_cache  the hear pass's own counts
//   peak_rss_mb        VmHWM
//   idle_cpu_percent   share of one core over 10 s once every pass is done (internal clock)
//   first_paint_s      the next start with every row: spawn to "window: first paint"
// The Settings menu's opening time is not measured here (it needs a pointer
// on a live window).
//
//   xvfb-run -a build/bench/bench_engine --benchmark_filter=LibraryScale
//   KOBU_BENCH_BASELINE_APP=/path/to/today/app/"Kobu Studio" xvfb-run -a ...

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 20000;
constexpr int kCopies = 22;

std::string envOr (const char* name, const std::string& fallback)
{
    const char* v = std::getenv (name);
    return v != nullptr && *v != 0 ? std::string (v) : fallback;
}

bool isAudio (const fs::path& p)
{
    auto ext = p.extension().string();
    std::transform (ext.begin(), ext.end(), ext.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return ext == ".wav" || ext == ".ogg" || ext == ".flac";
}

/** The packs' folder for a sound: its folder below the source, first letter up. */
std::string folderFor (const fs::path& relative)
{
    std::string out;
    for (auto it = relative.begin(); it != relative.end() && std::next (it) != relative.end(); ++it)
    {
        auto part = it->string();
        if (! part.empty())
            part[0] = (char) std::toupper ((unsigned char) part[0]);
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

/** The library of links, made once per run of the benchmark. */
fs::path makeLibrary (const fs::path& root)
{
    std::vector<std::pair<fs::path, std::string>> sounds;
    for (const auto& [source, under] : { std::pair { fs::path ("/usr/share/lmms/samples"), std::string() },
                                         std::pair { fs::path ("/usr/share/hydrogen/data/drumkits"), std::string ("Drumkits/") } })
    {
        std::error_code ec;
        for (fs::recursive_directory_iterator it (source, ec), end; ! ec && it != end; it.increment (ec))
            if (it->is_regular_file() && isAudio (it->path()))
                sounds.emplace_back (it->path(), under + folderFor (fs::relative (it->path(), source)));
    }
    std::sort (sounds.begin(), sounds.end());
    const char* styles[] = { "deep_house", "acoustic_kit", "techno", "lofi_beats", "trap", "drum_and_bass",
                             "ambient_pads", "disco", "minimal", "electro_kit", "garage" };
    const auto packs = root / "packs";
    fs::remove_all (packs);
    int made = 0;
    for (int copy = 0; copy < kCopies && made < kFiles; ++copy)
    {
        char pack[64];
        std::snprintf (pack, sizeof (pack), "pack_%03d_%s", copy, styles[copy % (int) std::size (styles)]);
        for (const auto& [file, folder] : sounds)
        {
            if (made >= kFiles)
                break;
            char suffix[16];
            std::snprintf (suffix, sizeof (suffix), "_%03d", copy);
            const auto dir = packs / pack / folder;
            fs::create_directories (dir);
            fs::create_symlink (file, dir / (file.stem().string() + suffix + file.extension().string()));
            ++made;
        }
    }
    return packs;
}

struct Figures
{
    std::optional<double> firstRows, names, passes, readGap, firstPaint;
    double tagsWrittenX = 0, peakRssMb = 0, idleCpu = 0;
    int listened = -1, fromCache = -1, tagWrites = 0;
};

double seconds (Clock::time_point from) { return std::chrono::duration<double> (Clock::now() - from).count(); }

/** The process's processor seconds so far (user and system). */
double cpuSeconds (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (in)), {});
    const auto close = text.rfind (')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr (close + 2))
        if (c == ' ')
            fields.push_back (std::exchange (field, {}));
        else
            field += c;
    return fields.size() > 13 ? (std::stod (fields[11]) + std::stod (fields[12])) / (double) sysconf (_SC_CLK_TCK) : 0;
}

double peakRssMb (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0;
}

/** A program started on a home of its own, its log followed as it grows. */
class Run
{
public:
    Run (const std::string& app, const fs::path& home, const std::vector<std::string>& extraEnv)
        : data (home / "config" / "Kobu Studio")
    {
        fs::create_directories (data);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "KOBU_", 5) != 0 && std::strncmp (*e, "HOME=", 5) != 0
                && std::strncmp (*e, "XDG_", 4) != 0)
                env.emplace_back (*e);
        env.push_back ("HOME=" + home.string());
        env.push_back ("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back ("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back ("XDG_CACHE_HOME=" + (home / "cache").string());
        env.push_back ("KOBU_SECOND_INSTANCE=1");
        env.push_back ("KOBU_NO_KEYCHAIN=1");
        env.insert (env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp, argv;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        std::string taskset = "taskset", cores = "-c", list = envOr ("KOBU_BENCH_CPUS", "0-7"), program = app;
        argv = { taskset.data(), cores.data(), list.data(), program.data(), nullptr };
        watch = inotify_init1 (IN_NONBLOCK);
        inotify_add_watch (watch, data.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        started = Clock::now();
        if (posix_spawnp (&pid, "taskset", nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
    }

    ~Run()
    {
        quit();
        if (watch >= 0)
            ::close (watch);
    }

    /** Reads what the log and the data folder added; calls seen with each new line. */
    template <typename Seen> void poll (Seen&& seen)
    {
        char events[4096];
        for (ssize_t n; (n = ::read (watch, events, sizeof (events))) > 0;)
            for (ssize_t at = 0; at < n;)
            {
                const auto* e = reinterpret_cast<const inotify_event*> (events + at);
                if (e->len > 0 && std::strcmp (e->name, "tags.csv") == 0 && (e->mask & IN_MOVED_TO) != 0)
                {
                    std::error_code ec;
                    tagBytes += (double) fs::file_size (data / "tags.csv", ec);
                    ++tagWrites;
                }
                at += (ssize_t) sizeof (inotify_event) + e->len;
            }
        std::ifstream in (data / "diagnostics.log");
        in.seekg (logAt);
        for (std::string line; std::getline (in, line);)
        {
            if (in.eof())
                break; // a line still being written
            logAt = in.tellg();
            seen (line.size() > 21 ? line.substr (21) : line);
        }
    }

    bool alive() const { return pid > 0 && ::kill (pid, 0) == 0 && ! exited(); }
    bool exited() const
    {
        int status = 0;
        return pid <= 0 || ::waitpid (pid, &status, WNOHANG) == pid;
    }

    void quit()
    {
        if (pid <= 0)
            return;
        ::kill (pid, SIGTERM);
        for (int i = 0; i < 200 && ::waitpid (pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        if (::waitpid (pid, nullptr, WNOHANG) == 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        pid = -1;
    }

    /** taskset execs the program in place: its pid is the program's. */
    pid_t program() const { return pid; }

    const fs::path data;
    Clock::time_point started;
    double tagBytes = 0;
    int tagWrites = 0;

private:
    pid_t pid = -1;
    int watch = -1;
    std::streamoff logAt = 0;
};

void rest (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

Figures measure (const std::string& app, const fs::path& library, const fs::path& home)
{
    Figures f;
    fs::remove_all (home);
    {
        // KOBU_AI opens the AI page as a musician would; a build whose
        // KOBU_ANALYZE needs a window of another hook gets one too.
        Run run (app, home, { "KOBU_AI=1", "KOBU_ANALYZE=" + library.string() });
        const std::regex shown (R"(rows shown as they were read .* at most ([0-9.]+) s apart)");
        const std::regex heard (R"(hear pass: ([0-9]+) listened, ([0-9]+) from the cache)");
        std::optional<double> lastPass;
        double quietSince = -1, lastCpu = cpuSeconds (run.program()), lastAt = 0;
        while (run.alive() && seconds (run.started) < 1800)
        {
            run.poll ([&] (const std::string& line) {
                const double t = seconds (run.started);
                std::smatch m;
                if (! f.firstRows && line.find ("analyze: rows shown as they were read") != std::string::npos)
                {
                    f.firstRows = t; // logged when the names end: the first report's own time is in the line
                    if (std::regex_search (line, m, shown))
                        f.readGap = std::stod (m[1]);
                    const auto after = line.find ("the first after ");
                    if (after != std::string::npos)
                        f.firstRows = std::stod (line.substr (after + 16));
                }
                if (! f.names && line.find (" files under ") != std::string::npos && line.rfind ("analyze: ", 0) == 0)
                    f.names = t;
                if (std::regex_search (line, m, heard))
                {
                    f.listened = std::max (f.listened, 0) + std::stoi (m[1]);
                    f.fromCache = std::max (f.fromCache, 0) + std::stoi (m[2]);
                }
                for (const char* pass : { "hear pass: ", "traits pass: measured", "kind pass: ", "maps: ",
                                          "grooves: ", "fx shapes: ", "samples: pack kinds" })
                    if (f.names && line.rfind (pass, 0) == 0)
                        lastPass = t;
            });
            // At rest: under 5 % of a core for 10 s after the names, every pass logged.
            rest (100);
            const double now = seconds (run.started), cpu = cpuSeconds (run.program());
            const double share = (cpu - lastCpu) / std::max (1e-3, now - lastAt);
            lastCpu = cpu;
            lastAt = now;
            if (! f.names || share > 0.05)
                quietSince = -1;
            else if (quietSince < 0)
                quietSince = now;
            if (f.names && lastPass && quietSince >= 0 && now - quietSince > 10.0)
                break;
        }
        f.passes = lastPass;
        // A build that shows no rows before the names end shows them, and its first count, then.
        if (! f.firstRows)
            f.firstRows = f.names;
        if (! f.readGap)
            f.readGap = f.names;
        const double c0 = cpuSeconds (run.program());
        const auto t0 = Clock::now();
        rest (10000);
        f.idleCpu = 100.0 * (cpuSeconds (run.program()) - c0) / seconds (t0);
        f.peakRssMb = peakRssMb (run.program());
        run.poll ([] (const std::string&) {});
        std::error_code ec;
        const auto finalSize = (double) fs::file_size (run.data / "tags.csv", ec);
        f.tagsWrittenX = finalSize > 0 ? run.tagBytes / finalSize : 0;
        f.tagWrites = run.tagWrites;
    }
    {
        Run again (app, home, {});
        while (again.alive() && ! f.firstPaint && seconds (again.started) < 60)
        {
            again.poll ([&] (const std::string& line) {
                if (line.rfind ("window: first paint", 0) == 0)
                    f.firstPaint = seconds (again.started);
            });
            rest (10);
        }
    }
    return f;
}

void report (benchmark::State& state, const std::string& who, const Figures& f)
{
    const auto put = [&] (const char* name, std::optional<double> v) { state.counters[who + name] = v.value_or (-1); };
    put ("first_rows_s", f.firstRows);
    put ("names_s", f.names);
    put ("passes_s", f.passes);
    put ("read_gap_s", f.readGap);
    put ("first_paint_s", f.firstPaint);
    state.counters[who + "tags_written_x"] = f.tagsWrittenX;
    state.counters[who + "tag_writes"] = f.tagWrites;
    state.counters[who + "listened"] = f.listened;
    state.counters[who + "from_cache"] = f.fromCache;
    state.counters[who + "peak_rss_mb"] = f.peakRssMb;
    state.counters[who + "idle_cpu_percent"] = f.idleCpu;
}

void LibraryScale (benchmark::State& state)
{
    char self[4096] {};
    const auto n = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    const auto built = n > 0 ? (fs::path (std::string (self, (size_t) n)).parent_path().parent_path() / "app" / "Kobu Studio").string()
                             : std::string();
    const auto app = envOr ("KOBU_BENCH_APP", built);
    const auto baseline = envOr ("KOBU_BENCH_BASELINE_APP", "");
    const auto root = fs::temp_directory_path() / ("kobu-library-scale-" + std::to_string (::getpid()));
    const auto library = makeLibrary (root);
    for (auto _ : state)
    {
        if (! baseline.empty())
            report (state, "today_", measure (baseline, library, root / "home-today"));
        report (state, "new_", measure (app, library, root / "home-new"));
    }
    std::error_code ec;
    fs::remove_all (root, ec);
}
BENCHMARK (LibraryScale)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
