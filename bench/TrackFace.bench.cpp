// One display frame of the deck faces: tick of the eight strip rows' faces
// (depth Row, with their deck controls) and the edit window's face, each
// reading its player's deck status snapshot, for decks that play with a
// loop and cues. Reports the frame's median and p99 against a 16 ms frame.

#include "deck/TrackFace.h"

#include "BenchSupport.h"

#include "kobu/PlayerState.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
void tickNineFaces (benchmark::State& state)
{
    kobu::bench::guiServices ();
    const size_t frames = (size_t)48000 * 180;
    std::vector<float> samples (frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = 0.5f * (float)std::sin (0.01 * (double)i);
    auto track = std::make_shared<const kobu::SampleData> ("t", "/t.wav", samples, samples, 48000.0f);

    kobu::ui::TrackFaceState shown;
    shown.sample = track;
    shown.tempo = 124.0;
    shown.firstBeat = 0.2;
    shown.gridKnown = true;
    for (int i = 0; i < 6; ++i)
    {
        shown.cues[(size_t)i].bar = i * 16;
        shown.spans[(size_t)i] = 16;
    }

    std::vector<std::unique_ptr<kobu::PlayerState>> players;
    std::vector<std::unique_ptr<kobu::ui::TrackFace>> faces;
    for (int i = 0; i < 9; ++i)
    {
        players.push_back (std::make_unique<kobu::PlayerState> ());
        const auto depth = i < 8 ? kobu::ui::TrackFace::Row : kobu::ui::TrackFace::Full;
        faces.push_back (std::make_unique<kobu::ui::TrackFace> (depth, juce::Colour (0xff8b7cffu)));
        auto& face = *faces.back ();
        face.player = players.back ().get ();
        face.setSize (i < 8 ? 900 : 1200, i < 8 ? 130 : 260);
        face.setState (shown);
        if (auto* controls = face.deckControls ())
            controls->player = players.back ().get ();
    }

    kobu::DeckStatus status;
    status.loaded = true;
    status.playing = true;
    status.state = 2;
    status.loopOn = true;
    status.loopStartBar = 16.0;
    status.loopEndBar = 20.0;
    status.cueSec = 30.0;
    std::vector<double> times;
    double t = 40.0;
    bool blink = false;
    for (auto _ : state)
    {
        t += 1.0 / 60.0;
        if (t > 170.0)
            t = 40.0;
        status.timeSec = t;
        status.beat = (t - 0.2) * 124.0 / 60.0;
        status.bar = (int)std::floor (status.beat / 4.0);
        for (auto& p : players)
            p->deck.publish (status); // stands in for the audio thread's block
        blink = !blink;
        const auto start = std::chrono::steady_clock::now ();
        for (auto& face : faces)
            face->tick (blink);
        times.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count ());
    }
    state.counters["median_ms"] = kobu::bench::percentile (times, 0.5);
    state.counters["p99_ms"] = kobu::bench::percentile (times, 0.99);
    state.counters["p99_of_16ms_pct"] = 100.0 * kobu::bench::percentile (times, 0.99) / 16.0;
}
BENCHMARK (tickNineFaces)->Unit (benchmark::kMicrosecond);
} // namespace
