// Decoding speed of the sample loader, in megabytes of file per second.
#include "kobu/SampleLoader.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
juce::File makeFile (const juce::String& ext, int bits)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("kobu-bench-" + juce::String (bits) + "." + ext);
    juce::AudioFormatManager formats;
    kobu::registerSampleFormats (formats);
    auto* format = formats.findFormatForFileExtension (ext);
    file.deleteFile();
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 48000.0, 2, bits, {}, 0));
    stream.release();
    juce::AudioBuffer<float> buffer (2, 48000 * 20);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.4f * std::sin ((float) i * 0.01f + (float) c));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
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
} // namespace

BENCHMARK_CAPTURE (decode, wav24, "wav")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (decode, flac24, "flac")->Unit (benchmark::kMillisecond);
