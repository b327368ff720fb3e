// The main component's side of MIDI: the routing tables read at start and
// the inputs they name opened, every map target registered in one order, the
// map overlay and the map file, events from the map's ring applied to their
// targets, the selected channel, and the MIDI pad window over the scenes grid
// with the lights of mapped pads sent back to the controller.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

#include <cstdio>

namespace
{
const std::string kSelectedGroup = "SELECTED CHANNEL";
const std::string kGridGroup = "SCENES GRID";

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

void MainComponent::loadRouting ()
{
    inputRouting.load ();
    inputRouting.onChange = [this] { inputRoutingChanged (); };
    midiRouting.load ();
    midiRouter = &rig.midiRouter;
    midiRouter->setMatrix (&midiRouting);
    juce::StringArray names;
    for (const auto& name : midiRouting.devices)
        names.add (juce::String::fromUTF8 (name.c_str ()));
    // What did not open is only in the router's status text.
    if (!names.isEmpty ())
        midiRouter->openInputs (names);
    midiRouting.onChange = [this] { midiRoutingChanged (); };
}

// ---- the targets ------------------------------------------------------------------------

void MainComponent::buildMapTargets ()
{
    masterBar->registerMapTargets (registry);

    for (int i = 0; i < kRows; ++i)
        strips[(size_t)i]->registerMapTargets (
            registry, "s" + std::to_string (i) + ".", "SCREEN POSITION " + std::to_string (i + 1));

    // A twin of every target of row 0 drives the same control on the selected row.
    std::vector<kobu::ui::MapRegistry::Target> rowZero;
    for (const auto& t : registry.targets ())
        if (startsWith (t.id, "s0."))
            rowZero.push_back (t);
    for (const auto& t : rowZero)
    {
        const auto suffix = t.id.substr (3);
        const auto onSelected
            = [this, suffix] { return "s" + std::to_string (focus.row) + "." + suffix; };
        registry.add (
            "sel." + suffix, t.label, kSelectedGroup, t.kind,
            [this, onSelected] (float v) { registry.set (onSelected (), v); },
            [this, onSelected] { return registry.value (onSelected ()); }, nullptr);
    }

    for (int n = 1; n <= kRows; ++n)
        registry.add (
            "focus." + std::to_string (n), "SELECT CHANNEL " + std::to_string (n), kSelectedGroup,
            kobu::ui::MapRegistry::Kind::Toggle,
            [this, n] (float v)
            {
                if (v >= 0.5f)
                    selectChannel (n - 1);
            },
            [this, n] { return focus.row == n - 1 ? 1.0f : 0.0f; }, nullptr);
    registry.add (
        "win.edit", "EDIT WINDOW", kSelectedGroup, kobu::ui::MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            if ((v >= 0.5f) != (focus.editChannel >= 0))
                toggleEditWindowForSelected ();
        },
        [this] { return focus.editChannel >= 0 ? 1.0f : 0.0f; }, nullptr);

    registerMixerTargets ();
    registerDjKeyTargets ();
    registerChordTargets ();

    editWindow->getSynthPages ().registerMapTargets (registry, [this] { return selectedPlayer (); });

    masterFxBar->registerMapTargets (registry);

    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            registry.addAction ("g.pad." + std::to_string (r) + "." + std::to_string (c),
                "PAD " + std::to_string (r + 1) + "-" + std::to_string (c + 1), kGridGroup,
                [this, r, c] { pressPad (r, c); });
    registry.addAction ("g.up", "GRID UP", kGridGroup, [this] { movePadWindow (-1, 0); });
    registry.addAction ("g.down", "GRID DOWN", kGridGroup, [this] { movePadWindow (1, 0); });
    registry.addAction ("g.left", "GRID LEFT", kGridGroup, [this] { movePadWindow (0, -1); });
    registry.addAction ("g.right", "GRID RIGHT", kGridGroup, [this] { movePadWindow (0, 1); });

    scenesPanel->registerMapTargets (registry);

    registry.add (
        "mod.shift", "SHIFT", "MODIFIERS", kobu::ui::MapRegistry::Kind::Toggle,
        [this] (float v) { shiftHeld = v >= 0.5f; }, [this] { return shiftHeld ? 1.0f : 0.0f; }, nullptr);
}

kobu::PlayerState* MainComponent::selectedPlayer ()
{
    const int player = focus.screen * kRows + std::max (focus.row, 0);
    return player < kPlayers ? &engine.strip (player) : nullptr;
}

// ---- the overlay, learning and events -------------------------------------------------------

void MainComponent::buildMapOverlay ()
{
    mapOverlay = std::make_unique<kobu::ui::MapOverlay> (registry, midiMap);
    mapOverlay->onPick = [this] (const std::string& id) { beginMapLearn (id); };
    mapOverlay->onUnmap = [this] (const std::string& id)
    {
        midiMap.unmap (id);
        midiMap.save ();
    };
    mapOverlay->onExit = [this] { setMapMode (false); };
    addAndMakeVisible (*mapOverlay);
}

void MainComponent::loadMidiMap ()
{
    midiMap.setSwitchTest ([this] (const std::string& id) { return registry.isSwitch (id); });
    midiMap.load ();
    midiRouter->setMap (&midiMap);
}

void MainComponent::setMapMode (bool on)
{
    if (mapOverlay == nullptr)
        return;
    if (!on)
        midiMap.cancelLearn ();
    if (mapOverlay->isActive () != on)
        mapOverlay->setActive (on);
    mapOverlay->toFront (on);
    if (on)
        return;
    mapOverlay->setLearnTarget ({});
    midiMap.save ();
    if (isShowing ())
        grabKeyboardFocus ();
}

void MainComponent::beginMapLearn (const std::string& target)
{
    if (target.empty ())
        return;
    midiMap.startLearn (target);
    if (mapOverlay != nullptr)
        mapOverlay->setLearnTarget (target);
}

void MainComponent::applyMapEvent (const kobu::ui::MidiMap::Event& event)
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
        if (mapOverlay != nullptr)
        {
            mapOverlay->setLearnTarget ({});
            mapOverlay->repaint ();
        }
        return; // the learning event itself moves nothing
    }
    for (const auto& action : mapActions)
        registry.set (action.target, action.value);
}

void MainComponent::drainMapEvents ()
{
    if (midiRouter == nullptr)
        return;
    kobu::ui::MidiMap::Event event;
    while (midiRouter->popMapEvent (event))
        applyMapEvent (event);
}

// ---- the selected channel ------------------------------------------------------------------------

void MainComponent::setScreenPosition (int row)
{
    const int p = juce::jlimit (0, kRows - 1, row);
    if (p == focus.row && strips[(size_t)p]->isSelected ())
        return;
    releaseAllKeys ();
    focus.row = p;
    for (int i = 0; i < kRows; ++i)
        strips[(size_t)i]->setSelected (i == focus.row);
    routeKeysToSelected ();
    // The "sel." targets now drive another strip: controllers pick up again.
    midiMap.applyTakeover ();
}

void MainComponent::routeKeysToSelected ()
{
    // Without a router no keyboard input plays anything to follow.
    if (midiRouter == nullptr)
        return;
    // A change of player releases the held keys on the old one, and echoes
    // their note-offs while thru is on and an output is open.
    const int player = focus.screen * kRows + std::max (focus.row, 0);
    midiRouter->setKeyboardPlayer (player);
    kobu::diagLog ("midi in: keys play player " + juce::String (player + 1) + " (screen position "
        + juce::String (std::max (focus.row, 0) + 1) + ")");
}

void MainComponent::selectChannel (int row)
{
    setScreenPosition (row);
    const int p = juce::jlimit (0, kRows - 1, row);
    if (focus.editChannel < 0 || focus.editChannel == p)
        return;
    bindEditWindow (p);
    strips[(size_t)p]->refresh ();
    resized ();
    if (editWindow->isShowing ())
        editWindow->grabKeyboardFocus ();
    else if (isShowing ())
        grabKeyboardFocus ();
}

// ---- the pad window ----------------------------------------------------------------------------

void MainComponent::movePadWindow (int dr, int dc)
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

void MainComponent::clampPadWindow ()
{
    if (scenesPanel == nullptr)
        return;
    const bool padBound = std::any_of (midiMap.bindings.begin (), midiMap.bindings.end (),
        [] (const auto& b) { return startsWith (b.target, "g.pad."); });
    if (!padBound)
    {
        scenesPanel->setPadWindow ({});
        return;
    }
    padRow = std::clamp (padRow, 0, std::max (0, (int)sceneGrid.rows.size () - midiMap.padRows));
    padCol = std::clamp (padCol, 0, std::max (0, (int)sceneGrid.cols.size () - midiMap.padCols));
    scenesPanel->setPadWindow ({ padRow, padCol, midiMap.padRows, midiMap.padCols });
}

void MainComponent::pressPad (int r, int c)
{
    const int row = padRow + r, col = padCol + c;
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr)
        return; // outside the grid
    if (!cell->used)
        snapToCell (row, col);
    else
        launchCell (row, col, shiftHeld ? kobu::ScopePlayersOnly : kobu::ScopeWholeMoment);
}

void MainComponent::updatePadLeds ()
{
    for (const auto& b : midiMap.bindings)
    {
        int r = -1, c = -1;
        if (b.type != kobu::ui::MidiMap::Type::note || !padOf (b.target, r, c))
            continue;
        const int row = r + padRow, col = c + padCol;
        int light = 0;
        if (const auto* cell = sceneGrid.cell (row, col); cell != nullptr)
        {
            if (row == launch.armedRow && col == launch.armedCol)
                light = (ledBlink / 12) % 2 == 0 ? 127 : 0; // half a second on, half off
            else if (row == launch.playingRow && col == launch.playingCol)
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
