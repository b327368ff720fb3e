// The master bar's 120 Hz refresh from the transport, stopped (nothing
// changes, nothing repaints) and playing (the beat moves every few calls).

#include "master/MasterBar.h"

#include "kobu/Transport.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// Kept for the whole run: shutting the framework down from a static
// destructor at exit would run after the statics it needs are gone.
void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

void refreshTransportStopped (benchmark::State& state)
{
    guiServices();
    kobu::Transport transport;
    kobu::ui::MasterBar bar (transport);
    bar.setBounds (0, 0, 1420, kobu::ui::MasterBar::kRowHeight);
    for (auto _ : state)
        bar.refreshTransport();
    benchmark::DoNotOptimize (bar.transportRepaints());
}
BENCHMARK (refreshTransportStopped);

void refreshTransportPlaying (benchmark::State& state)
{
    guiServices();
    kobu::Transport transport;
    kobu::ui::MasterBar bar (transport);
    bar.setBounds (0, 0, 1420, kobu::ui::MasterBar::kRowHeight);
    transport.setPlaying (true);
    // A 120 Hz timer at 124 BPM sees a new beat about every 58 calls.
    const auto step = (int64_t) std::ceil (transport.samplesPerBeat() / 58.0);
    int64_t position = 0;
    for (auto _ : state)
    {
        transport.setPosition (position += step);
        bar.refreshTransport();
    }
    state.counters["repaints"] = (double) bar.transportRepaints();
}
BENCHMARK (refreshTransportPlaying);
} // namespace
