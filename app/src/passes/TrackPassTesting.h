#pragma once

// Small audio files for the track pass's tests and benchmark: WAV and AIFF
// bytes whose headers may claim more than they hold, long songs at a low rate
// (small on disk, long to the pass) and a generated library. Tests only.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kobu::test
{
inline void put16 (std::string& s, uint32_t v, bool big = false)
{
    if (big)
        s += { (char)(v >> 8), (char)v };
    else
        s += { (char)v, (char)(v >> 8) };
}
inline void put32 (std::string& s, uint32_t v, bool big = false)
{
    if (big)
        s += { (char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v };
    else
        s += { (char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24) };
}

inline void writeBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory ().createDirectory ();
    std::ofstream out (file.getFullPathName ().toStdString (), std::ios::binary | std::ios::trunc);
    out.write (bytes.data (), (std::streamsize)bytes.size ());
}

/** A PCM WAV of 8 or 16 bits whose header may claim other frames than it holds. */
inline std::string wavBytes (uint32_t rate, int channels, int bits, const std::vector<float>& samples,
    std::optional<uint32_t> claimedDataBytes = std::nullopt)
{
    std::string data;
    for (const float x : samples)
        if (bits == 8)
            data += (char)(uint8_t)std::lround (128.0f + 127.0f * x);
        else
            put16 (data, (uint16_t)(int16_t)std::lround (32767.0f * x));
    std::string s = "RIFF";
    put32 (s, (uint32_t)(36 + data.size ()));
    s += "WAVEfmt ";
    put32 (s, 16);
    put16 (s, 1);
    put16 (s, (uint32_t)channels);
    put32 (s, rate);
    put32 (s, rate * (uint32_t)(channels * bits / 8));
    put16 (s, (uint32_t)(channels * bits / 8));
    put16 (s, (uint32_t)bits);
    s += "data";
    put32 (s, claimedDataBytes.value_or ((uint32_t)data.size ()));
    return s + data;
}

/** A 16-bit AIFF whose COMM chunk may claim other frames than SSND holds. */
inline std::string aiffBytes (uint32_t rate, const std::vector<float>& samples, uint32_t claimedFrames)
{
    std::string comm;
    put16 (comm, 1, true);
    put32 (comm, claimedFrames, true);
    put16 (comm, 16, true);
    // The rate as an 80-bit extended float.
    int exponent = 0;
    while ((rate >> (exponent + 1)) != 0)
        ++exponent;
    put16 (comm, (uint32_t)(16383 + exponent), true);
    const uint64_t mantissa = (uint64_t)rate << (63 - exponent);
    put32 (comm, (uint32_t)(mantissa >> 32), true);
    put32 (comm, (uint32_t)mantissa, true);
    std::string ssnd;
    put32 (ssnd, 0, true);
    put32 (ssnd, 0, true);
    for (const float x : samples)
        put16 (ssnd, (uint16_t)(int16_t)std::lround (32767.0f * x), true);
    std::string body = "AIFFCOMM";
    put32 (body, (uint32_t)comm.size (), true);
    body += comm + "SSND";
    put32 (body, (uint32_t)std::min<uint64_t> (0xFFFFFFF0u, 8 + 2 * (uint64_t)claimedFrames), true);
    body += ssnd;
    std::string s = "FORM";
    put32 (s, (uint32_t)body.size (), true);
    return s + body;
}

/** A mono 8-bit song of `seconds` at a low rate: small on disk, long to the pass. */
inline void writeSong (const juce::File& file, double seconds, uint32_t rate = 400)
{
    std::vector<float> samples ((std::size_t)std::llround (seconds * rate));
    for (std::size_t i = 0; i < samples.size (); ++i)
        samples[i]
            = 0.5f * (float)std::sin ((double)i * 0.3 + (double)file.getFileName ().hashCode () * 1e-3);
    writeBytes (file, wavBytes (rate, 1, 8, samples));
}

/** The library the pass is measured on: 2,600 short loops and one-shots,
    300 mono songs of 61 to 90 s at 200 Hz and 100 damaged files, half of
    them a WAV header cut short or claiming far more than it holds. */
inline void writeTrackLibrary (const juce::File& library)
{
    std::mt19937 rng (5);
    for (int i = 0; i < 2600; ++i)
    {
        const auto folder = library.getChildFile (i % 2 == 0 ? "Loops/Drums" : "One Shots/Hits");
        std::vector<float> samples (200 + rng () % 400, 0.1f);
        writeBytes (
            folder.getChildFile ("Sample " + juce::String (i) + ".wav"), wavBytes (400, 1, 8, samples));
    }
    for (int i = 0; i < 300; ++i)
        writeSong (library.getChildFile (
                       "Songs/Artist " + juce::String (i % 20) + "/Song " + juce::String (i) + ".wav"),
            61.0 + i % 30, 200);
    for (int i = 0; i < 100; ++i)
    {
        std::string junk (rng () % 300, '\0');
        for (auto& c : junk)
            c = (char)rng ();
        if (i % 2 == 0)
            junk = wavBytes (400, 1, 8, std::vector<float> (100, 0.1f), 0xFFFFFF00u).substr (0, rng () % 60)
                + junk;
        writeBytes (library.getChildFile ("Damaged/Broken " + juce::String (i) + ".wav"), junk);
    }
}
} // namespace kobu::test
