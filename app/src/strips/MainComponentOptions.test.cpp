// The progression options of the MCP: the plan's list with the table's
// choices, installing a list, stepping through it (waiting for the armed
// scene), the master's own choice, and the block in the project file.

#include "passes/HearingTesting.h"
#include "project/MainComponentTesting.h"
#include "project/ProjectFile.h"
#include "strips/MasterProgression.h"
#include "strips/TrackBuildTesting.h"

#include "kobu/LaunchOption.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/library/KeyRelations.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using kobu::test::LogMark;
using Mcp = kobu::SessionData::Mcp;

kobu::harmony::ChordTrack track (std::vector<std::pair<int, const char*>> chords, int tonic, int minor)
{
    kobu::harmony::ChordTrack t;
    for (const auto& [root, quality] : chords)
    {
        t.spans.push_back ({ t.beats, 4.0, root, quality, -1 });
        t.beats += 4.0;
    }
    t.key = { tonic, minor, 1.0f, 3 };
    return t;
}

kobu::SessionData::McpOption option (const char* id, const char* name, kobu::harmony::ChordTrack chords)
{
    kobu::SessionData::McpOption o;
    o.id = id;
    o.name = name;
    o.track = std::move (chords);
    o.fit = 1.0f;
    return o;
}

/** Three options over C major: C G, F C, Am G. */
Mcp threeOptions()
{
    Mcp block;
    block.source = 2;
    block.options = { option ("one", "ONE", track ({ { 0, "M" }, { 7, "M" } }, 0, 0)),
                      option ("two", "TWO", track ({ { 5, "M" }, { 0, "M" } }, 0, 0)),
                      option ("three", "THREE", track ({ { 9, "m" }, { 7, "M" } }, 0, 0)) };
    return block;
}

class OptionsTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        main->setMasterListenModelForTests (kobu::test::fakeModelMaker (ear));
        main->getMasterBar().showKey (0, "major"); // the written root: chords shown as written
    }
    Mcp& mcp() { return main->projectBlocks().mcp; }
    kobu::ui::BuildState& build() { return main->buildState(); }
    void block()
    {
        rig.prepareForDevice (48000.0, 512, 0, 0, "test");
        std::vector<float> l (512), r (512);
        rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
    }
    std::shared_ptr<kobu::test::FakeEar> ear = std::make_shared<kobu::test::FakeEar>();
};

TEST_F (OptionsTest, InstallingAListReplacesTheBlockAndLogsWhatPlaysInTheKeyThatSounds)
{
    LogMark nothing;
    main->setProgressionOptions ({}, "nothing");
    EXPECT_TRUE (mcp().options.empty());
    EXPECT_TRUE (nothing.lines().isEmpty());

    main->getMasterBar().showKey (9, "major"); // nine above the written root: shown three lower
    auto list = threeOptions();
    list.chosen = 7;
    build().waitingMcpOption = 1;
    const int generation = build().progressionGeneration;
    LogMark log;
    main->setProgressionOptions (list, "a reason");
    EXPECT_EQ (mcp().chosen, 2) << "clamped to the list";
    EXPECT_TRUE (kobu::harmony::sameProgression (mcp().track, list.options[2].track));
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_EQ (build().progressionGeneration, generation + 1);
    EXPECT_TRUE (log.lines().contains (
        "mcp: B (fitted to the leader's line), 3 options -- a reason -- [ONE | TWO | THREE] -- plays F#m(4) E(4)"))
        << log.lines().joinIntoString ("\n");

    // An empty list later leaves the options in force.
    main->setProgressionOptions ({}, "nothing");
    EXPECT_EQ (mcp().options.size(), 3u);

    EXPECT_STREQ (MainComponent::sourceName (1), "A (the chord loop, locked)");
    EXPECT_STREQ (MainComponent::sourceName (3), "C (the library, the producer's pick first)");
    EXPECT_STREQ (MainComponent::sourceName (7), "none");
    auto text = track ({ { 2, "m7" }, { -1, "" } }, 2, 1);
    text.spans[1].beats = 1.5;
    EXPECT_EQ (MainComponent::chordsText (text, 0), " Dm7(4) N.C.(1.5)");
    EXPECT_EQ (MainComponent::chordsText ({}, 3), "");
}

TEST_F (OptionsTest, StepsStopAtTheEndsAndApplyAtOnceOrOnTheLaunchBar)
{
    auto single = threeOptions();
    single.options.resize (1);
    main->setProgressionOptions (single, "one");
    LogMark none;
    main->stepProgressionOption (1);
    main->stepProgressionOption (-1);
    EXPECT_TRUE (none.lines().isEmpty());

    main->setProgressionOptions (threeOptions(), "three");
    LogMark first;
    main->stepProgressionOption (-1);
    EXPECT_TRUE (first.lines().isEmpty()) << "< on the first option";
    const int generation = build().progressionGeneration;
    main->stepProgressionOption (1);
    EXPECT_EQ (mcp().chosen, 1);
    EXPECT_TRUE (kobu::harmony::sameProgression (mcp().track, mcp().options[1].track));
    EXPECT_EQ (build().progressionGeneration, generation + 1);
    EXPECT_TRUE (first.lines().contains ("mcp: option 2 of 3 (the > arrow) -- TWO -- F(4) C(4) -- at once"))
        << first.lines().joinIntoString ("\n");

    rig.transport.prepare (48000.0);
    rig.transport.setTempo (120.0);
    rig.transport.setPlaying (true);
    rig.transport.takePendingTempo();
    const auto bar = rig.transport.launchBar (rig.transport.getPosition());
    LogMark playing;
    main->stepProgressionOption (1);
    EXPECT_TRUE (playing.lines().contains ("mcp: option 3 of 3 (the > arrow) -- THREE -- Am(4) G(4) -- on bar "
                                           + juce::String (bar)))
        << playing.lines().joinIntoString ("\n");
    LogMark last;
    main->stepProgressionOption (1);
    EXPECT_TRUE (last.lines().isEmpty()) << "> on the last option";
    EXPECT_EQ (mcp().chosen, 2);
}

TEST_F (OptionsTest, AnOptionThatChangesAStripWaitsForTheArmedScene)
{
    auto list = threeOptions();
    // Option 2 puts another loop on player 3; option 3 changes no strip.
    list.loopPick.resize (3);
    list.loopPick[1].resize (3);
    list.loopPick[1][2] = { "/loops/other.wav", 0.0f };
    main->setProgressionOptions (list, "picks");
    ASSERT_TRUE (rig.engine.pushOption (kobu::makeOption()));
    ASSERT_TRUE (rig.engine.optionQueued.load());

    LogMark log;
    main->stepProgressionOption (1);
    EXPECT_EQ (mcp().chosen, 0);
    EXPECT_EQ (build().waitingMcpOption, 1);
    EXPECT_EQ (log.lines(), juce::StringArray { "mcp: option 2 waits for the armed scene" });
    EXPECT_EQ (main->getMasterBar().chordScreen().progressionIndex, 1) << "the screen shows the one waiting";
    main->landRetune();
    EXPECT_EQ (build().waitingMcpOption, 1) << "the scene is still armed";

    block(); // the audio thread takes the snapshot
    ASSERT_FALSE (rig.engine.optionQueued.load());
    LogMark waited;
    main->landRetune();
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_EQ (mcp().chosen, 1);
    EXPECT_TRUE (waited.has ("mcp: option 2 of 3 (it waited) -- TWO --"));

    // A step while one waits starts from it; an option that changes no strip goes at once.
    main->setProgressionOptions (list, "again");
    ASSERT_TRUE (rig.engine.pushOption (kobu::makeOption()));
    main->stepProgressionOption (1);
    ASSERT_EQ (build().waitingMcpOption, 1);
    LogMark onward;
    main->stepProgressionOption (1);
    EXPECT_EQ (build().waitingMcpOption, -1);
    EXPECT_EQ (mcp().chosen, 2);
    EXPECT_TRUE (onward.has ("mcp: option 3 of 3 (the > arrow) -- THREE --"));
    block();
}

TEST_F (OptionsTest, APlansListPutsItsOwnChordsFirstAndTheTablesOtherChoicesAfter)
{
    auto plan = kobu::test::examplePlan();
    const auto scale = kobu::library::requestScale (plan.request);
    ASSERT_TRUE (scale.has_value());
    const auto table = kobu::harmony::libraryOptions ("", plan.progressionQuery, *scale, 5);
    ASSERT_GE (table.size(), 3u);

    // A row of the table: option 1 takes its name and the row is listed once.
    const auto& row = table[2];
    plan.progressionSource = "library " + row.id;
    plan.progressionId = row.id;
    auto block = MainComponent::optionsFromSheet (plan);
    EXPECT_EQ (block.source, 3);
    ASSERT_FALSE (block.options.empty());
    EXPECT_LE (block.options.size(), 5u);
    EXPECT_EQ (block.options[0].id, row.id);
    EXPECT_EQ (block.options[0].name, row.name);
    EXPECT_EQ (block.options[0].why, plan.progressionSource);
    EXPECT_EQ (std::count_if (block.options.begin(), block.options.end(), [&] (const auto& o) { return o.id == row.id; }), 1);
    EXPECT_TRUE (kobu::harmony::sameProgression (block.track, block.options[0].track));
    for (size_t i = 1; i < block.options.size(); ++i)
        EXPECT_EQ (block.options[i].track.key.tonic, block.options[0].track.key.tonic) << "the plan's key record";

    // The brief's own chords that a choice also plays: that choice is left out.
    plan = kobu::test::examplePlan();
    plan.progressionSource = "the brief";
    const auto tonic = kobu::ui::AiProducer::sheetKey (plan).tonic;
    plan.progression.clear();
    for (const auto& span : table[0].track.spans)
    {
        kobu::harmony::Chord c;
        c.root = ((span.root - tonic) % 12 + 12) % 12;
        c.quality = span.quality;
        c.beats = (int) span.beats;
        plan.progression.push_back (c);
    }
    block = MainComponent::optionsFromSheet (plan);
    ASSERT_FALSE (block.options.empty());
    EXPECT_EQ (block.options[0].id, "sheet");
    EXPECT_EQ (block.options[0].name, "THE BRIEF'S");
    if (kobu::harmony::sameProgression (block.options[0].track, table[0].track))
    {
        for (const auto& o : block.options)
            EXPECT_NE (o.id, table[0].id);
    }

    // A request that states no key: the plan's own option alone; no chords: no list.
    plan.request.root.reset();
    plan.request.scale.reset();
    EXPECT_EQ (MainComponent::optionsFromSheet (plan).options.size(), 1u);
    plan.progression.clear();
    EXPECT_TRUE (MainComponent::optionsFromSheet (plan).options.empty());
}

TEST_F (OptionsTest, AChordPartMasterMakesItsPartOnceAndNothingNewInstallsNothing)
{
    // A SYNTH playing chords: Am for two bars, then F.
    std::vector<kobu::Note> notes;
    for (const int p : { 57, 60, 64 })
        notes.push_back ({ 0.0, 8.0, p - 60, 0.8f });
    for (const int p : { 53, 57, 60 })
        notes.push_back ({ 8.0, 8.0, p - 60, 0.8f });
    rig.engine.strip (6).mode.store (kobu::ModeSynth);
    main->setPlayerNotes (6, notes);
    main->setMasterFromCreate (6, (int) kobu::library::Anchor::ChordProgression);
    ASSERT_EQ (mcp().options.size(), 1u);
    EXPECT_EQ (mcp().options[0].name, "THE PART");
    EXPECT_EQ (mcp().source, 2);
    EXPECT_EQ (main->projectBlocks().master.heardFrom, "notes:6");

    const int generation = build().progressionGeneration;
    LogMark log;
    main->chooseMasterProgression (true);
    main->listenToMaster (true);
    EXPECT_EQ (build().progressionGeneration, generation) << "the same list is not installed again";
    EXPECT_FALSE (log.has ("mcp: "));

    // Once options exist, a chord part makes none of its own.
    main->setProgressionOptions (threeOptions(), "other");
    main->listenToMaster (true);
    EXPECT_EQ (mcp().options.size(), 3u);
}

TEST_F (OptionsTest, AFakeHeardLineMasterOffersTheFakeTracks)
{
    build().fakeHearings = kobu::harmony::parseFakeHearing ("Am.F|C.G|Dm.Em");
    build().fakeVoicing = 1;
    rig.engine.strip (6).mode.store (kobu::ModeSynth);
    main->setMaster (6);
    ASSERT_EQ (mcp().options.size(), 3u);
    EXPECT_EQ (mcp().options[2].name, "FAKE 3");
    EXPECT_TRUE (kobu::readDiagnostics().contains ("mcp: B (fitted to the leader's line), 3 options -- the fake ears, "
                                                   "3 options -- [FAKE 1 | FAKE 2 | FAKE 3] -- plays Am(4) F(4)"));
    build().fakeHearings.clear();
    build().fakeVoicing.reset();
}

TEST_F (OptionsTest, AFullBlockSurvivesTheProjectFile)
{
    auto list = threeOptions();
    list.options[1].why = "because";
    list.chosen = 1;
    list.loopPick.resize (3);
    list.loopPick[2].resize (5);
    list.loopPick[2][4] = { "/loops/keys.wav", -2.0f };
    main->setProgressionOptions (list, "saved");
    const auto text = kobu::projectfile::projectJson (main->captureSession());
    kobu::SessionData read;
    juce::String error;
    ASSERT_TRUE (kobu::projectfile::parseProject (text, read, error)) << error;
    const auto& a = mcp();
    const auto& b = read.mcp;
    EXPECT_EQ (b.source, a.source);
    EXPECT_EQ (b.chosen, a.chosen);
    EXPECT_TRUE (kobu::ui::building::sameOptionList (a, b));
    EXPECT_TRUE (kobu::harmony::sameProgression (b.track, a.track));
    ASSERT_EQ (b.options.size(), 3u);
    EXPECT_EQ (b.options[1].why, "because");
    ASSERT_EQ (b.loopPick.size(), 3u);
    ASSERT_GE (b.loopPick[2].size(), 5u);
    EXPECT_EQ (b.loopPick[2][4].path, "/loops/keys.wav");
    EXPECT_FLOAT_EQ (b.loopPick[2][4].pitch, -2.0f);
}
} // namespace
