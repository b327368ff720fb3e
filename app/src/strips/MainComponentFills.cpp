// Track building's side of a scene launch: firing a FILLS cell, the fill
// cell the strips play and the song's transitions, and a landing cell's
// followers and a strip's fill played over the MCP window of their bar.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "kobu/Pattern.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/GridContext.h"
#include "strips/Following.h"
#include "strips/StripLoading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The stored name is read as UTF-8, so names outside ASCII reach the log line intact.
juce::String quotedName (const kobu::SceneCell& cell)
{
    return "\"" + juce::String::fromUTF8 (cell.name.c_str()) + "\"";
}
} // namespace

// Fires only when the whole cell is decoded. Otherwise it logs what is awaited, asks the cache to
// load and changes nothing else. On success the strips show the fill, returnCell holds the moment
// to come back to, and launch describes the armed fill.
void MainComponent::fireFill (int row, int col, kobu::SceneScope scope)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || ! cell->fill)
        return;
    if (! sceneCache.cellIsReady (*cell))
    {
        // Nothing is armed: the line names who holds it up, and the loading starts.
        juce::String line = "fill: " + quotedName (*cell) + " not fired -- still decoding:";
        // Bounded by both sizes, because a cell's session can hold fewer players than kPlayers.
        const size_t n = std::min<size_t> ((size_t) kPlayers, cell->session.players.size());
        for (size_t i = 0; i < n; ++i)
        {
            if (sceneCache.partIsReady (*cell, (int) i))
                continue;
            const auto& part = cell->session.players[i];
            // The part's own sample is named first. If that path is empty or already decoded, the
            // first undecoded pad of the kit is named instead, so each waiting player gets one
            // file name in the line.
            std::string missing = part.samplePath;
            if (missing.empty() || sceneCache.decoded().count (missing) != 0)
                for (const auto& pad : part.kit.paths)
                    if (! pad.empty() && sceneCache.decoded().count (pad) == 0)
                    {
                        missing = pad;
                        break;
                    }
            line << " player " << (int) (i + 1) << " ("
                 << kobu::ui::loading::fileNameOf (juce::String::fromUTF8 (missing.c_str())) << ")";
        }
        kobu::diagLog (line);
        sceneCache.ensure();
        return;
    }
    selectFillCell (row, col);
    // launch and returnCell are both overwritten before it is known whether the snapshot can be
    // queued. These copies let the failure branch below restore them together.
    const auto launchBefore = launch;
    auto returnBefore = returnCell;

    // The moment to come back to after the fill bar: every player takes part,
    // those that do not play now silent; a player whose sample is not
    // decoded yet stays out.
    returnCell = snapshotCell (projectControl.captureSession(), true);
    returnCell.name = "back";
    returnCell.knobs = false;
    for (int p = 0; p < kPlayers; ++p)
        if (! sceneCache.partIsReady (returnCell, p))
            returnCell.running[(size_t) p] = returnCell.silent[(size_t) p] = false;

    auto& s = launch;
    s.fillArmed = true;
    s.fillReturnPending = false;
    s.returnScope = scope;
    // A songRow of zero or more means the song is running. Its section is kept as the one the fill
    // interrupts, and -1 records that there was none.
    const bool song = s.songRow >= 0;
    s.interruptedSection = song ? s.songSection : -1;

    const bool playing = transport.isPlaying();
    juce::String line = "fill: " + quotedName (*cell) + " armed";
    if (playing)
        line << " at bar " << (transport.barAt (transport.getPosition()) + 1);
    else
        line << " (transport stopped)";
    if (song)
        line << juce::String::fromUTF8 (" \xc2\xb7 song step ") << s.songSection;
    // A snapshot that reaches the engine names its landing bar.
    s.landingBar = std::numeric_limits<int64_t>::min();
    armCell (row, col, *cell, scope, -1);
    if (s.landingBar == std::numeric_limits<int64_t>::min())
    {
        // The scene ring is full: nothing is armed, so nothing may say so.
        // The fill stays on the strips, as chosen.
        launch = launchBefore;
        returnCell = std::move (returnBefore);
        kobu::diagLog ("fill: " + quotedName (*cell) + " not fired -- " + juce::String::fromUTF8 (kobu::kQueueFullText));
        return;
    }
    ++fillsFired;
    kobu::diagLog (line);
}

// Writes the fills to the strips of the focused screen only; strips on other screens keep theirs.
// A player without a part in the cell has its fill emptied, so nothing lingers from the cell
// loaded before.
void MainComponent::loadFillCell (const kobu::SceneCell& cell)
{
    for (int i = 0; i < kRows; ++i)
    {
        const int p = focus.screen * kRows + i;
        const auto slot = (size_t) p;
        if (cell.partPlays (p))
        {
            playersControl.setPlayerFill (p, cell.fills[slot]);
            // The roles travel with the notes, so stripFillPattern renders from the stored degrees
            // and derives them only when they are empty.
            records[slot].writing.fillRoles = cell.fillParts[slot];
        }
        else
        {
            playersControl.setPlayerFill (p, {});
        }
    }
}

void MainComponent::selectFillCell (int row, int col)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || ! cell->fill)
        return;
    loadFillCell (*cell);
    // The strips no longer hold the prepared transition's fills. Without this reset,
    // prepareTransitionCell would take that column as still loaded and return early.
    build.song.preparedTransition = -1;
    build.song.fillsRow = row;
    build.song.selectedFill = col;
    // The marks are computed from build.song, so this follows the changes to its rows and columns.
    songMarks = kobu::ui::markSongRows (sceneGrid, build.song);
    // The strips and the song state are already up to date here; only the display work below needs
    // the panel.
    if (scenesPanel == nullptr)
        return;
    scenesPanel->setFillCell (row, col);
    bool bankHasFills = false;
    // Looks at the focused screen's strips after the load, stopping at the first one with a fill.
    for (int i = 0; i < kRows && ! bankHasFills; ++i)
        bankHasFills = ! records[(size_t) (focus.screen * kRows + i)].fill.empty();
    scenesPanel->setFillsAvailable (bankHasFills);
    scenesPanel->repaint();
}

bool MainComponent::isTransitionCell (int col) const
{
    const auto* cell = sceneGrid.cell (build.song.transitionsRow, col);
    return cell != nullptr && cell->used && cell->fill;
}

// Loads a transition's fills ahead of its use. Asking again for the column already prepared does
// nothing, so the strips are not rewritten on each call. The fill selected in the panel is left as
// it is.
void MainComponent::prepareTransitionCell (int col)
{
    if (! isTransitionCell (col) || col == build.song.preparedTransition)
        return;
    loadFillCell (*sceneGrid.cell (build.song.transitionsRow, col));
    build.song.preparedTransition = col;
    songMarks = kobu::ui::markSongRows (sceneGrid, build.song);
}

// ---- cells and fills over the MCP ---------------------------------------------------------

namespace
{
// Length in beats. A stored length is in hundredths of a four-beat bar, so 250 gives 250 * 4 / 100
// = 10 beats. With none stored, the length comes from the notes.
double recordLength (const kobu::SessionData::Player& record)
{
    return record.seqLengthBarsX100 > 0 ? record.seqLengthBarsX100 * 4.0 / 100.0
                                        : kobu::patternLengthBeats (record.notes);
}

kobu::PatternPtr patternOf (std::vector<kobu::Note> notes, double length)
{
    auto pattern = std::make_shared<kobu::Pattern>();
    pattern->notes = std::move (notes);
    pattern->lengthBeats = length;
    return pattern;
}
} // namespace

// Returns true once copy has been filled from the cell; on false, copy is untouched and the
// caller's cell stands. A flag is set only for a player whose fill was rendered, not for a fill
// cell's own part. The cell itself is never changed.
bool MainComponent::followRevoice (
    const kobu::SceneCell& cell, int64_t bar, kobu::SceneCell& copy, std::array<bool, kPlayers>& flags)
{
    flags.fill (false);
    const auto& mcp = blocks.mcp.track;
    if (mcp.spans.empty())
        return false;
    const int master = blocks.master.slot;
    const double startBeat = songOptionsControl.masterStartBeat();
    // The bar is counted from the master's launch. For bar 5 and a launch at beat 2, the window
    // starts at 5 * 4 - 2 = 18, which in a 16-beat MCP is beat 2 of the loop.
    const auto window = kobu::ui::following::barWindow (mcp, bar, startBeat);
    bool made = false;
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
    for (size_t i = 0; i < n; ++i)
    {
        const int player = (int) i;
        const auto& record = cell.session.players[i];
        const bool hasFill = ! record.fill.empty();
        const bool fillCellPart = cell.fill && ! record.notes.empty();
        if (! cell.running[i] || player == master || (! hasFill && ! fillCellPart))
            continue;
        int shelf = -1;
        if (! bandControl.isFollowerRecord (player, record, &shelf))
            continue;
        // The copy is made at the first follower with something to render, so a cell without one
        // costs no copy.
        if (! made)
        {
            copy = cell;
            made = true;
        }
        const int role = kobu::ui::following::pitchRoleOf (record.roles, shelf);
        const auto options = bandControl.renderOptionsFor (player, role, true);
        auto& target = copy.session.players[i];
        const auto groove = [&record, this] (std::vector<kobu::Note> notes) {
            return record.grooveLocked ? kobu::ui::following::grooved (std::move (notes), blocks.bandGroove)
                                       : notes;
        };
        if (hasFill)
        {
            // Stored roles come first. Without them, the written notes are read as degrees of the
            // chords in this same bar.
            const auto roles = record.fillRoles.notes.empty() ? kobu::harmony::degreesOfBar (record.fill, window, role)
                                                              : record.fillRoles;
            auto notes = kobu::harmony::renderBar (roles, mcp, startBeat, bar, role, options);
            // An empty render leaves the written fill in the copy and the flag false.
            if (! notes.empty())
            {
                target.fill = groove (std::move (notes));
                flags[i] = true;
            }
        }
        if (fillCellPart)
        {
            // A fill cell's part plays for its one bar over the window.
            const auto roles = record.roles.notes.empty() ? kobu::harmony::degreesOfBar (record.notes, window, role)
                                                          : record.roles;
            // The window is already cut to the landing bar, so it is rendered as bar 0 from beat
            // 0. Passing the real bar and start would apply the offset twice.
            auto notes = kobu::harmony::renderBar (roles, window, 0.0, 0, role, options);
            if (! notes.empty())
                target.notes = groove (std::move (notes));
        }
    }
    return made;
}

// Null means there is nothing to play over the MCP: a strip out of range, no fill, no chords, a
// strip that does not follow, or an empty render.
kobu::PatternPtr MainComponent::stripFillPattern (int strip, int64_t bar)
{
    if (strip < 0 || strip >= kPlayers)
        return nullptr;
    const auto p = (size_t) strip;
    const auto& fill = records[p].fill;
    const auto& mcp = blocks.mcp.track;
    if (fill.empty() || mcp.spans.empty() || ! bandControl.isFollower (strip))
        return nullptr;
    const double startBeat = songOptionsControl.masterStartBeat();
    const int role = bandControl.stripRole (strip);
    auto& writing = records[p].writing;
    // The first call fixes the degrees and later bars reuse them. A C fill first read over a C
    // chord in bar 0 is the root, so in bar 1 over F it plays F.
    if (writing.fillRoles.notes.empty())
        writing.fillRoles
            = kobu::harmony::degreesOfBar (fill, kobu::ui::following::barWindow (mcp, bar, startBeat), role);
    auto notes = kobu::harmony::renderBar (writing.fillRoles, mcp, startBeat, bar, role,
                                           bandControl.renderOptionsFor (strip, role, true));
    if (notes.empty())
        return nullptr;
    if (writing.grooveLocked)
        notes = kobu::ui::following::grooved (std::move (notes), blocks.bandGroove);
    return patternOf (std::move (notes), 4.0);
}

// An entry without has leaves that player's following alone, one with a part starts or replaces
// it, and one with a null part ends it. The call also updates followSeen and lastFollowBar, so it
// belongs to an actual landing.
std::array<kobu::FollowPart, MainComponent::kPlayers> MainComponent::fillEntries (const kobu::SceneCell& cell,
                                                                                  int64_t bar)
{
    std::array<kobu::FollowPart, kPlayers> entries {};
    const auto& mcp = blocks.mcp.track;
    const int master = blocks.master.slot;
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
    // Runs over every player rather than the n stored ones, so a running player without a record
    // can still be told to stop following.
    for (size_t i = 0; i < (size_t) kPlayers; ++i)
    {
        const int player = (int) i;
        if (! cell.running[i] || player == master)
            continue;
        const auto* record = i < n ? &cell.session.players[i] : nullptr;
        int shelf = -1;
        const bool follows = record != nullptr && ! mcp.spans.empty() && ! record->notes.empty()
                          && bandControl.isFollowerRecord (player, *record, &shelf);
        if (follows)
        {
            const int role = kobu::ui::following::pitchRoleOf (record->roles, shelf);
            auto roles = record->roles;
            // Missing roles are read against the chords the part was written over, or against the
            // current MCP if none were kept.
            if (roles.notes.empty())
                roles = kobu::harmony::degreesFromNotes ({ record->notes, recordLength (*record) },
                                                         record->writtenOver.spans.empty() ? mcp : record->writtenOver,
                                                         role);
            auto loop = bandControl.renderRolesOverTrack (player, roles, mcp, role, record->strum, true, record->grooveLocked);
            if (loop.notes.empty())
                continue; // left alone
            // Without a master the id is -2, distinct from the -1 of an entry that ends following.
            entries[i] = { true, patternOf (std::move (loop.notes), loop.lengthBeats), master >= 0 ? master : -2 };
            build.followSeen[i].following = true;
        }
        else if (build.followSeen[i].following)
            entries[i] = { true, nullptr, -1 }; // it stops following when the cell lands
    }
    // While the transport is stopped there is no bar to remember, and -1 says so.
    build.lastFollowBar = transport.isPlaying() ? bar : -1;
    return entries;
}
