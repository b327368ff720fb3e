// A full repaint of the main window at its opening size, in DARK and in
// LIGHT, with the scenes panel (an 8 x 8 grid) and the mixer open over the
// strip rows, and how often the shared text-layout cache empties on such a
// busy window: each frame ticks the timer and repaints everything. Aim: the
// cache holds a window's texts, so clears/frame stays far below 1.

#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include "kobu/AudioHost.h"

#include <benchmark/benchmark.h>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;

void useTheme (int m)
{
    theme::mode = m;
    theme::applyPalette (m == 1 ? theme::lightPalette() : theme::darkPalette());
}

void fullRepaint (benchmark::State& state)
{
    guiServices();
    Folder folder;
    useTheme ((int) state.range (0));
    {
        kobu::AudioHost host;
        kobu::ui::Host uiHost;
        uiHost.anotherProgramInFront = [] { return false; };
        uiHost.mouseButtonDown = [] { return false; };
        MainComponent main (host, MainComponent::Seams { nullptr, &uiHost });
        auto& grid = main.getSceneGrid();
        while ((int) grid.rows.size() < 8)
            grid.addRow();
        while ((int) grid.cols.size() < 8)
            grid.addColumn();
        main.toggleScenesPanel();
        main.openMixer();

        juce::Image image (juce::Image::ARGB, main.getWidth(), main.getHeight(), true);
        int64_t frames = 0, clears = 0;
        for (auto _ : state)
        {
            main.timerCallback();
            const size_t before = theme::layoutCacheSize();
            juce::Graphics g (image);
            main.paintEntireComponent (g, true);
            // The cache only shrinks when it empties itself.
            if (theme::layoutCacheSize() < before)
                ++clears;
            ++frames;
        }
        state.counters["clears/s"] = benchmark::Counter ((double) clears, benchmark::Counter::kIsRate);
        state.counters["clears/frame"] = frames > 0 ? (double) clears / (double) frames : 0.0;
    }
    useTheme (0);
}
BENCHMARK (fullRepaint)->Arg (0)->Arg (1)->ArgName ("light")->Unit (benchmark::kMillisecond);
} // namespace
