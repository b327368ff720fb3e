// The offline render of one player as a multiple of real time (seconds of
// the rendered pass per second of work) at 48 kHz in 512-frame blocks: a
// stretched sample LOOP, a SYNTH and a KIT of 4, 8 and 16 bars; then the
// render page's batches of 8 and 24 such players through the render worker,
// WAV files included, one at a time beside the worker's pool (sized as the
// page sizes it, by the processor mask `taskset` sets, or as on the number
// of cores KOBU_BENCH_CORES gives; pool_over_serial is the pool's share of
// the one-at-a-time time, printed plainly after each run with the floor the
// cores allow, how idle they were meanwhile and what other programs took).
// Last, how soon a stop ends a long render: from the stop to the render's
// return.
// And 30 s of a LOOP recorded at 110 BPM rendered at 120 beside the rubberband
// command line stretching the same loop as a WAV, the way the strip's
// stretcher is set up (R3, short window, real-time mode, channels together),
// in the same run: anchor_over_ours above 1 is faster than the command line.
#include "kobu/OfflineRender.h"
#include "kobu/KitSet.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "render/RenderWorker.h"
#include "kobu/threads/EveryCore.h"

#include "Anchors.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
enum Kind
{
    Sample = 0,
    Synth = 1,
    Kit = 2
};

std::shared_ptr<const kobu::SampleData> tone (int frames, double hz, float decay)
{
    std::vector<float> l ((size_t)frames), r ((size_t)frames);
    for (int i = 0; i < frames; ++i)
    {
        const float env = decay > 0.0f ? std::exp (-(float)i / decay) : 1.0f;
        l[(size_t)i] = 0.4f * env * (float)std::sin (6.283185307179586 * hz * i / kRate);
        r[(size_t)i] = 0.4f * env * (float)std::cos (6.283185307179586 * hz * 1.01 * i / kRate);
    }
    return std::make_shared<const kobu::SampleData> (
        "tone", "/bench/tone.wav", std::move (l), std::move (r), (float)kRate);
}

/** Player `slot` of the session set up as `kind`, `bars` long, with what it plays. */
struct Player
{
    std::shared_ptr<const kobu::SampleData> sample;
    std::shared_ptr<const kobu::KitSet> kit;
};

Player setUp (kobu::SessionData& s, int slot, Kind kind, int bars)
{
    auto& p = s.players[(size_t)slot];
    p.reverbSend = 0.3f;
    p.delaySend = 0.2f;
    Player out;
    if (kind == Sample)
    {
        // A loop recorded at 110 BPM, stretched to 120 by the spectral stretcher.
        p.mode = kobu::ModeLoop;
        p.loopLengthBarsX100 = bars * 100;
        p.sampleBpm = 110.0f;
        p.bpmManual = true;
        p.pitchMode = false;
        out.sample = tone ((int)(bars * 4 * 60.0 / 110.0 * kRate), 220.0, 0.0f);
    }
    else if (kind == Synth)
    {
        p.mode = kobu::ModeSynth;
        p.seqLengthBarsX100 = bars * 100;
        for (int beat = 0; beat < bars * 4; ++beat)
            p.notes.push_back (kobu::Note { (double)beat, 0.75, beat % 12, 0.8f });
    }
    else
    {
        p.mode = kobu::ModeKit;
        p.seqLengthBarsX100 = bars * 100;
        auto set = std::make_shared<kobu::KitSet> ();
        for (int pad = 0; pad < 8; ++pad)
            set->pads[(size_t)pad] = tone (12000, 60.0 + 90.0 * pad, 1500.0f);
        out.kit = set;
        for (int step = 0; step < bars * 16; ++step)
            p.notes.push_back (kobu::Note { step * 0.25, 0.25, step % 8, 0.9f });
    }
    return out;
}

void renderOnePlayer (benchmark::State& state)
{
    const auto kind = (Kind)state.range (0);
    const int bars = (int)state.range (1);
    kobu::SessionData s;
    s.bpm = kBpm;
    s.players.resize (24);
    const auto material = setUp (s, 0, kind, bars);
    kobu::OfflineRenderOptions o;
    o.sampleRate = kRate;
    o.blockSize = 512;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto r = kobu::renderPlayerOffline (s, 0, material.sample, o, material.kit);
        if (!r.ok)
            state.SkipWithError (r.error.c_str ());
        seconds += (double)r.left.size () / kRate;
        benchmark::DoNotOptimize (r.left.data ());
    }
    state.counters["x_realtime"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
}

/** Seconds the cores this process may run on have been busy and idle since
    boot, from /proc/stat (zero where it cannot be read). */
struct CoreTimes
{
    double busy = 0.0, idle = 0.0;

    static CoreTimes now ()
    {
        cpu_set_t mask;
        CPU_ZERO (&mask);
        sched_getaffinity (0, sizeof (mask), &mask);
        const double tick = 1.0 / (double)std::max (1L, sysconf (_SC_CLK_TCK));
        CoreTimes t;
        std::ifstream stat ("/proc/stat");
        for (std::string line; std::getline (stat, line);)
        {
            int cpu = -1;
            if (line.rfind ("cpu", 0) != 0 || std::sscanf (line.c_str (), "cpu%d", &cpu) != 1 || cpu < 0
                || cpu >= CPU_SETSIZE || !CPU_ISSET (cpu, &mask))
                continue;
            std::istringstream fields (line.substr (line.find (' ')));
            double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
            fields >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
            t.busy += tick * (user + nice + system + irq + softirq + steal);
            t.idle += tick * (idle + iowait);
        }
        return t;
    }
};

/** The render threads of the page's pool: as on KOBU_BENCH_CORES cores
    where it is set, else as the page sizes it on this process's cores. */
int benchRenderThreads ()
{
    const char* cores = std::getenv ("KOBU_BENCH_CORES");
    if (cores != nullptr && std::atoi (cores) > 0)
        return std::max (1, std::atoi (cores) - 1);
    return kobu::ui::RenderPage::Worker::defaultRenderThreads ();
}

/** The render page's batch of `players` players of 4 bars (stretched LOOPs,
    SYNTHs and KITs by turns) through the render worker, WAV files included:
    one at a time and on the worker's pool, by turns in each iteration. */
void renderBatch (benchmark::State& state)
{
    const int players = (int)state.range (0);
    kobu::SessionData s;
    s.bpm = kBpm;
    s.players.resize (24);
    std::vector<kobu::ui::RenderPage::Job> jobs;
    for (int i = 0; i < players; ++i)
    {
        const auto material = setUp (s, i, (Kind)(i % 3), 4);
        kobu::ui::RenderPage::Job j;
        j.player = i;
        j.sample = material.sample;
        j.kit = material.kit;
        j.name = "Player " + juce::String (i + 1);
        jobs.push_back (j);
    }
    const auto folder = juce::File::createTempFile ("kobu-render-bench");
    const juce::String expected = juce::String (players) + " files written";
    double serial = 0.0, pooled = 0.0, serialCpu = 0.0, pooledCpu = 0.0;
    int threads = 1;
    // The process's processor time: what the batch costs in all, whatever
    // else the machine runs beside it.
    const auto cpuSeconds = []
    {
        rusage u {};
        getrusage (RUSAGE_SELF, &u);
        return (double)u.ru_utime.tv_sec + (double)u.ru_stime.tv_sec
            + 1e-6 * (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    };
    CoreTimes poolCores;
    const auto batch = [&] (int renderThreads, double& cpu)
    {
        folder.createDirectory ();
        kobu::ui::RenderPage::Worker w (s, jobs, folder, kRate, {});
        w.renderThreads = renderThreads;
        threads = renderThreads;
        const double cpu0 = cpuSeconds ();
        const auto cores0 = CoreTimes::now ();
        const auto t0 = std::chrono::steady_clock::now ();
        w.run ();
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now () - t0).count ();
        const auto cores1 = CoreTimes::now ();
        cpu += cpuSeconds () - cpu0;
        if (renderThreads > 1)
        {
            poolCores.busy += cores1.busy - cores0.busy - (cpuSeconds () - cpu0);
            poolCores.idle += cores1.idle - cores0.idle;
        }
        if (w.status () != expected)
            state.SkipWithError (w.status ().toRawUTF8 ());
        folder.deleteRecursively ();
        return took;
    };
    for (auto _ : state)
    {
        serial += batch (1, serialCpu);
        pooled += batch (benchRenderThreads (), pooledCpu);
    }
    const auto n = (double)std::max<int64_t> (1, state.iterations ());
    // A render runs its bus and its stretch on threads of their own, so one
    // at a time already takes more than a core: the pool can go no lower
    // than the serial processor time spread over every core.
    const int cores = kobu::EveryCore::usableThreads ();
    const double floor = serial > 0.0 ? serialCpu / ((double)cores * serial) : 0.0;
    double load[1] {};
    getloadavg (load, 1);
    // On stderr, so the table and a JSON report stay as they are.
    std::fprintf (stderr,
        "renderBatch %d players, %d render threads on %d cores: pool %.3f s, one at a time %.3f s: "
        "%.3f of the serial time (goal 0.25; these cores' floor %.3f); during the pool the cores were "
        "%.0f%% idle and other programs took %.1f of them; load %.1f\n",
        players, threads, cores, pooled / n, serial / n, serial > 0.0 ? pooled / serial : 0.0, floor,
        pooled > 0.0 ? 100.0 * poolCores.idle / (pooled * cores) : 0.0,
        pooled > 0.0 ? std::max (0.0, poolCores.busy) / pooled : 0.0, load[0]);
    state.counters["floor"] = floor;
    state.counters["cores_idle"] = pooled > 0.0 ? poolCores.idle / pooled : 0.0;
    state.counters["others_cores"] = pooled > 0.0 ? std::max (0.0, poolCores.busy) / pooled : 0.0;
    state.counters["serial_s"] = serial / n;
    state.counters["pool_s"] = pooled / n;
    state.counters["pool_over_serial"] = serial > 0.0 ? pooled / serial : 0.0;
    state.counters["serial_cpu_s"] = serialCpu / n;
    state.counters["pool_cpu_s"] = pooledCpu / n;
    state.counters["threads"] = threads;
}
// A 128-bar LOOP stopped 50 ms into its render; the time it takes to return.
void stopDuringALongRender (benchmark::State& state)
{
    kobu::SessionData s;
    s.bpm = kBpm;
    s.players.resize (24);
    const auto material = setUp (s, 0, Sample, 128);
    kobu::OfflineRenderOptions o;
    o.sampleRate = kRate;
    o.blockSize = 512;
    std::atomic<bool> stop { false };
    o.stop = &stop;
    for (auto _ : state)
    {
        stop = false;
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper (
            [&]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
                stoppedAt = std::chrono::steady_clock::now ();
                stop = true;
            });
        const auto r = kobu::renderPlayerOffline (s, 0, material.sample, o, material.kit);
        const auto returnedAt = std::chrono::steady_clock::now ();
        stopper.join ();
        if (r.error != "stopped")
            state.SkipWithError ("the render was not stopped");
        state.SetIterationTime (std::chrono::duration<double> (returnedAt - stoppedAt).count ());
    }
}
// 15 bars at 120 BPM are 30 s; the sample holds them at 110 BPM.
void loopBesideRubberband (benchmark::State& state)
{
    kobu::SessionData s;
    s.bpm = kBpm;
    s.players.resize (24);
    const auto material = setUp (s, 0, Sample, 15);
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kobu-bench-loop.wav");
    const auto stretched = file.getSiblingFile ("kobu-bench-loop-stretched.wav");
    {
        file.deleteFile ();
        auto stream = file.createOutputStream ();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get (), kRate, 2, 24, {}, 0));
        stream.release ();
        const float* channels[] { material.sample->left.data (), material.sample->right.data () };
        writer->writeFromFloatArrays (channels, 2, material.sample->frames);
    }
    kobu::OfflineRenderOptions o;
    o.sampleRate = kRate;
    o.blockSize = 512;
    kobu::bench::Beside beside;
    double seconds = 0.0;
    for (auto _ : state)
    {
        beside.timeOurs (
            [&]
            {
                const auto r = kobu::renderPlayerOffline (s, 0, material.sample, o, material.kit);
                seconds += (double)r.left.size () / kRate;
            });
        const auto cli = kobu::bench::runAnchor ({ "rubberband", "-3", "--window-short", "--realtime",
            "--centre-focus", "-q", "--tempo", "110:120", file.getFullPathName ().toStdString (),
            stretched.getFullPathName ().toStdString () });
        if (!cli)
        {
            state.SkipWithError ("rubberband is not installed (scripts/setup installs it)");
            break;
        }
        beside.anchor += cli->seconds;
    }
    beside.report (state, "rubberband");
    state.counters["x_realtime"] = beside.ours > 0.0 ? seconds / beside.ours : 0.0;
    file.deleteFile ();
    stretched.deleteFile ();
}
} // namespace

BENCHMARK (loopBesideRubberband)->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (3);
BENCHMARK (stopDuringALongRender)->UseManualTime ()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (renderOnePlayer)
    ->ArgNames ({ "kind", "bars" })
    ->ArgsProduct ({ { Sample, Synth, Kit }, { 4, 8, 16 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (renderBatch)->ArgName ("players")->Arg (8)->Arg (24)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);
