// The MASTER strip's start-up hooks: KOBU_MASTER chooses the master after
// construction, KOBU_MASTER_HEARING fakes what it is heard to play.

#include "hooks/StartupHooks.h"

#include "passes/HearingTesting.h"
#include "shell/MainComponentTesting.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
using kobu::test::LogMark;

// Feeds the hooks from a map instead of the real environment, with a fake listening model whose
// uses can be counted.
class MasterHooksTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        // Must come before the base set-up, so that a component built there already gets the fake.
        listenModel = kobu::test::fakeModelMaker (ear);
        MainComponentFixture::SetUp();
    }
    void run (std::map<std::string, juce::String> values)
    {
        // A name missing from the map reads as an unset variable, which is not the same as an
        // empty one. The lambda keeps its own copy of the map.
        StartupHooks::runFirstBlock (*main, kobu::hooks::Environment ([values] (const char* name) {
            const auto it = values.find (name);
            return it == values.end() ? std::nullopt : std::optional<juce::String> (it->second);
        }));
    }
    std::shared_ptr<kobu::test::FakeEar> ear = std::make_shared<kobu::test::FakeEar>();
};

TEST_F (MasterHooksTest, TheMasterHookChoosesAClampedPlayerAfterConstruction)
{
    // Covers a player above and below the range, text without a number, an empty voicing and a
    // label that holds a colon.
    const struct
    {
        const char* value;
        int player;
        std::optional<int> voicing;
        const char* label;
    } cases[] = {
        { "99:mono", 23, 1, "" },
        { "abc", 0, std::nullopt, "" },
        { "3:poly:night drive", 3, 2, "night drive" },
        { "5:stereo:a:b", 5, 2, "a:b" },
        { "-4::x", 0, std::nullopt, "x" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The old component goes before the new one is built, so two never share the rig. A new
        // one also starts without the last case's voicing.
        main.reset();
        main = std::make_unique<MainComponent> (rig, seams());
        rig.engine.strip (c.player).mode.store (kobu::ModeSynth);
        LogMark log;
        run ({ { "KOBU_MASTER", c.value } });
        // The hook has run, but its posted action has not.
        EXPECT_EQ (main->projectBlocks().master.slot, -1) << "not before construction has ended";
        // The voicing is written directly, so it can be checked before settling.
        EXPECT_EQ (main->builder().buildState().fakeVoicing, c.voicing);
        settle (50);
        EXPECT_EQ (main->projectBlocks().master.slot, c.player);
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        // The log counts players from 1: "3:poly:night drive" logs player 4.
        EXPECT_TRUE (log.lines().contains ("master hook: player " + juce::String (c.player + 1) + dot + c.label + dot
            + main->getMasterBar().chordScreen().describe()))
            << log.lines().joinIntoString ("\n");
        // The rig outlives the component, so the mode is put back for the next case.
        rig.engine.strip (c.player).mode.store (kobu::ModeLoop);
    }
}

TEST_F (MasterHooksTest, AFakeHearingStandsInForTheListener)
{
    // "|" parts the tracks and a trailing dot is accepted. An unreadable chord or an empty place
    // between dots leaves no tracks.
    const struct
    {
        const char* value;
        int tracks;
    } cases[] = { { "fake:Am.F.C.G", 1 }, { "Am.F|Dm7.G7.", 2 }, { "fake:Am.H", 0 }, { "Am..F", 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Keeps a count from the previous case from passing as this one's.
        main->builder().buildState().fakeHearings.clear();
        LogMark log;
        run ({ { "KOBU_MASTER_HEARING", c.value } });
        EXPECT_TRUE (log.lines().contains ("master hook: fake hearing, " + juce::String (c.tracks) + " track(s)"));
        EXPECT_EQ ((int) main->builder().buildState().fakeHearings.size(), c.tracks);
    }

    // A LOOP master whose file has no key is faked at once, never listened to.
    run ({ { "KOBU_MASTER_HEARING", "fake:Am.F.C.G" }, { "KOBU_MASTER", "4:mono" } });
    // Loaded after the hooks ran but before settling, so the strip has its sample when the posted
    // action chooses it.
    main->players().loadStrip (4, sounds.getChildFile ("gone.wav").getFullPathName(), false,
        kobu::test::toneSample (1.0, "gone.wav"));
    rig.engine.strip (4).mode.store (kobu::ModeLoop);
    settle (50);
    const auto& build = main->builder().buildState();
    ASSERT_EQ (main->projectBlocks().master.slot, 4);
    EXPECT_EQ (build.hearingKey, "fake");
    // Must stop the test when empty, as the next lines dereference it.
    ASSERT_TRUE (build.masterHearing.has_value());
    EXPECT_TRUE (build.masterHearing->tonal);
    EXPECT_EQ (build.masterHearing->voicing, 1) << "the hook's voicing";
    EXPECT_FALSE (build.listening);
    // Gives a late request time to show up before the count is read.
    settle (100);
    EXPECT_EQ (ear->made.load(), 0) << "no listener was ever asked";
}
} // namespace
