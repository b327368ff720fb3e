// The MASTER strip and the band that follows it without a window: a rig
// that renders nothing, the players' and sounds' shared ground, the passes
// with a fake listener and the decks over them, eight strip rows and a
// master bar built alone, the song options with their chord screen, and a
// port that counts what the window is asked.

#include "strips/LeadController.h"

#include "shell/Theme.h"
#include "strips/SongOptionsTesting.h"

#include "kobu/Diagnostics.h"

#include <gtest/gtest.h>

using kobu::test::LogMark;

namespace
{
constexpr int kBass = 4; // player 5, on the Bass shelf

/** A two-second line whose file is nowhere on disk: it has no file key, so
    it is heard afresh and no hearing is stored. */
std::shared_ptr<const kobu::SampleData> line (const std::string& path)
{
    std::vector<float> frames (44100, 0.1f);
    return std::make_shared<const kobu::SampleData> ("line", path, frames, frames, 22050.0f);
}

class LeadControllerTest : public kobu::test::SongOptionsFixture
{
protected:
    void SetUp() override
    {
        SongOptionsFixture::SetUp();
        songOptions->followMaster = [this] { lead->followMaster(); };
        songOptions->showMasterOnStrips = [this] { lead->showMasterOnStrips(); };
        makeLead();
    }

    void makeLead()
    {
        kobu::ui::LeadController::Port port;
        port.row = [this] (int row) { return decks->rows[(size_t) row].get(); };
        port.editWindow = [] { return (kobu::ui::EditWindow*) nullptr; };
        port.masterBar = [this] { return decks->masterBar.get(); };
        port.keyOffset = [] { return 0; };
        port.pressPending = [this] { return pressPending; };
        port.chordTargetsRegistered = [this] { return chordTargets; };
        port.registerChordTargets = [this] { ++chordRegistrations; };
        lead = std::make_unique<kobu::ui::LeadController> (host, players, soundsGround.blocks, ground.build,
            ground.sheet, soundsGround.band, ground.control, *soundsControl, *decks->control, *decks->passes,
            *songOptions->control, ground.library, ground.maps, createSettings, ground.focus, std::move (port));
    }

    void TearDown() override
    {
        lead.reset();
        SongOptionsFixture::TearDown();
    }

    kobu::PlayerState& strip (int player) { return host.engine.strip (player); }
    float pitch (int player) { return strip (player).pitchSemitones.value.load(); }
    bool shownAsMaster (int row) { return decks->rows[(size_t) row]->controlRow().isMaster; }

    kobu::ui::CreateSettings createSettings;
    std::unique_ptr<kobu::ui::LeadController> lead;

    bool pressPending = false;
    bool chordTargets = false;
    int chordRegistrations = 0;
};

TEST_F (LeadControllerTest, TheMasterIsMarkedOnItsShownRowAndReleasedByChoosingItAgain)
{
    strip (kBass).mode.store (kobu::ModeSynth);
    LogMark log;
    lead->setMaster (kBass);
    ASSERT_EQ (blocks().master.slot, kBass);
    EXPECT_TRUE (log.has ("master: player 5 is the master (read from its notes)"));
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
    EXPECT_EQ (chordRegistrations, 1) << "registered targets follow the screen";
    ground.focus.screen = 0;

    blocks().mcp.track.spans.resize (4);
    LogMark released;
    lead->setMaster (kBass);
    EXPECT_EQ (blocks().master.slot, -1);
    EXPECT_EQ (blocks().mcp.track.spans.size(), 4u) << "the MCP stays";
    EXPECT_FALSE (shownAsMaster (kBass));
    EXPECT_TRUE (released.has ("master: player 5 no longer leads; the MCP stays"));

    // A KIT and a player out of range are refused and change nothing.
    strip (kBass).mode.store (kobu::ModeKit);
    const int generation = build().masterHearingGeneration;
    LogMark refused;
    lead->setMaster (kBass);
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
    EXPECT_EQ (lead->lastRetune(), std::make_pair (1, 1));
}

TEST_F (LeadControllerTest, WhileAScenePressHoldsThePlayersTheBandIsNotTouched)
{
    strip (kBass).mode.store (kobu::ModeSynth);
    lead->setMaster (kBass);
    build().progressionGeneration += 1; // a new MCP the cells have not seen
    const int stamp = build().cellsStamp;
    pressPending = true;
    lead->followMaster();
    EXPECT_EQ (build().cellsStamp, stamp) << "the press's players are its own";
    pressPending = false;
    lead->followMaster();
    EXPECT_EQ (build().cellsStamp, build().progressionGeneration) << "the cells are rendered over the new MCP";
}

TEST_F (LeadControllerTest, AHearingLandsWhileTheControllerLivesAndIsDroppedOnceItWent)
{
    ground.control.loadStrip (kBass, juce::String ("/nowhere/bass line.wav"), false, line ("/nowhere/bass line.wav"));
    strip (kBass).mode.store (kobu::ModeLoop);
    LogMark log;
    lead->setMaster (kBass);
    ASSERT_TRUE (build().listening);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return build().masterHearing.has_value(); }));
    EXPECT_FALSE (build().listening);
    EXPECT_TRUE (log.has ("master: player 5 heard"));

    // Asked afresh with the listener held, then the controller goes.
    ear->hold = true;
    lead->listenToMaster (true);
    ASSERT_TRUE (build().listening);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ear->runs.load() == 2; }));
    lead.reset();
    LogMark late;
    ear->hold = false;
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return late.has ("master: heard player 5 in"); }));
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_TRUE (build().listening) << "the answer found no controller to land in";
    EXPECT_FALSE (build().masterHearing.has_value());
}
} // namespace
