// The AI producer's start on the message thread, the part of a build the
// musician waits for before the first call goes out: every digest, the
// progression candidates and THE CALCULATOR over 10,000, 50,000 and 100,000
// library rows, with the groove, FX-shape and sample-map lookups of the main
// component armed. Cold (warm 0): a fresh producer and fresh memos, so each
// side file is looked for once and every digest is made; warm 1: the
// producer and memos of the build before over the same library; warm 2: as
// warm 1, but a row of the library changed since, so the digests are made
// again (the grooves of rows that kept their path are kept, as the groove
// memo forgot nothing). With 5,000 groove files on disk the first build reads every one of
// them. Warm, start should stay under about 100 ms. The thread's call
// (answered at once) is not timed.
#include "producer/AiProducer.h"

#include "ai/AiSettings.h"
#include "kobu/AppData.h"
#include "kobu/HearingFiles.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/TextFiles.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace
{
using namespace kobu::library;

constexpr int kGrooveFiles = 5000;

/** The application-data folder of the run and the samples whose grooves are
    measured, made once. */
struct Disk
{
    juce::File data = juce::File::createTempFile ("kobu-start-bench");
    std::vector<std::string> measured;

    Disk ()
    {
        kobu::setAppDataFolderOverride (data);
        const auto samples = data.getChildFile ("samples");
        samples.createDirectory ();
        data.getChildFile ("hearing").createDirectory ();
        for (int i = 0; i < kGrooveFiles; ++i)
        {
            const auto file = samples.getChildFile ("Top Loop 124 BPM " + juce::String (i) + ".wav");
            file.replaceWithText ("RIFF");
            const auto path = file.getFullPathName ().toStdString ();
            kobu::groove::Groove g;
            g.bpm = 124;
            g.bars = 2;
            g.swing16 = 50 + i % 12;
            g.kick = i % 3 == 0;
            g.confidence = 0.85;
            writeFileReplacing (
                kobu::groove::grooveFile (kobu::hearingKey (path)).getFullPathName ().toStdString (),
                kobu::groove::grooveJson (g));
            measured.push_back (path);
        }
    }
    ~Disk ()
    {
        kobu::setAppDataFolderOverride ({});
        data.deleteRecursively ();
    }
};

Disk& disk ()
{
    static Disk d;
    return d;
}

/** A library of `count` rows; with files, its first rows are the measured loops. */
kobu::ui::TagLibrary libraryOf (int count, bool withFiles)
{
    const char* names[] = { "Kick_Hard_", "DH_Chord_Loop_124bpm_Fm_", "Top Loop 128 BPM ", "Vox_Chop_Am_",
        "Riser_Long_", "Sub808_Gm_", "Rhodes_Stab_Ebmaj7_", "Perc Loop 95 ", "Drum Loop 124 ", "Ride " };
    std::vector<SampleTags> rows;
    rows.reserve ((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        const bool measured = withFiles && i < kGrooveFiles;
        auto r = tagsFromPath (measured ? disk ().measured[(size_t)i]
                                        : "/samples/Pack " + std::to_string (i % 97) + "/" + names[i % 10]
                    + std::to_string (i) + ".wav");
        r.style = { std::string (i % 3 ? "dark warm punchy" : "bright wide"), 0.9f, TagSource::folder };
        r.genre = { std::string (i % 2 ? "house" : "techno"), 0.9f, TagSource::folder };
        if (i % 5 == 0)
            r.voicing = { i % 2, 0.9f, TagSource::audio };
        rows.push_back (std::move (r));
    }
    kobu::ui::TagLibrary lib;
    lib.put (rows);
    return lib;
}

struct Memos
{
    kobu::SideFileCache<kobu::groove::Groove> grooves;
    kobu::SideFileCache<kobu::fx::FxShape> shapes;
    kobu::SideFileCache<kobu::harmony::SampleMap> maps;
};

void BM_ProducerStart (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    const auto rows = (int)state.range (0);
    const auto warmth = state.range (1);
    const bool warm = warmth != 0;
    const bool withFiles = state.range (2) != 0;
    disk ();
    auto library = libraryOf (rows, withFiles);
    kobu::ai::AiSettings settings;
    SampleRequest request;
    request.genre = "house";
    request.styleWords = { "dark" };
    kobu::ui::CreateSettings create;

    auto memos = std::make_shared<Memos> ();
    std::unique_ptr<kobu::ui::AiProducer> producer;
    const auto freshProducer = [&]
    {
        producer = std::make_unique<kobu::ui::AiProducer> ();
        producer->setModelHook (
            [] (const juce::String&, const juce::String&, const juce::String&, juce::String& reply,
                juce::String&)
            {
                reply = "{}";
                return true;
            });
        producer->setGrooveLookup ([&memos] (const std::string& p)
            { return kobu::groove::measuredGroove (memos->grooves, p); },
            [&memos] { return memos->grooves.generationNow (); });
        producer->setFxShapeLookup (
            [&memos] (const std::string& p) { return kobu::fx::measuredShape (memos->shapes, p); });
        FitContext context;
        context.mapOf
            = [&memos] (const SampleTags& r) { return kobu::harmony::sampleMapFor (memos->maps, r.path); };
        context.scale = *kobu::harmony::makeScale (9, "minor");
        producer->setCalculator (context);
    };
    freshProducer ();

    const auto waitForTheCall = [&producer]
    {
        while (producer->running.load () || producer->isThreadRunning ())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    // A warm run starts on the memos of a build before.
    if (warm)
    {
        producer->start ("dark house with warm keys", library, settings, request, create, {}, {}, {});
        waitForTheCall ();
    }
    int changes = 0;
    for (auto _ : state)
    {
        state.PauseTiming ();
        if (!warm)
        {
            memos = std::make_shared<Memos> ();
            freshProducer ();
        }
        if (warmth == 2)
        {
            auto changed = library.rows ()[(size_t)(changes++ % rows)];
            changed.bpm = { 100 + changes % 40, 1.0f, TagSource::user };
            library.put ({ changed });
        }
        state.ResumeTiming ();
        producer->start ("dark house with warm keys", library, settings, request, create, {}, {}, {});
        state.PauseTiming ();
        waitForTheCall ();
        state.ResumeTiming ();
    }
    state.counters["handles"] = (double)producer->handles.size ();
    state.counters["grooves remembered"] = (double)memos->grooves.size ();
}
} // namespace

BENCHMARK (BM_ProducerStart)
    ->ArgNames ({ "rows", "warm", "files" })
    ->ArgsProduct ({ { 10000, 50000, 100000 }, { 0, 1, 2 }, { 0, kGrooveFiles } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3)
    ->UseRealTime ();
