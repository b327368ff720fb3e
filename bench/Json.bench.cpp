// Reading and writing a large side file: a harmony map of a long recording,
// about 1 MB of one-line JSON; its parse beside python3's json.loads of the
// same text, timed inside the interpreter so its start-up is left out.

#include "kobu/library/Json.h"
#include "kobu/library/SampleMapFile.h"

#include "Anchors.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace
{
using namespace kobu::harmony;

// Builds the same map on every call, with no randomness, so runs stay comparable. Its 1100 bars of
// four beats agree with the 1100 and 4400 set in the tempo.
SampleMap largeMap()
{
    SampleMap m;
    m.id = "446b28497e8e6025-v1";
    m.name = "long take.wav";
    m.path = "/home/musician/Samples/Takes/long take.wav";
    m.size = 210000000;
    m.mtimeMs = 1700000000123;
    m.ear = PitchMethod::NoteModel;
    m.verdict = 2;
    m.seconds = 1200.25;
    m.tempo = { 124.0, "audio", 1100.5, 1100, 4400, true, std::nullopt, std::nullopt };
    // The key is optional and must hold a value before the mode word can be set through it.
    m.key = SampleMap::Key {};
    m.key->modeWord = "dorian";
    for (int bar = 0; bar < 1100; ++bar)
    {
        // Bars are numbered from 1, while the flag follows the zero-based index: it is true for
        // bars 1, 8, 15 and so on, 158 in all.
        SampleMap::Bar b { bar + 1, "Dm7", 2, "m7", 2, "i7", 0.731, bar % 7 == 0, {} };
        for (int beat = 0; beat < 4; ++beat)
        {
            // The first three beats carry Dm7 and the fourth G7, with roots counted in semitones
            // from C: D is 2, G is 7.
            SampleMap::Beat chord;
            chord.chord = beat == 3 ? "G7" : "Dm7";
            chord.root = beat == 3 ? 7 : 2;
            chord.quality = beat == 3 ? "7" : "m7";
            chord.bass = chord.root;
            chord.numeral = beat == 3 ? "IV7" : "i7";
            chord.p = 0.5 + 0.01 * beat;
            chord.rootP = 0.66;
            chord.notes = { 50, 53, 57, 60 };
            b.beats.push_back (chord);
        }
        m.bars.push_back (b);
    }
    // The third value runs from 40 to 79 and the fourth from 0.50 to 0.99, so the pair repeats
    // every 200 notes.
    for (int i = 0; i < 20000; ++i)
        m.notes.push_back ({ i * 0.1, 0.093, 40 + i % 40, 0.5 + (i % 50) * 0.01, 0 });
    return m;
}

// Written on first use and then kept, so the parse and read benchmarks work on identical bytes,
// and the reference stays valid between them.
const std::string& largeText()
{
    static const std::string text = writeSampleMap (largeMap());
    return text;
}

void BM_JsonParse (benchmark::State& state)
{
    const auto& text = largeText();
    for (auto _ : state)
        benchmark::DoNotOptimize (kobu::json::parse (text));
    state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (text.size()));
    state.counters["bytes"] = static_cast<double> (text.size());
}

void BM_JsonParseBesidePython (benchmark::State& state)
{
    constexpr int kParses = 5;
    const auto& text = largeText();
    const auto file = juce::File::createTempFile (".json");
    file.replaceWithData (text.data(), text.size());
    // With -c, argv[1] is the file and argv[2] the parse count. The text is read before the clock
    // starts, and the only output is the elapsed seconds, which std::stod reads below.
    const std::string script = "import json,sys,time\n"
                               "s=open(sys.argv[1]).read()\n"
                               "t=time.perf_counter()\n"
                               "for i in range(int(sys.argv[2])): json.loads(s)\n"
                               "print(time.perf_counter()-t)\n";
    kobu::bench::Beside beside;
    for (auto _ : state)
    {
        // Each iteration times five parses here and five in Python, so both totals cover equal
        // work.
        beside.timeOurs ([&] {
            for (int i = 0; i < kParses; ++i)
                benchmark::DoNotOptimize (kobu::json::parse (text));
        });
        const auto python = kobu::bench::runAnchor ({ "python3", "-c", script, file.getFullPathName().toStdString(),
                                                      std::to_string (kParses) });
        if (! python)
        {
            state.SkipWithError ("python3 did not run");
            // SkipWithError does not leave the loop by itself; the break goes on to the clean-up
            // that deletes the temporary file.
            break;
        }
        beside.anchor += std::stod (python->output);
    }
    file.deleteFile();
    beside.report (state, "python");
    // A text of 1,000,000 bytes parsed 5 times in each of 10 iterations, taking 0.5 s in total,
    // gives 100 MB/s. The test avoids dividing by zero when nothing was timed.
    state.counters["ours_MB_per_s"] = beside.ours > 0.0
        ? (double) text.size() * kParses * (double) state.iterations() / beside.ours / 1e6 : 0.0;
}

void BM_ReadSampleMap (benchmark::State& state)
{
    const auto& text = largeText();
    for (auto _ : state)
        benchmark::DoNotOptimize (readSampleMap (text));
    state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (text.size()));
}

void BM_WriteSampleMap (benchmark::State& state)
{
    const auto map = largeMap();
    // Kept outside the loop because the text dies with each pass; the map never changes, so the
    // last length holds for all of them.
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        const auto text = writeSampleMap (map);
        bytes = text.size();
        benchmark::DoNotOptimize (text.data());
    }
    state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (bytes));
}

void BM_NumberText (benchmark::State& state)
{
    double x = 0.125;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (kobu::json::numberText (x));
        // The step gives every call a new number with a fraction: 0.125, 1.125001, 2.125002.
        x += 1.000001;
    }
}
} // namespace

BENCHMARK (BM_JsonParse)->Unit (benchmark::kMillisecond);
// Fixed at ten, as each iteration starts a Python process.
BENCHMARK (BM_JsonParseBesidePython)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_ReadSampleMap)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteSampleMap)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NumberText);
