// The master effects row on screen: a continuous window resize from 1100 to
// 2000 px and back (each step lays the row out through its squeeze and paints
// all of it), and one paint of the colour EQ panel's plot with all four bands
// on, whose curve is the real filter response at every pixel column. Both
// report milliseconds per step or paint (the plot aims under 2 ms).

#include "BenchSupport.h"

#include "master/ColourEq.h"
#include "master/MasterEqPanel.h"
#include "master/MasterFxBar.h"

#include "kobu/MasterState.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
double millisSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now () - start).count ();
}

void masterFxBarResizeSweep (benchmark::State& state)
{
    kobu::bench::guiServices ();
    kobu::MasterState master;
    kobu::ui::MasterFxBar bar (master);
    constexpr int kHeight = 81, kStep = 10, kMin = 1100, kMax = 2000;
    juce::Image image (juce::Image::ARGB, kMax, kHeight, true);
    int width = kMin, direction = kStep;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now ();
        bar.setSize (width, kHeight);
        {
            juce::Graphics g (image);
            bar.paintEntireComponent (g, false);
        }
        state.SetIterationTime (millisSince (start) / 1000.0);
        width += direction;
        if (width >= kMax || width <= kMin)
            direction = -direction;
    }
}
BENCHMARK (masterFxBarResizeSweep)->UseManualTime ()->Unit (benchmark::kMillisecond);

void colourEqPaintAllBandsOn (benchmark::State& state)
{
    kobu::bench::guiServices ();
    kobu::MasterState master;
    kobu::ui::MasterEqPanel panel ("DELAY", juce::Colours::orange, master.delayColour);
    auto& eq = panel.editor ();
    eq.setSize (320, 128);
    // HP, both bells and LP away from their ends: every band shapes the curve.
    eq.setValue (kobu::ui::ColourEq::Hp, 150.0f, false);
    eq.setValue (kobu::ui::ColourEq::Lo, 500.0f, false);
    eq.setValue (kobu::ui::ColourEq::LoGain, 4.0f, false);
    eq.setValue (kobu::ui::ColourEq::Hi, 3000.0f, false);
    eq.setValue (kobu::ui::ColourEq::HiGain, -3.0f, false);
    eq.setValue (kobu::ui::ColourEq::Lp, 7000.0f, false);
    for (int h = 1; h <= 4; ++h)
        if (!eq.isHandleOn (h))
            state.SkipWithError ("a band is off");
    juce::Image image (juce::Image::ARGB, 320, 128, true);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now ();
        {
            juce::Graphics g (image);
            eq.paintEntireComponent (g, false);
        }
        state.SetIterationTime (millisSince (start) / 1000.0);
    }
}
BENCHMARK (colourEqPaintAllBandsOn)->UseManualTime ()->Unit (benchmark::kMillisecond);
} // namespace
