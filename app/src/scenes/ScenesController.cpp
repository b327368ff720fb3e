// Scene launching: a press remembers the moment before it and arms its
// cell for the next bar, the slow tick lands what the engine took, and a
// drag of the pressed cell takes it back. The song row and the fills are
// in ScenesFills.cpp, the panel's drops and edits in ScenesDrops.cpp.

#include "scenes/ScenesController.h"

#include "players/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/SampleData.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
/** A drag is taken once: when the full scene ring refuses it, the press
    stays, and launching a cell again is what changes it. */
constexpr const char* kDragRefusedText = " -- queue full \xe2\x80\x94 the press stays; launch a cell again to change it";
} // namespace

// Apart from the port, which is moved in, the constructor's arguments are kept as references, so
// the objects behind them must outlive the controller.
ScenesController::ScenesController (Rig& r, Players& players, SoundRecords& sounds, SceneGrid& grid,
                                    SceneSamples& samples, BuildState& buildState, ProjectBlocks& projectBlocks,
                                    int& root, PlayersController& playersController, BandHarmony& band,
                                    SoundsController& soundsController, SongOptionsController& songOptions,
                                    const Focus& shown, StatusLine& status, Port p)
    : rig (r), transport (r.transport), engine (r.engine), records (players), soundRecords (sounds), sceneGrid (grid),
      sceneCache (samples), build (buildState), blocks (projectBlocks), writtenRoot (root),
      playersControl (playersController), bandControl (band), soundsControl (soundsController),
      songOptionsControl (songOptions), focus (shown), statusLine (status), port (std::move (p))
{
}

// landLaunch compares the engine's counter with this value, so each launch counted up to now is
// passed over there, including one of the grid's that the tick has not landed yet.
void ScenesController::markLaunchSeen() { seenLaunchCount = engine.optionsAdopted.load(); }

// The two kinds differ in the players that are not playing. With clipState 0 and asSnap, a player
// is stored as running but silent, so landing the cell also brings back its silence; without
// asSnap it is not running, and a landing leaves that player alone.
kobu::SceneCell ScenesController::snapshotCell (const kobu::SessionData& session, bool asSnap)
{
    kobu::SceneCell cell;
    cell.used = true;
    cell.session = session;
    for (int player = 0; player < kPlayers; ++player)
    {
        const auto p = (size_t) player;
        const bool playing = engine.strip (player).clipState.load() != 0;
        cell.running[p] = asSnap || playing;
        cell.silent[p] = asSnap && ! playing;
        if (cell.running[p])
            sceneCache.shareStripSamples (player); // the cell is ready at once
    }
    return cell;
}

void ScenesController::pressCell (int row, int col, kobu::SceneScope scope)
{
    if (sceneGrid.cell (row, col) == nullptr)
        return;
    // One capture serves both the moment kept for a drag and the launch itself, so the two cannot
    // differ by a change made in between.
    const auto session = port.captureMoment();
    auto& s = launch;
    // Cleared until the state is saved, so the copy in savedJump holds no pending press.
    s.pressPending = false;
    s.pressRow = row;
    s.pressCol = col;
    // Read before the launch is pushed. dragCell compares the counter with it: 7 here and 8 at the
    // drag means the engine took a snapshot in between.
    s.pressLaunchCount = engine.optionsAdopted.load();
    // Taken as a snap, so that a revert reaches the players that were silent before the press as
    // well as the playing ones.
    beforePress = snapshotCell (session, true);
    beforePress.knobs = false;
    beforePress.name = "before the press";
    // Must come before launchCell, which may replace the armed cell, clear the fill's return and
    // end or move the song. The values follow the order of SavedJump's fields; the empty braces
    // are the ducker flags, which the loop below fills in.
    savedJump = { launch, armedCell, returnCell, {}, build.song.fillsRow, build.song.selectedFill };
    for (size_t p = 0; p < soundRecords.size(); ++p)
        savedJump.kickKeysDucker[p] = soundRecords[p].kitKeyedDucker;
    s.pressPending = true;
    s.revertPending = false;
    s.rearmAfterRevert = false;
    launchCell (row, col, scope, -1, &session);
}

void ScenesController::launchCell (
    int row, int col, kobu::SceneScope scope, int64_t bar, const kobu::SessionData* session)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr)
        return;
    // A fill has its own path because it needs a cell to return to. The bar and the session given
    // here are not handed on to it.
    if (cell->fill)
    {
        fireFill (row, col, scope);
        return;
    }
    // The cell takes the place of a fill's return still waiting to land:
    // the next landing is the cell's, not the return's.
    launch.fillArmed = false;
    launch.fillReturnPending = false;
    launch.interruptedSection = -1;
    if (scope == kobu::ScopePlayersOnly)
    {
        // The sounds laid into the cell and the session that prepareCell builds from are the same
        // moment. Without a session from the caller it is captured here once, rather than a second
        // time in prepareCell.
        const auto now = session != nullptr ? *session : port.captureMoment();
        armCell (row, col, kobu::cellWithSessionSounds (*cell, now), scope, bar, &now, true);
    }
    else
    {
        armCell (row, col, *cell, scope, bar, session, true);
    }
}

// Pushes the snapshot first and writes the launch state afterwards, then settles what the new jump
// means for fills and for the song. landLaunch later reads these fields to decide what has landed.
bool ScenesController::armCell (int row, int col, const kobu::SceneCell& cell, kobu::SceneScope scope, int64_t bar,
                             const kobu::SessionData* session, bool checkReady)
{
    // prepareCell must stay last in this test, because it pushes to the engine. The launch fields
    // below are still untouched when it fails, so a refused cell leaves the earlier jump armed.
    if (! cell.used || (checkReady && ! sceneCache.cellIsReady (cell)) || ! prepareCell (cell, scope, bar, session))
        return false;
    // Whatever is armed now takes the place of a return still waiting for room.
    launch.fillReturnBar = -1;
    launch.armedRow = row;
    launch.armedCol = col;
    launch.armedOffGrid = false;
    launch.armedScope = scope;
    launch.armedBar = bar;
    // The caller may pass armedCell itself to arm it again; then there is nothing to copy.
    if (&cell != &armedCell)
        armedCell = cell;
    showLaunchMarks();
    // A launch for the next bar drops the fills armed beyond the current one. In bar 12, a fill
    // armed for 13 is disarmed and one playing in 12 goes on. With FILL (HOLD) on they stay.
    if (bar < 0 && ! launch.fillHeld && transport.isPlaying())
        cancelFillsAfter (transport.barAt (transport.getPosition()));
    // prepareCell has just set revoicedPlayers and landingBar for this cell. This has to follow
    // the cancel above, which would otherwise take a landing bar after the current one away again.
    if (cell.fill && transport.isPlaying())
        for (int p = 0; p < kPlayers; ++p)
            if (launch.revoicedPlayers[(size_t) p])
                engine.strip (p).fillBar.exchange (launch.landingBar);

    // A cell of the song row names the entry the song goes on from; any
    // other cell takes over from the song. A fill and its return leave the
    // song as it is.
    auto& s = launch;
    if (s.songRow < 0 || s.fillArmed || s.fillReturnPending)
        return true;
    // The search starts at the entry after the current one and wraps, so a column used twice picks
    // its next occurrence. With columns 0, 1, 0, 2 and section 0 playing, pressing column 0 gives
    // entry 2. A section of -1 starts the search at entry 0, and the current entry is tried last.
    const auto order = sceneGrid.launchOrder (s.songRow);
    const int n = (int) order.size();
    if (row == s.songRow)
        for (int k = 1; k <= n; ++k)
            if (const int i = (std::max (s.songSection, -1) + k) % n; order[(size_t) i].col == col)
            {
                s.pendingSection = i;
                return true;
            }
    // Reached for a cell of another row, or one whose column the launch order does not hold.
    stopSongRow();
    return true;
}

bool ScenesController::armFillReturn (int64_t bar)
{
    auto& s = launch;
    // Set before arming: the return leaves the song as it is.
    s.fillReturnPending = true;
    // Success clears fillReturnBar inside armCell, which ends the retries. On failure the bar is
    // kept below, and runFills tries again on a later tick.
    if (armCell (-1, -1, returnCell, s.returnScope, bar))
        return true;
    // Nothing reached the engine, so no landing may be taken for the return.
    s.fillReturnPending = false;
    s.fillReturnBar = bar;
    return false;
}

// Works in two halves around pushOption. Before the push only local values are gathered, so
// returning false leaves the launch state as it was; after it the stems are requested and the
// follow state is recorded.
bool ScenesController::prepareCell (
    const kobu::SceneCell& given, kobu::SceneScope scope, int64_t bar, const kobu::SessionData* session)
{
    const bool playing = transport.isPlaying();
    // Worked out even while stopped, since the re-voicing and the follow entries need a bar. The
    // option itself gets -1 in that case.
    const int64_t landing = bar >= 0 ? bar : transport.launchBar (transport.getPosition());

    kobu::SceneCell revoiced;
    std::array<bool, kPlayers> flags {};
    // The re-voiced copy is only for the engine's snapshot. armCell stores the cell it was given,
    // so the written notes are what later lands in the records.
    const bool copied = followRevoice (given, landing, revoiced, flags);
    const auto& cell = copied ? revoiced : given;

    std::array<kobu::SamplePtr, kPlayers> samples {};
    std::array<kobu::KitPtr, kPlayers> kitPtrs {};
    // A cell may hold fewer players than kPlayers; the places beyond them keep null samples and
    // kits.
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (! cell.running[i])
            continue;
        const auto& part = cell.session.players[i];
        if (! part.samplePath.empty())
            samples[i] = sceneCache.cellSample ((int) i, part.samplePath);
        if (part.kit.hasAnyPad())
            kitPtrs[i] = soundsControl.resolveKitSamples (part.kit, nullptr);
    }
    std::array<kobu::FollowPart, kPlayers> entries {};
    if (! cell.fill)
        entries = fillEntries (cell, landing);

    auto option = kobu::optionFromCell (cell, session != nullptr ? *session : port.captureMoment(), samples, kitPtrs,
                                        (int) scope, cell.fill ? nullptr : &entries);
    if (option == nullptr)
        return false;
    // While playing the launch waits for the very bar the transport names;
    // stopped, the engine takes it over at once.
    option->launchBar = bar >= 0 ? bar : (playing ? landing : -1);

    // The push below gives the option away, so what is needed from its lanes afterwards is copied
    // out first.
    std::array<bool, kPlayers> starts {}, fillChanges {};
    std::array<kobu::SamplePtr, kPlayers> laneSamples {};
    for (size_t i = 0; i < (size_t) kPlayers; ++i)
    {
        const auto& lane = option->lanes[i];
        starts[i] = lane.used && lane.play;
        fillChanges[i] = lane.used && lane.hasFill;
        laneSamples[i] = lane.sample;
    }
    if (! engine.pushOption (std::move (option)))
        return false;

    // Stems are requested for players that start and have a stem mask set. A lane with a sample of
    // its own is requested outright. A lane without one, or with the sample already on the strip,
    // asks for the strip's sample, and only when the router has no stems for that player yet.
    if (auto* stems = rig.stemRouter(); stems != nullptr)
        for (int i = 0; i < (int) n; ++i)
        {
            auto& state = engine.strip (i);
            if (! starts[(size_t) i] || state.stemMask.load() == 0)
                continue;
            auto source = laneSamples[(size_t) i];
            if (source == nullptr || source == records[(size_t) i].stripSamples)
                source = stems->stemsFor (i) == nullptr ? records[(size_t) i].stripSamples : nullptr;
            if (source != nullptr)
                stems->request (i, state, source, cell.session.players[(size_t) i].mode == kobu::ModeLoop);
        }

    // followFlags tells armFillAt whether the strip's last fill was re-voiced and the written one
    // must go back. A lane that does not start or brings no fill leaves its flag alone.
    for (size_t i = 0; i < (size_t) kPlayers; ++i)
        if (starts[i] && fillChanges[i])
            launch.followFlags[i] = flags[i];
    // armCell reads both right after this call to set the fill bars of a fill cell.
    launch.revoicedPlayers = flags;
    launch.landingBar = landing;

    if (copied)
    {
        juce::String players;
        for (int i = 0; i < kPlayers; ++i)
            if (flags[(size_t) i])
                players << " " << (i + 1);
        kobu::diagLog (juce::String ("follow: ") + (cell.fill ? "SNAP fill" : "the cell's fill") + " re-voiced for bar "
                       + juce::String (landing) + " on player(s)" + players);
    }
    return true;
}

// Brings the records and the screen in line with a snapshot the engine has already taken. Players
// not running in the cell keep their records, and the key changes only for a whole moment.
void ScenesController::landCell (const kobu::SceneCell& cell, kobu::SceneScope scope)
{
    ++landings;
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (! cell.running[i])
            continue;
        const int player = (int) i;
        const auto& part = cell.session.players[i];
        playersControl.takePartRecord (player, part);
        if (part.kit.hasAnyPad())
        {
            // The snapshot carried the set; a kit push still waiting would
            // undo the landing.
            soundRecords[i].kit = part.kit;
            // Unlike prepareCell, this call passes kitMissing, the kit record's own list of
            // missing samples.
            soundRecords[i].kitSet = soundsControl.resolveKitSamples (soundRecords[i].kit, soundRecords[i].kitMissing.data());
            soundRecords[i].kitSetPaths = soundRecords[i].kit.paths;
            soundRecords[i].pendingKitSets = nullptr;
        }

        // A sample still waiting for the full ring would later push itself
        // over the one the cell gives.
        if (records[i].path.toStdString() != part.samplePath)
            records[i].waiting = nullptr;
        if (part.samplePath.empty())
        {
            records[i].stripSamples = nullptr;
            records[i].path = {};
            records[i].stripNames = {};
            records[i].missing = false;
        }
        else
        {
            const auto path = juce::String::fromUTF8 (part.samplePath.c_str());
            // The path is kept even when no sample comes back; the strip then shows the file's
            // name as missing.
            auto sample = sceneCache.cellSample (player, part.samplePath);
            records[i].missing = sample == nullptr;
            if (sample != nullptr)
            {
                // A sample rate of 0 gives a length of 0 instead of a division by zero. 96000
                // frames at 48000 show as 2.00 s.
                const double seconds = sample->sampleRate > 0.0 ? (double) sample->frames / sample->sampleRate : 0.0;
                records[i].stripNames = juce::String::fromUTF8 (kobu::sampleNameOfPath (part.samplePath).c_str())
                                + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String (seconds, 2) + " s";
            }
            else
            {
                records[i].stripNames = "missing: " + loading::fileNameOf (path);
            }
            // Moved only now, because the length above is read from the sample. For a missing file
            // this stores null.
            records[i].stripSamples = std::move (sample);
            records[i].path = path;
        }

        // A whole moment just drops the flag, which is why revertPress writes the flags back after
        // its landing. With players only, the ducker is released when the part that landed is no
        // longer a kit; a kit part keeps it.
        if (soundRecords[i].kitKeyedDucker)
        {
            if (scope == kobu::ScopeWholeMoment)
                soundRecords[i].kitKeyedDucker = false;
            else if (part.mode != kobu::ModeKit)
                soundsControl.releaseKitDucker (player, true);
        }
    }

    if (scope == kobu::ScopeWholeMoment)
    {
        port.bar.show (cell.session.root, scaleNameOf (cell.session.mode));
        // A negative writtenRoot means the session holds none, so its root stands in: -1 with root
        // 5 gives 5.
        writtenRoot = cell.session.writtenRoot >= 0 ? cell.session.writtenRoot : cell.session.root;
    }

    // Runs for all players once the sample records are settled, so the slices are refreshed from
    // the new state.
    for (int player = 0; player < kPlayers; ++player)
        playersControl.refreshSlices (player);
    port.closeEditWindow();
    port.showScreen();
    port.refreshMasterFxBar (transport.tempo());
    kobu::diagLog ("scenes: landed " + juce::String (cell.name.empty() ? "a cell" : cell.name)
                   + (scope == kobu::ScopePlayersOnly ? " (players only)" : ""));
}

// Goes through prepareCell rather than armCell, so neither the song row nor the armed fills are
// touched. A fill's return that was waiting at the press takes precedence over the armed cell,
// with its own scope.
bool ScenesController::rearmSavedJump()
{
    const auto& saved = savedJump.launch;
    const bool back = saved.fillReturnPending;
    // Posted first: a jump the full ring refused is not shown as armed.
    if (! prepareCell (back ? savedJump.returnCell : savedJump.armedCell, back ? saved.returnScope : saved.armedScope,
                       saved.armedBar))
        return false;
    auto& s = launch;
    s.armedRow = saved.armedRow;
    s.armedCol = saved.armedCol;
    s.armedScope = saved.armedScope;
    s.armedBar = saved.armedBar;
    s.fillReturnPending = back;
    armedCell = savedJump.armedCell;
    return true;
}

// A pushed snapshot is not pulled back; the drag pushes another one after it. That is the moment
// before the press if the press landed or nothing had been waiting, else the jump the press had
// replaced.
void ScenesController::dragCell (int row, int col)
{
    auto& s = launch;
    if (! s.pressPending || row != s.pressRow || col != s.pressCol)
        return;
    // Cleared before launchBefore is copied, so even a refused drag uses the press up.
    s.pressPending = false;
    // What stands when the full ring refuses the drag: the press, as it is.
    const auto launchBefore = s;
    const auto returnBefore = returnCell;
    const int fillsRowBefore = build.song.fillsRow, fillBefore = build.song.selectedFill;
    const auto* pressed = sceneGrid.cell (row, col);
    // A fill cell counts as landed from the start, so a drag of it goes the way of a full revert.
    const bool landed = engine.optionsAdopted.load() != s.pressLaunchCount || (pressed != nullptr && pressed->fill);

    const auto& saved = savedJump.launch;
    // Restored field by field, not as a whole, so the launch state that is not part of the jump,
    // such as the remembered fill bars, stays current.
    s.playingRow = saved.playingRow;
    s.playingCol = saved.playingCol;
    s.songRow = saved.songRow;
    s.songStarted = saved.songStarted;
    s.songSection = saved.songSection;
    s.pendingSection = saved.pendingSection;
    s.songStartBar = saved.songStartBar;
    s.songArmedCell = saved.songArmedCell;
    returnCell = savedJump.returnCell;
    s.returnScope = saved.returnScope;
    s.interruptedSection = saved.interruptedSection;
    restoreFillChoice (savedJump.fillsRow, savedJump.selectedFill);

    const bool armedBefore = saved.armedRow >= 0 || saved.fillReturnPending;
    const bool playing = transport.isPlaying();
    const int64_t bar = transport.barAt (transport.getPosition());
    const juce::String press = "scenes: press on " + juce::String (row + 1) + ":" + juce::String (col + 1) + " dragged ";
    // Undoes the restoring above when the push fails, so the marks, the song and the fill choice
    // agree with the press that is still in force.
    const auto refused = [&] {
        launch = launchBefore;
        returnCell = returnBefore;
        restoreFillChoice (fillsRowBefore, fillBefore);
        showLaunchMarks();
        kobu::diagLog (press + (landed ? "after it landed" : "before its bar")
                       + juce::String::fromUTF8 (kDragRefusedText));
    };

    if (landed || ! armedBefore)
    {
        // While playing the moment before the press takes over at once.
        if (! prepareCell (beforePress, kobu::ScopeWholeMoment, playing ? bar : -1))
        {
            refused();
            return;
        }
        // With no cell marked as armed, landLaunch cannot land the pressed cell when the engine
        // takes this snapshot.
        s.armedRow = s.armedCol = -1;
        s.armedOffGrid = false;
        s.fillArmed = false;
        s.fillReturnPending = false;
        s.fillReturnBar = -1;
        if (landed)
        {
            // landLaunch lands beforePress once the counter has moved on from the value stored
            // here. The jump that waited before the press is armed again only after that, in
            // revertPress.
            s.revertPending = true;
            s.revertLaunchCount = engine.optionsAdopted.load();
            s.rearmAfterRevert = armedBefore;
            kobu::diagLog (press + "after it landed - reverting to the moment before the press"
                           + (playing ? " (playing, bar " + juce::String (bar) + ")" : juce::String (" (stopped)")));
        }
        else
        {
            kobu::diagLog (press + "before its bar - un-armed");
        }
        showLaunchMarks();
        return;
    }
    if (! rearmSavedJump())
    {
        refused();
        return;
    }
    showLaunchMarks();
    kobu::diagLog (press + "before its bar - the jump that was waiting is armed again");
}

// An unchanged choice returns early, so the strips' fills are not loaded again. Otherwise a real
// cell is selected through selectFillCell; with a negative index there is no cell to load, and the
// choice and marks are written directly.
void ScenesController::restoreFillChoice (int row, int col)
{
    if (row == build.song.fillsRow && col == build.song.selectedFill)
        return;
    if (row >= 0 && col >= 0)
    {
        selectFillCell (row, col);
        return;
    }
    build.song.fillsRow = row;
    build.song.selectedFill = col;
    // Reads the rows from build.song, so it follows the two assignments above.
    songMarks = markSongRows (sceneGrid, build.song);
    port.markFillCell (row, col);
}

void ScenesController::revertPress()
{
    launch.revertPending = false;
    landCell (beforePress, kobu::ScopeWholeMoment);
    // Has to follow landCell, which clears these flags for a whole moment.
    for (size_t p = 0; p < soundRecords.size(); ++p)
        soundRecords[p].kitKeyedDucker = savedJump.kickKeysDucker[p];
    launch.playingRow = savedJump.launch.playingRow;
    launch.playingCol = savedJump.launch.playingCol;
    kobu::diagLog ("scenes: reverted to the moment before the press");
    if (launch.rearmAfterRevert)
    {
        launch.rearmAfterRevert = false;
        // The two kinds of jump differ when the push fails: a fill's return is kept in
        // fillReturnBar for runFills to retry, while an ordinary jump is given up and only logged.
        if (! rearmSavedJump())
        {
            const auto queueFull = juce::String::fromUTF8 (kobu::kQueueFullText);
            if (savedJump.launch.fillReturnPending)
            {
                // The fill's return waits for room, and a later tick posts it.
                launch.fillReturnBar = savedJump.launch.armedBar;
                kobu::diagLog ("scenes: the fill's return waits -- " + queueFull);
            }
            else
            {
                kobu::diagLog ("scenes: the jump that was waiting is not armed again -- " + queueFull);
            }
        }
    }
    showLaunchMarks();
}

void ScenesController::armFillAt (int64_t bar, const kobu::SceneCell* cell)
{
    bool armed = false;
    for (int p = 0; p < kPlayers; ++p)
    {
        auto& state = engine.strip (p);
        const auto i = (size_t) p;
        if (cell != nullptr)
        {
            // The cell's own parts: a player it holds, whose part runs in it
            // and whose stored part has a fill.
            if (i >= cell->session.players.size() || ! cell->partPlays (p) || cell->session.players[i].fill.empty())
                continue;
        }
        else
        {
            // The strips whose fill has notes and whose player plays.
            if (records[i].stripFills.empty() || state.clipState.load() != 2)
                continue;
            // Null means there is no re-voiced fill for this bar. Then nothing is pushed, unless
            // the last fill was a re-voiced one that the written notes must replace.
            auto pattern = stripFillPattern (p, bar);
            const bool revoiced = pattern != nullptr;
            if (pattern == nullptr && launch.followFlags[i])
            {
                // The last fill was re-voiced: the written one goes back.
                auto written = std::make_shared<kobu::Pattern>();
                written->notes = records[i].stripFills;
                written->lengthBeats = 4.0;
                pattern = std::move (written);
            }
            // A full ring skips the push and keeps the flag.
            if (pattern != nullptr && state.fillRing.push (pattern))
                launch.followFlags[i] = revoiced;
        }
        // Stored after the push, so that when the audio thread sees the bar the pattern is already
        // in the ring.
        state.fillBar.store (bar);
        armed = true;
    }
    // Keeps the newest bar first: 8 and 7 become 9 and 8 when bar 9 is armed. A held fill arms the
    // same bar on tick after tick, and the test keeps that from pushing the older bar out.
    if (armed && launch.fillBars[0] != bar)
        launch.fillBars = { bar, launch.fillBars[0] };
}

void ScenesController::disarmFills (int64_t bar, bool before)
{
    // Both comparisons are strict, so a fill on the bar itself stays. For bar 10, before takes 9
    // and leaves 10 and 11; after takes 11. The value -1 means not armed and is skipped.
    auto lies = [bar, before] (int64_t armed) { return armed >= 0 && (before ? armed < bar : armed > bar); };
    for (int p = 0; p < kPlayers; ++p)
    {
        auto& fillBar = engine.strip (p).fillBar;
        // The exchange only takes back the bar it saw: one the audio thread
        // or a newer arm wrote in the meantime stays.
        int64_t armed = fillBar.load();
        // A failed exchange loads the current value into armed, so lies judges the newly written
        // bar before another try.
        while (lies (armed) && ! fillBar.compare_exchange_weak (armed, -1)) {}
    }
    for (auto& b : launch.fillBars)
        if (lies (b))
            b = -1;
}

void ScenesController::cancelFillsAfter (int64_t bar) { disarmFills (bar, false); }

void ScenesController::showLaunchMarks()
{
    port.markCells (launch.armedRow, launch.armedCol, launch.playingRow, launch.playingCol);
}

// Several snapshots taken between two ticks are handled as one landing. The order of the branches
// matters: a revert comes before a fill's return, and a return before the armed cell, because
// armCell records a return as armed with row -1.
void ScenesController::landLaunch()
{
    const int count = engine.optionsAdopted.load();
    if (count == seenLaunchCount)
        return;
    seenLaunchCount = count;
    const bool playing = transport.isPlaying();
    const int64_t bar = transport.barAt (transport.getPosition());
    auto& s = launch;

    // A snapshot already counted when the revert was posted is not the revert's, hence the second
    // test.
    if (s.revertPending && count != s.revertLaunchCount)
    {
        revertPress();
    }
    else if (s.fillReturnPending)
    {
        s.fillReturnPending = false;
        landCell (returnCell, s.returnScope);
        // The return is not a cell of the grid, so nothing is marked as playing.
        s.playingRow = s.playingCol = -1;
        const bool interrupted = s.interruptedSection >= 0;
        // A section that began on bar 8 counts from 9 after the fill. The minimum value stands for
        // a start while stopped; adding one would turn it into a false bar number.
        if (s.songRow >= 0 && interrupted && s.songStartBar != std::numeric_limits<int64_t>::min())
            ++s.songStartBar; // the fill took a bar: the song keeps its bars
        juce::String line ("fill: back");
        if (playing)
            line << " on bar " << bar;
        if (interrupted)
            line << juce::String::fromUTF8 (" \xc2\xb7 the song keeps its bars");
        kobu::diagLog (line);
        s.interruptedSection = -1;
    }
    else if (s.armedRow >= 0 || s.armedOffGrid)
    {
        s.playingRow = s.armedRow;
        s.playingCol = s.armedCol;
        s.armedRow = s.armedCol = -1;
        s.armedOffGrid = false;
        // A copy, so the cell being landed stays the same even if something the landing calls
        // replaces armedCell.
        const auto cell = armedCell;
        landCell (cell, s.armedScope);
        s.songArmedCell = false;
        if (s.fillArmed && cell.fill)
        {
            s.fillArmed = false;
            // A fill that lands on bar 12 has its return armed for 13. While stopped no return is
            // armed.
            if (playing)
            {
                const auto head = "fill: playing bar " + juce::String (bar) + juce::String::fromUTF8 (" \xc2\xb7 back ");
                if (armFillReturn (bar + 1))
                    kobu::diagLog (head + "on bar " + juce::String (bar + 1));
                else
                    kobu::diagLog (head + "waits -- " + juce::String::fromUTF8 (kobu::kQueueFullText));
            }
        }
    }

    // Follows the branches above, since an entry becomes the song's section only once a snapshot
    // was taken. Stopped, the minimum value records that no start bar is known yet.
    if (s.songRow >= 0 && s.pendingSection >= 0)
    {
        s.songSection = s.pendingSection;
        s.pendingSection = -1;
        s.songStartBar = playing ? bar : std::numeric_limits<int64_t>::min();
    }
    showLaunchMarks();
}

void ScenesController::runFills()
{
    auto& s = launch;
    if (! transport.isPlaying())
    {
        // Stopped, a fill lands as a plain cell: a return still waiting goes.
        s.fillReturnBar = -1;
        return;
    }
    const int64_t bar = transport.barAt (transport.getPosition());
    // A return the full ring refused: on its bar while that is ahead, else
    // on the next one.
    if (s.fillReturnBar >= 0)
    {
        // A return meant for bar 13 is armed for 13 while bar 11 plays, but for 14 once 13 has
        // begun. If the ring refuses again, armFillReturn stores the new bar for the next tick.
        const int64_t at = std::max (s.fillReturnBar, bar + 1);
        if (armFillReturn (at))
            kobu::diagLog ("fill: back armed for bar " + juce::String (at));
    }
    if (s.fillHeld)
    {
        // The minimum value means the hold has no start bar yet, so only the first tick of a hold
        // while playing sets it.
        if (s.holdStartBar == std::numeric_limits<int64_t>::min())
            s.holdStartBar = bar;
        // Repeated on each tick, so the armed bar moves along with the playback for as long as
        // FILL is held.
        armFillAt (bar + 1);
        return;
    }
    disarmFills (bar, true); // only bars already passed
}

void ScenesController::forgetSceneCells()
{
    armedCell = {};
    launch.armedRow = launch.armedCol = -1;
    launch.armedOffGrid = false;
    launch.armedBar = -1;
    launch.playingRow = launch.playingCol = -1;
    launch.pressPending = false;
    launch.pressRow = launch.pressCol = -1;
    // The rows a build laid belong to the grid that went.
    build.song.fillsRow = build.song.transitionsRow = -1;
    build.song.selectedFill = build.song.preparedTransition = -1;
    build.song.transitionCells.clear();
    // Comes after the row and cell choices are reset, so the marks describe the new grid without
    // the old rows.
    songMarks = markSongRows (sceneGrid, build.song);
    showLaunchMarks();
    port.markFillCell (-1, -1);
    port.rereadGrid();
}
} // namespace kobu::ui
