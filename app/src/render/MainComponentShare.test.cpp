// The main component's share flow with the dialog: the target a header's
// share opens, the choice and the arrows, the dialog following grid edits,
// the missing sample, a job's progress, its outcome in every status, and
// closing or reopening while a job runs; and a song shared for real, against
// a community service of ours on 127.0.0.1, from SHARE to its public link.

#include "common/AiJson.h"
#include "common/OpenExternally.h"
#include "project/UpdateCheck.h"
#include "render/ShareController.h"
#include "render/ShareFlow.h"
#include "render/SharePanel.h"
#include "render/SharePlan.h"
#include "render/ShareRequest.h"
#include "scenes/ScenesPanel.h"
#include "shell/MainComponentTesting.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <thread>

namespace
{
using kobu::share::What;
using kobu::ui::ShareJob;
using State = kobu::ui::ShareState;

// The tests drive the main component through three doors: the scenes panel's callbacks, the share
// object's own calls and the dialog's fields and buttons. Much of the outcome needs the message
// loop: samples land, jobs end and typed text is noticed only while `dispatchUntil` or `settle`
// runs it. What a test checks straight after a call, with no such wait, is therefore what the call
// did by itself.
class ShareFlowMainTest : public kobu::test::MainComponentFixture
{
protected:
    // These three ask `main` anew on each call, so none of them may be used once a test has reset
    // it.
    kobu::ui::ScenesPanel& panel() { return *main->getScenesPanel(); }
    kobu::SceneGrid& grid() { return main->getSceneGrid(); }
    kobu::ui::SharePanel& sheet() { return main->getSharePanel(); }

    /** A used cell holding a SYNTH on player 3 with one note. */
    kobu::SceneCell& filled (int row, int col, const char* name = "")
    {
        // A reference into the grid, which is also what is returned: a test that goes on to edit
        // the cell edits the grid itself.
        auto& c = *grid().cell (row, col);
        // Starts from an empty cell, so filling one a second time leaves nothing of its earlier
        // players or name.
        c = {};
        c.used = true;
        c.name = name;
        c.session = main->project().captureSession();
        // Every filled cell gets the same note, so two of them hold the same sound until a test
        // adds to one or changes it.
        synth (c, 3, 0);
        grid().cellId (row, col);
        return c;
    }

    /** The cell's player plays one SYNTH note of that pitch in a one-bar loop. */
    static void synth (kobu::SceneCell& c, int player, int pitch)
    {
        c.running[(size_t) player] = true;
        // Only the one player is touched, so calls for several players add up in a cell, while a
        // second call for the same player replaces its notes.
        auto& p = c.session.players[(size_t) player];
        p.mode = kobu::ModeSynth;
        p.seqLengthBarsX100 = 100;
        p.notes = { kobu::Note { 0.0, 1.0, pitch, 0.8f } };
    }

    /** A job over the dialog's plan whose render waits until it is told to
        stop (or `release` is set), then fails: a stopped job. */
    std::unique_ptr<ShareJob> waitingJob()
    {
        // Needed only because `planShare` takes it; the job is built whether or not samples are
        // still being read.
        bool reading = false;
        ShareJob::Request request;
        // The plan comes from the target the dialog shows now, so the dialog must be open on
        // something shareable before this is called.
        request.plan = main->share().planShare (sheet().getTarget(), reading);
        request.folder = folder.getChildFile ("package");
        // One slot for each planned clip, left empty: the render below looks at neither samples
        // nor kits.
        request.clipSamples.resize (request.plan.clips.size());
        request.clipKits.resize (request.plan.clips.size());
        auto job = std::make_unique<ShareJob> (std::move (request), nullptr, nullptr);
        // The lambda keeps its own share of the flag, so the flag stays valid for as long as a
        // render may still read it, even past the fixture.
        job->renderOffline = [release = release] (const kobu::SessionData&, int, std::shared_ptr<const kobu::SampleData>,
                                 const kobu::OfflineRenderOptions&, std::shared_ptr<const kobu::KitSet>)
        {
            // Ends within about 2 ms of the job's thread being told to stop. Without the first
            // condition, closing the dialog could not end the job.
            while (! juce::Thread::currentThreadShouldExit() && ! release->load())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            kobu::OfflineRender r;
            // Set on both ways out of the loop, so this render never counts as a success.
            r.error = "stopped";
            return r;
        };
        return job;
    }

    // Ends a share without running one: the result is planted as if a job had left it, and the
    // dialog takes it in at once, on the test's thread. The statuses the tests use lead to done
    // (0), idle without a message (1), stopped (2), unreachable (3), refused (4), failed (5) and
    // no answer after publishing (6).
    void finish (int status, const juce::String& text, const juce::String& link, bool package)
    {
        ShareJob::Result r;
        r.status = status;
        r.text = text;
        r.link = link;
        // An empty package is enough, since the tests ask only whether it was kept. Without the
        // flag the result carries none, as from a job that ended before it had one.
        if (package)
            r.package = std::make_shared<ShareJob::Package>();
        // `finishShare` takes no argument and works from the share state, so the result has to be
        // there first.
        main->share().shareState().finished = r;
        main->share().finishShare();
    }

    /** Cell (0, 0) with its synth and a LOOP on player 5 whose file,
        "loop.wav" in the sounds folder, is not there; the file's path. */
    std::string cellWithAMissingLoop()
    {
        // The synth stays in the cell, so the dialog counts 1 loop while the file is missing and 2
        // once it is there.
        auto& cell = filled (0, 0);
        cell.running[5] = true;
        cell.session.players[5].mode = kobu::ModeLoop;
        // The returned path is also the key under which the decoded samples are looked up, so the
        // tests use this very string.
        const auto path = sounds.getChildFile ("loop.wav").getFullPathName().toStdString();
        cell.session.players[5].samplePath = path;
        return path;
    }
    // The dialog names the file without its folder, so the text holds wherever the sounds folder
    // lies.
    static constexpr const char* missing
        = "A sample here is missing: loop.wav. Put it back, or turn its player off in a snap.";

    // Atomic because the render reads it on the job's thread while the test runs on its own.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>> (false);
};
} // namespace

TEST_F (ShareFlowMainTest, AHeaderShareOpensOnTheRowItNamesAndTheChoiceMovesOverTheGrid)
{
    // Used cells in rows 1 and 3 and in columns 0, 2 and 4. The gaps are wanted: the arrows have
    // to skip the empty columns 1 and 3.
    filled (1, 0, "Verse");
    filled (3, 2, "Drop");
    filled (3, 4);
    grid().launchOrders[3] = { kobu::LaunchStep { 2, 8, -1, 0 } };
    kobu::test::LogMark mark;

    panel().onShare (What::Song, 3); // row 3's header: it has a stored launch order
    ASSERT_TRUE (sheet().isVisible());
    EXPECT_EQ (sheet().getTarget().what, What::Song);
    EXPECT_EQ (sheet().getTarget().index, 3) << "a song's index is its row";
    // Indices count from 0 and titles from 1, so the unnamed row 3 becomes SONG 4, and column 0
    // below becomes PART 1.
    EXPECT_EQ (sheet().titleField().getText(), "SONG 4");
    // The log writes the choice as a number, 0 for a song, 1 for a row and 2 for a column, and the
    // index after the @.
    EXPECT_TRUE (mark.has ("share: sheet open on 0 @3"));
    EXPECT_EQ (panel().sharedWhat(), What::Song);
    EXPECT_EQ (panel().sharedIndex(), 3);
    EXPECT_TRUE (sheet().atLastTarget());
    EXPECT_FALSE (sheet().atFirstTarget());

    main->share().setShareWhat (What::Column);
    EXPECT_EQ (sheet().getTarget().index, 0) << "no header, nothing playing: the first column";
    EXPECT_EQ (sheet().titleField().getText(), "PART 1");
    EXPECT_TRUE (mark.has ("share: send 2 @0"));
    // One step goes to the next column with a cell, not to the next number: 0, then 2, then 4,
    // where the last step stays.
    main->share().stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().index, 2);
    main->share().stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().index, 4);
    main->share().stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().index, 4) << "no wrap-around";
    EXPECT_TRUE (sheet().atLastTarget());

    sheet().titleField().setText ("Night Drive", true);
    // The text editor reports a change through the message loop. Until that has run the title
    // still counts as untouched, and the next change of choice would replace it.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return sheet().isTitleEdited(); }));
    main->share().setShareWhat (What::Row);
    EXPECT_EQ (sheet().getTarget().index, 1) << "the first shareable row";
    EXPECT_EQ (sheet().titleField().getText(), "Night Drive") << "a typed title survives";

    // The scenes panel's button toggles the dialog.
    panel().onShare (What::Song, -1);
    // An index of -1 names no header: it closes an open dialog and opens a closed one on the
    // default target. The choice passed with it does not bind: Song goes in here, and the dialog
    // comes back on a row.
    EXPECT_FALSE (sheet().isVisible());
    EXPECT_EQ (panel().sharedIndex(), -1);
    panel().onShare (What::Song, -1);
    EXPECT_TRUE (sheet().isVisible());
    EXPECT_EQ (sheet().getTarget().index, 1) << "the default target: the first shareable row";
    EXPECT_EQ (sheet().getTarget().what, What::Row);
}

TEST_F (ShareFlowMainTest, TheOpenDialogFollowsGridEditsUnlessAJobRuns)
{
    filled (0, 0);
    filled (0, 1);
    filled (2, 1);
    main->share().openShare (What::Row, 0);
    ASSERT_TRUE (sheet().isVisible());
    EXPECT_EQ (sheet().loopCount(), 1) << "one sound in two cells, one loop";
    // Taken before the edit, so that the check below proves a new count and not just a new title.
    const int counts = sheet().recountCount();

    grid().rows[0] = "Verse";
    // The tests write to the grid directly, so they have to send the notice of the change
    // themselves.
    panel().onGridChanged();
    EXPECT_EQ (sheet().titleField().getText(), "Verse") << "an untouched title follows the row";
    EXPECT_GT (sheet().recountCount(), counts);

    // Row 0 still has its cell in column 1, so the target stays shareable and the dialog open.
    grid().clearCell (0, 0);
    panel().onGridChanged();
    EXPECT_TRUE (sheet().isVisible());
    // Puts the dialog into its rendering state with no job behind it. That state alone must keep
    // the next edit, which empties the row, from closing it.
    sheet().showRendering (0, 1);
    grid().clearCell (0, 1);
    panel().onGridChanged();
    EXPECT_TRUE (sheet().isVisible()) << "nothing changes while a share is under way";
    // An empty message ends the rendering state, and the same notice that was ignored a moment ago
    // now closes the dialog.
    sheet().showMessage ({});
    panel().onGridChanged();
    EXPECT_FALSE (sheet().isVisible()) << "the row's last cell is gone";
    EXPECT_EQ (panel().sharedIndex(), -1);

    // A loop player whose sample is not there: named, and SHARE stays off.
    auto& cell = filled (2, 1);
    cell.running[5] = true;
    cell.session.players[5].mode = kobu::ModeLoop;
    cell.session.players[5].samplePath = "/nowhere/Deep Bass.wav";
    // An entry without a sample stands for a read that failed. With it in place the dialog has its
    // answer at once, and the test need not wait for a read.
    main->sceneSamples().decoded()["/nowhere/Deep Bass.wav"] = nullptr; // read and not found
    main->share().openShare (What::Row, 2);
    EXPECT_EQ (sheet().getProblem(),
        "A sample here is missing: Deep Bass.wav. Put it back, or turn its player off in a snap.");
    EXPECT_FALSE (sheet().isReading());
}

TEST_F (ShareFlowMainTest, WhileSamplesLoadTheCountsAreAskedForAgain)
{
    auto& cell = filled (0, 0);
    cell.running[5] = true;
    cell.session.players[5].mode = kobu::ModeLoop;
    // This file exists, so the read succeeds, but its result can land only once the message loop
    // runs. That is why the dialog is still reading in the checks that follow.
    cell.session.players[5].samplePath = wav ("loop.wav", 4800).getFullPathName().toStdString();
    main->share().openShare (What::Row, 0);
    EXPECT_TRUE (sheet().isReading());
    EXPECT_TRUE (main->share().shareState().recountPending);
    // A missing artist is reported even while samples load.
    EXPECT_EQ (sheet().validate(), "Add your artist name.") << "the artist is not set yet";
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! sheet().isReading(); }));
    EXPECT_FALSE (main->share().shareState().recountPending);
    // The synth of player 3 and the loop of player 5.
    EXPECT_EQ (sheet().loopCount(), 2);
    EXPECT_TRUE (sheet().getProblem().isEmpty());
}

TEST_F (ShareFlowMainTest, ASampleThatWasMissingAndIsPutBackCountsWhenTheDialogOpensAgain)
{
    const auto path = cellWithAMissingLoop();

    main->share().openShare (What::Row, 0);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! sheet().isReading(); }));
    EXPECT_EQ (sheet().getProblem(), missing);
    // The count is checked before the lookup below, because `[]` on a map adds an empty entry for
    // an unknown key and would make that check pass by itself.
    ASSERT_EQ (main->sceneSamples().decoded().count (path), 1u);
    EXPECT_EQ (main->sceneSamples().decoded()[path], nullptr) << "the failed read is remembered";
    main->share().closeShare();
    main->share().openShare (What::Row, 0);
    EXPECT_FALSE (sheet().isReading()) << "still missing: not read again";
    EXPECT_EQ (sheet().getProblem(), missing);
    main->share().closeShare();

    // Written under the name the cell already points to, so the cell needs no edit for the sample
    // to be found.
    wav ("loop.wav", 4800); // put back
    main->share().openShare (What::Row, 0);
    // The remembered failure does not stand in the way: opening the dialog with the file back in
    // place starts a new read.
    EXPECT_TRUE (sheet().isReading());
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! sheet().isReading(); }));
    EXPECT_NE (main->sceneSamples().decoded()[path], nullptr);
    EXPECT_EQ (sheet().loopCount(), 2);
    EXPECT_TRUE (sheet().getProblem().isEmpty()) << sheet().getProblem();
}

TEST_F (ShareFlowMainTest, ASampleThatIsPutBackWhileTheDialogIsOpenIsReadAndCounted)
{
    kobu::test::SimulatedClock clock;
    // Has to be in place before the dialog opens, or its first poll would be set on the real
    // timer. From here two things move apart: polls run only in `advanceTo`, while reads land only
    // when the message loop runs.
    uiHost.after = clock.seam();
    const auto path = cellWithAMissingLoop();

    main->share().openShare (What::Row, 0);
    // Waits for the failed read to leave its empty entry; only then can the poll at 400 find that
    // nothing is being read any more.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->sceneSamples().decoded().count (path) != 0; }));
    clock.advanceTo (400);
    ASSERT_FALSE (sheet().isReading());
    EXPECT_EQ (sheet().getProblem(), missing);
    EXPECT_EQ (sheet().loopCount(), 1) << "the synth alone";

    // Still missing: the dialog keeps looking, once a second, reading nothing.
    ASSERT_EQ (clock.pending.size(), 1u);
    // The poll at 400 ms found the sample missing, so the next look comes a full second later: 400
    // + 1000 = 1400, and then 2400.
    EXPECT_EQ (clock.pending.front().due, 1400);
    const int counts = sheet().recountCount();
    clock.advanceTo (1400);
    // Looking for the file is not a recount: while it stays away, the dialog's numbers are left
    // alone.
    EXPECT_EQ (sheet().recountCount(), counts);
    ASSERT_EQ (clock.pending.size(), 1u);
    EXPECT_EQ (clock.pending.front().due, 2400);

    wav ("loop.wav", 4800); // put back, the dialog still open
    clock.advanceTo (2400);
    EXPECT_TRUE (sheet().isReading()) << "read again at once";
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->sceneSamples().decoded()[path] != nullptr; }));
    // The look at 2400 started a read, so the pace is back to 400 ms, and the poll at 2800 picks
    // up the sample.
    clock.advanceTo (2800);
    EXPECT_FALSE (sheet().isReading());
    EXPECT_EQ (sheet().loopCount(), 2);
    EXPECT_EQ (sheet().playerCount(), 2);
    EXPECT_TRUE (sheet().getProblem().isEmpty()) << sheet().getProblem();
    EXPECT_TRUE (clock.pending.empty()) << "nothing missing, nothing watched";

    // A closed dialog stops looking.
    ASSERT_TRUE (juce::File (path).deleteFile());
    // Forgets the good sample too; otherwise the recount would take it from memory and never
    // notice that the file is gone.
    main->sceneSamples().decoded().clear();
    main->share().recountShare();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->sceneSamples().decoded().count (path) != 0; }));
    // The recount was asked for at 2800, so its poll falls due at 3200.
    clock.advanceTo (3200);
    EXPECT_EQ (sheet().getProblem(), missing);
    main->share().closeShare();
    // Far past the next look, due at 4200, so a dialog that went on looking would have left
    // another one pending.
    clock.advanceTo (10000);
    EXPECT_TRUE (clock.pending.empty());
}

TEST_F (ShareFlowMainTest, EachOutcomeLandsInTheDialogAndOnlyAnUnpublishedShareKeepsItsPackage)
{
    filled (0, 0);
    main->share().openShare (What::Row, 0);
    // The expected links and messages are built from the host the program itself uses, so the test
    // holds whatever that host is.
    const auto host = kobu::ui::UpdateCheck::siteHost();
    kobu::test::LogMark mark;

    finish (0, "", "https://" + host + "/play/w1", true);
    EXPECT_EQ (sheet().getState(), State::done);
    EXPECT_EQ (sheet().getLink(), "https://" + host + "/play/w1");
    EXPECT_EQ (main->share().shareState().keptPackage, nullptr);
    // The two spaces are no slip: the text between status and link is empty here.
    EXPECT_TRUE (mark.has ("share: outcome 0  https://" + host + "/play/w1"));

    finish (1, "", "", true);
    EXPECT_EQ (sheet().getState(), State::idle);
    EXPECT_TRUE (sheet().getMessage().isEmpty());
    EXPECT_NE (main->share().shareState().keptPackage, nullptr);

    // The outcome before this one left a package kept, so finding none now shows that each outcome
    // replaces what the last one kept.
    finish (2, "", "", false);
    EXPECT_EQ (sheet().getMessage(), "Stopped. Nothing is public.");
    EXPECT_EQ (main->share().shareState().keptPackage, nullptr) << "no package came back";

    finish (3, "", "", true);
    EXPECT_EQ (sheet().getState(), State::unreachable);
    EXPECT_EQ (sheet().getMessage(),
        "Could not reach " + host + ", so nothing is public. Check the connection and press SHARE again.");

    // For statuses 4 and 5 the dialog shows the result's own text, word for word; for the others
    // it words its message itself.
    finish (4, "Too big for the server.", "", true);
    EXPECT_EQ (sheet().getState(), State::refused);
    EXPECT_EQ (sheet().getMessage(), "Too big for the server.");
    finish (5, "Could not write p0-c0.wav.", "", false);
    EXPECT_EQ (sheet().getState(), State::failed);
    EXPECT_EQ (sheet().getMessage(), "Could not write p0-c0.wav.");

    // A package does come back with this outcome and is dropped all the same, unlike with status 1
    // above.
    finish (6, "", "", true);
    EXPECT_TRUE (sheet().getMessage().startsWith ("No answer from " + host + " after publishing"));
    EXPECT_EQ (main->share().shareState().keptPackage, nullptr) << "no silent re-send of what may be public";
}

TEST_F (ShareFlowMainTest, ClosingWhileAJobRendersStopsItAndReopeningShowsItAsItIs)
{
    filled (0, 0);
    main->share().openShare (What::Row, 0);
    kobu::test::LogMark mark;
    // Hands over a ready job and so goes round the SHARE button, which is why neither artist nor
    // tick is set here.
    main->share().runShareJob (waitingJob(), false);
    EXPECT_TRUE (mark.has ("share: pressed on 1 @0, 1 loops"));
    EXPECT_EQ (sheet().getState(), State::rendering);
    // The figure is the loop being worked on, not the number done: with none finished it reads 1
    // of 1.
    EXPECT_EQ (sheet().showProgress(), "RENDERING  1 of 1 loops");

    main->share().setShareWhat (What::Column);
    main->share().stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().what, What::Row) << "the target holds while a job runs";

    // Closing tells the job to stop but does not wait for it. The job leaves the share state only
    // once the message loop runs, so the reopening below still finds it.
    main->share().closeShare();
    EXPECT_FALSE (sheet().isVisible());
    EXPECT_EQ (panel().sharedIndex(), -1) << "the highlight goes at once";
    main->share().openShare (What::Row, 0);
    EXPECT_EQ (sheet().getState(), State::rendering) << "reopened while the job runs: its progress";

    main->share().closeShare();
    // Its outcome has been taken in by the time the job is gone from the share state, so the log
    // and the message can be checked right after.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->share().shareState().shareJob == nullptr; }));
    EXPECT_TRUE (mark.has ("share: outcome 2 "));
    EXPECT_EQ (panel().sharedIndex(), -1);
    EXPECT_EQ (sheet().getMessage(), "Stopped. Nothing is public.");
}

TEST_F (ShareFlowMainTest, WithNothingToShareTheDialogOpensOnNoSongAndAsksForATitle)
{
    grid().rows[0] = "Verse"; // a name alone is nothing to share
    panel().onShare (What::Song, -1);
    ASSERT_TRUE (sheet().isVisible());
    EXPECT_EQ (sheet().getTarget().what, What::Song);
    EXPECT_EQ (sheet().getTarget().index, -1);
    EXPECT_TRUE (sheet().titleField().getText().isEmpty());
    // Neither title nor artist is set; the title is asked for first.
    EXPECT_EQ (sheet().validate(), "Add a title.");
    main->share().setShareWhat (What::Row);
    EXPECT_EQ (sheet().getTarget().index, -1);
    main->share().setShareWhat (What::Column);
    EXPECT_EQ (sheet().getTarget().index, -1);
}

TEST_F (ShareFlowMainTest, AnotherHeadersShareWhileTheDialogIsOpenStartsItAfreshOnThatTarget)
{
    filled (0, 0);
    filled (1, 0);
    grid().rows[1] = "Chorus";
    main->share().openShare (What::Row, 0);
    // The tick, the typed title and the message are all traces of the first target, and each of
    // them has to be gone after the switch.
    sheet().toggleTick();
    sheet().titleField().setText ("Night Drive", true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return sheet().isTitleEdited(); }));
    sheet().showMessage ("Stopped. Nothing is public.");

    // Index 1 names a header, so the open dialog moves to it, where -1 would have closed it.
    panel().onShare (What::Row, 1);
    EXPECT_TRUE (sheet().isVisible()) << "a header's share never closes the dialog";
    EXPECT_EQ (sheet().getTarget().index, 1);
    EXPECT_FALSE (sheet().isTicked());
    EXPECT_FALSE (sheet().isTitleEdited());
    EXPECT_EQ (sheet().titleField().getText(), "Chorus");
    EXPECT_TRUE (sheet().getMessage().isEmpty());
    EXPECT_EQ (panel().sharedIndex(), 1);
}

TEST_F (ShareFlowMainTest, WhileSamplesLoadOneRecountIsDueEvery400msAndEachStartsTheLoading)
{
    kobu::test::SimulatedClock clock;
    uiHost.after = clock.seam();
    auto& cell = filled (0, 0);
    cell.running[5] = true;
    cell.session.players[5].mode = kobu::ModeLoop;
    const auto path = wav ("loop.wav", 4800).getFullPathName().toStdString();
    cell.session.players[5].samplePath = path;

    main->share().openShare (What::Row, 0);
    ASSERT_TRUE (sheet().isReading());
    ASSERT_EQ (clock.pending.size(), 1u);
    // The clock starts at 0, so the first poll is due at 400.
    EXPECT_EQ (clock.pending.front().due, 400);
    panel().onGridChanged(); // a recount of its own while one is due
    main->share().recountShare();
    EXPECT_EQ (clock.pending.size(), 1u) << "one poll at a time";

    // The sample lands; the poll that is due finds it.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->sceneSamples().decoded().count (path) != 0; }));
    // The sample is in memory by now, yet the dialog has not looked again: landing alone does not
    // recount, the poll does.
    const int counts = sheet().recountCount();
    clock.advanceTo (399);
    EXPECT_EQ (sheet().recountCount(), counts) << "not before its time";
    clock.advanceTo (400);
    EXPECT_GT (sheet().recountCount(), counts);
    EXPECT_FALSE (sheet().isReading());
    EXPECT_EQ (sheet().loopCount(), 2);
    EXPECT_TRUE (clock.pending.empty()) << "nothing is read any more, nothing is polled";
    EXPECT_FALSE (main->share().shareState().recountPending);

    // A sample not read yet, and a poll that finds it still loading: the
    // next is due 400 ms later.
    grid().cell (0, 0)->session.players[5].samplePath = wav ("other.wav", 4800).getFullPathName().toStdString();
    // Leaves neither file in memory, so the recount has to start a read for the new path.
    main->sceneSamples().decoded().clear();
    main->share().recountShare();
    ASSERT_EQ (clock.pending.size(), 1u);
    // The clock stood at 400, so the poll set by the recount is due at 800. It finds the read
    // unfinished and sets the next for 1200.
    clock.advanceTo (800); // the message loop has not run: nothing has landed
    EXPECT_TRUE (sheet().isReading());
    ASSERT_EQ (clock.pending.size(), 1u);
    EXPECT_EQ (clock.pending.front().due, 1200);
}

TEST_F (ShareFlowMainTest, OpenHandsTheOpenerOnlyAnHttpsLinkOnTheCommunityHost)
{
    filled (0, 0);
    main->share().openShare (What::Row, 0);
    std::vector<juce::StringArray> opened;
    // Records the command instead of running it, so no browser starts during the test.
    kobu::ui::setOpenerForTests ([&] (const juce::StringArray& args)
    {
        opened.push_back (args);
        return true;
    });
    const auto host = kobu::ui::UpdateCheck::siteHost();
    struct Case
    {
        juce::String link;
        bool opens;
    };
    // The scheme must be https and the host must match as a whole, in either case of letters. A
    // longer name that begins with the host is another host, and in the form with an @ the part
    // before it is a user name, so the real host is the one after it.
    const Case cases[] = {
        { "https://" + host + "/play/w1", true },
        { "https://" + host.toUpperCase() + "/play/w1", true },
        { "http://" + host + "/play/w1", false },
        { "https://share.example/play/w1", false },
        { "https://" + host + ".share.example/play/w1", false },
        { "https://" + host + "@share.example/play/w1", false },
        { "file:///etc/passwd", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        // Emptied for each case, so that the size tells whether this very link was passed on.
        opened.clear();
        sheet().showDone (c.link);
        sheet().openButton().onClick();
        ASSERT_EQ (opened.size(), c.opens ? 1u : 0u) << c.link;
        if (c.opens)
        {
            // The link is the command's last argument and goes through unchanged, capitals
            // included.
            EXPECT_EQ (opened.front()[opened.front().size() - 1], c.link);
        }
    }
    kobu::ui::setOpenerForTests ({});
}

namespace
{
/** Row 2 holds a song of two one-bar sections (its launch order plays
    column 0, then column 1) with five players that play one note each: five
    loops and five MIDI files. The community service is ours, on 127.0.0.1;
    a test can hold its uploads and its finish. */
class ShareFlowUploadTest : public ShareFlowMainTest
{
protected:
    void SetUp() override
    {
        ShareFlowMainTest::SetUp();
        // Verse plays pitches 0, 2 and 4 on players 3, 0 and 1; Drop plays 7 and 9 on players 3
        // and 4. All five differ, because equal sounds would share one loop and the counts of five
        // and ten would no longer hold.
        auto& verse = filled (2, 0, "Verse");
        synth (verse, 0, 2);
        synth (verse, 1, 4);
        auto& drop = filled (2, 1, "Drop");
        // Replaces the note `filled` gave player 3, which would otherwise be the same sound as in
        // Verse.
        synth (drop, 3, 7);
        synth (drop, 4, 9);
        grid().launchOrders[2] = { kobu::LaunchStep { 0, 1, -1, 0 }, kobu::LaunchStep { 1, 1, -1, 0 } };
        // On the community host because OPEN passes no other link on. The service answers a finish
        // with this very link.
        link = "https://" + kobu::ui::UpdateCheck::siteHost() + "/play/w1";
    }

    void TearDown() override
    {
        // Opened before anything is taken down, so that a request still held on the server's
        // thread is let go and does not keep the teardown waiting for up to 10 seconds.
        putsOpen = finishOpen = true;
        main.reset(); // the job stops before the server goes
        // Does nothing in a test that never started a server.
        server.reset();
        ShareJob::setFunctionsBaseForTesting ({});
        kobu::ui::setOpenerForTests ({});
        kobu::share::sharePackageFolder().deleteRecursively(); // the next test's folder starts empty
        ShareFlowMainTest::TearDown();
    }

    // An upload is known by its method, any other request by the action named in its JSON body;
    // without one the result is empty.
    static std::string actionOf (const kobu::test::HttpRequest& r)
    {
        juce::var body;
        kobu::ai::parseJson (r.body.data(), r.body.size(), body);
        return r.method == "PUT" ? "PUT" : body.getProperty ("action", {}).toString().toStdString();
    }

    /** Waits on the server's thread until the gate opens (at most 10 s). */
    static void hold (const std::atomic<bool>& gate)
    {
        // 2000 rounds of 5 ms make the 10 seconds. The limit lets a request go on even if a test
        // leaves its gate shut.
        for (int i = 0; i < 2000 && ! gate.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    void serve()
    {
        server = std::make_unique<kobu::test::LoopbackHttpServer> ([this] (const kobu::test::HttpRequest& r)
        {
            // The answer to a request with nothing special to say, such as an accepted upload or a
            // delete.
            kobu::test::HttpReply reply { 200, {}, "{\"ok\":true}" };
            const auto action = actionOf (r);
            if (action == "PUT")
            {
                // Read before the gate: a silent upload is not held, it just gets no answer.
                reply.silent = silentPuts.load();
                if (! reply.silent)
                    hold (putsOpen);
            }
            else if (action == "begin")
            {
                // Answers with one upload address for each announced file, so every later PUT
                // comes back to this server. A file a.wav gets the address of the server followed
                // by /store/a.wav.
                juce::var body;
                kobu::ai::parseJson (r.body.data(), r.body.size(), body);
                std::string uploads;
                if (const auto* files = body["files"].getArray())
                    for (const auto& f : *files)
                    {
                        const auto name = f["name"].toString().toStdString();
                        // The first entry opens with a brace, each later one with a comma before
                        // it. Names go in unescaped, so they must hold no quotes or backslashes.
                        uploads += (uploads.empty() ? "{" : ",{") + std::string ("\"name\":\"") + name + "\",\"url\":\""
                                   + base + "/store/" + name + "\"}";
                    }
                reply.body = "{\"work\":\"w1\",\"uploads\":[" + uploads + "]}";
            }
            else if (action == "finish")
            {
                hold (finishOpen);
                reply.body = "{\"url\":\"" + link.toStdString() + "\"}";
            }
            return reply;
        });
        // The address is known only once the server is up. The handler reads it for a begin, which
        // can arrive only after the next line has told the program where to send.
        base = server->baseUrl();
        ASSERT_TRUE (ShareJob::setFunctionsBaseForTesting (base + "/functions/v1/"));
    }

    /** The song row's header share, the artist typed, the tick set, SHARE. */
    void shareSong()
    {
        panel().onShare (What::Song, 2);
        ASSERT_TRUE (sheet().isVisible());
        sheet().artistField().setText ("Kobu", true);
        // Turns the tick on only because the dialog starts without one. The helper therefore needs
        // a closed dialog, which opens afresh.
        sheet().toggleTick();
        ASSERT_EQ (sheet().validate(), "");
        sheet().pressMain();
    }

    /** Shares the song against a service that never answers an upload, and
        returns once the first upload is under way. */
    void shareUntilAnUploadHangs()
    {
        serve();
        // Has to be set before the share starts, or the first upload could already have been
        // answered.
        silentPuts = true;
        shareSong();
        ASSERT_TRUE (reaches (State::sending));
        ASSERT_TRUE (server->waitForRequests (2, 5000)) << "the begin, and the first upload";
    }

    // Looks at the state only between messages, so a short-lived one can slip by. The tests that
    // want to see sending or publishing hold the server at that point.
    bool reaches (State state)
    {
        return kobu::test::dispatchUntil ([&] { return sheet().getState() == state; });
    }

    // The job is let go once its outcome has been handled, so when this returns true the log and
    // the kept package are up to date.
    bool jobEnds()
    {
        return kobu::test::dispatchUntil ([&] { return main->share().shareState().shareJob == nullptr; });
    }

    // In the order in which the server recorded them, which makes the last entry the latest thing
    // the program asked for. Needs a running server.
    std::vector<std::string> actions() const
    {
        std::vector<std::string> out;
        for (const auto& r : server->requests())
            out.push_back (actionOf (r));
        return out;
    }

    std::unique_ptr<kobu::test::LoopbackHttpServer> server;
    std::string base;
    // Atomic because the test sets them while the server's thread reads them. As they start, the
    // service answers everything at once.
    std::atomic<bool> putsOpen { true }, finishOpen { true }, silentPuts { false };
    juce::String link;
};
} // namespace

TEST_F (ShareFlowUploadTest, ASongRowGoesUpThroughRenderingSendingAndPublishingToItsLink)
{
    main->setSize (1280, 800);
    showOnDesktop();
    serve();
    // Both gates are shut before SHARE is pressed: the first holds the job at sending, the second
    // at publishing.
    putsOpen = finishOpen = false;
    kobu::test::LogMark mark;
    shareSong();
    EXPECT_TRUE (mark.has ("share: sheet open on 0 @2"));
    EXPECT_EQ (sheet().titleField().getText(), "SONG 3");
    EXPECT_EQ (sheet().getState(), State::rendering);
    EXPECT_EQ (sheet().showProgress(), "RENDERING  1 of 5 loops") << "the loop in hand";
    EXPECT_TRUE (mark.has ("share: pressed on 0 @2, 5 loops"));
    EXPECT_NE (main->share().shareState().keptRenderKey, "");

    ASSERT_TRUE (reaches (State::sending));
    ASSERT_TRUE (server->waitForRequests (2, 5000)) << "the begin, and the first upload held";

    // The dialog hangs at the window's top right, just under the master bar,
    // drawn over everything else.
    const juce::Rectangle<int> place (1280 - kobu::ui::SharePanel::kWidth, 53, kobu::ui::SharePanel::kWidth, kobu::ui::SharePanel::kHeight);
    EXPECT_EQ (sheet().getBounds(), place);
    settle (50);
    const auto shot = kobu::test::snapshot (*main);
    // The dialog painted alone is the measure: cut from the window at its place, it may differ in
    // less than one pixel in a hundred.
    const auto own = kobu::test::snapshot (sheet());
    const auto area = place.getWidth() * place.getHeight();
    EXPECT_LT (kobu::test::differingPixels (shot.getClippedImage (place), own, 6), area / 100)
        << "the window shows the dialog at its place";
    // The counterproof: 8 pixels off, more than a tenth must differ. Two blank pictures would pass
    // the check above but not this one.
    EXPECT_GT (kobu::test::differingPixels (shot.getClippedImage (place.translated (0, -8)), own, 6), area / 10)
        << "and not a few pixels higher";
    if (const auto shots = juce::SystemStats::getEnvironmentVariable ("KOBU_SHOTS", {}); shots.isNotEmpty())
    {
        juce::File file (juce::File (shots).getChildFile ("share-sending.png"));
        // A JUCE file stream writes on at the end of an existing file, so a picture from an
        // earlier run has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
    main->setSize (400, 800);
    EXPECT_EQ (sheet().getBounds(), juce::Rectangle<int> (0, 53, 400, kobu::ui::SharePanel::kHeight)) << "never wider than the window";
    main->setSize (1280, 800);

    // Lets the uploads through while the finish is still held, so the job stops at publishing and
    // can be seen there.
    putsOpen = true;
    ASSERT_TRUE (reaches (State::publishing));
    finishOpen = true;
    ASSERT_TRUE (reaches (State::done));
    EXPECT_EQ (sheet().getLink(), link);
    EXPECT_TRUE (sheet().getMessage().isEmpty());
    EXPECT_TRUE (mark.has ("share: outcome 0  " + link));
    EXPECT_EQ (main->share().shareState().keptPackage, nullptr) << "a published share is never sent again";
    EXPECT_EQ (main->share().shareState().shareJob, nullptr);

    const std::vector<std::string> sent = actions();
    // One begin, five loops, five MIDI files and one finish: 1 + 5 + 5 + 1 = 12.
    ASSERT_EQ (sent.size(), 12u) << "begin, ten files, finish";
    EXPECT_EQ (sent.front(), "begin");
    EXPECT_EQ (sent.back(), "finish");
    juce::var begin;
    ASSERT_TRUE (kobu::ai::parseJson (server->requests().front().body.data(), server->requests().front().body.size(),
        begin));
    EXPECT_EQ (begin["title"].toString(), "SONG 3");
    EXPECT_EQ (begin["artist"].toString(), "Kobu");
    ASSERT_NE (begin["files"].getArray(), nullptr);
    EXPECT_EQ (begin["files"].getArray()->size(), 10);

    // OPEN takes the server's link to the browser.
    std::vector<juce::StringArray> opened;
    kobu::ui::setOpenerForTests ([&] (const juce::StringArray& args)
    {
        opened.push_back (args);
        return true;
    });
    sheet().openButton().onClick();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened.front()[opened.front().size() - 1], link);
}

TEST_F (ShareFlowUploadTest, ClosingWhileSendingStopsTheShareAndClosingWhilePublishingLetsItFinish)
{
    // An ASSERT inside a helper leaves only the helper; this wrapper makes the test stop there as
    // well.
    ASSERT_NO_FATAL_FAILURE (shareUntilAnUploadHangs());
    kobu::test::LogMark mark;
    main->share().closeShare();
    EXPECT_FALSE (sheet().isVisible());
    EXPECT_EQ (panel().sharedIndex(), -1) << "the highlight goes at once";
    EXPECT_FALSE (panel().isSharing());
    // The message loop has not run since the dialog was closed, so the job's end cannot have been
    // taken in yet.
    EXPECT_FALSE (mark.has ("share: outcome")) << "the outcome arrives later";
    ASSERT_TRUE (jobEnds());
    EXPECT_TRUE (mark.has ("share: outcome 2 "));
    EXPECT_EQ (actions().back(), "delete") << "the announced work is withdrawn";
    ASSERT_NE (main->share().shareState().keptPackage, nullptr) << "stopped after rendering: kept for a retry";

    // Again, unchanged: the kept render goes up, and is held at its finish.
    silentPuts = false;
    // Set before the second share, so that this time the job is certain to be caught at
    // publishing.
    finishOpen = false;
    shareSong();
    // Checked right after the press: with a usable render kept, the share starts at sending and
    // does not pass through rendering.
    EXPECT_EQ (sheet().getState(), State::sending) << "nothing is rendered again";
    EXPECT_TRUE (mark.has ("share: reusing the render in " + kobu::share::sharePackageFolder().getFullPathName()));
    ASSERT_TRUE (reaches (State::publishing));
    // The same call that stopped the job while it was sending now only hides the dialog; the job
    // stays and waits for its answer.
    main->share().closeShare();
    EXPECT_EQ (panel().sharedIndex(), -1);
    finishOpen = true;
    ASSERT_TRUE (jobEnds());
    EXPECT_TRUE (mark.has ("share: outcome 0  " + link)) << "closing while publishing does not stop it";
    EXPECT_EQ (actions().back(), "finish");
    EXPECT_EQ (main->share().shareState().keptPackage, nullptr);

    // Reopened after the job ended: a fresh dialog.
    panel().onShare (What::Song, 2);
    EXPECT_EQ (sheet().getState(), State::idle);
    EXPECT_TRUE (sheet().getLink().isEmpty());
    EXPECT_FALSE (sheet().isTicked());
}

TEST_F (ShareFlowUploadTest, AnUnreachableShareSentAgainUnchangedSkipsTheRenderUntilItsFolderIsGone)
{
    // No server runs in this test. The port refuses connections, so the share fails at its first
    // request, after the rendering is done.
    ASSERT_TRUE (ShareJob::setFunctionsBaseForTesting (
        "http://127.0.0.1:" + juce::String (kobu::test::LoopbackHttpServer::refusedPort()) + "/functions/v1/"));
    const auto host = kobu::ui::UpdateCheck::siteHost();
    const auto unreachable =
        "Could not reach " + host + ", so nothing is public. Check the connection and press SHARE again.";
    shareSong();
    EXPECT_EQ (sheet().getState(), State::rendering);
    ASSERT_TRUE (reaches (State::unreachable));
    EXPECT_EQ (sheet().getMessage(), unreachable);
    ASSERT_TRUE (jobEnds());
    ASSERT_NE (main->share().shareState().keptPackage, nullptr);

    // A new title alone does not change what is rendered.
    kobu::test::LogMark mark;
    sheet().titleField().setText ("Night Drive", true);
    ASSERT_EQ (sheet().validate(), "");
    sheet().pressMain();
    EXPECT_EQ (sheet().getState(), State::sending);
    EXPECT_TRUE (mark.has ("share: reusing the render in " + kobu::share::sharePackageFolder().getFullPathName()));
    ASSERT_TRUE (jobEnds());
    EXPECT_EQ (sheet().getState(), State::unreachable);
    // The loops are reused but the manifest is not: it has to carry the new title.
    EXPECT_TRUE (main->share().shareState().keptPackage->manifest.find ("Night Drive") != std::string::npos);

    // The folder deleted outside the program: rendered anew.
    ASSERT_TRUE (kobu::share::sharePackageFolder().deleteRecursively());
    sheet().pressMain();
    EXPECT_EQ (sheet().getState(), State::rendering);
    ASSERT_TRUE (jobEnds());
    EXPECT_EQ (sheet().getState(), State::unreachable);
}

TEST_F (ShareFlowUploadTest, AWindowClosedMidShareStopsTheJobAndNothingReachesTheGoneDialog)
{
    ASSERT_NO_FATAL_FAILURE (shareUntilAnUploadHangs());
    // The job goes first, its thread stopped (the job's own end closes the
    // upload in flight: ShareUploadTest), then the dialog.
    main.reset();
    // The message loop runs on with the main component gone, so anything still queued for it would
    // run now. From here on neither `sheet()` nor `panel()` may be called.
    settle (200); // a post the job made before it went runs nothing
    // The server belongs to the fixture and outlives the window, so what it recorded can still be
    // read.
    EXPECT_NE (actionOf (server->requests().back()), "finish") << "nothing was published";
}
