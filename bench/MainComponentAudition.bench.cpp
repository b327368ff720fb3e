// The samples panel's audition: the time from a request to the first sound
// of a five-minute 24-bit WAV and FLAC (read on the request's own thread,
// handed to the voice, rendered by an audio thread at its own pace), and the
// peak memory of the process over ten rapid requests on such files, of which
// only the last plays.

#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using kobu::bench::Folder;
using kobu::bench::guiServices;
using kobu::bench::QuietRig;

const juce::File& longFile (bool flac)
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kobu-bench-audition");
        f.createDirectory();
        return f;
    }();
    static const juce::File wav = kobu::bench::writeTone (folder, "five-minutes", 300, false, 24);
    static const juce::File flacFile = kobu::bench::writeTone (folder, "five-minutes", 300, true, 24);
    return flac ? flacFile : wav;
}

/** The process's peak resident memory in KiB since the last reset. */
double peakKiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6));
    return 0.0;
}

void resetPeak()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

bool waitForSound (kobu::AuditionPlayer& voice, double limitMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (voice.position() < 0.0f)
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return true;
}

void quiet (MainComponent& main, kobu::AuditionPlayer& voice)
{
    main.browser().stopAudition();
    const auto end = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    while (voice.position() >= 0.0f && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** The main component with its samples view open, on a rig an audio
    thread renders. */
struct Stage
{
    Stage()
    {
        rig.prepareForDevice (48000.0, kobu::bench::AudioThread::kBlock, 0, 0, "bench");
        main = std::make_unique<MainComponent> (rig);
        main->openSamples();
        audio = std::make_unique<kobu::bench::AudioThread> (rig);
    }
    ~Stage() { audio = nullptr; main = nullptr; }

    Folder folder;
    QuietRig rig;
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<kobu::bench::AudioThread> audio;
};

void requestToSound (benchmark::State& state)
{
    guiServices();
    const auto& file = longFile (state.range (0) != 0);
    Stage stage;
    auto& main = *stage.main;
    auto& voice = stage.rig.engine.auditionVoice();
    std::vector<double> ms;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        main.browser().auditionSample (file.getFullPathName(), false);
        if (! waitForSound (voice, 60000.0))
        {
            state.SkipWithError ("the audition never sounded");
            break;
        }
        ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count());
        state.PauseTiming();
        quiet (main, voice);
        state.ResumeTiming();
    }
    state.counters["p50_ms"] = kobu::bench::percentile (ms, 0.5);
    state.counters["max_ms"] = kobu::bench::percentile (ms, 1.0);
    stage.audio->report (state);
}
BENCHMARK (requestToSound)->Arg (0)->Arg (1)->ArgName ("flac")->Unit (benchmark::kMillisecond)->Iterations (5);

void tenRapidRequests (benchmark::State& state)
{
    guiServices();
    const auto& wav = longFile (false);
    const auto& flac = longFile (true);
    Stage stage;
    auto& main = *stage.main;
    auto& voice = stage.rig.engine.auditionVoice();
    double base = 0.0, peak = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        quiet (main, voice);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        resetPeak();
        base = peakKiB();
        state.ResumeTiming();
        for (int i = 0; i < 10; ++i)
            main.browser().auditionSample ((i % 2 == 0 ? wav : flac).getFullPathName(), false);
        if (! waitForSound (voice, 120000.0))
        {
            state.SkipWithError ("the last audition never sounded");
            break;
        }
        // The reads of the requests before the last land and are dropped.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3000);
        peak = std::max (peak, peakKiB());
        if (main.browser().auditionedPath() != flac.getFullPathName())
            state.SkipWithError ("not the last request plays");
    }
    state.counters["peak_rss_mb"] = peak / 1024.0;
    state.counters["peak_above_start_mb"] = (peak - base) / 1024.0;
    state.counters["one_file_decoded_mb"] = 300.0 * 48000.0 * 2.0 * 4.0 / (1024.0 * 1024.0);
    stage.audio->report (state);
}
BENCHMARK (tenRapidRequests)->Unit (benchmark::kMillisecond)->Iterations (2);
} // namespace
