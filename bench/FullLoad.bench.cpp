// The whole engine as a musician loads it: all 24 strips looping 44.1 kHz and
// 48 kHz samples (converted to the device rate when loaded), stretched to the
// project tempo on the spectral engine, two inserts each, the master chain
// on, the stretcher worker running. 20 s of 48 kHz audio per case, at 64, 128,
// 256 and 512 frames, rendered strip after strip and on the render threads (as many
// as the process's processor mask allows, so `taskset` sizes them). Three
// modes: rendered (0), where the stretcher worker's render threads replace
// each live loop with its rendered copy and timing starts once every strip
// plays its copy; live (1), where no loop is pre-rendered and every strip
// stretches in the audio callback, the heaviest steady load; and ahead (2),
// where no loop is pre-rendered and the stream threads stretch every strip
// ahead, the callback only reading their rings.
// The engine is prepared as the device host prepares it for a device of that
// block size. Reports the mean, p99 and p99.9 of a block's wall time as a
// share of the block's duration, the share of the strips the render workers
// took (the rest the audio thread did), the render workers' processor time, the stretcher
// worker's (in cores: its provisioning, render and stream threads, and apart
// the stream threads and the provisioning thread) and the ahead rings'
// underruns.
// Blocks are paced like a device's callbacks, so the serial cases, which
// cannot keep up, run back to back.
// The load cases (busy above 0) play the ahead mode for 60 s beside that many
// busy processes (spinning, on the processors the benchmark may use: 16
// beside `taskset -c 0-7` is twice the cores), with the audio thread asking
// for real-time scheduling (rt 1) or not (rt 0, as where the system refuses
// it), and report the ahead rings' underruns per minute and the scheduling
// the stream threads got: ahead_realtime, ahead_priority and ahead_nice.
// deviceLoad plays the 2x load case through the program's device host on a
// real device (see it below; bench/device_load.sh runs it).
#include "BenchSupport.h"

#include "kobu/AudioHost.h"
#include "kobu/Engine.h"
#include "kobu/Rig.h"
#include "kobu/SampleData.h"
#include "kobu/SampleLoader.h"
#include "kobu/SampleVoice.h"
#include "kobu/StretchWorker.h"
#include "kobu/StripRenderPool.h"
#include "kobu/threads/EveryCore.h"
#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;

std::shared_ptr<const kobu::SampleData> loop (int k, float rate)
{
    const int frames = (int) (rate * 2.4f); // one bar at 100 BPM, played at 120
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int f = 0; f < frames; ++f)
    {
        const double t = (double) f / rate;
        const double hit = std::fmod (t, 0.6);
        l[(size_t) f] = (float) (0.3 * std::sin (2.0 * M_PI * (90.0 + 17.0 * k) * t) * std::exp (-6.0 * hit)
                                 + 0.05 * std::sin (2.0 * M_PI * 2300.0 * t));
        r[(size_t) f] = (float) (0.25 * std::sin (2.0 * M_PI * (130.0 + 11.0 * k) * t) * std::exp (-4.0 * hit));
    }
    auto s = std::make_shared<const kobu::SampleData> ("loop", "/loop.wav", std::move (l), std::move (r), rate);
    return kobu::sampleAtRate (std::move (s), kRate);
}

double cpuSeconds (clockid_t clock)
{
    timespec ts {};
    clock_gettime (clock, &ts);
    return (double) ts.tv_sec + 1e-9 * (double) ts.tv_nsec;
}

// Processor time of this process's threads whose names begin with `prefix`
// (the stretcher worker's threads are named by what they do).
double namedThreadsCpuSeconds (const std::string& prefix)
{
    double ticks = 0.0;
    DIR* tasks = opendir ("/proc/self/task");
    if (tasks == nullptr)
        return 0.0;
    while (const dirent* e = readdir (tasks))
    {
        if (e->d_name[0] == '.')
            continue;
        const std::string dir = std::string ("/proc/self/task/") + e->d_name;
        std::string name;
        std::getline (std::ifstream (dir + "/comm"), name);
        if (name.rfind (prefix, 0) != 0)
            continue;
        std::string stat;
        std::getline (std::ifstream (dir + "/stat"), stat);
        // The fields after the name in parentheses: utime and stime are the 12th and 13th.
        std::istringstream rest (stat.substr (std::min (stat.size(), stat.rfind (')') + 2)));
        std::string field;
        for (int i = 0; i < 11 && rest >> field; ++i) {}
        double user = 0.0, system = 0.0;
        rest >> user >> system;
        ticks += user + system;
    }
    closedir (tasks);
    return ticks / (double) sysconf (_SC_CLK_TCK);
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const auto i = (size_t) std::min<double> ((double) v.size() - 1.0, std::ceil (p * (double) v.size()) - 1.0);
    return v[i];
}

// Every strip loops a sample with two inserts, the master chain on; live:
// no loop is pre-rendered. Registered with the worker when one is given
// (a rig's strips are registered already).
void loadStrips (kobu::Engine& engine, bool live, kobu::StretchWorker* worker)
{
    engine.master.clipOn = true;
    engine.master.compOn = true;
    engine.master.limitOn = true;
    for (int i = 0; i < kobu::Engine::kStrips; ++i)
    {
        auto& ps = engine.strip (i);
        kobu::bench::loopAtHundredBpm (ps);
        ps.fx.setKind (0, kobu::FxComp);
        ps.fx.setKind (1, i % 2 == 0 ? kobu::FxEq8 : kobu::FxPhaser);
        ps.sampleRing.push (loop (i, i % 2 == 0 ? 44100.0f : 48000.0f));
        ps.preRenderAllowed = ! live;
        if (worker != nullptr)
            worker->registerPlayer (&ps);
    }
}

void launchEveryStrip (kobu::Engine& engine)
{
    for (int i = 0; i < kobu::Engine::kStrips; ++i)
    {
        kobu::StripCommand start;
        start.kind = kobu::StripCommand::Start;
        engine.strip (i).commands.tryPush (start);
    }
}

// Processes that only spin, as a build or a browser beside the program
// loads the machine; they inherit the benchmark's processor mask and are
// killed when the case ends.
struct BusyProcesses
{
    explicit BusyProcesses (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const pid_t pid = fork();
            if (pid == 0)
                for (volatile unsigned spin = 0;; spin = spin + 1) {}
            if (pid > 0)
                pids.push_back (pid);
        }
    }
    ~BusyProcesses()
    {
        for (const pid_t pid : pids)
            kill (pid, SIGKILL);
        for (const pid_t pid : pids)
            waitpid (pid, nullptr, 0);
    }
    std::vector<pid_t> pids;
};

void fullLoad (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool parallel = state.range (1) != 0;
    const int mode = (int) state.range (2);
    const int busy = (int) state.range (3);
    const bool askRealtime = state.range (4) != 0;
    const bool live = mode != 0;
    const int seconds = busy > 0 ? 60 : 20;
    // Started before the audio thread takes real-time scheduling, so they run as ordinary processes.
    const BusyProcesses beside { busy };
    // Rendered at real-time priority, as a device's audio thread is (the
    // render workers take the same); "realtime" says whether it was allowed.
    sched_param rt {};
    rt.sched_priority = 70;
    const bool realtime = askRealtime && pthread_setschedparam (pthread_self(), SCHED_FIFO, &rt) == 0;

    kobu::StripRenderPool pool {
        parallel ? kobu::StripRenderPool::threadsFor (kobu::EveryCore::usableThreads()) : 0
    };
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::StretchWorker worker { (int) kRate };
    engine.useRenderPool (&pool);
    transport.prepare (kRate);
    transport.setTempo (120.0);
    transport.takePendingTempo();
    // Prepared as the device host prepares it: buffers of four device blocks
    // (2048 frames at least), rendered one device block at a time.
    engine.setDeviceBlockSize (block);
    engine.prepare (kRate, kobu::Rig::bufferFrames (block));
    loadStrips (engine, live, &worker);
    worker.allowStreams (mode == 2);
    worker.followAudioThread (&engine.audioScheduling); // as the rig does
    worker.start ((int) kRate);
    transport.setPlaying (true);
    transport.setPosition (0);

    std::vector<float> outL ((size_t) block), outR ((size_t) block);
    const auto render = [&]
    {
        transport.takePendingTempo();
        const auto began = std::chrono::steady_clock::now();
        engine.render (transport, outL.data(), outR.data(), block, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        transport.advance (block);
        return took;
    };

    // Launch every strip, then let the spares and the first loops settle.
    launchEveryStrip (engine);
    const auto everyCopyPlays = [&]
    {
        for (int i = 0; i < kobu::Engine::kStrips; ++i)
            if (! engine.strip (i).renderPending)
                return false;
        return true;
    };
    // The ahead mode waits for the stream stretchers the provisioning thread builds.
    const int settle = (int) ((mode == 0 ? 30.0 : mode == 2 ? 6.0 : 2.0) * kRate) / block;
    for (int b = 0; b < settle && (mode != 0 || b < (int) (2.0 * kRate) / block || ! everyCopyPlays()); ++b)
    {
        render();
        // Paced like a device, so the stream and render threads keep up as they would.
        std::this_thread::sleep_for (std::chrono::duration<double> (mode == 0 ? 0.0002 : block / kRate));
    }
    const int64_t underrunsBefore = worker.ringUnderruns();

    const int blocks = (int) (seconds * kRate) / block;
    const double budget = block / kRate;
    std::vector<double> shares;
    shares.reserve ((size_t) blocks);
    for (auto _ : state)
    {
        const double cpuBefore = pool.workerCpuSeconds();
        const double processBefore = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        const double ownBefore = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
        const double streamsBefore = namedThreadsCpuSeconds ("kobu-ahead");
        const double provisionBefore = namedThreadsCpuSeconds ("kobu-stretcher");
        const auto began = std::chrono::steady_clock::now();
        // Paced like a device: each block starts at its own time, or at once
        // when the render has fallen behind.
        const auto period = std::chrono::duration<double> (budget);
        for (int b = 0; b < blocks; ++b)
        {
            shares.push_back (render() / budget);
            std::this_thread::sleep_until (began
                                           + std::chrono::duration_cast<std::chrono::nanoseconds> ((b + 1) * period));
        }
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        const double renderWorkers = pool.workerCpuSeconds() - cpuBefore;
        state.counters["worker_cpu_cores"] = renderWorkers / wall;
        // The rest of the process's time is the stretcher worker's threads.
        const double rest = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processBefore
                            - (cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - ownBefore) - renderWorkers;
        state.counters["stretch_worker_cpu_cores"] = std::max (0.0, rest) / wall;
        // Of that, the stream threads' stretching, and the provisioning thread's
        // builds (non-zero when stretchers are still being built while timed).
        state.counters["stream_cpu_cores"] = (namedThreadsCpuSeconds ("kobu-ahead") - streamsBefore) / wall;
        state.counters["provision_cpu_cores"] = (namedThreadsCpuSeconds ("kobu-stretcher") - provisionBefore) / wall;
    }
    const int64_t underruns = worker.ringUnderruns() - underrunsBefore;
    kobu::ThreadScheduling ahead;
    const bool followed = worker.streamScheduling (ahead);
    worker.stop();
    sched_param normal {};
    pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);

    double sum = 0.0;
    for (double s : shares)
        sum += s;
    int sounding = 0;
    for (int i = 0; i < kobu::Engine::kStrips; ++i)
        sounding += engine.strip (i).sounding ? 1 : 0;
    state.counters["mean_pct"] = 100.0 * sum / (double) std::max<size_t> (1, shares.size());
    state.counters["p99_pct"] = 100.0 * percentile (shares, 0.99);
    state.counters["p999_pct"] = 100.0 * percentile (shares, 0.999);
    state.counters["workers"] = pool.workers();
    {
        double all = 0.0, byWorkers = 0.0;
        for (int t = 0; t <= pool.workers(); ++t)
        {
            all += (double) pool.itemsRun (t);
            byWorkers += t > 0 ? (double) pool.itemsRun (t) : 0.0;
        }
        state.counters["worker_item_share"] = byWorkers / std::max (1.0, all);
    }
    state.counters["realtime"] = realtime ? 1 : 0;
    state.counters["strips_sounding"] = sounding;
    state.counters["ring_underruns"] = (double) underruns;
    state.counters["underruns_per_min"] = (double) underruns * 60.0 / seconds;
    state.counters["busy_processes"] = (double) beside.pids.size();
    state.counters["ahead_realtime"] = followed && ahead.realtime() ? 1 : 0;
    state.counters["ahead_priority"] = followed ? ahead.priority : -1;
    state.counters["ahead_nice"] = followed ? ahead.nice : 0;
    state.counters["copies_playing"] = everyCopyPlays() ? 1 : 0;
}

// Each block's start and end on the device's thread, and the ahead rings'
// underruns counted by then: two callbacks around the host's (the device
// manager calls its first callback, then the others from the last added
// back, so first the start, then the host, then the end). Sized before the
// device starts; a block past the end is not kept.
struct BlockTimes
{
    explicit BlockTimes (size_t blocks) : start (blocks), end (blocks), underruns (blocks) {}

    struct Mark : juce::AudioIODeviceCallback
    {
        Mark (BlockTimes& t, bool s) : times (t), atStart (s) {}
        void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                               int frames, const juce::AudioIODeviceCallbackContext&) override
        {
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    std::fill (outputs[c], outputs[c] + frames, 0.0f);
            const double now
                = std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
            const size_t k = times.count.load (std::memory_order_relaxed);
            if (atStart)
            {
                if (k < times.start.size())
                    times.start[k] = now;
                return;
            }
            if (k < times.end.size())
            {
                times.end[k] = now;
                times.underruns[k] = times.ringUnderruns != nullptr ? times.ringUnderruns() : 0;
            }
            times.count.store (k + 1, std::memory_order_release);
        }
        void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
        void audioDeviceStopped() override {}
        BlockTimes& times;
        const bool atStart;
    };

    std::vector<double> start, end;
    std::vector<int64_t> underruns;
    std::atomic<size_t> count { 0 };
    std::function<int64_t()> ringUnderruns;
    Mark first { *this, true }, last { *this, false };
};

// The load case on the program's own device path: the device host opens
// the system's default device as the program does (through ALSA's pulse
// plugin, a private PulseAudio null sink is a paced device without a sound
// card: bench/device_load.sh starts one and runs this beside the paced
// case), its audio thread asks for real-time scheduling by the program's
// rule, and every strip stretches ahead for 60 s beside `load` times as many
// busy processes as the benchmark may use processors (2: twice the cores),
// timed once every strip reads its stream. The message loop runs all the
// while, as the program's does: the device is found and opened off it and
// taken there. Reports the ahead rings' underruns, the device's own
// (xruns), the blocks played against the blocks due (below 1: the device
// fell behind), what the audio and the ahead threads got, how long after
// the launch every strip read its stream, and per block on the device's
// thread: the callback's time as a share of a block (p99.9, max), the
// longest wait from one block's end to the next one's start, and the most
// any block started behind an even pace (a device's blocks come in bursts
// as its buffer asks: a late start is heard only when it outlasts the
// buffer). KOBU_BENCH_WINDOW names a file for the timed minute's start and
// end and KOBU_BENCH_BLOCKS one for every block's start, end and underruns
// so far, on the monotonic clock, to lay beside a sound server's log.
void deviceLoad (benchmark::State& state)
{
    constexpr int kSeconds = 60;
    ::setenv ("KOBU_NO_INPUT", "1", 1); // as the app's scripts play
    kobu::bench::guiServices();
    const auto dispatchUntil = [] (const std::function<bool()>& done, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
        while (! done() && std::chrono::steady_clock::now() < until)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    };
    const auto dispatchFor = [&] (double seconds) { dispatchUntil ([] { return false; }, seconds); };
    const BusyProcesses beside { (int) state.range (0) * kobu::EveryCore::usableThreads() };
    kobu::AudioHost host;
    host.stretchWorker.allowStreams (true);
    loadStrips (host.engine, true, nullptr);
    host.transport.setTempo (120.0);
    BlockTimes times { (size_t) (kSeconds + 30) * 48000 / 64 };
    times.ringUnderruns = [&host] { return host.stretchWorker.ringUnderruns(); };
    host.deviceManager()->addAudioCallback (&times.first);
    host.deviceManager()->addAudioCallback (&times.last);
    const juce::String error = host.openDevice();
    const auto playing = [&] {
        auto* d = host.deviceManager()->getCurrentAudioDevice();
        return d != nullptr && d->isPlaying() && host.engine.audioScheduling.generation() >= 2;
    };
    if (! dispatchUntil (playing, 20.0))
    {
        state.SkipWithError (("no audio device (bench/device_load.sh starts a sound server): " + error + " "
                              + host.statusText())
                                 .toRawUTF8());
        return;
    }
    auto* device = host.deviceManager()->getCurrentAudioDevice();
    host.transport.setPlaying (true);
    launchEveryStrip (host.engine);
    // Timed once every strip reads its stream (the stream stretchers are
    // built, the rings fill), a loaded machine's build of them included.
    const auto launched = std::chrono::steady_clock::now();
    const auto everyStripStreams = [&] {
        for (int i = 0; i < kobu::Engine::kStrips; ++i)
            if (host.engine.stripAudioOf (i).sampler.aheadState != kobu::SampleVoice::AheadReading)
                return false;
        return true;
    };
    const bool streaming = dispatchUntil (everyStripStreams, 60.0);
    const double settled = std::chrono::duration<double> (std::chrono::steady_clock::now() - launched).count();
    dispatchFor (2.0);

    const int64_t underrunsBefore = host.stretchWorker.ringUnderruns();
    const int xrunsBefore = device->getXRunCount();
    const int64_t blocksBefore = host.blockCounter.load();
    const size_t timedFrom = times.count.load();
    const auto monotonic = [] {
        return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const double timedStart = monotonic();
    for (auto _ : state)
        dispatchFor (kSeconds);
    // The timed minute on the monotonic clock, for a sound server's log (bench/device_load.sh).
    if (const char* path = std::getenv ("KOBU_BENCH_WINDOW"))
        if (std::FILE* out = std::fopen (path, "w"))
        {
            std::fprintf (out, "%.6f %.6f\n", timedStart, monotonic());
            std::fclose (out);
        }
    const size_t timedTo = std::min (times.count.load(), times.start.size());
    const int64_t underruns = host.stretchWorker.ringUnderruns() - underrunsBefore;
    const int xruns = device->getXRunCount() - xrunsBefore;
    const int64_t blocks = host.blockCounter.load() - blocksBefore;
    const int block = device->getCurrentBufferSizeSamples();
    const double rate = device->getCurrentSampleRate();
    const kobu::ThreadScheduling audio = host.engine.audioScheduling.get();
    kobu::ThreadScheduling ahead;
    const bool followed = host.stretchWorker.streamScheduling (ahead);

    // Per block: the callback's share of a block, the wait before it, and
    // how far it started behind the even pace set by the fastest run of
    // blocks (the least start minus k blocks' time).
    const double period = block / std::max (1.0, rate);
    std::vector<double> shares;
    double longestWait = 0.0, mostBehind = 0.0, pace = 1e300;
    for (size_t k = timedFrom; k < timedTo; ++k)
    {
        shares.push_back ((times.end[k] - times.start[k]) / period);
        if (k > timedFrom)
            longestWait = std::max (longestWait, times.start[k] - times.end[k - 1]);
        pace = std::min (pace, times.start[k] - (double) (k - timedFrom) * period);
    }
    for (size_t k = timedFrom; k < timedTo; ++k)
        mostBehind = std::max (mostBehind, times.start[k] - (double) (k - timedFrom) * period - pace);
    // Every block's start and end (seconds of the monotonic clock) and the
    // rings' underruns by then, to lay beside a sound server's log.
    if (const char* path = std::getenv ("KOBU_BENCH_BLOCKS"))
        if (std::FILE* out = std::fopen (path, "w"))
        {
            for (size_t k = timedFrom; k < timedTo; ++k)
                std::fprintf (out, "%.6f %.6f %lld\n", times.start[k], times.end[k], (long long) times.underruns[k]);
            std::fclose (out);
        }

    int sounding = 0;
    for (int i = 0; i < kobu::Engine::kStrips; ++i)
        sounding += host.engine.strip (i).sounding ? 1 : 0;
    state.SetLabel (device->getTypeName().toStdString() + " " + device->getName().toStdString() + " at "
                    + std::to_string ((int) rate) + " Hz: audio thread "
                    + audio.describe() + ", ahead threads " + (followed ? ahead.describe() : "not started"));
    state.counters["block"] = block;
    state.counters["ring_underruns"] = (double) underruns;
    state.counters["underruns_per_min"] = (double) underruns * 60.0 / kSeconds;
    state.counters["device_xruns"] = xruns;
    state.counters["blocks_played_share"]
        = (double) blocks / std::max (1.0, kSeconds * rate / std::max (1, block));
    state.counters["callback_p999_pct"] = 100.0 * percentile (shares, 0.999);
    state.counters["callback_max_pct"] = 100.0 * (shares.empty() ? 0.0 : *std::max_element (shares.begin(), shares.end()));
    state.counters["longest_wait_ms"] = 1000.0 * longestWait;
    state.counters["most_behind_ms"] = 1000.0 * mostBehind;
    state.counters["busy_processes"] = (double) beside.pids.size();
    state.counters["strips_sounding"] = sounding;
    state.counters["streams_after_s"] = streaming ? settled : -1.0;
    state.counters["audio_realtime"] = audio.realtime() ? 1 : 0;
    state.counters["audio_priority"] = audio.priority;
    state.counters["ahead_realtime"] = followed && ahead.realtime() ? 1 : 0;
    state.counters["ahead_priority"] = followed ? ahead.priority : -1;
    host.deviceManager()->removeAudioCallback (&times.last);
    host.deviceManager()->removeAudioCallback (&times.first);
}
} // namespace

BENCHMARK (deviceLoad)->ArgName ("load")->Arg (0)->Arg (2)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (fullLoad)
    ->ArgNames ({ "block", "parallel", "mode", "busy", "rt" })
    ->ArgsProduct ({ { 64, 128, 256, 512 }, { 0, 1 }, { 0, 1, 2 }, { 0 }, { 1 } })
    ->Args ({ 64, 1, 2, 16, 1 })
    ->Args ({ 64, 1, 2, 16, 0 })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
