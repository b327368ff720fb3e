// What loading a sample onto a strip costs the message thread: decoding a
// 30 s stereo WAV or FLAC with its level measurement, the whole load through
// the main component, and the onsets a TRNS strip measures, per minute of
// audio. The last benchmark renders blocks while strips are reloaded and
// counts the replaced samples the audio thread freed itself (it should free
// none: they go back through the return rings).

#include "shell/MainComponent.h"

#include "AllocationCounter.h"
#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/TagMerging.h"
#include "kobu/listening/Onsets.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

namespace
{
void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

juce::File makeFile (const juce::String& ext, int seconds)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kobu-bench-strip-" + juce::String (seconds) + "." + ext);
    if (file.existsAsFile())
        return file;
    juce::AudioFormatManager formats;
    kobu::registerSampleFormats (formats);
    auto* format = formats.findFormatForFileExtension (ext);
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
    stream.release();
    const int chunk = 1 << 16;
    juce::AudioBuffer<float> buffer (2, chunk);
    for (int64_t done = 0, total = 48000 * (int64_t) seconds; done < total; done += chunk)
    {
        const int n = (int) std::min<int64_t> (chunk, total - done);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.4f * std::sin ((float)(done + i) * 0.01f + (float) c));
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }
    return file;
}

void decodeAndLevels (benchmark::State& state, const char* ext)
{
    const auto path = makeFile (ext, 30).getFullPathName();
    for (auto _ : state)
    {
        auto sample = kobu::loadSampleData (path);
        benchmark::DoNotOptimize (
            kobu::library::measureLevels (sample->left.data(), (size_t) sample->frames, sample->sampleRate));
    }
}

struct Main
{
    Main()
    {
        guiServices();
        folder = juce::File::createTempFile ("kobu-bench");
        folder.createDirectory();
        kobu::setAppDataFolderOverride (folder);
        main = std::make_unique<MainComponent> (host);
    }
    ~Main()
    {
        main.reset();
        kobu::setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }
    juce::File folder;
    kobu::AudioHost host;
    std::unique_ptr<MainComponent> main;
};

// The whole door: decode, tags, levels, mode and pitch, the hand-over.
void loadStrip (benchmark::State& state, const char* ext)
{
    const auto path = makeFile (ext, 30).getFullPathName();
    Main m;
    for (auto _ : state)
    {
        m.main->players().loadStrip (0, path, true);
        for (std::shared_ptr<const kobu::SampleData> s; m.host.engine.strip (0).sampleRing.pop (s);)
            s.reset();
    }
}

// One iteration is one minute of stereo audio at 48 kHz.
void onsetsPerMinute (benchmark::State& state)
{
    std::vector<float> left (48000 * 60);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = (i % 12000 < 600 ? 0.8f : 0.05f) * std::sin ((float) i * 0.07f);
    auto right = left;
    const kobu::SampleData sample (
        "minute", "/bench/minute.wav", std::move (left), std::move (right), 48000.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::library::measureOnsets (sample));
    state.SetLabel ("time per minute of audio");
}

std::atomic<bool> rendering { false };
std::atomic<int64_t> audioFrees { 0 };

// Reloads a strip every block while the engine renders on this thread; the
// replaced samples carry a deleter that notices when it runs inside a block.
void freesWhileReloading (benchmark::State& state)
{
    Main m;
    auto& engine = m.host.engine;
    auto& transport = m.host.transport;
    transport.prepare (48000.0);
    engine.prepare (48000.0, 512);
    std::vector<float> outL (512), outR (512);
    const auto makeSample = []
    {
        std::vector<float> left (24000, 0.1f);
        auto right = left;
        return std::shared_ptr<const kobu::SampleData> (
            new kobu::SampleData ("s", "/bench/s.wav", std::move (left), std::move (right), 48000.0f),
            [] (const kobu::SampleData* s)
            {
                if (rendering.load())
                    audioFrees.fetch_add (1);
                delete s;
            });
    };
    int64_t allocations = 0, blocks = 0;
    audioFrees = 0;
    for (auto _ : state)
    {
        m.main->players().loadStrip (0, "/bench/s.wav", false, makeSample());
        m.main->players().refreshSlices (0);
        {
            kobu::test::ScopedAllocationCounter counter;
            rendering = true;
            engine.render (transport, outL.data(), outR.data(), 512, nullptr, nullptr, nullptr, nullptr,
                nullptr, nullptr);
            rendering = false;
            allocations += (int64_t) counter.count();
        }
        transport.advance (512);
        ++blocks;
        m.main->players().collectRetired();
    }
    state.counters["audio_frees"] = (double) audioFrees.load();
    state.counters["audio_allocations_per_block"] = blocks > 0 ? (double) allocations / (double) blocks : 0.0;
}
} // namespace

BENCHMARK_CAPTURE (decodeAndLevels, wav30s, "wav")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (decodeAndLevels, flac30s, "flac")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadStrip, wav30s, "wav")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (loadStrip, flac30s, "flac")->Unit (benchmark::kMillisecond);
BENCHMARK (onsetsPerMinute)->Unit (benchmark::kMillisecond);
BENCHMARK (freesWhileReloading)->Unit (benchmark::kMicrosecond);
