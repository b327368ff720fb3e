// The synth preset and kit start-up hooks, read from a table environment and
// run on the main component's simulated clock: what each one drives, when,
// and which items it skips.

#include "hooks/StartupHooks.h"

#include "shell/MainComponentTesting.h"

#include "kobu/harmony/KitPads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace
{
using kobu::test::LogMark;
using Kit = kobu::SessionData::Player::Kit;

// Feeds the hooks from a table and steps time by hand, so each test can look at the state one
// millisecond before an action is due and again when it is.
class SoundHooksTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        // The base sets up first and the clock's seam then replaces the delayed-call hook, so
        // later delays wait in the clock's pending list and not in real timers.
        MainComponentFixture::SetUp();
        uiHost.after = clock.seam();
    }
    void TearDown() override
    {
        // A test may leave a popup list open. Dismissal finishes through the message loop, so
        // messages are dispatched until no modal component is left, and only then does the base
        // tear down.
        juce::PopupMenu::dismissAllActiveMenus();
        kobu::test::dispatchUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        MainComponentFixture::TearDown();
    }
    void run (std::map<std::string, juce::String> values)
    {
        // The table is copied into the lambda, so the environment does not depend on the caller's
        // map. A name not in it reads as unset, which is what gives the hooks their defaults.
        StartupHooks::runFirstBlock (*main, kobu::hooks::Environment ([values] (const char* name) {
            const auto it = values.find (name);
            return it == values.end() ? std::nullopt : std::optional<juce::String> (it->second);
        }));
    }
    // Indexed by player, whereas the variables name columns. The tests use the same number for
    // both, relying on the focus the fixture starts with.
    kobu::PlayerState& player (int p) { return rig.engine.strip (p); }
    // Refusals and kit steps are reported as text in the master bar, so this is where the tests
    // read them.
    juce::String note() { return main->getMasterBar().noteText(); }

    kobu::test::SimulatedClock clock;
};

// ---- synth presets and pages ----------------------------------------------------------

TEST_F (SoundHooksTest, PresetsLoadAtOnceOrAfterTheSynthDelay)
{
    // The clock is never advanced here: with no synth delay set, the load has to happen within the
    // call. The spaces around REESE check the trimming.
    run ({ { "KOBU_SYNTH", "0:PAD,1: REESE " } });
    EXPECT_EQ (player (0).mode.load(), kobu::ModeSynth) << "during the call itself";
    EXPECT_EQ (player (0).synth.nameText(), "PAD");
    EXPECT_EQ (player (1).synth.nameText(), "REESE");

    // The player state lives in the rig and outlasts the component, so the modes are put back by
    // hand. Without that, the synth mode left by the first run would hide a load that came too
    // early or not at all.
    main.reset();
    for (int p : { 0, 1 })
        player (p).mode.store (kobu::ModeLoop);
    main = std::make_unique<MainComponent> (rig, seams());
    run ({ { "KOBU_SYNTH", "0:PAD,1:REESE" }, { "KOBU_SYNTH_DELAY", "1000" } });
    EXPECT_EQ (player (0).mode.load(), kobu::ModeLoop);
    clock.advanceTo (999);
    EXPECT_EQ (player (1).mode.load(), kobu::ModeLoop);
    clock.advanceTo (1000);
    EXPECT_EQ (player (0).mode.load(), kobu::ModeSynth);
    EXPECT_EQ (player (1).mode.load(), kobu::ModeSynth);
}

TEST_F (SoundHooksTest, AColumnBeyondTheRowIsClampedAndAnUnknownNameIsRefused)
{
    // Column 9 becomes 7, and the refused name must leave that player's mode alone. The second run
    // differs only in the case of the name, which shows that the name and not the column caused
    // the refusal.
    run ({ { "KOBU_SYNTH", "9:pad" } });
    EXPECT_EQ (note(), "no preset called pad") << "names are compared exactly";
    EXPECT_NE (player (7).mode.load(), kobu::ModeSynth);
    run ({ { "KOBU_SYNTH", "9:PAD" } });
    EXPECT_EQ (player (7).mode.load(), kobu::ModeSynth) << "column 9 is the last strip";
}

TEST_F (SoundHooksTest, TheSynthPageHookOpensTheEditWindowAtItsPage)
{
    struct Case
    {
        const char* value;
        int page;
    };
    // Covers a title in lower case, one in mixed case with spaces, an unknown one and none at all.
    // The last two both end on page 0.
    for (const auto& c : { Case { "1:amp", 2 }, Case { "1: Filter ", 1 }, Case { "1:bogus", 0 }, Case { "1", 0 } })
    {
        SCOPED_TRACE (c.value);
        // A new component for each case starts with the edit window closed. The hook toggles that
        // window, so one left open by the previous case would upset the result.
        main.reset();
        main = std::make_unique<MainComponent> (rig, seams());
        clock.now = 0;
        // Actions still waiting from an earlier case would refer to the component just destroyed,
        // so they are discarded before the next run.
        clock.pending.clear();
        run ({ { "KOBU_SYNTH_PAGE", c.value } });
        clock.advanceTo (599);
        // -1 stands for no open edit window, so this shows that nothing happened before 600 ms.
        EXPECT_EQ (main->editDock().editWindowChannel(), -1);
        clock.advanceTo (600);
        EXPECT_EQ (main->editDock().editWindowChannel(), 1) << "strip 2";
        EXPECT_EQ (main->editDock().getEditWindow().getSynthPages().getCurrentPage(), c.page);
    }
}

TEST_F (SoundHooksTest, ThePresetMenuSwapPressesTwiceAndLogsTheListBetween)
{
    showOnDesktop();
    LogMark log;
    run ({ { "KOBU_PRESET_MENU", "2:swap" } });
    // With no menu delay given, the presses are due at 2500 and at 2500 + 1200 = 3700.
    clock.advanceTo (2499);
    EXPECT_FALSE (main->stripRow (2).isStripListOpen());
    clock.advanceTo (2500);
    EXPECT_TRUE (main->stripRow (2).isStripListOpen()) << "strip 3's list";
    clock.advanceTo (3699);
    EXPECT_FALSE (log.has ("hook: preset menu second press"));
    clock.advanceTo (3700);
    // Either state is accepted: the test pins down that the second press happens and is logged,
    // not whether the list was still open by then.
    EXPECT_TRUE (log.has ("hook: preset menu second press, list open = yes")
                 || log.has ("hook: preset menu second press, list open = no"));
    EXPECT_TRUE (clock.pending.empty());

    // A fresh mark sees only lines written from here on; the first one would still find the swap
    // line from above.
    LogMark once;
    run ({ { "KOBU_PRESET_MENU", "4" }, { "KOBU_PRESET_MENU_DELAY", "100" } });
    // The clock already stands at 3700, so the target is relative. 5000 more is well past 100 +
    // 1200, when a second press would have come.
    clock.advanceTo (clock.now + 5000);
    EXPECT_FALSE (once.has ("second press")) << "without swap: one press";
}

TEST_F (SoundHooksTest, SustainMakesAOneShotWithItsLoopOnAndPresetSaveStoresTheCleanName)
{
    // Starts in another mode so that the one-shot mode seen below must come from the hook.
    player (0).mode.store (kobu::ModeLoop);
    // Without a synth delay the sustain part runs inside the call and is checked at once, while
    // the save still waits 1500 ms. The second sustain item has no bounds and tests the
    // column-only form.
    run ({ { "KOBU_SUSTAIN", "0:0.25:0.75,1" }, { "KOBU_PRESET_SAVE", "0:my pad" } });
    EXPECT_EQ (player (0).mode.load(), kobu::ModeOneShot);
    EXPECT_FLOAT_EQ (player (0).markerLS.value.load(), 0.25f);
    EXPECT_FLOAT_EQ (player (0).markerLE.value.load(), 0.75f);
    EXPECT_TRUE (player (0).sustainLoop.load());
    EXPECT_EQ (player (1).mode.load(), kobu::ModeOneShot) << "a column alone: the loop as it stands";
    EXPECT_TRUE (player (1).sustainLoop.load());

    clock.advanceTo (1499);
    EXPECT_FALSE (main->sounds().getPresetStore().load ("MY PAD").has_value());
    clock.advanceTo (1500);
    EXPECT_TRUE (main->sounds().getPresetStore().load ("MY PAD").has_value());
    // Storing also gives the player's synth the cleaned name, not the one typed.
    EXPECT_EQ (player (0).synth.nameText(), "MY PAD");
}

// ---- kits ---------------------------------------------------------------------------------

TEST_F (SoundHooksTest, KitStepsAndPadStepsRunAtTheirTimes)
{
    const auto kick = wav ("Kick.wav");
    // Two kits give the step a list to walk, so the first step forward can report "1 of 2". One
    // pad path is enough to make each kit worth saving here.
    for (const char* name : { "ALPHA", "BRAVO" })
    {
        Kit kit;
        kit.name = name;
        kit.paths[0] = kick.getFullPathName().toStdString();
        juce::String error;
        ASSERT_TRUE (main->sounds().getKitStore().saveUserKit (name, kit, error)) << error;
    }
    // The library holds no one-shots here, so a pad step can only report that. The message names
    // the pad, which reveals the index the hook arrived at.
    const auto noPad = [] (int pad) {
        return "no " + juce::String (kobu::library::kKitPads[(size_t) pad].name) + " one-shots in the library";
    };
    struct Case
    {
        const char* value;
        int64_t at;     // when it acts (D is 400)
        juce::String note; // what the master bar says then; empty: nothing runs
    };
    // Typed pad 3 is index 2, while 0 and 9 are clamped to the first and last pads. "@0" counts as
    // no delay and so runs at 400 + 3000 = 3400, and the last value lacks its direction field and
    // is skipped.
    const Case cases[] = {
        { "2:kit:1", 3400, juce::String ("ALPHA") + juce::String::fromUTF8 ("  \xc2\xb7  ") + "1 of 2" },
        { "2:3:-1@5000", 5000, noPad (2) },
        { "2:0:1", 3400, noPad (0) },
        { "2:9:1@0", 3400, noPad (7) },
        { "2:kit", 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        clock.now = 0;
        clock.pending.clear();
        // The note from the previous case is still showing. Neighbouring cases expect different
        // texts, so a step that did nothing would be noticed.
        const auto before = note();
        run ({ { "KOBU_KIT_STEP", c.value } });
        if (c.note.isEmpty())
        {
            EXPECT_TRUE (clock.pending.empty()) << "skipped";
            continue;
        }
        clock.advanceTo (c.at - 1);
        EXPECT_EQ (note(), before);
        clock.advanceTo (c.at);
        EXPECT_EQ (note(), c.note);
    }
    // The pad steps after the first case found nothing to load, so the kit that case chose must
    // still be there.
    EXPECT_EQ (main->sounds().kitOf (2).name, "ALPHA") << "the third strip walked its list";
    waitForKit (2);
}

TEST_F (SoundHooksTest, KitSaveStoresTheCleanNameAfterItsDelay)
{
    // The name goes in as "my kit!" and is stored as MY KIT. The save is due at 100 + 2500 = 2600.
    run ({ { "KOBU_KIT_SAVE", "1:my kit!" }, { "KOBU_KIT_DELAY", "100" } });
    clock.advanceTo (2599);
    EXPECT_FALSE (main->sounds().getKitStore().load ("MY KIT").has_value());
    clock.advanceTo (2600);
    EXPECT_TRUE (main->sounds().getKitStore().load ("MY KIT").has_value());

    clock.now = 0;
    // The third field is a time of its own, so it is met at 7000 exactly with no kit delay added.
    run ({ { "KOBU_KIT_SAVE", "1:later:7000" } });
    clock.advanceTo (6999);
    EXPECT_FALSE (main->sounds().getKitStore().load ("LATER").has_value());
    clock.advanceTo (7000);
    EXPECT_TRUE (main->sounds().getKitStore().load ("LATER").has_value());

    // Emptied first so that the check below can only see what this last run schedules.
    clock.pending.clear();
    run ({ { "KOBU_KIT_SAVE", "1" } });
    EXPECT_TRUE (clock.pending.empty()) << "a name is needed";
}

TEST_F (SoundHooksTest, KitPadPressesTheTilesPillsAndAlwaysLogs)
{
    main->stripRow (0).controlRow().chooseMode (kobu::ModeKit);
    auto& face = main->stripRow (0).kitFace();
    struct Case
    {
        const char* value;
        const char* line;
        std::function<bool()> pressed;
    };
    int ducks = 0, mutes = 0, plays = 0;
    // The handlers are replaced with counters, so a press is observed without its real effect. The
    // component is kept for the whole test, which keeps these tiles and the face reference valid.
    face.tile (1).duckButton.onClick = [&ducks] { ++ducks; };
    // The first pad must not duck. Adding 100 makes a wrong press unmistakable, since the total
    // would be 101 and not 1.
    face.tile (0).duckButton.onClick = [&ducks] { ducks += 100; };
    face.tile (4).muteButton.onClick = [&mutes] { ++mutes; };
    face.tile (7).playButton.onClick = [&plays] { ++plays; };
    // The counts run on from case to case, so the order matters: the second row expects ducks to
    // stay at the 1 left by the first. Typed 12 presses tile index 7 but is logged as 12, and the
    // unknown action checks only the log line.
    const Case cases[] = {
        { "0:2:DUCK", "hook: kit pad 2 duck on strip 0", [&] { return ducks == 1; } },
        { "0:1:duck", "hook: kit pad 1 duck on strip 0", [&] { return ducks == 1; } },
        { "0:5: M ", "hook: kit pad 5 m on strip 0", [&] { return mutes == 1; } },
        { "0:12:play@900", "hook: kit pad 12 play on strip 0", [&] { return plays == 1; } },
        { "0:2:drv=0.5", "hook: kit pad 2 drv=0.5 on strip 0",
          [&] { return std::abs (face.tile (1).driveKnob.value - 0.5f) < 1e-6f; } },
        { "0:2:shout", "hook: kit pad 2 shout on strip 0", [] { return true; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        LogMark log;
        clock.now = 0;
        clock.pending.clear();
        run ({ { "KOBU_KIT_PAD", c.value } });
        // Far beyond both the 900 ms in the table and the default of 3400, as this test is about
        // what is pressed and not when.
        clock.advanceTo (10000);
        EXPECT_TRUE (log.has (c.line)) << log.lines().joinIntoString ("\n");
        EXPECT_TRUE (c.pressed());
    }
    clock.pending.clear();
    run ({ { "KOBU_KIT_PAD", "0:2" } });
    EXPECT_TRUE (clock.pending.empty()) << "three fields are needed";
}

TEST_F (SoundHooksTest, KitDropHandsTheWholePathToTheStripAtTheFacesPoint)
{
    // The drop point is a fraction of the face's size, so the face must be laid out and showing
    // before the hook runs.
    main->setBounds (0, 0, 1600, 1000);
    showOnDesktop();
    main->stripRow (0).controlRow().chooseMode (kobu::ModeKit);
    settle (30);
    ASSERT_TRUE (main->stripRow (0).kitFace().isShowing());
    // The colon in the name is the point of the test: the hook splits its value at colons and has
    // to put this path back together.
    const auto file = wav ("k:1.wav");
    LogMark log;
    run ({ { "KOBU_KIT_DROP", "0:0.1:0.5:" + file.getFullPathName() } });
    clock.advanceTo (2399);
    EXPECT_FALSE (log.has ("hook: kit drop"));
    clock.advanceTo (2400);
    auto& strip = main->stripRow (0);
    auto& face = strip.kitFace();
    // The expected point is worked out from the layout after the drop, in the strip's own
    // coordinates, as these are what the log line reports.
    const auto area = strip.getLocalArea (&face, face.getLocalBounds());
    const int x = area.getX() + juce::roundToInt (0.1 * area.getWidth());
    const int y = area.getY() + juce::roundToInt (0.5 * area.getHeight());
    EXPECT_TRUE (log.has ("hook: kit drop at " + juce::String (x) + "," + juce::String (y) + " on strip 0: "
                          + file.getFullPathName()))
        << log.lines().joinIntoString ("\n");
    // On a pad the kit takes it, elsewhere on the face the strip loads it.
    const auto whole = file.getFullPathName();
    // The file may arrive after the drop returns, so messages are dispatched until one of the two
    // places shows the full path.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] {
        const auto& paths = main->sounds().kitOf (0).paths;
        return std::find (paths.begin(), paths.end(), whole.toStdString()) != paths.end() || main->players().pathOf (0) == whole;
    })) << "the whole path reached the strip";
}

TEST_F (SoundHooksTest, KitProjectSavesOrSaysWhyNot)
{
    const auto saved = folder.getChildFile ("hooked.kobu");
    LogMark log;
    run ({ { "KOBU_KIT_PROJECT", saved.getFullPathName() } });
    clock.advanceTo (3999);
    EXPECT_FALSE (saved.existsAsFile());
    clock.advanceTo (4000);
    EXPECT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (log.has ("hook: kit project saved hooked.kobu"));

    // The parent of this path is an ordinary file, so nothing can be created beneath it and the
    // save has to fail.
    const auto blocked = folder.getChildFile ("a file").getChildFile ("x.kobu");
    ASSERT_TRUE (folder.getChildFile ("a file").replaceWithText ("not a folder"));
    clock.now = 0;
    run ({ { "KOBU_KIT_PROJECT", blocked.getFullPathName() + "@5000" } });
    clock.advanceTo (5000);
    EXPECT_TRUE (log.has ("hook: kit project NOT saved (")) << log.lines().joinIntoString ("\n");
    // The name follows the closing bracket of the error text. Only the last part of the path is
    // logged, though the save used all of it.
    EXPECT_TRUE (log.has (") x.kobu"));
}

TEST_F (SoundHooksTest, GeometryLinesComeOnlyFromFacesThatShow)
{
    main->setBounds (0, 0, 1600, 1000);
    showOnDesktop();
    main->stripRow (1).controlRow().chooseMode (kobu::ModeKit);
    settle (30);
    ASSERT_TRUE (main->stripRow (1).kitFace().isShowing());
    // Confirms that these rows are hidden to begin with; otherwise the single line expected below
    // would prove nothing.
    for (int row : { 0, 2, 3 })
        ASSERT_FALSE (main->stripRow (row).kitFace().isShowing()) << row;
    struct Case
    {
        const char* value;
        int64_t at;
    };
    // "1" is below 2 and so means the default of 2500, while 4000 is taken as the time itself.
    for (const auto& c : { Case { "1", 2500 }, Case { "4000", 4000 } })
    {
        SCOPED_TRACE (c.value);
        clock.now = 0;
        clock.pending.clear();
        LogMark log;
        run ({ { "KOBU_KIT_GEOM", c.value } });
        clock.advanceTo (c.at - 1);
        EXPECT_FALSE (log.has ("kit geom:"));
        clock.advanceTo (c.at);
        int lines = 0;
        // Only strip lines are counted, which leaves out one from the edit window. Row 1 must
        // appear as strip 2, because the log counts from 1.
        for (const auto& line : log.lines())
            if (line.startsWith ("kit geom: strip "))
            {
                ++lines;
                EXPECT_TRUE (line.startsWith ("kit geom: strip 2 " + main->stripRow (1).kitFace().geometryText()))
                    << line;
            }
        EXPECT_EQ (lines, 1) << "hidden faces write nothing";
    }
}
} // namespace
