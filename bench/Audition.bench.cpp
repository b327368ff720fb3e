// The library preview player: the audio thread's cost per output frame with
// all three voices sounding, read at steps 1 (the cubic), 1.5 and 8 (the
// sinc, up to its widest kernel), against 5 % of the block period; and the
// in-key worker's time from request to a playable version for loops of 2, 4
// and 8 bars.
#include "kobu/analysis/AuditionPlayer.h"
#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace kobu
{
// Works on the player's voices directly, so a benchmark can set them sounding without a request
// and can see when a keyed one is active.
struct AuditionPlayerProbe
{
    /** Three voices sounding the sample, spread through it. */
    static void place (AuditionPlayer& p, const std::shared_ptr<const SampleData>& s, double step)
    {
        for (int v = 0; v < AuditionPlayer::kVoices; ++v)
        {
            auto& voice = p.voices[v];
            // Resets the whole voice first, so nothing of its earlier state carries over into the
            // next placing.
            voice = AuditionPlayer::Voice {};
            voice.sample = s;
            voice.active = voice.sounding = true;
            voice.step = step;
            voice.fadeInCount = AuditionPlayer::kFadeInFrames;
            // Voices 0, 1 and 2 start at frames 1000, 31000 and 61000, so they read different
            // stretches of the sample.
            voice.position = 1000.0 + 30000.0 * v;
        }
    }
    // The voice nearest the sample's end decides when all of them must be placed again.
    static double furthest (const AuditionPlayer& p)
    {
        double most = 0.0;
        for (const auto& v : p.voices)
            most = std::max (most, v.position);
        return most;
    }
    static bool keyed (const AuditionPlayer& p)
    {
        for (const auto& v : p.voices)
            if (v.active && v.keyed)
                return true;
        return false;
    }
};
} // namespace kobu

namespace
{
constexpr double kRate = 48000.0;

// The two channels carry different sines, so left and right never hold the same data. The rate is
// only recorded with the sample: the frames are the same whatever it is.
std::shared_ptr<const kobu::SampleData> tone (int frames, float rate)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        l[(size_t) i] = 0.4f * (float) std::sin (0.01 * i);
        r[(size_t) i] = 0.4f * (float) std::cos (0.013 * i);
    }
    return std::make_shared<const kobu::SampleData> ("tone", "tone.wav", std::move (l), std::move (r), rate);
}

void threeVoices (benchmark::State& state)
{
    const int block = (int) state.range (0);
    // Benchmark arguments are whole numbers, so the step comes in tenths: 15 means 1.5.
    const double step = (double) state.range (1) / 10.0;
    const int frames = 600000;
    // The sample's rate agrees with the step: at step 8 it is 384,000 Hz against the output's
    // 48,000.
    const auto s = tone (frames, (float) (kRate * step));
    kobu::Transport transport;
    transport.prepare (kRate);
    kobu::AuditionPlayer player;
    player.prepare (kRate);
    kobu::AuditionPlayerProbe::place (player, s, step);
    std::vector<float> l ((size_t) block), r ((size_t) block);
    double seconds = 0.0;
    int64_t rendered = 0;
    for (auto _ : state)
    {
        // Places the voices again before one can run off the end, since a voice that has ended
        // would make the block look cheap. At step 8 and 512 frames a block reads 4096 sample
        // frames; the margin is two such blocks plus 1000, so placing happens past frame 590,808.
        if (kobu::AuditionPlayerProbe::furthest (player) > frames - 2.0 * step * block - 1000.0)
            kobu::AuditionPlayerProbe::place (player, s, step);
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        // Only the render call lies between the clock reads; placing and clearing stay out of
        // ns_per_frame.
        const auto t0 = std::chrono::steady_clock::now();
        player.render (transport, l.data(), r.data(), block);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize (l.data());
        rendered += block;
    }
    const double nsPerFrame = 1e9 * seconds / (double) std::max<int64_t> (1, rendered);
    // One frame at 48 kHz lasts about 20,833 ns, so the budget is about 1042 ns per frame, the
    // same for every block size.
    const double budget = 0.05 * 1e9 / kRate;
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["budget_ns_per_frame"] = budget;
    state.SetItemsProcessed (rendered);
    // Going over the budget marks the run as failed, after its counters are set.
    if (nsPerFrame > budget)
        state.SkipWithError ("three voices take more than 5 % of the block period");
}
BENCHMARK (threeVoices)->ArgsProduct ({ { 64, 512 }, { 10, 15, 80 } });

// Each iteration runs from the request until a keyed voice is active. The loop renders 64-frame
// blocks without sleeping between them, so the time includes that rendering.
void inKeyVersion (benchmark::State& state)
{
    const int bars = (int) state.range (0);
    // A loop of exactly that many bars at 120 BPM, moved by three semitones.
    const auto s = tone ((int) (kRate * 2.0 * bars), (float) kRate);
    kobu::Transport transport;
    transport.setTempo (120.0);
    transport.prepare (kRate);
    transport.takePendingTempo();
    kobu::AuditionPlayer player;
    player.prepare (kRate);
    player.setTempo (120.0);
    std::vector<float> l (64), r (64);
    for (auto _ : state)
    {
        player.playMoved (s, 0.0f, 3);
        while (! kobu::AuditionPlayerProbe::keyed (player))
        {
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            player.render (transport, l.data(), r.data(), 64);
        }
        // Untimed reset between requests. A keyed voice still active from the last iteration would
        // end the next wait at once, so the player is stopped and given ten blocks (640 frames,
        // about 13 ms of audio) before its garbage is collected.
        state.PauseTiming();
        player.stop();
        for (int i = 0; i < 10; ++i)
            player.render (transport, l.data(), r.data(), 64);
        player.collectGarbage();
        state.ResumeTiming();
    }
    state.counters["bars"] = bars;
}
BENCHMARK (inKeyVersion)->Arg (2)->Arg (4)->Arg (8)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
