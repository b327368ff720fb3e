// Decoding speed of the sample loader, in megabytes of file per second, and a
// 300 s 16-bit WAV loaded beside `sox FILE -n` reading the same file (the
// loader should need at most 1.5 times sox's time).
#include "kobu/SampleLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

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

const juce::File& longWav()
{
    static const juce::File file = makeFile ("wav", 16, 300, 44100.0);
    return file;
}

void long16BitWav (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::loadSampleData (longWav().getFullPathName()));
    state.SetBytesProcessed ((int64_t) state.iterations() * longWav().getSize());
}

// `sox FILE -n`, started without a shell; wall time per run.
void long16BitWavSox (benchmark::State& state)
{
    const std::string path = longWav().getFullPathName().toStdString();
    for (auto _ : state)
    {
        const auto began = std::chrono::steady_clock::now();
        char* argv[] = { (char*) "sox", (char*) path.c_str(), (char*) "-n", nullptr };
        pid_t pid = 0;
        if (posix_spawnp (&pid, "sox", nullptr, nullptr, argv, environ) != 0)
        {
            state.SkipWithError ("sox is not installed (scripts/setup installs it)");
            return;
        }
        int status = 0;
        waitpid (pid, &status, 0);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * longWav().getSize());
}
} // namespace

BENCHMARK_CAPTURE (decode, wav24, "wav")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (decode, flac24, "flac")->Unit (benchmark::kMillisecond);
BENCHMARK (long16BitWav)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (long16BitWavSox)->Unit (benchmark::kMillisecond)->UseManualTime()->MinTime (2.0);
