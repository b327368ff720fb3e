// Listening per second of audio: resampling a mono mix to the models' rates,
// decoding the note model's activations into notes, and pYIN pitch tracking;
// and one 8-second loop heard end to end (listening, ear, verdict, map).
#include "kobu/dsp/ResampleSpan.h"
#include "kobu/listening/NoteDecoding.h"
#include "kobu/listening/HearSample.h"
#include "kobu/listening/Pyin.h"

#include "ListeningTesting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kSeconds = 10;

void resampleToModelRate (benchmark::State& state)
{
    const double from = static_cast<double> (state.range (0)), to = static_cast<double> (state.range (1));
    std::vector<float> mono (static_cast<std::size_t> (from) * kSeconds);
    for (std::size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * std::sin (0.031f * static_cast<float> (i));
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::resampleBuffer (mono.data(), mono.size(), from, to));
    // Items are seconds of audio: items_per_second is audio seconds resampled per second.
    state.SetItemsProcessed (state.iterations() * kSeconds);
    state.counters["input samples/s"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * static_cast<double> (mono.size()), benchmark::Counter::kIsRate);
}

// Activations like a busy loop's: a few held keys with onsets, over noise
// that sits around the frame threshold.
kobu::harmony::Posteriorgram busyActivations (int frames)
{
    using kobu::harmony::kNoteKeys;
    kobu::harmony::Posteriorgram p;
    p.frameCount = frames;
    p.noteActivations.resize (std::size_t (frames) * kNoteKeys);
    p.onsetActivations.resize (std::size_t (frames) * kNoteKeys);
    std::mt19937 random (46);
    std::uniform_real_distribution<float> noise (0.0f, 0.35f);
    for (auto& v : p.noteActivations)
        v = noise (random);
    for (auto& v : p.onsetActivations)
        v = 0.5f * noise (random);
    for (int f = 0; f < frames; f += 43) // a chord every half second
        for (const int key : { 27, 31, 34, 39 })
        {
            p.onsetActivations[std::size_t (f) * kNoteKeys + std::size_t (key)] = 0.9f;
            for (int j = f; j < std::min (frames, f + 30); ++j)
                p.noteActivations[std::size_t (j) * kNoteKeys + std::size_t (key)] = 0.8f;
        }
    return p;
}

void decodeNotes (benchmark::State& state)
{
    const auto activations = busyActivations (86 * kSeconds);
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::harmony::decodeNotes (activations, 0.5f, 0.3f, 5));
    state.SetItemsProcessed (state.iterations() * kSeconds);
}

// A bass line gliding between two notes, with a little noise: every frame
// has troughs, so every threshold and the whole Viterbi run.
void pyinPitchTrack (benchmark::State& state)
{
    std::vector<float> line (16000 * kSeconds);
    std::mt19937 random (105);
    std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
    double phase = 0.0;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const double hz = 55.0 + 27.5 * (0.5 + 0.5 * std::sin (static_cast<double> (i) / 16000.0));
        phase += 2.0 * 3.14159265358979323846 * hz / 16000.0;
        line[i] = 0.5f * static_cast<float> (std::sin (phase)) + noise (random);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::harmony::trackPitchPyin (line, 27.5));
    state.SetItemsProcessed (state.iterations() * kSeconds);
}
// The whole hear step over an 8-second loop at 44.1 kHz: a chord loop heard
// by the note model (0) or a line followed by pYIN (1). The note model is a
// scripted one that only fills its activations, so its own compute is left
// out; the build's pitch model stand-in is never used.
void hearOneLoop (benchmark::State& state)
{
    const bool line = state.range (0) == 1;
    const auto sample = kobu::test::toneAt (110.0, 8.0, 44100.0f, 0.5);
    std::vector<kobu::test::KeysModel::Held> keys { { 45 } };
    if (! line)
        keys = { { 45 }, { 48 }, { 52 } };
    kobu::test::KeysModel model (keys);
    kobu::harmony::SampleIdentity identity;
    identity.path = line ? "Loops/Bass Line Am 120.wav" : "Loops/Chords Am 120.wav";
    identity.name = identity.path.substr (6);
    identity.instrument = line ? "bass" : "chords";
    identity.sampleKind = "Loop";
    const std::atomic<bool> stop { false };
    const kobu::harmony::ListenOptions options;
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::harmony::hearSample (sample, identity, {}, model, nullptr, options, stop));
    state.SetItemsProcessed (state.iterations() * 8);
}
} // namespace

BENCHMARK (hearOneLoop)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (resampleToModelRate)
    ->Args ({ 44100, 22050 })
    ->Args ({ 48000, 22050 })
    ->Args ({ 44100, 16000 })
    ->Args ({ 48000, 16000 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (decodeNotes)->Unit (benchmark::kMillisecond);
BENCHMARK (pyinPitchTrack)->Unit (benchmark::kMillisecond);
