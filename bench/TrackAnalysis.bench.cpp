// A 6-minute stereo track at 44.1 kHz through the track analysis, end to end
// on one and on two workers at once, and stage by stage: the feature pass, the
// key, the tempo estimate, the downbeat finder, the bars and the sections.
// The decoded stereo alone is about 127 MB. "peak MiB" is the process's peak
// resident size after the stage (it only grows, so read the stages in order).
#include "kobu/analysis/AnalyseTrack.h"
#include "kobu/analysis/TrackBars.h"
#include "kobu/analysis/TrackDownbeat.h"
#include "kobu/analysis/TrackFeatures.h"
#include "kobu/analysis/TrackKey.h"
#include "kobu/analysis/TrackSections.h"
#include "kobu/analysis/TrackTempo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;

struct Track
{
    std::vector<float> left, right;
};

const Track& sixMinutes ()
{
    static const Track track = []
    {
        Track t;
        const auto n = static_cast<std::size_t> (kRate * 360.0);
        t.left.resize (n);
        t.right.resize (n);
        std::mt19937 rng (115);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
        for (std::size_t i = 0; i < n; ++i)
        {
            const double s = static_cast<double> (i) / kRate;
            const double beat = std::fmod (s, 0.5);
            const float kick
                = static_cast<float> (0.6 * std::exp (-beat * 30.0) * std::sin (2.0 * M_PI * 55.0 * s));
            const float chord = static_cast<float> (0.1
                * (std::sin (2.0 * M_PI * 220.0 * s) + std::sin (2.0 * M_PI * 261.63 * s)
                    + std::sin (2.0 * M_PI * 329.63 * s)));
            t.left[i] = kick + chord + noise (rng);
            t.right[i] = kick + chord + noise (rng);
        }
        return t;
    }();
    return track;
}

double peakMiB ()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_maxrss) / 1024.0;
}

void trackFeatures (benchmark::State& state)
{
    const auto& t = sixMinutes ();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::measureTrackFeatures (t.left, t.right, kRate, nullptr));
    state.counters["peak MiB"] = peakMiB ();
}

void trackKey (benchmark::State& state)
{
    const auto& t = sixMinutes ();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::estimateTrackKey (t.left, t.right, kRate, nullptr));
    state.counters["peak MiB"] = peakMiB ();
}

void trackKeyDecimation (benchmark::State& state)
{
    const auto& t = sixMinutes ();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::monoDecimated (t.left, t.right, 4));
    state.counters["peak MiB"] = peakMiB ();
}
const kobu::TrackFeatures& sixMinuteFeatures ()
{
    static const kobu::TrackFeatures features
        = kobu::measureTrackFeatures (sixMinutes ().left, sixMinutes ().right, kRate, nullptr);
    return features;
}

// Each refinement folds the whole onset curve (about 124,000 frames) some
// 135 times; the estimate refines up to six times.
void trackTempo (benchmark::State& state)
{
    const auto& f = sixMinuteFeatures ();
    kobu::TrackTempo found;
    for (auto _ : state)
    {
        found = kobu::estimateTrackTempo (f);
        benchmark::DoNotOptimize (found);
    }
    state.counters["bpm"] = found.bpm;
    state.counters["peak MiB"] = peakMiB ();
}

void trackDownbeat (benchmark::State& state)
{
    const auto& f = sixMinuteFeatures ();
    const auto tempo = kobu::estimateTrackTempo (f);
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::findTrackDownbeat (f, tempo));
    state.counters["peak MiB"] = peakMiB ();
}
void trackBars (benchmark::State& state)
{
    const auto& f = sixMinuteFeatures ();
    for (auto _ : state)
    {
        int32_t first = 0;
        benchmark::DoNotOptimize (kobu::measureTrackBars (f, 0.3, 2.0, first));
    }
    state.counters["peak MiB"] = peakMiB ();
}

void trackSections (benchmark::State& state)
{
    const auto& f = sixMinuteFeatures ();
    kobu::TrackAnalysis a;
    a.seconds = f.seconds;
    a.bpm = 120.0;
    a.firstDownbeatSec = 0.3;
    a.bars = kobu::measureTrackBars (f, a.firstDownbeatSec, a.barSeconds (), a.firstBar);
    for (auto _ : state)
    {
        kobu::findTrackSections (a);
        benchmark::DoNotOptimize (a.cues.data ());
    }
    state.counters["cues"] = static_cast<double> (a.cues.size ());
    state.counters["peak MiB"] = peakMiB ();
}

// End to end: state.threads() tracks analysed at once, as the track pass's
// workers do; the time is per track on each worker.
void analyseTrackEndToEnd (benchmark::State& state)
{
    const auto& t = sixMinutes ();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::analyseTrackAudio (t.left, t.right, kRate, nullptr));
    state.counters["peak MiB"] = peakMiB ();
}
} // namespace

BENCHMARK (analyseTrackEndToEnd)
    ->Unit (benchmark::kMillisecond)
    ->Iterations (2)
    ->Threads (1)
    ->Threads (2)
    ->UseRealTime ();
BENCHMARK (trackFeatures)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (trackKeyDecimation)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (trackKey)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (trackTempo)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (trackDownbeat)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (trackBars)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (trackSections)->Unit (benchmark::kMillisecond)->Iterations (3);
