// Stretcher throughput: the resampler in frames per second at three ratios,
// and the spectral stretcher's CPU per second of audio for one strip (the
// share of one core that a strip playing it costs). Then the loop pre-render:
// the seconds one 8-bar render takes, and the block time of 12 stretched
// strips playing live or from their rendered copies. Last, how evenly the
// spectral work falls over audio blocks: 24 strips launched together, each
// fed as a player feeds it, with the per-block cost of each strip, of the
// heaviest strip in a block and of all 24 one after another.
#include "kobu/LoopRender.h"
#include "kobu/PhaseStretcher.h"
#include "kobu/PlayerState.h"
#include "kobu/ResampleStretcher.h"
#include "kobu/SampleData.h"
#include "kobu/SampleVoice.h"
#include "kobu/Transport.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kRate = 48000;

std::vector<float> signal()
{
    std::vector<float> x (4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * (float) std::sin (0.031 * (double) i) + 0.1f * (float) std::sin (0.4 * (double) i);
    return x;
}

// Arg: ratio x 10 (10, 15, 40).
void resamplerFrames (benchmark::State& state)
{
    kobu::StretchSettings s;
    s.engine = kobu::EnginePitch;
    s.pitchFactor = (double) state.range (0) / 10.0;
    kobu::ResampleStretcher stretcher (kRate, s);
    const auto in = signal();
    std::vector<float> l (4096), r (4096);
    int64_t frames = 0;
    for (auto _ : state)
    {
        int got = 0;
        while (got == 0)
        {
            stretcher.pushInput (in.data(), in.data(), std::max (stretcher.inputWanted(), 1));
            got = stretcher.pullOutput (l.data(), r.data(), 4096);
        }
        frames += got;
        benchmark::DoNotOptimize (l.data());
    }
    state.SetItemsProcessed (frames);
    state.SetLabel ("items/s = output frames per second");
}

// Args: time ratio x 100, transposition in semitones.
void spectralCpuPerStrip (benchmark::State& state)
{
    kobu::StretchSettings s;
    s.engine = kobu::EngineRubberBand;
    s.timeRatio = (double) state.range (0) / 100.0;
    s.pitchFactor = std::pow (2.0, (double) state.range (1) / 12.0);
    s.playerIndex = 5;
    kobu::SpectralStretcher stretcher (kRate, s);
    std::vector<float> l (16384), r (16384);
    kobu::primeStretcher (stretcher, l.data(), r.data(), 4096);
    const auto in = signal();

    for (auto _ : state)
    {
        // One second of output, pushed and pulled as a player does.
        for (int produced = 0; produced < kRate;)
        {
            stretcher.pushInput (in.data(), in.data(), stretcher.inputWanted());
            produced += stretcher.pullOutput (l.data(), r.data(), 16384);
        }
        benchmark::DoNotOptimize (l.data());
    }
    // Seconds of CPU per second of audio, as a percentage of one core.
    state.counters["cpu_pct_of_core"] = benchmark::Counter (
        0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::shared_ptr<const kobu::SampleData> barsOfLoop (int bars)
{
    const int frames = bars * 96000; // 120 BPM at 48 kHz
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        l[(size_t) i] = 0.3f * (float) std::sin (0.031 * i) * (float) std::exp (-8.0 * std::fmod (i / 48000.0, 0.5));
        r[(size_t) i] = 0.2f * (float) std::sin (0.047 * i);
    }
    return std::make_shared<const kobu::SampleData> ("loop", "/loop.wav", std::move (l), std::move (r), 48000.0f);
}

// Wall-clock seconds of one 8-bar pre-render, slowed by 5 percent.
void loopPreRender (benchmark::State& state)
{
    const auto sample = barsOfLoop (8);
    kobu::LoopRenderRequest q;
    q.sampleId = sample.get();
    q.sample = sample;
    q.regionEnd = sample->frames;
    q.deviceRate = kRate;
    q.settings.engine = kobu::EngineRubberBand;
    q.settings.timeRatio = 1.05;
    for (auto _ : state)
    {
        auto loop = kobu::renderLoop (q, sample, nullptr, 0, nullptr);
        benchmark::DoNotOptimize (loop.get());
    }
}

// Arg: 1 when the strips play their rendered copies. Time per 512-frame block
// of 12 one-bar loops on the spectral stretcher, 5 percent slower.
void stretchedStrips (benchmark::State& state)
{
    constexpr int kStripsPlaying = 12, kBlock = 512;
    const bool rendered = state.range (0) != 0;
    kobu::Transport transport;
    transport.prepare (kRate);
    transport.setTempo (114.0);
    transport.takePendingTempo();
    const auto sample = barsOfLoop (1);
    std::array<kobu::PlayerState, kStripsPlaying> strips;
    std::array<kobu::SampleVoice, kStripsPlaying> voices;
    std::vector<float> l (kBlock), r (kBlock);
    auto block = [&] {
        transport.takePendingTempo();
        for (int i = 0; i < kStripsPlaying; ++i)
            voices[(size_t) i].render (strips[(size_t) i], transport, l.data(), r.data(), kBlock, true);
        transport.advance (kBlock);
    };
    for (int i = 0; i < kStripsPlaying; ++i)
    {
        auto& ps = strips[(size_t) i];
        ps.mode = kobu::ModeLoop;
        ps.loopLengthBarsX100 = 100;
        ps.sampleBpm.value = 120.0f;
        ps.sampleBpm.snap();
        ps.preRenderBusy = rendered;
        ps.sampleRing.push (sample);
        voices[(size_t) i].prepare (kRate, kBlock);
    }
    transport.setPlaying (true);
    transport.takePendingTempo();
    for (auto& ps : strips)
    {
        kobu::StripCommand c;
        c.kind = kobu::StripCommand::Start;
        ps.commands.tryPush (c);
    }
    // Let the settings settle; render the copies the strips ask for, as the
    // pool would, and play until every strip plays its copy alone.
    for (int b = 0; b < 2000; ++b)
    {
        block();
        bool all = true;
        for (auto& ps : strips)
        {
            for (kobu::LoopRenderRequest q; ps.renderRequests.pop (q);)
                ps.renderedLoops.push (kobu::renderLoop (q, q.sample, nullptr, 0, nullptr));
            all = all && ps.renderPending;
        }
        if (! rendered && b > 100)
            break;
        if (rendered && all)
            break;
    }
    for (auto _ : state)
        block();
    int alone = 0;
    for (auto& ps : strips)
        alone += ps.renderPending ? 1 : 0;
    state.counters["strips_on_copies"] = alone;
}

double threadMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e6 * (double) t.tv_sec + 1e-3 * (double) t.tv_nsec;
}

double percentileOf (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, (size_t) (p * (double) (v.size() - 1) + 0.5))];
}

// Arg: block frames. 24 strips at tempo ratios between 0.9 and 1.15, all
// launched in the same block (a scene), each fed as a player feeds it: what
// inputWanted asks for until a block's worth of output is there, then one
// block pulled. Reports microseconds per strip and block (p99, max), of the
// heaviest strip in each block (p99: what the parallel render waits for) and
// of all 24 strips in a row (mean and p99 as a share of the block). Times are
// the thread's processor time, so that other programs taking the core away
// on a busy machine do not count.
void spectralWorkPerBlock (benchmark::State& state)
{
    constexpr int kStrips = 24;
    const int block = (int) state.range (0);
    std::vector<std::unique_ptr<kobu::SpectralStretcher>> strips;
    std::vector<float> scratchL (4096), scratchR (4096);
    for (int i = 0; i < kStrips; ++i)
    {
        kobu::StretchSettings s;
        s.engine = kobu::EngineRubberBand;
        s.timeRatio = 0.9 + 0.25 * (double) ((i * 7) % kStrips) / (double) (kStrips - 1);
        s.playerIndex = i;
        strips.push_back (std::make_unique<kobu::SpectralStretcher> (kRate, s));
        kobu::primeStretcher (*strips.back(), scratchL.data(), scratchR.data(), 4096);
    }
    const auto in = signal();
    std::vector<float> l (16384), r (16384);
    std::vector<double> perStrip, heaviest, serial;
    const auto playBlock = [&] (bool measure)
    {
        double total = 0.0, most = 0.0;
        for (auto& st : strips)
        {
            const double t0 = threadMicroseconds();
            for (int tries = 0; tries < 32 && st->outputAvailable() < block; ++tries)
                st->pushInput (in.data(), in.data(), st->inputWanted());
            st->pullOutput (l.data(), r.data(), block);
            const double us = threadMicroseconds() - t0;
            total += us;
            most = std::max (most, us);
            if (measure)
                perStrip.push_back (us);
        }
        if (measure)
        {
            heaviest.push_back (most);
            serial.push_back (total);
        }
    };
    for (int b = 0; b < 64; ++b)
        playBlock (false);
    for (auto _ : state)
        playBlock (true);

    const double blockUs = 1e6 * block / kRate;
    state.counters["strip_p99_us"] = percentileOf (perStrip, 0.99);
    state.counters["strip_max_us"] = percentileOf (perStrip, 1.0);
    state.counters["heaviest_p50_us"] = percentileOf (heaviest, 0.5);
    state.counters["heaviest_p99_us"] = percentileOf (heaviest, 0.99);
    double mean = 0.0;
    for (double x : serial)
        mean += x;
    state.counters["serial_mean_pct"] = serial.empty() ? 0.0 : 100.0 * mean / (double) serial.size() / blockUs;
    state.counters["serial_p99_pct"] = 100.0 * percentileOf (serial, 0.99) / blockUs;
}
} // namespace

BENCHMARK (resamplerFrames)->Arg (10)->Arg (15)->Arg (40);
BENCHMARK (spectralCpuPerStrip)
    ->Args ({ 100, 0 })
    ->Args ({ 80, 0 })
    ->Args ({ 125, 0 })
    ->Args ({ 100, 3 })
    ->Args ({ 125, -5 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (loopPreRender)->Unit (benchmark::kSecond)->Iterations (2);
BENCHMARK (stretchedStrips)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (spectralWorkPerBlock)->Arg (64)->Arg (256)->Arg (512)->Iterations (4000)->Unit (benchmark::kMicrosecond);
