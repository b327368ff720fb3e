// The main component's 120 Hz tick and its 24 Hz slow tick, with 24 loaded
// players (each a SYNTH with a 16-step part), the mixer open with all 56
// channels, an 8 x 8 scene grid of used cells, the edit window open and the
// transport playing. Reported as p50, p99 and max per tick kind, against the
// aims of 0.2 ms for a tick and 2 ms (p99) for a slow tick, and the repaints
// the bars, take buttons and scenes panel ask for per second while nothing
// changes (aim: near 0).

#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "mixer/MixerPanel.h"
#include "scenes/ScenesPanel.h"
#include "shell/MainComponent.h"
#include "strips/StripComponent.h"

#include "BenchSupport.h"

#include "kobu/AppData.h"
#include "kobu/AudioHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

using kobu::bench::percentile;

int repaints (MainComponent& main)
{
    int n = main.getMasterBar().transportRepaints() + main.getMasterFxBar().repaintCount()
            + main.getScenesPanel()->repaintCount();
    for (int i = 0; i < MainComponent::kRows; ++i)
        n += main.stripRow (i).recordButton().repaintCount();
    return n;
}

void ticks (benchmark::State& state)
{
    guiServices();
    auto folder = juce::File::createTempFile ("kobu-bench");
    folder.createDirectory();
    kobu::setAppDataFolderOverride (folder);
    {
        kobu::AudioHost host;
        kobu::ui::Host uiHost;
        uiHost.anotherProgramInFront = [] { return false; };
        uiHost.mouseButtonDown = [] { return false; };
        MainComponent main (host, MainComponent::Seams { nullptr, &uiHost });
        for (int p = 0; p < MainComponent::kPlayers; ++p)
        {
            host.engine.strip (p).mode.store (kobu::ModeSynth);
            std::vector<kobu::Note> notes;
            for (int s = 0; s < 16; ++s)
                notes.push_back ({ s * 0.25, 0.125, 48 + (p + s) % 24, 0.8f });
            main.players().setPlayerNotes (p, std::move (notes));
        }
        auto& grid = main.getSceneGrid();
        while ((int) grid.rows.size() < 8)
            grid.addRow();
        while ((int) grid.cols.size() < 8)
            grid.addColumn();
        for (auto& cell : grid.cells)
            cell.used = true;
        // Every channel in use, so the mixer lists all 56.
        for (auto& channel : host.inputRouting.channels)
            channel.inUse = true;
        main.setSize (MainComponent::kWidth, MainComponent::kHeight);
        main.openMixer();
        main.editDock().toggleEditWindowForSelected();
        host.transport.setPlaying (true);
        host.transport.setPosition (host.transport.sampleAtBar (4));

        std::vector<double> fast, slow;
        const int warm = 50;
        for (int i = 0; i < warm; ++i)
            main.timerCallback();
        const int repaintsBefore = repaints (main);
        int counted = 0;
        for (auto _ : state)
        {
            const int before = main.slowTickCount();
            const auto t0 = std::chrono::steady_clock::now();
            main.timerCallback();
            const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count();
            (main.slowTickCount() != before ? slow : fast).push_back (us);
            ++counted;
        }
        state.counters["tick_p50_us"] = percentile (fast, 0.5);
        state.counters["tick_p99_us"] = percentile (fast, 0.99);
        state.counters["tick_max_us"] = fast.empty() ? 0.0 : *std::max_element (fast.begin(), fast.end());
        state.counters["slow_p50_us"] = percentile (slow, 0.5);
        state.counters["slow_p99_us"] = percentile (slow, 0.99);
        state.counters["slow_max_us"] = slow.empty() ? 0.0 : *std::max_element (slow.begin(), slow.end());
        // The transport stands still here, so nothing the bars show changes.
        state.counters["mixer_channels"] = (double) main.getMixer().shownChannels().size();
        state.counters["idle_repaints_per_s"] = (double) (repaints (main) - repaintsBefore) * 120.0 / std::max (1, counted);
    }
    kobu::setAppDataFolderOverride ({});
    folder.deleteRecursively();
}
BENCHMARK (ticks)->Iterations (24000)->Unit (benchmark::kMicrosecond);
} // namespace
