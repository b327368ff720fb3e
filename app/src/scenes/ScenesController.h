#pragma once

// Scene launching: pressing, arming and landing the grid's cells, a drag
// that takes a press back, the fills the strips and the FILLS cells play
// with their return, the song row stepping through its launch order and
// its two holds, and storing the moment or a player into a cell. The
// scenes panel, the master bar and the master effects bar stay with the
// window, which hears through the Port what they are to show and lays out
// what a landing changes.

#include "common/Focus.h"
#include "common/StatusLine.h"
#include "common/BarKey.h"
#include "players/BandHarmony.h"
#include "players/Players.h"
#include "players/PlayersController.h"
#include "players/ProjectBlocks.h"
#include "players/SceneSamples.h"
#include "producer/TrackBuild.h"
#include "project/SoundsController.h"
#include "scenes/DropOn.h"
#include "scenes/LaunchState.h"
#include "scenes/SongPosition.h"
#include "scenes/SongRowMarks.h"
#include "strips/SongOptionsController.h"

#include "kobu/LaunchBuilders.h"
#include "kobu/Pattern.h"
#include "kobu/Rig.h"
#include "kobu/SceneGrid.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace kobu::ui
{
class ScenesController final
{
public:
    static constexpr int kRows = Focus::kRows;
    static constexpr int kPlayers = Players::kPlayers;

    struct Port
    {
        /** What the scenes panel shows: the cell armed and the one playing,
            the producer's fill cell ((-1, -1) for none), the row playing as a
            song and where it stands, the two holds' lights and whether the
            shown bank has fills; the grid drawn again, or read again after
            it was replaced. */
        std::function<void (int armedRow, int armedCol, int playingRow, int playingCol)> markCells;
        std::function<void (int row, int col)> markFillCell;
        std::function<void (int row)> markSongRow;
        std::function<void (SongPosition position)> markSongPosition;
        std::function<void (bool on)> lightHold;
        std::function<void (bool on)> lightFillHold;
        std::function<void (bool available)> offerFills;
        std::function<void()> redrawGrid;
        std::function<void()> rereadGrid;
        /** The master bar's key, which a whole moment's landing sets. */
        BarKey bar;
        /** The moment as the project would capture it now. */
        std::function<SessionData()> captureMoment;
        /** What a landed cell changes on the window: the edit window closes,
            the shown screen is drawn again, the master effects bar reads the
            effects again and follows the tempo. */
        std::function<void()> closeEditWindow;
        std::function<void()> showScreen;
        std::function<void (double tempo)> refreshMasterFxBar;
    };

    /** What a press replaced, so a drag can put it back: the whole launch
        state (armed jump, playing cell, song row and fill state), the armed
        and the fill's return cell, and which kits keyed the ducker. */
    struct SavedJump
    {
        LaunchState launch;
        SceneCell armedCell;
        SceneCell returnCell;
        std::array<bool, kPlayers> kickKeysDucker {};
        /** The fill cell on the strips before the press. */
        int fillsRow = -1, selectedFill = -1;
    };

    ScenesController (Rig& rig, Players& records, SoundRecords& soundRecords, SceneGrid& sceneGrid,
                      SceneSamples& sceneCache, BuildState& build, ProjectBlocks& blocks, int& writtenRoot,
                      PlayersController& players, BandHarmony& band, SoundsController& sounds,
                      SongOptionsController& songOptions, const Focus& focus, StatusLine& status, Port port);

    LaunchState& launchState() noexcept { return launch; }
    SceneCell& armedSceneCell() noexcept { return armedCell; }
    SceneCell& returnSceneCell() noexcept { return returnCell; }
    /** What the song's FILLS and TRANSITIONS rows held at the last look, so
        a grid change can find them again. */
    SongRowMarks& songRowMarks() noexcept { return songMarks; }
    /** The moment before the last press. */
    const SceneCell& beforePressCell() const noexcept { return beforePress; }
    /** Cells landed so far (each landCell counts one), and fills fired. */
    int landedCells() const noexcept { return landings; }
    int firedFills() const noexcept { return fillsFired; }

    /** A press on the grid's cell: remembers the moment before it and
        launches the cell for the next bar. */
    void pressCell (int row, int col, SceneScope scope);
    /** A FILLS cell goes to the fill path; any other cell is laid over the
        live players (players only) and armed. bar -1: the next bar. */
    void launchCell (int row, int col, SceneScope scope, int64_t bar = -1, const SessionData* session = nullptr);
    /** Arms a cell (row and column -1 for one not on the grid) to land on a
        bar: pushes its launch snapshot and records it as the armed cell.
        Nothing changes for an unused cell, a cell that is not ready (when
        asked to check) or a full scene ring; false then. */
    bool armCell (int row, int col, const SceneCell& cell, SceneScope scope, int64_t bar,
                  const SessionData* session = nullptr, bool checkReady = false);
    /** Arms the fill's return for the bar; while the scene ring is full the
        return waits, and a later tick posts it. False while it waits. */
    bool armFillReturn (int64_t bar);
    /** Builds the cell's launch snapshot and pushes it; false when the
        engine's scene ring is full (then nothing changed). */
    bool prepareCell (const SceneCell& cell, SceneScope scope, int64_t bar, const SessionData* session = nullptr);
    /** Applies a landed cell to the per-strip state and the interface. */
    void landCell (const SceneCell& cell, SceneScope scope);
    /** A drag of the pressed cell: un-arms it before its bar, reverts to the
        moment before the press after it landed. */
    void dragCell (int row, int col);
    /** Lands the moment before the last press; the timer calls it. */
    void revertPress();
    /** A new used cell of the moment; its strips' samples become ready. */
    SceneCell snapshotCell (const SessionData& session, bool asSnap);

    /** The slow tick's launch step: when the engine took a launch snapshot,
        the revert, the fill's return or the armed cell lands, and a song
        entry waiting becomes the song's section. */
    void landLaunch();
    /** A launch snapshot another part of the program posted was taken: it
        is not a launch of the grid's to land. */
    void markLaunchSeen();
    /** The slow tick's fill step: a return the full ring refused is posted,
        a held FILL (HOLD) arms the next bar, passed fills are disarmed. */
    void runFills();

    /** Fires the used FILLS cell at the next bar: its lanes become the
        strips' fills, the live moment is kept as the "back" cell the timer
        returns to, and the cell is armed. While a sample it needs is still
        decoding nothing is armed: the log names the players that hold it up
        and their samples are loaded. */
    void fireFill (int row, int col, SceneScope scope);
    /** The shown bank's strips take the fill cell's lanes as their fills
        (none where the cell does not play the strip). */
    void loadFillCell (const SceneCell& cell);
    /** Selects the used FILLS cell: its lanes become the strips' fills, the
        prepared transition is forgotten and the panel lights the cell. */
    void selectFillCell (int row, int col);
    /** Whether the TRANSITIONS row holds a used FILLS cell in the column. */
    bool isTransitionCell (int col) const;
    /** Loads the column's transition onto the strips' fills, once per column. */
    void prepareTransitionCell (int col);
    /** Re-voices the cell's parts for the landing bar: true when it made the
        copy; flags mark the re-voiced players. */
    bool followRevoice (const SceneCell& cell, int64_t bar, SceneCell& copy, std::array<bool, kPlayers>& flags);
    /** The per-player follow entries of the cell for a launch landing on the bar. */
    std::array<FollowPart, kPlayers> fillEntries (const SceneCell& cell, int64_t bar);
    /** Track building's fill of the strip re-voiced for the bar; null when
        there is none. */
    PatternPtr stripFillPattern (int strip, int64_t bar);
    /** Arms fills for the bar: with a cell, of each of its players whose part
        runs in it and has a fill; without, of each playing strip with fill
        notes, pushing its re-voiced fill (or the written one back after a
        re-voiced one). Remembers the bar when any fill was armed. */
    void armFillAt (int64_t bar, const SceneCell* cell = nullptr);
    /** Disarms, by compare-and-swap so a bar armed meanwhile stays, every
        player's fill armed before the bar (before) or after it, and forgets
        the remembered fill bars that lie there. */
    void disarmFills (int64_t bar, bool before);
    /** Disarms every fill armed for a bar later than the given one. */
    void cancelFillsAfter (int64_t bar);

    /** Leaves song mode: the song row and its entry state are forgotten and,
        unless FILL (HOLD) is on, the fills armed after the current bar
        (every one while stopped) are cancelled. Nothing without a song row. */
    void stopSongRow();
    /** Plays the row as a song from its first entry (the transport starts
        when stopped), or leaves song mode when it already is the song row;
        nothing for a row outside the grid or without a launch order. */
    void playSongRow (int row);
    /** HOLD SECTION: the song stays on its entry; switched on while playing
        without FILL (HOLD), the fills armed after the current bar go. */
    void setHoldSection (bool on);
    /** The song row's step of the slow tick, after the landing. */
    void advanceSongRow();
    /** Launches entry `index` of the song row's launch order for the bar
        (-1: the next); an index outside the order leaves song mode. */
    void launchSongEntry (int index, int64_t bar);
    /** Arms step `step` of the playing song's launch order for the bar, so
        that its cell launches with what the cell holds now; a step below 0
        stops the song. Nothing without a song row. */
    void armSongStep (int step, int64_t bar);
    /** The scenes panel shows the armed and the playing cell of the launch state. */
    void showLaunchMarks();
    /** No cell is armed, pressed or playing any more, and the scenes panel
        shows the grid as it is now: a new or opened project. */
    void forgetSceneCells();

    /** Stores the present moment into the cell and repaints the panel. */
    void snapToCell (int row, int col);
    /** A press on a player's dot in a cell: the player joins or leaves the
        cell from the next press. */
    void pressPlayerDot (int row, int col, int player);
    /** A player of the moment put into a cell: "ADDED" (joined, or a new cell
        made for it), "SNAP" (its stored record replaced), "MIDI" (players
        only, already there: only its notes), or empty for nothing done. */
    juce::String putPlayerInCell (int player, int row, int col, SceneScope scope, const SessionData& moment);
    /** A filled cell's player takes the moment's sound and keeps its notes
        ("SOUND"); one not in the cell joins it silent ("ADDED"); empty for
        nothing done. */
    juce::String giveCellSound (int player, int row, int col, const SessionData& moment);
    /** FILL (HOLD) of the scenes panel: held, a fill on every player for the
        next bar; let go, the fills armed after the bar are cancelled. */
    void setFillHold (bool down);

    // ---- the scenes panel's drops and edits -----------------------------------------
    /** The panel's drops; each returns the word the panel shows, empty for
        none, and leaves its note on the status line. */
    juce::String dropPlayerOnCell (int player, int row, int col, SceneScope scope);
    juce::String dropPlayerOnCells (int player, DropOn where, int index,
                                    const std::vector<std::pair<int, int>>& cells);
    juce::String dropBpm (double bpm, DropOn where, int index,
                          const std::vector<std::pair<int, int>>& cells);
    /** A cell copied onto another: the note and the log line. */
    void cellCopied (int fromRow, int fromCol, int toRow, int toCol, bool replaced);
    /** After the panel changed the grid's shape or content: the playing and
        fill marks go, the armed mark follows its cell (which still lands)
        and a song whose rows changed stops. */
    void gridChanged();
    /** The players of the strip rows held (one flag per row of the shown
        screen): their parts (players only) or their whole records stored
        into the cell, which is made when the place is empty. */
    void saveCellMidi (int row, int col, SceneScope scope, const std::array<bool, kRows>& heldRows);

private:
    /** The note for a player put into a cell, by the word putPlayerInCell gave. */
    juce::String cellPlayerNote (int player, const juce::String& cellLabel, const juce::String& word) const;
    /** The target label of a drop: the first cell's name (else "FILL " and
        its column, or its SNAP label), the row's or column's name (else
        "SONG " or "PART " and its number), or "ALL". */
    juce::String dropTarget (DropOn where, int index, const std::vector<std::pair<int, int>>& cells,
                             bool fillLabel) const;
    /** The grid place of the used cell with that number; (-1, -1) for none. */
    std::pair<int, int> cellNumbered (int number) const;
    /** Pushes again, and arms again, the jump a press had replaced; false
        when the scene ring is full (then nothing is armed). */
    bool rearmSavedJump();
    /** The fill cell chosen at the row and column (-1 none) goes back on the strips. */
    void restoreFillChoice (int row, int col);

    Rig& rig;
    Transport& transport;
    Engine& engine;
    Players& records;
    SoundRecords& soundRecords;
    SceneGrid& sceneGrid;
    SceneSamples& sceneCache;
    BuildState& build;
    ProjectBlocks& blocks;
    int& writtenRoot;
    PlayersController& playersControl;
    BandHarmony& bandControl;
    SoundsController& soundsControl;
    SongOptionsController& songOptionsControl;
    const Focus& focus;
    StatusLine& statusLine;
    Port port;

    SceneCell returnCell;
    SceneCell armedCell;
    int seenLaunchCount = 0;
    LaunchState launch;
    SceneCell beforePress;
    SavedJump savedJump;
    int fillsFired = 0;
    int landings = 0;
    SongRowMarks songMarks;
};
} // namespace kobu::ui
