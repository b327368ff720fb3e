// Decoding speed of the sample loader, in megabytes of file per second, and
// 300 s 16-bit and 24-bit WAVs loaded beside `sox FILE -n` reading the same
// file in the same run (the loader should need at most 1.5 times sox's time
// for 16 bits and 1.2 times for 24 bits: anchor_over_ours at least 0.67 and
// 0.83). Last, how long damaged headers take to load or be refused: short
// files of every format with bytes of their heads changed, the time per file.
#include "kobu/SampleLoader.h"

#include "Anchors.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
juce::File makeFile (const juce::String& ext, int bits, int seconds = 20, double rate = 48000.0)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kobu-bench-" + juce::String (bits) + "-" + juce::String (seconds) + "." + ext);
    juce::AudioFormatManager formats;
    kobu::registerSampleFormats (formats);
    auto* format = formats.findFormatForFileExtension (ext);
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, 2, bits, {}, 0));
    stream.release();
    const int chunk = 1 << 16;
    juce::AudioBuffer<float> buffer (2, chunk);
    for (int64_t done = 0, total = (int64_t) (rate * seconds); done < total; done += chunk)
    {
        const int n = (int) std::min<int64_t> (chunk, total - done);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, 0.4f * std::sin ((float) (done + i) * 0.01f + (float) c));
        writer->writeFromAudioSampleBuffer (buffer, 0, n);
    }
    return file;
}

void decode (benchmark::State& state, const char* ext)
{
    const auto file = makeFile (ext, 24);
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::loadSampleData (file.getFullPathName()));
    state.SetBytesProcessed ((int64_t) state.iterations() * file.getSize());
    file.deleteFile();
}

const juce::File& longWav (int bits)
{
    static const juce::File sixteen = makeFile ("wav", 16, 300, 44100.0);
    static const juce::File twentyFour = makeFile ("wav", 24, 300, 48000.0);
    return bits == 24 ? twentyFour : sixteen;
}

// The loader and `sox FILE -n` (started without a shell) by turns.
void longWavBesideSox (benchmark::State& state)
{
    const auto& file = longWav ((int) state.range (0));
    const std::string path = file.getFullPathName().toStdString();
    kobu::bench::Beside beside;
    for (auto _ : state)
    {
        beside.timeOurs ([&] { benchmark::DoNotOptimize (kobu::loadSampleData (file.getFullPathName())); });
        const auto sox = kobu::bench::runAnchor ({ "sox", path, "-n" });
        if (! sox)
        {
            state.SkipWithError ("sox is not installed (scripts/setup installs it)");
            return;
        }
        beside.anchor += sox->seconds;
    }
    beside.report (state, "sox");
    state.SetBytesProcessed ((int64_t) state.iterations() * file.getSize());
}
// Arg: 0 WAV, 1 AIFF, 2 FLAC, 3 Ogg Vorbis. The same damaged files each run.
void damagedHeaders (benchmark::State& state)
{
    static const char* const extensions[] = { "wav", "aiff", "flac", "ogg" };
    const char* ext = extensions[state.range (0)];
    const auto good = makeFile (ext, 16, 1);
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    good.deleteFile();
    std::vector<juce::File> files;
    std::mt19937 random (127);
    for (int i = 0; i < 64; ++i)
    {
        juce::MemoryBlock damaged = bytes;
        if (i % 3 == 0)
            damaged.setSize ((size_t) random() % std::min<size_t> (bytes.getSize(), 600));
        const size_t head = std::min<size_t> (damaged.getSize(), 96);
        for (int flips = 1 + (int) (random() % 6); flips > 0 && head > 0; --flips)
            damaged[random() % head] = (char) (random() & 0xff);
        files.push_back (juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("kobu-bench-damaged-" + juce::String (i) + "." + ext));
        files.back().replaceWithData (damaged.getData(), damaged.getSize());
    }
    for (auto _ : state)
        for (const auto& f : files)
            benchmark::DoNotOptimize (kobu::loadSampleData (f.getFullPathName()));
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) files.size());
    state.SetLabel ("items/s = damaged files loaded or refused per second");
    for (const auto& f : files)
        f.deleteFile();
}
} // namespace

BENCHMARK (damagedHeaders)->DenseRange (0, 3)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (decode, wav24, "wav")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (decode, flac24, "flac")->Unit (benchmark::kMillisecond);
BENCHMARK (longWavBesideSox)->ArgName ("bits")->Arg (16)->Arg (24)->Unit (benchmark::kMillisecond)->MinTime (2.0);
