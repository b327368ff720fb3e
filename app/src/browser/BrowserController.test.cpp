// The samples view's and the tracks view's work without a window: a rig that
// renders nothing, the players and their sounds' controllers beneath, the
// passes with a quiet port, a library and an application-data folder of the
// test's own, and what the Port says the panels are to show, kept in plain
// values.

#include "browser/BrowserController.h"

#include "common/BarKeyTesting.h"
#include "common/UiTestKit.h"
#include "look/DelayedCalls.h"
#include "passes/PassesTesting.h"
#include "players/LoadingTesting.h"
#include "project/SoundsTesting.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

namespace
{
using kobu::test::LogMark;
using kobu::test::dispatchUntil;

// Runs the message loop for a fixed time. It serves to show that something does not happen, where
// there is no condition to wait for; what must happen is awaited with dispatchUntil.
void settle (int ms = 100) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// Builds the controller over working players, passes and library objects and swaps only its Port
// for one that writes into `shown`. A test calls the controller, lets the message loop run where
// work ends on another thread, then reads `shown`, the log or the files.
class BrowserControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        store = std::make_unique<kobu::tracks::TrackStore> (folder.getChildFile ("tracks"));
        soundsControl = soundsGround.controller (asks, {});
        passes = std::make_unique<kobu::ui::PassesController> (host, players, ground.library,
            kobu::ui::MasterListen::ModelMaker {},
            kobu::ui::PassesController::Caches { ground.grooves, ground.shapes, ground.maps },
            kobu::test::quietPassesPort ([this]() -> kobu::tracks::TrackStore& { return *store; },
                [] (const std::string&) -> kobu::tracks::TrackUser* { return nullptr; }, noFolders));
        // Comes last, since makeControl dereferences soundsControl and passes at once; the store
        // is only reached through a lambda when asked for.
        control = makeControl();
    }

    void TearDown() override
    {
        // The controller goes before the base tears down: its end stops a running song scan and
        // waits, so no scan job is still using the store or the test's folder. A test that has
        // reset it already does no harm, as resetting an empty pointer does nothing.
        control.reset();
        UiTest::TearDown();
    }

    kobu::test::BarKeyState barKey { 9, 1 };

    // The port's lambdas capture the fixture, so the controller must not outlive it.
    std::unique_ptr<kobu::ui::BrowserController> makeControl()
    {
        kobu::ui::BrowserController::Port port;
        port.samplesShowing = [] { return true; };
        port.samplesMapShowing = [] { return false; };
        port.samplesRowsChanged = [this] { ++shown.rowReloads; };
        // Keeps the text alone. A cleared line is an empty text, which the tests check with
        // isEmpty.
        port.samplesStatus = [this] (const kobu::ui::packs::Status& s) { shown.status = s.text; };
        port.samplesFolder = [] (const juce::String&) {};
        port.samplesPlaying = [this] (const juce::String& path) { shown.playing = path; };
        port.samplesHearts = [this] (const std::set<juce::String>& paths) { shown.hearts = paths; };
        port.samplesNow = [this] { return shown.now; };
        // What is stored here is what samplesNow gives back, as the panel would, so the controller
        // can compare the next NOW with the last one shown.
        port.showNow = [this] (const kobu::ui::SamplesNow& now, const juce::String& label, const juce::String&) {
            shown.now = now;
            shown.nowLabel = label;
        };
        port.rankMillis = [] { return 0.0; };
        port.cardsSummary = [] { return juce::String(); };
        // The song scan lists songs only for a built tracks view, so the scan test depends on true
        // here.
        port.tracksBuilt = [] { return true; };
        port.tracksFolder = [this] (const juce::String& folder) { shown.songFolder = folder; };
        port.tracksKeepFolders = [this] (std::vector<juce::File> folders) { shown.songFolders = std::move (folders); };
        // songFolders is written here and by tracksKeepFolders before the scan lands, so it alone
        // does not show that a scan has finished; songs is written only here.
        port.tracksListed = [this] (std::vector<juce::File> folders, std::vector<kobu::ui::TrackSong> songs) {
            shown.songFolders = std::move (folders);
            shown.songs = std::move (songs);
        };
        port.tracksStatus = [this] (const juce::String& text) { shown.songsStatus = text; };
        port.bar = barKey.port();
        // The default key has root -1, none known, and no deck holds a TRACK, so NOW has no TRACK
        // to take its key from in these tests.
        port.playerKey = [] (int) { return kobu::ui::BrowserController::Port::Key {}; };
        port.deckHoldsTrack = [] (int) { return false; };
        port.syncDecks = [] {};
        port.resolveKeyLinks = [] {};
        port.tracks = [this]() -> kobu::tracks::TrackStore& { return *store; };
        port.aiRowsChanged = [this] { ++aiRows; };
        return std::make_unique<kobu::ui::BrowserController> (host, players, ground.control, *soundsControl, *passes,
                                                              ground.library, asks, uiHost, std::move (port));
    }

    kobu::AudioHost host;
    kobu::ui::Players players;
    kobu::ui::SoundRecords sounds;
    // Members are initialised in the order they are declared, so host and players must stand above
    // this one, and sounds and ground above soundsGround.
    kobu::test::PlayersGround ground { host, players, folder };
    kobu::test::SoundsGround soundsGround { host, players, sounds, ground, [] { return 0; } };
    std::unique_ptr<kobu::tracks::TrackStore> store;
    kobu::ui::Asks asks;
    kobu::ui::DelayedCalls delays;
    // The controller holds a reference to this object, so a test can replace its `after` when the
    // controller is already built.
    kobu::ui::Host uiHost = kobu::ui::systemHost (delays);
    std::vector<juce::File> noFolders;
    int aiRows = 0;
    std::unique_ptr<kobu::ui::SoundsController> soundsControl;
    std::unique_ptr<kobu::ui::PassesController> passes;
    /** What the samples view and the tracks view were last told to show. */
    struct Shown
    {
        juce::String status, playing, nowLabel;
        kobu::ui::SamplesNow now;
        std::set<juce::String> hearts;
        int rowReloads = 0;
        juce::String songFolder, songsStatus;
        std::vector<juce::File> songFolders;
        std::vector<kobu::ui::TrackSong> songs;
    } shown;
    // Declared last so that it is destroyed first, ahead of the objects it refers to and of
    // `shown`, which its port writes.
    std::unique_ptr<kobu::ui::BrowserController> control;
};

TEST_F (BrowserControllerTest, SongFoldersAreKeptWholeAndReadBackWithoutBrokenLines)
{
    const auto music = folder.getChildFile ("music");
    const auto house = music.getChildFile ("house");
    const auto other = folder.getChildFile ("other");
    // Creating house creates music above it too, so all three folders exist on disk; only
    // "missing" does not, and it is turned away for that.
    house.createDirectory();
    other.createDirectory();

    control->addTrackFolder (house);
    control->addTrackFolder (other);
    control->addTrackFolder (music); // takes the place of the folder inside it
    control->addTrackFolder (house); // inside a listed one: only chosen
    control->addTrackFolder (folder.getChildFile ("missing"));
    // House and other come in first, then music removes house and goes to the end, which gives
    // other, music. The last two calls leave the list as it is.
    EXPECT_EQ (control->trackFolderList(), (std::vector<juce::File> { other, music }));

    control->forgetTrackFolder (other);
    // Forgetting a folder that is no longer listed must change nothing.
    control->forgetTrackFolder (other);
    EXPECT_EQ (control->trackFolderList(), (std::vector<juce::File> { music }));
    EXPECT_EQ (kobu::ui::BrowserController::trackFoldersFile().loadFileAsString(), music.getFullPathName() + "\r\n");

    // Line by line: an empty one, other's path with spaces around it that are trimmed, a relative
    // path that is skipped, and a lone tab that counts as empty. Loading replaces the list, so
    // music is gone afterwards and only other is left.
    kobu::ui::BrowserController::trackFoldersFile().replaceWithText ("\n  " + other.getFullPathName()
                                                                     + "  \r\nrelative/three\n\t\n");
    control->loadTrackFolders();
    EXPECT_EQ (control->trackFolderList(), (std::vector<juce::File> { other }));
}

TEST_F (BrowserControllerTest, TheSongScanListsItsSongsInTheViewAndLandsNowhereOnceTheControllerIsGone)
{
    const auto music = folder.getChildFile ("music");
    music.createDirectory();
    kobu::test::writeSineWav (music.getChildFile ("loop.wav"), 0.2);
    // The length decides what is a song: 61.0 counts as one and 0.2 does not, yet the scan's log
    // line counts both as audio files. Hence 2 in the log and one entry in songs.
    kobu::test::writeSineWav (music.getChildFile ("song.wav"), 61.0, 8000.0);
    {
        const LogMark listed;
        control->addTrackFolder (music);
        // Read before the message loop runs, so the scanning text must be set within
        // addTrackFolder itself; the finished scan clears it again.
        EXPECT_EQ (shown.songsStatus, "SCANNING music" + juce::String::fromUTF8 (" \xc2\xb7 ") + "listing the songs");
        ASSERT_TRUE (dispatchUntil ([&] { return listed.has ("tracks view: listed 2 audio files"); }));
        ASSERT_EQ (shown.songs.size(), 1u);
        EXPECT_EQ (shown.songs[0].path, music.getChildFile ("song.wav").getFullPathName()) << "a short loop is no song";
        EXPECT_EQ (shown.songFolders, (std::vector<juce::File> { music }));
        EXPECT_EQ (shown.songFolder, music.getFullPathName()) << "the folder added is chosen";
        EXPECT_TRUE (shown.songsStatus.isEmpty());
    }

    const LogMark mark;
    control->scanTracks ({});
    // The scan may be running or already finished here. A running one is stopped by the pool's
    // end, and a listing already posted finds its weak reference to the controller empty. Either
    // way the log line must stay out, and the settle after this gives a posted listing time to
    // arrive.
    control.reset();
    settle (200);
    EXPECT_FALSE (mark.has ("tracks view: listed"));
}

TEST_F (BrowserControllerTest, TheHeartsFileKeepsOnlyWholeTextLines)
{
    const auto file = kobu::ui::BrowserController::heartsFile();
    file.getParentDirectory().createDirectory();
    // Written as raw bytes, because a zero byte and broken UTF-8 would not survive the way through
    // a juce::String.
    juce::MemoryOutputStream bytes;
    // The first three paths end in a lone CR, in CR LF and in LF, and the third has spaces around
    // it: all are read, trimmed.
    bytes << "/s/one.wav\r/s/two.wav\r\n  /s/three.wav \n";
    // The zero byte becomes the start of the next line, so /s/nul.wav is dropped whole and not
    // read without it. The line of invalid UTF-8 and the one with a control character go the same
    // way.
    bytes.writeByte (0);
    bytes << "/s/nul.wav\n\xff\xfe broken\n\x01/s/control.wav\n\n";
    file.replaceWithData (bytes.getData(), bytes.getDataSize());
    control->loadHearts();
    const std::set<juce::String> read { "/s/one.wav", "/s/three.wav", "/s/two.wav" };
    EXPECT_EQ (control->hearted(), read);
    EXPECT_EQ (shown.hearts, read) << "the samples view is handed what was read";

    // Each toggle writes the whole file anew from the set: sorted, with CR LF ends, and without
    // the lines the load left out.
    control->toggleHeart ("/s/four.wav");
    EXPECT_EQ (file.loadFileAsString(), "/s/four.wav\r\n/s/one.wav\r\n/s/three.wav\r\n/s/two.wav\r\n");
    // A path already in the set is taken out by the same call.
    control->toggleHeart ("/s/one.wav");
    EXPECT_EQ (file.loadFileAsString(), "/s/four.wav\r\n/s/three.wav\r\n/s/two.wav\r\n");
}

TEST_F (BrowserControllerTest, AnAuditionStoppedBeforeItsReadLandsStaysSilent)
{
    const auto path = kobu::test::writeSineWav (folder.getChildFile ("loop.wav"), 0.2);
    {
        const LogMark mark;
        control->auditionSample (path, false);
        // The path and the view are set with the request, before the file has been read.
        EXPECT_EQ (control->auditionedPath(), path);
        EXPECT_EQ (shown.playing, path);
        // The stop raises the audition generation, so the read that lands later carries an older
        // number and is dropped before it plays or logs.
        control->stopAudition();
        EXPECT_TRUE (control->auditionedPath().isEmpty());
        EXPECT_TRUE (shown.playing.isEmpty());
        settle (300);
        EXPECT_FALSE (mark.has ("samples: audition "));
    }
    {
        const LogMark mark;
        control->auditionSample (path, false);
        // The same request without a stop does reach the log, which shows that the silence checked
        // above comes from the stop and not from the file.
        ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition loop"); }));
    }
    {
        const LogMark mark;
        control->auditionSample (folder.getChildFile ("gone.wav").getFullPathName(), false);
        ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: audition could not read"); }));
        // The loop auditioned just before must not come back as the current sample when the newer
        // request fails.
        EXPECT_TRUE (control->auditionedPath().isEmpty());
        EXPECT_TRUE (shown.playing.isEmpty()) << "nothing plays in the view either";
    }
}

TEST_F (BrowserControllerTest, ThePacksLineFollowsTheHearPassAndClearsSoonAfterAllIsHeard)
{
    // Collects the delayed calls with their times in place of a timer, so the test can run the 3 s
    // clearing by hand.
    std::vector<std::pair<int, std::function<void()>>> later;
    uiHost.after = [&later] (int ms, std::function<void()> call) { later.emplace_back (ms, std::move (call)); };
    passes->setUpHearPass (false, true);
    // Runs the hear pass once to its end. Both conditions are needed: a report can come while the
    // pass still runs, and a pass that has not started is not running either.
    auto hearOnce = [this] {
        const int before = passes->lastHearReport().reports;
        for (int i = 0; i < 120; ++i)
            passes->pollHearing();
        return dispatchUntil ([&] {
            return passes->lastHearReport().reports > before && ! passes->getHearPass().running();
        });
    };

    // Hearing before any pack was added says nothing.
    kobu::library::SampleTags loop;
    loop.path = "/s/keys.wav";
    loop.kind = { 0, 0.9f, kobu::library::TagSource::filename };
    loop.instrument = { 12, 0.9f, kobu::library::TagSource::filename };
    ground.library.put (std::vector<kobu::library::SampleTags> { loop });
    ASSERT_TRUE (hearOnce());
    // Only this poll carries a hear report to the status line. No pack has been added yet, so
    // there is no line for it to go to.
    control->pollSamples();
    EXPECT_TRUE (shown.status.isEmpty());
    EXPECT_TRUE (later.empty());

    const auto pack = folder.getChildFile ("Deep Pack");
    kobu::test::writeSineWav (pack.getChildFile ("keys loop 120 Am.wav"), 0.5);
    const LogMark mark;
    control->addPack (pack);
    // Waits until the pack's rows are in the library and the kind pass is through with them, so
    // the hearing that follows finds the pack's loop.
    ASSERT_TRUE (dispatchUntil ([&] { return mark.has ("samples: pack kinds "); }));
    ASSERT_TRUE (hearOnce());
    control->pollSamples();
    EXPECT_EQ (shown.status, "ADDING  Deep Pack" + juce::String::fromUTF8 (" \xc2\xb7 ") + "hearing 1 / 1")
        << "the pack's loop; the row heard before is not heard again";
    ASSERT_FALSE (later.empty());
    EXPECT_EQ (later.back().first, 3000);
    later.back().second();
    EXPECT_TRUE (shown.status.isEmpty()) << "all heard: the line clears";

    // No new report has come since the last poll, so the cleared line must not return.
    control->pollSamples();
    EXPECT_TRUE (shown.status.isEmpty()) << "a report shows once";
}

// ANALYZE and + ADD PACK bring rows the start-up passes never saw: the kind
// pass decides them (again once it is idle, where it was running) and the
// traits pass measures them after it.
TEST_F (BrowserControllerTest, NewRowsGetTheirKindsAndThenTheirTraits)
{
    // The environment belongs to the whole process: the traits pass may run for this test, and the
    // last line switches it off again for those that follow.
    setenv ("KOBU_TRAITS_PASS", "", 1);
    // Waiting on the message loop alone would not do, because it is pollSamples that starts the
    // traits pass. It gives up after 400 rounds of 5 ms, about 2 s, and looks at the log once more
    // at the end, so a line from the last round still counts.
    const auto pollUntil = [this] (const LogMark& mark, const char* line) {
        for (int i = 0; i < 400 && ! mark.has (line); ++i)
        {
            control->pollSamples();
            settle (5);
        }
        return mark.has (line);
    };
    // This uses up the attempt made at start-up while the library is empty, so the traits of the
    // row below can only come from libraryGrew allowing another one.
    for (int i = 0; i < 80; ++i)
        control->pollSamples(); // the start-up attempt, with nothing to measure

    const auto pack = folder.getChildFile ("Analyzed");
    kobu::test::writeSineWav (pack.getChildFile ("pad.wav"), 2.0);
    kobu::library::SampleTags row;
    row.path = pack.getChildFile ("pad.wav").getFullPathName().toStdString();
    // The row has nothing but its path, so both the kind pass and the traits pass have something
    // to find out.
    ground.library.put (std::vector<kobu::library::SampleTags> { row });

    const LogMark mark;
    std::vector<std::pair<int, int>> kinds;
    control->libraryGrew ([&kinds] (int settled, int lookedAt) { kinds.emplace_back (settled, lookedAt); });
    ASSERT_TRUE (pollUntil (mark, "traits pass: measured 1, looked up 0"));
    ASSERT_TRUE (dispatchUntil ([&] { return ! kinds.empty(); }));
    EXPECT_EQ (kinds.front(), std::make_pair (1, 1));
    EXPECT_TRUE (ground.library.find (row.path)->kind.value.has_value());
    EXPECT_TRUE (ground.library.find (row.path)->bright.value.has_value());

    // Rows that come while the kind pass runs wait for it and are decided after.
    kobu::test::writeSineWav (pack.getChildFile ("pad 2.wav"), 2.0);
    kobu::test::writeSineWav (pack.getChildFile ("pad 3.wav"), 2.0);
    row.path = pack.getChildFile ("pad 2.wav").getFullPathName().toStdString();
    ground.library.put (std::vector<kobu::library::SampleTags> { row });
    // The order matters: the pass starts with pad 2 in the library and pad 3 comes in after it, so
    // pad 3 has to wait for a second run.
    ASSERT_TRUE (passes->getKindPass().start (ground.library, [] (int, int) {}));
    row.path = pack.getChildFile ("pad 3.wav").getFullPathName().toStdString();
    ground.library.put (std::vector<kobu::library::SampleTags> { row });
    kinds.clear();
    control->libraryGrew ([&kinds] (int settled, int lookedAt) { kinds.emplace_back (settled, lookedAt); });
    // Checked without running the message loop: with the pass busy, the callback must come from
    // within libraryGrew.
    ASSERT_EQ (kinds.size(), 1u);
    EXPECT_EQ (kinds.front(), std::make_pair (0, 0)) << "the pass was running";
    const LogMark later;
    ASSERT_TRUE (pollUntil (later, "traits pass: measured 1, looked up 1")) << "the two pads are one sound";
    // The path still names pad 3, the row that came in while the first run was under way.
    EXPECT_TRUE (ground.library.find (row.path)->kind.value.has_value()) << "decided by the run after";
    setenv ("KOBU_TRAITS_PASS", "off", 1);
}
} // namespace
