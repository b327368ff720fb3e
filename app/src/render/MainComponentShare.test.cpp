// The main component's share flow with the dialog: the target a header's
// share opens, the choice and the arrows, the dialog following grid edits,
// the missing sample, a job's progress, its outcome in every status, and
// closing or reopening while a job runs.

#include "project/MainComponentTesting.h"
#include "project/UpdateCheck.h"
#include "render/ShareFlow.h"
#include "render/SharePlan.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using kobu::share::What;
using kobu::ui::ShareJob;
using State = kobu::ui::SharePanel::State;

class ShareFlowMainTest : public kobu::test::MainComponentFixture
{
protected:
    kobu::ui::ScenesPanel& panel() { return *main->getScenesPanel(); }
    kobu::SceneGrid& grid() { return main->getSceneGrid(); }
    kobu::ui::SharePanel& sheet() { return main->getSharePanel(); }

    /** A used cell holding a SYNTH on player 3 with one note. */
    kobu::SceneCell& filled (int row, int col, const char* name = "")
    {
        auto& c = *grid().cell (row, col);
        c = {};
        c.used = true;
        c.name = name;
        c.session = main->captureSession();
        c.running[3] = true;
        auto& p = c.session.players[3];
        p.mode = kobu::ModeSynth;
        p.seqLengthBarsX100 = 100;
        p.notes = { kobu::Note { 0.0, 1.0, 0, 0.8f } };
        grid().cellId (row, col);
        return c;
    }

    /** A job over the dialog's plan whose render waits until it is told to
        stop (or `release` is set), then fails: a stopped job. */
    std::unique_ptr<ShareJob> waitingJob()
    {
        bool reading = false;
        ShareJob::Request request;
        request.plan = main->planShare (sheet().getTarget(), reading);
        request.folder = folder.getChildFile ("package");
        request.clipSamples.resize (request.plan.clips.size());
        request.clipKits.resize (request.plan.clips.size());
        auto job = std::make_unique<ShareJob> (std::move (request), nullptr, nullptr);
        job->renderOffline = [release = release] (const kobu::SessionData&, int, std::shared_ptr<const kobu::SampleData>,
                                 const kobu::OfflineRenderOptions&, std::shared_ptr<const kobu::KitSet>)
        {
            while (! juce::Thread::currentThreadShouldExit() && ! release->load())
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            kobu::OfflineRender r;
            r.error = "stopped";
            return r;
        };
        return job;
    }

    void finish (int status, const juce::String& text, const juce::String& link, bool package)
    {
        ShareJob::Result r;
        r.status = status;
        r.text = text;
        r.link = link;
        if (package)
            r.package = std::make_shared<ShareJob::Package>();
        main->shareState().finished = r;
        main->finishShare();
    }

    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>> (false);
};
} // namespace

TEST_F (ShareFlowMainTest, AHeaderShareOpensOnTheRowItNamesAndTheChoiceMovesOverTheGrid)
{
    filled (1, 0, "Verse");
    filled (3, 2, "Drop");
    filled (3, 4);
    grid().launchOrders[3] = { kobu::LaunchStep { 2, 8, -1, 0 } };
    kobu::test::LogMark mark;

    panel().onShare (What::Song, 3); // row 3's header: it has a stored launch order
    ASSERT_TRUE (sheet().isVisible());
    EXPECT_EQ (sheet().getTarget().what, What::Song);
    EXPECT_EQ (sheet().getTarget().index, 3) << "a song's index is its row";
    EXPECT_EQ (sheet().titleField().getText(), "SONG 4");
    EXPECT_TRUE (mark.has ("share: sheet open on 0 @3"));
    EXPECT_EQ (panel().sharedWhat(), What::Song);
    EXPECT_EQ (panel().sharedIndex(), 3);
    EXPECT_TRUE (sheet().atLastTarget());
    EXPECT_FALSE (sheet().atFirstTarget());

    main->setShareWhat (What::Column);
    EXPECT_EQ (sheet().getTarget().index, 0) << "no header, nothing playing: the first column";
    EXPECT_EQ (sheet().titleField().getText(), "PART 1");
    EXPECT_TRUE (mark.has ("share: send 2 @0"));
    main->stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().index, 2);
    main->stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().index, 4);
    main->stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().index, 4) << "no wrap-around";
    EXPECT_TRUE (sheet().atLastTarget());

    sheet().titleField().setText ("Night Drive", true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return sheet().isTitleEdited(); }));
    main->setShareWhat (What::Row);
    EXPECT_EQ (sheet().getTarget().index, 1) << "the first shareable row";
    EXPECT_EQ (sheet().titleField().getText(), "Night Drive") << "a typed title survives";

    // The scenes panel's button toggles the dialog.
    panel().onShare (What::Song, -1);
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
    main->openShare (What::Row, 0);
    ASSERT_TRUE (sheet().isVisible());
    EXPECT_EQ (sheet().loopCount(), 1) << "one sound in two cells, one loop";
    const int counts = sheet().recountCount();

    grid().rows[0] = "Verse";
    panel().onGridChanged();
    EXPECT_EQ (sheet().titleField().getText(), "Verse") << "an untouched title follows the row";
    EXPECT_GT (sheet().recountCount(), counts);

    grid().clearCell (0, 0);
    panel().onGridChanged();
    EXPECT_TRUE (sheet().isVisible());
    sheet().showRendering (0, 1);
    grid().clearCell (0, 1);
    panel().onGridChanged();
    EXPECT_TRUE (sheet().isVisible()) << "nothing changes while a share is under way";
    sheet().showMessage ({});
    panel().onGridChanged();
    EXPECT_FALSE (sheet().isVisible()) << "the row's last cell is gone";
    EXPECT_EQ (panel().sharedIndex(), -1);

    // A loop player whose sample is not there: named, and SHARE stays off.
    auto& cell = filled (2, 1);
    cell.running[5] = true;
    cell.session.players[5].mode = kobu::ModeLoop;
    cell.session.players[5].samplePath = "/nowhere/Deep Bass.wav";
    main->sceneSamples["/nowhere/Deep Bass.wav"] = nullptr; // read and not found
    main->openShare (What::Row, 2);
    EXPECT_EQ (sheet().getProblem(),
        "A sample here is missing: Deep Bass.wav. Put it back, or turn its player off in a snap.");
    EXPECT_FALSE (sheet().isReading());
}

TEST_F (ShareFlowMainTest, WhileSamplesLoadTheCountsAreAskedForAgain)
{
    auto& cell = filled (0, 0);
    cell.running[5] = true;
    cell.session.players[5].mode = kobu::ModeLoop;
    cell.session.players[5].samplePath = wav ("loop.wav", 4800).getFullPathName().toStdString();
    main->openShare (What::Row, 0);
    EXPECT_TRUE (sheet().isReading());
    EXPECT_TRUE (main->shareState().recountPending);
    EXPECT_EQ (sheet().validate(), "Add your artist name.") << "the artist is not set yet";
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return ! sheet().isReading(); }));
    EXPECT_FALSE (main->shareState().recountPending);
    EXPECT_EQ (sheet().loopCount(), 2);
    EXPECT_TRUE (sheet().getProblem().isEmpty());
}

TEST_F (ShareFlowMainTest, EachOutcomeLandsInTheDialogAndOnlyAnUnpublishedShareKeepsItsPackage)
{
    filled (0, 0);
    main->openShare (What::Row, 0);
    const auto host = kobu::ui::UpdateCheck::siteHost();
    kobu::test::LogMark mark;

    finish (0, "", "https://" + host + "/play/w1", true);
    EXPECT_EQ (sheet().getState(), State::done);
    EXPECT_EQ (sheet().getLink(), "https://" + host + "/play/w1");
    EXPECT_EQ (main->shareState().keptPackage, nullptr);
    EXPECT_TRUE (mark.has ("share: outcome 0  https://" + host + "/play/w1"));

    finish (1, "", "", true);
    EXPECT_EQ (sheet().getState(), State::idle);
    EXPECT_TRUE (sheet().getMessage().isEmpty());
    EXPECT_NE (main->shareState().keptPackage, nullptr);

    finish (2, "", "", false);
    EXPECT_EQ (sheet().getMessage(), "Stopped. Nothing is public.");
    EXPECT_EQ (main->shareState().keptPackage, nullptr) << "no package came back";

    finish (3, "", "", true);
    EXPECT_EQ (sheet().getState(), State::unreachable);
    EXPECT_EQ (sheet().getMessage(),
        "Could not reach " + host + ", so nothing is public. Check the connection and press SHARE again.");

    finish (4, "Too big for the server.", "", true);
    EXPECT_EQ (sheet().getState(), State::refused);
    EXPECT_EQ (sheet().getMessage(), "Too big for the server.");
    finish (5, "Could not write p0-c0.wav.", "", false);
    EXPECT_EQ (sheet().getState(), State::failed);
    EXPECT_EQ (sheet().getMessage(), "Could not write p0-c0.wav.");

    finish (6, "", "", true);
    EXPECT_TRUE (sheet().getMessage().startsWith ("No answer from " + host + " after publishing"));
    EXPECT_EQ (main->shareState().keptPackage, nullptr) << "no silent re-send of what may be public";
}

TEST_F (ShareFlowMainTest, ClosingWhileAJobRendersStopsItAndReopeningShowsItAsItIs)
{
    filled (0, 0);
    main->openShare (What::Row, 0);
    kobu::test::LogMark mark;
    main->runShareJob (waitingJob(), false);
    EXPECT_TRUE (mark.has ("share: pressed on 1 @0, 1 loops"));
    EXPECT_EQ (sheet().getState(), State::rendering);
    EXPECT_EQ (sheet().showProgress(), "RENDERING  1 of 1 loops");

    main->setShareWhat (What::Column);
    main->stepShareTarget (1);
    EXPECT_EQ (sheet().getTarget().what, What::Row) << "the target holds while a job runs";

    main->closeShare();
    EXPECT_FALSE (sheet().isVisible());
    EXPECT_EQ (panel().sharedIndex(), -1) << "the highlight goes at once";
    main->openShare (What::Row, 0);
    EXPECT_EQ (sheet().getState(), State::rendering) << "reopened while the job runs: its progress";

    main->closeShare();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->shareState().shareJob == nullptr; }));
    EXPECT_TRUE (mark.has ("share: outcome 2 "));
    EXPECT_EQ (panel().sharedIndex(), -1);
    EXPECT_EQ (sheet().getMessage(), "Stopped. Nothing is public.");
}
