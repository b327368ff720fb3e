#pragma once

// What a drag from one panel to another carries: a player's card from its
// strip row, a cell of the scenes grid, the tempo from the master bar. Every
// panel that starts or takes such a drag reads and writes it here.

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace kobu::ui
{
struct DragPayloads
{
    /** The description a strip row's player-card drag carries: an object of
        kind "kobu.player" with the player and its colour (ARGB as a 64-bit
        integer). */
    static juce::var makePlayerPayload (int player, juce::Colour colour);
    /** The player of a "kobu.player" description, else -1 (another kind, a
        text, no object). */
    static int draggedPlayer (const juce::var& description);
    /** The colour a "kobu.player" description carries (the low 32 bits, as
        ARGB); transparent black without an object. */
    static juce::Colour draggedColour (const juce::var& description);
    /** A dragged cell of the grid: kind "kobu.scene", its row and column. */
    static juce::var makeScenePayload (int row, int col);
    /** True for a "kobu.scene" description, with its row and column; row and
        col are left alone otherwise. */
    static bool isScenePayload (const juce::var& description, int& row, int& col);
    /** A dragged tempo: kind "kobu.bpm" and the tempo. */
    static juce::var makeBpmPayload (double bpm);
    /** The tempo of a "kobu.bpm" description, else 0. */
    static double draggedBpm (const juce::var& description);
};
} // namespace kobu::ui
