// The project text of a large project: 24 players with 2,000 notes each, a
// 16 × 16 grid of filled scenes (a 24-player session in every cell) and ten
// ready option slots. Autosave builds the text every period (and the compact
// text besides when a progression has options to trim), so the build should
// stay well below 50 ms. The autosave tick is measured on the same project
// opened in the main component.

#include "BenchSupport.h"

#include "project/ProjectFile.h"
#include "shell/MainComponent.h"

#include "kobu/AudioHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

namespace
{
using kobu::SceneGrid;
using kobu::SessionData;

SessionData band (int notesPerPlayer)
{
    SessionData s;
    s.players.resize (24);
    for (int p = 0; p < 24; ++p)
    {
        auto& player = s.players[(size_t)p];
        player.samplePath = "/home/musician/Samples/Loops/strip " + std::to_string (p) + ".wav";
        player.volume = 0.7f + 0.01f * (float)p;
        player.pitchSemitones = (float)(p % 5) - 2.0f;
        player.notes.reserve ((size_t)notesPerPlayer);
        for (int n = 0; n < notesPerPlayer; ++n)
            player.notes.push_back (
                { n * 0.25 + 0.01 * (n % 3), 0.2, 36 + (n * 7) % 48, 0.5f + 0.001f * (float)(n % 400) });
    }
    return s;
}

struct LargeProject
{
    SessionData session = band (2000);
    SceneGrid grid;
    std::vector<kobu::ExtraChannel> extras;

    LargeProject ()
    {
        while (grid.rows.size () < 16)
            grid.addRow ();
        while (grid.cols.size () < 16)
            grid.addColumn ();
        const auto cellSession = band (16);
        int number = 1;
        for (auto& cell : grid.cells)
        {
            cell.used = true;
            cell.number = number++;
            cell.session = cellSession;
            cell.running.fill (true);
        }
        grid.nextNumber = number;
        auto slotSession = std::make_shared<const SessionData> (band (16));
        for (int i = 0; i < 10; ++i)
        {
            SessionData::OptionSlot slot;
            slot.state = SessionData::OptionSlot::Ready;
            slot.name = "OPTION " + std::to_string (i + 1);
            slot.session = slotSession;
            slot.cells.resize (24);
            session.options.slots.push_back (slot);
        }
        for (int i = 0; i < 8; ++i)
            extras.push_back ({ i, {} });
    }
};

const LargeProject& project ()
{
    static const LargeProject p;
    return p;
}

const std::string& projectText ()
{
    static const auto text
        = kobu::projectfile::projectJson (project ().session, &project ().grid, &project ().extras);
    return text;
}

// A memory figure of the process from its status ("VmHWM:" the resident
// peak since the last reset, "VmRSS:" what is resident now), in bytes.
long long statusBytes (const char* field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field, 0) == 0)
            return std::stoll (line.substr (std::strlen (field))) * 1024;
    return 0;
}

// Freed memory goes back first, so the peak is what the step itself holds.
void resetPeak ()
{
    malloc_trim (0);
    std::ofstream ("/proc/self/clear_refs") << "5";
}

void reportMemory (benchmark::State& state, long long before)
{
    state.counters["peak_extra_MB"] = (double)(statusBytes ("VmHWM:") - before) / (1024.0 * 1024.0);
    state.counters["text_MB"] = (double)projectText ().size () / (1024.0 * 1024.0);
}

void BM_ProjectJson (benchmark::State& state)
{
    const auto& p = project ();
    projectText ();
    resetPeak ();
    const auto before = statusBytes ("VmRSS:");
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::projectfile::projectJson (p.session, &p.grid, &p.extras));
    reportMemory (state, before);
}

void BM_SaveProject (benchmark::State& state)
{
    const auto& p = project ();
    projectText ();
    const auto folder = juce::File::createTempFile ("kobu-bench");
    folder.createDirectory ();
    const auto file = folder.getChildFile ("large.kobu");
    resetPeak ();
    const auto before = statusBytes ("VmRSS:");
    for (auto _ : state)
    {
        juce::String error;
        if (!kobu::projectfile::saveProject (file, p.session, error, &p.grid, &p.extras))
            state.SkipWithError (error.toRawUTF8 ());
    }
    reportMemory (state, before);
    folder.deleteRecursively ();
}

void BM_ParseProject (benchmark::State& state)
{
    const auto& text = projectText ();
    resetPeak ();
    const auto before = statusBytes ("VmRSS:");
    for (auto _ : state)
    {
        SessionData s;
        SceneGrid g;
        std::vector<kobu::ExtraChannel> x;
        juce::String error;
        if (!kobu::projectfile::parseProject (text, s, error, &g, &x))
            state.SkipWithError (error.toRawUTF8 ());
        benchmark::DoNotOptimize (s);
    }
    reportMemory (state, before);
}

// One autosave period on the large project opened in the main component:
// capture, the texts and their comparisons, and with `changing` the write of
// the snapshot (each round then changes a strip's volume, so every period
// finds a change). Without it every period finds the text it wrote last.
void autosaveTicks (benchmark::State& state, bool changing)
{
    kobu::bench::guiServices ();
    kobu::bench::Folder folder;
    const auto file = folder.folder.getChildFile ("large.kobu");
    {
        juce::String error;
        const auto& p = project ();
        if (!kobu::projectfile::saveProject (file, p.session, error, &p.grid, &p.extras))
            state.SkipWithError (error.toRawUTF8 ());
    }
    kobu::AudioHost host;
    kobu::ui::Host uiHost;
    uiHost.anotherProgramInFront = [] { return false; };
    uiHost.mouseButtonDown = [] { return false; };
    MainComponent main (host, MainComponent::Seams { nullptr, &uiHost });
    if (!main.project().openProjectFile (file, true))
        state.SkipWithError ("the project did not open");
    main.project().setAutosavePeriodTicksForTests (1);
    const auto snapshot = kobu::ui::ProjectController::recoveryFolder ().getChildFile ("autosave.kobu");
    host.engine.strip (0).volume.value.store (0.45f);
    main.timerCallback ();
    int round = 0;
    for (auto _ : state)
    {
        if (changing)
            host.engine.strip (0).volume.value.store ((++round % 2) != 0 ? 0.3f : 0.6f);
        main.timerCallback ();
    }
    state.counters["snapshot_MB"] = (double)snapshot.getSize () / (1024.0 * 1024.0);
}

void BM_AutosaveTick (benchmark::State& state) { autosaveTicks (state, true); }
void BM_AutosaveTickUnchanged (benchmark::State& state) { autosaveTicks (state, false); }

BENCHMARK (BM_ProjectJson)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AutosaveTick)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AutosaveTickUnchanged)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveProject)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ParseProject)->Unit (benchmark::kMillisecond);
} // namespace
