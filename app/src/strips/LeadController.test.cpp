// The MASTER strip and the band that follows it without a window: a rig
// that renders nothing, the players' and sounds' shared ground, the passes
// with a fake listener and the decks over them, eight strip rows and a
// master bar built alone, the song options with their chord screen, and a
// port that counts what the window is asked and records, in order, what it
// is told to show after a project is applied.

#include "strips/LeadController.h"

#include "look/Theme.h"
#include "strips/SongOptionsTesting.h"

#include "kobu/Diagnostics.h"
#include "kobu/analysis/ApplyGroove.h"

#include <gtest/gtest.h>

using kobu::test::LogMark;

namespace
{
// Counted from 0, as are the player indexes in these tests; the log lines count from 1, hence
// "player 5".
constexpr int kBass = 4; // player 5, on the Bass shelf

/** A two-second line whose file is nowhere on disk: it has no file key, so
    it is heard afresh and no hearing is stored. */
std::shared_ptr<const kobu::SampleData> line (const std::string& path)
{
    // 44100 frames at 22050 Hz make the two seconds, and the one buffer serves both channels.
    std::vector<float> frames (44100, 0.1f);
    return std::make_shared<const kobu::SampleData> ("line", path, frames, frames, 22050.0f);
}

// The port's lambdas capture the fixture and read pressPending, chordTargets and the strip rows
// when they are called, so a test can change these after the controller is built. Only three port
// calls write to shown (edit window, strip sample, master effects), which makes it a record of
// their order.
class LeadControllerTest : public kobu::test::SongOptionsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first: makeLead hands the controller references to the host,
        // decks and song options that it sets up.
        SongOptionsFixture::SetUp();
        // Both lambdas look lead up when they run, so they can be set before makeLead has built
        // it, but must not be called until then.
        songOptions->followMaster = [this] { lead->followMaster(); };
        songOptions->showMasterOnStrips = [this] { lead->showMasterOnStrips(); };
        makeLead();
    }

    void makeLead()
    {
        kobu::ui::LeadController::Port port;
        port.refreshRow = [this] (int row) { rows[(size_t) row]->refresh(); };
        port.markMaster = [this] (int row, bool master) { rows[(size_t) row]->setMaster (master); };
        port.markEditMaster = [] (bool) {};
        port.bar = kobu::ui::barKeyOf (decks->masterBar);
        port.describeChordScreen = [this] { return decks->masterBar->chordScreen().describe(); };
        // A steady 0 means the written root and the bar's key count as equal, so no test here sees
        // the band shifted between them.
        port.keyOffset = [] { return 0; };
        port.pressPending = [this] { return pressPending; };
        port.chordTargetsRegistered = [this] { return chordTargets; };
        port.registerChordTargets = [this] { ++chordRegistrations; };
        port.closeEditWindow = [this] { shown.push_back ("edit window closed"); };
        // Only the row and the name are recorded, for example "row 0 p9"; the sample and the
        // failed flag are left out of the comparison.
        port.showStripSample = [this] (int slot, std::shared_ptr<const kobu::SampleData>, const juce::String& name,
                                       bool) { shown.push_back ("row " + std::to_string (slot) + " " + name.toStdString()); };
        port.refreshMasterFx = [this] { shown.push_back ("master effects"); };
        lead = std::make_unique<kobu::ui::LeadController> (host, players, soundsGround.blocks, ground.build,
            ground.sheet, soundsGround.band, ground.control, *soundsControl, *decks->control, *decks->passes,
            *songOptions->control, ground.library, ground.maps, ground.grooves, createSettings, ground.focus,
            std::move (port));
    }

    void TearDown() override
    {
        // The controller goes before the base fixture because it holds references into what the
        // fixture owns.
        lead.reset();
        SongOptionsFixture::TearDown();
    }

    kobu::PlayerState& strip (int player) { return host.engine.strip (player); }
    float pitch (int player) { return strip (player).pitchSemitones.value.load(); }
    bool shownAsMaster (int row) { return rows[(size_t) row]->controlRow().isMaster; }

    kobu::ui::CreateSettings createSettings;
    std::unique_ptr<kobu::ui::LeadController> lead;

    /** A groove of the given swing over two bars, as the hear pass measures one. */
    static kobu::groove::Groove measured (int swing, int bars = 2)
    {
        // The memo and a project's band groove both take grooves from here, so two made with the
        // same swing and bars carry the same values. Passing 0 bars makes one that cannot be
        // matched to a strip.
        auto groove = kobu::groove::swingGroove (swing);
        groove.bpm = 120.0;
        groove.bars = bars;
        groove.confidence = 0.9;
        return groove;
    }

    /** Gives the player a loop whose measured groove the memo already holds. */
    void loopWithGroove (int player, const std::string& path, const kobu::groove::Groove& groove)
    {
        players[(size_t) player].path = path;
        // The record's path and the memo's key have to be the same string, since the path is what
        // leads from a player to its groove. The loader hands over the ready groove, so no file is
        // opened.
        ground.grooves.get (path, [&] (const std::string&) { return std::make_shared<const kobu::groove::Groove> (groove); });
    }

    bool pressPending = false;
    bool chordTargets = false;
    int chordRegistrations = 0;
    std::vector<std::string> shown;
};

TEST_F (LeadControllerTest, TheMasterIsMarkedOnItsShownRowAndReleasedByChoosingItAgain)
{
    // A SYNTH is read from its notes, so the master is known at once and the listener plays no
    // part in this test.
    strip (kBass).mode.store (kobu::ModeSynth);
    LogMark log;
    lead->setMaster (kBass);
    ASSERT_EQ (blocks().master.slot, kBass);
    EXPECT_TRUE (log.has ("master: player 5 is the master (read from its notes)"));
    // The first screen is shown, where row and player index are the same; the loop also proves
    // that no other row is marked.
    for (int row = 0; row < kobu::ui::Focus::kRows; ++row)
        EXPECT_EQ (shownAsMaster (row), row == kBass) << "row " << row;
    EXPECT_EQ (decks->masterBar->chordScreen().highlightColour, theme::stripHues[(size_t) kBass])
        << "the chord screen shows the new master's colour";
    EXPECT_EQ (chordRegistrations, 0) << "no chord targets to register again";

    // On the second screen the master's row is not shown.
    ground.focus.screen = 1;
    chordTargets = true;
    lead->showMasterOnStrips();
    for (int row = 0; row < kobu::ui::Focus::kRows; ++row)
        EXPECT_FALSE (shownAsMaster (row)) << "row " << row;
    // Exactly one call: the count stood at 0 while chordTargets was false and rises once it is
    // true.
    EXPECT_EQ (chordRegistrations, 1) << "registered targets follow the screen";
    ground.focus.screen = 0;

    // Four spans stand in for a progression, so that a release which cleared the MCP would show as
    // a changed size.
    blocks().mcp.track.spans.resize (4);
    LogMark released;
    // The same call that chose the player now releases it, because it already leads.
    lead->setMaster (kBass);
    EXPECT_EQ (blocks().master.slot, -1);
    EXPECT_EQ (blocks().mcp.track.spans.size(), 4u) << "the MCP stays";
    EXPECT_FALSE (shownAsMaster (kBass));
    EXPECT_TRUE (released.has ("master: player 5 no longer leads; the MCP stays"));

    // A KIT and a player out of range are refused and change nothing.
    strip (kBass).mode.store (kobu::ModeKit);
    // Taken after the release, which may move the generation itself, so the comparison below
    // covers only the two refused calls.
    const int generation = build().masterHearingGeneration;
    LogMark refused;
    lead->setMaster (kBass);
    // 24 is the first index out of range, the players being 0 to 23.
    lead->setMaster (24);
    EXPECT_EQ (blocks().master.slot, -1);
    EXPECT_EQ (build().masterHearingGeneration, generation);
    EXPECT_TRUE (refused.has ("master: refused player 5 -- MASTER unavailable: drums have no chords"));
}

TEST_F (LeadControllerTest, AKeyMovesThePitchedStripsTheShortestWayAndLeavesDrumsAndKits)
{
    const struct
    {
        const char* what;
        int player;
        kobu::PlayMode mode;
        float start, expected;
    } cases[] = {
        { "a bass line up a tone", kBass, kobu::ModeLoop, 0.0f, 2.0f },
        { "a detuned line keeps its detune", 5, kobu::ModeSynth, 12.3f, 14.3f },
        { "a drum shelf stays", 1, kobu::ModeLoop, 0.5f, 0.5f },
        { "a KIT stays", 6, kobu::ModeKit, 3.0f, 3.0f },
    };
    // The four strips are all set before the single retune, so one call has to tell them apart.
    for (const auto& c : cases)
    {
        strip (c.player).mode.store (c.mode);
        strip (c.player).pitchSemitones.value.store (c.start);
    }
    lead->retuneToKey (11, 1); // B to C#: two up, not ten down
    for (const auto& c : cases)
        EXPECT_NEAR (pitch (c.player), c.expected, 1e-4) << c.what;
    EXPECT_EQ (lead->lastRetune(), std::make_pair (11, 1));

    lead->retuneToKey (1, 1); // the same tonic: nothing moves
    for (const auto& c : cases)
        EXPECT_NEAR (pitch (c.player), c.expected, 1e-4) << c.what;
    // The pair is recorded even when the two tonics are equal and no strip moves.
    EXPECT_EQ (lead->lastRetune(), std::make_pair (1, 1));
}

// The test compares two numbers: progressionGeneration counts the MCPs, and cellsStamp holds the
// generation the cells were last rendered for. While they differ, followMaster has rendering to
// do, and only the pending press holds it back.
TEST_F (LeadControllerTest, WhileAScenePressHoldsThePlayersTheBandIsNotTouched)
{
    strip (kBass).mode.store (kobu::ModeSynth);
    lead->setMaster (kBass);
    build().progressionGeneration += 1; // a new MCP the cells have not seen
    // Read after the generation went up, so it is the stamp of the older MCP and the first
    // followMaster has a reason to change it.
    const int stamp = build().cellsStamp;
    pressPending = true;
    lead->followMaster();
    EXPECT_EQ (build().cellsStamp, stamp) << "the press's players are its own";
    pressPending = false;
    lead->followMaster();
    EXPECT_EQ (build().cellsStamp, build().progressionGeneration) << "the cells are rendered over the new MCP";
}

// A LOOP is heard away from the message thread and its answer lands through the message loop. The
// first half lets an answer land; the second destroys the controller while the listener is held,
// then lets the answer come.
TEST_F (LeadControllerTest, AHearingLandsWhileTheControllerLivesAndIsDroppedOnceItWent)
{
    ground.control.loadStrip (kBass, juce::String ("/nowhere/bass line.wav"), false, line ("/nowhere/bass line.wav"));
    strip (kBass).mode.store (kobu::ModeLoop);
    LogMark log;
    lead->setMaster (kBass);
    // The answer can land only once messages are dispatched, so listening still holds here however
    // quick the listener was.
    ASSERT_TRUE (build().listening);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return build().masterHearing.has_value(); }));
    EXPECT_FALSE (build().listening);
    EXPECT_TRUE (log.has ("master: player 5 heard"));

    // Asked afresh with the listener held, then the controller goes.
    ear->hold = true;
    // The listener is held before this second request, so the answer cannot come before the
    // controller is gone.
    lead->listenToMaster (true);
    ASSERT_TRUE (build().listening);
    // The first run came from setMaster; waiting for the second makes sure the listener is at work
    // when the controller goes.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ear->runs.load() == 2; }));
    lead.reset();
    LogMark late;
    ear->hold = false;
    // This line in the log shows that the listener has finished. The 20 turns of 5 ms after it,
    // about 100 ms, give an answer still in the queue the chance to be delivered.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return late.has ("master: heard player 5 in"); }));
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Landing would clear this flag, so it stays up. The second request had already forgotten the
    // first hearing, so the empty hearing below also shows that nothing landed.
    EXPECT_TRUE (build().listening) << "the answer found no controller to land in";
    EXPECT_FALSE (build().masterHearing.has_value());
}

// A strip's pitch can come from three places, and each is given its own value: 0.25 on the live
// strip, half the player index from the key move, and the chosen option's pick. The captured
// number therefore tells which source won.
TEST_F (LeadControllerTest, ACaptureCarriesTheKeyMovesPitchesAndTheRepickedStripsPicks)
{
    decks->masterBar->showKey (7, kobu::ui::scaleNameOf (1));
    decks->masterBar->setKeyAuto (true);
    lead->writtenRoot() = 4;
    // Set directly and not through setMaster, so no listening starts and no band follows; the
    // capture needs only the slot.
    blocks().master.slot = kBass;
    for (int p = 0; p < kobu::ui::Players::kPlayers; ++p)
    {
        strip (p).pitchSemitones.value.store (0.25f);
        // Player index 2 gets 1.0 and index 7 gets 3.5, the values the table expects after a key
        // move.
        build().keyPitches[(size_t) p] = 0.5f * (float) p;
    }
    // The chosen option re-picked player 7 and has no pick for player 8.
    blocks().mcp.chosen = 1;
    blocks().mcp.loopPick.assign (2, std::vector<kobu::SessionData::LoopPick> ((size_t) kobu::ui::Players::kPlayers));
    blocks().mcp.loopPick[1][6] = { "/picks/seven.wav", -3.0f };
    // The 5.0 must not turn up in a capture: this player falls back to 3.5 after a key move and to
    // 0.25 without one.
    blocks().mcp.loopPick[1][7] = { "", 5.0f };
    // The indexes are from 0, so 6 and 7 are players 7 and 8. 30 is beyond the last player, and
    // the capture has to pass over it.
    build().repickedStrips = { 6, 7, 30 };

    const struct
    {
        const char* what;
        bool keyMoved;
        float plain, repicked, unpicked;
        bool masterPitchMode;
    } cases[] = {
        { "after a key move", true, 1.0f, -3.0f, 3.5f, false },
        { "without one", false, 0.25f, -3.0f, 0.25f, true },
    };
    for (const auto& c : cases)
    {
        build().keyPitchesSet = c.keyMoved;
        // Set in both cases, yet the master's pitchMode turns false only after a key move: the
        // flag counts only together with keyPitchesSet.
        build().turntableToStretch = true;
        // A fresh moment for each case, so what one capture wrote cannot carry over into the next.
        auto session = songOptions->moment();
        lead->capture (session);
        EXPECT_EQ (session.root, 7) << c.what;
        EXPECT_EQ (session.mode, 1) << c.what;
        EXPECT_FALSE (session.minor) << c.what;
        EXPECT_TRUE (session.keyAuto) << c.what;
        EXPECT_EQ (session.writtenRoot, 4) << c.what;
        EXPECT_FLOAT_EQ (session.players[2].pitchSemitones, c.plain) << c.what << ": a strip no pick moved";
        EXPECT_FLOAT_EQ (session.players[6].pitchSemitones, c.repicked) << c.what << ": the repicked strip";
        EXPECT_FLOAT_EQ (session.players[7].pitchSemitones, c.unpicked) << c.what << ": a repick of no loop";
        EXPECT_EQ (session.players[(size_t) kBass].pitchMode, c.masterPitchMode)
            << c.what << ": the master's turntable turned to stretch";
        EXPECT_TRUE (session.players[2].pitchMode) << c.what;
    }
}

TEST_F (LeadControllerTest, AnApplyForgetsTheOldProjectAndShowsTheShownScreenAgain)
{
    // What the old project left: a key move's pitches, repicks, loads by
    // hand, a hearing of its master and one still on its way.
    strip (kBass).mode.store (kobu::ModeSynth);
    lead->setMaster (kBass);
    // Kept so that an answer to this listen can be sent in after the project has changed.
    const unsigned oldHearing = (unsigned) build().masterHearingGeneration;
    build().keyPitchesSet = true;
    build().turntableToStretch = true;
    build().repickedStrips = { 3 };
    build().waitingMcpOption = 2;
    build().masterHearing = kobu::harmony::Hearing {};
    build().hearingKey = "old";
    build().listening = true;
    build().lastRetuneBar = 12;
    // One hand load on the first screen and one on the second, so clearing only the shown screen
    // would not be enough.
    players[2].handLoaded = true;
    players[9].handLoaded = true;
    const int progressions = build().progressionGeneration;
    for (int p = 0; p < kobu::ui::Players::kPlayers; ++p)
        players[(size_t) p].stripNames = "p" + juce::String (p + 1);
    // The second screen shows player indexes 8 to 15, so rows 0 to 7 must carry the names p9 to
    // p16.
    ground.focus.screen = 1;

    auto session = songOptions->moment();
    session.root = 9;
    session.mode = 0;
    session.keyAuto = true;
    // The new project has the same master as the old one. The late hearing below therefore cannot
    // be turned away for its player, only for its listen generation.
    session.master.slot = kBass;
    session.mcp = kobu::test::threeOptions();
    session.mcp.chosen = 2;
    lead->apply (session);

    EXPECT_FALSE (build().keyPitchesSet);
    EXPECT_FALSE (build().turntableToStretch);
    EXPECT_TRUE (build().repickedStrips.empty());
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_FALSE (build().masterHearing.has_value());
    EXPECT_TRUE (build().hearingKey.empty());
    EXPECT_FALSE (build().listening);
    EXPECT_EQ (build().lastRetuneBar, -1);
    EXPECT_EQ (build().progressionGeneration, progressions + 1) << "a new MCP";
    for (int p = 0; p < kobu::ui::Players::kPlayers; ++p)
        EXPECT_FALSE (players[(size_t) p].handLoaded) << "player " << p + 1;
    EXPECT_EQ (decks->masterBar->key(), 9);
    EXPECT_EQ (decks->masterBar->scale(), 0);
    EXPECT_TRUE (decks->masterBar->keyAutoOn());
    EXPECT_EQ (blocks().master.slot, kBass);
    EXPECT_EQ (blocks().mcp.chosen, 2);
    EXPECT_EQ (blocks().mcp.options.size(), 3u);

    // The old master's hearing lands late, on the same player: dropped.
    lead->landHearing (kBass, oldHearing, kobu::harmony::Hearing {}, false);
    EXPECT_FALSE (build().masterHearing.has_value());

    const std::vector<std::string> expected { "edit window closed", "row 0 p9", "row 1 p10", "row 2 p11", "row 3 p12",
        "row 4 p13", "row 5 p14", "row 6 p15", "row 7 p16", "master effects" };
    EXPECT_EQ (shown, expected) << "the rows of the shown screen, after the edit window went";
    ground.focus.screen = 0;
}

// The project stores the band's groove but not which strip it came from, so apply finds the top
// loop by comparing the groove with those the memo holds for the players' paths.
TEST_F (LeadControllerTest, AnAppliedBandGrooveFindsTheFirstStripThatPlaysItsLoop)
{
    const auto straight = measured (50), swung = measured (62), barless = measured (58, 0);
    loopWithGroove (3, "/loops/straight.wav", straight);
    loopWithGroove (6, "/loops/swung.wav", swung);
    // The same groove under a second path: index 6 and index 9 both match, and the lower one is
    // taken.
    loopWithGroove (9, "/loops/swung again.wav", swung);
    // This strip's groove equals the band groove of the barless case, so the -1 there comes from
    // the bar count and not from a failed match.
    loopWithGroove (12, "/loops/barless.wav", barless);

    const struct
    {
        const char* what;
        std::optional<kobu::groove::Groove> band;
        int topLoop;
    } cases[] = {
        { "the first of two strips with the groove", swung, 6 },
        { "another strip's groove", straight, 3 },
        { "a groove no strip plays", measured (54), -1 },
        { "a groove of no bars", barless, -1 },
        { "no band groove", std::nullopt, -1 },
    };
    for (const auto& c : cases)
    {
        // No case expects 5, so a top loop left over from before the apply would be noticed.
        blocks().topLoop = 5;
        auto session = songOptions->moment();
        session.bandGroove = c.band;
        lead->apply (session);
        EXPECT_EQ (blocks().topLoop, c.topLoop) << c.what;
        // The band's groove is kept whether or not a strip plays it; only topLoop depends on the
        // match.
        EXPECT_EQ (blocks().bandGroove.has_value(), c.band.has_value()) << c.what;
    }
}

// -1 stands for no written root and lets the key's root take over. 0 is a real root, C, so the
// last case fails if 0 is treated as none.
TEST_F (LeadControllerTest, TheWrittenRootIsTheFilesOrElseTheKeysRoot)
{
    const struct
    {
        const char* what;
        int written, root, expected;
    } cases[] = {
        { "a file of no written root", -1, 7, 7 },
        { "a written root beside the key", 3, 7, 3 },
        { "a written root of C", 0, 7, 0 },
    };
    for (const auto& c : cases)
    {
        // 11 is in no row of the table, so a value that apply left alone cannot pass.
        lead->writtenRoot() = 11;
        auto session = songOptions->moment();
        session.root = c.root;
        session.writtenRoot = c.written;
        lead->apply (session);
        EXPECT_EQ (lead->writtenRoot(), c.expected) << c.what;
        // An empty session and not a moment, so both roots read back below were put there by
        // capture itself.
        kobu::SessionData back;
        lead->capture (back);
        EXPECT_EQ (back.writtenRoot, c.expected) << c.what << ", captured again";
        // The bar's key stays 7 while the written root is 3 or 0: the two are stored apart.
        EXPECT_EQ (back.root, c.root) << c.what;
    }
}
} // namespace
