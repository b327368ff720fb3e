// Eight bound strip rows ticking as the main window's timer ticks them, 24
// times a second, with the transport running: four LOOP rows whose
// waveform playhead moves and four SYNTH rows with the piano roll shown and
// its playhead moving. Each frame ticks the rows, then lets the framework
// paint what they asked for until the next frame. Reports the tick's median
// and p99 time, the main thread's processor time (tick and paints) as a
// share of the 41.7 ms frame, and the row paints per frame. Needs a display
// (run under Xvfb).

#include "common/UiTestKit.h"
#include "strips/StripComponent.h"

#include "BenchSupport.h"

#include "kobu/PlayerState.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
/** Counts its own paints. */
struct CountingRow : kobu::ui::StripComponent
{
    using StripComponent::StripComponent;
    int paints = 0;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        StripComponent::paint (g);
    }
};

double threadCpuMs ()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    const auto ms = [] (const timeval& t) { return (double)t.tv_sec * 1000.0 + (double)t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

void tickEightRows (benchmark::State& state)
{
    static kobu::test::WindowAtoms atoms; // a bare display has no window manager
    kobu::bench::guiServices ();
    kobu::bench::Folder folder;
    const size_t frames = (size_t)48000 * 8;
    std::vector<float> samples (frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = 0.5f * (float)std::sin (0.01 * (double)i);
    auto loop = std::make_shared<const kobu::SampleData> ("loop", "/loop.wav", samples, samples, 48000.0f);

    juce::Component window;
    window.setBounds (0, 0, 1800, 4 * 200);
    std::vector<std::unique_ptr<kobu::PlayerState>> players;
    std::vector<std::unique_ptr<CountingRow>> rows;
    std::vector<kobu::Note> part;
    for (int n = 0; n < 16; ++n)
        part.push_back ({ n * 0.25, 0.25, 60 + (n * 5) % 12, 0.8f });
    for (int i = 0; i < 8; ++i)
    {
        players.push_back (std::make_unique<kobu::PlayerState> ());
        auto& p = *players.back ();
        const bool synth = i >= 4;
        p.mode.store (synth ? kobu::ModeSynth : kobu::ModeLoop);
        p.sounding.store (true);
        rows.push_back (std::make_unique<CountingRow> (i));
        auto& row = *rows.back ();
        row.setBounds ((i % 2) * 900, (i / 2) * 200, 900, 200);
        window.addAndMakeVisible (row);
        row.setPlayer (&p, i);
        if (synth)
        {
            row.setNotes (part);
            row.showRoll (true);
        }
        else
            row.setSample (loop, "loop.wav", false);
    }
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer ();
    // Let the window be mapped and painted once before the frames count.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);

    std::vector<double> times;
    double cpu = 0.0;
    long paints = 0, frameCount = 0;
    double beat = 0.0;
    int64_t frame = 0;
    for (auto _ : state)
    {
        beat = std::fmod (beat + 124.0 / 60.0 / 24.0, 4.0);
        frame = (frame + 2000) % (int64_t)frames;
        for (auto& p : players)
        {
            p->playFrame.store (frame); // stands in for the audio thread's block
            p->rollBeat.store (beat);
            p->levelPost.store (0.5f);
        }
        for (auto& row : rows)
            row->paints = 0;
        const double cpuStart = threadCpuMs ();
        const auto start = std::chrono::steady_clock::now ();
        for (auto& row : rows)
        {
            row->setMasterBpm (124.0);
            row->tick ();
        }
        if (peer != nullptr)
            peer->performAnyPendingRepaintsNow ();
        times.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count ());
        // The rest of the frame: the framework paints what was asked.
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (1000 / 24);
        cpu += threadCpuMs () - cpuStart;
        for (auto& row : rows)
            paints += row->paints;
        ++frameCount;
    }
    window.removeFromDesktop ();
    state.counters["median_ms"] = kobu::bench::percentile (times, 0.5);
    state.counters["p99_ms"] = kobu::bench::percentile (times, 0.99);
    state.counters["cpu_of_frame_pct"]
        = frameCount > 0 ? 100.0 * cpu / (double)frameCount / (1000.0 / 24.0) : 0.0;
    state.counters["row_paints_per_frame"] = frameCount > 0 ? (double)paints / (double)frameCount : 0.0;
}
BENCHMARK (tickEightRows)->Unit (benchmark::kMicrosecond)->Iterations (120);
} // namespace
