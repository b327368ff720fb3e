// The processor time the I/O, AUDIO and MIDI tabs take while they are shown
// and nothing happens: each page on screen with its own timer running (the
// I/O page relisting the system's MIDI ports every 250 ms, the AUDIO page
// redrawing its meters and the MIDI page fading its lamps every 41 ms), for
// one second of the message loop per iteration, then the settings window open
// on each of its device tabs and on TIME-STRETCH. Reported as the share of one
// core the process used over that second, beside the same for a blank
// component (aim: within 1 % of the blank one).

#include "settings/AudioPage.h"
#include "settings/IoPage.h"
#include "settings/MidiPage.h"
#include "settings/SettingsWindow.h"
#include "midi/MapRegistry.h"

#include "BenchSupport.h"
#include "common/UiTestKit.h"

#include "kobu/InputRouting.h"
#include "kobu/Recorders.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/ui/MidiMap.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>
#include <memory>

namespace
{
double processSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** Runs the message loop one second per iteration and reports the share of
    one core the process used meanwhile. */
void measure (benchmark::State& state)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // first paint
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const double c0 = processSeconds();
        const auto w0 = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        cpu += processSeconds() - c0;
        wall += (juce::Time::getMillisecondCounterHiRes() - w0) * 1e-3;
    }
    state.counters["cpu_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}

void guiOnBareDisplay()
{
    [[maybe_unused]] static kobu::test::WindowAtoms atoms; // a bare display has no window manager
    kobu::bench::guiServices();
}

/** Shows the page the factory builds and measures it. */
void idle (benchmark::State& state, const std::function<std::unique_ptr<juce::Component>()>& make)
{
    guiOnBareDisplay();
    kobu::bench::Folder folder;
    auto page = make();
    page->setBounds (40, 40, 900, 630);
    page->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    page->setVisible (true);
    measure (state);
    page->removeFromDesktop();
}

struct Devices
{
    juce::AudioDeviceManager manager; // the system's device types, none opened
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::NoteRecorder recorder;
    kobu::MidiRouting midiRouting;
    kobu::InputRouting inputRouting;
    kobu::ui::MidiRouter router { transport, engine, recorder };
};

// What the loop itself costs here: the same second with a blank component
// (the test loop polls every millisecond, as the program's own loop does not).
void blankComponent (benchmark::State& state)
{
    idle (state, [] { return std::make_unique<juce::Component>(); });
}
BENCHMARK (blankComponent)->Iterations (3)->Unit (benchmark::kMillisecond);

void ioPage (benchmark::State& state)
{
    Devices d;
    idle (state, [&] { return std::make_unique<kobu::ui::IoPage> (d.manager, d.router, d.midiRouting); });
}
BENCHMARK (ioPage)->Iterations (3)->Unit (benchmark::kMillisecond);

void audioPage (benchmark::State& state)
{
    Devices d;
    idle (state, [&] { return std::make_unique<kobu::ui::AudioPage> (d.manager, d.inputRouting); });
}
BENCHMARK (audioPage)->Iterations (3)->Unit (benchmark::kMillisecond);

void midiPage (benchmark::State& state)
{
    Devices d;
    d.midiRouting.setOpenDevices ({ "Keys", "Pads" });
    for (int i = 0; i < kobu::MidiRouting::kPlayers; ++i)
        d.midiRouting.setLink (i, i % 2 == 0 ? "" : "Pads", i % 17);
    idle (state, [&] { return std::make_unique<kobu::ui::MidiPage> (d.midiRouting); });
}
BENCHMARK (midiPage)->Iterations (3)->Unit (benchmark::kMillisecond);

// The settings window itself open on each device tab and on TIME-STRETCH, as
// the user leaves it: its foreground timer runs beside the page's own.
void windowOn (benchmark::State& state, kobu::ui::SettingsWindow::Page page)
{
    guiOnBareDisplay();
    kobu::bench::Folder folder;
    Devices d;
    const auto path = folder.folder.getFullPathName().toStdString();
    kobu::ui::TagLibrary library (path, path);
    kobu::ui::MapRegistry registry;
    kobu::ui::MidiMap map;
    kobu::ui::SettingsWindow window (&d.manager, library, d.engine, d.transport, &d.inputRouting, &d.router,
                                     &d.midiRouting, &registry, &map);
    window.showPage (page);
    measure (state);
    window.closeButtonPressed();
}
BENCHMARK_CAPTURE (windowOn, io, kobu::ui::SettingsWindow::IO)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (windowOn, audio, kobu::ui::SettingsWindow::Audio)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (windowOn, midi, kobu::ui::SettingsWindow::Midi)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (windowOn, timeStretch, kobu::ui::SettingsWindow::TimeStretch)
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
} // namespace
