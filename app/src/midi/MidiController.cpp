#include "midi/MidiController.h"

#include "kobu/Diagnostics.h"

#include <algorithm>
#include <cstdio>

namespace
{
bool startsWith (const std::string& text, const std::string& head) { return text.rfind (head, 0) == 0; }

/** A CUE target of a deck ("s3.deck.cue"): a learnt controller holds it. */
bool isCueTarget (const std::string& id)
{
    return id.size () > 4 && id.compare (id.size () - 4, 4, ".cue") == 0;
}

/** Row and column 0..7 of a "g.pad.R.C" id; false for any other id. */
bool padOf (const std::string& id, int& row, int& col)
{
    char rest = 0;
    return startsWith (id, "g.pad.") && std::sscanf (id.c_str () + 6, "%d.%d%c", &row, &col, &rest) == 2
        && row >= 0 && row <= 7 && col >= 0 && col <= 7;
}
} // namespace

namespace kobu::ui
{
MidiController::MidiController (Rig& r, const SceneGrid& grid, const Focus& f, Port p)
    : rig (r),
      engine (r.engine),
      inputRouting (r.inputRouting),
      midiRouting (r.midiRouting),
      midiMap (r.midiMap),
      sceneGrid (grid),
      focus (f),
      port (std::move (p))
{
}

void MidiController::loadRouting ()
{
    inputRouting.load ();
    inputRouting.onChange = [this] { port.inputRoutingChanged (); };
    midiRouting.load ();
    midiRouter = &rig.midiRouter;
    midiRouter->setMatrix (&midiRouting);
    juce::StringArray names;
    for (const auto& name : midiRouting.devices)
        names.add (juce::String::fromUTF8 (name.c_str ()));
    // What did not open is only in the router's status text.
    if (!names.isEmpty ())
        midiRouter->openInputs (names);
    midiRouting.onChange = [this] { port.midiRoutingChanged (); };
}

// ---- the selected channel ------------------------------------------------------------------------

PlayerState* MidiController::selectedPlayer ()
{
    const int player = focus.screen * kRows + std::max (focus.screenPosition, 0);
    return player < kPlayers ? &engine.strip (player) : nullptr;
}

void MidiController::routeKeysToSelected ()
{
    // Without a router no keyboard input plays anything to follow.
    if (midiRouter == nullptr)
        return;
    // A change of player releases the held keys on the old one, and echoes
    // their note-offs while thru is on and an output is open.
    const int player = focus.screen * kRows + std::max (focus.screenPosition, 0);
    midiRouter->setKeyboardPlayer (player);
    kobu::diagLog ("midi in: keys play player " + juce::String (player + 1) + " (screen position "
        + juce::String (std::max (focus.screenPosition, 0) + 1) + ")");
}

// ---- the overlay, learning and events -------------------------------------------------------

void MidiController::loadMidiMap ()
{
    midiMap.setSwitchTest ([this] (const std::string& id) { return registry.isSwitch (id); });
    midiMap.load ();
    midiRouter->setMap (&midiMap);
}

void MidiController::setMapMode (bool on)
{
    if (!port.showMapMode (on))
        return;
    if (on)
        return;
    midiMap.cancelLearn ();
    port.showLearnTarget ({});
    midiMap.save ();
    port.keysBack ();
}

void MidiController::beginMapLearn (const std::string& target)
{
    if (target.empty ())
        return;
    midiMap.startLearn (target);
    port.showLearnTarget (target);
}

void MidiController::applyMapEvent (const kobu::ui::MidiMap::Event& event)
{
    const bool wasLearning = midiMap.learning;
    midiMap.process (
        event, [this] (const std::string& id) { return registry.value (id); }, mapActions);
    if (wasLearning && !midiMap.learning)
    {
        // A binding was just made. SHIFT and a deck's CUE are held, not
        // switched, by the controller, whatever the mapping page set.
        for (auto& b : midiMap.bindings)
            if (b.target == "mod.shift" || isCueTarget (b.target))
                b.press = kobu::ui::MidiMap::Press::momentary;
        midiMap.save ();
        clampPadWindow ();
        port.showLearnTarget ({});
        return; // the learning event itself moves nothing
    }
    for (const auto& action : mapActions)
        registry.set (action.target, action.value);
}

void MidiController::drainMapEvents ()
{
    if (midiRouter == nullptr)
        return;
    kobu::ui::MidiMap::Event event;
    while (midiRouter->popMapEvent (event))
        applyMapEvent (event);
}

// ---- the pad window ----------------------------------------------------------------------------

void MidiController::movePadWindow (int dr, int dc)
{
    const auto clampOffset = [] (int offset, int delta, int cells, int shown)
    { return offset + delta < 0 ? 0 : std::min (offset + delta, std::max (0, cells - shown)); };
    const int row = clampOffset (padRow, dr, (int)sceneGrid.rows.size (), midiMap.padRows);
    const int col = clampOffset (padCol, dc, (int)sceneGrid.cols.size (), midiMap.padCols);
    if (row == padRow && col == padCol)
        return;
    padRow = row;
    padCol = col;
    clampPadWindow ();
}

void MidiController::clampPadWindow ()
{
    const bool padBound = std::any_of (midiMap.bindings.begin (), midiMap.bindings.end (),
        [] (const auto& b) { return startsWith (b.target, "g.pad."); });
    if (!padBound)
    {
        port.showPadWindow ({});
        return;
    }
    padRow = std::clamp (padRow, 0, std::max (0, (int)sceneGrid.rows.size () - midiMap.padRows));
    padCol = std::clamp (padCol, 0, std::max (0, (int)sceneGrid.cols.size () - midiMap.padCols));
    port.showPadWindow ({ padRow, padCol, midiMap.padRows, midiMap.padCols });
}

void MidiController::pressPad (int r, int c)
{
    const int row = padRow + r, col = padCol + c;
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr)
        return; // outside the grid
    if (!cell->used)
        port.snapToCell (row, col);
    else
        port.launchCell (row, col, shiftHeld ? kobu::ScopePlayersOnly : kobu::ScopeWholeMoment);
}

void MidiController::tickLeds ()
{
    ++ledBlink;
    updatePadLeds ();
}

void MidiController::updatePadLeds ()
{
    const auto armed = port.armedCell ();
    const auto playing = port.playingCell ();
    for (const auto& b : midiMap.bindings)
    {
        int r = -1, c = -1;
        if (b.type != kobu::ui::MidiMap::Type::note || !padOf (b.target, r, c))
            continue;
        const int row = r + padRow, col = c + padCol;
        int light = 0;
        if (const auto* cell = sceneGrid.cell (row, col); cell != nullptr)
        {
            if (row == armed.first && col == armed.second)
                light = (ledBlink / 12) % 2 == 0 ? 127 : 0; // half a second on, half off
            else if (row == playing.first && col == playing.second)
                light = 127;
            else if (cell->used)
                light = 40;
        }
        auto& shown = padLed[(size_t)(r * 8 + c)];
        if (shown == light)
            continue;
        shown = (uint8_t)light;
        // Through the router's one guarded send, which the MIDI thread's echo
        // and the clock share; nothing goes out without an open output.
        if (midiRouter != nullptr && midiRouter->isOutputOpen () && b.number >= 0 && b.number <= 127)
            midiRouter->sendNote (b.channel > 0 ? b.channel : 1, b.number, light);
    }
}
} // namespace kobu::ui
