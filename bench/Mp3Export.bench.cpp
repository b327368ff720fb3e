// The MP3 save of a master take: wavToMp3 of a 5-minute 48 kHz 24-bit stereo
// WAV at 320 kbit/s, reported as a multiple of real time (seconds of music
// per second of work).
#include "master/Mp3Encoder.h"
#include "master/Mp3ReadBack.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double kSeconds = 300.0;

void Mp3ExportOfAFiveMinuteTake (benchmark::State& state)
{
    if (kobu::Mp3Encoder::instance() == nullptr)
    {
        state.SkipWithError ("libmp3lame0 is missing: run scripts/setup");
        return;
    }
    const auto folder = juce::File::createTempFile ("kobu-mp3-bench");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("take.wav");
    const auto mp3 = folder.getChildFile ("take.mp3");
    if (! kobu::test::writeSineWav (wav, 48000.0, 2, kSeconds, 440.0, 0.3f))
    {
        state.SkipWithError ("could not write the take");
        return;
    }
    double worked = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto error = kobu::wavToMp3 (wav, mp3);
        worked += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
    }
    state.counters["x_real_time"] = kSeconds * (double) state.iterations() / std::max (worked, 1e-9);
    folder.deleteRecursively();
}
BENCHMARK (Mp3ExportOfAFiveMinuteTake)->Unit (benchmark::kSecond)->Iterations (3);
} // namespace
