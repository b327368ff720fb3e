// The waveform view's peak layers rebuilt for a 10-minute sample at 48 kHz
// at zoom 1, as after each resize: one rectangle per pixel column from the
// sample's left channel. Reported per rebuild, at a strip's and at the edit
// window's width.

#include "edit/WaveformView.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void rebuildPeaks (benchmark::State& state)
{
    kobu::bench::guiServices ();
    const size_t frames = (size_t)48000 * 600;
    std::vector<float> left (frames);
    for (size_t i = 0; i < frames; ++i)
        left[i] = 0.5f * (float)std::sin (0.002 * (double)i);
    auto sample = std::make_shared<const kobu::SampleData> (
        "s", "/s.wav", std::move (left), std::vector<float> (), 48000.0f);
    kobu::PlayerState player;
    auto view = kobu::ui::makeWaveformView (&player, juce::Colours::orange);
    view->setSample (sample);
    const int width = (int)state.range (0);
    bool wide = false;
    for (auto _ : state)
    {
        view->setSize (width + (wide ? 1 : 0), 120); // a resize stales the layers
        wide = !wide;
        view->rebuildPeaks ();
        benchmark::DoNotOptimize (view->mainLayer ().data ());
    }
}
BENCHMARK (rebuildPeaks)->Arg (700)->Arg (1400)->Unit (benchmark::kMillisecond);
} // namespace
