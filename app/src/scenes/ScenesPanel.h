#pragma once

#include "look/DelayedCalls.h"
#include "midi/PadWindow.h"
#include "scenes/CellLabels.h"
#include "scenes/SongPosition.h"
#include "render/ShareDialog.h"
#include "scenes/DropOn.h"

#include "kobu/SceneGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kobu::ui
{
class MapRegistry;

/** The panel that shows the scene grid and plays it: one row per song, one
    column per part, a cell per saved moment. A press on a cell's left half
    (SNAP) jumps to the whole moment, on its right half (MIDI) to its players
    only; eight squares at the cell's right edge show and switch the players
    of the shown strip screen. It saves, renames, moves, copies and deletes
    through its callbacks and the grid, takes players and tempos dropped on
    it, and shows what the owner says is armed, playing and held. Message
    thread only. */
class ScenesPanel : public juce::Component,
                    public juce::TooltipClient,
                    public juce::DragAndDropTarget,
                    private juce::Timer
{
public:
    ScenesPanel ();
    ~ScenesPanel () override;


    /** Called with the new state when HOLD SECTION or FILL (HOLD) switches. */
    std::function<void (bool)> onHoldSection;
    std::function<void (bool)> onFillHold;
    /** Called with the row when its play button is pressed. */
    std::function<void (int)> onPlayRow;

    /** A grid position; (-1, -1) for none. */
    struct Cell
    {
        int row = -1, col = -1;
        bool operator== (const Cell& o) const noexcept { return row == o.row && col == o.col; }
        bool operator!= (const Cell& o) const noexcept { return !(*this == o); }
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

    /** What a point of the panel hits. */
    enum Hit : int
    {
        HitNone = 0,
        HitCell = 1,
        HitRowHeader = 2,
        HitRowPlay = 3,
        HitColumnHeader = 4,
        HitCorner = 5,
        HitAddRow = 6,
        HitAddColumn = 7,
        HitHold = 8,
        HitFill = 9,
        HitShare = 10,
        HitCommunity = 11,
        HitManual = 12,
    };
    struct HitResult
    {
        Hit kind = HitNone;
        int row = -1, col = -1;
        int half = 0; ///< 0 the SNAP half, 1 the MIDI half
        int square = -1; ///< player square 0..7 of a used cell
    };
    HitResult hitTest (juce::Point<int> p) const;

    /** The player or tempo drop being shown: shown only while player >= 0 or
        bpm > 0. */
    struct DropPreview
    {
        DropOn on = OneCell;
        int row = -1, col = -1;
        int half = 0;
        bool wholeCell = true;
        bool fillPart = false;
        int player = -1;
        double bpm = 0.0;
        juce::Colour colour;
        juce::String label;
        bool shown () const noexcept { return player >= 0 || bpm > 0.0; }
        bool operator== (const DropPreview& o) const noexcept
        {
            return on == o.on && row == o.row && col == o.col && half == o.half && wholeCell == o.wholeCell
                   && fillPart == o.fillPart && player == o.player && bpm == o.bpm && colour == o.colour
                   && label == o.label;
        }
        bool operator!= (const DropPreview& o) const noexcept { return !(*this == o); }
    };
    const DropPreview& dropPreview () const noexcept { return preview; }
    /** Recomputes the preview for a player or tempo description at a point. */
    void updateDropPreview (const juce::var& description, juce::Point<int> position);
    /** The used cells a drop on a row, a column or every cell reaches, row by
        row; a fill cell only when player < 0 or it runs the player. Nothing
        for one cell. */
    std::vector<std::pair<int, int>> affectedCells (DropOn on, int index, int player) const;
    /** The header a drop on a row, a column or every cell names; empty for a cell. */
    juce::Rectangle<int> headerRect (DropOn on, int index) const;

    /** The snapshot drag's target: mode 0 none, 1 COPY, 2 REPLACE. */
    struct SceneTarget
    {
        int row = -1, col = -1, mode = 0;
        bool operator== (const SceneTarget& o) const noexcept
        {
            return row == o.row && col == o.col && mode == o.mode;
        }
    };
    SceneTarget sceneDropTarget () const noexcept { return sceneTarget; }
    Cell draggedScene () const noexcept { return draggingScene; }
    const std::vector<std::pair<int, int>>& flashedCells () const noexcept { return flashCells; }

    /** Press on a cell or Return: saves into an empty unnamed cell, jumps to
        a used one that is ready. */
    void fireCell (int row, int col, SceneScope scope);
    /** Starts dragging the snapshot of the pressed cell. */
    void startSceneDrag ();

    /** The cell's menu, opened at the cell; its result handled by
        takeCellMenuResult. */
    void showCellMenu (int row, int col);
    juce::PopupMenu cellMenu (int row, int col) const;
    void takeCellMenuResult (int row, int col, int result);
    /** A row's or column's menu (Rename, share); without anything to share
        the rename starts at once unless menuAlways. */
    void showHeaderMenu (bool isRow, int index, bool menuAlways);
    bool canShare (bool isRow, int index) const;
    void takeHeaderMenuResult (bool isRow, int index, int result);

    /** Opens the name editor over a cell (HitCell), a row header
        (HitRowHeader) or a column header (HitColumnHeader). */
    void beginRename (Hit kind, int row, int col);
    void commitRename ();
    void cancelRename ();
    juce::TextEditor* renameBox () const noexcept { return renameEditor.get (); }

    /** The strip screen 0..2 whose players the squares show. */
    void setBank (int screen);
    int shownBank () const noexcept { return bank; }
    /** What the open share sheet shares (marks its header); index -1 for none. */
    void setShareTarget (share::What what, int index);
    /** The share sheet is open: SHARE is lit. */
    void setSharing (bool on);
    bool isSharing () const noexcept { return sharing; }
    share::What sharedWhat () const noexcept { return shareWhat; }
    int sharedIndex () const noexcept { return shareIndex; }
    /** A player or tempo drag is under way in the window: the drop hints show. */
    void setExternalDrag (bool on);
    bool dropHintsShown () const noexcept { return externalDrag; }

    int selectedRowHeader () const noexcept { return selectedRow; }
    int selectedColumnHeader () const noexcept { return selectedCol; }
    Cell cursorCell () const noexcept { return cursor; }

    int preferredWidth () const noexcept;
    int preferredHeight () const noexcept;

    // Geometry, in panel pixels.
    static juce::Rectangle<int> cellRect (int row, int col) noexcept;
    static juce::Rectangle<int> rowHeaderRect (int row) noexcept;
    static juce::Rectangle<int> columnHeaderRect (int col) noexcept;
    static juce::Rectangle<int> squareRect (juce::Rectangle<int> cell, int square) noexcept;
    juce::Rectangle<int> gridArea () const noexcept;
    juce::Rectangle<int> footerArea () const noexcept;
    juce::Rectangle<int> holdBox () const noexcept;
    juce::Rectangle<int> fillBox () const noexcept;
    juce::Rectangle<int> footerButton (Hit which) const;

    /** Points the panel at the grid it shows (not owned; null for none):
        the cursor goes to the first cell, the header selection is cleared and
        an open rename is written into the grid now shown; repaints. */
    void setGrid (SceneGrid* grid);
    SceneGrid* shownGrid () const noexcept { return grid; }

    /** Stores the window; repaints when it changed. */
    void setPadWindow (PadWindow window);
    const PadWindow& padWindow () const noexcept { return pads; }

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

    /** Where the song row stands. */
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
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType cause) override;
    void resized () override;
    juce::String getTooltip () override;
    /** The tooltip for a point of the panel. */
    juce::String tooltipAt (juce::Point<int> p) const;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    void changed ();
    void timerCallback () override;
    bool hasGrid () const noexcept { return grid != nullptr && !grid->rows.empty () && !grid->cols.empty (); }
    bool cellHasSound (const SceneCell& cell, int player) const;
    bool ready (const SceneCell& cell) const;
    Cell clampedCursor () const noexcept;
    void paintHeaders (juce::Graphics& g, juce::Point<int> mouse);
    void paintCells (juce::Graphics& g, juce::Point<int> mouse);
    void paintSquares (juce::Graphics& g, juce::Point<int> mouse);
    void paintDropFeedback (juce::Graphics& g);
    void paintFooter (juce::Graphics& g, juce::Point<int> mouse);
    void flash (std::vector<std::pair<int, int>> cells, juce::Colour colour);
    juce::Point<int> mouseInPanel () const;

    DropPreview preview;
    Cell pressedAt, draggingScene;
    juce::Point<int> dragPointer; ///< where the pointer was when the snapshot drag started
    SceneTarget sceneTarget;
    bool takingDragImage = false;
    std::vector<std::pair<int, int>> flashCells;
    juce::Colour flashColour;
    bool externalDrag = false;
    int flashGeneration = 0;
    kobu::ui::DelayedCalls flashEnds; ///< cancelled with the panel
    int bank = 0;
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
    share::What shareWhat = share::Song;
    int shareIndex = -1;
    bool sharing = false;
    Hit pressedButton = HitNone;
    int selectedRow = -1, selectedCol = -1;
    Cell cursor { 0, 0 };
    bool returnHeld = false;
    struct HeaderDrag
    {
        int from = -1, to = -1;
    };
    HeaderDrag rowDrag, colDrag;
    Hit renameKind = HitNone;
    int renameRow = -1, renameCol = -1;
    std::unique_ptr<juce::TextEditor> renameEditor;
    int repaints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScenesPanel)
};
} // namespace kobu::ui
