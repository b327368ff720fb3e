// The deck view painted at 1920 x 160 as on every vertical blank while the
// deck plays: a 3-minute stereo track at 48 kHz with its grid, eight cues and
// a loop, the playhead moving on between frames. For each zoom step, without
// stems and with the audible and muted stems' column caches fed by a peak
// source over the track. Reports the median and p99 paint against a 16 ms
// frame.

#include "deck/DeckView.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::shared_ptr<const kobu::SampleData> threeMinutes ()
{
    static const auto track = []
    {
        const size_t frames = (size_t)48000 * 180;
        std::vector<float> left (frames), right (frames);
        for (size_t i = 0; i < frames; ++i)
        {
            const double t = (double)i / 48000.0;
            const float beat = (float)std::exp (-8.0 * std::fmod (t, 0.5));
            left[i] = beat * (float)std::sin (2.0 * 3.14159265 * 60.0 * t)
                + 0.2f * (float)std::sin (0.37 * (double)i);
            right[i] = left[i] * 0.8f;
        }
        return std::make_shared<const kobu::SampleData> (
            "t", "/t.wav", std::move (left), std::move (right), 48000.0f);
    }();
    return track;
}

// A stand-in for the stem set's peaks: the left channel scaled, all final.
kobu::ui::deck::PeakSource sourceOver (std::shared_ptr<const kobu::SampleData> track, float scale)
{
    return [track, scale] (int start, int end, int columns, float* lo, float* hi, unsigned char* ready)
    {
        const double per = (double)(end - start) / (double)columns;
        for (int k = 0; k < columns; ++k)
        {
            const int a = start + (int)(k * per), b = std::max (a + 1, start + (int)((k + 1) * per));
            float most = 0.0f;
            for (int f = a; f < b && f < track->frames; ++f)
                most = std::max (most, std::abs (track->left[(size_t)f]));
            lo[k] = -most * scale;
            hi[k] = most * scale;
            ready[k] = 1;
        }
        return columns;
    };
}

void paintWhilePlaying (benchmark::State& state)
{
    kobu::bench::guiServices ();
    const int zoom = (int)state.range (0);
    const bool stems = state.range (1) != 0;
    auto track = threeMinutes ();
    double millis = 0.0;
    kobu::ui::DeckView view (juce::Colour (0xff8b7cffu));
    view.clock = [&millis] { return millis; };
    view.setSize (1920, 160);
    view.setTrack (track, kobu::ui::deck::peaksFor (track));
    view.setGrid (120.0, 0.25, true);
    kobu::ui::deck::Cues cues {};
    for (int i = 0; i < 8; ++i)
        cues[(size_t)i].bar = i * 8;
    view.setCues (cues);
    view.setLoop (16.0, 4.0);
    view.setCuePoint (30.0);
    view.setZoom (zoom);
    if (stems)
        view.setStemPeaks (sourceOver (track, 0.6f), 1, sourceOver (track, 0.3f));
    view.setPlayhead (48000 * 30, 48000.0);

    juce::Image image (juce::Image::ARGB, 1920, 160, true);
    std::vector<double> frames;
    for (auto _ : state)
    {
        millis += 1000.0 / 60.0;
        const auto start = std::chrono::steady_clock::now ();
        {
            juce::Graphics g (image);
            view.paintEntireComponent (g, false);
        }
        frames.push_back (
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count ());
        if (millis > 100000.0) // stay inside the track
        {
            millis = 0.0;
            view.setPlayhead (48000 * 30, 48000.0);
        }
    }
    state.counters["median_ms"] = kobu::bench::percentile (frames, 0.5);
    state.counters["p99_ms"] = kobu::bench::percentile (frames, 0.99);
    state.counters["p99_of_16ms_pct"] = 100.0 * kobu::bench::percentile (frames, 0.99) / 16.0;
}
BENCHMARK (paintWhilePlaying)
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5, 6 }, { 0, 1 } })
    ->ArgNames ({ "zoom", "stems" })
    ->Unit (benchmark::kMillisecond);
} // namespace
