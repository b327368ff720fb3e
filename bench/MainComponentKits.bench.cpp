// The main component's kits: one pad step over a 50,000-row library, and the
// audio callback's block time while kits change and pads are hit, with what
// the callback allocated and freed (both must stay 0).

#include "shell/MainComponent.h"

#include "AllocationCounter.h"

#include "kobu/AppData.h"
#include "kobu/library/PathTags.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

// Writes a 50 ms mono 16-bit tone (2400 frames at 48 kHz) and returns the file, complete by then
// because the writer closes as the function ends. The name must be new in the folder, as
// FileOutputStream appends to an existing file.
juce::File wav (const juce::File& folder, const juce::String& name)
{
    auto file = folder.getChildFile (name);
    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
    if (writer != nullptr)
    {
        // A writer that was created owns the stream, so the unique_ptr must let go or it would be
        // deleted twice. When creation fails the stream is still ours and is freed here.
        stream.release();
        juce::AudioBuffer<float> buffer (1, 2400);
        for (int i = 0; i < 2400; ++i)
            buffer.setSample (0, i, 0.4f * (float) std::sin (0.03 * i));
        writer->writeFromAudioSampleBuffer (buffer, 0, 2400);
    }
    return file;
}

void stepKitPadWithLargeLibrary (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    std::vector<kobu::library::SampleTags> rows;
    for (int i = 0; i < 50000; ++i)
    {
        const char* names[] = { "Snare_Tight_", "Kick_Hard_", "Hat_Closed_", "Clap_Wide_" };
        auto row = kobu::library::tagsFromPath ("/home/me/Samples/Pack " + std::to_string (i % 97) + "/"
                                                + names[i % 4] + std::to_string (i) + ".wav");
        // Sets every row to a one-shot, whatever was read from its path.
        row.kind.value = 1;
        rows.push_back (row);
    }
    // One file that exists, so each press ends on it.
    rows.push_back (kobu::library::tagsFromPath (wav (folder.folder, "Snare_Real.wav").getFullPathName().toStdString()));
    rows.back().kind.value = 1;
    main.getLibrary().put (rows);
    for (auto _ : state)
    {
        // Steps the same pad of player 0 each time, so a pass starts from where the last one left
        // the kit. The message loop below is timed too and adds about a millisecond to each
        // figure.
        main.sounds().stepKitPad (0, 1, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}
BENCHMARK (stepKitPadWithLargeLibrary)->Unit (benchmark::kMillisecond)->Iterations (20);

void audioCallbackWhileKitsChange (benchmark::State& state)
{
    guiServices();
    Folder folder;
    QuietRig rig;
    rig.prepareForDevice (48000.0, kobu::bench::AudioThread::kBlock, 0, 0, "bench");
    MainComponent main (rig);
    std::vector<juce::File> files;
    for (int i = 0; i < 8; ++i)
        files.push_back (wav (folder.folder, "Hit_" + juce::String (i) + ".wav"));
    // All strips are in kit mode before the audio thread starts.
    for (int p = 0; p < 24; ++p)
        rig.engine.strip (p).mode = kobu::ModeKit;

    // The message thread posts 100 kit changes and 24 pad hits a second.
    kobu::bench::AudioThread audio (rig);
    int change = 0;
    for (auto _ : state)
    {
        for (int tick = 0; tick < 100; ++tick, ++change)
        {
            kobu::SessionData::Player::Kit kit;
            // Each kit holds all eight files, turned by the change number: change 3 puts files 3
            // to 7 on pads 0 to 4 and files 0 to 2 on pads 5 to 7. A player comes round every 24
            // changes, a multiple of 8, and so gets the same paths again.
            for (int pad = 0; pad < 8; ++pad)
                kit.paths[(size_t) pad] = files[(size_t) ((change + pad) % 8)].getFullPathName().toStdString();
            main.sounds().setKit (change % 24, kit, true, "bench", -1, true);
            // Ticks 0, 4 and so on to 96 hit, 25 in a pass, each on the player whose kit was set
            // just before. The change number is then a multiple of 4, so the pad is 0 or 4.
            if (tick % 4 == 0)
                main.sounds().hitKitPad (change % 24, change % 8);
            // A hundred waits of 10 ms make a pass last at least about a second, so the block
            // times come from the audio thread's report.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    }
    audio.report (state);
}
BENCHMARK (audioCallbackWhileKitsChange)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
