// The controls sync without a window: eight strip rows and an edit window
// wired to it as the window wires them, the players' take options on a rig
// that renders nothing.

#include "shell/ControlSync.h"

#include "common/UiTestKit.h"
#include "edit/EditWindow.h"
#include "players/LoadingTesting.h"
#include "strips/StripComponent.h"

#include "kobu/AudioHost.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using kobu::ui::ControlSync;

class ControlSyncTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        for (int r = 0; r < ControlSync::kRows; ++r)
        {
            for (int screen = 0; screen < 3; ++screen)
                player (r + 8 * screen).mode.store (kobu::ModeLoop);
            rows[(size_t) r] = std::make_unique<kobu::ui::StripComponent> (r);
            rows[(size_t) r]->setPlayer (&player (r), r);
            rows[(size_t) r]->onControlsChanged = [this] (int slot) { sync.syncControls (slot); };
        }
    }

    void TearDown() override
    {
        edit.reset();
        for (auto& r : rows)
            r.reset();
        UiTest::TearDown();
    }

    kobu::PlayerState& player (int p) { return host.engine.strip (p); }
    kobu::ui::StripComponent& row (int r) { return *rows[(size_t) r]; }
    kobu::ui::PlayerControls& editRow() { return edit->controlRow(); }

    /** Builds the edit window as the window does and opens it on the row. */
    void openEdit (int r)
    {
        edit = std::make_unique<kobu::ui::EditWindow>();
        edit->onControlsChanged = [this] (int slot) {
            ++editReports;
            sync.syncEditControls (slot);
        };
        ground.focus.editChannel = r;
        edit->bind (&player (ground.focus.playerOfColumn (r)), r, juce::Colours::orange);
    }

    kobu::AudioHost host;
    kobu::ui::Players players;
    kobu::test::PlayersGround ground { host, players, folder };
    ControlSync::Rows rows;
    std::unique_ptr<kobu::ui::EditWindow> edit;
    int editReports = 0;
    ControlSync sync { host.engine, rows, [this] { return edit.get(); }, ground.control, ground.focus };
};
} // namespace

TEST_F (ControlSyncTest, AChangeOnEitherSideReachesTheOtherOnceAndTheEchoIsIgnored)
{
    openEdit (3);
    int steps = 0;
    sync.setSyncStepForTests ([&] {
        ++steps;
        EXPECT_TRUE (sync.isSyncing());
    });

    // The row's side: the edit window's control row refreshes, and its own
    // change report comes back while the sync runs.
    player (3).sampleBpm.value = 97.0f;
    editReports = 0;
    row (3).controlRow().refresh();
    EXPECT_FLOAT_EQ (editRow().bpmField->value, 97.0f);
    EXPECT_EQ (editReports, 1);
    EXPECT_EQ (steps, 1);

    // The edit window's side: the strip row refreshes, its echo is ignored.
    player (3).sampleBpm.value = 85.0f;
    editRow().refresh();
    EXPECT_FLOAT_EQ (row (3).controlRow().bpmField->value, 85.0f);
    EXPECT_EQ (steps, 2);
    EXPECT_FALSE (sync.isSyncing());

    // A row the edit window does not show leaves it alone.
    player (5).sampleBpm.value = 70.0f;
    editReports = 0;
    row (5).controlRow().refresh();
    EXPECT_EQ (editReports, 0);
    EXPECT_EQ (steps, 3);

    // A step that fails still lowers the guard: the next change syncs again.
    sync.setSyncStepForTests ([] { throw std::runtime_error ("a step failed"); });
    EXPECT_THROW (sync.syncControls (3), std::runtime_error);
    EXPECT_FALSE (sync.isSyncing());
    sync.setSyncStepForTests ([&] { ++steps; });
    sync.syncEditControls (3);
    EXPECT_EQ (steps, 4);
}

TEST_F (ControlSyncTest, TheTakeKindsShowThePlayersOfTheScreenAfterTheSteps)
{
    ground.focus.screen = 1;
    openEdit (4);
    // The step turns screen 1's fifth player to SYNTH: the pills read the
    // modes after the steps, for the players the rows stand for.
    sync.setSyncStepForTests ([this] { player (12).mode.store (kobu::ModeSynth); });
    player (2).mode.store (kobu::ModeKit); // screen 0: not shown
    player (9).mode.store (kobu::ModeKit);
    sync.syncControls (0);
    for (int r = 0; r < ControlSync::kRows; ++r)
    {
        const bool midi = r == 1 || r == 4;
        EXPECT_EQ (row (r).controlRow().takeSourcePill->getText(), midi ? "MIDI" : "AUDIO") << r;
    }
    EXPECT_EQ (editRow().takeSourcePill->getText(), "MIDI");
}

TEST_F (ControlSyncTest, TakeOptionsReachTheirRowAndTheEditWindowShowingIt)
{
    openEdit (5);
    sync.takeOptionsChanged (2, false, false, true);
    EXPECT_FALSE (row (2).takeCountIn());
    EXPECT_FALSE (row (2).takeLoop());
    EXPECT_TRUE (row (2).takeOverdub());
    EXPECT_TRUE (editRow().countInPill->isActive()) << "the edit window shows row 5's";

    sync.takeOptionsChanged (5, false, true, true);
    EXPECT_FALSE (editRow().countInPill->isActive());
    EXPECT_TRUE (editRow().takeLoop);
    EXPECT_TRUE (editRow().takeOverdub);

    for (int outside : { -1, 8 })
    {
        sync.takeOptionsChanged (outside, false, false, false);
        EXPECT_TRUE (row (7).takeCountIn()) << outside;
        EXPECT_TRUE (row (0).takeLoop()) << outside;
    }
}

TEST_F (ControlSyncTest, BeforeTheEditWindowIsBuiltOnlyTheRowsFollow)
{
    // The window builds its rows first: the sync runs with no edit window
    // while none is open.
    player (7).sampleBpm.value = 91.0f;
    sync.syncEditControls (12);
    EXPECT_FLOAT_EQ (row (7).controlRow().bpmField->value, 91.0f) << "row 12 is strip row 7";
    sync.syncControls (3);
    sync.takeOptionsChanged (3, false, true, false);
    EXPECT_FALSE (row (3).takeCountIn());
    EXPECT_FALSE (sync.isSyncing());
}
