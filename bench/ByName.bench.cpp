// The builds that ask no model, on the message thread: one RND pick with
// RANDOM on (every row that is no track, the kind filter, the seeded shuffle
// and the walk to a file on disk) and the best row per shelf the build by
// name starts from, over 10,000 and 100,000 rows.

#include "shell/MainComponent.h"

#include "kobu/library/PathTags.h"
#include "kobu/library/SampleScoring.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

std::vector<kobu::library::SampleTags> libraryRows (int count)
{
    const char* names[] = { "Kick_Hard_", "Snare_Tight_", "Hat_Closed_", "Top_Loop_", "Bass_Deep_", "Keys_Warm_",
                            "Lead_Bright_", "Pad_Soft_" };
    std::vector<kobu::library::SampleTags> rows;
    rows.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        auto row = kobu::library::tagsFromPath ("/nowhere/Samples/Pack " + std::to_string (i % 97) + "/" + names[i % 8]
                                                + std::to_string (i) + "_124bpm_A_minor.wav");
        row.kind.value = i % 2;
        rows.push_back (row);
    }
    return rows;
}

void rndPickWithRandomOn (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    auto rows = libraryRows ((int) state.range (0));
    // One row is on disk: the walk looks at files until it meets it.
    const auto file = folder.folder.getChildFile ("Loop_On_Disk.wav");
    {
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        if (writer != nullptr)
        {
            stream.release();
            juce::AudioBuffer<float> buffer (1, 4800);
            buffer.clear();
            writer->writeFromAudioSampleBuffer (buffer, 0, 4800);
        }
    }
    auto real = kobu::library::tagsFromPath (file.getFullPathName().toStdString());
    real.kind.value = 0;
    rows.push_back (real);
    main.getLibrary().put (rows);
    main.getCreateSettings().rows[0].anyInstrument = true;
    for (auto _ : state)
        benchmark::DoNotOptimize (main.builder().randomizeStrips (0));
}
BENCHMARK (rndPickWithRandomOn)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (5);

void bestRowPerShelf (benchmark::State& state)
{
    guiServices();
    Folder folder;
    kobu::ui::TagLibrary library (folder.folder.getFullPathName().toStdString(), {});
    library.put (libraryRows ((int) state.range (0)));
    for (int i = 0; i < 240; ++i)
        library.served.remember (library.rows()[(size_t) (i * 13) % library.rows().size()].path);
    kobu::library::SampleRequest request;
    request.bpm = 124;
    request.root = "A";
    request.scale = "minor";
    request.genre = "house";
    uint32_t seed = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::library::bestPerShelf (library, request, seed++, &library.served));
}
BENCHMARK (bestRowPerShelf)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
