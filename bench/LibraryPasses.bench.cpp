// The library's background passes over a generated library of 3,000 mono
// files of 0.2 to 6 s at 8 kHz (keys loops, drum loops, hits) and 100
// damaged ones: files per second and the peak memory each pass added, for the
// hear pass (stand-in note model, real grooves, shapes and maps), the kind
// pass and the traits pass; kind decisions per second over 1,000 mixed
// 44.1 kHz sounds; HearPass::pending over 50,000 rows; and the
// master listener's time from request to answer with the stand-in model.
#include "BenchSupport.h"
#include "passes/HearPass.h"
#include "passes/HearingTesting.h"
#include "passes/KindPass.h"
#include "passes/MasterListen.h"
#include "passes/TrackPassTesting.h"
#include "passes/TraitsPass.h"

#include <sys/resource.h>

#include <cmath>
#include <random>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;

// The damaged files come after the whole ones, so an index of kFiles or more marks a damaged file.
constexpr int kFiles = 3000, kDamaged = 100;

// Linux gives ru_maxrss in KiB, hence the division. It is the highest value since the process
// began and never falls, so a pass that stays under an earlier peak adds 0.
double peakMiB ()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double)usage.ru_maxrss / 1024.0;
}

// Writes the files into sounds and returns one row per file, damaged ones included. The fixed seed
// makes lengths, junk and rows the same on every run, so results can be compared.
std::vector<SampleTags> writeLibrary (const juce::File& sounds)
{
    std::mt19937 rng (11);
    std::vector<SampleTags> rows;
    for (int i = 0; i < kFiles + kDamaged; ++i)
    {
        const auto file = sounds.getChildFile ("sound " + juce::String (i) + ".wav");
        if (i < kFiles)
        {
            // The draw is 0 to 579 hundredths of a second on top of 0.2 s: a draw of 100 gives 1.2
            // s, or about 9,600 samples at 8 kHz.
            std::vector<float> samples ((size_t)((0.2 + (double)(rng () % 580) / 100.0) * 8000.0));
            for (size_t f = 0; f < samples.size (); ++f)
                samples[f] = 0.4f * (float)std::sin ((double)f * (0.05 + 0.001 * (i % 40)));
            kobu::test::writeBytes (file, kobu::test::wavBytes (8000, 1, 16, samples));
        }
        else
        {
            std::string junk (rng () % 200, '\0');
            for (auto& c : junk)
                c = (char)rng ();
            // The file is cut to between 40 and 4,039 bytes, less than half of what 4,000 frames
            // of 16 bits take, and up to 199 random bytes follow the cut.
            kobu::test::writeBytes (file,
                kobu::test::wavBytes (8000, 1, 16, std::vector<float> (4000, 0.1f), 0xFFFFFF00u)
                        .substr (0, 40 + rng () % 4000)
                    + junk);
        }
        SampleTags r;
        r.path = file.getFullPathName ().toStdString ();
        // Rows cycle through three cases: an instrument alone, a kind with an instrument, and
        // neither. Damaged files go on in the same cycle, so row 3,000 has an instrument alone.
        if (i % 3 == 0)
            r.instrument = { 12, 0.8f, TagSource::filename };
        else if (i % 3 == 1)
        {
            r.kind = { 0, 0.8f, TagSource::filename };
            r.instrument = { 9, 0.8f, TagSource::filename };
        }
        rows.push_back (std::move (r));
    }
    return rows;
}

/** Runs one pass to its end on a fresh library: files per second and the peak
    memory it added, as counters of state. */
template <typename Start>
void measure (benchmark::State& state, const char* name, Start&& start)
{
    // The sounds are written once, before the loop, and stay out of the time and memory figures.
    // start must run the pass to its end before it returns, since the clock stops right after it.
    kobu::bench::guiServices ();
    kobu::bench::Folder folder;
    const auto rows = writeLibrary (folder.folder.getChildFile ("sounds"));
    double seconds = 0.0, added = 0.0;
    for (auto _ : state)
    {
        // Each iteration begins without what an earlier one left in this folder; the sounds
        // themselves are kept.
        folder.folder.getChildFile ("hearing").deleteRecursively ();
        kobu::ui::TagLibrary library (folder.folder.getFullPathName ().toStdString (), "");
        library.put (rows);
        // Read after the rows are in the library, so that their memory is not counted as the
        // pass's.
        const double before = peakMiB ();
        const auto began = juce::Time::getMillisecondCounterHiRes ();
        bool done = false;
        if (!start (library, done))
        {
            // The return leaves the counters unset, as there is no time to divide by.
            state.SkipWithError ("the pass did not start");
            return;
        }
        seconds += (juce::Time::getMillisecondCounterHiRes () - began) / 1000.0;
        added = std::max (added, peakMiB () - before);
    }
    state.counters[std::string (name) + "FilesPerSec"] = (kFiles + kDamaged) * (double)state.iterations () / seconds;
    state.counters["peakMiBAdded"] = added;
}

// Runs the message loop in 5 ms slices, so that callbacks delivered there can set done. The work
// must have been started first, or the wait never ends. The result is always true, which lets a
// caller chain it after a successful start.
bool until (const bool& done)
{
    while (!done)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
    return true;
}

void hearPassLibrary (benchmark::State& state)
{
    auto ear = std::make_shared<kobu::test::FakeEar> ();
    measure (state, "hear",
        [&] (kobu::ui::TagLibrary& library, bool& done)
        {
            kobu::ui::HearPass pass (kobu::test::fakeModelMaker (ear));
            if (!pass.start (library, nullptr, {}))
                return false;
            // This pass is given an empty callback, so its end is found by asking running()
            // between slices of the message loop.
            while (pass.running ())
                juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (50); // the last landing
            return done = true;
        });
}
BENCHMARK (hearPassLibrary)->Unit (benchmark::kSecond)->Iterations (1);

void kindPassLibrary (benchmark::State& state)
{
    measure (state, "kind",
        [] (kobu::ui::TagLibrary& library, bool& done)
        {
            kobu::ui::KindPass pass;
            // If start fails, && skips the wait, which nothing would end. The pass is a local and
            // has to live until done is set, so the wait happens inside this lambda.
            return pass.start (library, [&] (int, int) { done = true; }) && until (done);
        });
}
BENCHMARK (kindPassLibrary)->Unit (benchmark::kSecond)->Iterations (1);

// One kind decision per file over 1,000 generated 44.1 kHz sounds of mixed
// kinds (dry drum loops, snare rolls, crashes, pads and kicks of 0.3 to 8 s),
// on the calling thread: the onset step's share of the kind pass.
void kindDecisionsOfMixedSounds (benchmark::State& state)
{
    kobu::bench::guiServices ();
    kobu::bench::Folder folder;
    const auto sounds = folder.folder.getChildFile ("mixed");
    std::mt19937 rng (5);
    std::vector<juce::File> files;
    for (int i = 0; i < 1000; ++i)
    {
        const double seconds = 0.3 + (double) (rng () % 770) / 100.0;
        std::vector<float> samples ((size_t) (seconds * 44100.0), 0.0f);
        const int kind = i % 5;
        for (size_t f = 0; f < samples.size (); ++f)
        {
            const double t = (double) f / 44100.0;
            // Maps 0 to 2,000 onto -1 to 1. It is drawn for the tonal kinds too, so the random
            // sequence depends on the lengths alone and not on which kind uses the noise.
            const float noise = (float) (rng () % 2001) / 1000.0f - 1.0f;
            const double beat = std::fmod (t, 0.5);
            switch (kind)
            {
            case 0: samples[f] = beat < 0.05 ? 0.8f * noise : 0.0f; break; // a dry drum loop
            // A stroke every 0.1875 s with a 0.03 s decay: by the next stroke the last has fallen
            // to about 0.002 of its start.
            case 1: samples[f] = 0.6f * noise * (float) std::exp (-std::fmod (t, 0.1875) / 0.03); break; // a roll
            case 2: samples[f] = 0.8f * noise * (float) (1.0 - t / seconds); break; // a crash
            case 3: samples[f] = 0.3f * (float) std::sin (2.0 * M_PI * 220.0 * t); break; // a pad
            default: samples[f] = 0.9f * (float) (std::sin (2.0 * M_PI * 55.0 * t) * std::exp (-t / 0.2)); // a kick
            }
        }
        const auto file = sounds.getChildFile ("sound " + juce::String (i) + ".wav");
        kobu::test::writeBytes (file, kobu::test::wavBytes (44100, 1, 16, samples));
        files.push_back (file);
    }
    std::size_t decided = 0;
    for (auto _ : state)
        for (const auto& file : files)
        {
            // A new row for each file, so no decision carries over from the one before.
            SampleTags row;
            row.path = file.getFullPathName ().toStdString ();
            kobu::library::measureSampleAudio (file, row);
            decided += row.kind.value ? 1 : 0;
        }
    state.counters["kindDecisionsPerSec"]
        = benchmark::Counter ((double) files.size () * (double) state.iterations (), benchmark::Counter::kIsRate);
    state.counters["decidedShare"] = (double) decided / ((double) files.size () * (double) state.iterations ());
}
BENCHMARK (kindDecisionsOfMixedSounds)->Unit (benchmark::kSecond)->Iterations (1);

void traitsPassLibrary (benchmark::State& state)
{
    measure (state, "traits",
        [] (kobu::ui::TagLibrary& library, bool& done)
        {
            kobu::ui::TraitsPass pass;
            // The callback also reports whether the call is the final one; a call with final false
            // leaves the wait running.
            return pass.start (library, [&] (int, int, bool final) { done = final; }) && until (done);
        });
}
BENCHMARK (traitsPassLibrary)->Unit (benchmark::kSecond)->Iterations (1);

// Only the table matters here: the rows name paths for which no file is written, and the pass is
// never started, so every iteration asks the same question of the same library.
void hearPassPendingAtFiftyThousandRows (benchmark::State& state)
{
    kobu::bench::Folder folder;
    kobu::ui::TagLibrary library (folder.folder.getFullPathName ().toStdString (), "");
    std::vector<SampleTags> rows;
    for (int i = 0; i < 50000; ++i)
    {
        SampleTags r;
        r.path = "/library/sound " + std::to_string (i) + ".wav";
        // Kind and instrument both follow i, so even instruments go with kind 0 and odd ones with
        // kind 1: 20 pairings of 2,500 rows each.
        r.kind = { i % 2, 0.8f, TagSource::filename };
        r.instrument = { i % 20, 0.8f, TagSource::filename };
        rows.push_back (std::move (r));
    }
    library.put (std::move (rows));
    kobu::ui::HearPass pass;
    for (auto _ : state)
        benchmark::DoNotOptimize (pass.pending (library));
}
BENCHMARK (hearPassPendingAtFiftyThousandRows)->Unit (benchmark::kMillisecond);

void masterListenRequestToAnswer (benchmark::State& state)
{
    kobu::bench::guiServices ();
    kobu::bench::Folder folder;
    auto ear = std::make_shared<kobu::test::FakeEar> ();
    kobu::ui::MasterListen listener (kobu::test::fakeModelMaker (ear));
    const auto audio = kobu::test::toneSample (4.0);
    unsigned number = 0;
    for (auto _ : state)
    {
        bool answered = false;
        // Each request has its own number, counted from 1. The callback holds a reference to this
        // iteration's answered, so the wait below must finish before the variable goes out of
        // scope.
        listener.request (0, audio, "", ++number, [&] (int, unsigned, auto, bool) { answered = true; });
        until (answered);
    }
}
BENCHMARK (masterListenRequestToAnswer)->Unit (benchmark::kMillisecond);
} // namespace
