// The project document without a window: a rig that renders nothing, the
// players' records, the blocks, an empty grid and the cells' cache, two
// session parts that keep one number each and log what they are asked, a
// status line that records, scripted questions and choosers, and a port
// that logs what the window would do. The application-data folder is the
// test's own, so the recovery folder and the recent list are too.

#include "project/ProjectController.h"

#include "common/StatusLineTesting.h"
#include "common/UiTestKit.h"
#include "players/LoadingTesting.h"
#include "project/RecentProjects.h"

#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace
{
using namespace kobu::ui::work;

/** A part that keeps one number: the key's tonic or the written root, and
    the written root's part an extra input channel of that slot too. */
struct NumberPart final : kobu::ui::SessionPart
{
    // Both the field pointer and the log are only borrowed: `l` is kept by reference, so the list
    // has to be built before the part and outlive it.
    NumberPart (const char* n, int kobu::SessionData::*f, juce::StringArray& l) : name (n), field (f), log (l) {}
    void capture (kobu::SessionData& session) const override
    {
        log.add (juce::String ("capture ") + name);
        session.*field = value;
    }
    void apply (const kobu::SessionData& session) override
    {
        log.add (juce::String ("apply ") + name);
        value = session.*field;
    }
    // Logs nothing, unlike the other three calls, so the order strings the tests compare never
    // show when extras were captured.
    void captureExtras (std::vector<kobu::ExtraChannel>& extras) const override
    {
        // The slot is the number itself. `readExtras` drops slots outside 0 to 31, so a test that
        // expects the channel back from a file has to keep the value in that range.
        if (keepsExtra)
            extras.push_back ({ value, {} });
    }
    void applyExtras (const std::vector<kobu::ExtraChannel>& extras) override
    {
        log.add (juce::String ("extras ") + name);
        // Only the first channel is looked at, and -1 means that none came. A part without the
        // extra keeps its -1 whatever it is given.
        if (keepsExtra)
            extraSlot = extras.empty() ? -1 : extras.front().slot;
    }
    const char* name;
    // A pointer to member, so one type serves both `root` and `writtenRoot`; `session.*field`
    // picks the number at run time.
    int kobu::SessionData::*field;
    juce::StringArray& log;
    int value = 0;
    bool keepsExtra = false;
    int extraSlot = -1;
};

// Builds the controller over real records and two number parts, and turns each window call into a
// line of `steps` and each part call into a line of `parts`. Tests clear those lists just before
// the action they examine and then compare the order. Members are declared in dependency order,
// since the parts and the cache refer to members above them.
class ProjectControllerTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A value inherited from the shell would otherwise make the result depend on who runs the
        // test.
        unsetenv ("KOBU_RESTORE");
        folder.createDirectory();
        // The pads have no kits and no paths. The second lambda spells out its reference return
        // type and returns a member, because a temporary array would be gone before the caller
        // read it.
        cache = std::make_unique<kobu::ui::SceneSamples> (players, grid, [] { return 48000.0; },
            kobu::ui::SceneSamples::KitPads { [] (int) { return std::shared_ptr<const kobu::KitSet>(); },
                                              [this] (int) -> const std::array<std::string, 8>& { return noPaths; } });
        // Comes after the cache, which `makeControl` dereferences.
        control = makeControl();
    }

    void TearDown() override
    {
        // Taken down in the reverse of the building order: the controller was handed `*cache` and,
        // in one test, a part that lives inside `ground`, so it goes before both.
        control.reset();
        cache.reset();
        ground.reset();
        UiTest::TearDown();
    }

    // Can be called again in the middle of a test to stand for a new start of the program. The
    // port's lambdas capture the fixture and not a controller, so all controllers log to the same
    // `steps`. In `control = makeControl()` the new controller is built before the old one is
    // destroyed.
    std::unique_ptr<kobu::ui::ProjectController> makeControl()
    {
        kobu::ui::ProjectController::Port port;
        port.replaceBuild = [this] (const juce::String& why) { steps.add ("replace build " + why); };
        port.closeEditWindow = [this] { steps.add ("close edit window"); };
        port.setPlayerDefaults = [this] { steps.add ("player defaults"); };
        port.masterFxDefaults = [this] { steps.add ("master fx defaults"); };
        port.forgetSceneCells = [this] { steps.add ("forget cells"); };
        port.showScreen = [this] { steps.add ("show screen"); };
        port.clearBrief = [this] { steps.add ("clear brief"); };
        port.layout = [this] { steps.add ("layout"); };
        // Logs the question and drops the answer function, so an action that is guarded this way
        // never goes on.
        port.question = [this] (const Question&, AnswerFn) { steps.add ("window question"); };
        port.offerRecovery = [this] (bool) { steps.add ("offer recovery"); };
        port.closeRecoveryOffer = [this] { steps.add ("close recovery offer"); };
        return std::make_unique<kobu::ui::ProjectController> (host, players, blocks, grid, *cache, asks, status,
            partList, std::move (port));
    }

    juce::File recovery() const { return folder.getChildFile ("Recovery"); }
    juce::File projectFile (const char* name) const { return folder.getChildFile (name); }

    kobu::AudioHost host;
    kobu::ui::Players players;
    kobu::ui::ProjectBlocks blocks;
    kobu::SceneGrid grid;
    std::array<std::string, 8> noPaths {};
    std::unique_ptr<kobu::ui::SceneSamples> cache;
    kobu::ui::Asks asks;
    kobu::test::RecordedStatus status;
    juce::StringArray parts;
    NumberPart key { "key", &kobu::SessionData::root, parts };
    // `keepsExtra` is no constructor argument, so a lambda sets it during initialisation. The part
    // still refers to the fixture's `parts`, which has to be declared above it.
    NumberPart root = [this] {
        NumberPart part { "root", &kobu::SessionData::writtenRoot, parts };
        part.keepsExtra = true;
        return part;
    }();
    // The order here is the order the tests expect in the log: key before root.
    std::vector<kobu::ui::SessionPart*> partList { &key, &root };
    /** The players' own controller, for a test that makes it a part. */
    std::unique_ptr<kobu::test::PlayersGround> ground;
    juce::StringArray steps;
    std::unique_ptr<kobu::ui::ProjectController> control;
};

// With a period of one tick, the values 3 and 4 both fail and give one message, 5 is written, and
// 6 fails and brings the count to two.
TEST_F (ProjectControllerTest, AnAutosaveThatCannotWriteSaysSoOnceWithTheSystemsReasonUntilOneSucceeds)
{
    control->recordBaselines();
    control->setAutosavePeriodTicksForTests (1);
    // A plain file in the folder's place makes the write fail with ENOTDIR. An ASSERT in a lambda
    // leaves only the lambda, not the test, and needs it to return void.
    const auto blockRecovery = [this] {
        recovery().deleteRecursively();
        ASSERT_TRUE (recovery().replaceWithText ("a file where the folder goes"));
    };
    // The expected text is built with `strerror`, since its wording differs between platforms.
    const auto said = [this] {
        int n = 0;
        for (const auto& line : status.lines)
            n += line == "failure: autosave failed: " + juce::String (std::strerror (ENOTDIR));
        return n;
    };

    blockRecovery();
    key.value = 3;
    control->tick();
    EXPECT_EQ (said(), 1) << status.lines.joinIntoString ("\n");
    EXPECT_TRUE (kobu::readDiagnostics().contains ("recovery: could not write "
                                                   + recovery().getChildFile ("autosave.kobu").getFullPathName() + ": "
                                                   + juce::String (std::strerror (ENOTDIR))));
    key.value = 4;
    control->tick();
    EXPECT_EQ (said(), 1) << "once";

    // One that succeeds in between: the next failure says so again.
    recovery().deleteFile();
    key.value = 5;
    control->tick();
    // Without a write that really succeeded, the second message below would prove nothing about
    // the reset.
    ASSERT_TRUE (recovery().getChildFile ("autosave.kobu").existsAsFile());
    blockRecovery();
    key.value = 6;
    control->tick();
    EXPECT_EQ (said(), 2);
}

TEST_F (ProjectControllerTest, CouldNotSaveCarriesTheSystemsReason)
{
    control->recordBaselines();
    key.value = 2;
    ASSERT_TRUE (projectFile ("not a folder").replaceWithText ("x"));
    const auto file = projectFile ("not a folder").getChildFile ("song.kobu");
    // Starts as true, so the check below also fails if the callback is never called.
    bool saved = true;
    control->saveProjectTo (file, [&] (bool ok) { saved = ok; });
    EXPECT_FALSE (saved);
    EXPECT_TRUE (status.lines.contains ("tell: Could not save"));
    ASSERT_EQ (status.told.size(), 1);
    // The text comes from `saveProject`, which puts the path and the `errno` of the failed write
    // together.
    EXPECT_EQ (status.told[0], "could not write " + file.getFullPathName() + ": " + juce::String (std::strerror (ENOTDIR)));
    EXPECT_TRUE (control->hasUnsavedWork()) << "nothing taken as saved";
}

TEST_F (ProjectControllerTest, ASavedProjectOpensBackThroughItsPartsInOrder)
{
    control->recordBaselines();
    EXPECT_FALSE (control->hasUnsavedWork());
    key.value = 5;
    root.value = 9;
    EXPECT_TRUE (control->hasUnsavedWork());

    // Drops what was logged so far, so that entries 0 and 1 belong to the save.
    parts.clear();
    bool saved = false;
    const auto file = projectFile ("song.kobu");
    control->saveProjectTo (file, [&] (bool ok) { saved = ok; });
    ASSERT_TRUE (saved) << status.lines.joinIntoString ("\n");
    EXPECT_EQ (parts[0], "capture key");
    EXPECT_EQ (parts[1], "capture root");
    EXPECT_EQ (control->currentProjectPath(), file);
    EXPECT_FALSE (control->hasUnsavedWork());
    EXPECT_TRUE (status.lines.contains ("brief: saved song.kobu"));
    EXPECT_EQ (kobu::ui::readRecentProjects()[0], file.getFullPathName());

    // Values unlike the saved 5 and 9, so that finding those again can only come from the file.
    key.value = 1;
    root.value = 2;
    EXPECT_TRUE (control->hasUnsavedWork());
    parts.clear();
    steps.clear();
    ASSERT_TRUE (control->openProjectFile (file, true));
    // The extra input channels first, then the session in the same order,
    // and a capture again for the new baseline.
    EXPECT_EQ (parts.joinIntoString (", "),
               "extras key, extras root, apply key, apply root, capture key, capture root");
    EXPECT_EQ (key.value, 5);
    EXPECT_EQ (root.value, 9);
    // The written root of 9 was saved as an extra channel in slot 9, passed the range check on
    // reading and reached `applyExtras`.
    EXPECT_EQ (root.extraSlot, 9);
    EXPECT_EQ (steps.joinIntoString (", "), "replace build OPEN, forget cells, show screen, layout");
    EXPECT_FALSE (control->hasUnsavedWork());

    // A file that does not read says so and changes nothing.
    const auto broken = projectFile ("broken.kobu");
    // JSON that breaks off after a key. The parser refuses it before any part is asked, which is
    // why the parts' log stays empty.
    broken.replaceWithText ("{\"version\":");
    parts.clear();
    juce::String error;
    EXPECT_FALSE (control->openProjectFile (broken, true, &error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (status.lines.contains ("tell: Could not open"));
    EXPECT_TRUE (parts.isEmpty());
    EXPECT_EQ (key.value, 5);
    EXPECT_EQ (control->currentProjectPath(), file);
}

TEST_F (ProjectControllerTest, TheGuardAsksOnlyAboutUnsavedWork)
{
    struct Case
    {
        const char* what;
        bool dirty;
        Answer answer;
        bool proceeds;
        int asked;
    };
    for (const auto& c : { Case { "clean", false, answerCancel, true, 0 },
                           Case { "discard", true, answerDiscard, true, 1 },
                           Case { "cancel", true, answerCancel, false, 1 },
                           // Save first, but the chooser is cancelled: nothing was saved.
                           Case { "save cancelled", true, answerSaveFirst, false, 1 } })
    {
        SCOPED_TRACE (c.what);
        // The previous round may have left 3 here. The baseline is taken at 0 first, and only then
        // does a dirty case move away from it.
        key.value = 0;
        control->recordBaselines();
        key.value = c.dirty ? 3 : 0;
        int asked = 0;
        // Answers from inside the call, so the controller has to have its question in place before
        // it asks, and has to cope with the answer arriving before `ask` returns.
        asks.ask = [&] (const Question& q, AnswerFn answer) {
            ++asked;
            EXPECT_TRUE (control->questionShowing());
            EXPECT_EQ (control->shownQuestion().title, q.title);
            answer (c.answer);
        };
        // An empty file is how a cancelled chooser reports back.
        asks.save = [] (const juce::File&, std::function<void (juce::File)> chosen) { chosen ({}); };
        bool proceeded = false;
        control->confirmLoss (doorNew, [&] { proceeded = true; });
        EXPECT_EQ (proceeded, c.proceeds);
        EXPECT_EQ (asked, c.asked);
        EXPECT_FALSE (control->questionShowing());
    }

    // A request while a question is up is ignored; the system's own window
    // asks only when no test does.
    AnswerFn pending;
    // Replaces the loop's lambda, whose captured references ended with the loop. The key is still
    // 3 over a baseline of 0, so there is unsaved work to ask about.
    asks.ask = [&] (const Question&, AnswerFn answer) { pending = std::move (answer); };
    int proceeded = 0;
    control->confirmLoss (doorOpen, [&] { ++proceeded; });
    control->confirmLoss (doorQuit, [&] { ++proceeded; });
    ASSERT_TRUE (pending);
    pending (answerDiscard);
    // One and not two: the quit request was dropped, not queued behind the first.
    EXPECT_EQ (proceeded, 1);
    asks.ask = nullptr;
    control->confirmLoss (doorNew, [&] { ++proceeded; });
    EXPECT_TRUE (steps.contains ("window question"));
}

TEST_F (ProjectControllerTest, AnAnswerAfterTheControllerWentSavesNothing)
{
    control->recordBaselines();
    key.value = 4;
    AnswerFn pending;
    asks.ask = [&] (const Question&, AnswerFn answer) { pending = std::move (answer); };
    int saves = 0;
    asks.save = [&] (const juce::File&, std::function<void (juce::File)>) { ++saves; };
    bool proceeded = false;
    control->confirmLoss (doorQuit, [&] { proceeded = true; });
    ASSERT_TRUE (pending);
    // The test still holds the answer function, so it outlives the controller and is called on one
    // that is gone.
    control.reset();
    pending (answerSaveFirst);
    EXPECT_EQ (saves, 0);
    EXPECT_FALSE (proceeded);
}

TEST_F (ProjectControllerTest, TheLastRunsSnapshotIsOfferedAndComesBackAsUnsavedWork)
{
    struct Case
    {
        bool restore;
    };
    for (const auto& c : { Case { true }, Case { false } })
    {
        SCOPED_TRACE (c.restore ? "restore" : "start fresh");
        // Clears the previous round's files, so that this first start finds nothing to offer.
        recovery().deleteRecursively();
        key.value = 0;
        control = makeControl();
        control->recordBaselines();
        steps.clear();
        control->checkForCrash();
        EXPECT_TRUE (recovery().getChildFile ("running.flag").existsAsFile());
        EXPECT_FALSE (steps.contains ("offer recovery"));

        // Unsaved work reaches the snapshot at the end of a period.
        control->setAutosavePeriodTicksForTests (2);
        // The period is two ticks: the first makes no attempt, the second makes one and writes 7.
        key.value = 7;
        control->tick();
        EXPECT_EQ (control->autosaveAttempts(), 0);
        control->tick();
        EXPECT_EQ (control->autosaveAttempts(), 1);
        ASSERT_TRUE (recovery().getChildFile ("autosave.kobu").existsAsFile());

        // The run ends without its clean end: the next start offers it.
        control = makeControl();
        // Back to 0 before the baseline, so a 7 later can only come from the snapshot, and it
        // counts as unsaved against that baseline.
        key.value = 0;
        control->recordBaselines();
        control->checkForCrash();
        ASSERT_TRUE (steps.contains ("offer recovery"));
        control->answerRecovery (c.restore);
        // The offer need not close within the answer itself, so the test waits for that step, then
        // checks it in case the wait ran out.
        kobu::test::dispatchUntil ([this] { return steps.contains ("close recovery offer"); });
        EXPECT_TRUE (steps.contains ("close recovery offer"));
        EXPECT_EQ (key.value, c.restore ? 7 : 0);
        EXPECT_EQ (control->hasUnsavedWork(), c.restore);
        EXPECT_EQ (control->currentProjectPath(), juce::File());
        // Starting fresh keeps the refused snapshot under another name instead of losing it.
        EXPECT_EQ (recovery().getChildFile ("autosave-declined.kobu").existsAsFile(), ! c.restore);

        // A clean end leaves neither the snapshot nor the sentinel.
        control->endRun();
        EXPECT_FALSE (recovery().getChildFile ("autosave.kobu").exists());
        EXPECT_FALSE (recovery().getChildFile ("running.flag").exists());
    }
}

TEST_F (ProjectControllerTest, ANewProjectClearsTheBlocksAndTheGridAndLeavesNoSnapshot)
{
    control->recordBaselines();
    blocks.topLoop = 3;
    blocks.master.slot = 2;
    grid.cell (0, 0)->used = true;
    key.value = 6;
    recovery().createDirectory();
    recovery().getChildFile ("autosave.kobu").replaceWithText ("{}");
    control->saveProjectTo (projectFile ("old.kobu"), {});
    // Written again after the save, so the reset has a snapshot to remove whatever the save did
    // with the first.
    recovery().getChildFile ("autosave.kobu").replaceWithText ("{}");

    steps.clear();
    parts.clear();
    control->resetProject();
    EXPECT_EQ (steps.joinIntoString (", "), "replace build NEW, close edit window, player defaults, "
                                            "master fx defaults, forget cells, show screen, clear brief, layout");
    EXPECT_TRUE (parts.contains ("apply key"));
    EXPECT_EQ (key.value, 0);
    // Compared with a newly made record, so the test holds if the default slot changes.
    EXPECT_EQ (blocks.master.slot, kobu::ui::ProjectBlocks {}.master.slot);
    EXPECT_FALSE (grid.cell (0, 0)->used);
    EXPECT_EQ (control->currentProjectPath(), juce::File());
    EXPECT_FALSE (control->hasUnsavedWork());
    EXPECT_FALSE (recovery().getChildFile ("autosave.kobu").exists());
    EXPECT_TRUE (status.lines.contains ("brief: new project"));
}
TEST_F (ProjectControllerTest, APlayersSampleAndShelfComeBackThroughThePlayersOwnPart)
{
    ground = std::make_unique<kobu::test::PlayersGround> (host, players, folder);
    partList = { &ground->control, &key };
    // A new controller, because the one from `SetUp` was built with the key and root parts.
    control = makeControl();
    const auto path = kobu::test::writeSineWav (folder.getChildFile ("sounds").getChildFile ("loop.wav"), 0.25);
    players[3].path = path;
    players[3].stripFamily = 6;
    players[3].notes = { kobu::Note { 0.0, 1.0, 60, 0.8f } };
    const auto file = projectFile ("players.kobu");
    control->saveProjectTo (file, {});

    control->resetProject();
    ASSERT_TRUE (players[3].path.isEmpty());
    EXPECT_EQ (players[3].stripFamily, 3); // the shelf of its row
    // Empties what is already queued for this player, so the later drain shows only what opening
    // the file handed over.
    kobu::test::drainSamples (host.engine, 3);

    ASSERT_TRUE (control->openProjectFile (file, true));
    EXPECT_EQ (players[3].path, path);
    EXPECT_EQ (players[3].stripFamily, 6);
    EXPECT_EQ (players[3].notes.size(), 1u);
    ASSERT_NE (players[3].stripSamples, nullptr);
    // Read at once and handed to the audio thread.
    const auto handed = kobu::test::drainSamples (host.engine, 3);
    ASSERT_FALSE (handed.empty());
    // Compares pointers: the audio thread gets the very samples the player's record holds, not a
    // second reading.
    EXPECT_EQ (handed.back(), players[3].stripSamples);
    EXPECT_FALSE (control->hasUnsavedWork());
}
} // namespace
