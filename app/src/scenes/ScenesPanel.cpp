#include "ScenesPanel.h"

#include "midi/MapRegistry.h"
#include "shell/Theme.h"

#include <algorithm>

namespace kobu::ui
{
juce::var ScenesPanel::makePlayerPayload (int player, juce::Colour colour)
{
    auto* o = new juce::DynamicObject ();
    o->setProperty ("kind", "kobu.player");
    o->setProperty ("player", player);
    o->setProperty ("colour", (juce::int64)colour.getARGB ());
    return juce::var (o);
}

int ScenesPanel::draggedPlayer (const juce::var& description)
{
    const auto* o = description.getDynamicObject ();
    if (o == nullptr || o->getProperty ("kind").toString () != "kobu.player")
        return -1;
    return (int)o->getProperty ("player");
}

// A press on the shown panel gives it the keys.
ScenesPanel::ScenesPanel () { setWantsKeyboardFocus (true); }
ScenesPanel::~ScenesPanel () = default;

namespace
{
constexpr int kBlinkMs = 166;
}

void ScenesPanel::changed ()
{
    ++repaints;
    repaint ();
}

void ScenesPanel::setGrid (SceneGrid* shown)
{
    grid = shown;
    changed ();
}

void ScenesPanel::setPadWindow (PadWindow window)
{
    if (window == pads)
        return;
    pads = window;
    changed ();
}

void ScenesPanel::setArmed (int row, int col)
{
    const Cell cell = row >= 0 ? Cell { row, col } : Cell {};
    if (cell.row >= 0)
    {
        if (cell == armed && isTimerRunning ())
            return;
        blinkOn = true;
        startTimer (kBlinkMs);
    }
    else
    {
        stopTimer ();
        if (armed == cell)
            return;
    }
    armed = cell;
    changed ();
}

void ScenesPanel::setFillCell (int row, int col)
{
    const Cell next { row, col };
    if (next == fillCell)
        return;
    fillCell = next;
    changed ();
}

void ScenesPanel::setPlaying (int row, int col)
{
    const Cell cell = row >= 0 ? Cell { row, col } : Cell {};
    if (cell == playing)
        return;
    playing = cell;
    changed ();
}

void ScenesPanel::setSongPosition (SongPosition position)
{
    if (position.row < 0)
        position = {};
    if (position == song)
        return;
    song = position;
    changed ();
}

void ScenesPanel::setSongRow (int row)
{
    row = std::max (row, -1);
    if (row == songRowShown)
        return;
    songRowShown = row;
    changed ();
}

void ScenesPanel::setHoldLit (bool on)
{
    if (on == holdLit)
        return;
    holdLit = on;
    changed ();
}

void ScenesPanel::setFillHoldLit (bool on)
{
    if (on == fillHoldLit)
        return;
    fillHoldLit = on;
    if (! on)
        fillHoldMomentary = false;
    changed ();
}

void ScenesPanel::setFillsAvailable (bool available)
{
    if (available == fillsOn)
        return;
    fillsOn = available;
    changed ();
}

void ScenesPanel::setPartFlag (bool flag)
{
    if (flag == anyPart)
        return;
    anyPart = flag;
    changed ();
}

void ScenesPanel::timerCallback ()
{
    blinkOn = ! blinkOn;
    changed ();
}

void ScenesPanel::registerMapTargets (MapRegistry& registry)
{
    registry.add (
        "t.hold", "HOLD SECTION", "SCENES GRID", MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            const bool on = v >= 0.5f;
            if (on == holdLit)
                return;
            holdLit = on;
            if (onHoldSection)
                onHoldSection (on);
            changed ();
        },
        [this] { return holdLit ? 1.0f : 0.0f; }, nullptr);
    registry.add (
        "t.fill", "FILL (HOLD)", "SCENES GRID", MapRegistry::Kind::Toggle,
        [this] (float v)
        {
            const bool on = v >= 0.5f;
            if (on == fillHoldLit)
                return;
            fillHoldLit = on;
            fillHoldMomentary = false;
            if (onFillHold)
                onFillHold (on);
            changed ();
        },
        [this] { return fillHoldLit ? 1.0f : 0.0f; }, nullptr);
}

void ScenesPanel::paint (juce::Graphics& g) { g.fillAll (theme::window); }
} // namespace kobu::ui
