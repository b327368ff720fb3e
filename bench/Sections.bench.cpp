// One writer's section landing on the strips. The stall: eight 30-second
// stereo files (WAV, then FLAC) loaded by one section, reported as the
// longest gap between ticks of a 120 Hz timer on the message thread. The
// ranking: one section over 10,000 and 100,000 rows whose files are not on
// disk, so only the crates, the served memory (read and saved) and the
// status line are timed.

#include "shell/MainComponent.h"

#include "ai/AiSettings.h"
#include "kobu/library/PathTags.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;
using kobu::ui::AiProducer;

constexpr int kLoadInstruments[8] = { 10, 11, 12, 13, 14, 15, 16, 17 };

AiProducer::Sheet planOfEight()
{
    AiProducer::Sheet plan;
    plan.request.bpm = 122;
    plan.request.root = "A";
    plan.request.scale = "minor";
    plan.seed = 77;
    plan.fromModel = true;
    for (size_t s = 0; s < 8; ++s)
    {
        plan.slots[s].instrument = kLoadInstruments[s];
        plan.writers[s] = 4;
    }
    return plan;
}

AiProducer::SectionResult sectionOfEight()
{
    AiProducer::SectionResult section;
    section.writer = 4;
    section.wave = 1;
    for (size_t s = 0; s < 8; ++s)
    {
        section.slots[s] = true;
        for (int n = 0; n < 8; ++n)
            section.parts[s].notes.push_back ({ 0.5 * n, 0.5, 0, 0.8f });
    }
    return section;
}

/** Ticks at 120 Hz and keeps the longest gap between two ticks. */
struct TickWatch : juce::Timer
{
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0.0)
            longest = std::max (longest, now - last);
        last = now;
    }
    double last = 0.0, longest = 0.0;
};

void sectionLoadStall (benchmark::State& state)
{
    guiServices();
    Folder folder;
    const bool flac = state.range (0) != 0;
    std::vector<kobu::library::SampleTags> rows;
    for (int s = 0; s < 8; ++s)
    {
        auto row = kobu::library::tagsFromPath (
            kobu::bench::writeTone (folder.folder, "loop " + juce::String (s), 30, flac).getFullPathName().toStdString());
        row.instrument.value = kLoadInstruments[s];
        row.kind.value = 0;
        rows.push_back (row);
    }
    double worst = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        QuietRig rig;
        auto main = std::make_unique<MainComponent> (rig);
        main->getLibrary().put (rows);
        main->builder().landPlan (planOfEight());
        TickWatch watch;
        watch.startTimerHz (120);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        state.ResumeTiming();

        juce::MessageManager::callAsync ([&main] { main->builder().applySection (sectionOfEight()); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        state.PauseTiming();
        watch.stopTimer();
        worst = std::max (worst, watch.longest);
        main.reset();
        state.ResumeTiming();
    }
    state.counters["longest_tick_gap_ms"] = worst;
}
BENCHMARK (sectionLoadStall)->Arg (0)->Arg (1)->ArgNames ({ "flac" })->Unit (benchmark::kMillisecond)->Iterations (3);

void crateRankingPerSection (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    const int count = (int) state.range (0);
    std::vector<kobu::library::SampleTags> rows;
    rows.reserve ((size_t) count);
    const char* names[] = { "Bass_Deep_", "Keys_Warm_", "Lead_Bright_", "Pad_Soft_", "Kick_Hard_", "Top_Loop_" };
    for (int i = 0; i < count; ++i)
    {
        auto row = kobu::library::tagsFromPath ("/nowhere/Samples/Pack " + std::to_string (i % 97) + "/" + names[i % 6]
                                                + std::to_string (i) + "_A_minor_122bpm.wav");
        row.kind.value = i % 3 == 0 ? 1 : 0;
        rows.push_back (row);
    }
    main.getLibrary().put (rows);
    kobu::ai::AiSettings settings;
    settings.setAvoidRepeats (true);
    // A served memory as full as it gets, read with every section.
    for (size_t i = 0; i < kobu::library::ServedMemory::kMaxServed; ++i)
        main.getLibrary().served.remember (rows[i * 7 % rows.size()].path);
    main.builder().landPlan (planOfEight());
    const auto section = sectionOfEight();
    for (auto _ : state)
        main.builder().applySection (section);
}
BENCHMARK (crateRankingPerSection)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
