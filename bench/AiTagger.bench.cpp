// The AI tagger's own work around its service calls: the user text of a
// 60-file batch (aim: well under 5 ms), the system prompt with a large
// vocabulary, the name pass over a library of 50,000 files (aim: under 2 s)
// and the memory the library copy made at a run's start takes.
#include "ai/AiTagger.h"

#include "kobu/library/PathTags.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <malloc.h>

#include <string>
#include <vector>

namespace
{
using kobu::library::SampleTags;
using kobu::ui::AiTagger;

juce::StringArray paths (int count)
{
    const char* folders[] = { "Deep House Vol.1/One Shots/Kicks", "Deep House Vol.1/Loops/Chords",
                              "Trap Essentials/Drum Loops", "Trap Essentials/Vocals/Chops", "Lo Fi Keys/FX" };
    const char* names[] = { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ", "Vox_Chop_Am_",
                            "Rhodes_Stab_Ebmaj7_", "Perc Shaker 95 " };
    juce::StringArray out;
    for (int i = 0; i < count; ++i)
        out.add (juce::String ("/home/me/Samples/") + folders[(i / 7) % 5] + "/" + names[i % 6] + juce::String (i)
                 + ".wav");
    return out;
}

kobu::library::UserVocab vocabulary (int entries)
{
    kobu::library::UserVocab vocab;
    for (int i = 0; i < entries; ++i)
    {
        const auto name = "ownword" + std::to_string (i);
        if (i % 2 == 0)
            vocab.addInstrument ({ name, i % 18, { name + "x" } });
        else
        {
            kobu::library::UserVocab::Concept c;
            c.name = name;
            c.genre = "house";
            c.style = { "warm", "dark" };
            vocab.addConcept (c);
        }
    }
    return vocab;
}

void userPromptOfABatch (benchmark::State& state)
{
    const auto files = paths (AiTagger::kBatchSize);
    std::vector<SampleTags> rows;
    for (const auto& p : files)
        rows.push_back (AiTagger::nameRow (p, {}));
    const juce::File run ("/home/me/Samples");
    for (auto _ : state)
        benchmark::DoNotOptimize (AiTagger::userPrompt (files, rows, run));
}
BENCHMARK (userPromptOfABatch)->Unit (benchmark::kMicrosecond);

void systemPromptWithFiftyOwnWords (benchmark::State& state)
{
    const auto vocab = vocabulary (50);
    for (auto _ : state)
        benchmark::DoNotOptimize (AiTagger::systemPrompt (vocab));
}
BENCHMARK (systemPromptWithFiftyOwnWords)->Unit (benchmark::kMicrosecond);

void namePassOverFiftyThousandFiles (benchmark::State& state)
{
    const auto files = paths (50000);
    const auto vocab = vocabulary (50);
    for (auto _ : state)
    {
        std::vector<SampleTags> rows;
        rows.reserve ((std::size_t) files.size());
        for (const auto& p : files)
            rows.push_back (AiTagger::nameRow (p, vocab));
        benchmark::DoNotOptimize (rows.data());
    }
}
BENCHMARK (namePassOverFiftyThousandFiles)->Unit (benchmark::kMillisecond);

/** Starts runs over an empty folder with a library of 50,000 rows: the time
    and the heap the copy of the library at start takes. */
void libraryCopyAtStart (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kobu::ui::TagLibrary library;
    std::vector<SampleTags> rows;
    for (const auto& p : paths (50000))
        rows.push_back (AiTagger::nameRow (p, {}));
    library.put (rows);
    rows.clear();
    const auto empty = juce::File::createTempFile ("kobu-bench");
    empty.createDirectory();
    kobu::ai::AiSettings settings;
    settings.keyLoaded.fill (true); // no key store is consulted: the run ends after its name pass
    double peakBytes = 0;
    for (auto _ : state)
    {
        AiTagger tagger;
        const double before = (double) mallinfo2().uordblks;
        tagger.start (empty, settings, {}, library, false, {}, {}, {}, {});
        peakBytes = std::max (peakBytes, (double) mallinfo2().uordblks - before);
        while (tagger.running())
            juce::Thread::sleep (1);
    }
    state.counters["copy_bytes"] = peakBytes;
    state.counters["bytes_per_row"] = peakBytes / 50000.0;
    empty.deleteRecursively();
}
BENCHMARK (libraryCopyAtStart)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
