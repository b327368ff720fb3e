// The song row and its holds, and the fills: firing a fill cell, its
// return, and the strips' own fills over the MCP.

#include "scenes/ScenesController.h"

#include "players/Following.h"
#include "players/StripLoading.h"
#include "strips/SongRows.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/library/Anchors.h"

#include <algorithm>
#include <limits>

namespace kobu::ui
{
// ---- song rows ------------------------------------------------------------------------------

void ScenesController::stopSongRow()
{
    // Does nothing when no song runs, so the callers below can stop without checking first.
    auto& s = launch;
    if (s.songRow < 0)
        return;
    // The lowest int64 stands for no start bar yet; advanceSongRow puts the current bar there once
    // an entry plays.
    s.songStartBar = std::numeric_limits<int64_t>::min();
    s.songStarted = false;
    s.songSection = s.pendingSection = -1;
    s.songRow = -1;
    port.markSongRow (-1);
    port.markSongPosition ({});
    // Fills go with the song unless FILL (HOLD) is down, as those belong to the hand. A stopped
    // transport has no current bar, so -1 goes in its place.
    if (! s.fillHeld)
        cancelFillsAfter (transport.isPlaying() ? transport.barAt (transport.getPosition()) : -1);
}

void ScenesController::playSongRow (int row)
{
    auto& s = launch;
    if (row < 0 || row >= (int) sceneGrid.rows.size())
        return;
    // Playing the row that already plays is the stop gesture: the button works as a toggle.
    if (row == s.songRow)
    {
        stopSongRow();
        return;
    }
    // Tested before the stop below, so pressing a row with nothing to launch leaves another song
    // playing.
    if (sceneGrid.launchOrder (row).empty())
        return;
    stopSongRow();
    s.songStartBar = std::numeric_limits<int64_t>::min();
    s.songRow = row;
    s.songGridRows = (int) sceneGrid.rows.size();
    s.songSection = s.pendingSection = -1;
    s.songStarted = false;
    port.markSongRow (row);
    if (! transport.isPlaying())
        transport.setPlaying (true);
    // Bar -1 names no bar, so launchSongEntry skips its step for one-bar entries, which needs a
    // bar of 0 or more.
    launchSongEntry (0, -1);
    // A first entry that could not be armed ends the song at once.
    if (s.songRow >= 0 && s.pendingSection < 0)
        stopSongRow();
}

void ScenesController::setHoldSection (bool on)
{
    launch.holdSection = on;
    port.lightHold (on);
    // A held section does not end, so the fill leading out of it is withdrawn, except one held by
    // hand. Switching the hold off cancels nothing: advanceSongRow simply goes on at its next
    // call.
    if (on && ! launch.fillHeld && transport.isPlaying())
        cancelFillsAfter (transport.barAt (transport.getPosition()));
}

void ScenesController::advanceSongRow()
{
    auto& s = launch;
    if (s.songRow < 0)
        return;
    if (! transport.isPlaying())
    {
        // Stopping the transport after the song started ends it; before, the
        // song waits for the transport.
        if (s.songStarted)
            stopSongRow();
        return;
    }
    // Set as soon as the transport is seen running, even before the first entry lands. From here
    // on a stopped transport ends the song instead of leaving it waiting.
    s.songStarted = true;
    if (s.songSection < 0)
        return; // the first entry has not landed yet
    // The launch order is read anew at each call and may have become shorter since the entry
    // landed. With 3 entries left, section 3 ends the song here instead of indexing past the end
    // below.
    if (s.songSection >= (int) sceneGrid.launchOrder (s.songRow).size())
    {
        stopSongRow();
        return;
    }
    const int64_t bar = transport.barAt (transport.getPosition());
    if (s.songStartBar == std::numeric_limits<int64_t>::min())
        s.songStartBar = bar;
    const auto order = sceneGrid.launchOrder (s.songRow);
    const auto& entry = order[(size_t) s.songSection];
    // An entry of 0 bars counts as one, which also keeps the modulo below from dividing by zero.
    const int64_t bars = std::max (1, (int) entry.bars);
    // The double modulo keeps the result in 0 to bars - 1 even when the transport stands before
    // the start bar: bar 3 with start 5 and 4 bars gives -2, then 2.
    const int within = (int) (((bar - s.songStartBar) % bars + bars) % bars);

    // Either of the two fill slots can name this bar; the test for 0 keeps a negative slot value
    // from matching a negative bar.
    const bool onFill = bar >= 0 && (bar == s.fillBars[0] || bar == s.fillBars[1]);
    // 0 is a plain bar, 1 a bar with a fill, 2 a fill bar whose column also has a transition cell.
    const int kind = onFill ? (isTransitionCell (entry.col) ? 2 : 1) : 0;
    port.markSongPosition ({ s.songRow, entry.col, within + 1, (int) bars, kind });

    // Neither the fill ahead of the change nor the change itself while the
    // section is held, an entry is already armed or a cell was armed by hand.
    if (s.holdSection || s.pendingSection >= 0 || s.armedRow >= 0)
        return;
    // In a 4-bar entry this holds at within 2, the third bar, and arms the fill for the fourth. It
    // cannot hold for a one-bar entry, so launchSongEntry arms that fill itself.
    if (bars == within + 2 && ! s.fillHeld)
    {
        // The fill plays on the entry's last bar: the section's transition
        // when the song has one under its column.
        prepareTransitionCell (entry.col);
        armFillAt (bar + 1);
    }
    // On the last bar the next entry is armed for the following one. The modulo leads from the
    // last entry back to the first, so the song loops until it is stopped. Once pendingSection is
    // set, the test above keeps later calls in this bar from arming again.
    if (bars == within + 1)
        launchSongEntry ((s.songSection + 1) % (int) order.size(), bar + 1);
}

void ScenesController::launchSongEntry (int index, int64_t bar)
{
    auto& s = launch;
    const auto order = sceneGrid.launchOrder (s.songRow);
    // An index outside the order and an entry without a cell both give null here, and both end the
    // song.
    const auto* cell = index >= 0 && index < (int) order.size()
                           ? sceneGrid.cell (s.songRow, order[(size_t) index].col)
                           : nullptr;
    if (cell == nullptr)
    {
        stopSongRow();
        return;
    }
    const auto& entry = order[(size_t) index];
    // The cell itself decides how much it changes: with its knobs flag the whole moment, without
    // it only the players.
    const auto scope = cell->knobs ? kobu::ScopeWholeMoment : kobu::ScopePlayersOnly;
    // The step takes the place of a fill's return still waiting, as a cell does.
    launch.fillReturnPending = false;
    launch.interruptedSection = -1;
    // A revisit plays the cell's variants where it has them; the other
    // players keep their parts.
    bool anyVariant = false;
    for (const auto& v : cell->variant)
        anyVariant = anyVariant || ! v.empty();
    // Both conditions count: an entry with variant 1 whose cell has only empty variants is
    // launched as the plain cell.
    if (entry.variant != 0 && anyVariant)
        armCell (s.songRow, entry.col, building::revisitCell (*cell), scope, bar, nullptr, true);
    else
        launchCell (s.songRow, entry.col, scope, bar);
    // A one-bar entry gets its fills on that very bar.
    if (s.songRow >= 0 && index == s.pendingSection && bar >= 0 && ! s.holdSection && entry.bars == 1)
    {
        prepareTransitionCell (entry.col);
        // The fill shares its bar with the entry being armed, so that cell is handed over here;
        // advanceSongRow passes none.
        armFillAt (bar, cell);
    }
}

void ScenesController::armSongStep (int step, int64_t bar)
{
    if (launch.songRow < 0)
        return;
    // A negative step is the request to end the song. A step past the end also ends it, inside
    // launchSongEntry.
    if (step < 0)
    {
        stopSongRow();
        return;
    }
    launchSongEntry (step, bar);
}

// ---- the song row and its two holds -----------------------------------------------------------

void ScenesController::setFillHold (bool down)
{
    // With a fill cell on the strips, FILL (HOLD) fires that cell instead of
    // holding the strips' own fills.
    if (build.song.fillsRow >= 0 && build.song.selectedFill >= 0)
    {
        // The light follows both press and release, but only the press fires. The fill lasts by
        // its own return, so fillHeld is not set on this path.
        port.lightFillHold (down);
        if (down)
            fireFill (build.song.fillsRow, build.song.selectedFill, kobu::ScopePlayersOnly);
        return;
    }
    // A repeated press or release is dropped, so holdStartBar keeps the bar of the first press.
    if (down == launch.fillHeld)
        return;
    launch.fillHeld = down;
    port.lightFillHold (down);
    const bool playing = transport.isPlaying();
    const int64_t bar = transport.barAt (transport.getPosition());
    if (down)
    {
        // The bar of the press is kept for the release to compare with; the lowest int64 says that
        // the transport stood still.
        launch.holdStartBar = playing ? bar : std::numeric_limits<int64_t>::min();
        if (playing)
            armFillAt (bar + 1);
        return;
    }
    const auto start = launch.holdStartBar;
    launch.holdStartBar = std::numeric_limits<int64_t>::min();
    // A tap within one bar keeps its fill: pressed in bar 7, it is armed for bar 8, and a release
    // still in bar 7 cancels nothing. A release in bar 8 cancels what comes after bar 8.
    if (playing && start < bar)
        cancelFillsAfter (bar);
}

void ScenesController::snapToCell (int row, int col)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr)
        return;
    auto fresh = snapshotCell (port.captureMoment(), false);
    // Name and number are taken from the old cell before the assignment below overwrites it;
    // everything else it held is replaced by the current moment.
    fresh.name = std::move (cell->name);
    fresh.number = cell->number;
    *cell = std::move (fresh);
    sceneGrid.cellId (row, col);
    // Storing may have filled an empty cell, so the row's launch order, which the song steps
    // through, is brought in line.
    sceneGrid.syncLaunchOrder (row);
    kobu::diagLog ("scenes: the moment stored in row " + juce::String (row + 1) + ", column " + juce::String (col + 1));
    port.redrawGrid();
}

// ---- fills ---------------------------------------------------------------------------------

namespace
{
juce::String quotedName (const kobu::SceneCell& cell)
{
    // Names are stored as UTF-8, so they need the explicit conversion to keep letters beyond ASCII
    // intact.
    return "\"" + juce::String::fromUTF8 (cell.name.c_str()) + "\"";
}
} // namespace

void ScenesController::fireFill (int row, int col, kobu::SceneScope scope)
{
    const auto* cell = sceneGrid.cell (row, col);
    // Only a used cell marked as a fill can be fired; anything else is ignored without a log line.
    if (cell == nullptr || ! cell->used || ! cell->fill)
        return;
    if (! sceneCache.cellIsReady (*cell))
    {
        // Nothing is armed: the line names who holds it up, and the loading starts.
        juce::String line = "fill: " + quotedName (*cell) + " not fired -- still decoding:";
        // The session may hold fewer players than kPlayers, so the smaller count bounds the loop.
        const size_t n = std::min<size_t> ((size_t) kPlayers, cell->session.players.size());
        for (size_t i = 0; i < n; ++i)
        {
            if (sceneCache.partIsReady (*cell, (int) i))
                continue;
            const auto& part = cell->session.players[i];
            std::string missing = part.samplePath;
            // Picks one file to name per player: its own sample while that is not decoded,
            // otherwise the first kit pad still missing. If the sample is decoded and pad 3 is the
            // first one that is not, pad 3 is named.
            if (missing.empty() || sceneCache.decoded().count (missing) != 0)
                for (const auto& pad : part.kit.paths)
                    if (! pad.empty() && sceneCache.decoded().count (pad) == 0)
                    {
                        missing = pad;
                        break;
                    }
            line << " player " << (int) (i + 1) << " ("
                 << loading::fileNameOf (juce::String::fromUTF8 (missing.c_str())) << ")";
        }
        kobu::diagLog (line);
        // Loading starts here, but nothing waits to fire the fill when it ends; that takes another
        // call.
        sceneCache.ensureSceneSamples();
        return;
    }
    // The cell is selected before the state is copied, so the choice survives when arming fails
    // and the copies are put back.
    selectFillCell (row, col);
    const auto launchBefore = launch;
    auto returnBefore = returnCell;

    // The moment to come back to after the fill bar: every player takes part,
    // those that do not play now silent; a player whose sample is not
    // decoded yet stays out.
    returnCell = snapshotCell (port.captureMoment(), true);
    returnCell.name = "back";
    returnCell.knobs = false;
    for (int p = 0; p < kPlayers; ++p)
        if (! sceneCache.partIsReady (returnCell, p))
            returnCell.running[(size_t) p] = returnCell.silent[(size_t) p] = false;

    auto& s = launch;
    s.fillArmed = true;
    s.fillReturnPending = false;
    s.returnScope = scope;
    const bool song = s.songRow >= 0;
    // Remembers which song entry the fill breaks into; -1 when no song plays.
    s.interruptedSection = song ? s.songSection : -1;

    const bool playing = transport.isPlaying();
    // The line is put together before arming, while the state still shows the moment of the press,
    // but it is logged only after arming succeeded.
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
    // landingBar was reset just before armCell, so finding it unchanged means that no snapshot
    // reached the engine.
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

void ScenesController::loadFillCell (const kobu::SceneCell& cell)
{
    for (int i = 0; i < kRows; ++i)
    {
        // Only the strips of the shown screen are loaded: screen 0 covers players 0 to kRows - 1,
        // screen 1 starts at player kRows.
        const int p = focus.screen * kRows + i;
        const auto slot = (size_t) p;
        if (cell.partPlays (p))
        {
            playersControl.setPlayerFill (p, cell.fills[slot]);
            // The written roles travel with the fill, so stripFillPattern derives them from the
            // notes only when these are empty.
            records[slot].writing.fillRoles = cell.fillParts[slot];
        }
        else
        {
            // A player the cell leaves out gets an empty fill, so none from an earlier cell stays
            // on its strip.
            playersControl.setPlayerFill (p, {});
        }
    }
}

void ScenesController::selectFillCell (int row, int col)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || ! cell->fill)
        return;
    loadFillCell (*cell);
    // The strips now hold this cell's fills, not a transition's. Without the reset
    // prepareTransitionCell would take the transition for loaded and skip it.
    build.song.preparedTransition = -1;
    // From here on setFillHold finds a row and a column set and fires this cell instead of arming
    // the strips' own fills.
    build.song.fillsRow = row;
    build.song.selectedFill = col;
    songMarks = markSongRows (sceneGrid, build.song);
    port.markFillCell (row, col);
    bool bankHasFills = false;
    for (int i = 0; i < kRows && ! bankHasFills; ++i)
        bankHasFills = ! records[(size_t) (focus.screen * kRows + i)].stripFills.empty();
    port.offerFills (bankHasFills);
    port.redrawGrid();
}

bool ScenesController::isTransitionCell (int col) const
{
    const auto* cell = sceneGrid.cell (build.song.transitionsRow, col);
    return cell != nullptr && cell->used && cell->fill;
}

void ScenesController::prepareTransitionCell (int col)
{
    // Skipping a transition already prepared leaves the strips alone when the same entry comes
    // round again.
    if (! isTransitionCell (col) || col == build.song.preparedTransition)
        return;
    loadFillCell (*sceneGrid.cell (build.song.transitionsRow, col));
    build.song.preparedTransition = col;
    songMarks = markSongRows (sceneGrid, build.song);
}

// ---- cells and fills over the MCP ---------------------------------------------------------

namespace
{
double recordLength (const kobu::SessionData::Player& record)
{
    // The stored length is in hundredths of a bar of 4 beats: 250 gives 10 beats. Without one, the
    // length comes from the notes.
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

// Rewrites the follower parts of a cell for the chords of the bar where it lands. The result goes
// into copy, which is filled only when true is returned; flags marks the players whose own fill
// was rendered anew.
bool ScenesController::followRevoice (
    const kobu::SceneCell& cell, int64_t bar, kobu::SceneCell& copy, std::array<bool, kPlayers>& flags)
{
    flags.fill (false);
    const auto& mcp = blocks.mcp.track;
    if (mcp.spans.empty())
        return false;
    const int master = blocks.master.slot;
    const double startBeat = songOptionsControl.masterStartBeat();
    const auto window = following::barWindow (mcp, bar, startBeat);
    bool made = false;
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
    for (size_t i = 0; i < n; ++i)
    {
        const int player = (int) i;
        const auto& record = cell.session.players[i];
        const bool hasFill = ! record.fill.empty();
        const bool fillCellPart = cell.fill && ! record.notes.empty();
        // The master is left out because the others follow it. A part qualifies through its own
        // fill or, in a fill cell, through its notes.
        if (! cell.running[i] || player == master || (! hasFill && ! fillCellPart))
            continue;
        int shelf = -1;
        if (! bandControl.isFollowerRecord (player, record, &shelf))
            continue;
        if (! made)
        {
            // The cell is copied once, at the first follower found, so a cell without followers
            // costs no copy.
            copy = cell;
            made = true;
        }
        const int role = following::pitchRoleOf (record.roles, shelf);
        const auto options = bandControl.renderOptionsFor (player, role, true);
        auto& target = copy.session.players[i];
        const auto groove = [&record, this] (std::vector<kobu::Note> notes) {
            return record.grooveLocked ? following::grooved (std::move (notes), blocks.bandGroove)
                                       : notes;
        };
        if (hasFill)
        {
            // Stored roles win; only without them are degrees worked out from the recorded notes
            // over this bar's chords.
            const auto roles = record.fillRoles.notes.empty() ? kobu::harmony::degreesOfBar (record.fill, window, role)
                                                              : record.fillRoles;
            auto notes = kobu::harmony::renderBar (roles, mcp, startBeat, bar, role, options);
            // An empty rendering keeps the recorded fill in the copy and leaves the flag false.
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
            // The window is its own short track, so it is rendered from beat 0 and bar 0, unlike
            // the fill above, which is placed in the whole track.
            auto notes = kobu::harmony::renderBar (roles, window, 0.0, 0, role, options);
            if (! notes.empty())
                target.notes = groove (std::move (notes));
        }
    }
    return made;
}

kobu::PatternPtr ScenesController::stripFillPattern (int strip, int64_t bar)
{
    if (strip < 0 || strip >= kPlayers)
        return nullptr;
    const auto p = (size_t) strip;
    const auto& fill = records[p].stripFills;
    const auto& mcp = blocks.mcp.track;
    // Null means there is nothing to revoice: no fill, no chords to follow, or a strip that does
    // not follow.
    if (fill.empty() || mcp.spans.empty() || ! bandControl.isFollower (strip))
        return nullptr;
    const double startBeat = songOptionsControl.masterStartBeat();
    const int role = bandControl.stripRole (strip);
    auto& writing = records[p].writing;
    // The degrees are worked out once, at the first bar asked for, and kept in the record. Later
    // bars render from the same degrees, so the fill keeps its shape while the chords change.
    if (writing.fillRoles.notes.empty())
        writing.fillRoles
            = kobu::harmony::degreesOfBar (fill, following::barWindow (mcp, bar, startBeat), role);
    auto notes = kobu::harmony::renderBar (writing.fillRoles, mcp, startBeat, bar, role,
                                           bandControl.renderOptionsFor (strip, role, true));
    if (notes.empty())
        return nullptr;
    if (writing.grooveLocked)
        notes = following::grooved (std::move (notes), blocks.bandGroove);
    // A fill lasts one bar, hence 4 beats.
    return patternOf (std::move (notes), 4.0);
}

// Gives each player one of three answers for the cell landing at this bar: a pattern to follow
// with, an order to stop following, or the default entry, which leaves it alone.
std::array<kobu::FollowPart, ScenesController::kPlayers> ScenesController::fillEntries (const kobu::SceneCell& cell,
                                                                                  int64_t bar)
{
    std::array<kobu::FollowPart, kPlayers> entries {};
    const auto& mcp = blocks.mcp.track;
    const int master = blocks.master.slot;
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
    // Runs over all players, not just the session's: one beyond its end may still be following and
    // has to be told to stop.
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
            const int role = following::pitchRoleOf (record->roles, shelf);
            auto roles = record->roles;
            // Without stored roles the notes are read against the chords they were written over,
            // or against the present track when those are not recorded.
            if (roles.notes.empty())
                roles = kobu::harmony::degreesFromNotes ({ record->notes, recordLength (*record) },
                                                         record->writtenOver.spans.empty() ? mcp : record->writtenOver,
                                                         role);
            auto loop = bandControl.renderRolesOverTrack (player, roles, mcp, role, record->strum, true, record->grooveLocked);
            if (loop.notes.empty())
                continue; // left alone
            // The last value is the master's slot, or -2 without a master, which stays distinct
            // from the -1 of an entry that stops following.
            entries[i] = { true, patternOf (std::move (loop.notes), loop.lengthBeats), master >= 0 ? master : -2 };
            build.followSeen[i].following = true;
        }
        else if (build.followSeen[i].following)
            entries[i] = { true, nullptr, -1 }; // it stops following when the cell lands
    }
    // With the transport stopped no bar counts as followed, so -1 is kept.
    build.lastFollowBar = transport.isPlaying() ? bar : -1;
    return entries;
}

} // namespace kobu::ui
