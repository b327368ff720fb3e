// The note model per window of 43844 samples (2 s less a frame at 22050 Hz),
// on one intra-op thread: the model the build linked in (the converted
// published weights) beside the stand-in, and the linked-in model under each
// session option on its own (how far the graph is optimised, denormals
// flushed, windows run four to a batch). Time per iteration is one
// window; "real-time factor" is compute time per second of audio (below 1 is
// faster than the audio plays).
// Last, the whole listening of a 30 s chord loop as a 44.1 kHz WAV: decoded,
// mixed to mono at 22.05 kHz, through the note model on one thread and
// decoded into notes, beside `aubionotes -i FILE` in the same run (ratio
// above 1: faster than aubio); "x_realtime" is seconds of audio heard per
// second.
#include "kobu/SampleLoader.h"
#include "kobu/listening/NoteDecoding.h"
#include "kobu/listening/NoteModel.h"
#include "kobu/listening/Ort.h"

#include "Anchors.h"
#include "StandInModels.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using namespace kobu::harmony;

constexpr double kWindowSeconds = double (kNoteWindow) / 22050.0;
const std::string kInput = "serving_default_input_2:0";
const std::vector<std::string> kOutputs { "StatefulPartitionedCall:1", "StatefulPartitionedCall:2",
    "StatefulPartitionedCall:0" };

void runWindows (benchmark::State& state, const void* bytes, std::size_t size,
    const kobu::ort::SessionSettings& settings = {}, std::int64_t batch = 1, bool flushDenormals = false)
{
    std::optional<juce::ScopedNoDenormals> flushing;
    if (flushDenormals)
        flushing.emplace ();
    kobu::ort::Session session (bytes, size, settings);
    std::vector<float> window (kNoteWindow * std::size_t (batch));
    for (std::size_t i = 0; i < window.size (); ++i)
        window[i] = 0.3f * std::sin (2.0f * 3.14159265f * 220.0f * float (i % kNoteWindow) / 22050.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize (
            session.run ({ { kInput, window.data (), { batch, std::int64_t (kNoteWindow), 1 } } }, kOutputs));
    state.counters["real-time factor"]
        = benchmark::Counter (static_cast<double> (state.iterations ()) * kWindowSeconds * double (batch),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

bool linkedIn (benchmark::State& state)
{
    if (! noteModelIsStandIn ())
        return true;
    state.SkipWithError ("the build linked the stand-in: run scripts/setup and rebuild for the published model");
    return false;
}

void linkedInNoteModel (benchmark::State& state)
{
    if (linkedIn (state))
        runWindows (state, noteModelData (), noteModelSize ());
}

void standInNoteModel (benchmark::State& state)
{
    const auto bytes = kobu::test::noteModelStandIn ();
    runWindows (state, bytes.data (), bytes.size ());
}

// Sessions as the listening models make them: one intra-op and one inter-op
// thread, never spinning (the settings' defaults).

// Arg: 0 graph not optimised, 1 basic, 2 extended, 99 all (the runtime's own
// choice, as the listening models make their sessions).
void graphOptimisation (benchmark::State& state)
{
    auto settings = kobu::ort::SessionSettings {};
    settings.graphOptimization = int (state.range (0));
    if (linkedIn (state))
        runWindows (state, noteModelData (), noteModelSize (), settings);
}

// Denormal numbers flushed to zero: by the runtime's own setting (0), or on
// the thread that runs the session, which with one intra-op thread is the one
// that computes (1).
void denormalsAsZero (benchmark::State& state)
{
    if (! linkedIn (state))
        return;
    kobu::ort::SessionSettings settings;
    if (state.range (0) == 0)
        settings.configEntries.push_back ({ "session.set_denormal_as_zero", "1" });
    runWindows (state, noteModelData (), noteModelSize (), settings, 1, state.range (0) == 1);
}

// Windows four to a run, where the model leaves its batch open. The
// converted model fixes its input at 1 x 43844 x 1, so there is no batch to
// fill, and no open dimension to fix against re-planning either.
void batchedWindows (benchmark::State& state)
{
    if (! linkedIn (state))
        return;
    kobu::ort::Session probe (noteModelData (), noteModelSize (), kobu::ort::SessionSettings {});
    const auto inputs = probe.inputs ();
    if (inputs.empty () || inputs[0].shape.empty () || inputs[0].shape[0] >= 0)
    {
        state.SkipWithError ("the model's input is fixed at one window");
        return;
    }
    runWindows (state, noteModelData (), noteModelSize (), kobu::ort::SessionSettings {}, state.range (0));
}

/** 30 s of three-note chords, a new one every two seconds, each struck and
    decaying, as a 16-bit stereo WAV at 44.1 kHz. */
juce::File chordLoop ()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kobu-bench-chords.wav");
    file.deleteFile ();
    auto stream = file.createOutputStream ();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get (), 44100.0, 2, 16, {}, 0));
    stream.release ();
    const int frames = 44100 * 30;
    juce::AudioBuffer<float> buffer (2, frames);
    const int chords[][3] { { 57, 60, 64 }, { 53, 57, 60 }, { 48, 52, 55 }, { 55, 59, 62 } };
    for (int i = 0; i < frames; ++i)
    {
        const int chord = (i / 88200) % 4;
        const double t = double (i % 88200) / 44100.0, env = std::exp (-1.5 * t);
        double v = 0.0;
        for (const int key : chords[chord])
            v += std::sin (2.0 * M_PI * 440.0 * std::pow (2.0, (key - 69) / 12.0) * double (i) / 44100.0);
        buffer.setSample (0, i, float (0.25 * env * v));
        buffer.setSample (1, i, float (0.25 * env * v));
    }
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

void listenBesideAubio (benchmark::State& state)
{
    if (! linkedIn (state))
        return;
    const auto file = chordLoop ();
    const auto model = makeNoteModel (1);
    const std::atomic<bool> cancel { false };
    kobu::bench::Beside beside;
    std::size_t notes = 0;
    for (auto _ : state)
    {
        beside.timeOurs (
            [&]
            {
                const auto sample = kobu::loadSampleData (file.getFullPathName ());
                const auto heard = noteModelNotes (*sample, *model, cancel);
                notes = heard ? heard->size () : 0;
            });
        const auto aubio = kobu::bench::runAnchor ({ "aubionotes", "-i", file.getFullPathName ().toStdString () });
        if (! aubio)
        {
            state.SkipWithError ("aubionotes is not installed (scripts/setup installs it)");
            return;
        }
        beside.anchor += aubio->seconds;
    }
    beside.report (state, "aubio");
    state.counters["notes"] = double (notes);
    state.counters["x_realtime"] = 30.0 * double (state.iterations ()) / beside.ours;
    file.deleteFile ();
}
} // namespace

BENCHMARK (linkedInNoteModel)->Unit (benchmark::kMillisecond);
BENCHMARK (standInNoteModel)->Unit (benchmark::kMillisecond);
BENCHMARK (graphOptimisation)->ArgName ("level")->Arg (0)->Arg (1)->Arg (2)->Arg (99)->Unit (benchmark::kMillisecond);
BENCHMARK (denormalsAsZero)->ArgName ("onThread")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (batchedWindows)->ArgName ("windows")->Arg (4)->Unit (benchmark::kMillisecond);
BENCHMARK (listenBesideAubio)->Unit (benchmark::kMillisecond)->Iterations (3)->Repetitions (3);
