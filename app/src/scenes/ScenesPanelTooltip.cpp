/*
 * Words the tooltip for a point on the panel: a hint on the fill box while fills are off, or how a
 * player stands in a used cell when the point is on its square. getTooltip passes the mouse's
 * place to tooltipAt, and an empty string means no tooltip.
 */
#include "ScenesPanel.h"
#include "ScenesPanelParts.h"

namespace kobu::ui
{
using namespace scenespanel;

// ---- the tooltip ----------------------------------------------------------------------------

juce::String ScenesPanel::getTooltip () { return tooltipAt (getMouseXYRelative ()); }

juce::String ScenesPanel::tooltipAt (juce::Point<int> p) const
{
    if (! hasGrid ())
        return {};
    if (! fillsOn && fillBox ().contains (p))
        return juce::String::fromUTF8 ("No fill written yet \xe2\x80\x94 press CREATE with SONG and FILLS on, or "
                                       "draw one in the EDIT WINDOW's FILL view.");
    const auto hit = hitTest (p);
    if (hit.kind != HitCell || hit.square < 0)
        return {};
    const auto* cell = grid->cell (hit.row, hit.col);
    if (cell == nullptr || ! cell->used)
        return {};
    // With eight squares to a bank, square 2 of bank 1 is player 10, shown as 11.
    const int player = bank * 8 + hit.square;
    if (player >= SceneCell::kStrips)
        return {};
    const auto n = juce::String (player + 1);
    const auto label = cellLabel (*cell);
    const auto dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
    if (cell->partPlays (player))
        return n + " plays when " + label + " fires" + dash + "press: off";
    // Reached only when partPlays said no: the cell has the player running, yet its part does not
    // start.
    if (cell->running[(size_t)player])
        return n + " is off in " + label + dash
               + (cellHasSound (*cell, player) ? "its sound loads, it does not start" : "press: plays");
    if (! cellHasSound (*cell, player))
        return label + " saved no sound on " + n;
    return n + " is not in " + label + dash + "press: plays the sound saved with it";
}
} // namespace kobu::ui
