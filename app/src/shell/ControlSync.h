#pragma once

// A strip row's control row and the edit window's, brought in step: a change
// on one side refreshes the other, then every row's take-kind pill and take
// options follow, once. The other side's refresh reports its controls as
// changed too; that report comes back while they follow and is ignored.

#include "common/Focus.h"

#include <array>
#include <functional>
#include <memory>

namespace kobu
{
class Engine;
}

namespace kobu::ui
{
class EditWindow;
class PlayersController;
class StripComponent;

class ControlSync
{
public:
    static constexpr int kRows = Focus::kRows;
    using Rows = std::array<std::unique_ptr<StripComponent>, kRows>;

    /** The rows are the window's, built before the first sync; editWindow
        gives the edit window (null before it is built), reached only while
        the focus names its channel. The players hold each row's take
        options; the engine's players say which kind of take each row
        records. */
    ControlSync (Engine& engine, const Rows& rows, std::function<EditWindow*()> editWindow, PlayersController& players,
                 const Focus& focus);

    /** A control of the row's control row changed: the edit window's row,
        the take-kind pills and the take options follow, once (a change that
        comes back while they follow is ignored). */
    void syncControls (int row);
    /** The edit window's control row changed: strip row `row` (clamped to
        0..7) refreshes from its player, under the same guard. */
    void syncEditControls (int row);
    /** A row's take options (rows 0..7 only), then every row's. */
    void takeOptionsChanged (int row, bool countIn, bool loop, bool overdub);
    /** Every row's and the edit window's take options, from the rows'. */
    void syncTakeOptions();
    /** Every row's take-kind pill: MIDI unless its player loops a sample. */
    void refreshTakeKinds();

    /** A row's and the edit window's controls are being brought in step. */
    bool isSyncing() const noexcept { return syncing; }
    /** Tests: runs inside syncControls, between its steps. */
    void setSyncStepForTests (std::function<void()> step) { syncStepForTests = std::move (step); }

private:
    /** A row's or the edit window's controls brought in step once: the steps,
        then every take-kind pill and the take options. */
    void inStep (const std::function<void()>& steps);

    Engine& engine;
    const Rows& strips;
    std::function<EditWindow*()> editWindow;
    PlayersController& players;
    const Focus& focus;
    bool syncing = false;
    std::function<void()> syncStepForTests;
};
} // namespace kobu::ui
