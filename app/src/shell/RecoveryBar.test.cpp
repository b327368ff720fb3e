#include "RecoveryBar.h"
#include "MainComponent.h"
#include "common/UiTestKit.h"

#include "project/ProjectFile.h"
#include "shell/MainComponentTesting.h"
#include "common/OpenExternally.h"

#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>

namespace
{
using kobu::test::mouseAt;

class RecoveryTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        unsetenv ("KOBU_RESTORE");
    }
    void TearDown() override
    {
        unsetenv ("KOBU_RESTORE");
        unsetenv ("KOBU_AUTOSAVE_SECS");
        UiTest::TearDown();
    }

    juce::File recovery() const { return folder.getChildFile ("Recovery"); }
    void leaveCrash()
    {
        recovery().createDirectory();
        recovery().getChildFile ("running.flag").create();
        recovery().getChildFile ("autosave.kobu").replaceWithText ("{\"snapshot\":1}");
    }
    static void click (kobu::ui::Pill& pill)
    {
        pill.mouseDown (mouseAt (pill, { 2, 2 }, { 2, 2 }));
        pill.mouseUp (mouseAt (pill, { 2, 2 }, { 2, 2 }));
    }

    kobu::AudioHost host;
};

TEST_F (RecoveryTest, CleanStartCreatesTheSentinelAndQuitRemovesIt)
{
    {
        MainComponent main (host);
        EXPECT_TRUE (recovery().getChildFile ("running.flag").existsAsFile());
        EXPECT_EQ (main.getRecoveryBar(), nullptr);
    }
    EXPECT_FALSE (recovery().getChildFile ("running.flag").existsAsFile());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("quit: window closed, sentinel cleared"));

    // A sentinel without a snapshot is no crash worth offering.
    recovery().getChildFile ("running.flag").create();
    MainComponent again (host);
    EXPECT_EQ (again.getRecoveryBar(), nullptr);
}

TEST_F (RecoveryTest, CrashIsOfferedUnlessTheVariableAnswers)
{
    struct Case
    {
        const char* restore;
        bool offered;
    };
    for (const auto& c : { Case { nullptr, true }, Case { "", true }, Case { "yes", true }, Case { "1", false },
                           Case { "10", false }, Case { "0", false } })
    {
        leaveCrash();
        if (c.restore != nullptr)
            setenv ("KOBU_RESTORE", c.restore, 1);
        else
            unsetenv ("KOBU_RESTORE");
        MainComponent main (host);
        EXPECT_EQ (main.getRecoveryBar() != nullptr, c.offered) << (c.restore ? c.restore : "unset");
        if (main.getRecoveryBar() != nullptr)
        {
            EXPECT_TRUE (main.getRecoveryBar()->isVisible());
            EXPECT_EQ (main.getRecoveryBar()->getY(), main.getMasterBar().getBottom());
        }
        EXPECT_TRUE (recovery().getChildFile ("autosave.kobu").existsAsFile()) << "the snapshot stays";
    }
    EXPECT_TRUE (kobu::readDiagnostics().contains ("recovery: offering last run's autosave"));
}

TEST_F (RecoveryTest, StartFreshSetsTheSnapshotAsideAndTheBarGoes)
{
    leaveCrash();
    recovery().getChildFile ("autosave-declined.kobu").replaceWithText ("older");
    MainComponent main (host);
    ASSERT_NE (main.getRecoveryBar(), nullptr);
    click (main.getRecoveryBar()->freshButton());
    EXPECT_FALSE (recovery().getChildFile ("autosave.kobu").existsAsFile());
    EXPECT_EQ (recovery().getChildFile ("autosave-declined.kobu").loadFileAsString(), "{\"snapshot\":1}");
    EXPECT_NE (main.getRecoveryBar(), nullptr) << "not deleted inside its own click";
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main.getRecoveryBar() == nullptr; }));
    EXPECT_TRUE (kobu::readDiagnostics().contains ("recovery: declined, snapshot set aside"));
}

TEST_F (RecoveryTest, StartFreshWhoseMoveFailsLeavesTheSnapshot)
{
    leaveCrash();
    // A folder with something in it where the declined copy goes: it can be
    // neither deleted nor replaced, so the move fails.
    const auto declined = recovery().getChildFile ("autosave-declined.kobu");
    declined.createDirectory();
    declined.getChildFile ("keep").replaceWithText ("x");
    MainComponent main (host);
    ASSERT_NE (main.getRecoveryBar(), nullptr);
    click (main.getRecoveryBar()->freshButton());
    EXPECT_EQ (recovery().getChildFile ("autosave.kobu").loadFileAsString(), "{\"snapshot\":1}");
    EXPECT_NE (main.getRecoveryBar(), nullptr);
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main.getRecoveryBar() == nullptr; }));
    EXPECT_EQ (main.stripRow (0).getY(), main.getMasterBar().getBottom()) << "laid out again without the bar";
}

TEST_F (RecoveryTest, RestorePassesTheGuardThenOpensAsARestore)
{
    // The snapshot: the start-up project with strip 3 turned down.
    auto saved = host.engine.captureSession (host.transport);
    saved.players[2].volume = 0.25f;
    leaveCrash();
    recovery().getChildFile ("autosave.kobu")
        .replaceWithText (juce::String (kobu::library::withCrLf (kobu::projectfile::projectJson (saved))));

    kobu::ui::Asks asks;
    MainComponent main (host, MainComponent::Seams { &asks });
    ASSERT_NE (main.getRecoveryBar(), nullptr);
    host.engine.strip (5).volume.value.store (0.5f); // work of this run, not saved
    ASSERT_TRUE (main.project().hasUnsavedWork());
    kobu::ui::work::AnswerFn answer;
    asks.ask = [&] (const kobu::ui::work::Question& q, kobu::ui::work::AnswerFn a) {
        EXPECT_EQ (q.text, "Opening a project replaces every strip. Anything you haven't saved will be lost.");
        answer = std::move (a);
    };
    click (main.getRecoveryBar()->restoreButton());
    ASSERT_TRUE (answer) << "the unsaved-work guard asks first";
    EXPECT_FALSE (kobu::readDiagnostics().contains ("recovery: restored")) << "nothing opened yet";
    answer (kobu::ui::work::answerDiscard);

    EXPECT_FLOAT_EQ (main.project().captureSession().players[2].volume, 0.25f);
    EXPECT_EQ (main.project().currentProjectPath(), juce::File()) << "a restore keeps the project path";
    EXPECT_TRUE (main.project().hasUnsavedWork()) << "restored work is not saved work";
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("build: session replaced by RESTORE"));
    EXPECT_TRUE (log.contains ("recovery: restored"));
    EXPECT_TRUE (recovery().getChildFile ("autosave.kobu").existsAsFile()) << "kept until the work is saved";
    EXPECT_NE (main.getRecoveryBar(), nullptr);
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main.getRecoveryBar() == nullptr; }));
    EXPECT_EQ (main.stripRow (0).getY(), main.getMasterBar().getBottom());
}

TEST_F (RecoveryTest, RestoreAskedInAdvanceOpensAtStartWithoutABar)
{
    auto saved = host.engine.captureSession (host.transport);
    saved.players[2].volume = 0.25f;
    leaveCrash();
    recovery().getChildFile ("autosave.kobu")
        .replaceWithText (juce::String (kobu::library::withCrLf (kobu::projectfile::projectJson (saved))));
    setenv ("KOBU_RESTORE", "1", 1);
    MainComponent main (host);
    EXPECT_EQ (main.getRecoveryBar(), nullptr);
    EXPECT_FLOAT_EQ (main.project().captureSession().players[2].volume, 0.25f);
    EXPECT_EQ (main.project().currentProjectPath(), juce::File());
    EXPECT_TRUE (main.project().hasUnsavedWork());
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("build: session replaced by RESTORE"));
    EXPECT_FALSE (log.contains ("recovery: offering"));
}

TEST_F (RecoveryTest, ADamagedSnapshotIsNeverLoggedAsRestored)
{
    leaveCrash();
    recovery().getChildFile ("autosave.kobu").replaceWithText ("{\"version\": 1, \"players\": [");
    kobu::ui::Asks asks;
    MainComponent main (host, MainComponent::Seams { &asks });
    juce::StringArray alerts;
    asks.alert = [&] (const juce::String& title, const juce::String& text) { alerts.add (title + "|" + text); };
    ASSERT_NE (main.getRecoveryBar(), nullptr);
    click (main.getRecoveryBar()->restoreButton());
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("Could not open|not a project file: ")) << alerts[0];
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("recovery: restore failed: not a project file: "));
    EXPECT_FALSE (log.contains ("recovery: restored"));
    EXPECT_TRUE (recovery().getChildFile ("autosave.kobu").existsAsFile());
}

TEST_F (RecoveryTest, AFailedAutosaveIsTriedAgainAndSaidOnce)
{
    MainComponent main (host);
    main.project().setAutosavePeriodTicksForTests (1);
    const auto snapshot = recovery().getChildFile ("autosave.kobu");
    // The hidden temporary's name taken by a folder: every write fails (the
    // tests run as a user no folder permission stops).
    const auto blocker = recovery().getChildFile (".autosave.kobu.writing");
    ASSERT_TRUE (blocker.createDirectory());
    blocker.getChildFile ("keep").replaceWithText ("x");

    host.engine.strip (2).volume.value.store (0.3f);
    for (int i = 0; i < 3; ++i)
        main.timerCallback();
    EXPECT_FALSE (snapshot.exists());
    const auto failure = "recovery: could not write " + snapshot.getFullPathName();
    const auto log = kobu::readDiagnostics();
    EXPECT_EQ (log.indexOf (failure), log.lastIndexOf (failure)) << "said once";
    EXPECT_TRUE (log.contains (failure));

    ASSERT_TRUE (blocker.deleteRecursively());
    main.timerCallback();
    ASSERT_TRUE (snapshot.existsAsFile()) << "the same change is written at the next period";
    EXPECT_TRUE (snapshot.loadFileAsString().contains ("\r\n"));
}

TEST_F (RecoveryTest, ASaveRemovesTheSnapshotSoAKilledRunOffersNothing)
{
    kobu::ui::Asks asks;
    auto main = std::make_unique<MainComponent> (host, MainComponent::Seams { &asks });
    main->project().setAutosavePeriodTicksForTests (1);
    const auto snapshot = recovery().getChildFile ("autosave.kobu");
    host.engine.strip (2).volume.value.store (0.3f);
    main->timerCallback();
    ASSERT_TRUE (snapshot.existsAsFile());

    const auto project = folder.getChildFile ("songs/first.kobu");
    project.getParentDirectory().createDirectory();
    asks.save = [&] (const juce::File& initial, std::function<void (juce::File)> chosen) {
        EXPECT_EQ (initial.getFileName(), "Untitled.kobu");
        chosen (project);
    };
    int saves = 0;
    main->project().saveProject ([&] (bool ok) { saves += ok ? 1 : 100; });
    EXPECT_EQ (saves, 1);
    EXPECT_TRUE (project.existsAsFile());
    EXPECT_FALSE (snapshot.exists()) << "saved work is newer than its snapshot";
    EXPECT_EQ (main->project().currentProjectPath(), project);
    EXPECT_FALSE (main->project().hasUnsavedWork());
    EXPECT_EQ (kobu::appDataFolder().getChildFile ("recent-projects.txt").loadFileAsString(), project.getFullPathName());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("project: saved first.kobu"));
    main->timerCallback();
    EXPECT_FALSE (snapshot.exists()) << "nothing to rescue right after a save";

    // Killed right after the save: the sentinel stays, and the next start
    // finds no snapshot to offer.
    MainComponent next (host);
    EXPECT_TRUE (recovery().getChildFile ("running.flag").existsAsFile());
    EXPECT_EQ (next.getRecoveryBar(), nullptr);
}

// The system ends the program (SIGTERM, SIGINT) with nobody to ask: unsaved
// work goes to the snapshot and the next start offers it; with nothing
// unsaved the end is the ordinary clean one.
TEST_F (RecoveryTest, AnEndByTheSystemKeepsUnsavedWorkForTheNextStart)
{
    const auto snapshot = recovery().getChildFile ("autosave.kobu");
    {
        MainComponent main (host);
        main.project().keepWorkForNextStart();
        EXPECT_FALSE (snapshot.exists()) << "nothing unsaved, nothing written";
    }
    EXPECT_FALSE (recovery().getChildFile ("running.flag").exists());
    {
        MainComponent main (host);
        host.engine.strip (3).mode.store (kobu::ModeSynth); // a change the project text holds
        ASSERT_TRUE (main.project().hasUnsavedWork());
        main.project().keepWorkForNextStart();
        EXPECT_TRUE (snapshot.existsAsFile()) << "written at once, not at the next period";
    }
    EXPECT_TRUE (snapshot.existsAsFile());
    EXPECT_TRUE (recovery().getChildFile ("running.flag").existsAsFile());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("unsaved work kept in the autosave for the next start"));
    host.engine.strip (3).mode.store (kobu::ModeLoop);
    MainComponent next (host);
    ASSERT_NE (next.getRecoveryBar(), nullptr) << "offered back";
    // Said as what happened: the system ended it, nothing crashed.
    EXPECT_STREQ (next.getRecoveryBar()->message(), kobu::ui::RecoveryBar::kEndedMessage);
    EXPECT_TRUE (kobu::readDiagnostics().contains ("recovery: offering the autosave of the run the system ended"));
    EXPECT_EQ (recovery().getChildFile ("running.flag").getSize(), 0) << "this run starts with a plain flag";
}

// An offer nobody answered stays the last run's: this run's autosave, a
// save, and the end of the run (by the system or the window's close) neither
// replace nor remove its snapshot, and the next start makes the same offer in
// the same words. Only START FRESH sets it aside.
TEST_F (RecoveryTest, AnOfferNotAnsweredIsMadeAgainAtTheNextStart)
{
    const auto snapshot = recovery().getChildFile ("autosave.kobu");
    for (const bool ended : { false, true })
    {
        SCOPED_TRACE (ended ? "the system ended the last run" : "the last run crashed");
        leaveCrash();
        if (ended)
            recovery().getChildFile ("running.flag").replaceWithText (kobu::ui::ProjectController::kEndedWithWork);
        const auto message = ended ? kobu::ui::RecoveryBar::kEndedMessage : kobu::ui::RecoveryBar::kMessage;
        for (const bool bySystem : { true, false })
        {
            kobu::ui::Asks asks;
            MainComponent main (host, MainComponent::Seams { &asks });
            ASSERT_NE (main.getRecoveryBar(), nullptr);
            EXPECT_STREQ (main.getRecoveryBar()->message(), message);
            EXPECT_TRUE (main.project().recoveryOffered());
            main.project().setAutosavePeriodTicksForTests (1);
            host.engine.strip (3).volume.value.store (0.3f); // work of this run
            main.timerCallback();
            EXPECT_EQ (snapshot.loadFileAsString(), "{\"snapshot\":1}") << "not replaced by this run's autosave";
            main.project().saveProjectTo (folder.getChildFile ("this-run.kobu"), {});
            EXPECT_TRUE (snapshot.existsAsFile()) << "not removed by a save of this run's work";
            host.engine.strip (3).volume.value.store (0.4f);
            if (bySystem)
                main.project().keepWorkForNextStart();
        }
        EXPECT_EQ (snapshot.loadFileAsString(), "{\"snapshot\":1}");
        EXPECT_TRUE (recovery().getChildFile ("running.flag").existsAsFile());
        host.engine.strip (3).volume.value.store (0.85f);

        MainComponent next (host);
        ASSERT_NE (next.getRecoveryBar(), nullptr) << "offered again";
        EXPECT_STREQ (next.getRecoveryBar()->message(), message);
        click (next.getRecoveryBar()->freshButton());
        EXPECT_FALSE (next.project().recoveryOffered());
        EXPECT_FALSE (snapshot.exists()) << "START FRESH sets it aside";
        EXPECT_EQ (recovery().getChildFile ("autosave-declined.kobu").loadFileAsString(), "{\"snapshot\":1}");
    }
    EXPECT_TRUE (kobu::readDiagnostics().contains (
        "quit: window closed, the last run's autosave kept: its offer was not answered"));
}

// At start what killed saves of earlier runs left goes (staging files beside
// a project, a render, the snapshot, a settings file), but nothing a save of
// this run may be writing; a complete take left in the take folder that no
// project names is offered once, and after DISMISS or OPEN FOLDER not again.
TEST_F (RecoveryTest, StagingFilesOfKilledSavesGoAndAKeptTakeIsOfferedOnce)
{
    const auto earlier = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    const auto takes = folder.getChildFile ("takes");
    host.masterTakeFolder = takes;
    const auto plant = [&] (const juce::File& file, juce::Time when) {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText ("half a file"));
        EXPECT_TRUE (file.setLastModificationTime (when));
        return file;
    };
    const auto take = [&] (const juce::String& name, int frames) {
        const auto file = takes.getChildFile ("Kobu Studio master " + name + ".wav");
        takes.createDirectory();
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
            juce::AudioBuffer<float> audio (2, std::max (1, frames));
            audio.clear();
            writer->writeFromAudioSampleBuffer (audio, 0, frames);
        }
        if (frames == 0) // cut off while it recorded: the header was never finished
            file.appendData ("\0\0\0\0\0\0", 6);
        EXPECT_TRUE (file.setLastModificationTime (earlier));
        return file;
    };
    const auto music = kobu::musicFolder();
    const juce::File leftovers[] = {
        plant (music.getChildFile (".Untitled.kobu.saving"), earlier),
        plant (music.getChildFile ("Kobu Studio/Renders/set 1/.01 Bass.wav.saving"), earlier),
        plant (recovery().getChildFile (".autosave.kobu.writing"), earlier),
        plant (kobu::appDataFolder().getChildFile ("tags.csv.writing"), earlier),
        plant (takes.getChildFile (".Kobu Studio master 2026-01-01 09-00-00.wav.Ab3xZ9"), earlier),
    };
    const auto savingNow = plant (music.getChildFile (".other.kobu.saving"), juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));
    const auto kept = take ("2026-01-01 10-00-00", 4800);
    const auto named = take ("2026-01-01 11-00-00", 4800);
    const auto cutOff = take ("2026-01-01 12-00-00", 0);
    // A strip of a recent project plays that take.
    const auto song = folder.getChildFile ("songs/song.kobu");
    song.getParentDirectory().createDirectory();
    song.replaceWithText ("{\"players\": [{\"samplePath\": \"" + named.getFullPathName() + "\"}]}");
    kobu::ui::ProjectController::rememberRecentProject (song);

    const auto lookedBack = [] (MainComponent& m) {
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return m.takes().takeJobsRunning() == 0; }));
        kobu::test::dispatchUntil ([] { return false; }, 0.2); // the offer posted from the job
    };
    {
        MainComponent main (host);
        lookedBack (main);
        for (const auto& file : leftovers)
            EXPECT_FALSE (file.exists()) << file.getFullPathName();
        EXPECT_TRUE (savingNow.existsAsFile()) << "written during this run";
        ASSERT_NE (main.getKeptTakesBar(), nullptr);
        EXPECT_STREQ (main.getKeptTakesBar()->message(), "a take of an earlier run was kept");
        EXPECT_EQ (main.getKeptTakesBar()->getY(), main.getMasterBar().getBottom());
        EXPECT_EQ (main.takes().keptTakesOffered(), juce::Array<juce::File> { kept }) << "not the one a project names, nor the cut-off one";
        click (main.getKeptTakesBar()->freshButton()); // DISMISS
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return main.getKeptTakesBar() == nullptr; }));
    }
    for (const auto& file : { kept, named, cutOff })
        EXPECT_TRUE (file.existsAsFile()) << "a take is never deleted here";
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("start: cleared what a killed save left: " + leftovers[0].getFullPathName()));
    EXPECT_TRUE (log.contains ("takes: a take of an earlier run was kept: " + kept.getFullPathName()));

    std::vector<juce::StringArray> opened;
    kobu::ui::setOpenerForTests ([&] (const juce::StringArray& args) {
        opened.push_back (args);
        return true;
    });
    {
        MainComponent again (host);
        lookedBack (again);
        EXPECT_EQ (again.getKeptTakesBar(), nullptr) << "offered once";
    }
    const auto later = take ("2026-01-01 13-00-00", 4800);
    {
        MainComponent main (host);
        lookedBack (main);
        ASSERT_NE (main.getKeptTakesBar(), nullptr);
        EXPECT_EQ (main.takes().keptTakesOffered(), juce::Array<juce::File> { later });
        click (main.getKeptTakesBar()->restoreButton()); // OPEN FOLDER
        ASSERT_EQ (opened.size(), 1u);
        EXPECT_EQ (opened[0], (juce::StringArray { "xdg-open", takes.getFullPathName() }));
    }
    {
        MainComponent again (host);
        lookedBack (again);
        EXPECT_EQ (again.getKeptTakesBar(), nullptr);
    }
    kobu::ui::setOpenerForTests ({});
    host.masterTakeFolder = kobu::AudioHost::defaultMasterTakeFolder();
}

// A flag left by a run that stopped without ending is a crash, worded so.
TEST_F (RecoveryTest, ACrashIsOfferedAsOne)
{
    leaveCrash();
    MainComponent main (host);
    ASSERT_NE (main.getRecoveryBar(), nullptr);
    EXPECT_STREQ (main.getRecoveryBar()->message(), kobu::ui::RecoveryBar::kMessage);
}

// Every change reaches the snapshot, a change of the scene grid alone too,
// and no period writes the same text twice.
TEST_F (RecoveryTest, EachChangeIsWrittenOnceAndOnlyOnce)
{
    MainComponent main (host);
    main.project().setAutosavePeriodTicksForTests (1);
    const auto snapshot = recovery().getChildFile ("autosave.kobu");
    host.engine.strip (2).volume.value.store (0.3f);
    main.timerCallback();
    ASSERT_TRUE (snapshot.existsAsFile());

    ASSERT_TRUE (snapshot.deleteFile());
    main.timerCallback();
    EXPECT_FALSE (snapshot.exists()) << "nothing changed, nothing written";

    main.getSceneGrid().rows[0] = "BRIDGE";
    main.timerCallback();
    ASSERT_TRUE (snapshot.existsAsFile());
    EXPECT_TRUE (snapshot.loadFileAsString().contains ("BRIDGE"));
    host.engine.strip (2).volume.value.store (0.4f);
    main.timerCallback();
    EXPECT_EQ (main.project().captureSession().players[2].volume, 0.4f);
    EXPECT_TRUE (snapshot.loadFileAsString().contains ("0.400000005960464"));
}

// A save removes the snapshot; going back afterwards to what it held is
// unsaved work again and is written again.
TEST_F (RecoveryTest, ReturningToTheRemovedSnapshotsStateWritesItAgain)
{
    MainComponent main (host);
    main.project().setAutosavePeriodTicksForTests (1);
    const auto snapshot = recovery().getChildFile ("autosave.kobu");
    host.engine.strip (2).volume.value.store (0.3f);
    main.timerCallback();
    ASSERT_TRUE (snapshot.existsAsFile());
    const auto written = snapshot.loadFileAsString();

    host.engine.strip (2).volume.value.store (0.5f);
    main.project().saveProjectTo (folder.getChildFile ("saved.kobu"), {});
    ASSERT_FALSE (snapshot.exists());
    host.engine.strip (2).volume.value.store (0.3f);
    ASSERT_TRUE (main.project().hasUnsavedWork());
    main.timerCallback();
    ASSERT_TRUE (snapshot.existsAsFile()) << "the unsaved change has a snapshot again";
    EXPECT_EQ (snapshot.loadFileAsString(), written);
}

TEST_F (RecoveryTest, OpeningADocumentRemovesTheSnapshotAndFailuresChangeNothing)
{
    const auto project = folder.getChildFile ("song.kobu");
    folder.createDirectory();
    {
        auto session = host.engine.captureSession (host.transport);
        session.players[4].volume = 0.4f;
        juce::String error;
        ASSERT_TRUE (kobu::projectfile::saveProject (project, session, error));
    }
    kobu::ui::Asks asks;
    MainComponent main (host, MainComponent::Seams { &asks });
    juce::StringArray alerts;
    asks.alert = [&] (const juce::String& title, const juce::String& text) { alerts.add (title + "|" + text); };
    const auto snapshot = recovery().getChildFile ("autosave.kobu");
    snapshot.replaceWithText ("older");

    // A folder, and a path that names nothing: the box says so, nothing changes.
    for (const auto& bad : { folder, folder.getChildFile ("gone.kobu") })
    {
        alerts.clear();
        juce::String error;
        EXPECT_FALSE (main.project().openProjectFile (bad, true, &error));
        EXPECT_EQ (error, "no such project: " + bad.getFullPathName());
        ASSERT_EQ (alerts.size(), 1);
        EXPECT_EQ (alerts[0], "Could not open|no such project: " + bad.getFullPathName());
        EXPECT_EQ (main.project().currentProjectPath(), juce::File());
    }
    EXPECT_TRUE (snapshot.existsAsFile());

    ASSERT_TRUE (main.project().openProjectFile (project, true));
    EXPECT_FALSE (snapshot.exists()) << "an opened document is newer than the snapshot";
    EXPECT_EQ (main.project().currentProjectPath(), project);
    EXPECT_FLOAT_EQ (main.project().captureSession().players[4].volume, 0.4f);
    EXPECT_FALSE (main.project().hasUnsavedWork());
    EXPECT_TRUE (kobu::readDiagnostics().contains ("project: opened song.kobu"));

    // A save that cannot write keeps the path and the baseline.
    host.engine.strip (1).volume.value.store (0.2f);
    const auto blocked = folder.getChildFile ("blocked");
    blocked.replaceWithText ("a file, not a folder");
    alerts.clear();
    bool result = true;
    main.project().saveProjectTo (blocked.getChildFile ("x.kobu"), [&] (bool ok) { result = ok; });
    EXPECT_FALSE (result);
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_TRUE (alerts[0].startsWith ("Could not save|could not write ")) << alerts[0];
    EXPECT_EQ (main.project().currentProjectPath(), project);
    EXPECT_TRUE (main.project().hasUnsavedWork());
}

TEST_F (RecoveryTest, ACleanEndRemovesTheSnapshotAndTheSentinel)
{
    {
        MainComponent main (host);
        recovery().getChildFile ("autosave.kobu").replaceWithText ("from this run");
    }
    EXPECT_FALSE (recovery().getChildFile ("autosave.kobu").exists());
    EXPECT_FALSE (recovery().getChildFile ("running.flag").exists());
}

TEST_F (RecoveryTest, RecentProjectsKeepEightNewestFirst)
{
    for (int i = 0; i < 9; ++i)
        kobu::ui::ProjectController::rememberRecentProject (folder.getChildFile ("p" + juce::String (i) + ".kobu"));
    kobu::ui::ProjectController::rememberRecentProject (folder.getChildFile ("p4.kobu"));
    const auto text = kobu::appDataFolder().getChildFile ("recent-projects.txt").loadFileAsString();
    juce::StringArray lines;
    lines.addTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 8);
    EXPECT_FALSE (text.endsWith ("\n"));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "CR LF between lines";
    EXPECT_EQ (lines[0].trim(), folder.getChildFile ("p4.kobu").getFullPathName());
    EXPECT_EQ (lines[1].trim(), folder.getChildFile ("p8.kobu").getFullPathName());
    EXPECT_EQ (text.indexOf ("p4.kobu"), text.lastIndexOf ("p4.kobu")) << "no duplicate";
    EXPECT_FALSE (text.contains ("p0.kobu")) << "the oldest fell off";
}

TEST_F (RecoveryTest, BarWithoutAnswerCallbackIgnoresButtonsAndLaysOutFromTheRight)
{
    kobu::ui::RecoveryBar bar;
    bar.setBounds (0, 0, 600, 34);
    click (bar.restoreButton());
    click (bar.freshButton());
    EXPECT_EQ (bar.freshButton().getBounds(), juce::Rectangle<int> (492, 6, 96, 22));
    EXPECT_EQ (bar.restoreButton().getBounds(), juce::Rectangle<int> (402, 6, 84, 22));
    EXPECT_EQ (bar.textArea(), juce::Rectangle<int> (12, 0, 378, 34));
    EXPECT_TRUE (bar.restoreButton().isActive());

    int answers = 0;
    bar.onAnswer = [&] (bool restore) { answers += restore ? 1 : 10; };
    click (bar.restoreButton());
    click (bar.freshButton());
    EXPECT_EQ (answers, 11);

    bar.setBounds (0, 0, 1420, 34);
    EXPECT_EQ (bar.freshButton().getBounds(), juce::Rectangle<int> (1312, 6, 96, 22));
    EXPECT_EQ (bar.restoreButton().getBounds(), juce::Rectangle<int> (1222, 6, 84, 22));
    EXPECT_EQ (bar.textArea(), juce::Rectangle<int> (12, 0, 1198, 34));

    for (const int width : { 100, 0 }) // narrow: pieces shrink, never negative
    {
        bar.setBounds (0, 0, width, 34);
        for (const auto& r : { bar.textArea(), bar.restoreButton().getBounds(), bar.freshButton().getBounds() })
        {
            EXPECT_GE (r.getWidth(), 0) << width;
            EXPECT_GE (r.getHeight(), 0) << width;
        }
    }
}

TEST_F (RecoveryTest, TheEndOfARunLeavesNothingThatCallsBack)
{
    // A rig that is recording a master take, with nothing rendering.
    struct RecordingRig : kobu::test::QuietRig
    {
        bool recording = true;
        int stops = 0;
        bool isMasterRecording() const override { return recording; }
        void stopMasterTake() override
        {
            recording = false;
            ++stops;
        }
    } rig;
    kobu::ui::Asks asks;
    auto main = std::make_unique<MainComponent> (rig, MainComponent::Seams { &asks });
    ASSERT_TRUE (rig.inputRouting.onChange);
    ASSERT_TRUE (rig.midiRouting.onChange);
    const int shown = main->inputBadgeRefreshes(); // the first screen shown has its badges
    rig.midiRouting.onChange();
    EXPECT_EQ (main->inputBadgeRefreshes(), shown + 1);

    // A clean project, but the take would be lost: the quit asks.
    ASSERT_FALSE (main->project().hasUnsavedWork());
    int questions = 0, quits = 0;
    asks.ask = [&] (const kobu::ui::work::Question&, kobu::ui::work::AnswerFn) { ++questions; };
    main->project().confirmLoss (kobu::ui::work::doorQuit, [&] { ++quits; });
    EXPECT_EQ (questions, 1);
    EXPECT_EQ (quits, 0);
    main->project().confirmLoss (kobu::ui::work::doorOpen, [&] { ++quits; });
    EXPECT_EQ (quits, 0) << "the question is still up";

    // An audition still sounding is released at the end.
    kobu::StripCommand c;
    ASSERT_TRUE (main->keys().auditionNoteOn (0, 6, 0, 0.8f));
    while (rig.engine.strip (6).commands.tryPop (c)) {}

    int takes = 0;
    rig.onMasterTake = [&] (kobu::Rig::MasterTake) { ++takes; };
    main.reset();
    EXPECT_FALSE (rig.onMasterTake);
    EXPECT_FALSE (rig.inputRouting.onChange);
    EXPECT_FALSE (rig.midiRouting.onChange);
    if (rig.onMasterTake)
        rig.onMasterTake ({}); // a take finishing late reaches nothing
    EXPECT_EQ (takes, 0);
    EXPECT_EQ (rig.stops, 1);
    ASSERT_TRUE (rig.engine.strip (6).commands.tryPop (c));
    EXPECT_EQ (c.kind, kobu::StripCommand::NoteOff);
    EXPECT_TRUE (kobu::readDiagnostics().contains ("quit: master recording stopped, the take stays in the temp folder"));
}

TEST_F (RecoveryTest, TheOfferShowsUnderTheMasterBar)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        leaveCrash();
        MainComponent main (host);
        auto* bar = main.getRecoveryBar();
        ASSERT_NE (bar, nullptr);
        const auto image = kobu::test::snapshot (main);
        if (const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT"))
        {
            juce::File out (juce::String (dump) + (m == 0 ? "-recovery-dark.png" : "-recovery-light.png"));
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (image, stream);
        }
        // Full width under the master bar, the strip rows pushed down by it and a pixel more.
        EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, main.getMasterBar().getBottom(), 1420, 34));
        EXPECT_EQ (main.stripRow (0).getY(), bar->getBottom() + 1);
        const auto text = bar->textArea().translated (0, bar->getY());
        EXPECT_EQ (image.getPixelAt (text.getX() + 2, text.getY() + 2), theme::panel) << m;
        // The sentence in amber from the left of the text area, ending before the buttons.
        const auto near = [] (juce::Colour want) {
            return [want] (juce::Colour c) {
                return std::abs (c.getRed() - want.getRed()) < 40 && std::abs (c.getGreen() - want.getGreen()) < 40
                       && std::abs (c.getBlue() - want.getBlue()) < 40;
            };
        };
        const int amber = kobu::test::countPixels (image, text, near (theme::amber));
        int amberRight = text.getX();
        for (int x = text.getX(); x < text.getRight(); ++x)
            if (kobu::test::countPixels (image, { x, text.getY(), 1, text.getHeight() }, near (theme::amber)) > 0)
                amberRight = x;
        EXPECT_GT (amber, 200) << m;
        EXPECT_LT (amberRight, bar->restoreButton().getX()) << m;
        EXPECT_GT (amberRight, 500) << "one line, long enough to be the sentence";
        // Both buttons stand at the right edge: RESTORE lit in a mint tint,
        // START FRESH in the neutral text tint.
        const auto greenish = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 15 && c.getGreen() > c.getBlue(); };
        const auto restore = bar->restoreButton().getBounds().translated (0, bar->getY());
        const auto fresh = bar->freshButton().getBounds().translated (0, bar->getY());
        EXPECT_GT (kobu::test::countPixels (image, restore, greenish), restore.getWidth() * restore.getHeight() / 2) << m;
        EXPECT_EQ (kobu::test::countPixels (image, fresh, greenish), 0) << m;
        EXPECT_EQ (fresh.getRight(), 1420 - 12);
    }
}

TEST_F (RecoveryTest, AutosavePeriodFromTheEnvironment)
{
    struct Case
    {
        const char* value;
        int seconds;
    };
    for (const auto& c : { Case { nullptr, 120 }, Case { "", 120 }, Case { "30", 30 }, Case { "abc", 1 },
                           Case { "0", 1 }, Case { "-5", 1 } })
    {
        if (c.value != nullptr)
            setenv ("KOBU_AUTOSAVE_SECS", c.value, 1);
        else
            unsetenv ("KOBU_AUTOSAVE_SECS");
        EXPECT_EQ (kobu::ui::ProjectController::autosavePeriodSeconds(), c.seconds) << (c.value ? c.value : "unset");
    }
    // In ticks of the 120 Hz timer, as construction sets them.
    for (const auto& c : { Case { nullptr, 14400 }, Case { "0", 120 }, Case { "-5", 120 }, Case { "abc", 120 },
                           Case { "2", 240 } })
    {
        if (c.value != nullptr)
            setenv ("KOBU_AUTOSAVE_SECS", c.value, 1);
        else
            unsetenv ("KOBU_AUTOSAVE_SECS");
        MainComponent main (host);
        EXPECT_EQ (main.project().autosavePeriod(), c.seconds) << (c.value ? c.value : "unset");
    }
}
} // namespace
