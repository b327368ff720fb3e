#pragma once

// For tests only: the song options' controller built without a window over
// the players', sounds' and decks' grounds (eight strip rows, which show the
// decks, and the decks' master bar),
// with a producer of its own and a port that records what the window is
// asked: the song's launch state is the test's, the moment captured is one
// player per strip with its path and mode, and the build gate passes only
// the ground's build number. A fixture stands the grounds up on a rig that
// renders nothing, and three progression options make a list to step.

#include "common/UiTestKit.h"
#include "deck/DeckTesting.h"
#include "look/DelayedCalls.h"
#include "passes/HearingTesting.h"
#include "project/SoundsTesting.h"
#include "strips/DeckViews.h"
#include "strips/SongOptionsController.h"
#include "strips/StripComponent.h"

#include "kobu/AudioHost.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kobu::test
{
/** The chords, four beats each, in the key of that tonic (minor 1) or major. */
inline harmony::ChordTrack chordTrack (std::vector<std::pair<int, const char*>> chords, int tonic = 0, int minor = 0)
{
    harmony::ChordTrack t;
    for (const auto& [root, quality] : chords)
    {
        t.spans.push_back ({ t.beats, 4.0, root, quality, -1 });
        t.beats += 4.0;
    }
    t.key = { tonic, minor, 1.0f, 3 };
    return t;
}

inline SessionData::McpOption mcpOption (const char* id, const char* name, harmony::ChordTrack chords)
{
    SessionData::McpOption o;
    o.id = id;
    o.name = name;
    o.track = std::move (chords);
    o.fit = 1.0f;
    return o;
}

/** Three options over C major: C G, F C, Am G. */
inline SessionData::Mcp threeOptions()
{
    SessionData::Mcp block;
    block.source = 2;
    block.options = { mcpOption ("one", "ONE", chordTrack ({ { 0, "M" }, { 7, "M" } })),
                      mcpOption ("two", "TWO", chordTrack ({ { 5, "M" }, { 0, "M" } })),
                      mcpOption ("three", "THREE", chordTrack ({ { 9, "m" }, { 7, "M" } })) };
    return block;
}

/** Eight bare strip rows, as the shown screen's. */
using StripRows = std::vector<std::unique_ptr<ui::StripComponent>>;

inline StripRows stripRows()
{
    StripRows rows;
    for (int i = 0; i < ui::Focus::kRows; ++i)
        rows.push_back (std::make_unique<ui::StripComponent> (i));
    return rows;
}

struct SongOptionsGround
{
    SongOptionsGround (Rig& rigIn, ui::Players& playersIn, PlayersGround& groundIn, SoundsGround& soundsIn,
                       ui::SoundsController& soundsControl, DecksGround& decksIn, StripRows& rowsIn)
        : rig (rigIn), players (playersIn), ground (groundIn), sounds (soundsIn), decks (decksIn), rows (rowsIn),
          control (std::make_unique<ui::SongOptionsController> (rig, players, sounds.blocks, ground.build,
              ground.sheet, producer, sounds.band, soundsControl, *decks.passes, ground.grid, sounds.cache,
              ground.library, ground.maps, ground.focus, ground.status, port()))
    {
    }

    /** The moment as the window would capture it, as far as the options read it. */
    SessionData moment() const
    {
        SessionData session;
        session.players.resize ((size_t) ui::Players::kPlayers);
        for (int p = 0; p < ui::Players::kPlayers; ++p)
        {
            auto& player = session.players[(size_t) p];
            player.samplePath = players[(size_t) p].path.toStdString();
            player.mode = rig.engine.strip (p).mode.load();
            player.pitchSemitones = rig.engine.strip (p).pitchSemitones.value.load();
        }
        session.master = sounds.blocks.master;
        session.mcp = sounds.blocks.mcp;
        return session;
    }

    Rig& rig;
    ui::Players& players;
    PlayersGround& ground;
    SoundsGround& sounds;
    DecksGround& decks;
    StripRows& rows;
    ui::AiProducer producer;

    ui::SongOptionsController::SongLaunch launch;
    uint64_t buildNumber = 1;
    int slowTicks = 0;
    int follows = 0;
    int masterShown = 0;
    std::vector<std::pair<int, int64_t>> songSteps;
    /** The lead's own steps, when a test has one; else the counts above. */
    std::function<void()> followMaster, showMasterOnStrips;

    std::unique_ptr<ui::SongOptionsController> control;

private:
    ui::SongOptionsController::Port port()
    {
        ui::SongOptionsController::Port port;
        port.refreshRow = [this] (int row) { rows[(size_t) row]->refresh(); };
        port.bar = ui::barKeyOf (decks.masterBar);
        port.showChords = [this] (std::vector<ui::ChordEntry> chords, int index, int count, bool locked,
                                  const juce::String& loopName, juce::Colour colour) {
            decks.masterBar->chordScreen().showProgression (std::move (chords), index, count, locked, loopName, colour);
        };
        port.showOptions = [this] (int index, int count, const std::vector<bool>& ready, const juce::String& name) {
            decks.masterBar->chordScreen().showOptions (index, count, ready, name);
        };
        port.showSounding = [this] (int chord, bool waiting, bool lit) {
            decks.masterBar->chordScreen().showSounding (chord, waiting, lit);
        };
        port.keyOffset = [] { return 0; };
        port.launch = [this] { return launch; };
        port.armSongStep = [this] (int step, int64_t bar) { songSteps.emplace_back (step, bar); };
        port.showStripSample = [] (int, std::shared_ptr<const SampleData>, const juce::String&, bool) {};
        port.captureMoment = [this] { return moment(); };
        port.isCurrentBuild = [this] (uint64_t number, const char*) { return number == buildNumber; };
        port.buildNumber = [this] { return buildNumber; };
        port.slowTicks = [this] { return slowTicks; };
        port.followMaster = [this] {
            ++follows;
            if (followMaster)
                followMaster();
        };
        port.showMasterOnStrips = [this] {
            ++masterShown;
            if (showMasterOnStrips)
                showMasterOnStrips();
        };
        return port;
    }
};

/** The grounds beneath the song options and the lead, on a rig that renders
    nothing: the players' families as the window sets them (drums 0..3,
    pitched above), the sounds' controller in the master bar's key, the
    passes with a fake listener
    and the decks, and the song options over them. A test that builds more
    on them lets it go before TearDown. */
class SongOptionsFixture : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (int p = 0; p < ui::Players::kPlayers; ++p)
            players[(size_t) p].stripFamily = p % 8;
        // The band in the master bar's key; the rows and the mixer show nothing.
        ui::SoundsController::Port port;
        port.key = [this] { return decks->masterBar->key(); };
        port.scaleName = [this] { return decks->masterBar->scaleName().toStdString(); };
        port.writtenRoot = [this] { return writtenRoot; };
        port.instrumentName = [] (int) { return juce::String(); };
        port.refreshRow = [] (int) {};
        port.showKit = [] (int, const ui::PadInfo*, const SessionData::Player::Kit&) {};
        port.flashPad = [] (int, int) {};
        port.flashName = [] (int, const juce::String&) {};
        soundsControl = soundsGround.controller (asks, std::move (port));
        decks = std::make_unique<DecksGround> (host, players, ground, uiHost, fakeModelMaker (ear),
            [this] (ui::DeckController::Port& port) {
                ui::showDecksOn (port, [this] (int row) { return rows[(size_t) row].get(); },
                                 [] { return (ui::EditWindow*) nullptr; });
            });
        songOptions
            = std::make_unique<SongOptionsGround> (host, players, ground, soundsGround, *soundsControl, *decks, rows);
    }

    void TearDown() override
    {
        songOptions.reset();
        decks.reset();
        soundsControl.reset();
        UiTest::TearDown();
    }

    ui::BuildState& build() { return ground.build; }
    ui::ProjectBlocks& blocks() { return soundsGround.blocks; }

    AudioHost host;
    ui::Players players;
    ui::SoundRecords sounds;
    PlayersGround ground { host, players, folder };
    SoundsGround soundsGround { host, players, sounds, ground, [] { return 0; } };
    ui::Asks asks;
    ui::DelayedCalls delays;
    ui::Host uiHost = ui::systemHost (delays);
    /** The pitch class the band's pitches were set for. */
    int writtenRoot = 0;
    std::shared_ptr<FakeEar> ear = std::make_shared<FakeEar>();
    std::unique_ptr<ui::SoundsController> soundsControl;
    StripRows rows = stripRows();
    std::unique_ptr<DecksGround> decks;
    std::unique_ptr<SongOptionsGround> songOptions;
};
} // namespace kobu::test
