#pragma once

// What the interface benchmarks share: the framework's GUI services for the
// whole run and a private application-data folder per benchmark.

#include "kobu/AppData.h"
#include "kobu/Rig.h"
#include "kobu/library/PathTags.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace kobu::bench
{
/** Kept for the whole run: shutting the framework down from a static
    destructor at exit would run after the statics it needs are gone. */
inline void guiServices() { [[maybe_unused]] static auto* services = new juce::ScopedJuceInitialiser_GUI(); }

/** count library rows tagged from their paths: "/Pack " + i % 97 + "/" + a
    name of the list in turn + i + ".wav" under the folder, as a big library
    of many packs looks. */
inline std::vector<library::SampleTags> packRows (const juce::File& folder, const std::vector<const char*>& names,
                                                  int count)
{
    std::vector<library::SampleTags> rows;
    rows.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
        rows.push_back (library::tagsFromPath (folder.getFullPathName().toStdString() + "/Pack " + std::to_string (i % 97)
                                               + "/" + names[(size_t) i % names.size()] + std::to_string (i) + ".wav"));
    return rows;
}

/** The value below which the share q (0..1) of the samples lie; 0 for none. */
inline double percentile (std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, (size_t) (q * (double) v.size()))];
}

/** A strip set up as the load benchmarks play it: a one-bar loop of a
    100 BPM sample, at 0.3 volume, stretched to the project's tempo. */
inline void loopAtHundredBpm (PlayerState& ps)
{
    ps.mode = ModeLoop;
    ps.loopLengthBarsX100 = 100;
    ps.sampleBpm.value = 100.0f;
    ps.sampleBpm.snap();
    ps.volume.value = 0.3f;
}

/** NAME.wav (or .flac) in the folder: `seconds` of stereo noise-free tone at
    48 kHz, 16 bits unless told otherwise. */
inline juce::File writeTone (const juce::File& folder, const juce::String& name, int seconds, bool flac,
                             int bits = 16)
{
    auto file = folder.getChildFile (name + (flac ? ".flac" : ".wav"));
    std::unique_ptr<juce::AudioFormat> format;
    if (flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 48000.0, 2, bits, {}, 0));
    if (writer == nullptr)
        return file;
    stream.release();
    const int frames = 48000 * seconds;
    juce::AudioBuffer<float> buffer (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        buffer.setSample (0, i, 0.3f * (float) std::sin (0.031 * i));
        buffer.setSample (1, i, 0.3f * (float) std::sin (0.029 * i));
    }
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

/** A rig with no device: the benchmark renders its blocks itself. */
struct QuietRig : Rig
{
    juce::String statusText() const override { return "no audio device"; }
};

/** A private application-data folder while it lives. */
struct Folder
{
    Folder()
    {
        folder = juce::File::createTempFile ("kobu-bench");
        folder.createDirectory();
        setAppDataFolderOverride (folder);
    }
    ~Folder()
    {
        setAppDataFolderOverride ({});
        folder.deleteRecursively();
    }
    juce::File folder;
};
/** An audio thread of its own: renders the rig's blocks at about the pace of
    256 frames at 48 kHz, timing each and counting what the callback
    allocated and freed, until report() stops it. */
class AudioThread
{
public:
    static constexpr int kBlock = 256;

    explicit AudioThread (Rig& rig) : thread ([this, &rig] { run (rig); }) {}
    ~AudioThread() { stop(); }

    /** Stops the thread and puts the block times and counts in the state's counters. */
    void report (benchmark::State& state)
    {
        stop();
        std::sort (micros.begin(), micros.end());
        const auto at = [this] (double q) {
            return micros.empty() ? 0.0 : micros[(size_t) (q * (double) (micros.size() - 1))];
        };
        state.counters["block_p50_us"] = at (0.5);
        state.counters["block_p99_us"] = at (0.99);
        state.counters["block_max_us"] = at (1.0);
        state.counters["callback_allocations"] = (double) allocations;
        state.counters["callback_frees"] = (double) frees;
    }

private:
    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    void run (Rig& rig)
    {
        std::vector<float> l (kBlock), r (kBlock);
        micros.reserve (1 << 20);
        kobu::test::ScopedAllocationCounter counter;
        while (! stopping.load())
        {
            const auto t0 = std::chrono::steady_clock::now();
            rig.render (nullptr, 0, l.data(), r.data(), kBlock, nullptr, nullptr);
            const auto t1 = std::chrono::steady_clock::now();
            if (micros.size() < micros.capacity())
                micros.push_back (std::chrono::duration<double, std::micro> (t1 - t0).count());
            std::this_thread::sleep_for (std::chrono::microseconds (5333));
        }
        allocations = counter.count();
        frees = counter.freeCount();
    }

    std::atomic<bool> stopping { false };
    std::vector<double> micros;
    size_t allocations = 0, frees = 0;
    std::thread thread;
};
} // namespace kobu::bench
