// The main window draining a full map ring in one tick: 500 bindings (notes
// and controllers on strip, mixer and synth targets), 255 events queued by
// the MIDI side before the tick. Reported as p50, p99 and the worst drain,
// against the aim of 2 ms for the worst.

#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include "kobu/AudioHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
void guiServices () { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI (); }

double percentile (std::vector<double> v, double q)
{
    if (v.empty ())
        return 0.0;
    std::sort (v.begin (), v.end ());
    return v[std::min (v.size () - 1, (size_t)(q * (double)v.size ()))];
}

void drainFullRing (benchmark::State& state)
{
    guiServices ();
    auto folder = juce::File::createTempFile ("kobu-bench");
    folder.createDirectory ();
    kobu::setAppDataFolderOverride (folder);
    {
        kobu::AudioHost host;
        MainComponent main (host);
        auto& map = host.midiMap;
        map.takeover = kobu::ui::MidiMap::Takeover::jump;

        // 500 bindings over the controls a performance moves: the strip rows,
        // their "sel." twins, the mixer and the synth (not the commands that
        // open drawers and windows or start a take), in registry order.
        std::vector<std::string> ids;
        for (const auto& t : main.midi ().mapRegistry ().targets ())
            if ((t.id[0] == 's' || t.id[0] == 'p') && t.kind != kobu::ui::MapRegistry::Kind::Press)
                ids.push_back (t.id);
        for (int i = 0; i < 500; ++i)
        {
            kobu::ui::MidiMap::Binding b;
            b.type = i % 2 == 0 ? kobu::ui::MidiMap::Type::cc : kobu::ui::MidiMap::Type::note;
            b.channel = 1 + (i / 128) % 16;
            b.number = i % 128;
            map.bind (b, ids[(size_t)i % ids.size ()]);
        }

        std::vector<double> drains;
        int round = 0;
        for (auto _ : state)
        {
            for (int e = 0; e < 255; ++e)
            {
                kobu::ui::MidiMap::Event event;
                event.type = e % 2 == 0 ? kobu::ui::MidiMap::Type::cc : kobu::ui::MidiMap::Type::note;
                event.channel = 1 + (e / 128) % 16;
                event.number = (e * 5 + round) % 128;
                event.value = (e * 13 + round) % 128;
                event.release = event.type == kobu::ui::MidiMap::Type::note && e % 4 == 1;
                host.midiRouter.pushMapEvent (event);
            }
            ++round;
            const auto t0 = std::chrono::steady_clock::now ();
            main.midi ().drainMapEvents ();
            drains.push_back (
                std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now () - t0).count ());
        }
        state.counters["drain_p50_us"] = percentile (drains, 0.5);
        state.counters["drain_p99_us"] = percentile (drains, 0.99);
        state.counters["drain_max_us"]
            = drains.empty () ? 0.0 : *std::max_element (drains.begin (), drains.end ());
    }
    kobu::setAppDataFolderOverride ({});
    folder.deleteRecursively ();
}
BENCHMARK (drainFullRing)->Iterations (400)->Unit (benchmark::kMicrosecond);
} // namespace
