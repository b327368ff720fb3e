#include "RenderWorker.h"

#include "kobu/Diagnostics.h"
#include "kobu/KitSet.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleLoader.h"
#include "kobu/listening/SlicePoints.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace
{
using Job = kobu::ui::RenderPage::Job;
using Worker = kobu::ui::RenderPage::Worker;
using Clock = std::chrono::steady_clock;

struct Folder
{
    Folder () { dir.createDirectory (); }
    ~Folder () { dir.deleteRecursively (); }
    /** Names of everything in the folder, hidden files included, sorted. */
    juce::StringArray names () const
    {
        juce::StringArray out;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            out.add (f.getFileName ());
        out.sort (false);
        return out;
    }
    const juce::File dir = juce::File::createTempFile ("kobu-render-worker");
};

std::shared_ptr<const kobu::SampleData> constantSample (
    int frames, float rate = 48000.0f, const char* name = "s")
{
    return std::make_shared<const kobu::SampleData> (name, std::string ("/samples/") + name + ".wav",
        std::vector<float> ((size_t)frames, 0.25f), std::vector<float> ((size_t)frames, 0.25f), rate);
}

Job bounceJob (int player, const juce::String& name)
{
    Job j;
    j.player = player;
    j.kind = (int)kobu::ui::RenderKind::Bounce;
    j.sample = constantSample (100);
    j.name = name;
    return j;
}

/** What the stand-in render gives each player: its bars and peak, or a refusal. */
struct Stub
{
    double bars = 1.0;
    float peak = 0.5f;
    const char* error = nullptr;
};

kobu::ui::RenderPage::OfflineRenderer stubRender (std::map<int, Stub> byPlayer, std::function<void (int)> after = {})
{
    return [byPlayer, after] (const kobu::SessionData&, int player, std::shared_ptr<const kobu::SampleData>,
               const kobu::OfflineRenderOptions&, std::shared_ptr<const kobu::KitSet>)
    {
        kobu::OfflineRender r;
        const auto it = byPlayer.find (player);
        const Stub s = it != byPlayer.end () ? it->second : Stub {};
        if (s.error != nullptr)
            r.error = s.error;
        else
        {
            r.left.assign (64, 0.1f);
            r.right.assign (64, 0.1f);
            r.left[3] = s.peak;
            r.bars = s.bars;
            r.peak = s.peak;
            r.ok = true;
        }
        if (after)
            after (player);
        return r;
    };
}

kobu::SessionData project (double bpm)
{
    kobu::SessionData s;
    s.bpm = bpm;
    s.players.resize (24);
    return s;
}

juce::StringArray fileNames (const juce::StringArray& paths)
{
    juce::StringArray out;
    for (const auto& p : paths)
        out.add (juce::File (p).getFileName ());
    return out;
}

TEST (RenderWorker, NamesFilesAfterPlayerNameTempoAndBarsAndNeverOverwrites)
{
    Folder folder;
    const juce::String longName = juce::String::repeatedString ("x", 200);
    std::vector<Job> jobs
        = { bounceJob (11, "Lead.Take.wav"), bounceJob (11, "Lead.Take.wav"), bounceJob (4, "Arp.wav"),
              bounceJob (0, "Bass"), bounceJob (1, "A\"#@,;:<>*^|?\\/B.aif"), bounceJob (2, longName) };
    Worker w (project (97.6), std::move (jobs), folder.dir, 48000.0, {});
    w.renderOffline = stubRender ({ { 11, { 2.5 } }, { 4, { 0.75 } }, { 0, { 4.0 } }, { 1, { 16.0 } } });
    w.run ();
    EXPECT_TRUE (w.finished);
    EXPECT_EQ (w.done.load (), 6);
    EXPECT_EQ (w.status (), "6 files written");

    const juce::StringArray expected = {
        "12 Lead.Take 98bpm 2.5bar.wav",
        "12 Lead.Take 98bpm 2.5bar(2).wav",
        "05 Arp 98bpm 0.75bar.wav",
        "01 Bass 98bpm 4bar.wav",
        "02 AB 98bpm 16bar.wav",
        "03 " + juce::String::repeatedString ("x", 125) + " 98bpm 1bar.wav",
    };
    const juce::ScopedLock held (w.lock);
    EXPECT_EQ (fileNames (w.written).joinIntoString ("|"), expected.joinIntoString ("|"));
    auto sorted = expected;
    sorted.sort (false);
    EXPECT_EQ (folder.names ().joinIntoString ("|"), sorted.joinIntoString ("|")) << "nothing else is left";
    for (const auto& path : w.written)
        EXPECT_EQ (juce::File (path).getParentDirectory (), folder.dir);
}

TEST (RenderWorker, AnotherBatchIntoTheSameFolderCountsOn)
{
    Folder folder;
    for (int batch = 0; batch < 3; ++batch)
    {
        Worker w (project (124.0), { bounceJob (4, "Deep Bass.wav") }, folder.dir, 48000.0, {});
        w.renderOffline = stubRender ({ { 4, { 4.0 } } });
        w.run ();
    }
    EXPECT_EQ (folder.names ().joinIntoString ("|"),
        "05 Deep Bass 124bpm 4bar(2).wav|05 Deep Bass 124bpm 4bar(3).wav|05 Deep Bass 124bpm 4bar.wav");
}

TEST (RenderWorker, TheSummaryCountsFilesFailuresAndClips)
{
    const juce::String warn = juce::String::fromUTF8 ("  \xe2\x9a\xa0 clipped: ");
    const juce::String advice = " (turn the channel fader down and render again)";
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    struct Case
    {
        const char* what;
        std::vector<Job> jobs;
        std::map<int, Stub> results;
        juce::String summary;
    };
    const Case cases[] = {
        { "two of three clip", { bounceJob (2, "A"), bounceJob (5, "B"), bounceJob (10, "C") },
            { { 2, { 1.0, 0.999f } }, { 5, { 1.0, 0.9f } }, { 10, { 1.0, 1.4f } } },
            "3 files written" + warn + "03, 11" + advice },
        { "one file", { bounceJob (0, "A") }, {}, "1 file written" },
        { "just under the line", { bounceJob (0, "A") }, { { 0, { 1.0, 0.9989f } } }, "1 file written" },
        { "a success and an empty kit", { bounceJob (0, "Bass"), bounceJob (6, "Pad") },
            { { 6, { 1.0, 0.5f, "the kit is empty" } } }, "1 written" + dot + "Pad: the kit is empty" },
        { "failures and a clip", { bounceJob (0, "Bass"), bounceJob (6, "Pad"), bounceJob (7, "Keys") },
            { { 0, { 1.0, 2.0f } }, { 6, { 1.0, 0.5f, "the kit is empty" } },
                { 7, { 1.0, 0.5f, "the player is empty" } } },
            "1 written" + dot + "Pad: the kit is empty" + dot + "Keys: the player is empty" + warn + "01"
                + advice },
        { "failures only", { bounceJob (6, "Pad") }, { { 6, { 1.0, 0.5f, "the kit is empty" } } },
            "0 written" + dot + "Pad: the kit is empty" },
        { "a render of silence", { bounceJob (3, "Snare"), bounceJob (0, "A") }, { { 3, { 1.0, 0.0f } } },
            "1 written" + dot + "Snare: it came out silent" },
        { "silence but for a whisper", { bounceJob (3, "Snare") }, { { 3, { 1.0, 1e-5f } } },
            "0 written" + dot + "Snare: it came out silent" },
        { "nothing to do", {}, {}, "0 files written" },
    };
    for (const int threads : { 1, 3 })
        for (const auto& c : cases)
        {
            Folder folder;
            Worker w (project (120.0), c.jobs, folder.dir, 48000.0, {});
            w.renderThreads = threads;
            w.renderOffline = stubRender (c.results);
            w.run ();
            EXPECT_EQ (w.status (), c.summary) << c.what << ", " << threads << " at once";
            EXPECT_EQ (w.done.load (), (int)c.jobs.size ()) << c.what;
            EXPECT_TRUE (w.finished) << c.what;
        }
}

TEST (RenderWorker, ASilentRenderWritesNoFileAndSaysSoInTheLog)
{
    Folder folder;
    Worker w (project (120.0), { bounceJob (3, "Snare.wav") }, folder.dir, 48000.0, {});
    w.renderOffline = stubRender ({ { 3, { 1.0, 0.0f } } });
    w.run ();
    EXPECT_TRUE (folder.names ().isEmpty ()) << folder.names ().joinIntoString (", ");
    EXPECT_TRUE (w.written.isEmpty ());
    EXPECT_TRUE (kobu::readDiagnostics ().contains ("render: 04 Snare came out silent, no file written"))
        << kobu::readDiagnostics ();
}

/** A decaying tone on every beat of a bar at 120 BPM, higher each beat. */
std::shared_ptr<const kobu::SampleData> beatsSample (int frames, const char* name)
{
    std::vector<float> l ((size_t)frames);
    for (int i = 0; i < frames; ++i)
    {
        const int at = i % 24000;
        l[(size_t)i] = 0.6f * std::exp (-at / 2500.0f)
            * (float)std::sin (6.283185307179586 * (440.0 + 110.0 * (i / 24000)) * at / 48000.0);
    }
    return std::make_shared<const kobu::SampleData> (
        name, std::string ("/samples/") + name + ".wav", l, l, 48000.0f);
}

/** A SLICE player cutting its sample on the beat, with a part of four slices. */
void playSlicesOnBeats (kobu::SessionData::Player& slice)
{
    slice.mode = kobu::ModeSlice;
    slice.sliceType = kobu::sliceByBeat;
    slice.sliceGridDiv32 = 8;
    slice.sampleBpm = 120.0f;
    slice.notes = { { 0, 0.5, 2 }, { 1, 0.5, 0 }, { 2, 1, 3 }, { 3.5, 0.5, 1 } };
}

TEST (RenderWorker, EveryKindOfPlayerBouncesToAFileThatHoldsItsRender)
{
    // Through the real render, read back as the program reads a sample.
    auto session = project (120.0);
    auto& slice = session.players[0];
    playSlicesOnBeats (slice);
    auto& shot = session.players[1];
    shot.mode = kobu::ModeOneShot;
    shot.seqLengthBarsX100 = 200;
    shot.notes = { { 1, 0.25, 0 }, { 3, 0.25, 0 }, { 5, 0.25, 0 }, { 7, 0.25, 0 } };
    auto& synth = session.players[2];
    synth.mode = kobu::ModeSynth;
    synth.reverbSend = 0.3f;
    synth.notes = { { 0, 1, 0 }, { 1, 1, 3 }, { 2, 2, 7 } };
    session.players[3] = shot;
    session.players[3].notes.clear (); // no part: its one hit
    session.players[4] = slice;
    session.players[4].notes.clear (); // no part: its slices in order

    struct Kind
    {
        const char* what;
        std::shared_ptr<const kobu::SampleData> sample;
        const char* file;
        int frames; ///< one loop
    };
    const Kind kinds[] = {
        { "SLICE with a part", beatsSample (96000, "break"), "01 break 120bpm 1bar.wav", 96000 },
        { "1-SHOT with a part", beatsSample (12000, "snare"), "02 snare 120bpm 2bar.wav", 192000 },
        { "SYNTH with a part", nullptr, "03 Lead 120bpm 1bar.wav", 96000 },
        { "1-SHOT, its hit", beatsSample (30000, "hit"), "04 hit 120bpm 0.31bar.wav", 30000 },
        { "SLICE, its slices", beatsSample (96000, "loop"), "05 loop 120bpm 1bar.wav", 96000 },
    };
    std::vector<Job> jobs;
    for (int p = 0; p < 5; ++p)
    {
        auto job = bounceJob (p, kinds[p].sample != nullptr ? juce::String (kinds[p].sample->name) : "Lead");
        job.sample = kinds[p].sample;
        jobs.push_back (job);
    }
    Folder folder;
    Worker w (session, jobs, folder.dir, 48000.0, {});
    w.run ();
    EXPECT_EQ (w.status (), "5 files written");
    for (int p = 0; p < 5; ++p)
    {
        const auto& k = kinds[p];
        SCOPED_TRACE (k.what);
        const auto read = kobu::loadSampleData (folder.dir.getChildFile (k.file).getFullPathName ());
        ASSERT_NE (read, nullptr) << folder.names ().joinIntoString (", ");
        EXPECT_EQ (read->frames, k.frames);
        EXPECT_GT (read->peak, 0.05f);

        kobu::OfflineRenderOptions o;
        o.sampleRate = 48000.0;
        const auto r = kobu::renderPlayerOffline (session, p, k.sample, o, nullptr);
        ASSERT_EQ (r.left.size (), (size_t)read->frames);
        float most = 0.0f;
        for (size_t i = 0; i < r.left.size (); ++i)
            most = std::max ({ most, std::abs (r.left[i] - read->left[i]), std::abs (r.right[i] - read->right[i]) });
        EXPECT_LT (most, 1.0f / 4194304.0f) << "the file is the render, to 24 bits";
    }
}

// Players rendered at once give the very files they give one at a time,
// byte for byte: a stretched LOOP with sends, a SYNTH, a KIT and a SLICE,
// each render on its own engine with nothing shared between them.
TEST (RenderWorker, APoolOfRendersWritesTheFilesOneAtATimeWrites)
{
    auto session = project (120.0);
    std::vector<Job> jobs;
    auto& loop = session.players[0];
    loop.mode = kobu::ModeLoop;
    loop.loopLengthBarsX100 = 100;
    loop.sampleBpm = 110.0f; // stretched to the session's 120 by the spectral stretcher
    loop.bpmManual = true;
    loop.reverbSend = 0.3f;
    loop.delaySend = 0.2f;
    jobs.push_back (bounceJob (0, "loop"));
    jobs.back ().sample = beatsSample (104727, "loop");
    auto& synth = session.players[1];
    synth.mode = kobu::ModeSynth;
    synth.reverbSend = 0.3f;
    synth.notes = { { 0, 1, 0 }, { 1, 1, 3 }, { 2, 2, 7 } };
    jobs.push_back (bounceJob (1, "Lead"));
    jobs.back ().sample = nullptr;
    auto& kit = session.players[2];
    kit.mode = kobu::ModeKit;
    kit.notes = { { 0, 0.25, 0 }, { 1, 0.25, 1 }, { 2, 0.25, 3 }, { 3.5, 0.25, 1 } };
    auto pads = std::make_shared<kobu::KitSet> ();
    for (int pad = 0; pad < 8; ++pad)
        pads->pads[(size_t)pad] = beatsSample (6000 + 500 * pad, "pad");
    jobs.push_back (bounceJob (2, "Drums"));
    jobs.back ().sample = nullptr;
    jobs.back ().kit = pads;
    playSlicesOnBeats (session.players[3]);
    jobs.push_back (bounceJob (3, "break"));
    jobs.back ().sample = beatsSample (96000, "break");
    jobs.push_back (jobs[0]); // the same player twice: the second file is named (2)

    Folder alone, pooled;
    Worker one (session, jobs, alone.dir, 48000.0, {});
    one.renderThreads = 1;
    one.run ();
    Worker many (session, jobs, pooled.dir, 48000.0, {});
    many.renderThreads = 4;
    many.run ();
    EXPECT_EQ (one.status (), "5 files written");
    EXPECT_EQ (many.status (), one.status ());
    ASSERT_EQ (pooled.names ().joinIntoString ("|"), alone.names ().joinIntoString ("|"));
    {
        const juce::ScopedLock a (one.lock), b (many.lock);
        EXPECT_EQ (fileNames (many.written).joinIntoString ("|"), fileNames (one.written).joinIntoString ("|"));
    }
    for (const auto& name : alone.names ())
    {
        const auto file = alone.dir.getChildFile (name);
        EXPECT_GT (file.getSize (), 10000) << name;
        EXPECT_TRUE (pooled.dir.getChildFile (name).hasIdenticalContentTo (file)) << name;
    }
}

TEST (RenderWorker, AStopEndsTheBatchBetweenJobsWithoutTheClipText)
{
    Folder folder;
    Worker w (project (120.0), { bounceJob (0, "A"), bounceJob (1, "B"), bounceJob (2, "C") }, folder.dir,
        48000.0, {});
    w.renderOffline = stubRender ({ { 0, { 1.0, 1.4f } } }, [&] (int) { w.signalThreadShouldExit (); });
    w.run ();
    EXPECT_EQ (w.status (), "stopped after 1 of 3");
    EXPECT_EQ (w.done.load (), 1);
    EXPECT_TRUE (w.finished);
    EXPECT_EQ (folder.names ().size (), 1);
}

bool waitUntil (const std::function<bool ()>& test, int ms = 5000)
{
    const auto end = Clock::now () + std::chrono::milliseconds (ms);
    while (!test ())
    {
        if (Clock::now () > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

/** A stand-in render that holds each player until the test lets it go, and
    counts the renders begun. */
struct Gates
{
    kobu::ui::RenderPage::OfflineRenderer render ()
    {
        return [this] (const kobu::SessionData& s, int player, std::shared_ptr<const kobu::SampleData> smp,
                   const kobu::OfflineRenderOptions& o, std::shared_ptr<const kobu::KitSet> kit)
        {
            {
                std::unique_lock<std::mutex> held (m);
                ++begun;
                order.push_back (player);
                changed.notify_all ();
                changed.wait (held, [&] { return open.count (player) > 0; });
            }
            return stubRender ({}) (s, player, std::move (smp), o, std::move (kit));
        };
    }
    void release (int player)
    {
        const std::lock_guard<std::mutex> held (m);
        open.insert (player);
        changed.notify_all ();
    }
    bool waitForBegun (int n)
    {
        std::unique_lock<std::mutex> held (m);
        return changed.wait_for (held, std::chrono::seconds (10), [&] { return begun >= n; });
    }
    int begunSoFar ()
    {
        const std::lock_guard<std::mutex> held (m);
        return begun;
    }
    /** The players begun, in the order their renders began. */
    std::vector<int> begunOrder ()
    {
        const std::lock_guard<std::mutex> held (m);
        return order;
    }

    std::mutex m;
    std::condition_variable changed;
    std::set<int> open;
    std::vector<int> order;
    int begun = 0;
};

// The line names every player being rendered, in job order, after the count
// of jobs finished plus one; a job rendered ahead of an unfinished earlier
// one leaves the line and its thread takes the next, but no job is taken
// more than twice the pool's size past the oldest unfinished one, so the
// renders held stay that few.
TEST (RenderWorker, TheStatusLineNamesThePlayersInHand)
{
    {
        Folder folder;
        std::vector<Job> jobs;
        for (int i = 0; i < 5; ++i)
            jobs.push_back (bounceJob (i, i == 2 ? "Deep Bass" : "Other"));
        Worker w (project (120.0), std::move (jobs), folder.dir, 48000.0, {});
        w.renderThreads = 1;
        Gates gates;
        w.renderOffline = gates.render ();
        w.startThread ();
        gates.release (0);
        gates.release (1);
        ASSERT_TRUE (gates.waitForBegun (3));
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "3 / 5   Deep Bass"; })) << w.status ();
        gates.release (2);
        gates.release (3);
        ASSERT_TRUE (gates.waitForBegun (5));
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "5 / 5   Other"; })) << w.status ();
        gates.release (4);
        EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }));
        EXPECT_EQ (w.status (), "5 files written");
    }
    {
        Folder folder;
        std::vector<Job> jobs;
        for (int i = 0; i < 6; ++i)
            jobs.push_back (bounceJob (i, "P" + juce::String (i)));
        Worker w (project (120.0), std::move (jobs), folder.dir, 48000.0, {});
        w.renderThreads = 2;
        Gates gates;
        w.renderOffline = gates.render ();
        w.startThread ();
        ASSERT_TRUE (gates.waitForBegun (2));
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "1 / 6   P0, P1"; })) << w.status ();

        // P1's thread goes on with P2 while P1 waits for P0, then with P3.
        gates.release (1);
        ASSERT_TRUE (gates.waitForBegun (3));
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "1 / 6   P0, P2"; })) << w.status ();
        gates.release (2);
        ASSERT_TRUE (gates.waitForBegun (4));
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "1 / 6   P0, P3"; })) << w.status ();
        EXPECT_EQ (w.done.load (), 0) << "P1 and P2 are finished only after P0";

        // Four jobs from the oldest unfinished one, twice the pool: P4 waits.
        gates.release (3);
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "1 / 6   P0"; })) << w.status ();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        EXPECT_EQ (gates.begunSoFar (), 4) << "no more renders are held than twice the pool";

        gates.release (0);
        ASSERT_TRUE (gates.waitForBegun (6));
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "5 / 6   P4, P5"; })) << w.status ();
        EXPECT_EQ (w.done.load (), 4);
        for (int p : { 4, 5 })
            gates.release (p);
        EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }));
        EXPECT_EQ (w.status (), "6 files written");
        const juce::ScopedLock held (w.lock);
        EXPECT_EQ (fileNames (w.written).joinIntoString ("|"),
            "01 P0 120bpm 1bar.wav|02 P1 120bpm 1bar.wav|03 P2 120bpm 1bar.wav|04 P3 120bpm 1bar.wav|"
            "05 P4 120bpm 1bar.wav|06 P5 120bpm 1bar.wav");
    }
}

// A pool takes the job likely to render longest first (a stretched LOOP
// counts twice its length, a longer roll more than a shorter one, the
// earliest of equals), so no long render is begun last to run on alone; one
// thread keeps the job order. Either way the files come in job order.
TEST (RenderWorker, APoolTakesTheLongestRenderFirstAndWritesInJobOrder)
{
    auto session = project (120.0);
    for (int i : { 0, 1, 3 })
    {
        auto& p = session.players[(size_t)i];
        p.mode = kobu::ModeSynth;
        p.notes.push_back (kobu::Note { 0.0, 1.0, 0, 0.8f });
        p.seqLengthBarsX100 = i == 3 ? 200 : 100;
    }
    auto& loop = session.players[2];
    loop.mode = kobu::ModeLoop;
    loop.pitchMode = false; // stretched
    loop.loopLengthBarsX100 = 800;

    struct Case
    {
        int threads;
        std::vector<int> firstTwo; ///< the players begun first, sorted
        int released; ///< then let go
        int third; ///< the player begun next
    };
    for (const Case& c : { Case { 2, { 2, 3 }, 3, 0 }, Case { 1, { 0, 1 }, 1, 2 } })
    {
        SCOPED_TRACE (c.threads);
        Folder folder;
        Gates gates;
        std::vector<Job> jobs;
        for (int i = 0; i < 4; ++i)
            jobs.push_back (bounceJob (i, "P" + juce::String (i)));
        Worker w (session, std::move (jobs), folder.dir, 48000.0, {});
        w.renderThreads = c.threads;
        w.renderOffline = gates.render ();
        // Should an assertion end the case, every render is let go before
        // the worker is destroyed.
        const std::unique_ptr<Gates, void (*) (Gates*)> letGo (&gates,
            [] (Gates* g)
            {
                for (int p = 0; p < 4; ++p)
                    g->release (p);
            });
        w.startThread ();
        if (c.threads == 1)
            gates.release (0);
        ASSERT_TRUE (gates.waitForBegun (2));
        auto order = gates.begunOrder ();
        std::vector<int> first (order.begin (), order.begin () + 2);
        std::sort (first.begin (), first.end ());
        EXPECT_EQ (first, c.firstTwo);
        gates.release (c.released);
        ASSERT_TRUE (gates.waitForBegun (3));
        EXPECT_EQ (gates.begunOrder ()[2], c.third);
        letGo.get_deleter () (&gates);
        EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }));
        EXPECT_EQ (w.status (), "4 files written");
        const juce::ScopedLock held (w.lock);
        EXPECT_EQ (fileNames (w.written).joinIntoString ("|"),
            "01 P0 120bpm 1bar.wav|02 P1 120bpm 1bar.wav|03 P2 120bpm 1bar.wav|04 P3 120bpm 1bar.wav");
    }
}

// A stop while several players render: the oldest unfinished job ends as it
// would alone (its file complete and reported), and every later one, even
// those already rendered, writes nothing and is not counted: what the
// summary reports is exactly what the folder holds.
TEST (RenderWorker, AStopDuringAPoolOfRendersReportsOnlyTheFilesWritten)
{
    Folder folder;
    Worker w (project (120.0), { bounceJob (0, "A"), bounceJob (1, "B"), bounceJob (2, "C"), bounceJob (3, "D") },
        folder.dir, 48000.0, {});
    w.renderThreads = 3;
    Gates gates;
    w.renderOffline = gates.render ();
    w.startThread ();
    ASSERT_TRUE (gates.waitForBegun (3));
    gates.release (1);
    gates.release (2);
    ASSERT_TRUE (gates.waitForBegun (4));
    EXPECT_TRUE (waitUntil ([&] { return w.status () == "1 / 4   A, D"; })) << w.status ();
    w.signalThreadShouldExit ();
    w.notify ();
    gates.release (0);
    gates.release (3);
    EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }));
    EXPECT_EQ (w.status (), "stopped after 1 of 4");
    EXPECT_EQ (w.done.load (), 1);
    const juce::ScopedLock held (w.lock);
    EXPECT_EQ (fileNames (w.written).joinIntoString ("|"), "01 A 120bpm 1bar.wav");
    EXPECT_EQ (folder.names ().joinIntoString ("|"), "01 A 120bpm 1bar.wav") << "no staged or partial file";
}

TEST (RenderWorker, MidiJobsWriteTheRollAndPassRefusalsOn)
{
    Folder folder;
    auto p = project (97.0);
    p.players[3].seqLengthBarsX100 = 300;
    p.players[3].notes = { kobu::Note { 0.0, 0.5, 2, 0.7f } };
    Job withNotes;
    withNotes.player = 3;
    withNotes.kind = (int)kobu::ui::RenderKind::Midi;
    withNotes.name = "Lead.wav";
    Job without = withNotes;
    without.player = 4;
    without.name = "Empty";
    Worker w (p, { withNotes, without }, folder.dir, 48000.0, {});
    w.run ();
    EXPECT_EQ (w.status (),
        "1 written" + juce::String::fromUTF8 (" \xc2\xb7 ") + "Empty: nothing written in the roll");
    const auto file = folder.dir.getChildFile ("04 Lead 97bpm 3bar.mid");
    ASSERT_TRUE (file.existsAsFile ());
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    EXPECT_EQ (midi.getTimeFormat (), 960);
    ASSERT_EQ (midi.getNumTracks (), 1);
    const auto* track = midi.getTrack (0);
    bool named = false;
    for (int i = 0; i < track->getNumEvents (); ++i)
    {
        const auto& m = track->getEventPointer (i)->message;
        named = named || (m.isTrackNameEvent () && m.getTextFromTextMetaEvent () == "Lead.wav");
        if (m.isNoteOn ())
        {
            EXPECT_EQ (m.getNoteNumber (), 62);
        }
        if (m.isEndOfTrackMetaEvent ())
        {
            EXPECT_EQ (m.getTimeStamp (), 3.0 * 4 * 960);
        }
    }
    EXPECT_TRUE (named) << "the job's name is the track name";
}

TEST (RenderWorker, StemWaitTextReportsPreparingAndTheShareReady)
{
    struct Case
    {
        int ready, total;
        bool preparing;
        const char* text;
    };
    const Case cases[] = {
        { 0, 8, true, "PREPARING STEMS" },
        { -2, 8, true, "PREPARING STEMS" },
        { 3, 8, true, "WAITING FOR STEMS 37%" },
        { 3, 8, false, "WAITING FOR STEMS 37%" },
        { 0, 8, false, "WAITING FOR STEMS 0%" },
        { 5, 0, false, "WAITING FOR STEMS 0%" },
        { 9, 8, false, "WAITING FOR STEMS 100%" },
        { -1, 8, false, "WAITING FOR STEMS 0%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::stemWaitText (c.ready, c.total, c.preparing), c.text)
            << c.ready << "/" << c.total;
    EXPECT_EQ (kobu::ui::playerNumber (0), "01");
    EXPECT_EQ (kobu::ui::playerNumber (23), "24");
}

/** Eight chunks of stems: 8 x ceil(1000 / 44100 x 257985) frames at 1 kHz. */
std::shared_ptr<kobu::stems::StemSet> eightChunkStems (std::shared_ptr<const kobu::SampleData>& sample)
{
    sample = constantSample (8 * 5850, 1000.0f);
    auto set = std::make_shared<kobu::stems::StemSet> (sample, true);
    EXPECT_EQ (set->chunkCount, 8);
    return set;
}

TEST (RenderWorker, ABounceWaitsForItsStemsThenRenders)
{
    Folder folder;
    std::shared_ptr<const kobu::SampleData> sample;
    auto set = eightChunkStems (sample);
    for (int c = 0; c < 3; ++c)
        set->markChunkReady (c);
    auto job = bounceJob (0, "Song");
    job.sample = sample;
    job.stems = set;
    std::atomic<bool> preparing { true };
    Worker w (project (120.0), { job }, folder.dir, 48000.0, [&] { return preparing.load (); });
    w.renderOffline = stubRender ({});
    w.startThread ();
    EXPECT_TRUE (
        waitUntil ([&] { return w.waitingForStems.load () && w.status () == "WAITING FOR STEMS 37%"; }))
        << w.status ();
    for (int c = 3; c < 8; ++c)
        set->markChunkReady (c);
    EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }));
    EXPECT_FALSE (w.waitingForStems);
    EXPECT_EQ (w.status (), "1 file written");
    EXPECT_TRUE (w.stopThread (4000));
}

TEST (RenderWorker, AStopOrAFailureEndsTheWaitForStems)
{
    std::shared_ptr<const kobu::SampleData> sample;
    {
        Folder folder;
        auto set = eightChunkStems (sample);
        auto job = bounceJob (0, "Song");
        job.sample = sample;
        job.stems = set;
        Worker w (project (120.0), { job }, folder.dir, 48000.0, [] { return true; });
        w.renderOffline = stubRender ({});
        w.startThread ();
        EXPECT_TRUE (waitUntil ([&] { return w.status () == "PREPARING STEMS"; })) << w.status ();
        w.signalThreadShouldExit ();
        w.notify ();
        EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }, 2000));
        EXPECT_EQ (w.status (), "stopped after 0 of 1");
        EXPECT_TRUE (folder.names ().isEmpty ());

        // The job's own reason, as the summary of an unstopped batch would show it.
        juce::String error;
        EXPECT_FALSE (w.runJob (job, error));
        EXPECT_EQ (error, "stopped while waiting for its stems");
    }
    {
        Folder folder;
        auto set = eightChunkStems (sample);
        set->failed = true;
        auto job = bounceJob (0, "Song");
        job.sample = sample;
        job.stems = set;
        Worker w (project (120.0), { job, bounceJob (1, "Next") }, folder.dir, 48000.0, {});
        w.renderOffline = stubRender ({});
        w.run ();
        EXPECT_EQ (w.status (),
            "1 written" + juce::String::fromUTF8 (" \xc2\xb7 ") + "Song: its stems could not be separated");
    }
}

TEST (RenderWorker, CopiesAreByteForByteAndAMissingSourceFailsAlone)
{
    Folder folder;
    Folder sources;
    const auto samples = sources.dir.getChildFile ("My.Samples");
    ASSERT_TRUE (samples.createDirectory ());
    juce::MemoryBlock content (3 * 1024 * 1024 + 17); // more than one chunk of the copy
    juce::Random random (7);
    random.fillBitsRandomly (content.getData (), content.getSize ());
    const auto kick = samples.getChildFile ("kick");
    const auto loop = samples.getChildFile ("loop.take.wav");
    ASSERT_TRUE (kick.replaceWithData (content.getData (), content.getSize ()));
    ASSERT_TRUE (loop.replaceWithData (content.getData (), 1000));

    auto copyJob = [] (int player, const juce::File& source, const juce::String& name)
    {
        Job j;
        j.player = player;
        j.kind = (int)kobu::ui::RenderKind::Copy;
        j.source = source;
        j.name = name;
        return j;
    };
    const auto gone = samples.getChildFile ("gone.wav");
    Worker w (project (120.0),
        { copyJob (0, kick, "kick"), copyJob (1, gone, "Gone"), copyJob (2, {}, "Nothing"),
            copyJob (3, samples, "Folder"), copyJob (4, loop, "Loop.wav") },
        folder.dir, 48000.0, {});
    w.run ();
    const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    EXPECT_EQ (w.status (),
        "2 written" + dot + "Gone: the file is gone" + dot + "Nothing: the file is gone" + dot
            + "Folder: the file is gone");
    EXPECT_EQ (folder.names ().joinIntoString ("|"), "01 kick|05 Loop.wav");

    const auto copied = folder.dir.getChildFile ("01 kick");
    juce::ChildProcess cmp;
    ASSERT_TRUE (cmp.start (juce::StringArray { "cmp", kick.getFullPathName (), copied.getFullPathName () }));
    EXPECT_TRUE (cmp.waitForProcessToFinish (10000));
    EXPECT_EQ (cmp.getExitCode (), 0u) << "byte for byte";
    EXPECT_TRUE (folder.dir.getChildFile ("05 Loop.wav").hasIdenticalContentTo (loop));
}

/** An 8-minute track (at 8 kHz, to keep it small) on a LOOP player. */
struct LongTrack
{
    LongTrack ()
    {
        session = project (120.0);
        session.players[0].mode = kobu::ModeLoop;
        std::vector<float> l ((size_t)8 * 60 * 8000), r;
        for (size_t i = 0; i < l.size (); ++i)
            l[i] = 0.3f * (float)std::sin (0.2 * (double)i);
        r = l;
        job.sample = std::make_shared<const kobu::SampleData> (
            "song", "/songs/song.wav", std::move (l), std::move (r), 8000.0f);
        job.player = 0;
        job.kind = (int)kobu::ui::RenderKind::Bounce;
        job.name = "song.wav";
        job.useSpan = true;
        job.bpm = 120.0;
    }
    kobu::SessionData session;
    Job job;
};

TEST (RenderWorker, AStopDuringALongTrackBounceEndsAtOnceAndLeavesNoFile)
{
    Folder folder;
    LongTrack track;
    Worker w (track.session, { track.job }, folder.dir, 48000.0, {});
    w.startThread ();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    ASSERT_FALSE (w.finished) << "the render is still going";
    w.signalThreadShouldExit ();
    w.notify ();
    EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }, 60000));
    EXPECT_EQ (w.status (), "stopped after 0 of 1") << "stopped, not rendered to the end";
    EXPECT_TRUE (folder.names ().isEmpty ()) << folder.names ().joinIntoString (", ");
    EXPECT_TRUE (w.stopThread (4000)) << "no forced stop";
}

TEST (RenderWorker, AStopDuringLongTrackBouncesAtOnceEndsThemAllAndLeavesNoFile)
{
    Folder folder;
    LongTrack track;
    Worker w (track.session, { track.job, track.job, track.job }, folder.dir, 48000.0, {});
    w.renderThreads = 3;
    w.startThread ();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    ASSERT_FALSE (w.finished) << "the renders are still going";
    w.signalThreadShouldExit ();
    w.notify ();
    EXPECT_TRUE (waitUntil ([&] { return w.finished.load (); }, 60000));
    EXPECT_EQ (w.status (), "stopped after 0 of 3");
    EXPECT_TRUE (folder.names ().isEmpty ()) << folder.names ().joinIntoString (", ");
    EXPECT_TRUE (w.stopThread (4000)) << "no forced stop";
}

TEST (RenderWorker, DestroyingARunningWorkerStopsItCleanly)
{
    Folder folder;
    LongTrack track;
    {
        Worker w (track.session, { track.job }, folder.dir, 48000.0, {});
        w.startThread ();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        EXPECT_TRUE (w.stopThread (4000)) << "the thread ended by itself, not by force";
    }
    {
        // The destructor waits for the thread however long it takes: one that
        // rendered on would leave both files.
        Worker w (track.session, { track.job, track.job }, folder.dir, 48000.0, {});
        w.startThread ();
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }
    EXPECT_TRUE (folder.names ().isEmpty ());
}
} // namespace
