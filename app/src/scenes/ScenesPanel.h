#pragma once

#include "render/SharePanel.h"

#include "kobu/SceneGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace kobu::ui
{
class MapRegistry;

/** The panel that shows the scene grid. For now it holds what the main
    window's MIDI side drives: the MIDI pad window it frames over the grid and
    the HOLD SECTION and FILL (HOLD) lights with their map targets; the cells,
    their presses and drags join it here. Message thread only. */
class ScenesPanel : public juce::Component, private juce::Timer
{
public:
    /** The cells a grid controller's pads cover; all 0 for no window. */
    struct PadWindow
    {
        int rowOffset = 0, colOffset = 0, rows = 0, cols = 0;
        bool operator== (const PadWindow& o) const noexcept
        {
            return rowOffset == o.rowOffset && colOffset == o.colOffset && rows == o.rows && cols == o.cols;
        }
        bool operator!= (const PadWindow& o) const noexcept { return !(*this == o); }
    };

    ScenesPanel ();
    ~ScenesPanel () override;

    /** The description a strip row's player-card drag carries: an object of
        kind "kobu.player" with the player and its colour (ARGB as a 64-bit
        integer). */
    static juce::var makePlayerPayload (int player, juce::Colour colour);
    /** The player of a "kobu.player" description, else -1 (another kind, a
        text, no object). */
    static int draggedPlayer (const juce::var& description);

    /** Called with the new state when HOLD SECTION or FILL (HOLD) switches. */
    std::function<void (bool)> onHoldSection;
    std::function<void (bool)> onFillHold;
    /** Called with the row when its play button is pressed. */
    std::function<void (int)> onPlayRow;

    /** Where a drop landed: one cell, a row (a song row), a column (a part)
        or every cell. */
    enum DropOn : int
    {
        OneCell = 0,
        OnRow = 1,
        OnColumn = 2,
        AllCells = 3,
    };
    // What the cells, headers, footer and drops ask of the owner; each is
    // called only when set. Rows and columns are grid indices.
    std::function<void (int row, int col)> onSaveMoment;
    std::function<void (int row, int col, SceneScope scope)> onJump;
    std::function<void (int row, int col, int player)> onPlayerDot;
    std::function<void()> onGridChanged;
    std::function<void (int row, int col)> onDragCell;
    std::function<void (int fromRow, int fromCol, int toRow, int toCol, bool replaced)> onCellCopied;
    std::function<void()> onClose;
    std::function<bool (const SceneCell& cell)> isCellReady;
    std::function<void (share::What what, int index)> onShare;
    std::function<void()> onPlayPage;
    std::function<void()> onManualPage;
    /** Each returns the word the panel's own drop feedback shows; empty for none. */
    std::function<juce::String (int player, int row, int col, SceneScope scope)> onDropPlayer;
    std::function<juce::String (int player, DropOn where, int index, const std::vector<std::pair<int, int>>& cells)>
        onDropPlayerOnCells;
    std::function<juce::String (double bpm, DropOn where, int index, const std::vector<std::pair<int, int>>& cells)>
        onDropBpm;

    /** Points the panel at the grid it shows (not owned; null for none)
        and repaints. */
    void setGrid (SceneGrid* grid);
    SceneGrid* shownGrid () const noexcept { return grid; }

    /** Stores the window; repaints when it changed. */
    void setPadWindow (PadWindow window);
    const PadWindow& padWindow () const noexcept { return pads; }

    /** A grid position; (-1, -1) for none. */
    struct Cell
    {
        int row = -1, col = -1;
        bool operator== (const Cell& o) const noexcept { return row == o.row && col == o.col; }
        bool operator!= (const Cell& o) const noexcept { return !(*this == o); }
    };

    /** The cell armed to land: it blinks (166 ms) while row >= 0; a row
        below 0 stops the blink. */
    void setArmed (int row, int col);
    /** The cell that plays now; (-1, -1) for none. */
    void setPlaying (int row, int col);
    Cell armedAt () const noexcept { return armed; }
    /** The producer's fill cell lit; (-1, -1) for none. */
    void setFillCell (int row, int col);
    Cell fillCellAt () const noexcept { return fillCell; }
    Cell playingAt () const noexcept { return playing; }
    bool isBlinking () const noexcept { return isTimerRunning (); }
    bool blinkPhase () const noexcept { return blinkOn; }

    /** Where the song row stands: its row and the entry's column, the bar
        within the entry (from 1) of its bars, and the kind of that bar (0
        plain, 1 a fill, 2 a transition). Row -1 for no song. */
    struct SongPosition
    {
        int row = -1, col = -1, bar = 0, bars = 0, kind = 0;
        bool operator== (const SongPosition& o) const noexcept
        {
            return row == o.row && col == o.col && bar == o.bar && bars == o.bars && kind == o.kind;
        }
        bool operator!= (const SongPosition& o) const noexcept { return !(*this == o); }
    };
    void setSongPosition (SongPosition position);
    /** The row that plays as a song, highlighted; -1 for none. */
    void setSongRow (int row);
    int songRow () const noexcept { return songRowShown; }
    /** The HOLD SECTION light; calls nobody. */
    void setHoldLit (bool on);
    /** The FILL (HOLD) light; calls nobody. */
    void setFillHoldLit (bool on);
    /** Whether the strips of the shown bank have fills to hold. */
    void setFillsAvailable (bool available);
    bool fillsAvailable () const noexcept { return fillsOn; }
    const SongPosition& songPosition () const noexcept { return song; }

    /** Whether a strip of the shown bank holds a part. */
    void setPartFlag (bool anyPart);
    bool partFlag () const noexcept { return anyPart; }

    bool isHoldLit () const noexcept { return holdLit; }
    bool isFillHoldLit () const noexcept { return fillHoldLit; }

    /** "t.hold" (HOLD SECTION) and "t.fill" (FILL (HOLD)), two toggles of the
        group "SCENES GRID" without a widget. */
    void registerMapTargets (MapRegistry& registry);

    int repaintCount () const noexcept { return repaints; }

    void paint (juce::Graphics& g) override;

private:
    void changed ();
    void timerCallback () override;

    SceneGrid* grid = nullptr;
    PadWindow pads;
    Cell armed, playing, fillCell;
    SongPosition song;
    int songRowShown = -1;
    bool blinkOn = false;
    bool anyPart = false;
    bool holdLit = false;
    bool fillHoldLit = false;
    bool fillsOn = false;
    bool fillHoldMomentary = false;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScenesPanel)
};
} // namespace kobu::ui
