// Scene launching: a press remembers the moment before it and arms its
// cell for the next bar, the slow tick lands what the engine took, a drag
// of the pressed cell takes it back, the fills and their return, the song
// row and its holds, and the cells the panel edits.

#include "scenes/ScenesController.h"

#include "strips/Following.h"
#include "strips/SongRows.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/SampleData.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/GridContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
/** A drag is taken once: when the full scene ring refuses it, the press
    stays, and launching a cell again is what changes it. */
const juce::String& arrow()
{
    static const juce::String text = juce::String::fromUTF8 (" \xe2\x86\x92 ");
    return text;
}
const juce::String& dash()
{
    static const juce::String text = juce::String::fromUTF8 (" \xe2\x80\x94 ");
    return text;
}
const juce::String& dot()
{
    static const juce::String text = juce::String::fromUTF8 (" \xc2\xb7 ");
    return text;
}
juce::String utf8 (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }
constexpr const char* kDragRefusedText = " -- queue full \xe2\x80\x94 the press stays; launch a cell again to change it";
} // namespace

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

void ScenesController::markLaunchSeen() { seenLaunchCount = engine.optionsAdopted.load(); }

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
    const auto session = port.captureMoment();
    auto& s = launch;
    s.pressPending = false;
    s.pressRow = row;
    s.pressCol = col;
    s.pressLaunchCount = engine.optionsAdopted.load();
    beforePress = snapshotCell (session, true);
    beforePress.knobs = false;
    beforePress.name = "before the press";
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
        const auto now = session != nullptr ? *session : port.captureMoment();
        armCell (row, col, kobu::cellWithSessionSounds (*cell, now), scope, bar, &now, true);
    }
    else
    {
        armCell (row, col, *cell, scope, bar, session, true);
    }
}

bool ScenesController::armCell (int row, int col, const kobu::SceneCell& cell, kobu::SceneScope scope, int64_t bar,
                             const kobu::SessionData* session, bool checkReady)
{
    if (! cell.used || (checkReady && ! sceneCache.cellIsReady (cell)) || ! prepareCell (cell, scope, bar, session))
        return false;
    // Whatever is armed now takes the place of a return still waiting for room.
    launch.fillReturnBar = -1;
    launch.armedRow = row;
    launch.armedCol = col;
    launch.armedOffGrid = false;
    launch.armedScope = scope;
    launch.armedBar = bar;
    if (&cell != &armedCell)
        armedCell = cell;
    showLaunchMarks();
    if (bar < 0 && ! launch.fillHeld && transport.isPlaying())
        cancelFillsAfter (transport.barAt (transport.getPosition()));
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
    const auto order = sceneGrid.launchOrder (s.songRow);
    const int n = (int) order.size();
    if (row == s.songRow)
        for (int k = 1; k <= n; ++k)
            if (const int i = (std::max (s.songSection, -1) + k) % n; order[(size_t) i].col == col)
            {
                s.pendingSection = i;
                return true;
            }
    stopSongRow();
    return true;
}

bool ScenesController::armFillReturn (int64_t bar)
{
    auto& s = launch;
    // Set before arming: the return leaves the song as it is.
    s.fillReturnPending = true;
    if (armCell (-1, -1, returnCell, s.returnScope, bar))
        return true;
    // Nothing reached the engine, so no landing may be taken for the return.
    s.fillReturnPending = false;
    s.fillReturnBar = bar;
    return false;
}

bool ScenesController::prepareCell (
    const kobu::SceneCell& given, kobu::SceneScope scope, int64_t bar, const kobu::SessionData* session)
{
    const bool playing = transport.isPlaying();
    const int64_t landing = bar >= 0 ? bar : transport.launchBar (transport.getPosition());

    kobu::SceneCell revoiced;
    std::array<bool, kPlayers> flags {};
    const bool copied = followRevoice (given, landing, revoiced, flags);
    const auto& cell = copied ? revoiced : given;

    std::array<kobu::SamplePtr, kPlayers> samples {};
    std::array<kobu::KitPtr, kPlayers> kitPtrs {};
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

    if (auto* stems = rig.stemRouter(); stems != nullptr)
        for (int i = 0; i < (int) n; ++i)
        {
            auto& state = engine.strip (i);
            if (! starts[(size_t) i] || state.stemMask.load() == 0)
                continue;
            auto source = laneSamples[(size_t) i];
            if (source == nullptr || source == records[(size_t) i].sample)
                source = stems->stemsFor (i) == nullptr ? records[(size_t) i].sample : nullptr;
            if (source != nullptr)
                stems->request (i, state, source, cell.session.players[(size_t) i].mode == kobu::ModeLoop);
        }

    for (size_t i = 0; i < (size_t) kPlayers; ++i)
        if (starts[i] && fillChanges[i])
            launch.followFlags[i] = flags[i];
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
            soundRecords[i].kitSet = soundsControl.resolveKitSamples (soundRecords[i].kit, soundRecords[i].kitMissing.data());
            soundRecords[i].kitSetPaths = soundRecords[i].kit.paths;
            soundRecords[i].pendingKitSet = nullptr;
        }

        // A sample still waiting for the full ring would later push itself
        // over the one the cell gives.
        if (records[i].path.toStdString() != part.samplePath)
            records[i].waiting = nullptr;
        if (part.samplePath.empty())
        {
            records[i].sample = nullptr;
            records[i].path = {};
            records[i].name = {};
            records[i].missing = false;
        }
        else
        {
            const auto path = juce::String::fromUTF8 (part.samplePath.c_str());
            auto sample = sceneCache.cellSample (player, part.samplePath);
            records[i].missing = sample == nullptr;
            if (sample != nullptr)
            {
                const double seconds = sample->sampleRate > 0.0 ? (double) sample->frames / sample->sampleRate : 0.0;
                records[i].name = juce::String::fromUTF8 (kobu::sampleNameOfPath (part.samplePath).c_str())
                                + juce::String::fromUTF8 ("  \xc2\xb7  ") + juce::String (seconds, 2) + " s";
            }
            else
            {
                records[i].name = "missing: " + loading::fileNameOf (path);
            }
            records[i].sample = std::move (sample);
            records[i].path = path;
        }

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
        port.masterBar()->showKey (cell.session.root, MasterBar::scaleNameOf (cell.session.mode));
        writtenRoot = cell.session.writtenRoot >= 0 ? cell.session.writtenRoot : cell.session.root;
    }

    for (int player = 0; player < kPlayers; ++player)
        playersControl.refreshSlices (player);
    port.closeEditWindow();
    port.showScreen();
    port.masterFxBar()->refresh();
    port.refreshMasterFxBar (transport.tempo());
    kobu::diagLog ("scenes: landed " + juce::String (cell.name.empty() ? "a cell" : cell.name)
                   + (scope == kobu::ScopePlayersOnly ? " (players only)" : ""));
}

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

void ScenesController::dragCell (int row, int col)
{
    auto& s = launch;
    if (! s.pressPending || row != s.pressRow || col != s.pressCol)
        return;
    s.pressPending = false;
    // What stands when the full ring refuses the drag: the press, as it is.
    const auto launchBefore = s;
    const auto returnBefore = returnCell;
    const int fillsRowBefore = build.song.fillsRow, fillBefore = build.song.selectedFill;
    const auto* pressed = sceneGrid.cell (row, col);
    const bool landed = engine.optionsAdopted.load() != s.pressLaunchCount || (pressed != nullptr && pressed->fill);

    const auto& saved = savedJump.launch;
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
        s.armedRow = s.armedCol = -1;
        s.armedOffGrid = false;
        s.fillArmed = false;
        s.fillReturnPending = false;
        s.fillReturnBar = -1;
        if (landed)
        {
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
    songMarks = markSongRows (sceneGrid, build.song);
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->setFillCell (row, col);
}

void ScenesController::revertPress()
{
    launch.revertPending = false;
    landCell (beforePress, kobu::ScopeWholeMoment);
    for (size_t p = 0; p < soundRecords.size(); ++p)
        soundRecords[p].kitKeyedDucker = savedJump.kickKeysDucker[p];
    launch.playingRow = savedJump.launch.playingRow;
    launch.playingCol = savedJump.launch.playingCol;
    kobu::diagLog ("scenes: reverted to the moment before the press");
    if (launch.rearmAfterRevert)
    {
        launch.rearmAfterRevert = false;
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
            if (records[i].fill.empty() || state.clipState.load() != 2)
                continue;
            auto pattern = stripFillPattern (p, bar);
            const bool revoiced = pattern != nullptr;
            if (pattern == nullptr && launch.followFlags[i])
            {
                // The last fill was re-voiced: the written one goes back.
                auto written = std::make_shared<kobu::Pattern>();
                written->notes = records[i].fill;
                written->lengthBeats = 4.0;
                pattern = std::move (written);
            }
            // A full ring skips the push and keeps the flag.
            if (pattern != nullptr && state.fillRing.push (pattern))
                launch.followFlags[i] = revoiced;
        }
        state.fillBar.store (bar);
        armed = true;
    }
    if (armed && launch.fillBars[0] != bar)
        launch.fillBars = { bar, launch.fillBars[0] };
}

void ScenesController::disarmFills (int64_t bar, bool before)
{
    auto lies = [bar, before] (int64_t armed) { return armed >= 0 && (before ? armed < bar : armed > bar); };
    for (int p = 0; p < kPlayers; ++p)
    {
        auto& fillBar = engine.strip (p).fillBar;
        // The exchange only takes back the bar it saw: one the audio thread
        // or a newer arm wrote in the meantime stays.
        int64_t armed = fillBar.load();
        while (lies (armed) && ! fillBar.compare_exchange_weak (armed, -1)) {}
    }
    for (auto& b : launch.fillBars)
        if (lies (b))
            b = -1;
}

void ScenesController::cancelFillsAfter (int64_t bar) { disarmFills (bar, false); }

// ---- song rows ------------------------------------------------------------------------------

void ScenesController::stopSongRow()
{
    auto& s = launch;
    if (s.songRow < 0)
        return;
    s.songStartBar = std::numeric_limits<int64_t>::min();
    s.songStarted = false;
    s.songSection = s.pendingSection = -1;
    s.songRow = -1;
    if (port.scenesPanel() != nullptr)
    {
        port.scenesPanel()->setSongRow (-1);
        port.scenesPanel()->setSongPosition ({});
    }
    if (! s.fillHeld)
        cancelFillsAfter (transport.isPlaying() ? transport.barAt (transport.getPosition()) : -1);
}

void ScenesController::playSongRow (int row)
{
    auto& s = launch;
    if (row < 0 || row >= (int) sceneGrid.rows.size())
        return;
    if (row == s.songRow)
    {
        stopSongRow();
        return;
    }
    if (sceneGrid.launchOrder (row).empty())
        return;
    stopSongRow();
    s.songStartBar = std::numeric_limits<int64_t>::min();
    s.songRow = row;
    s.songGridRows = (int) sceneGrid.rows.size();
    s.songSection = s.pendingSection = -1;
    s.songStarted = false;
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->setSongRow (row);
    if (! transport.isPlaying())
        transport.setPlaying (true);
    launchSongEntry (0, -1);
    // A first entry that could not be armed ends the song at once.
    if (s.songRow >= 0 && s.pendingSection < 0)
        stopSongRow();
}

void ScenesController::setHoldSection (bool on)
{
    launch.holdSection = on;
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->setHoldLit (on);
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
    s.songStarted = true;
    if (s.songSection < 0)
        return; // the first entry has not landed yet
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
    const int64_t bars = std::max (1, (int) entry.bars);
    const int within = (int) (((bar - s.songStartBar) % bars + bars) % bars);

    const bool onFill = bar >= 0 && (bar == s.fillBars[0] || bar == s.fillBars[1]);
    const int kind = onFill ? (isTransitionCell (entry.col) ? 2 : 1) : 0;
    port.scenesPanel()->setSongPosition ({ s.songRow, entry.col, within + 1, (int) bars, kind });

    // Neither the fill ahead of the change nor the change itself while the
    // section is held, an entry is already armed or a cell was armed by hand.
    if (s.holdSection || s.pendingSection >= 0 || s.armedRow >= 0)
        return;
    if (bars == within + 2 && ! s.fillHeld)
    {
        // The fill plays on the entry's last bar: the section's transition
        // when the song has one under its column.
        prepareTransitionCell (entry.col);
        armFillAt (bar + 1);
    }
    if (bars == within + 1)
        launchSongEntry ((s.songSection + 1) % (int) order.size(), bar + 1);
}

void ScenesController::launchSongEntry (int index, int64_t bar)
{
    auto& s = launch;
    const auto order = sceneGrid.launchOrder (s.songRow);
    const auto* cell = index >= 0 && index < (int) order.size()
                           ? sceneGrid.cell (s.songRow, order[(size_t) index].col)
                           : nullptr;
    if (cell == nullptr)
    {
        stopSongRow();
        return;
    }
    const auto& entry = order[(size_t) index];
    const auto scope = cell->knobs ? kobu::ScopeWholeMoment : kobu::ScopePlayersOnly;
    // The step takes the place of a fill's return still waiting, as a cell does.
    launch.fillReturnPending = false;
    launch.interruptedSection = -1;
    // A revisit plays the cell's variants where it has them; the other
    // players keep their parts.
    bool anyVariant = false;
    for (const auto& v : cell->variant)
        anyVariant = anyVariant || ! v.empty();
    if (entry.variant != 0 && anyVariant)
        armCell (s.songRow, entry.col, building::revisitCell (*cell), scope, bar, nullptr, true);
    else
        launchCell (s.songRow, entry.col, scope, bar);
    // A one-bar entry gets its fills on that very bar.
    if (s.songRow >= 0 && index == s.pendingSection && bar >= 0 && ! s.holdSection && entry.bars == 1)
    {
        prepareTransitionCell (entry.col);
        armFillAt (bar, cell);
    }
}

void ScenesController::armSongStep (int step, int64_t bar)
{
    if (launch.songRow < 0)
        return;
    if (step < 0)
    {
        stopSongRow();
        return;
    }
    launchSongEntry (step, bar);
}

void ScenesController::showLaunchMarks()
{
    if (port.scenesPanel() == nullptr)
        return;
    port.scenesPanel()->setArmed (launch.armedRow, launch.armedCol);
    port.scenesPanel()->setPlaying (launch.playingRow, launch.playingCol);
}


void ScenesController::landLaunch()
{
    const int count = engine.optionsAdopted.load();
    if (count == seenLaunchCount)
        return;
    seenLaunchCount = count;
    const bool playing = transport.isPlaying();
    const int64_t bar = transport.barAt (transport.getPosition());
    auto& s = launch;

    if (s.revertPending && count != s.revertLaunchCount)
    {
        revertPress();
    }
    else if (s.fillReturnPending)
    {
        s.fillReturnPending = false;
        landCell (returnCell, s.returnScope);
        s.playingRow = s.playingCol = -1;
        const bool interrupted = s.interruptedSection >= 0;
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
        const auto cell = armedCell;
        landCell (cell, s.armedScope);
        s.songArmedCell = false;
        if (s.fillArmed && cell.fill)
        {
            s.fillArmed = false;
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
        const int64_t at = std::max (s.fillReturnBar, bar + 1);
        if (armFillReturn (at))
            kobu::diagLog ("fill: back armed for bar " + juce::String (at));
    }
    if (s.fillHeld)
    {
        if (s.holdStartBar == std::numeric_limits<int64_t>::min())
            s.holdStartBar = bar;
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
    songMarks = markSongRows (sceneGrid, build.song);
    showLaunchMarks();
    if (port.scenesPanel() != nullptr)
    {
        port.scenesPanel()->setFillCell (-1, -1);
        port.scenesPanel()->setGrid (&sceneGrid);
    }
}


// ---- fills ---------------------------------------------------------------------------------

namespace
{
juce::String quotedName (const kobu::SceneCell& cell)
{
    return "\"" + juce::String::fromUTF8 (cell.name.c_str()) + "\"";
}
} // namespace

void ScenesController::fireFill (int row, int col, kobu::SceneScope scope)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || ! cell->fill)
        return;
    if (! sceneCache.cellIsReady (*cell))
    {
        // Nothing is armed: the line names who holds it up, and the loading starts.
        juce::String line = "fill: " + quotedName (*cell) + " not fired -- still decoding:";
        const size_t n = std::min<size_t> ((size_t) kPlayers, cell->session.players.size());
        for (size_t i = 0; i < n; ++i)
        {
            if (sceneCache.partIsReady (*cell, (int) i))
                continue;
            const auto& part = cell->session.players[i];
            std::string missing = part.samplePath;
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
        sceneCache.ensure();
        return;
    }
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

void ScenesController::loadFillCell (const kobu::SceneCell& cell)
{
    for (int i = 0; i < kRows; ++i)
    {
        const int p = focus.screen * kRows + i;
        const auto slot = (size_t) p;
        if (cell.partPlays (p))
        {
            playersControl.setPlayerFill (p, cell.fills[slot]);
            records[slot].writing.fillRoles = cell.fillParts[slot];
        }
        else
        {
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
    build.song.preparedTransition = -1;
    build.song.fillsRow = row;
    build.song.selectedFill = col;
    songMarks = markSongRows (sceneGrid, build.song);
    if (port.scenesPanel() == nullptr)
        return;
    port.scenesPanel()->setFillCell (row, col);
    bool bankHasFills = false;
    for (int i = 0; i < kRows && ! bankHasFills; ++i)
        bankHasFills = ! records[(size_t) (focus.screen * kRows + i)].fill.empty();
    port.scenesPanel()->setFillsAvailable (bankHasFills);
    port.scenesPanel()->repaint();
}

bool ScenesController::isTransitionCell (int col) const
{
    const auto* cell = sceneGrid.cell (build.song.transitionsRow, col);
    return cell != nullptr && cell->used && cell->fill;
}

void ScenesController::prepareTransitionCell (int col)
{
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
        if (! cell.running[i] || player == master || (! hasFill && ! fillCellPart))
            continue;
        int shelf = -1;
        if (! bandControl.isFollowerRecord (player, record, &shelf))
            continue;
        if (! made)
        {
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
            const auto roles = record.fillRoles.notes.empty() ? kobu::harmony::degreesOfBar (record.fill, window, role)
                                                              : record.fillRoles;
            auto notes = kobu::harmony::renderBar (roles, mcp, startBeat, bar, role, options);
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
    const auto& fill = records[p].fill;
    const auto& mcp = blocks.mcp.track;
    if (fill.empty() || mcp.spans.empty() || ! bandControl.isFollower (strip))
        return nullptr;
    const double startBeat = songOptionsControl.masterStartBeat();
    const int role = bandControl.stripRole (strip);
    auto& writing = records[p].writing;
    if (writing.fillRoles.notes.empty())
        writing.fillRoles
            = kobu::harmony::degreesOfBar (fill, following::barWindow (mcp, bar, startBeat), role);
    auto notes = kobu::harmony::renderBar (writing.fillRoles, mcp, startBeat, bar, role,
                                           bandControl.renderOptionsFor (strip, role, true));
    if (notes.empty())
        return nullptr;
    if (writing.grooveLocked)
        notes = following::grooved (std::move (notes), blocks.bandGroove);
    return patternOf (std::move (notes), 4.0);
}

std::array<kobu::FollowPart, ScenesController::kPlayers> ScenesController::fillEntries (const kobu::SceneCell& cell,
                                                                                  int64_t bar)
{
    std::array<kobu::FollowPart, kPlayers> entries {};
    const auto& mcp = blocks.mcp.track;
    const int master = blocks.master.slot;
    const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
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
            if (roles.notes.empty())
                roles = kobu::harmony::degreesFromNotes ({ record->notes, recordLength (*record) },
                                                         record->writtenOver.spans.empty() ? mcp : record->writtenOver,
                                                         role);
            auto loop = bandControl.renderRolesOverTrack (player, roles, mcp, role, record->strum, true, record->grooveLocked);
            if (loop.notes.empty())
                continue; // left alone
            entries[i] = { true, patternOf (std::move (loop.notes), loop.lengthBeats), master >= 0 ? master : -2 };
            build.followSeen[i].following = true;
        }
        else if (build.followSeen[i].following)
            entries[i] = { true, nullptr, -1 }; // it stops following when the cell lands
    }
    build.lastFollowBar = transport.isPlaying() ? bar : -1;
    return entries;
}


void ScenesController::pressPlayerDot (int row, int col, int player)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    const auto label = ScenesPanel::cellLabel (*cell);
    const auto n = juce::String (player + 1);
    const bool present = cell->running[p];
    if (! cell->togglePart (player))
    {
        statusLine.notice (label + juce::String::fromUTF8 (" \xc2\xb7 nothing saved on ") + n);
        return;
    }
    if (! present)
        sceneCache.ensure(); // what the player needs starts loading before it joins
    const bool plays = cell->partPlays (player);
    const bool sound = p < cell->session.players.size() && cell->session.players[p].hasSound();
    statusLine.done (label + juce::String::fromUTF8 (" \xc2\xb7 ") + n
              + juce::String::fromUTF8 (plays ? " PLAYS \xe2\x80\x94 from the next press"
                                              : " OFF \xe2\x80\x94 from the next press")
              + (! plays && sound ? ", sound kept" : ""));
    kobu::diagLog ("scenes: " + juce::String (row + 1) + ":" + juce::String (col + 1) + " " + label + " player " + n
                   + (plays ? " plays" : " off"));
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->repaint();
}

juce::String ScenesController::putPlayerInCell (int player, int row, int col, kobu::SceneScope scope,
                                             const kobu::SessionData& moment)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || player < 0 || player >= kPlayers || (size_t) player >= moment.players.size()
        || (cell->used && cell->fill))
        return {};
    const auto p = (size_t) player;
    juce::String word;
    if (! cell->used)
    {
        // An empty place gets the whole moment with only this player in it.
        auto name = std::move (cell->name);
        *cell = {};
        cell->used = true;
        cell->name = std::move (name);
        cell->session = moment;
        cell->knobs = true;
        cell->running[p] = true;
        sceneGrid.cellId (row, col);
        word = "ADDED";
    }
    else
    {
        if (cell->session.players.size() < moment.players.size())
            cell->session.players.resize (moment.players.size());
        auto& part = cell->session.players[p];
        const auto& now = moment.players[p];
        if (scope == kobu::ScopePlayersOnly && cell->running[p])
        {
            part.notes = now.notes;
            part.fill = now.fill;
            part.seqLengthBarsX100 = now.seqLengthBarsX100;
            part.loopStartBarsX100 = now.loopStartBarsX100;
            word = "MIDI";
        }
        else
        {
            word = cell->running[p] ? "SNAP" : "ADDED";
            part = now;
            cell->running[p] = true;
        }
    }
    cell->silent[p] = false;
    sceneCache.shareStripSamples (player);
    sceneGrid.syncLaunchOrder (row);
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->repaint();
    return word;
}

juce::String ScenesController::giveCellSound (int player, int row, int col, const kobu::SessionData& moment)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || player < 0 || player >= kPlayers
        || (size_t) player >= moment.players.size())
        return {};
    const auto p = (size_t) player;
    if (cell->fill && ! cell->running[p])
        return {};
    if (cell->session.players.size() < moment.players.size())
        cell->session.players.resize (moment.players.size());
    auto& part = cell->session.players[p];
    juce::String word;
    if (cell->running[p])
    {
        // The present sound with the cell's own part.
        auto kept = part;
        part = moment.players[p];
        part.notes = std::move (kept.notes);
        part.fill = std::move (kept.fill);
        part.seqLengthBarsX100 = kept.seqLengthBarsX100;
        part.loopStartBarsX100 = kept.loopStartBarsX100;
        if (cell->fill)
            part.loopLengthBarsX100 = kept.loopLengthBarsX100;
        word = "SOUND";
    }
    else
    {
        // Stored but switched off until its square switches it on.
        part = moment.players[p];
        part.notes.clear();
        part.fill.clear();
        cell->running[p] = true;
        cell->silent[p] = true;
        word = "ADDED";
    }
    sceneCache.shareStripSamples (player);
    sceneGrid.syncLaunchOrder (row);
    return word;
}

// ---- the song row and its two holds -----------------------------------------------------------

void ScenesController::setFillHold (bool down)
{
    // With a fill cell on the strips, FILL (HOLD) fires that cell instead of
    // holding the strips' own fills.
    if (build.song.fillsRow >= 0 && build.song.selectedFill >= 0)
    {
        if (port.scenesPanel() != nullptr)
            port.scenesPanel()->setFillHoldLit (down);
        if (down)
            fireFill (build.song.fillsRow, build.song.selectedFill, kobu::ScopePlayersOnly);
        return;
    }
    if (down == launch.fillHeld)
        return;
    launch.fillHeld = down;
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->setFillHoldLit (down);
    const bool playing = transport.isPlaying();
    const int64_t bar = transport.barAt (transport.getPosition());
    if (down)
    {
        launch.holdStartBar = playing ? bar : std::numeric_limits<int64_t>::min();
        if (playing)
            armFillAt (bar + 1);
        return;
    }
    const auto start = launch.holdStartBar;
    launch.holdStartBar = std::numeric_limits<int64_t>::min();
    if (playing && start < bar)
        cancelFillsAfter (bar);
}

void ScenesController::snapToCell (int row, int col)
{
    auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr)
        return;
    auto fresh = snapshotCell (port.captureMoment(), false);
    fresh.name = std::move (cell->name);
    fresh.number = cell->number;
    *cell = std::move (fresh);
    sceneGrid.cellId (row, col);
    sceneGrid.syncLaunchOrder (row);
    kobu::diagLog ("scenes: the moment stored in row " + juce::String (row + 1) + ", column " + juce::String (col + 1));
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->repaint();
}
// ---- the scenes panel's drops and edits ----------------------------------------------

juce::String ScenesController::cellPlayerNote (int player, const juce::String& cellLabel, const juce::String& word) const
{
    // The strip's instrument as its label reads, without the maker after the dash.
    const auto label = playersControl.instrumentName (player).upToFirstOccurrenceOf (juce::String::fromUTF8 (" \xe2\x80\x93"), false, false)
                           .toUpperCase();
    const juce::String what = word == "MIDI" ? "the part of " : (word == "SNAP" ? "all of " : "added ");
    return cellLabel + dash() + what + (label.isEmpty() ? juce::String() : label + " ") + "("
           + juce::String (player + 1) + ")";
}

void ScenesController::cellCopied (int fromRow, int fromCol, int toRow, int toCol, bool replaced)
{
    const auto* from = sceneGrid.cell (fromRow, fromCol);
    const auto* to = sceneGrid.cell (toRow, toCol);
    statusLine.done ((from != nullptr ? ScenesPanel::cellLabel (*from) : juce::String ("SNAP")) + arrow()
                     + (to != nullptr ? ScenesPanel::cellLabel (*to) : juce::String ("SNAP")) + dash() + (replaced ? "replaced" : "copied"));
    kobu::diagLog ("scenes: " + juce::String (fromRow + 1) + ":" + juce::String (fromCol + 1) + " -> "
                   + juce::String (toRow + 1) + ":" + juce::String (toCol + 1) + (replaced ? " replaced" : " copied"));
}

juce::String ScenesController::dropPlayerOnCell (int player, int row, int col, kobu::SceneScope scope)
{
    const auto moment = port.captureMoment();
    const auto word = putPlayerInCell (player, row, col, scope, moment);
    if (word.isNotEmpty())
        if (const auto* cell = sceneGrid.cell (row, col))
            statusLine.done (cellPlayerNote (player, ScenesPanel::cellLabel (*cell), word));
    return word;
}

juce::String ScenesController::dropTarget (ScenesPanel::DropOn where, int index,
                                           const std::vector<std::pair<int, int>>& cells, bool fillLabel) const
{
    using DropOn = ScenesPanel::DropOn;
    const auto named = [] (const std::vector<std::string>& names, int i, const char* word) {
        if (i >= 0 && i < (int) names.size() && ! names[(size_t) i].empty())
            return utf8 (names[(size_t) i]);
        return word + juce::String (i + 1);
    };
    switch (where)
    {
        case DropOn::OneCell:
        {
            if (cells.empty())
                return {};
            const auto* cell = sceneGrid.cell (cells.front().first, cells.front().second);
            if (cell != nullptr && ! cell->name.empty())
                return utf8 (cell->name);
            if (fillLabel)
                return "FILL " + juce::String (cells.front().second + 1);
            return cell != nullptr ? ScenesPanel::cellLabel (*cell) : juce::String ("SNAP");
        }
        case DropOn::OnRow: return named (sceneGrid.rows, index, "SONG ");
        case DropOn::OnColumn: return named (sceneGrid.cols, index, "PART ");
        default: return "ALL";
    }
}

juce::String ScenesController::dropPlayerOnCells (int player, ScenesPanel::DropOn where, int index,
                                                  const std::vector<std::pair<int, int>>& cells)
{
    const auto moment = port.captureMoment();
    int added = 0, sounds = 0;
    for (const auto& [row, col] : cells)
    {
        const auto word = giveCellSound (player, row, col, moment);
        added += word == "ADDED" ? 1 : 0;
        sounds += word == "SOUND" ? 1 : 0;
    }
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->repaint();
    if (added + sounds == 0)
        return {};
    juce::StringArray parts;
    if (added > 0)
        parts.add (juce::String (added) + " added, silent");
    if (sounds > 0)
        parts.add (juce::String (sounds) + " new sound");
    statusLine.done (dropTarget (where, index, cells, true) + dot() + playersControl.instrumentName (player) + " (" + juce::String (player + 1)
                     + ")" + dash() + parts.joinIntoString (dot()));
    return "SOUND";
}

juce::String ScenesController::dropBpm (double bpm, ScenesPanel::DropOn where, int index,
                                        const std::vector<std::pair<int, int>>& cells)
{
    int n = 0;
    for (const auto& [row, col] : cells)
        if (auto* cell = sceneGrid.cell (row, col); cell != nullptr && cell->used)
        {
            cell->session.bpm = bpm;
            ++n;
        }
    if (n == 0)
        return {};
    auto note = dropTarget (where, index, cells, false) + dot() + ScenesPanel::bpmLabel (bpm);
    if (where != ScenesPanel::DropOn::OneCell)
        note << dash() << n << (n == 1 ? " snapshot" : " snapshots");
    statusLine.done (note);
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->repaint();
    return "BPM";
}

void ScenesController::gridChanged()
{
    auto& s = launch;
    s.playingRow = s.playingCol = -1;
    // The armed cell's snapshot is already in the engine's scene ring: it
    // still lands when the launch count moves. Only its mark follows the
    // grid: to the cell's new place, or off the grid when it is gone.
    if (s.armedRow >= 0)
    {
        const auto at = cellNumbered (armedCell.number);
        s.armedRow = at.first;
        s.armedCol = at.second;
        s.armedOffGrid = at.first < 0;
    }
    // The song's FILLS and TRANSITIONS rows, the chosen fill cell and the
    // transition cells go where the edit moved them; only what is gone is
    // forgotten.
    kobu::ui::followSongRows (sceneGrid, songMarks, build.song);
    songMarks = kobu::ui::markSongRows (sceneGrid, build.song);
    s.fillReturnPending = false;
    s.fillReturnBar = -1;
    s.fillArmed = false;
    s.interruptedSection = -1;
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->setFillCell (build.song.fillsRow, build.song.selectedFill);
    showLaunchMarks();

    if (s.songRow >= 0 && (int) sceneGrid.rows.size() != s.songGridRows)
        stopSongRow();
}

std::pair<int, int> ScenesController::cellNumbered (int number) const
{
    if (number <= 0)
        return { -1, -1 };
    const int cols = (int) sceneGrid.cols.size();
    for (int r = 0; r < (int) sceneGrid.rows.size(); ++r)
        for (int c = 0; c < cols; ++c)
            if (const auto* cell = sceneGrid.cell (r, c); cell != nullptr && cell->used && cell->number == number)
                return { r, c };
    return { -1, -1 };
}

void ScenesController::saveCellMidi (int row, int col, kobu::SceneScope scope, const std::array<bool, kRows>& heldRows)
{
    launch.pressPending = false;
    const auto moment = port.captureMoment();
    juce::StringArray numbers;
    juce::String last;
    for (int k = 0; k < kRows; ++k)
    {
        const int p = focus.playerOfColumn (k);
        if (! heldRows[(size_t) k] || p >= kPlayers)
            continue;
        const auto* before = sceneGrid.cell (row, col);
        const bool wasSilent = before != nullptr && before->used && before->silent[(size_t) p];
        const auto kind = putPlayerInCell (p, row, col, scope, moment);
        if (kind.isEmpty())
            continue;
        // Only its notes changed: the part stays as loud as it was; a whole
        // part plays only when its strip plays now.
        sceneGrid.cell (row, col)->silent[(size_t) p]
            = kind == "MIDI" ? wasSilent : engine.strip (p).clipState.load() == 0;
        numbers.add (juce::String (p + 1));
        last = kind;
    }
    if (numbers.isEmpty())
        return;
    if (port.scenesPanel() != nullptr)
        port.scenesPanel()->repaint();
    statusLine.done (ScenesPanel::cellLabel (*sceneGrid.cell (row, col)) + juce::String::fromUTF8 (" \xe2\x80\x94 ")
                     + (last == "MIDI" ? "the part of " : "saved ") + numbers.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 ")));
    kobu::diagLog ("scenes: the held strips' parts stored in row " + juce::String (row + 1) + ", column "
                   + juce::String (col + 1));
}
} // namespace kobu::ui
