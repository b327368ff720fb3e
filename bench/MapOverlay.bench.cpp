// One ghost pass of the MIDI MAP overlay's 50 ms timer over a large map: about
// 1,500 registered targets on screen and 500 bindings, a tenth of them waiting
// for pickup. The pass must stay far below a millisecond.

#include "midi/MapOverlay.h"
#include "common/UiTestKit.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace
{
void GhostPass (benchmark::State& state)
{
    kobu::test::WindowAtoms atoms; // a bare display has no window manager
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::ui::MapRegistry registry;
    kobu::ui::MidiMap map;
    juce::Component root;
    root.setBounds (0, 0, 1600, 1000);
    std::deque<juce::Component> widgets (1500);
    for (int i = 0; i < 1500; ++i)
    {
        auto& w = widgets[(size_t) i];
        root.addAndMakeVisible (w);
        w.setBounds ((i % 50) * 32, (i / 50) * 32, 30, 30);
        registry.add ("t" + std::to_string (i), "T", "G", kobu::ui::MapRegistry::Kind::Continuous, {}, {}, &w);
    }
    for (int i = 0; i < 500; ++i)
    {
        kobu::ui::MidiMap::Binding b;
        b.number = i % 128;
        map.bind (b, "t" + std::to_string (i * 3));
        auto& bound = map.bindings.back();
        bound.caught = i % 10 != 0;
        bound.hasLast = true;
        bound.lastValue = (float) (i % 100) / 100.0f;
    }
    kobu::ui::MapOverlay overlay (registry, map);
    root.addAndMakeVisible (overlay);
    overlay.setBounds (root.getLocalBounds());
    root.addToDesktop (0);
    root.setVisible (true);

    int step = 0;
    for (auto _ : state)
    {
        if (state.range (0) != 0)
            map.bindings[0].lastValue = (float) (++step % 200) / 200.0f; // one ghost moves: a repaint
        overlay.timerCallback();
        benchmark::DoNotOptimize (overlay.ghostList().size());
    }
    root.removeFromDesktop();
}
BENCHMARK (GhostPass)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
