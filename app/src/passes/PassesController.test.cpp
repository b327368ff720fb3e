// The background passes without a window: a rig that renders nothing, the
// players' records and the library beneath, a tracks store in the test's
// folder, and a port that records what the lists and the tracks panel are
// told.

#include "passes/PassesController.h"

#include "common/ScopedEnv.h"
#include "common/UiTestKit.h"
#include "players/LoadingTesting.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::test::LogMark;
using Result = kobu::ui::PassesController::Result;

SampleTags pitchedLoop (const std::string& path)
{
    SampleTags r;
    r.path = path;
    r.kind = { 0, 0.9f, TagSource::filename };
    r.instrument = { 12, 0.9f, TagSource::filename };
    return r;
}

// A host whose hold on the inputs a test can drop halfway, between two polls.
class InputsHost : public kobu::AudioHost
{
public:
    bool hostOwnsInputs() const override { return owned; }
    bool owned = false;
};

// A finished answer for a song with a tempo. It sets no key, so a test that wants the cached user
// record looked up has to fill in the key itself.
Result track (const std::string& path, double bpm = 120.0)
{
    Result r;
    r.path = path;
    r.isTrack = true;
    r.seconds = 200.0;
    r.hasBpm = true;
    r.bpm = bpm;
    r.tempoConfidence = 0.9;
    r.firstDownbeatSec = 0.5;
    r.analysed = true;
    return r;
}

class PassesControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The store comes before the controller, because the port's tracks function dereferences
        // this pointer whenever it is called.
        store = std::make_unique<kobu::tracks::TrackStore> (folder.getChildFile ("tracks"));
        make();
    }

    void TearDown() override
    {
        // The controller goes before the base class tears down, while the store, the records and
        // the players it was given still stand.
        control.reset();
        UiTest::TearDown();
    }

    // Builds a port in which each callback leaves a trace: shown songs are kept by path in the
    // order they arrive, while heard and stored batches are only counted.
    void make()
    {
        kobu::ui::PassesController::Port port;
        port.tracks = [this]() -> kobu::tracks::TrackStore& { return *store; };
        // Hands out a pointer into the map, so what the controller writes through it is what the
        // test reads back. A std::map keeps its elements in place when others are added, so the
        // pointer stays good. Null means that no record has been read yet.
        port.cachedUser = [this] (const std::string& key) -> kobu::tracks::TrackUser* {
            const auto found = users.find (key);
            return found != users.end() ? &found->second : nullptr;
        };
        port.songFolders = [this]() -> const std::vector<juce::File>& { return songFolders; };
        port.showSong = [this] (const Result& r) { songsShown.push_back (r.path); };
        port.rowsHeard = [this] { ++heard; };
        port.rowsStored = [this] { ++stored; };
        control = std::make_unique<kobu::ui::PassesController> (host, players, ground.library,
            kobu::ui::MasterListen::ModelMaker {},
            kobu::ui::PassesController::Caches { ground.grooves, ground.shapes, ground.maps }, std::move (port));
    }

    InputsHost host;
    kobu::ui::Players players;
    // Built from host, players and folder, so it has to stay declared below the first two: members
    // are initialised in the order of their declaration.
    kobu::test::PlayersGround ground { host, players, folder };
    std::unique_ptr<kobu::tracks::TrackStore> store;
    std::map<std::string, kobu::tracks::TrackUser> users;
    std::vector<juce::File> songFolders;
    std::vector<std::string> songsShown;
    int heard = 0;
    int stored = 0;
    std::unique_ptr<kobu::ui::PassesController> control;
};

// Three answers in a row under one key: the first finds no record, the second brings a newer
// numbering, the third carries a grid that no longer agrees with the record.
TEST_F (PassesControllerTest, AResultReachesTheTracksPanelAndTheCachedRecordKeepsItsGridAgainstAnOlderAnswer)
{
    const std::string key = "00000000000000aa-100";
    auto fresh = track ("/music/fresh.wav", 99.0);
    fresh.key = key;
    control->takeTrackResult (fresh);
    EXPECT_EQ (control->trackResults().at (fresh.path).bpm, 99.0) << "no record read yet: taken whole";

    // The record read meanwhile counts its cues from the first beat: a
    // result counting from the song's start renumbers it.
    auto& user = users[key];
    // The record has the same tempo as the answer that follows but the lower numbering, 1 against
    // 2. Only the numbering can therefore be what changes.
    user.bpm = 125.0;
    user.firstDownbeatSec = 0.25;
    user.numbering = 1;
    auto renumbered = track ("/music/song.wav", 125.0);
    renumbered.key = key;
    renumbered.user = user;
    renumbered.user.numbering = 2;
    control->takeTrackResult (renumbered);
    EXPECT_EQ (users[key].numbering, 2);

    // The musician moved the grid after the next job ran: its grid is not taken.
    auto older = track ("/music/song.wav", 110.0);
    // This answer's own user part is left unset while the cached record says 125, which is how it
    // is known to predate the edit. Its 110 is refused, yet its length of 222 seconds is still
    // taken.
    older.key = key;
    older.seconds = 222.0;
    const LogMark mark;
    control->takeTrackResult (older);
    const auto& kept = control->trackResults().at (older.path);
    EXPECT_EQ (kept.bpm, 125.0);
    EXPECT_EQ (kept.seconds, 222.0);
    EXPECT_TRUE (mark.has ("track: an answer for an older GRID edit, its grid not taken"));
    EXPECT_EQ (songsShown, (std::vector<std::string> { "/music/fresh.wav", "/music/song.wav" }))
        << "the older answer stops before the panel";
}

// Thirty rows against a batch of 25: the first 25 answers cause one store, and the other five wait
// until the counts arrive.
TEST_F (PassesControllerTest, TaughtRowsAreStoredTwentyFiveAtATimeAndTheRestWithTheTotals)
{
    std::vector<SampleTags> rows;
    for (int i = 0; i < 30; ++i)
    {
        SampleTags row;
        row.path = "/music/s" + std::to_string (i) + ".wav";
        rows.push_back (row);
    }
    // The rows go in without a tempo, so each answer of 128 changes its row and counts towards the
    // batch.
    ground.library.put (rows);
    for (int i = 0; i < 25; ++i)
        control->takeTrackResult (track (rows[(size_t) i].path, 128.0));
    EXPECT_EQ (stored, 1) << "the 25th changed row stores the batch";
    EXPECT_EQ (ground.library.find ("/music/s24.wav")->bpm.value, std::optional<int> (128));

    for (int i = 25; i < 30; ++i)
        control->takeTrackResult (track (rows[(size_t) i].path, 128.0));
    EXPECT_EQ (stored, 1);
    // Row 29 is among the five still waiting, so the library does not show its tempo yet even
    // though the controller has taken the answer.
    EXPECT_FALSE (ground.library.find ("/music/s29.wav")->bpm.value.has_value());
    // Empty counts are enough: their arrival stores the remainder, whatever numbers they hold.
    control->takeTrackCounts ({});
    EXPECT_EQ (stored, 2);
    EXPECT_EQ (ground.library.find ("/music/s29.wav")->bpm.value, std::optional<int> (128));
    EXPECT_EQ (ground.library.find ("/music/s29.wav")->bpm.source, TagSource::audio);

    // Nothing waiting: nothing stored, the lists left alone.
    control->flushLibraryRows();
    EXPECT_EQ (stored, 2);
}

TEST_F (PassesControllerTest, TheFeedingIsDecidedOnlyOnceTheHostLetsGoOfTheInputs)
{
    // No value is given for the variable, so the pass follows its default, which the end of this
    // test shows to be on.
    const kobu::test::ScopedEnv on ("KOBU_TRACK_PASS", nullptr);
    host.owned = true;
    // 300 polls are well past the 96 that settle the matter in the next test, so only the held
    // inputs can be keeping it open.
    for (int i = 0; i < 300; ++i)
        control->pollTrackPass();
    EXPECT_FALSE (control->trackPassIsDecided());
    control->queueTrackFolder (folder, true);
    EXPECT_FALSE (control->trackPassIsOn()) << "nothing is fed while the pass is off";

    const LogMark mark;
    host.owned = false;
    // A single poll is enough after the release: the wait was already served while the host held
    // the inputs.
    control->pollTrackPass();
    EXPECT_TRUE (control->trackPassIsDecided());
    EXPECT_TRUE (control->trackPassIsOn());
    EXPECT_TRUE (mark.has ("tracks: reading 0 library folders for songs"));
}

TEST_F (PassesControllerTest, SwitchedOffTheFeedingIsDecidedOffAfterFourSeconds)
{
    const kobu::test::ScopedEnv off ("KOBU_TRACK_PASS", "Off");
    // The decision falls on the 96th poll, so the loop stops one short. Four seconds over 96 polls
    // makes 24 polls a second.
    for (int i = 0; i < 95; ++i)
        control->pollTrackPass();
    EXPECT_FALSE (control->trackPassIsDecided());
    control->pollTrackPass();
    EXPECT_TRUE (control->trackPassIsDecided());
    EXPECT_FALSE (control->trackPassIsOn());
}

TEST_F (PassesControllerTest, AHeardBatchReachesTheListsAndIsDroppedOnceTheControllerIsGone)
{
    ground.library.put (std::vector<SampleTags> { pitchedLoop ("/s/keys.wav") });
    control->setUpHearPass (false, true);
    // The pass starts on the 120th poll; 119 must leave it idle.
    for (int i = 0; i < 119; ++i)
        control->pollHearing();
    EXPECT_FALSE (control->getHearPass().running());
    control->pollHearing();
    ASSERT_TRUE (control->getHearPass().running());
    // The answer comes back through the message queue, so the test has to run that queue until the
    // count moves.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return heard > 0; }));
    EXPECT_EQ (ground.library.find ("/s/keys.wav")->heard, 1);
    EXPECT_EQ (control->lastHearReport().done, 1);
    EXPECT_EQ (control->lastHearReport().total, 1);

    // A second row heard by a controller destroyed while it runs: its
    // answer finds nobody, and nothing is told.
    heard = 0;
    ground.library.put (std::vector<SampleTags> { pitchedLoop ("/s/pad.wav") });
    // The first run must be over before polling begins again; otherwise the running check below
    // could be met by the old run instead of a new one.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! control->getHearPass().running(); }));
    for (int i = 0; i < 120; ++i)
        control->pollHearing();
    ASSERT_TRUE (control->getHearPass().running());
    control.reset();
    // Runs the message queue for 300 ms so that an answer already on its way would be handed over
    // now and show up in the count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (heard, 0);
}

TEST_F (PassesControllerTest, SwitchedOffTheHearPassNeverStarts)
{
    ground.library.put (std::vector<SampleTags> { pitchedLoop ("/s/keys.wav") });
    control->setUpHearPass (true, true);
    EXPECT_TRUE (control->hearingOff());
    // Four times the 120 polls after which the pass starts when it is switched on.
    for (int i = 0; i < 480; ++i)
        control->pollHearing();
    EXPECT_FALSE (control->getHearPass().running());
}
} // namespace
