// The share flow without a window: the dialog its port drives, a scene grid, a
// simulated clock and a port that records what the window is asked to do.

#include "render/ShareController.h"
#include "render/SharePanel.h"

#include "common/UiTestKit.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using kobu::share::What;

class ShareControllerTest : public kobu::test::UiTest
{
protected:
    // The controller is built last, once the queue, the recording lambdas and the panel's commands
    // it is handed are in place. The lambdas capture the fixture and write to its fields, so a
    // test reads the controller's effects from there.
    void SetUp() override
    {
        UiTest::SetUp();
        // Delayed calls are queued with their wait instead of being run, so a test decides when
        // the time is up by calling the stored function itself.
        host.after = [this] (int ms, std::function<void()> call) { delayed.push_back ({ ms, std::move (call) }); };
        kobu::ui::ShareController::Port port;
        port.focus = [this] { return focus; };
        port.markTarget = [this] (What what, int index) { marked = { what, index }; };
        port.sharing = [this] (bool on) { sharing = on; };
        port.raise = [this] { ++raises; };
        port.tempo = [] { return 120.0; };
        // One flag answers for every cell, so a test turns the whole grid to loading or loaded at
        // once.
        port.cellReady = [this] (const kobu::SceneCell&) { return ready; };
        port.samples = [this] { return kobu::share::LoadedSamples { sceneSamples, strips, stripPaths }; };
        port.readSamples = [this] { ++reads; };
        port.forgetFailedReads = [] {};
        port.kitSamples = [] (const kobu::SessionData::Player::Kit&) { return std::shared_ptr<const kobu::KitSet>(); };
        port.dialog = panel.commands();
        share = std::make_unique<kobu::ui::ShareController> (grid, host, std::move (port));
    }

    void TearDown() override
    {
        // The controller goes before the base fixture is torn down, while the grid, the host and
        // the panel it refers to still exist.
        share.reset();
        UiTest::TearDown();
    }

    /** A used cell whose player 3 plays one SYNTH note in a one-bar loop. */
    void filled (int row, int col)
    {
        auto& c = *grid.cell (row, col);
        c = {};
        c.used = true;
        // The players are sized before one is indexed below; the cell was just reset, so nothing
        // set earlier can be relied on.
        c.session.players.resize (kobu::SceneCell::kStrips);
        c.running[3] = true;
        auto& p = c.session.players[3];
        p.mode = kobu::ModeSynth;
        // The length is in hundredths of a bar: 100 is one bar.
        p.seqLengthBarsX100 = 100;
        p.notes = { kobu::Note { 0.0, 1.0, 60, 0.8f } };
        grid.cellId (row, col);
    }

    struct Delayed
    {
        int ms;
        std::function<void()> call;
    };

    kobu::ui::SharePanel panel;
    kobu::SceneGrid grid;
    kobu::ui::Host host;
    kobu::share::GridFocus focus;
    std::map<std::string, std::shared_ptr<const kobu::SampleData>> sceneSamples;
    std::array<std::shared_ptr<const kobu::SampleData>, kobu::SceneCell::kStrips> strips {};
    std::array<juce::String, kobu::SceneCell::kStrips> stripPaths {};
    std::vector<Delayed> delayed;
    // Starts at -2, which is neither a grid index nor the -1 that clears the mark, so a mark that
    // was never made can't pass for one.
    std::pair<What, int> marked { What::Song, -2 };
    bool sharing = false;
    bool ready = true;
    int raises = 0;
    int reads = 0;
    std::unique_ptr<kobu::ui::ShareController> share;
};

TEST_F (ShareControllerTest, OpeningWithoutATargetTakesTheSelectedRowAndTheSameCallClosesIt)
{
    filled (0, 0);
    filled (2, 1);
    focus.headerRow = 2;
    share->openShare (What::Row, -1);
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getTarget().index, 2);
    EXPECT_EQ (marked.second, 2) << "the scenes panel marks what is shared";
    EXPECT_TRUE (sharing);
    EXPECT_EQ (raises, 1);

    // Row 1 holds no cell, so one step back from row 2 lands on row 0.
    share->stepShareTarget (-1);
    EXPECT_EQ (panel.getTarget().index, 0) << "the arrow walks to the previous shareable row";
    EXPECT_EQ (marked.second, 0);

    share->openShare (What::Row, -1);
    EXPECT_FALSE (panel.isVisible()) << "the header's button toggles the dialog";
    EXPECT_EQ (marked, std::make_pair (What::Song, -1));
    EXPECT_FALSE (sharing);
}

TEST_F (ShareControllerTest, AGridEditThatTakesTheTargetAwayClosesTheIdleDialog)
{
    filled (0, 0);
    filled (1, 0);
    share->openShare (What::Row, 1);
    ASSERT_TRUE (panel.isVisible());
    // Clearing a cell leaves the rows where they are, so the target's index 1 still names the same
    // row afterwards.
    grid.clearCell (0, 0);
    share->followShareAfterGridEdit();
    EXPECT_TRUE (panel.isVisible()) << "another row went, not this one";
    grid.clearCell (1, 0);
    share->followShareAfterGridEdit();
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (ShareControllerTest, WhileCellsReadOneRecountWaitsAndAControllerGoneFirstIgnoresIt)
{
    filled (0, 0);
    ready = false;
    share->openShare (What::Row, 0);
    EXPECT_TRUE (panel.isReading());
    ASSERT_EQ (delayed.size(), 1u);
    EXPECT_EQ (delayed[0].ms, 400);
    EXPECT_EQ (reads, 1) << "the counts ask for the samples they wait for";
    share->recountShare();
    EXPECT_EQ (delayed.size(), 1u) << "one recount is due at a time";

    ready = true;
    // The call is moved out before the queue is cleared: it may schedule again, and growing the
    // vector would otherwise move the function while it runs.
    auto call = std::move (delayed[0].call);
    delayed.clear();
    call();
    EXPECT_FALSE (panel.isReading());
    EXPECT_FALSE (share->shareState().recountPending);

    // The pending flag was cleared by the call above, so this recount can queue a new one, which
    // is then left waiting while the controller is destroyed.
    ready = false;
    share->recountShare();
    ASSERT_EQ (delayed.size(), 1u);
    share.reset();
    delayed[0].call(); // the answer arrives after the controller went: nothing happens
}
} // namespace
