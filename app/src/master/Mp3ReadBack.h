#pragma once

// Tests only: writes WAV fixtures and reads MP3 files back through an
// independent decoder (sox with its MP3 format, which decodes with libmad),
// so what LAME wrote is judged by something other than LAME.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace kobu::test
{
/** Runs a program with its arguments (no shell); what it printed, or "" when
    it could not start. */
inline juce::String runTool (const juce::StringArray& args)
{
    juce::ChildProcess p;
    if (! p.start (args))
        return {};
    auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (20000);
    return out;
}

/** Writes a sine of `hz` at `amplitude` on every channel as PCM WAV. */
inline bool writeSineWav (const juce::File& file, double rate, int channels, double seconds, double hz,
    float amplitude, int bits = 24)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const int frames = (int) std::lround (rate * seconds);
    juce::AudioBuffer<float> buffer (channels, std::max (1, frames));
    buffer.clear();
    for (int i = 0; i < frames; ++i)
    {
        const auto x = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, x);
    }
    return writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

/** What the independent decoder makes of an MP3 file. */
struct DecodedMp3
{
    juce::String type; // "mp3" for an MP3 file
    int rate = 0;
    int channels = 0;
    double seconds = 0.0;
    juce::String bitRate; // as soxi prints it, "320k"
    std::vector<float> samples; // channels interleaved
};

inline DecodedMp3 decodeMp3 (const juce::File& mp3)
{
    DecodedMp3 d;
    const auto path = mp3.getFullPathName();
    d.type = runTool ({ "soxi", "-t", path }).trim();
    d.rate = runTool ({ "soxi", "-r", path }).trim().getIntValue();
    d.channels = runTool ({ "soxi", "-c", path }).trim().getIntValue();
    d.bitRate = runTool ({ "soxi", "-B", path }).trim();
    const auto raw = mp3.getSiblingFile (mp3.getFileNameWithoutExtension() + ".decoded.raw");
    runTool ({ "sox", "-V1", path, "-t", "raw", "-e", "floating-point", "-b", "32", raw.getFullPathName() });
    juce::MemoryBlock data;
    raw.loadFileAsData (data);
    raw.deleteFile();
    d.samples.resize (data.getSize() / sizeof (float));
    if (! d.samples.empty())
        std::memcpy (d.samples.data(), data.getData(), d.samples.size() * sizeof (float));
    if (d.channels > 0 && d.rate > 0)
        d.seconds = (double) d.samples.size() / d.channels / d.rate;
    return d;
}

/** The samples of one channel of interleaved audio. */
inline std::vector<float> channelOf (const std::vector<float>& interleaved, int channels, int channel)
{
    std::vector<float> out;
    for (size_t i = (size_t) channel; i < interleaved.size(); i += (size_t) channels)
        out.push_back (interleaved[i]);
    return out;
}

/** The RMS level of samples [from, to) in decibels. */
inline double rmsDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    const auto n = (double) std::max<size_t> (1, std::min (to, x.size()) - std::min (from, x.size()));
    return 10.0 * std::log10 (std::max (sum / n, 1e-20));
}

/** The frequency between lowHz and highHz (in steps of stepHz) with the most
    energy in samples [from, from + n), by Goertzel's recurrence. */
inline double strongestHz (const std::vector<float>& x, size_t from, size_t n, double rate, double lowHz,
    double highHz, double stepHz)
{
    double best = 0.0, bestPower = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += stepHz)
    {
        const double k = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * hz / rate);
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = from; i < from + n && i < x.size(); ++i)
        {
            const double s = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}
} // namespace kobu::test
