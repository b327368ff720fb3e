#include "shell/ControlSync.h"

#include "edit/EditWindow.h"
#include "players/PlayersController.h"
#include "strips/StripComponent.h"

#include "kobu/Engine.h"

#include <juce_core/juce_core.h>

namespace kobu::ui
{
ControlSync::ControlSync (Engine& e, const Rows& rows, std::function<EditWindow*()> edit, PlayersController& p,
                          const Focus& f)
    : engine (e), strips (rows), editWindow (std::move (edit)), players (p), focus (f)
{
}

void ControlSync::inStep (const std::function<void()>& steps)
{
    // The other view's refresh reports its controls as changed too: that
    // report must not start the sync again.
    if (syncing)
        return;
    syncing = true;
    struct Lower
    {
        bool& flag;
        ~Lower() { flag = false; }
    } lower { syncing };
    steps();
    if (syncStepForTests)
        syncStepForTests();
    refreshTakeKinds();
    syncTakeOptions();
}

void ControlSync::syncControls (int row)
{
    inStep ([this, row] {
        if (focus.editChannel >= 0 && focus.editChannel == row)
            editWindow()->controlRow().refresh();
    });
}

void ControlSync::syncEditControls (int row)
{
    inStep ([this, row] { strips[(size_t) juce::jlimit (0, kRows - 1, row)]->refresh(); });
}

void ControlSync::takeOptionsChanged (int row, bool countIn, bool loop, bool overdub)
{
    // The take options belong to the row, not to its player.
    if (row < 0 || row >= kRows)
        return;
    players.setTakeOptions (row, countIn, loop, overdub);
    syncTakeOptions();
}

void ControlSync::syncTakeOptions()
{
    for (int r = 0; r < kRows; ++r)
        strips[(size_t) r]->setTakeOptions (players.takeCountInOf (r), players.takeLoopOf (r), players.takeOverdubOf (r));
    if (focus.editChannel >= 0 && focus.editChannel < kRows)
    {
        const int e = focus.editChannel;
        editWindow()->controlRow().setTakeSettings (players.takeCountInOf (e), players.takeLoopOf (e),
                                                    players.takeOverdubOf (e));
    }
}

void ControlSync::refreshTakeKinds()
{
    // A LOOP player records audio takes, every other player MIDI takes.
    const auto midiTakes = [this] (int row) { return engine.strip (focus.playerOfColumn (row)).mode.load() != ModeLoop; };
    for (int r = 0; r < kRows; ++r)
        if (focus.playerOfColumn (r) < Engine::kStrips)
            strips[(size_t) r]->setTakeSource (midiTakes (r));
    if (focus.editChannel >= 0 && focus.editChannel < kRows && focus.playerOfColumn (focus.editChannel) < Engine::kStrips)
        editWindow()->controlRow().setTakeSource (midiTakes (focus.editChannel));
}
} // namespace kobu::ui
