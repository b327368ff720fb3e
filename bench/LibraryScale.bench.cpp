// A library of 20,000 samples, as a musician's big library looks: links to
// the Debian samples of lmms and hydrogen (installed by scripts/setup) under
// pack-style names ("packs/pack_004_acoustic_kit/Bassloops/techno_synth02_004.ogg"),
// every sound in 22 packs. The program under test (the build's own, or
// KOBU_BENCH_APP) analyzes it with KOBU_ANALYZE on a fresh home, pinned to
// 8 cores with taskset (cores 0-7, or the list KOBU_BENCH_CPUS gives); when KOBU_BENCH_BASELINE_APP names another build (the
// code of today), it is measured the same way in the same run, first.
//
// Read from the program's diagnostics log as its lines arrive, its /proc
// entry, the X server and the data folder:
//   first_rows_s       first rows shown while the names are read ("analyze: rows shown ...")
//   names_s            every name read ("analyze: N files under ...")
//   passes_s           the last line of a background pass once the program rests
//   read_gap_s         longest time between two counts on the AI page
//   count_still_s      longest time the count on the AI page stood still
//                      (copies of a sound waiting on its first reading)
//   tags_written_x     bytes moved onto tags.csv during the analysis / its final size
//   listened, from_cache  the hear pass's own counts
//   peak_rss_mb        VmHWM once every pass is done
//   menu_busy_p95_ms   the Settings menu of the main window, from a click on
//                      its title to its list mapped, once a second during the
//                      analysis (X test events; the analysis runs with no
//                      other window, which would hold the list back a moment)
//   menu_rest_p95_ms   the same, 20 times once every pass is done
//   first_paint_s      the next start with every row: spawn to "window: first paint"
//   restart_pass_cpu_s processor seconds the passes' threads spent on that
//                      start, nothing changed (their log lines go to stderr)
//   restart_tag_writes tags.csv written by that start (0: it found the table
//                      as the analysis left it)
//   menu_settings_p95_ms the Settings menu, 20 times, on a start with the
//                      SAMPLES page open and every row in its table
//   menu_settings_median_ms their median
//   menu_settings_wm_p95_ms, menu_settings_wm_median_ms the same under a window
//                      manager (openbox, started on the run's display for that
//                      start; -1 without it)
//   first_paint_settings_s that start's first paint
//   idle_clock_percent share of one core over 20 s at rest on that start (the
//                      internal clock: no sound server), 10 s after its first paint
//   idle_device_percent the same on a start with a PulseAudio null sink, when
//                      pulseaudio is there (-1 when not)
//   idle_device_sound_percent  of that, the device's threads: the framework's
//                      ALSA thread (which also runs the engine's render of
//                      each block) and the PulseAudio plugin's ("threaded-ml"),
//                      serving the two streams at the device's block rate
// The threads that woke at rest, with their processor time, go to stderr.
//
//   xvfb-run -a build/bench/bench_engine --benchmark_filter=LibraryScale
//   KOBU_BENCH_BASELINE_APP=/path/to/today/app/"Kobu Studio" xvfb-run -a ...
// KOBU_BENCH_FILES makes a smaller library, for a quick look.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if KOBU_BENCH_XTEST
    #include <X11/Xatom.h>
    #include <X11/Xlib.h>
    #include <X11/Xutil.h>
    #include <X11/extensions/XTest.h>
    #include <X11/keysym.h>
#endif

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCopies = 22;

std::string envOr (const char* name, const std::string& fallback)
{
    const char* v = std::getenv (name);
    return v != nullptr && *v != 0 ? std::string (v) : fallback;
}

/** The library's size: 20,000 files, or KOBU_BENCH_FILES for a quicker look. */
int libraryFiles() { return std::max (1, std::atoi (envOr ("KOBU_BENCH_FILES", "20000").c_str())); }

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
    const int kFiles = libraryFiles();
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

/** The menu's times on one start: their 95th percentile and their median. */
struct MenuTimes
{
    std::optional<double> p95, median;
};

struct Figures
{
    std::optional<double> firstRows, names, passes, readGap, countStill, firstPaint, menuBusyP95, menuRestP95, idleDevice, idleDeviceSound,
        firstPaintSettings;
    MenuTimes menuSettings, menuSettingsWm;
    double tagsWrittenX = 0, peakRssMb = 0, idleClock = -1, restartPassCpu = -1;
    int listened = -1, fromCache = -1, tagWrites = 0, menuBusyCount = 0, restartTagWrites = -1;
};

double seconds (Clock::time_point from) { return std::chrono::duration<double> (Clock::now() - from).count(); }

void rest (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }

/** The fields of a /proc stat file after the command's closing parenthesis
    (the state first); empty when it cannot be read. */
std::vector<std::string> statFields (const fs::path& stat, std::string* command = nullptr)
{
    std::ifstream in (stat);
    std::string text ((std::istreambuf_iterator<char> (in)), {});
    const auto open = text.find ('('), close = text.rfind (')');
    if (open == std::string::npos || close == std::string::npos || close + 2 > text.size())
        return {};
    if (command != nullptr)
        *command = text.substr (open + 1, close - open - 1);
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr (close + 2))
        if (c == ' ' || c == '\n')
            fields.push_back (std::exchange (field, {}));
        else
            field += c;
    return fields;
}

/** Processor seconds (user and system) in a stat file's fields. */
double statSeconds (const std::vector<std::string>& fields)
{
    return fields.size() > 13 ? (std::stod (fields[11]) + std::stod (fields[12])) / (double) sysconf (_SC_CLK_TCK) : 0;
}

/** The process's processor seconds so far (user and system). */
double cpuSeconds (pid_t pid) { return statSeconds (statFields ("/proc/" + std::to_string (pid) + "/stat")); }

/** Each thread's processor seconds, by thread id, with its name. */
std::map<std::string, std::pair<std::string, double>> threadSeconds (pid_t pid)
{
    std::map<std::string, std::pair<std::string, double>> out;
    std::error_code ec;
    for (fs::directory_iterator it ("/proc/" + std::to_string (pid) + "/task", ec), end; ! ec && it != end; it.increment (ec))
    {
        std::string name;
        const auto fields = statFields (it->path() / "stat", &name);
        if (! fields.empty())
            out[it->path().filename().string()] = { name, statSeconds (fields) };
    }
    return out;
}

/** The processor seconds the library's passes spent in a run: the most each
    pass thread was seen to have used, summed (a thread that ended keeps what
    it was last seen with). Looked at every 100 ms. */
struct PassWork
{
    std::map<std::string, double> byThread;
    void look (pid_t pid)
    {
        for (const auto& [tid, named] : threadSeconds (pid))
            if (named.first.rfind ("kobu-", 0) == 0 && named.first.find ("pas") != std::string::npos)
                byThread[tid] = std::max (byThread[tid], named.second);
    }
    double seconds() const
    {
        double sum = 0;
        for (const auto& [tid, used] : byThread)
            sum += used;
        return sum;
    }
};

double peakRssMb (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;
    return 0;
}

/** The value at a share of the sorted times (the nearest rank), none of none. */
std::optional<double> percentile (std::vector<double> v, double share)
{
    if (v.empty())
        return std::nullopt;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, (size_t) std::max (1.0, std::ceil (share * (double) v.size())) - 1)];
}

std::optional<double> percentile95 (const std::vector<double>& v) { return percentile (v, 0.95); }


/** The share of one core the program used over `ms`, and each thread that
    used any of it, told on stderr under `label`. */
double idlePercent (pid_t pid, int ms, const std::string& label, double* soundShare = nullptr)
{
    const auto before = threadSeconds (pid);
    const double c0 = cpuSeconds (pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    const double share = 100.0 * (cpuSeconds (pid) - c0) / seconds (t0);
    std::map<std::string, double> byName;
    for (const auto& [tid, named] : threadSeconds (pid))
    {
        const auto was = before.find (tid);
        const double used = named.second - (was != before.end() ? was->second.second : 0.0);
        if (used > 0)
            byName[named.first] += used;
    }
    std::vector<std::pair<double, std::string>> busiest;
    for (const auto& [name, used] : byName)
        busiest.emplace_back (used, name);
    std::sort (busiest.rbegin(), busiest.rend());
    std::fprintf (stderr, "LibraryScale %s: %.2f %% of a core;", label.c_str(), share);
    for (const auto& [used, name] : busiest)
        std::fprintf (stderr, " %s %.2f %%", name.c_str(), 100.0 * used / ((double) ms / 1000.0));
    std::fprintf (stderr, "\n");
    if (soundShare != nullptr)
    {
        *soundShare = 0;
        for (const auto& [used, name] : busiest)
            if (name == "JUCE ALSA" || name == "threaded-ml")
                *soundShare += 100.0 * used / ((double) ms / 1000.0);
    }
    return share;
}

#if KOBU_BENCH_XTEST
/** Clicks the Settings title of a program's main window and times its list
    to its mapping, with X test events on a connection of its own. */
class MenuProbe
{
public:
    MenuProbe() : display (XOpenDisplay (nullptr))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (display != nullptr && ! XTestQueryExtension (display, &event, &error, &major, &minor))
        {
            XCloseDisplay (display);
            display = nullptr;
        }
        if (display != nullptr)
            XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    }
    ~MenuProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
    MenuProbe (const MenuProbe&) = delete;
    MenuProbe& operator= (const MenuProbe&) = delete;

    /** Milliseconds from the click to the list's map, the list then closed
        with Escape; nothing when there is no main window or no list came in 3 s. */
    std::optional<double> open (pid_t pid)
    {
        if (display == nullptr)
            return std::nullopt;
        const Window main = mainWindow (pid);
        if (main == 0)
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, main, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        drain();
        // The Settings title: after "File", in the 24-pixel bar at the top.
        XTestFakeMotionEvent (display, -1, x + kSettingsX, y + 12, 0);
        XSync (display, False);
        rest (50);
        drain();
        grab (before, x, y, 600, 500);
        const auto clicked = Clock::now();
        XTestFakeButtonEvent (display, 1, True, 0);
        XTestFakeButtonEvent (display, 1, False, 0);
        XFlush (display);
        const Window menu = awaitEvent (MapNotify, 3000, true);
        if (menu == 0)
            return std::nullopt;
        // Open when its list is drawn: most of its place on the screen no longer
        // shows what lay there before the click.
        XWindowAttributes a {};
        int mx = 0, my = 0;
        if (! XGetWindowAttributes (display, menu, &a)
            || ! XTranslateCoordinates (display, menu, DefaultRootWindow (display), 0, 0, &mx, &my, &child))
            return std::nullopt;
        const int w = std::min (a.width, before.w - (mx - before.x)), h = std::min (a.height, before.h - (my - before.y));
        for (const auto until = clicked + std::chrono::seconds (3); Clock::now() < until; rest (1))
            if (w <= 0 || h <= 0 || changedShare (mx, my, w, h) > 0.5)
                break;
        const double ms = 1000.0 * seconds (clicked);
        rest (30);
        const KeyCode escape = XKeysymToKeycode (display, XK_Escape);
        XTestFakeKeyEvent (display, escape, True, 0);
        XTestFakeKeyEvent (display, escape, False, 0);
        XFlush (display);
        if (awaitEvent (UnmapNotify, 2000, false) == 0)
        {
            // Closed by a second click on its title.
            XTestFakeButtonEvent (display, 1, True, 0);
            XTestFakeButtonEvent (display, 1, False, 0);
            XFlush (display);
            awaitEvent (UnmapNotify, 2000, false);
        }
        // The pointer off the bar, on the main window's empty lower corner.
        XTestFakeMotionEvent (display, -1, x + 4, y + 200, 0);
        XFlush (display);
        return ms;
    }

private:
    static constexpr int kSettingsX = 76;

    /** The screen's pixels in a rectangle, as they were when grabbed. */
    struct Pixels
    {
        int x = 0, y = 0, w = 0, h = 0;
        std::vector<unsigned long> at;
    } before;

    void grab (Pixels& into, int x, int y, int w, int h)
    {
        into = { x, y, 0, 0, {} };
        XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return;
        into.w = w;
        into.h = h;
        into.at.resize ((size_t) (w * h));
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                into.at[(size_t) (j * w + i)] = XGetPixel (image, i, j);
        XDestroyImage (image);
    }

    /** The share of a rectangle of the screen whose pixels differ from the grab before the click. */
    double changedShare (int x, int y, int w, int h)
    {
        XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
        if (image == nullptr)
            return 0;
        int changed = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                changed += XGetPixel (image, i, j) != before.at[(size_t) ((y - before.y + j) * before.w + (x - before.x + i))];
        XDestroyImage (image);
        return (double) changed / (double) (w * h);
    }

    /** WM_NAME, which the framework writes as UTF8_STRING (XFetchName reads STRING only). */
    std::string nameOf (Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string out;
        if (XGetWindowProperty (display, w, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &items, &after, &data)
                == Success
            && data != nullptr)
        {
            if (format == 8)
                out.assign (reinterpret_cast<const char*> (data), items);
            XFree (data);
        }
        return out;
    }

    Window mainWindow (pid_t pid)
    {
        const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
        return pidAtom == None ? 0 : mainWindowUnder (DefaultRootWindow (display), pidAtom, pid, 0);
    }

    /** The program's main window among a window's children, or theirs: a
        window manager holds each top-level window in a frame of its own. */
    Window mainWindowUnder (Window under, Atom pidAtom, pid_t pid, int depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (! XQueryTree (display, under, &root, &parent, &children, &count))
            return 0;
        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes a {};
            if (! XGetWindowAttributes (display, children[i], &a) || a.map_state != IsViewable)
                continue;
            if (depth < 2)
                found = mainWindowUnder (children[i], pidAtom, pid, depth + 1);
            if (found != 0)
                break;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                    &after, &data)
                    == Success
                && data != nullptr)
            {
                if (items == 1 && (pid_t) *reinterpret_cast<unsigned long*> (data) == pid
                    && nameOf (children[i]) == "Kobu Studio")
                    found = children[i];
                XFree (data);
            }
        }
        if (children != nullptr)
            XFree (children);
        return found;
    }

    void drain()
    {
        XSync (display, False);
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
        }
    }

    /** The window of the first event of that type (a list's, when named is
        set) within ms, or 0. */
    Window awaitEvent (int type, int ms, bool named)
    {
        const auto until = Clock::now() + std::chrono::milliseconds (ms);
        while (Clock::now() < until)
        {
            while (XPending (display) > 0)
            {
                XEvent e;
                XNextEvent (display, &e);
                if (e.type == type)
                {
                    const Window w = type == MapNotify ? e.xmap.window : e.xunmap.window;
                    if (! named || nameOf (w) == "menu")
                        return w;
                }
            }
            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            ::poll (&fd, 1, 5);
        }
        return 0;
    }

    Display* display = nullptr;
};

#else
/** Built without X test events: the menu goes untimed (its figures print -1). */
class MenuProbe
{
public:
    std::optional<double> open (pid_t) { return std::nullopt; }
};
#endif

/** Ends a helper the run started (a sound server, a window manager) and
    waits for it; nothing when it is not running. */
void endHelper (pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill (pid, SIGTERM);
    ::waitpid (pid, nullptr, 0);
    pid = -1;
}

/** A PulseAudio server of the run's own with one null sink (paced like a
    card), or none when pulseaudio is missing or does not start. */
class NullSink
{
public:
    explicit NullSink (const fs::path& folder) : dir (folder)
    {
        fs::create_directories (dir);
        std::ofstream (dir / "client.conf") << "autospawn = no\n";
        std::ofstream (dir / "server.pa") << "load-module module-null-sink sink_name=kobu_bench rate=48000 channels=2\n"
                                          << "load-module module-native-protocol-unix socket=" << (dir / "native").string()
                                          << " auth-anonymous=1\nset-default-sink kobu_bench\n";
        env = { "PULSE_SERVER=unix:" + (dir / "native").string(), "PULSE_RUNTIME_PATH=" + (dir / "runtime").string(),
                "PULSE_STATE_PATH=" + (dir / "state").string(), "PULSE_CLIENTCONFIG=" + (dir / "client.conf").string(),
                "PULSE_COOKIE=" + (dir / "cookie").string() };
        std::vector<std::string> args { "pulseaudio", "-n", "-F", (dir / "server.pa").string(), "--daemonize=no",
                                        "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-module-loading",
                                        "--log-target=file:" + (dir / "server.log").string() };
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        std::vector<std::string> all;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "PULSE_", 6) != 0)
                all.emplace_back (*e);
        all.insert (all.end(), env.begin(), env.end());
        for (auto& e : all)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        if (posix_spawnp (&pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        for (int i = 0; pid > 0 && i < 100 && ! fs::exists (dir / "native"); ++i)
            rest (100);
        if (pid > 0 && ! fs::exists (dir / "native"))
            stop();
    }
    ~NullSink() { stop(); }
    NullSink (const NullSink&) = delete;
    NullSink& operator= (const NullSink&) = delete;

    bool running() const { return pid > 0; }
    /** What a client needs to reach this server and no other. */
    std::vector<std::string> env;

private:
    void stop() { endHelper (pid); }

    fs::path dir;
    pid_t pid = -1;
};

/** openbox on the run's display while it lasts, once it has taken the
    display on; not running where openbox is missing or does not come up. */
class WindowManager
{
public:
    WindowManager()
    {
        std::string program = "openbox", flag = "--sm-disable";
        char* argv[] = { program.data(), flag.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawnp (&pid, "openbox", &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        for (int i = 0; pid > 0 && i < 300 && ! managed(); ++i)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                pid = -1;
            rest (100);
        }
        if (pid > 0 && ! managed())
            stop();
    }
    ~WindowManager() { stop(); }
    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;

    bool running() const { return pid > 0; }

private:
    /** The root names the manager's window once it has the display. */
    static bool managed()
    {
   #if KOBU_BENCH_XTEST
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        const Atom check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool named = check != None
                        && XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW, &type,
                                               &format, &items, &after, &data)
                               == Success
                        && items == 1;
        if (data != nullptr)
            XFree (data);
        XCloseDisplay (display);
        return named;
   #else
        return false;
   #endif
    }

    void stop() { endHelper (pid); }

    pid_t pid = -1;
};

/** A program started on a home of its own, its log followed from where it
    stood at the start, as it grows. */
class Run
{
public:
    Run (const std::string& app, const fs::path& home, const std::vector<std::string>& extraEnv)
        : data (home / "config" / "Kobu Studio")
    {
        fs::create_directories (data);
        std::error_code ec;
        logAt = (std::streamoff) fs::file_size (data / "diagnostics.log", ec);
        if (ec)
            logAt = 0;
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "KOBU_", 5) != 0 && std::strncmp (*e, "HOME=", 5) != 0
                && std::strncmp (*e, "XDG_", 4) != 0 && std::strncmp (*e, "PULSE_", 6) != 0)
                env.emplace_back (*e);
        env.push_back ("HOME=" + home.string());
        env.push_back ("XDG_CONFIG_HOME=" + (home / "config").string());
        env.push_back ("XDG_DATA_HOME=" + (home / "data").string());
        env.push_back ("XDG_CACHE_HOME=" + (home / "cache").string());
        env.push_back ("XDG_RUNTIME_DIR=" + (home / "runtime").string());
        fs::create_directories (home / "runtime");
        fs::permissions (home / "runtime", fs::perms::owner_all, ec);
        env.push_back ("KOBU_SECOND_INSTANCE=1");
        env.push_back ("KOBU_NO_KEYCHAIN=1");
        env.insert (env.end(), extraEnv.begin(), extraEnv.end());
        // With no server named, no client may find one of the desktop's: the internal clock.
        if (std::none_of (extraEnv.begin(), extraEnv.end(), [] (const std::string& e) { return e.rfind ("PULSE_SERVER=", 0) == 0; }))
            env.push_back ("PULSE_SERVER=unix:" + (home / "no-server").string());
        std::vector<char*> envp, argv;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        std::string taskset = "taskset", cores = "-c", list = envOr ("KOBU_BENCH_CPUS", "0-7"), program = app;
        argv = { taskset.data(), cores.data(), list.data(), program.data(), nullptr };
        {
            struct stat was {};
            // Only this run's lines: a start on a home used before begins at the log's end.
            if (::stat ((data / "diagnostics.log").c_str(), &was) == 0)
            {
                logInode = was.st_ino;
                logAt = (std::streamoff) was.st_size;
            }
        }
        // Each table is written to tags.csv.writing and moved over tags.csv:
        // its size is read at once, on a thread of its own, before the next.
        watch = inotify_init1 (IN_NONBLOCK);
        inotify_add_watch (watch, data.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        watcher = std::thread ([this] { watchTags(); });
        // What the program and its sound libraries print goes to a file in its home.
        const auto output = (home / "output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        started = Clock::now();
        if (posix_spawnp (&pid, "taskset", &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~Run()
    {
        quit();
        watching = false;
        if (watcher.joinable())
            watcher.join();
        if (watch >= 0)
            ::close (watch);
    }

    /** Reads what the log added; calls seen with each new line. */
    template <typename Seen> void poll (Seen&& seen)
    {
        // A log past its size limit is moved aside and begun anew: the rest of
        // the old one is read from where it went, then the new one from its start.
        struct stat now {};
        if (::stat ((data / "diagnostics.log").c_str(), &now) == 0)
        {
            if (logInode != 0 && now.st_ino != logInode)
            {
                readLines (data / "diagnostics-previous.log", logAt, seen);
                logAt = 0;
            }
            logInode = now.st_ino;
        }
        readLines (data / "diagnostics.log", logAt, seen);
    }

    /** Each tags.csv written so far, by its file's inode, with its size. */
    std::pair<int, double> tagsWritten()
    {
        std::lock_guard<std::mutex> hold (tagsLock);
        double bytes = 0;
        for (const auto& [inode, size] : tagFiles)
            bytes += size;
        return { (int) tagFiles.size(), bytes };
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

private:
    void watchTags()
    {
        char events[4096];
        while (watching)
        {
            pollfd fd { watch, POLLIN, 0 };
            if (::poll (&fd, 1, 100) <= 0)
                continue;
            for (ssize_t n; (n = ::read (watch, events, sizeof (events))) > 0;)
                for (ssize_t at = 0; at < n;)
                {
                    const auto* e = reinterpret_cast<const inotify_event*> (events + at);
                    const bool closed = e->len > 0 && std::strcmp (e->name, "tags.csv.writing") == 0 && (e->mask & IN_CLOSE_WRITE) != 0;
                    const bool moved = e->len > 0 && std::strcmp (e->name, "tags.csv") == 0 && (e->mask & IN_MOVED_TO) != 0;
                    struct stat file {};
                    if ((closed && ::stat ((data / "tags.csv.writing").c_str(), &file) == 0)
                        || ((closed || moved) && ::stat ((data / "tags.csv").c_str(), &file) == 0))
                    {
                        std::lock_guard<std::mutex> hold (tagsLock);
                        tagFiles[file.st_ino] = (double) file.st_size;
                    }
                    at += (ssize_t) sizeof (inotify_event) + e->len;
                }
        }
    }

    template <typename Seen> static void readLines (const fs::path& file, std::streamoff& at, Seen&& seen)
    {
        std::ifstream in (file);
        in.seekg (at);
        for (std::string line; std::getline (in, line);)
        {
            if (in.eof())
                break; // a line still being written
            at = in.tellg();
            seen (line.size() > 21 ? line.substr (21) : line);
        }
    }

    pid_t pid = -1;
    int watch = -1;
    std::atomic<bool> watching { true };
    std::thread watcher;
    std::mutex tagsLock;
    std::map<ino_t, double> tagFiles;
    std::streamoff logAt = 0;
    ino_t logInode = 0;
};

/** Waits until the program has used under 10 % of a core over the last 3 s
    and `more`, asked every 100 ms, holds; at most `limitS` seconds from its start. */
template <typename More> void awaitRest (Run& run, double limitS, More&& more)
{
    std::vector<std::pair<double, double>> samples; // (time, processor seconds)
    while (run.alive() && seconds (run.started) < limitS)
    {
        rest (100);
        const double now = seconds (run.started);
        samples.emplace_back (now, cpuSeconds (run.program()));
        const auto from = std::find_if (samples.begin(), samples.end(), [now] (const auto& s) { return s.first >= now - 3.0; });
        const bool quiet = from != samples.begin() && from != samples.end()
                        && (samples.back().second - std::prev (from)->second) / (now - std::prev (from)->first) < 0.10;
        // more reads the log and probes the menu: it is asked every round.
        const bool ready = more (now);
        if (quiet && ready)
            return;
    }
}

/** One analysis of the library on a fresh home. With the AI page shown, as a
    musician watching it counts, the names, passes, tags.csv and memory are
    measured into f; with no other window of the program shown, the Settings
    menu of the main window is timed once a second meanwhile and 20 times
    once every pass is done. */
void analyze (Figures& f, const std::string& app, const fs::path& library, const fs::path& home, bool page)
{
    fs::remove_all (home);
    MenuProbe probe;
    std::vector<std::string> env { "KOBU_ANALYZE=" + library.string() };
    if (page)
        env.push_back ("KOBU_AI=1");
    Run run (app, home, env);
    const std::regex shown (R"(rows shown as they were read .* at most ([0-9.]+) s apart)");
    const std::regex still (R"(the count still for at most ([0-9.]+) s)");
    const std::regex heard (R"(hear pass: ([0-9]+) listened, ([0-9]+) from the cache)");
    std::optional<double> lastPass, names;
    std::vector<double> busy;
    double nextProbe = 2.0;
    const auto read = [&] (const std::string& line) {
        const double t = seconds (run.started);
        if (! names && line.find (" files under ") != std::string::npos && line.rfind ("analyze: ", 0) == 0)
            names = t;
        for (const char* pass : { "hear pass: ", "traits pass: measured", "kind pass: ", "maps: ", "grooves: ",
                                  "fx shapes: ", "samples: pack kinds" })
            if (names && line.rfind (pass, 0) == 0)
                lastPass = t;
        if (! page)
            return;
        std::smatch m;
        if (! f.firstRows && line.find ("analyze: rows shown as they were read") != std::string::npos)
        {
            f.firstRows = t; // logged when the names end: the first report's own time is in the line
            if (std::regex_search (line, m, shown))
                f.readGap = std::stod (m[1]);
            if (std::regex_search (line, m, still))
                f.countStill = std::stod (m[1]);
            const auto after = line.find ("the first after ");
            if (after != std::string::npos)
                f.firstRows = std::stod (line.substr (after + 16));
        }
        if (std::regex_search (line, m, heard))
        {
            f.listened = std::max (f.listened, 0) + std::stoi (m[1]);
            f.fromCache = std::max (f.fromCache, 0) + std::stoi (m[2]);
        }
    };
    // Every pass logged, and 5 s with no new pass line, the program quiet.
    awaitRest (run, 1800, [&] (double now) {
        run.poll (read);
        if (! page && now >= nextProbe)
        {
            if (const auto ms = probe.open (run.program()))
                busy.push_back (*ms);
            nextProbe = seconds (run.started) + 1.0;
        }
        return names && lastPass && now - *lastPass > 5.0;
    });
    run.poll (read);
    if (! page)
    {
        f.menuBusyP95 = percentile95 (busy);
        f.menuBusyCount = (int) busy.size();
        std::vector<double> still;
        for (int i = 0; i < 20; ++i)
            if (const auto ms = probe.open (run.program()))
            {
                still.push_back (*ms);
                rest (300);
            }
        f.menuRestP95 = percentile95 (still);
        return;
    }
    f.names = names;
    f.passes = lastPass;
    // A build that shows no rows before the names end shows them, and its first count, then.
    if (! f.firstRows)
        f.firstRows = f.names;
    if (! f.readGap)
        f.readGap = f.names;
    f.peakRssMb = peakRssMb (run.program());
    std::error_code ec;
    const auto finalSize = (double) fs::file_size (run.data / "tags.csv", ec);
    const auto [writes, bytes] = run.tagsWritten();
    f.tagsWrittenX = finalSize > 0 ? bytes / finalSize : 0;
    f.tagWrites = writes;
}

/** A start with the SAMPLES page open, every row in its table: the main
    window's Settings menu, 20 times once the program rests; the start's
    first paint into firstPaint. */
MenuTimes menuBesideSettings (const std::string& app, const fs::path& home, std::optional<double>& firstPaint)
{
    MenuProbe probe;
    Run open (app, home, { "KOBU_SETTINGS=10" });
    while (open.alive() && ! firstPaint && seconds (open.started) < 60)
    {
        open.poll ([&] (const std::string& line) {
            if (line.rfind ("window: first paint", 0) == 0)
                firstPaint = seconds (open.started);
        });
        rest (5);
    }
    rest (5000);
    awaitRest (open, 120, [] (double) { return true; });
    std::vector<double> times;
    for (int i = 0; i < 20 && open.alive(); ++i)
        if (const auto ms = probe.open (open.program()))
        {
            times.push_back (*ms);
            rest (300);
        }
    return { percentile95 (times), percentile (times, 0.5) };
}

Figures measure (const std::string& app, const fs::path& library, const fs::path& home, NullSink* sink)
{
    Figures f;
    analyze (f, app, library, home, true);
    analyze (f, app, library, home.string() + "-menu", false);
    fs::remove_all (home.string() + "-menu");
    {
        // The next start, nothing changed: the first paint, the passes' work
        // (their log lines to stderr), then the program left alone on the internal clock.
        Run again (app, home, {});
        PassWork work;
        const auto passLine = [&] (const std::string& line) {
            if (line.rfind ("window: first paint", 0) == 0 && ! f.firstPaint)
                f.firstPaint = seconds (again.started);
            for (const char* pass : { "hear pass: ", "traits pass: ", "kind pass: ", "maps: ", "grooves: ", "fx shapes: " })
                if (line.rfind (pass, 0) == 0)
                    std::fprintf (stderr, "LibraryScale restart: %s\n", line.c_str());
        };
        while (again.alive() && ! f.firstPaint && seconds (again.started) < 60)
        {
            again.poll (passLine);
            rest (5);
        }
        for (const auto until = Clock::now() + std::chrono::seconds (10); again.alive() && Clock::now() < until; rest (100))
            work.look (again.program());
        awaitRest (again, 120, [&] (double) {
            work.look (again.program());
            again.poll (passLine);
            return true;
        });
        again.poll (passLine);
        f.restartPassCpu = work.seconds();
        f.restartTagWrites = again.tagsWritten().first;
        if (again.alive())
            f.idleClock = idlePercent (again.program(), 20000, home.filename().string() + " at rest, internal clock");
    }
    f.menuSettings = menuBesideSettings (app, home, f.firstPaintSettings);
    {
        WindowManager manager;
        std::optional<double> paint;
        if (manager.running())
            f.menuSettingsWm = menuBesideSettings (app, home, paint);
    }
    if (sink != nullptr && sink->running())
    {
        Run device (app, home, sink->env);
        bool open = false;
        while (device.alive() && ! open && seconds (device.started) < 60)
        {
            device.poll ([&] (const std::string& line) { open = open || line.rfind ("window: first paint", 0) == 0; });
            rest (20);
        }
        rest (10000);
        awaitRest (device, 120, [] (double) { return true; });
        if (device.alive())
        {
            double sound = 0;
            f.idleDevice = idlePercent (device.program(), 20000, home.filename().string() + " at rest, null sink", &sound);
            f.idleDeviceSound = sound;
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
    put ("count_still_s", f.countStill);
    put ("first_paint_s", f.firstPaint);
    put ("menu_busy_p95_ms", f.menuBusyP95);
    put ("menu_rest_p95_ms", f.menuRestP95);
    put ("menu_settings_p95_ms", f.menuSettings.p95);
    put ("menu_settings_median_ms", f.menuSettings.median);
    put ("menu_settings_wm_p95_ms", f.menuSettingsWm.p95);
    put ("menu_settings_wm_median_ms", f.menuSettingsWm.median);
    put ("first_paint_settings_s", f.firstPaintSettings);
    state.counters[who + "restart_pass_cpu_s"] = f.restartPassCpu;
    state.counters[who + "restart_tag_writes"] = f.restartTagWrites;
    put ("idle_device_percent", f.idleDevice);
    put ("idle_device_sound_percent", f.idleDeviceSound);
    state.counters[who + "menu_busy_probes"] = f.menuBusyCount;
    state.counters[who + "tags_written_x"] = f.tagsWrittenX;
    state.counters[who + "tag_writes"] = f.tagWrites;
    state.counters[who + "listened"] = f.listened;
    state.counters[who + "from_cache"] = f.fromCache;
    state.counters[who + "peak_rss_mb"] = f.peakRssMb;
    state.counters[who + "idle_clock_percent"] = f.idleClock;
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
    NullSink sink (root / "pulse");
    for (auto _ : state)
    {
        if (! baseline.empty())
            report (state, "today_", measure (baseline, library, root / "home-today", &sink));
        report (state, "new_", measure (app, library, root / "home-new", &sink));
    }
    std::error_code ec;
    fs::remove_all (root, ec);
}
BENCHMARK (LibraryScale)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
