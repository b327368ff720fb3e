// The message thread while a master take is saved as MP3: the spacing of a
// 120 Hz timer (the main component's tick rate) on a main component while its
// MP3 job encodes a 5-minute 48 kHz stereo take on its own thread. Reported
// as p50, p99 and the longest gap between ticks (aim: the 8.3 ms tick, with
// no gap that a musician would see as a stall).

#include "master/Mp3Encoder.h"
#include "master/Mp3ReadBack.h"
#include "shell/MainComponent.h"

#include "BenchSupport.h"

#include "kobu/AppData.h"
#include "kobu/AudioHost.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
using kobu::bench::percentile;

/** Notes the time between its ticks. */
struct TickGaps : juce::Timer
{
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0.0)
            gaps.push_back (now - last);
        last = now;
    }
    double last = 0.0;
    std::vector<double> gaps;
};

void TimerDuringAnMp3Save (benchmark::State& state)
{
    kobu::bench::guiServices();
    if (kobu::Mp3Encoder::instance() == nullptr)
    {
        state.SkipWithError ("libmp3lame0 is missing: run scripts/setup");
        return;
    }
    const auto folder = juce::File::createTempFile ("kobu-takes-bench");
    folder.createDirectory();
    kobu::setAppDataFolderOverride (folder);
    std::vector<double> gaps;
    for (auto _ : state)
    {
        const auto take = folder.getChildFile ("take.wav");
        if (! kobu::test::writeSineWav (take, 48000.0, 2, 300.0, 440.0, 0.3f))
        {
            state.SkipWithError ("could not write the take");
            break;
        }
        kobu::AudioHost host;
        kobu::ui::Asks asks;
        asks.takes.chooseFile = [&] (const juce::String&, const juce::File&, const juce::String&,
                                     std::function<void (const juce::File&)> chosen) {
            chosen (folder.getChildFile ("take.mp3"));
        };
        MainComponent main (host, MainComponent::Seams { &asks });
        TickGaps ticks;
        ticks.startTimerHz (120);
        main.takes().takeFinished ({ take, 300.0, 0.0, {} });
        while (main.takes().takeJobsRunning() > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        ticks.stopTimer();
        gaps.insert (gaps.end(), ticks.gaps.begin(), ticks.gaps.end());
    }
    state.counters["p50_ms"] = percentile (gaps, 0.5);
    state.counters["p99_ms"] = percentile (gaps, 0.99);
    state.counters["max_ms"] = percentile (gaps, 1.0);
    kobu::setAppDataFolderOverride ({});
    folder.deleteRecursively();
}
BENCHMARK (TimerDuringAnMp3Save)->Unit (benchmark::kSecond)->Iterations (1);
} // namespace
