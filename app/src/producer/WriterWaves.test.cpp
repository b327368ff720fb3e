/*
 * Checks the wave planning as a plain function and then whole builds against a fake model. The
 * planning tests compare the lists planWaveWriters returns for small hand-made plans. The build
 * tests put a plan into a producer with runWaves, pump the message loop with runUntil and read
 * what a WaveRun recorded. Its hook notes the label of each model call from the pool jobs, under a
 * lock, while its callbacks note the results as the loop delivers them. Reading those records is
 * sound only after done has arrived.
 */
#include "ai/AiSettings.h"
#include "kobu/library/TagLibrary.h"
#include "producer/AiProducer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

using kobu::library::Anchor;
using kobu::ui::AiProducer;
using kobu::ui::CreateSettings;

namespace
{
/** Runs the message loop until done() or about ten seconds have passed. */
bool runUntil (const std::function<bool ()>& done)
{
    // Up to 1000 passes of 10 ms. Posted callbacks arrive only while the loop is pumped, so a
    // plain sleep would wait in vain. The condition is asked once more at the end, so a change in
    // the last pass still counts.
    for (int i = 0; i < 1000 && !done (); ++i)
        juce::MessageManager::getInstance ()->runDispatchLoopUntil (10);
    return done ();
}

/** A plan of strips given as (instrument, writer, role). */
AiProducer::Sheet planOf (std::initializer_list<std::tuple<int, int, uint8_t>> strips)
{
    // The position in the list is the strip number. Strips left out keep the default writer, which
    // is outside the valid ids, so they add no writer to a wave. A list may hold no more than
    // eight strips.
    AiProducer::Sheet plan;
    size_t s = 0;
    for (const auto& [instrument, writer, role] : strips)
    {
        plan.slots[s].instrument = instrument;
        plan.writers[s] = writer;
        plan.roles[s] = role;
        ++s;
    }
    return plan;
}

// An anchor of 0 makes the song count as present. The fill band stays unlit, so tests that need
// one light it afterwards.
kobu::library::SongSheet songOf (int sections)
{
    kobu::library::SongSheet song;
    song.anchor = 0;
    song.sections.resize ((size_t)sections);
    return song;
}

/** What one build of the waves delivered, in order. */
struct WaveRun
{
    // Guards labels, which several jobs may append to at the same time. The other records are
    // filled by the callbacks without it.
    std::mutex lock;
    std::vector<std::string> labels;
    std::vector<std::string> delivered;
    std::vector<AiProducer::SectionResult> sections;
    bool done = false;

    // The callbacks hold this WaveRun by pointer, so a test has to wait for done before the run
    // goes out of scope.
    AiProducer::Callbacks callbacks ()
    {
        AiProducer::Callbacks cb;
        cb.onSection = [this] (const AiProducer::SectionResult& r)
        {
            sections.push_back (r);
            delivered.push_back ("section " + std::string (AiProducer::writerName (r.writer)) + " wave "
                + std::to_string (r.wave));
        };
        cb.onSong = [this] (const AiProducer::SongResult&) { delivered.push_back ("song"); };
        cb.onFills = [this] (const AiProducer::FillsResult&) { delivered.push_back ("fills"); };
        cb.onTrans = [this] (const AiProducer::TransResult&) { delivered.push_back ("transitions"); };
        cb.onDone = [this]
        {
            delivered.push_back ("done");
            done = true;
        };
        return cb;
    }

    // Gives the same answer to each call, whatever its label, and reports success. The default
    // answer holds no parts. labels therefore shows the order in which the calls came in.
    AiProducer::ModelHook hook (juce::String answer = R"({"slots":[]})")
    {
        return [this, answer] (const juce::String& label, const juce::String&, const juce::String&,
                   juce::String& reply, juce::String&)
        {
            std::lock_guard<std::mutex> hold (lock);
            labels.push_back (label.toStdString ());
            reply = answer;
            return true;
        };
    }
};

/** Runs the waves of the plan as the landed plan's step does. */
void runWaves (AiProducer& producer, WaveRun& run, const AiProducer::Sheet& plan, const CreateSettings& create = {})
{
    producer.sheet = plan;
    producer.create = create;
    producer.callbacks = run.callbacks ();
    // planWaves does not set running itself, so it is set here before any job can clear it.
    producer.running = true;
    if (!producer.planWaves ())
    {
        // Nothing was queued and no done will come, so the run is marked done by hand; otherwise
        // runUntil would wait out its full time.
        producer.running = false;
        run.done = true;
    }
}
} // namespace

TEST (WriterWaves, WhoWritesInWhichWave)
{
    const CreateSettings loop = []
    {
        CreateSettings c;
        c.song = false;
        return c;
    }();
    // Strip 2 bass, strip 5 melody, the rest in wave 2.
    auto plan = planOf ({ { 0, 0, 5 }, { 13, 2, 1 }, { 11, 1, 2 }, { 16, 4, 7 }, { 0, 0, 8 }, { 14, 3, 3 } });
    plan.master = 5;
    plan.hero2 = 2;
    plan.anchor = Anchor::MainMelody;
    auto waves = AiProducer::planWaveWriters (plan, loop);
    // The leads are strip 5 of writer 3 and strip 2 of writer 1. The wave lists follow strip
    // order, so writer 1 comes first although the master belongs to writer 3.
    EXPECT_EQ (waves.waveOne, (std::vector<int> { 1, 3 }));
    EXPECT_EQ (waves.waveTwo, (std::vector<int> { 0, 2, 4 }));

    plan.anchor = Anchor::MonoLoop;
    waves = AiProducer::planWaveWriters (plan, loop);
    // With a loop anchor the leads are ignored and all writers share wave 1, in the order of their
    // first strip. Writer 0 appears again on strip 4 and is not repeated.
    EXPECT_EQ (waves.waveOne, (std::vector<int> { 0, 2, 1, 4, 3 }));
    EXPECT_TRUE (waves.waveTwo.empty ());

    plan.anchor = Anchor::Auto;
    plan.hero2 = 4; // a drum loop: the master's writer and the drums
    EXPECT_EQ (AiProducer::planWaveWriters (plan, loop).waveOne, (std::vector<int> { 0, 3 }));
    plan.master = 0;
    plan.hero2 = 4; // both drums
    EXPECT_EQ (AiProducer::planWaveWriters (plan, loop).waveOne, (std::vector<int> { 0 }));
    plan.master = -1;
    plan.hero2 = -1; // nothing leads: everyone in wave 1
    EXPECT_EQ (AiProducer::planWaveWriters (plan, loop).waveOne.size (), 5u);
    // A plan without writers returns early with empty waves, the case in which planWaves gives
    // false.
    EXPECT_TRUE (AiProducer::planWaveWriters ({}, loop).waveOne.empty ());
}

TEST (WriterWaves, TheSongsThirdWave)
{
    const auto create = [] (bool song, int fills)
    {
        CreateSettings c;
        c.song = song;
        c.fillCount = fills;
        return c;
    };
    // Kick, bass, keys, chords, an ARP of the melody writer.
    auto plan = planOf ({ { 0, 0, 5 }, { 11, 1, 2 }, { 12, 2, 0 }, { 13, 2, 1 }, { 14, 3, 4 } });
    plan.song = songOf (2);
    plan.song.fillBand[0] = true;

    auto waves = AiProducer::planWaveWriters (plan, create (true, 9));
    // The requested 9 is cut to 6, and the 0 further down is raised to 1.
    EXPECT_EQ (waves.fillCount, 6);
    EXPECT_EQ (waves.fillsWriter, 0);
    // Writer 3 has only a strip of role 4, so hasWritableSlot leaves it out.
    EXPECT_EQ (waves.arrangers, (std::vector<int> { 0, 1, 2 })) << "the ARP's writer arranges nothing";
    EXPECT_EQ (AiProducer::planWaveWriters (plan, create (true, 0)).fillCount, 1);

    // LOOP: the arrangers still, no fills.
    waves = AiProducer::planWaveWriters (plan, create (false, 3));
    EXPECT_EQ (waves.arrangers.size (), 3u);
    EXPECT_EQ (waves.fillCount, 0);
    EXPECT_EQ (waves.fillsWriter, -1);

    // One section: fills, no arrangers.
    plan.song = songOf (1);
    // songOf made a new song, so the band lit earlier is gone and is lit again.
    plan.song.fillBand[0] = true;
    waves = AiProducer::planWaveWriters (plan, create (true, 3));
    EXPECT_TRUE (waves.arrangers.empty ());
    EXPECT_EQ (waves.fillCount, 3);

    // A band of bass and chords: the first lit strip's writer plays the fills.
    plan.song = songOf (2);
    plan.song.fillBand[1] = plan.song.fillBand[3] = true;
    waves = AiProducer::planWaveWriters (plan, create (true, 3));
    // Strip 1 belongs to writer 1 and strip 3 to writer 2. Neither is writer 0, so the lowest lit
    // strip decides.
    EXPECT_EQ (waves.fillsWriter, 1);
    EXPECT_EQ (waves.fillBand, (std::array<bool, 8> { false, true, false, true }));
    // Nothing lit: every strip of the fills writer.
    plan.song.fillBand = {};
    waves = AiProducer::planWaveWriters (plan, create (true, 3));
    EXPECT_EQ (waves.fillsWriter, 0);
    // Writer 0 owns strip 0 alone, so the band shrinks to that strip; the entries not listed are
    // false.
    EXPECT_EQ (waves.fillBand, (std::array<bool, 8> { true }));
    // No song: no third wave.
    plan.song = {};
    waves = AiProducer::planWaveWriters (plan, create (true, 3));
    EXPECT_TRUE (waves.arrangers.empty ());
    EXPECT_EQ (waves.fillsWriter, -1);
}

TEST (WriterWaves, WaveOneRunsBeforeWaveTwoAndTheLastJobEndsTheBuild)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plan = planOf ({ { 0, 0, 5 }, { 13, 2, 1 }, { 11, 1, 2 }, { 16, 4, 7 }, { 0, 0, 8 }, { 14, 3, 3 } });
    plan.master = 5;
    plan.hero2 = 2;
    plan.anchor = Anchor::MainMelody;
    plan.request.root = "A";
    AiProducer producer;
    WaveRun run;
    // All five writers get this reply, but it names only slot 2, which belongs to the bass writer.
    // The four 0 steps in the grid are the four notes counted at the end.
    producer.setModelHook (run.hook (R"({"slots":[{"slot":2,"grid":"0 . . . 0 . . . 0 . . . 0 . . ."}]})"));
    runWaves (producer, run, plan);
    // Can be read while the jobs run: planWaves sets it before the launch and finishOne leaves it
    // alone, unlike the list for wave 2.
    EXPECT_EQ (producer.waveOneWriters, (std::vector<int> { 1, 3 }));
    ASSERT_TRUE (runUntil ([&] { return run.done; }));
    EXPECT_FALSE (producer.running.load ());

    // Two calls in wave 1 and three in wave 2. The plan has no song, so no third wave adds more.
    ASSERT_EQ (run.labels.size (), 5u);
    std::vector<std::string> first (run.labels.begin (), run.labels.begin () + 2);
    // The two jobs of wave 1 run side by side and may call in either order, so they are sorted
    // before the comparison.
    std::sort (first.begin (), first.end ());
    EXPECT_EQ (first, (std::vector<std::string> { "writer:bass wave 1", "writer:melody wave 1" }));
    for (size_t i = 2; i < run.labels.size (); ++i)
        EXPECT_TRUE (juce::String (run.labels[i]).endsWith (" wave 2")) << run.labels[i];
    // Every wave-1 result arrives before any of wave 2, and done comes last.
    ASSERT_EQ (run.delivered.size (), 6u);
    // The comparison checks both directions: the first two deliveries must be from wave 1 and the
    // next three must not be.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (juce::String (run.delivered[i]).endsWith (" wave 1"), i < 2) << run.delivered[i];
    EXPECT_EQ (run.delivered.back (), "done");

    // The hero's part is the lead part the wave-2 prompts show; every
    // part written lands in the written parts.
    std::lock_guard<std::mutex> hold (producer.partsLock);
    EXPECT_EQ (producer.firstWaveParts[2].notes.size (), 4u);
    EXPECT_EQ (producer.writtenParts[2].notes.size (), 4u);
    // Strip 1 is no lead, and its writer runs in wave 2, so the lead parts have nothing for it.
    EXPECT_TRUE (producer.firstWaveParts[1].notes.empty ());
}

// Strip 0 is the master and belongs to writer 3, yet the loop anchor keeps it from becoming a
// lead. With no leads, the three writers run together and wave 2 stays empty.
TEST (WriterWaves, ALoopMasterPutsEveryWriterInWaveOne)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plan = planOf ({ { 14, 3, 3 }, { 11, 1, 2 }, { 0, 0, 5 } });
    plan.master = 0;
    plan.anchor = Anchor::MonoLoop;
    AiProducer producer;
    WaveRun run;
    producer.setModelHook (run.hook ());
    runWaves (producer, run, plan);
    ASSERT_TRUE (runUntil ([&] { return run.done; }));
    EXPECT_EQ (producer.waveOneWriters, (std::vector<int> { 3, 1, 0 }));
    ASSERT_EQ (run.labels.size (), 3u);
    for (const auto& label : run.labels)
        EXPECT_TRUE (juce::String (label).endsWith (" wave 1")) << label;
}

TEST (WriterWaves, WritersWithoutAWritableStripMakeNoCall)
{
    juce::ScopedJuceInitialiser_GUI juce;
    AiProducer producer;
    WaveRun run;
    producer.setModelHook (run.hook ());
    // The single strip has role 10, so writer 4 has nothing to write. Its job still runs, posts a
    // result that covers strip 0 without an error, and brings the count to zero.
    runWaves (producer, run, planOf ({ { 17, 4, 10 } }));
    ASSERT_TRUE (runUntil ([&] { return run.done; }));
    EXPECT_TRUE (run.labels.empty ());
    ASSERT_EQ (run.sections.size (), 1u);
    EXPECT_EQ (run.sections[0].writer, 4);
    EXPECT_TRUE (run.sections[0].slots[0]);
    EXPECT_TRUE (run.sections[0].error.isEmpty ());
    EXPECT_EQ (run.delivered.back (), "done");

    // A failed call covers the writer's strips with its error.
    AiProducer failing;
    WaveRun failed;
    // A hook that returns false makes the call fail, and its error text is expected unchanged in
    // the section result.
    failing.setModelHook (
        [] (const juce::String&, const juce::String&, const juce::String&, juce::String&, juce::String& error)
        {
            error = "the service had a problem";
            return false;
        });
    runWaves (failing, failed, planOf ({ { 11, 1, 2 }, { 11, 1, 0 } }));
    ASSERT_TRUE (runUntil ([&] { return failed.done; }));
    ASSERT_EQ (failed.sections.size (), 1u);
    EXPECT_EQ (failed.sections[0].error, "the service had a problem");
    // Both strips of writer 1 are covered by one result; the six not listed must be false.
    EXPECT_EQ (failed.sections[0].slots, (std::array<bool, 8> { true, true }));
}

TEST (WriterWaves, TheSongWaveCountsOnlyTheCallsItQueues)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plan = planOf ({ { 0, 0, 5 }, { 11, 1, 2 } });
    plan.song = songOf (2);
    plan.song.fillBand[0] = true;
    CreateSettings loop;
    loop.song = false;
    AiProducer producer;
    WaveRun run;
    producer.setModelHook (run.hook ());
    runWaves (producer, run, plan, loop);
    ASSERT_TRUE (runUntil ([&] { return run.done; }));
    // Two writers with writable strips and two sections give two arranger calls. A count that also
    // included the absent fills call would never reach zero, and runUntil above would give up.
    EXPECT_EQ (std::count (run.delivered.begin (), run.delivered.end (), "song"), 2);
    EXPECT_EQ (std::count (run.delivered.begin (), run.delivered.end (), "fills"), 0);
    EXPECT_EQ (std::count (run.delivered.begin (), run.delivered.end (), "transitions"), 0);
    EXPECT_EQ (run.delivered.back (), "done");
    EXPECT_FALSE (producer.running.load ());

    // With SONG the fills and the transitions come too, before done (a
    // transitions call is posted only when it wrote a transition).
    AiProducer song;
    WaveRun full;
    // One reply serves all the calls: its empty slots carry no parts, and the transitions list
    // matters to the transitions call. The fills are still delivered once, because runFills posts
    // its result even when it holds none.
    song.setModelHook (full.hook (
        R"({"slots":[],"transitions":[{"section":"chorus","slots":[{"slot":0,"grid":"x...x...x...x..."}]}]})"));
    // Run with the default settings, which have the song switched on. The third wave then counts
    // four jobs: two arrangers, the fills and the transitions.
    runWaves (song, full, plan);
    ASSERT_TRUE (runUntil ([&] { return full.done; }));
    EXPECT_EQ (std::count (full.delivered.begin (), full.delivered.end (), "fills"), 1);
    EXPECT_EQ (std::count (full.delivered.begin (), full.delivered.end (), "transitions"), 1);
    EXPECT_EQ (full.delivered.back (), "done");

    // The build is over: the next one starts.
    kobu::ai::AiSettings settings;
    AiProducer::Callbacks next;
    bool nextDone = false;
    next.onDone = [&] { nextDone = true; };
    // Uses the first producer again, whose running flag was cleared when its build ended. Its hook
    // is still the one from run, so no real model is called.
    EXPECT_TRUE (producer.start ("again", kobu::ui::TagLibrary {}, settings, {}, {}, {}, {}, std::move (next)));
    ASSERT_TRUE (runUntil ([&] { return nextDone; }));
}

TEST (WriterWaves, FiveWritersOfAWaveCallAtOnce)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plan = planOf ({ { 14, 3, 3 }, { 11, 1, 2 }, { 0, 0, 5 }, { 13, 2, 1 }, { 16, 4, 7 } });
    // The loop anchor puts all five writers into wave 1, so their jobs are queued together.
    plan.master = 0;
    plan.anchor = Anchor::MonoLoop;
    AiProducer producer;
    std::mutex lock;
    std::condition_variable changed;
    int inFlight = 0, most = 0;
    producer.setModelHook (
        [&] (const juce::String&, const juce::String&, const juce::String&, juce::String& reply, juce::String&)
        {
            std::unique_lock<std::mutex> hold (lock);
            // most keeps the highest number of calls seen at once, and it does not fall when calls
            // leave.
            most = std::max (most, ++inFlight);
            changed.notify_all ();
            // Holds each call until five are inside, and gives up the lock while waiting so the
            // others can enter. The condition uses most, not inFlight, because inFlight drops as
            // soon as the first call leaves. With too few threads the wait ends after five seconds
            // and most stays below 5, so the test fails instead of hanging.
            changed.wait_for (hold, std::chrono::seconds (5), [&] { return most >= 5; });
            --inFlight;
            reply = R"({"slots":[]})";
            return true;
        });
    WaveRun run;
    runWaves (producer, run, plan);
    ASSERT_TRUE (runUntil ([&] { return run.done; }));
    EXPECT_EQ (most, 5);
}
