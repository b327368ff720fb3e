/*
 * Tests the samples view through a whole MainComponent: opening and shutting it, the tempo and key
 * it is given as NOW, auditions, hearts, saved players and added packs. The tests call the panel's
 * callbacks or the browser controller directly, then read the outcome from the panel, the library,
 * files on disk and the lines a LogMark gathers. Time moves in three separate ways: clock is
 * stepped by hand, audio advances only when a test renders a block, and background reads land only
 * while the message loop runs, as in dispatchUntil and settle. So the order of polls, renders and
 * dispatches within a test is part of what it checks. Audio state is read from the audition voice
 * itself through AuditionPlayerProbe.
 */
#include "browser/SamplesPanel.h"
#include "browser/SamplesTab.h"
#include "passes/TrackPass.h"
#include "project/WholePlayer.h"
#include "shell/MainComponentTesting.h"

#include "browser/AuditionRead.h"
#include "browser/SampleRows.h"
#include "look/Pill.h"
#include "players/StripLoading.h"

#include "kobu/SampleLoader.h"
#include "kobu/analysis/AuditionPlayer.h"

#include <map>

namespace
{
using kobu::test::dispatchUntil;
using kobu::test::LogMark;
using kobu::test::MainComponentFixture;
using kobu::ui::SamplesPanel;

// A middle dot between two spaces, as the log lines and labels print it. It goes through fromUTF8
// because a juce::String made from a plain char pointer expects ASCII.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Holds a hand-stepped clock and a rig prepared at 48 kHz with blocks of 256 samples. The sample
// counts in the tests rest on that rate: 96000 frames are two seconds.
class SamplesViewTest : public MainComponentFixture
{
protected:
    void SetUp () override
    {
        MainComponentFixture::SetUp ();
        // The lambda reads clock at the time of the call, so a test moves the controller's time
        // just by assigning to the member.
        uiHost.nowMs = [this] { return clock; };
        rig.prepareForDevice (48000.0, 256, 0, 0, "test");
    }

    /** The transport takes a tempo at the next block. */
    void tempo (double bpm)
    {
        // The new tempo is not in force until a block has been rendered, so one block is rendered
        // into scratch buffers. The transport is not advanced, so the song position stays where it
        // was.
        rig.transport.setTempo (bpm);
        std::vector<float> l (256), r (256);
        rig.render (nullptr, 0, l.data (), r.data (), 256, nullptr, nullptr);
    }

    SamplesPanel& panel () { return main->getSamplesPanel (); }
    bool escape ()
    {
        return main->getWindowInput ().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), nullptr);
    }

    /** Five slow ticks. */
    void polls (int n)
    {
        // Neither clock nor the message loop moves between these calls. A read still under way
        // therefore cannot land during them, however large n is.
        for (int i = 0; i < n; ++i)
            main->browser().pollSamples ();
    }

    /** A loop row in the library, in C minor at 120. */
    kobu::library::SampleTags loopRow (const std::string& path, int instrument = 11)
    {
        kobu::library::SampleTags t;
        t.path = path;
        t.instrument = { instrument, 1.0f, kobu::library::TagSource::user };
        t.kind = { 0, 1.0f, kobu::library::TagSource::user };
        t.bpm = { 120, 1.0f, kobu::library::TagSource::user };
        t.root = { std::string ("C"), 1.0f, kobu::library::TagSource::user };
        t.scale = { std::string ("minor"), 1.0f, kobu::library::TagSource::user };
        return t;
    }

    /** Strip s plays a song as a TRACK; a tonic of -2 means its key is not found yet. */
    void playTrack (int s, int tonic, bool minor)
    {
        // The path differs per strip, so two strips playing at once have separate entries in the
        // track results.
        const std::string path = "/music/song" + std::to_string (s) + ".wav";
        // Ninety seconds at 8000 Hz are 720000 silent frames, and syncDecks makes a deck track of
        // them. The two-second loop loaded the same way in OnlyAStripPlayingATrackIsNow gets none.
        const auto frames = (size_t)(90.0 * 8000.0);
        auto sample = std::make_shared<const kobu::SampleData> (
            "s", path, std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f), 8000.0f);
        main->players().loadStrip (s, juce::String (path), false, sample);
        main->decks().syncDecks ();
        // A failed ASSERT returns from this helper only; the test that called it carries on.
        ASSERT_NE (main->decks().trackSlotOf (s).deckTrack, nullptr);
        // With -2 no result is stored at all, and that absence is what nowKeyAndTempo later
        // reports as keyPending.
        if (tonic > -2)
        {
            kobu::ui::TrackPass::Result r;
            // The result is filed under the slot's own path, taken after syncDecks, so that the
            // lookup for this strip finds it.
            r.path = main->decks().trackSlotOf (s).path;
            r.analysed = true;
            r.isTrack = true;
            r.keyTonic = tonic;
            r.keyMinor = minor;
            main->passes().trackResults ()[r.path] = r;
        }
        // State 2 is playing; state 1 is only queued and does not count as NOW. The transport has
        // to run as well: with it stopped, playingTrackStrip gives -1.
        rig.engine.strip (s).clipState = 2;
        rig.transport.setPlaying (true);
    }

    // Milliseconds, as uiHost.nowMs returns them. It never moves by itself, so limits on time are
    // tested to the exact millisecond.
    double clock = 10000.0;
};
} // namespace

TEST_F (SamplesViewTest, TheBarOpensAndShutsTheViewAndEscapeClearsFirst)
{
    auto& p = panel ();
    EXPECT_FALSE (p.isVisible ());
    // The panel only calls out through these functions, so an unset one would leave a control with
    // nothing behind it.
    EXPECT_TRUE (p.onClose && p.onSavePlayer && p.onRemoveFavorite && p.onAudition && p.onAuditionInKey
        && p.onHeart && p.onStopAudition && p.onForgetFolder && p.onFilterChanged);
    LogMark mark;
    main->getMasterBar ().onSamples ();
    EXPECT_TRUE (p.isVisible ());
    EXPECT_TRUE (main->getSamplesTab ().isOpen ());
    EXPECT_TRUE (mark.has ("samples: open" + dot + "samples "));
    EXPECT_TRUE (mark.has ("DRUMS (none)")) << "the cards follow the state";

    // Choosing a sort puts the panel in list mode, which gives the first Escape something to
    // clear. The second finds nothing left to clear and shuts the view.
    p.pickSort (1);
    ASSERT_TRUE (p.listMode ());
    EXPECT_TRUE (escape ());
    EXPECT_FALSE (p.listMode ()) << "the first Escape clears the filters";
    EXPECT_TRUE (p.isVisible ());
    EXPECT_TRUE (escape ());
    EXPECT_FALSE (p.isVisible ());
    EXPECT_FALSE (main->getSamplesTab ().isOpen ());
    EXPECT_TRUE (mark.has ("samples: shut"));

    // The view is already shut by Escape here, so onClose runs on a hidden panel before the hover
    // opens it again.
    p.onClose ();
    main->getMasterBar ().onSamplesHover ();
    EXPECT_TRUE (p.isVisible ());
    EXPECT_EQ (p.quickFilter ().kind, 3) << "a drag held over SAMPLES opens the hearted view";
    main->toggleSamples ();
    EXPECT_FALSE (p.isVisible ());
}

TEST_F (SamplesViewTest, NowIsTakenOnOpeningThenAtMostOnceASecond)
{
    // The panel is still hidden, so this tempo must not reach it: NOW keeps its 120 until
    // openSamples hands over the 100.
    tempo (100.0);
    main->browser().pollSamples ();
    EXPECT_DOUBLE_EQ (panel ().getNow ().bpm, 120.0) << "never taken while hidden";
    main->openSamples ();
    EXPECT_DOUBLE_EQ (panel ().getNow ().bpm, 100.0);

    LogMark mark;
    // Tempos are compared as they are shown, to a tenth: 100.04 still reads 100.0, while 100.06
    // below reads 100.1 and counts as a change.
    tempo (100.04);
    clock += 1500.0;
    polls (3);
    EXPECT_FALSE (mark.has ("samples: NOW")) << "the same tenth of a BPM";
    tempo (100.06);
    // Only 999 ms after the polls that handed nothing over, but 2499 ms after the opening. The
    // hand-over below shows that a poll with an unchanged tempo does not restart the second.
    clock += 999.0;
    main->browser().pollSamples ();
    // The last hand-over was at opening; more than a second has gone.
    EXPECT_TRUE (
        mark.has ("samples: NOW 100.1 BPM, key pc 0 minor" + dot + "from the bar" + dot + "re-ranked in "));
    // Counted by their own words: the program's other threads log lines of
    // their own at times of their own (one came in here on a busy machine).
    const auto handOvers = [&mark]
    {
        int n = 0;
        for (const auto& line : mark.lines ())
            n += line.startsWith ("samples: NOW") ? 1 : 0;
        return n;
    };
    // A count is compared here, not has(), because the mark already holds the NOW line of the
    // 100.1 hand-over.
    const int before = handOvers ();
    tempo (90.0);
    clock += 500.0;
    main->browser().pollSamples ();
    EXPECT_EQ (handOvers (), before) << "not again within a second\n" << mark.lines ().joinIntoString ("\n");
    // Two steps of 500 make exactly 1000 ms since the last hand-over, and that is already enough.
    clock += 500.0;
    main->browser().pollSamples ();
    EXPECT_DOUBLE_EQ (panel ().getNow ().bpm, 90.0);
}

TEST_F (SamplesViewTest, NowFollowsThePlayingTrackAndItsPitch)
{
    main->getMasterBar ().showKey (0, "major");
    kobu::ui::SamplesNow now;
    juce::String label, tip;
    // The label and the tooltip come back through the two pointers, while now is filled in place
    // and reused by the later calls.
    main->browser().nowKeyAndTempo (now, &label, &tip);
    EXPECT_EQ (label, "from the bar");
    EXPECT_EQ (tip, "The bar's BPM and KEY - play a TRACK and NOW follows it");

    playTrack (3, 0, false); // C major, as the bar
    main->browser().nowKeyAndTempo (now, &label, &tip);
    EXPECT_EQ (now.trackStrip, 3);
    EXPECT_TRUE (now.keyFromTrack);
    // The track is in C major and so is the bar. The key does come from the track, but songKey is
    // set only when it differs from the bar's.
    EXPECT_FALSE (now.songKey);
    EXPECT_EQ (now.mode, "major");
    // Strips count from 0 in code and from 1 on screen, so strip 3 is TRACK 4.
    EXPECT_EQ (label, "TRACK 4" + dot + main->players().nameOf (3));
    EXPECT_TRUE (tip.endsWith ("\nsamples land in this key"));

    // Two semitones up take the tonic from pitch class 0 to 2, so C major sounds as D major. The
    // tooltip still names the key before the move: 8B is C major on the Camelot wheel.
    rig.engine.strip (3).pitchSemitones.value.store (2.0f);
    main->browser().nowKeyAndTempo (now, &label, &tip);
    EXPECT_EQ (now.rootPc, 2);
    EXPECT_EQ (now.mode, "major");
    EXPECT_TRUE (now.songKey);
    EXPECT_TRUE (tip.contains (main->players().nameOf (3) + dot + "8B moved 2 by its PITCH"));
    EXPECT_TRUE (tip.endsWith ("\nsamples land in this song's key, not the bar's"));

    // The MASTER strip leads; muted, the lowest other TRACK does. A key not known yet keeps the bar's.
    playTrack (5, -2, false);
    main->decks().setKeyMaster (3, true);
    EXPECT_EQ (main->browser().playingTrackStrip (-1), 3);
    // Muting takes strip 3 out although it is still the key master, so the choice falls to strip
    // 5.
    rig.engine.strip (3).mute = true;
    main->browser().nowKeyAndTempo (now, &label, &tip);
    EXPECT_EQ (now.trackStrip, 5);
    EXPECT_TRUE (now.keyPending);
    EXPECT_EQ (now.rootPc, main->getMasterBar ().key ()) << "the bar's key";
    EXPECT_FALSE (now.keyFromTrack);
    // The three bytes are the UTF-8 form of an ellipsis, which marks a key that is still being
    // looked for.
    EXPECT_TRUE (label.endsWith (juce::String::fromUTF8 ("key \xe2\x80\xa6")));
    // The argument is a strip to leave out, and -1 leaves out none. With strip 3 muted and strip 5
    // left out, no track remains.
    EXPECT_EQ (main->browser().playingTrackStrip (5), -1);

    rig.transport.setPlaying (false);
    EXPECT_EQ (main->browser().playingTrackStrip (-1), -1);
}

TEST_F (SamplesViewTest, HeartsAreKeptInTheirFile)
{
    const auto file = kobu::ui::BrowserController::heartsFile ();
    EXPECT_EQ (file.getFileName (), "sample-hearts.txt");
    EXPECT_TRUE (panel ().hearted.empty ());
    LogMark mark;
    // Added out of order on purpose for the file check below, which expects the order of the set
    // and not of the clicks.
    panel ().toggleHeart ("C:\\b.wav");
    panel ().toggleHeart ("C:\\Samples\\kick.wav");
    panel ().toggleHeart ("C:\\a.wav");
    // The count is the one right after that toggle: b.wav and kick.wav were in, a.wav was not yet.
    // The name is cut at the last backslash.
    EXPECT_TRUE (mark.has ("samples: hearted kick.wav" + dot + "2 in sample-hearts.txt"));
    // Each path ends in CR LF. The order is case-sensitive, so the capital S of Samples comes
    // before a and b.
    EXPECT_EQ (file.loadFileAsString (), "C:\\Samples\\kick.wav\r\nC:\\a.wav\r\nC:\\b.wav\r\n");
    panel ().toggleHeart ("C:\\Samples\\kick.wav");
    EXPECT_TRUE (mark.has ("samples: un-hearted kick.wav" + dot + "2 in sample-hearts.txt"));
    panel ().toggleHeart ("C:\\a.wav");
    panel ().toggleHeart ("C:\\b.wav");
    EXPECT_TRUE (file.existsAsFile ());
    EXPECT_EQ (file.getSize (), 0) << "no hearts: an empty file";

    // Spaces and a tab around the paths, blank lines, a lone CR as a line end and a repeated path:
    // two hearts are left once lines are trimmed, empty ones skipped and the duplicate falls
    // together in the set.
    file.replaceWithText ("  /x/one.wav \n\n/x/two.wav\t\r/x/one.wav\n   \n");
    main->browser().loadHearts ();
    EXPECT_EQ (panel ().hearted, (std::set<juce::String> { "/x/one.wav", "/x/two.wav" }));
}

TEST_F (SamplesViewTest, AuditionsLandOnlyWhenStillWanted)
{
    auto a = wav ("a.wav", 96000);
    auto b = wav ("b.wav", 4800);
    main->openSamples ();
    LogMark mark;
    // The message loop has not run between this request and the next, so a's read cannot have
    // landed when b replaces it.
    main->browser().auditionSample (a.getFullPathName (), false);
    EXPECT_EQ (panel ().playing (), a.getFullPathName ()) << "marked at once";
    main->browser().auditionSampleInKey (b.getFullPathName (), -3, false);
    ASSERT_TRUE (
        dispatchUntil ([&] { return mark.has ("samples: audition in key b.wav" + dot + "moved -3 st"); }));
    // Gives a's read time to land, since the absence of its line means nothing before that.
    settle (200);
    EXPECT_FALSE (mark.has ("samples: audition a.wav")) << "the older read was dropped";

    main->browser().auditionSample (a.getFullPathName (), true);
    ASSERT_TRUE (
        dispatchUntil ([&] { return mark.has ("samples: audition synced a.wav" + dot + "2.00 s"); }));
    // The same b.wav was moved in key above with false as the last argument. With true it is
    // played as it is, and the 4 semitones are not used.
    main->browser().auditionSampleInKey (b.getFullPathName (), 4, true);
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition as it is b.wav"); }));

    main->browser().auditionSample (a.getFullPathName (), false);
    main->browser().stopAudition ();
    EXPECT_TRUE (panel ().playing ().isEmpty ());
    settle (300);
    // The mark covers the whole test, yet the synced audition of a.wav does not trip this: its
    // line reads "audition synced a.wav".
    EXPECT_FALSE (mark.has ("samples: audition a.wav")) << "a stop drops the read";

    // This file is never written. The mark on the row is set at once when the audition is asked
    // for, so a failed read has to take it off again.
    const auto gone = sounds.getChildFile ("gone.wav").getFullPathName ();
    main->browser().auditionSample (gone, false);
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition could not read " + gone); }));
    EXPECT_TRUE (panel ().playing ().isEmpty ());
    EXPECT_TRUE (main->browser().auditionedPath ().isEmpty ());
}

TEST_F (SamplesViewTest, AnAuditionThatNeverPlaysEndsThroughItsRead)
{
    main->openSamples ();
    LogMark mark;
    main->browser().auditionSample ("/nowhere/x.wav", false);
    // Nothing renders here and the read has not landed: the silence is not counted.
    polls (25);
    EXPECT_FALSE (main->browser().auditionedPath ().isEmpty ());
    // What ends this audition is its failed read, not the 25 silent polls before it.
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition could not read /nowhere/x.wav"); }));
    EXPECT_TRUE (main->browser().auditionedPath ().isEmpty ());
    EXPECT_TRUE (panel ().playing ().isEmpty ());
}

namespace kobu
{
/** What the app's tests look at inside the audition voice, on the thread
    that renders the rig. */
struct AuditionPlayerProbe
{
    // Returns the first voice that is both active and sounding, or null. The pointer leads into
    // the player itself, so what it shows changes with later renders and is looked up again after
    // each block.
    static const AuditionPlayer::Voice* sounding (const AuditionPlayer& p)
    {
        for (const auto& v : p.voices)
            if (v.active && v.sounding)
                return &v;
        return nullptr;
    }
};
} // namespace kobu

namespace
{
/** Audition reads that take as long as a test says, per file name. */
struct SlowReads
{
    // Replaces the audition reader for as long as this object lives. A file named in the map
    // sleeps that many milliseconds before its normal load, and others load straight away. The map
    // is captured by value, since reads call the function long after the constructor has returned.
    explicit SlowReads (std::map<juce::String, int> delays)
    {
        kobu::ui::setAuditionReaderForTests (
            [delays] (const juce::String& path)
            {
                const auto it = delays.find (kobu::ui::loading::fileNameOf (path));
                if (it != delays.end ())
                    juce::Thread::sleep (it->second);
                return kobu::loadSampleData (path);
            });
    }
    // An empty function takes the slow reader out again, so that it does not reach the tests that
    // follow.
    ~SlowReads () { kobu::ui::setAuditionReaderForTests ({}); }
};

int linesStarting (const LogMark& mark, const juce::String& start)
{
    int n = 0;
    for (const auto& line : mark.lines ())
        n += line.startsWith (start) ? 1 : 0;
    return n;
}
} // namespace

TEST_F (SamplesViewTest, ALaterShortReadPlaysAndTheEarlierLongOneIsDroppedOnLanding)
{
    // Declared before the first audition, so that a's read already goes through the slow reader.
    SlowReads reads ({ { "a.wav", 400 } });
    auto a = wav ("a.wav", 480000);
    auto b = wav ("b.wav", 48000);
    main->openSamples ();
    LogMark mark;
    main->browser().auditionSample (a.getFullPathName (), false);
    main->browser().auditionSample (b.getFullPathName (), false);
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition b.wav" + dot + "1.00 s"); }));
    // Longer than the 400 ms a's read sleeps, so it has landed by the time the lines are counted.
    settle (700); // a's read lands meanwhile
    // One line in all: b's own. A second one would mean that a was handed over on landing.
    EXPECT_EQ (linesStarting (mark, "samples: audition "), 1) << mark.lines ().joinIntoString ("\n");
    std::vector<float> l (256), r (256);
    // The voice takes up a sample while rendering, so one block is needed before the probe can
    // find it sounding.
    rig.render (nullptr, 0, l.data (), r.data (), 256, nullptr, nullptr);
    const auto* v = kobu::AuditionPlayerProbe::sounding (rig.engine.auditionVoice ());
    ASSERT_NE (v, nullptr);
    EXPECT_EQ (juce::String (v->sample->path), b.getFullPathName ());
    EXPECT_EQ (panel ().playing (), b.getFullPathName ());
}

TEST_F (SamplesViewTest, ASyncedAuditionStartsOnTheNextBarLine)
{
    auto a = wav ("a.wav", 96000);
    tempo (120.0);
    rig.transport.setPlaying (true);
    std::vector<float> l (256), r (256);
    // As the audio host does: a block, then the clock moves on.
    const auto block = [&]
    {
        // The order matters: the render must see the position at the start of its block, and only
        // then may the clock move.
        rig.render (nullptr, 0, l.data (), r.data (), 256, nullptr, nullptr);
        rig.transport.advance (256);
    };
    // 100 blocks are 25600 samples. A bar at 120 BPM lasts 96000, so the audition is asked for
    // about a quarter of the way in.
    for (int i = 0; i < 100; ++i) // into the first bar
        block ();
    main->openSamples ();
    LogMark mark;
    main->browser().auditionSample (a.getFullPathName (), true);
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition synced a.wav" + dot + "2.00 s"); }));

    auto& voice = rig.engine.auditionVoice ();
    // The bar after the present one. The position has not moved while the message loop ran,
    // because only block() advances it.
    const int64_t barLine = rig.transport.sampleAtBar (rig.transport.barAt (rig.transport.getPosition ()) + 1);
    int64_t startedIn = -1;
    // 2000 blocks are 512000 samples, more than five bars, so a voice that never starts ends the
    // loop instead of hanging the test.
    for (int i = 0; i < 2000 && startedIn < 0; ++i)
    {
        // Taken before block() advances the transport, so it is the first sample of the block just
        // rendered.
        const int64_t at = rig.transport.getPosition ();
        block ();
        const auto* v = kobu::AuditionPlayerProbe::sounding (voice);
        // A synced voice counts as sounding while it still waits for the bar line; waiting alone
        // tells the two apart.
        ASSERT_NE (v, nullptr);
        ASSERT_TRUE (v->synced);
        if (!v->waiting)
            startedIn = at;
    }
    ASSERT_GE (startedIn, 0);
    // Together with the next check this puts the bar line within startedIn to startedIn + 255.
    // With 375 blocks to a bar, a line at 96000 is the first sample of its block.
    EXPECT_LE (startedIn, barLine);
    EXPECT_GT (startedIn + 256, barLine) << "the block that holds the bar line";
}

TEST_F (SamplesViewTest, InKeyALoopIsMovedAtItsLengthAndAOneShotPlaysAsItIs)
{
    tempo (120.0);
    auto loop = wav ("loop.wav", 96000); // two seconds: one bar at 120
    main->openSamples ();
    std::vector<float> l (256), r (256);
    auto& voice = rig.engine.auditionVoice ();
    // A move of 0 goes the same way as -3: it too must end in a keyed voice.
    for (const int semitones : { -3, 0 })
    {
        LogMark mark;
        main->browser().auditionSampleInKey (loop.getFullPathName (), semitones, false);
        ASSERT_TRUE (dispatchUntil ([&] {
            return mark.has ("samples: audition in key loop.wav" + dot + "moved " + juce::String (semitones) + " st");
        }));
        const kobu::AuditionPlayer::Voice* v = nullptr;
        const auto deadline = juce::Time::getMillisecondCounterHiRes () + 30000.0;
        // The keyed sample is ready some time after the log line, and the voice shows it only as
        // blocks are rendered. So the loop renders, sleeps briefly to let other threads work, and
        // gives up after 30 seconds of real time.
        while ((v == nullptr || !v->keyed) && juce::Time::getMillisecondCounterHiRes () < deadline)
        {
            rig.render (nullptr, 0, l.data (), r.data (), 256, nullptr, nullptr);
            v = kobu::AuditionPlayerProbe::sounding (voice);
            juce::Thread::sleep (2);
        }
        ASSERT_TRUE (v != nullptr && v->keyed) << semitones;
        EXPECT_NEAR (v->sample->frames, 96000, 1) << "moved, its length kept at " << semitones;
        // Two seconds at 120 BPM are four beats, and they stay four because the move keeps the
        // length.
        EXPECT_EQ (v->loopBeats, 4.0);
    }

    auto hit = wav ("hit.wav", 4800);
    LogMark mark;
    main->browser().auditionSampleInKey (hit.getFullPathName (), 5, true);
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition as it is hit.wav"); }));
    rig.render (nullptr, 0, l.data (), r.data (), 256, nullptr, nullptr);
    const auto* v = kobu::AuditionPlayerProbe::sounding (voice);
    ASSERT_NE (v, nullptr);
    EXPECT_FALSE (v->keyed);
    EXPECT_FALSE (v->synced);
    EXPECT_EQ (juce::String (v->sample->path), hit.getFullPathName ());
    // One file frame per output frame. A move of 5 semitones made by speed would need a step of
    // about 1.33.
    EXPECT_DOUBLE_EQ (v->step, 1.0) << "unmoved";
}

TEST_F (SamplesViewTest, ForgettingAFolderDropsItsSamples)
{
    auto& lib = main->getLibrary();
    // The rows go straight into the library and no such files exist, so this is about rows and
    // folders only.
    lib.put (std::vector<kobu::library::SampleTags> {
        loopRow ("/pack/a.wav"), loopRow ("/pack/sub/b.wav"), loopRow ("/other/c.wav") });
    lib.folders = { "/pack", "/other" };
    // The panel keeps its own list, so it has to reload before it shows rows put in behind its
    // back.
    panel ().reloadEntries ();
    ASSERT_EQ (panel ().getEntries ().size (), 3u);
    // The folder takes everything below it along, /pack/sub/b.wav included, so one of the three
    // rows is left.
    panel ().onForgetFolder (juce::File ("/pack"));
    EXPECT_EQ (panel ().getEntries ().size (), 1u);
    EXPECT_EQ (lib.folders, (std::vector<std::string> { "/other" }));
    EXPECT_TRUE (juce::File (lib.tagsFile ()).existsAsFile ());
}

TEST_F (SamplesViewTest, SavedPlayersAreRemovedByName)
{
    kobu::ui::wholeplayer::Preset favourite;
    favourite.name = "my bass";
    juce::String error;
    // Saving to the store does not touch the panel; publishFavorites is what brings the new name
    // into its list.
    ASSERT_TRUE (main->sounds().getFavoriteStore ().save (favourite, error)) << error;
    main->sounds().publishFavorites ();
    ASSERT_EQ (panel ().favorites ().size (), 1u);
    LogMark mark;
    panel ().onRemoveFavorite ("my bass");
    EXPECT_TRUE (panel ().favorites ().empty ());
    EXPECT_TRUE (mark.has ("favorites: my bass removed"));
    // The player is gone by now, so this takes the path where there is nothing to delete.
    panel ().onRemoveFavorite ("my bass");
    EXPECT_EQ (mark.lines ().size (), 2) << "a file already gone still logs";
}

TEST_F (SamplesViewTest, APackIsTaggedMergedAndShown)
{
    auto pack = folder.getChildFile ("Deep Pack");
    pack.getChildFile ("Drums").createDirectory ();
    auto kick = pack.getChildFile ("Drums").getChildFile ("kick 01.wav");
    // wav() makes its file outside the pack, so each sample is copied in. One goes into a
    // subfolder, to see that the pack is read in depth.
    wav ("kick 01.wav").copyFileTo (kick);
    wav ("bass loop 120 Am.wav").copyFileTo (pack.getChildFile ("bass loop 120 Am.wav"));
    pack.getChildFile ("readme.txt").replaceWithText ("not a sample");
    main->openSamples ();
    LogMark mark;

    main->browser().addPack (pack.getChildFile ("missing"));
    main->browser().addPack (kick);
    EXPECT_FALSE (mark.has ("samples: add pack")) << "only an existing folder is a pack";

    panel ().onAddFolder (pack);
    EXPECT_TRUE (mark.has ("samples: add pack " + pack.getFullPathName ()));
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: pack kinds "); }));
    // Two rows from three files: the text file is passed over.
    EXPECT_TRUE (mark.has ("samples: pack tagged Deep Pack" + dot + "2 rows" + dot + "0 by a model"));
    const auto& lib = main->getLibrary();
    EXPECT_EQ (lib.size (), 2u);
    EXPECT_NE (lib.find (kick.getFullPathName ().toStdString ()), nullptr);
    EXPECT_NE (std::find (lib.folders.begin (), lib.folders.end (), pack.getFullPathName ().toStdString ()),
        lib.folders.end ());
    EXPECT_EQ (panel ().chosenFolder (), pack.getFullPathName ()) << "the panel lists the new pack";
    EXPECT_EQ (panel ().getEntries ().size (), 2u);
    EXPECT_EQ (panel ().statusText (), "ADDING  Deep Pack" + dot + "done");
    EXPECT_TRUE (juce::File (lib.tagsFile ()).existsAsFile ());

    // The chooser: a cancelled one adds nothing, a chosen folder is added.
    juce::File answer;
    // The chooser is replaced by a function that returns answer by reference to the local, so
    // changing answer changes the next reply. An empty File stands for a cancelled chooser.
    asks.pack = [&answer] { return answer; };
    LogMark again;
    panel ().onAddPack ();
    EXPECT_FALSE (again.has ("samples: add pack"));
    answer = pack;
    panel ().onAddPack ();
    EXPECT_TRUE (again.has ("samples: add pack " + pack.getFullPathName ()));
    ASSERT_TRUE (dispatchUntil ([&] { return again.has ("samples: pack kinds "); }));
    EXPECT_EQ (
        std::count (lib.folders.begin (), lib.folders.end (), pack.getFullPathName ().toStdString ()), 1)
        << "a folder added twice is listed once";
}

// The traits pass waits for the start-up polls and for the kind pass, and a
// new pack has its rows measured; "off" (exactly) keeps it from starting.
TEST_F (SamplesViewTest, TheTraitsPassMeasuresANewPackUnlessItIsSwitchedOff)
{
    struct Case
    {
        const char* value;
        bool runs;
    };
    // "OFF" and an empty value both let the pass run, as only the exact lower-case word stops it.
    for (const auto& c : { Case { "off", false }, Case { "OFF", true }, Case { "", true } })
    {
        SCOPED_TRACE (c.value);
        // Set before the pack is added. The three rounds share one MainComponent, so the value has
        // to be looked up anew for each pack.
        setenv ("KOBU_TRAITS_PASS", c.value, 1);
        // Gives each round a folder of its own, "Pack off off" and "Pack on OFF" for instance, so
        // that there are always new rows to measure.
        auto pack = folder.getChildFile (juce::String ("Pack ") + (c.runs ? "on " : "off ") + c.value);
        pack.createDirectory ();
        wav ("kick 01.wav").copyFileTo (pack.getChildFile ("kick 01.wav"));
        wav ("bass loop 120 Am.wav").copyFileTo (pack.getChildFile ("bass loop 120 Am.wav"));
        main->openSamples ();
        LogMark mark;
        main->browser().addPack (pack);
        ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: pack kinds "); }));

        // A pack clears the attempt; the start-up polls are counted once. The
        // polls go on while the kind pass's thread winds down.
        for (int i = 0; i < 150; ++i)
        {
            // 150 rounds of about 5 ms each let the polls add up while messages and other threads
            // still get their turn.
            main->browser().pollSamples ();
            juce::MessageManager::getInstance ()->runDispatchLoopUntil (5);
        }
        if (!c.runs)
            EXPECT_FALSE (mark.has ("traits pass: measured "));
        else
        {
            ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("traits pass: measured "); }));
            EXPECT_EQ (panel ().statusText (), juce::String ()) << "the last batch clears the pack's status";
        }
    }
    // The environment belongs to the whole process, so the value of the last round would otherwise
    // carry over into later tests.
    setenv ("KOBU_TRAITS_PASS", "off", 1);
}

// ---- NOW and loops, the audition watch, NOW's timing -------------------------------------------

TEST_F (SamplesViewTest, OnlyAStripPlayingATrackIsNow)
{
    main->getMasterBar ().showKey (0, "major");
    auto loop = wav ("loop.wav", 16000);
    // 16000 frames at 8000 Hz are two seconds, loaded in the same way as in playTrack.
    main->players().loadStrip (1, loop.getFullPathName (), false,
        std::make_shared<const kobu::SampleData> ("l", loop.getFullPathName ().toStdString (),
            std::vector<float> (16000, 0.0f), std::vector<float> (16000, 0.0f), 8000.0f));
    main->decks().syncDecks ();
    ASSERT_EQ (main->decks().trackSlotOf (1).deckTrack, nullptr) << "a loop is no track";
    rig.engine.strip (1).clipState = 2;
    rig.transport.setPlaying (true);

    kobu::ui::SamplesNow now;
    juce::String label, tip;
    main->browser().nowKeyAndTempo (now, &label, &tip);
    EXPECT_EQ (label, "from the bar") << "a loop playing alone";
    EXPECT_FALSE (now.keyPending);
    EXPECT_EQ (now.trackStrip, -1);

    // Strip 6 comes after strip 1, so a search that stopped at the first playing strip would find
    // the loop.
    playTrack (6, 0, false);
    main->browser().nowKeyAndTempo (now, &label, &tip);
    EXPECT_EQ (now.trackStrip, 6) << "the TRACK, though the loop's strip comes first";

    rig.engine.strip (6).clipState = 1;
    EXPECT_EQ (main->browser().playingTrackStrip (-1), -1) << "a queued TRACK does not count";
}

TEST_F (SamplesViewTest, ASlowReadIsNotStoppedAndASilenceAfterPlayingIs)
{
    auto a = wav ("a.wav", 96000);
    main->openSamples ();
    LogMark mark;
    main->browser().auditionSample (a.getFullPathName (), false);
    // The read has not landed while the message loop does not run: many
    // more silent polls than a second's worth go by.
    polls (100);
    EXPECT_EQ (main->browser().auditionedPath (), a.getFullPathName ());
    EXPECT_EQ (panel ().playing (), a.getFullPathName ());
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition a.wav"); }));
    // The sample is with the voice, but no block has been rendered, so its position is still below
    // zero and the silence does not count.
    polls (40);
    EXPECT_EQ (panel ().playing (), a.getFullPathName ()) << "handed over, not heard yet";

    std::vector<float> l (256), r (256);
    auto& voice = rig.engine.auditionVoice ();
    // A position below zero means a silent voice. The bound of 50 blocks, about a quarter of a
    // second, keeps a voice that never starts from hanging the test.
    for (int i = 0; i < 50 && voice.position () < 0.0f; ++i)
        rig.render (nullptr, 0, l.data (), r.data (), 256, nullptr, nullptr);
    ASSERT_GE (voice.position (), 0.0f) << "the voice sounds";
    // More than the 25 polls that would end a silent audition. They also let the watch see the
    // voice sound, without which the silence below would never be counted.
    polls (30);
    EXPECT_EQ (panel ().playing (), a.getFullPathName ()) << "sounding";

    voice.stop ();
    // A stop takes effect while blocks are rendered, so rendering goes on until the position falls
    // below zero.
    for (int i = 0; i < 50 && voice.position () >= 0.0f; ++i)
        rig.render (nullptr, 0, l.data (), r.data (), 256, nullptr, nullptr);
    // One short of the limit: the audition must survive 24 silent polls and end on the 25th.
    polls (24);
    EXPECT_EQ (main->browser().auditionedPath (), a.getFullPathName ());
    polls (1);
    EXPECT_TRUE (main->browser().auditionedPath ().isEmpty ()) << "a second of silence after it played";
    EXPECT_TRUE (panel ().playing ().isEmpty ());
}

TEST_F (SamplesViewTest, NowIsReRankedOnceASecondAcrossACounterWrap)
{
    // 300 ms before 2 to the power of 32, where a 32-bit millisecond counter starts again from 0.
    clock = 4294967296.0 - 300.0;
    tempo (100.0);
    main->openSamples ();
    ASSERT_DOUBLE_EQ (panel ().getNow ().bpm, 100.0);
    tempo (110.0);
    clock = 200.0; // the counter wrapped: 500 ms went by
    main->browser().pollSamples ();
    EXPECT_DOUBLE_EQ (panel ().getNow ().bpm, 100.0) << "not within a second";
    clock = 750.0;
    main->browser().pollSamples ();
    EXPECT_DOUBLE_EQ (panel ().getNow ().bpm, 110.0) << "1050 ms after";
    tempo (120.0);
    // 750 ms after the hand-over at 750, so the 120 is held back.
    clock = 1500.0;
    main->browser().pollSamples ();
    EXPECT_DOUBLE_EQ (panel ().getNow ().bpm, 110.0);
}

TEST (AuditionWatchTest, CountsOnlyASilenceAfterTheVoiceSounded)
{
    kobu::ui::AuditionWatch watch;
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (watch.poll (-1.0f)) << "still reading";
    // From here on the watch waits for the first sound. Before this call, silence means only that
    // the read is not done.
    watch.handed ();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (watch.poll (-1.0f)) << "not sounded yet";
    // Position 0 is the very start of the sample and already counts as sounding.
    EXPECT_FALSE (watch.poll (0.0f));
    // Runs through kQuietPolls - 1 silent polls. The next one completes the count and returns
    // true, and the one after shows that the watch does not fire again.
    for (int i = 1; i < kobu::ui::AuditionWatch::kQuietPolls; ++i)
        EXPECT_FALSE (watch.poll (-1.0f)) << i;
    EXPECT_TRUE (watch.poll (-1.0f));
    EXPECT_FALSE (watch.poll (-1.0f)) << "once";
}

TEST (MillisSinceTest, ReadsAcrossTheWrap)
{
    EXPECT_DOUBLE_EQ (kobu::ui::millisSince (1500.0, 500.0), 1000.0);
    // The plain difference is -4294966796; adding 2 to the power of 32 gives the 500 ms that
    // really passed.
    EXPECT_DOUBLE_EQ (kobu::ui::millisSince (200.0, 4294967296.0 - 300.0), 500.0);
    EXPECT_DOUBLE_EQ (kobu::ui::millisSince (7.0, 7.0), 0.0);
}

// ---- hearts through the file layer, saved players, the pack status ------------------------------

TEST_F (SamplesViewTest, AHeartsFileThatCannotBeWrittenKeepsTheOldOneAndTheSet)
{
    const auto file = kobu::ui::BrowserController::heartsFile ();
    panel ().toggleHeart ("/s/one.wav");
    ASSERT_EQ (file.loadFileAsString (), "/s/one.wav\r\n");
    // Something in the way of the temporary file: the write fails.
    const auto blocker = file.getSiblingFile ("." + file.getFileName () + ".writing");
    ASSERT_TRUE (blocker.createDirectory ());
    // A file inside keeps a plain delete from removing the folder, so it stays in the way.
    blocker.getChildFile ("x").replaceWithText ("x");
    LogMark mark;
    panel ().toggleHeart ("/s/two.wav");
    EXPECT_TRUE (mark.has ("samples: could not write sample-hearts.txt"));
    EXPECT_FALSE (mark.has ("samples: hearted two.wav"));
    EXPECT_EQ (file.loadFileAsString (), "/s/one.wav\r\n") << "the old file stays";
    // The heart stays in memory although it did not reach the disk.
    EXPECT_EQ (panel ().hearted, (std::set<juce::String> { "/s/one.wav", "/s/two.wav" }));

    blocker.deleteRecursively ();
    // A save writes the whole set, so two.wav, which failed before, gets into the file along with
    // three.wav.
    panel ().toggleHeart ("/s/three.wav");
    EXPECT_EQ (file.loadFileAsString (), "/s/one.wav\r\n/s/three.wav\r\n/s/two.wav\r\n");
    EXPECT_TRUE (mark.has ("samples: hearted three.wav" + dot + "3 in sample-hearts.txt"));
    int temporaries = 0;
    for (const auto& f : file.getParentDirectory ().findChildFiles (juce::File::findFilesAndDirectories, false))
        temporaries += f.getFileName ().contains ("writing") ? 1 : 0;
    EXPECT_EQ (temporaries, 0);
}

TEST_F (SamplesViewTest, AnyHeartsFileLoadsWithoutHarm)
{
    const auto file = kobu::ui::BrowserController::heartsFile ();
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random random (7);
    for (int round = 0; round < 40; ++round)
    {
        juce::MemoryBlock bytes;
        for (int i = random.nextInt (4000); --i >= 0;)
        {
            // Four picks in ten force a zero byte, a line end of either kind, or 0xc3, which opens
            // a two-byte UTF-8 sequence and is often left without its second byte. The rest are
            // random bytes.
            const int pick = random.nextInt (10);
            const char c = pick == 0 ? '\0' : pick == 1 ? '\n' : pick == 2 ? '\r' : pick == 3 ? (char) 0xc3
                         : (char) random.nextInt (256);
            bytes.append (&c, 1);
        }
        file.replaceWithData (bytes.getData (), bytes.getSize ());
        main->browser().loadHearts ();
        for (const auto& p : panel ().hearted)
        {
            EXPECT_FALSE (p.isEmpty ());
            EXPECT_FALSE (p.containsChar ('\n') || p.containsChar ('\r'));
        }
    }

    // The first line is a good path, but the 10 MiB after it put the file above the cap, and then
    // not even that line is loaded.
    file.replaceWithText ("/ok/a.wav\n" + juce::String::repeatedString ("x", 10 * 1024 * 1024) + "\n");
    const auto size = file.getSize ();
    main->browser().loadHearts ();
    EXPECT_TRUE (panel ().hearted.empty ()) << "a file above the cap loads as empty";
    EXPECT_EQ (file.getSize (), size) << "and is not written over";
    // The set was empty after the load, so this save leaves one path and the large file is
    // replaced.
    panel ().toggleHeart ("/ok/b.wav");
    EXPECT_EQ (file.loadFileAsString (), "/ok/b.wav\r\n") << "until the next toggle";
}

TEST_F (SamplesViewTest, RemovingASavedPlayerNeverReachesOutsideItsFolder)
{
    const auto favourites = kobu::appDataFolder ().getChildFile ("favorites");
    favourites.createDirectory ();
    // One file a level above the favourites, one two levels above and one in a subfolder, each
    // where a name used as a path would lead.
    const std::vector<juce::File> planted { favourites.getParentDirectory ().getChildFile ("x.kobuplayer"),
        favourites.getParentDirectory ().getParentDirectory ().getChildFile ("x.kobuplayer"),
        favourites.getChildFile ("sub").getChildFile ("x.kobuplayer") };
    for (const auto& f : planted)
    {
        f.getParentDirectory ().createDirectory ();
        f.replaceWithText ("{}");
    }
    // Followed from the favourites folder, "../x" would reach the first planted file, "../../x"
    // the second and "sub/x" the third. "/abs/x" tries an absolute path.
    for (const char* name : { "../../x", "/abs/x", "../x", "sub/x" })
        panel ().onRemoveFavorite (name);
    for (const auto& f : planted)
        EXPECT_TRUE (f.existsAsFile ()) << f.getFullPathName ();
    // Two of these lie outside the favourites folder, so they are removed one by one.
    for (const auto& f : planted)
        f.deleteFile ();
}

TEST_F (SamplesViewTest, ThePacksDoneClearsOnlyOnceTheHearPassIsIdle)
{
    main->openSamples ();
    bool hearing = true;
    // Captured by reference, so setting hearing to false further down changes what the passes
    // report without a new hook.
    main->passes().setHearPassRunningForTests ([&hearing] { return hearing; });
    main->browser().packKindsDone ("Deep", 1, 1);
    const auto done = "ADDING  Deep" + dot + "done";
    ASSERT_EQ (panel ().statusText (), done);
    // Longer than the time after which the status would clear with the hear pass idle, so it is
    // the running pass that keeps the text.
    settle (4400);
    EXPECT_EQ (panel ().statusText (), done) << "the hearing progress takes it from here";

    hearing = false;
    // Starts the wait again, now with the hear pass idle. The text must still stand after 3500 ms
    // and go some time after that.
    main->browser().packKindsDone ("Deep", 1, 1);
    settle (3500);
    EXPECT_EQ (panel ().statusText (), done);
    ASSERT_TRUE (dispatchUntil ([&] { return panel ().statusText ().isEmpty (); }));
}
