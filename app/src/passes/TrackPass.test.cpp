#include "passes/TrackPass.h"
#include "common/UiTestKit.h"
#include "passes/TrackPassTesting.h"

#include "kobu/SampleLoader.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <random>
#include <set>
#include <thread>

namespace
{
using namespace kobu;
using namespace kobu::tracks;
using Pass = kobu::ui::TrackPass;
using namespace kobu::test;

// --- fake analysis -------------------------------------------------------------------------

/** The three analysis routines, counted, each honouring the cancel flag. An
    analysis can be held until released, to catch the pass in the middle. */
struct Fakes
{
    std::atomic<int> analyses { 0 }, regrids { 0 }, keys { 0 }, inAnalysis { 0 };
    std::atomic<bool> holdAll { false };
    std::atomic<bool> sawCancel { false };
    std::atomic<int> keyTonic { 5 };

    void hold (const juce::File& song)
    {
        std::lock_guard guard (m);
        held.insert (song.getFullPathName ().toStdString ());
    }
    void release (const juce::File& song)
    {
        std::lock_guard guard (m);
        held.erase (song.getFullPathName ().toStdString ());
    }
    bool isHeld (const std::string& path)
    {
        std::lock_guard guard (m);
        return holdAll.load () || held.count (path) != 0;
    }
    std::mutex m;
    std::set<std::string> held;

    static TrackAnalysis made (double bpm, double firstDownbeatSec, double seconds)
    {
        TrackAnalysis a;
        a.seconds = seconds;
        a.sampleRate = 400;
        a.bpm = bpm;
        a.firstDownbeatSec = firstDownbeatSec;
        for (int i = 0; i < 8; ++i)
            a.bars.push_back ({ a.barTime (i) });
        a.cues.push_back ({ 0, a.barTime (0), 4, 0, -1, 1.0f });
        a.cues.push_back ({ 4, a.barTime (4), 4, 1, -1, 1.0f });
        a.key = { 2, false, 0.5f };
        a.tempoConfidence = 0.75;
        return a;
    }

    Pass::Analysers analysers ()
    {
        Pass::Analysers a;
        a.analyse = [this] (const SampleData& audio, const std::atomic<bool>* cancel)
        {
            inAnalysis.fetch_add (1);
            while (isHeld (audio.path) && !cancel->load ())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            inAnalysis.fetch_sub (1);
            if (cancel->load ())
            {
                sawCancel = true;
                return TrackAnalysis {};
            }
            analyses.fetch_add (1);
            return made (120.0, 0.5, audio.frames / (double)audio.sampleRate);
        };
        a.regrid = [this] (const SampleData&, const TrackAnalysis& stored, double bpm, double first,
                       const std::atomic<bool>* cancel)
        {
            regrids.fetch_add (1);
            if (cancel->load ())
                return TrackAnalysis {};
            auto grid = made (bpm, first, stored.seconds);
            grid.tempoConfidence = 0.25;
            return grid;
        };
        a.key = [this] (const std::vector<float>&, const std::vector<float>& right, double,
                    const std::atomic<bool>* cancel)
        {
            keys.fetch_add (1);
            EXPECT_TRUE (right.empty ());
            return cancel->load () ? TrackKey {} : TrackKey { keyTonic.load (), true, 0.5f };
        };
        return a;
    }
};

/** A folder, a store in its Tracks child and a pass over fakes, with the
    framework's message loop to take the results. */
struct TrackPassTest : ::testing::Test
{
    TrackPassTest ()
        : root (juce::File::createTempFile ("kobu-track-pass"))
    {
        root.createDirectory ();
        setenv ("KOBU_TRACK_THREADS", "2", 1);
        makePass ();
    }
    ~TrackPassTest () override
    {
        pass.reset ();
        store.reset ();
        unsetenv ("KOBU_TRACK_THREADS");
        root.deleteRecursively ();
    }

    void makePass ()
    {
        pass.reset ();
        store = std::make_unique<TrackStore> (root.getChildFile ("Tracks"));
        pass = std::make_unique<Pass> (store.get (), fakes.analysers ());
        pass->onResult = [this] (const Pass::Result& r) { results.push_back (r); };
        pass->onCounts = [this] (const Pass::Counts& c) { counts.push_back (c); };
    }

    /** Waits for the next onCounts: the pass has run dry. */
    bool runDry ()
    {
        const auto before = counts.size ();
        return dispatchUntil ([&] { return counts.size () > before; });
    }

    const Pass::Result* resultFor (const juce::File& f) const
    {
        const Pass::Result* found = nullptr;
        for (const auto& r : results)
            if (r.path == f.getFullPathName ().toStdString ())
                found = &r;
        return found;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const juce::File root;
    Fakes fakes;
    std::unique_ptr<TrackStore> store;
    std::unique_ptr<Pass> pass;
    std::vector<Pass::Result> results;
    std::vector<Pass::Counts> counts;
};

Pass::Job songJob (const juce::File& f, bool force = false)
{
    Pass::Job job;
    job.file = f;
    job.force = force;
    return job;
}

// --- workers -------------------------------------------------------------------------------

TEST (TrackPassWorkers, TheSettingOrAQuarterOfTheHardwareThreads)
{
    struct Case
    {
        const char* setting;
        int hardware, expected;
    };
    const Case cases[] = {
        { "3", 16, 3 },
        { " +3x", 1, 3 },
        { "0", 16, 2 },
        { "-1", 16, 2 },
        { "abc", 16, 2 },
        { nullptr, 16, 2 },
        { "", 8, 2 },
        { "0", 7, 1 },
        { "0", 4, 1 },
        { "0", 2, 1 },
        { "0", 0, 1 },
        { "99999999999", 8, 64 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Pass::workerCountFor (c.setting, c.hardware), c.expected)
            << (c.setting ? c.setting : "unset") << " on " << c.hardware;
}

TEST_F (TrackPassTest, StartsTheSetNumberOfWorkersNamedInStartOrder)
{
    setenv ("KOBU_TRACK_THREADS", "3", 1);
    pass->startWorkers ();
    EXPECT_EQ (pass->workerNames (),
        juce::StringArray ({ "kobu-track-pass-0", "kobu-track-pass-1", "kobu-track-pass-2" }));
    pass->startWorkers ();
    EXPECT_EQ (pass->workerNames ().size (), 3) << "started once";
    pass->stop ();
    EXPECT_TRUE (pass->workerNames ().isEmpty ());
}

// --- jobs ----------------------------------------------------------------------------------

TEST_F (TrackPassTest, PlainJobsArePathsOnceAndGridJobsOnceInTheQueue)
{
    const auto a = root.getChildFile ("a.wav"), b = root.getChildFile ("b.wav");
    pass->enqueue (songJob (a), false);
    pass->enqueue (songJob (a), false);
    EXPECT_EQ (pass->countsNow ().queued, 1) << "a dropped job leaves no count";
    pass->enqueue (songJob (a, true), true);
    Pass::Job grid = songJob (b, true);
    grid.onceInQueue = true;
    pass->enqueue (grid, true);
    pass->enqueue (grid, true);
    EXPECT_EQ (pass->waitingPaths (),
        (std::vector<std::string> { b.getFullPathName ().toStdString (), a.getFullPathName ().toStdString (),
            a.getFullPathName ().toStdString () }));
    EXPECT_EQ (pass->countsNow ().queued, 3);

    // Once taken, a path accepted as a plain job is never queued plainly again.
    writeSong (a, 5.0);
    pass->startWorkers ();
    ASSERT_TRUE (runDry ());
    pass->enqueue (songJob (a), false);
    EXPECT_TRUE (pass->waitingPaths ().empty ());
}

TEST_F (TrackPassTest, AForcedJobForASongInFlightRunsRightAfterItAndAPlainOneIsDropped)
{
    const auto song = root.getChildFile ("Songs/Artist - Song.wav");
    writeSong (song, 61.0);
    fakes.hold (song);
    pass->startWorkers ();
    pass->enqueue (songJob (song, true), true);
    ASSERT_TRUE (dispatchUntil ([&] { return fakes.inAnalysis.load () == 1; }));

    Pass::Job play = songJob (song, true);
    play.setPlayAs = true;
    play.playAs = 1;
    pass->enqueue (play, true);
    pass->enqueue (songJob (song), false); // plain, taken by the other worker and dropped in flight
    ASSERT_TRUE (dispatchUntil ([&] { return pass->countsNow ().lookedAt == 3; }));
    EXPECT_TRUE (pass->waitingPaths ().empty ());

    fakes.release (song);
    ASSERT_TRUE (dispatchUntil ([&] { return results.size () == 2 && !counts.empty (); }));
    EXPECT_TRUE (results[0].analysed);
    EXPECT_EQ (results[1].playAs, 1) << "the deferred job ran after the first";
    EXPECT_TRUE (results[1].kept);
    EXPECT_EQ (pass->countsNow ().lookedAt, 4);
    EXPECT_EQ (fakes.analyses.load (), 1);
}

TEST_F (TrackPassTest, DeferredJobsComeBackInArrivalOrderAndNotAfterStop)
{
    const auto song = root.getChildFile ("Songs/One.wav"), other = root.getChildFile ("Songs/Two.wav");
    writeSong (song, 61.0);
    writeSong (other, 61.0);
    const auto playAsJob = [&] (int playAs)
    {
        Pass::Job play = songJob (song, true);
        play.setPlayAs = true;
        play.playAs = playAs;
        return play;
    };
    fakes.hold (song);
    fakes.hold (other);
    pass->startWorkers ();
    pass->enqueue (songJob (song, true), true);
    ASSERT_TRUE (dispatchUntil ([&] { return fakes.inAnalysis.load () == 1; }));
    // The other worker takes these while the song is in flight: they wait.
    for (const int playAs : { 2, 1, 2 })
        pass->enqueue (playAsJob (playAs), false);
    ASSERT_TRUE (dispatchUntil ([&] { return pass->countsNow ().lookedAt == 4; }));
    // Then it is kept busy, so the first worker alone runs what comes back.
    pass->enqueue (songJob (other, true), false);
    ASSERT_TRUE (dispatchUntil ([&] { return fakes.inAnalysis.load () == 2; }));

    fakes.release (song);
    ASSERT_TRUE (dispatchUntil ([&] { return results.size () == 4; }));
    EXPECT_TRUE (results[0].analysed);
    EXPECT_EQ (results[1].playAs, 2);
    EXPECT_EQ (results[2].playAs, 1);
    EXPECT_EQ (results[3].playAs, 2);
    EXPECT_EQ (store->loadUser (results[3].key).playAs, 2);

    // Stopped while a job waits for a song in flight: it never comes back.
    fakes.release (other);
    ASSERT_TRUE (dispatchUntil ([&] { return results.size () == 5; }));
    const auto key = results[0].key;
    fakes.hold (song);
    store->analysisFile (key).deleteFile ();
    const auto lookedAt = pass->countsNow ().lookedAt;
    pass->enqueue (playAsJob (1), true);
    ASSERT_TRUE (dispatchUntil ([&] { return fakes.inAnalysis.load () == 1; }));
    pass->enqueue (playAsJob (2), false);
    ASSERT_TRUE (dispatchUntil ([&] { return pass->countsNow ().lookedAt == lookedAt + 2; }));
    results.clear ();
    pass->stop ();
    EXPECT_TRUE (pass->waitingPaths ().empty ());
    EXPECT_EQ (pass->countsNow ().lookedAt, lookedAt + 2);
    EXPECT_EQ (store->loadUser (key).playAs, 1) << "the waiting job never ran";
    dispatchUntil ([] { return false; }, 0.2);
    EXPECT_TRUE (results.empty ()) << "cancelled analyses give no Result";
}

// --- decisions -----------------------------------------------------------------------------

TEST_F (TrackPassTest, AFolderIsQueuedInCodePointOrderOfItsPaths)
{
    for (const auto* name : { "b.wav", "A.wav", "a/c.wav" })
        writeSong (root.getChildFile ("Songs").getChildFile (name), 61.0);
    writeBytes (root.getChildFile ("Songs/notes.txt"), "not audio");
    setenv ("KOBU_TRACK_THREADS", "1", 1);
    pass->startWorkers ();
    pass->enqueueFolder (root.getChildFile ("Songs"));
    pass->enqueueFolder (root.getChildFile ("Songs/b.wav")); // not a folder: nothing
    ASSERT_TRUE (runDry ());
    ASSERT_EQ (results.size (), 3u);
    const auto songs = root.getChildFile ("Songs").getFullPathName ().toStdString ();
    EXPECT_EQ (results[0].path, songs + "/A.wav");
    EXPECT_EQ (results[1].path, songs + "/a/c.wav");
    EXPECT_EQ (results[2].path, songs + "/b.wav");
    EXPECT_EQ (counts.back ().queued, 4);
    EXPECT_EQ (counts.back ().tracks, 3);
    EXPECT_EQ (counts.back ().analysed, 3);
}

TEST_F (TrackPassTest, SongsUpTo1200SecondsAreAnalysed)
{
    const auto at = root.getChildFile ("Songs/long.wav"), over = root.getChildFile ("Songs/longer.wav");
    writeSong (at, 1200.0, 100);
    writeSong (over, 1200.1, 100);
    pass->startWorkers ();
    pass->enqueue (songJob (at, true), false);
    pass->enqueue (songJob (over, true), false);
    ASSERT_TRUE (dispatchUntil ([&] { return results.size () == 2; }));
    ASSERT_TRUE (resultFor (at) && resultFor (over));
    EXPECT_TRUE (resultFor (at)->analysed);
    EXPECT_NEAR (resultFor (at)->seconds, 1200.0, 1e-9);
    EXPECT_TRUE (resultFor (over)->notAnalysed);
    EXPECT_FALSE (resultFor (over)->analysed);
    EXPECT_EQ (pass->decodes (), 1) << "a song over the limit is never decoded";
}

TEST_F (TrackPassTest, ASongSurelyALoopPlaysAsATrackOnlyWhenItsRecordSaysSo)
{
    const auto loop = root.getChildFile ("Loops/Long Groove.wav");
    const auto song = root.getChildFile ("Songs/Another Groove.wav");
    writeSong (loop, 61.0);
    writeSong (song, 61.0);
    pass->startWorkers ();
    pass->enqueue (songJob (loop), false);
    pass->enqueue (songJob (song), false);
    ASSERT_TRUE (runDry ());
    ASSERT_EQ (results.size (), 1u) << "the loop gives no Result to a plain job";
    EXPECT_EQ (results[0].path, song.getFullPathName ().toStdString ());
    EXPECT_TRUE (results[0].isTrack);
    const auto row = store->findRow (loop.getFullPathName ().toStdString ());
    ASSERT_TRUE (row) << "indexed";
    EXPECT_EQ (row->key, "") << "not keyed";
    EXPECT_NEAR (row->seconds, 61.0, 1e-9);
    EXPECT_EQ (fakes.analyses.load (), 1);

    TrackUser user;
    user.playAs = 1;
    ASSERT_TRUE (store->saveUser (contentKey (loop), user));
    results.clear ();
    pass->enqueue (songJob (loop, true), true);
    ASSERT_TRUE (runDry ());
    ASSERT_EQ (results.size (), 1u);
    EXPECT_TRUE (results[0].isTrack);
    EXPECT_TRUE (results[0].analysed);
    EXPECT_EQ (results[0].playAs, 1);
    EXPECT_EQ (results[0].key, contentKey (loop));
    EXPECT_EQ (store->findRow (loop.getFullPathName ().toStdString ())->key, contentKey (loop));
}

TEST_F (TrackPassTest, AStoredAnalysisWithoutAKeyGetsOneWithoutBeingAnalysedAgain)
{
    const auto song = root.getChildFile ("Songs/Keyless.wav");
    writeSong (song, 70.0);
    auto old = Fakes::made (124.0, 0.25, 70.0);
    old.key = {};
    ASSERT_TRUE (store->storeAnalysis (contentKey (song), old));
    pass->startWorkers ();
    pass->enqueue (songJob (song), false);
    ASSERT_TRUE (runDry ());
    ASSERT_EQ (results.size (), 1u);
    EXPECT_TRUE (results[0].kept);
    EXPECT_TRUE (results[0].keyAdded);
    EXPECT_FALSE (results[0].analysed);
    EXPECT_EQ (results[0].keyTonic, 5);
    EXPECT_TRUE (results[0].keyMinor);
    EXPECT_EQ (results[0].bpm, 124.0);
    EXPECT_EQ (fakes.analyses.load (), 0);
    EXPECT_EQ (store->loadAnalysis (contentKey (song))->key.tonic, 5);
    EXPECT_EQ (counts.back ().keysAdded, 1);
}

TEST_F (TrackPassTest, TheUsersGridIsAnalysedOnceAndThenReused)
{
    const auto song = root.getChildFile ("Songs/Gridded.wav");
    writeSong (song, 70.0);
    TrackUser user;
    user.bpm = 125.0;
    user.firstDownbeatSec = 0.3;
    ASSERT_TRUE (store->saveUser (contentKey (song), user));
    pass->startWorkers ();
    pass->enqueue (songJob (song, true), true);
    ASSERT_TRUE (runDry ());
    ASSERT_EQ (results.size (), 1u);
    EXPECT_EQ (results[0].bpm, 125.0);
    EXPECT_EQ (results[0].firstDownbeatSec, 0.3);
    EXPECT_EQ (results[0].tempoConfidence, 0.25) << "the grid analysis";
    EXPECT_EQ (results[0].autoFirstDownbeatSec, 0.5);
    EXPECT_EQ (results[0].barsEnd, 8);
    EXPECT_EQ (results[0].cueCount, 2);
    EXPECT_EQ (fakes.regrids.load (), 1);
    EXPECT_EQ (pass->decodes (), 1) << "one decode serves the analysis and the grid";

    pass->enqueue (songJob (song, true), true);
    ASSERT_TRUE (runDry ());
    EXPECT_EQ (fakes.regrids.load (), 1) << "the stored grid still fits";
    EXPECT_EQ (results.back ().tempoConfidence, 0.25);
    EXPECT_EQ (pass->decodes (), 1);
}

TEST_F (TrackPassTest, ARestartOverTheSameFolderDecodesNothingAndCountsOnceWhenDry)
{
    for (int i = 0; i < 4; ++i)
        writeSong (root.getChildFile ("Songs/Song " + juce::String (i) + ".wav"), 61.0 + i);
    writeSong (root.getChildFile ("Songs/short.wav"), 2.0);
    pass->startWorkers ();
    pass->enqueueFolder (root.getChildFile ("Songs"));
    ASSERT_TRUE (runDry ());
    dispatchUntil ([] { return false; }, 0.3);
    EXPECT_EQ (counts.size (), 1u) << "once per running dry, not per song";
    EXPECT_EQ (counts.back ().analysed, 4);
    pass->stop ();

    makePass ();
    results.clear ();
    counts.clear ();
    pass->startWorkers ();
    pass->enqueueFolder (root.getChildFile ("Songs"));
    ASSERT_TRUE (runDry ());
    EXPECT_EQ (pass->decodes (), 0);
    EXPECT_EQ (pass->audioReaderOpens (), 0);
    EXPECT_EQ (counts.back ().tracks, 4);
    EXPECT_EQ (counts.back ().kept, counts.back ().tracks);
    EXPECT_EQ (counts.back ().lookedAt, 5);
    EXPECT_EQ (results.size (), 4u);
    for (const auto& r : results)
        EXPECT_TRUE (r.kept && r.hasBpm && !r.analysed) << r.path;
}

// --- decoding ------------------------------------------------------------------------------

TEST (DecodeTrackMono, MixesStereoAndKeepsMono)
{
    const auto folder = juce::File::createTempFile ("kobu-decode");
    folder.createDirectory ();
    const auto stereo = folder.getChildFile ("stereo.wav"), mono = folder.getChildFile ("mono.aif");
    writeBytes (stereo, wavBytes (44100, 2, 16, { 0.5f, -0.25f, 1.0f, 1.0f, -1.0f, 0.0f }));
    writeBytes (mono, aiffBytes (22050, { 0.5f, -0.25f, 0.125f }, 3));
    const auto s = decodeTrackMono (stereo);
    ASSERT_TRUE (s);
    EXPECT_EQ (s->frames, 3);
    EXPECT_EQ (s->sampleRate, 44100.0f);
    EXPECT_TRUE (s->right.empty ());
    EXPECT_EQ (s->name, "stereo");
    EXPECT_EQ (s->path, stereo.getFullPathName ().toStdString ());
    const float q = 1.0f / 32767.0f;
    EXPECT_NEAR (s->left[0], 0.125f, 2 * q);
    EXPECT_NEAR (s->left[1], 1.0f, 2 * q);
    EXPECT_NEAR (s->left[2], -0.5f, 2 * q);
    const auto m = decodeTrackMono (mono);
    ASSERT_TRUE (m);
    ASSERT_EQ (m->frames, 3);
    EXPECT_NEAR (m->left[0], 0.5f, 2 * q);
    EXPECT_NEAR (m->left[1], -0.25f, 2 * q);
    EXPECT_NEAR (m->left[2], 0.125f, 2 * q);
    folder.deleteRecursively ();
}

TEST (DecodeTrackMono, AStopSeenGivesNothingAndALoweredOneChangesNothing)
{
    const auto folder = juce::File::createTempFile ("kobu-decode");
    folder.createDirectory ();
    const auto song = folder.getChildFile ("song.wav");
    writeBytes (song, wavBytes (8000, 1, 16, std::vector<float> (200000, 0.25f)));
    std::atomic<bool> stop { false };
    const auto whole = decodeTrackMono (song, &stop);
    ASSERT_TRUE (whole);
    EXPECT_EQ (whole->frames, 200000);
    stop = true;
    EXPECT_FALSE (decodeTrackMono (song, &stop));
    folder.deleteRecursively ();
}

TEST_F (TrackPassTest, DamagedHeadersAreNotAnalysedAndAllocateNothingForWhatTheyClaim)
{
    const std::vector<float> little (1000, 0.25f);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        // 1,000 s claimed at 1 kHz, one second there.
        { "beyond.wav", wavBytes (1000, 1, 8, little, 1000000) },
        { "beyond.aif", aiffBytes (1000, little, 1000000) },
        // 100 s at 768 kHz claimed.
        { "768k.wav", wavBytes (768000, 1, 8, little, 76800000) },
        { "768k.aif", aiffBytes (768000, little, 76800000) },
        // More than INT_MAX frames (at a rate that keeps them under 1,200 s).
        { "huge.wav", wavBytes (3600000, 1, 8, little, 0xFFFFFFF0u) },
        { "huge.aif", aiffBytes (3600000, little, 0xFFFFFFF0u) },
        // No channels.
        { "none.wav", wavBytes (1000, 0, 8, little) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = root.getChildFile ("Damaged").getChildFile (c.name);
        writeBytes (file, c.bytes);
        EXPECT_FALSE (decodeTrackMono (file));
        juce::AudioFormatManager formats;
        registerSampleFormats (formats);
        if (const auto reader = openSampleReader (formats, file, false))
        {
            EXPECT_LE (decodableFrames (*reader, file.getSize (), INT_MAX), file.getSize ());
        }

        TrackUser user;
        user.playAs = 1;
        ASSERT_TRUE (store->saveUser (contentKey (file), user));
    }
    pass->startWorkers ();
    for (const auto& c : cases)
        pass->enqueue (songJob (root.getChildFile ("Damaged").getChildFile (c.name), true), false);
    ASSERT_TRUE (dispatchUntil ([&] { return results.size () == std::size (cases); }));
    for (const auto& r : results)
    {
        EXPECT_TRUE (r.isTrack) << r.path;
        EXPECT_TRUE (r.notAnalysed) << r.path;
    }
    EXPECT_EQ (fakes.analyses.load (), 0);
}

// --- a library -----------------------------------------------------------------------------

TEST_F (TrackPassTest, ALibraryOfThreeThousandFilesIsLookedAtOnceAndReusedAfterARestart)
{
    const auto library = root.getChildFile ("Library");
    writeTrackLibrary (library);

    pass->startWorkers ();
    pass->enqueueFolder (library);
    ASSERT_TRUE (runDry ());
    const auto first = counts.back ();
    EXPECT_EQ (first.lookedAt, 3000);
    // Damaged files whose headers claim a long song play as tracks that get no analysis.
    EXPECT_GE (first.tracks, 300);
    EXPECT_EQ (first.analysed, 300);
    EXPECT_EQ (first.notAnalysed, first.tracks - 300);
    EXPECT_EQ (pass->audioReaderOpens (), 3000 + 300);
    EXPECT_EQ (pass->decodes (), 300);
    EXPECT_EQ (store->rowCount (), 3000);
    // Every 50 jobs and when dry; two workers may both pass a multiple of 50 at once.
    EXPECT_GE (store->indexWrites (), 3000 / 50 / 4);
    EXPECT_LE (store->indexWrites (), 2 * (3000 / 50) + 2);
    EXPECT_GT (store->indexBytesWritten (), (uint64_t)store->indexWrites () * 1000);
    pass->stop ();

    int analysisFiles = 0;
    for (const auto& entry :
        juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto relative = entry.getFile ().getRelativePathFrom (root);
        EXPECT_TRUE (relative.startsWith ("Library") || relative.startsWith ("Tracks")) << relative;
        EXPECT_FALSE (relative.endsWith (".tmp")) << relative;
        if (relative.startsWith ("Tracks") && relative.endsWith (".json"))
            ++analysisFiles;
    }
    EXPECT_EQ (analysisFiles, 300) << "one analysis per keyed song";

    makePass ();
    counts.clear ();
    pass->startWorkers ();
    pass->enqueueFolder (library);
    ASSERT_TRUE (runDry ());
    EXPECT_EQ (pass->audioReaderOpens (), 0);
    EXPECT_EQ (pass->decodes (), 0);
    EXPECT_EQ (counts.back ().kept, 300);
    EXPECT_EQ (counts.back ().notAnalysed, first.notAnalysed);
    EXPECT_EQ (store->indexWrites (), 0) << "nothing changed";

    // Stopped in the middle of analyses: back at once, and no Result afterwards.
    makePass ();
    results.clear ();
    fakes.holdAll = true;
    pass->startWorkers ();
    for (int i = 0; i < 4; ++i)
    {
        const auto song = library.getChildFile ("New/Song " + juce::String (i) + ".wav");
        writeSong (song, 65.0, 200);
        pass->enqueue (songJob (song, true), false);
    }
    ASSERT_TRUE (dispatchUntil ([&] { return fakes.inAnalysis.load () == 2; }));
    // The held analyses end only when cancelled: a stop that returns cancelled them.
    pass->stop ();
    EXPECT_TRUE (fakes.sawCancel.load ());
    dispatchUntil ([] { return false; }, 0.3);
    EXPECT_TRUE (results.empty ());
}
} // namespace
