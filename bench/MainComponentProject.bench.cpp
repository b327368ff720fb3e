// The main component's project: one capture with its compact and full texts
// (the autosave takes them every 120 s) on 24 players of 256 notes, and
// applying a project whose 24 strips each name a five-minute sample.

#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

// A note every quarter beat, so 256 of them span 64 beats. Steps of 7 share no factor with 48, so
// all pitches from 36 to 83 come up before one repeats; the seed moves the starting pitch, which
// gives each player its own part.
std::vector<kobu::Note> notes (int count, int seed)
{
    std::vector<kobu::Note> part;
    for (int i = 0; i < count; ++i)
        part.push_back ({ i * 0.25, 0.25, 36 + (i * 7 + seed) % 48, 0.5f + 0.001f * (float)(i % 400) });
    return part;
}

void captureAndTexts (benchmark::State& state)
{
    guiServices ();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    auto session = main.project().captureSession ();
    for (size_t p = 0; p < session.players.size (); ++p)
        session.players[p].notes = notes (256, (int)p);
    // The notes go into the component, not just into this copy, because each timed pass captures
    // the session afresh from it.
    main.project().applySession (session, {});
    size_t bytes = 0;
    for (auto _ : state)
    {
        const auto capture = main.project().captureSession ();
        const auto compact = main.project().sessionJson (capture);
        const auto full = main.project().currentSessionJson ();
        // Adding both sizes makes the result depend on both texts. The counter keeps the sum of
        // the last pass.
        bytes = compact.size () + full.size ();
        benchmark::DoNotOptimize (bytes);
    }
    state.counters["text_bytes"] = (double)bytes;
}
BENCHMARK (captureAndTexts)->Unit (benchmark::kMillisecond);

// Writes the same one-second stereo buffer 300 times, so only a second of audio is held in memory.
// Returns an empty File when no writer can be made.
juce::File fiveMinutes (const juce::File& folder)
{
    auto file = folder.getChildFile ("five minutes.wav");
    juce::WavAudioFormat format;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get (), 48000.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return {};
    // The writer owns the stream from here; the early return above leaves it with the unique_ptr,
    // which frees it.
    stream.release ();
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples (); ++i)
            buffer.setSample (c, i, 0.3f * (float)std::sin (0.01 * (i + c)));
    for (int second = 0; second < 300; ++second)
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples ());
    return file;
}

void applyTwentyFourLongSamples (benchmark::State& state)
{
    guiServices ();
    Folder folder;
    QuietRig rig;
    MainComponent main (rig);
    const auto file = fiveMinutes (folder.folder);
    auto session = main.project().captureSession ();
    // All strips name the same file, so one recording on disk serves the 24 loads.
    for (auto& player : session.players)
        player.samplePath = file.getFullPathName ().toStdString ();
    for (auto _ : state)
    {
        main.project().applySession (session, {});
        // What the audio thread would take, so each run finds room.
        state.PauseTiming ();
        // Pops each strip's ring until it is empty, releasing each sample as the next replaces it
        // or the loop ends. This is the audio thread's side of the ring, and no audio thread runs
        // here.
        for (int p = 0; p < 24; ++p)
            for (std::shared_ptr<const kobu::SampleData> s; rig.engine.strip (p).sampleRing.pop (s);)
            {
            }
        // Must follow the pops: loads still pending can only be handed over once the rings have
        // room.
        main.players().retryPendingLoads ();
        state.ResumeTiming ();
    }
}
BENCHMARK (applyTwentyFourLongSamples)->Unit (benchmark::kMillisecond)->Iterations (2);
} // namespace
