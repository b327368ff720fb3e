// Arming a song option: the option being left keeps what the user played
// and either the song carries the new parts at its next section or a
// launch snapshot changes the visible bank's melodic strips on the launch
// bar while the rhythm half keeps running; the song rows' cells the options
// carry, and the stored cells' parts rendered over the MCP.

#include "strips/SongOptionsController.h"

#include "look/Theme.h"
#include "players/Following.h"
#include "strips/SongOptionsInternal.h"

#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kobu::ui
{
using namespace optionsDetail;

// ---- the song rows' cells ------------------------------------------------------------------

int SongOptionsController::songRow (int kind) const
{
    const auto& song = build.song;
    const int row = kind == 0 ? song.row : kind == 1 ? song.fillsRow : kind == 2 ? song.transitionsRow : -1;
    return row >= 0 && row < (int) sceneGrid.rows.size() ? row : -1;
}

bool SongOptionsController::isMelodicStrip (int strip) const
{
    if (strip < 0 || strip >= kPlayers || strip == blocks.topLoop)
        return false;
    if (engine.strip (strip).mode.load() == kobu::ModeKit)
        return false;
    return bandControl.stripShelf (strip) > 3;
}

std::vector<kobu::SessionData::OptionCell> SongOptionsController::collectCellParts() const
{
    std::vector<kobu::SessionData::OptionCell> parts;
    const int bank = focus.screen * kRows;
    for (int kind = 0; kind < 3; ++kind)
    {
        const int row = songRow (kind);
        if (row < 0)
            continue;
        for (int col = 0; col < (int) sceneGrid.cols.size(); ++col)
        {
            const auto* cell = sceneGrid.cell (row, col);
            if (cell == nullptr || ! cell->used)
                continue;
            for (int i = bank; i < bank + kRows; ++i)
                if (i < (int) cell->session.players.size() && (isMelodicStrip (i) || i == blocks.master.slot))
                    parts.push_back ({ kind, col, i, cell->session.players[(size_t) i] });
        }
    }
    return parts;
}

// ---- arming a song option ------------------------------------------------------------

bool SongOptionsController::stripDiffersFrom (const kobu::SessionData& session, int strip) const
{
    if (strip < 0 || strip >= kPlayers || strip >= (int) session.players.size())
        return false;
    const auto& p = session.players[(size_t) strip];
    const auto& live = engine.strip (strip);
    return utf8 (p.samplePath) != records[(size_t) strip].path || p.notes.size() != records[(size_t) strip].notes.size()
        || std::abs (p.pitchSemitones - live.pitchSemitones.value.load()) > 0.0001f || p.mode != live.mode.load()
        || p.roles.notes.size() != records[(size_t) strip].writing.roles.notes.size();
}

void SongOptionsController::applyCellParts (const std::vector<kobu::SessionData::OptionCell>& cells)
{
    for (const auto& part : cells)
    {
        const int row = songRow (part.kind);
        auto* cell = row >= 0 && part.col >= 0 && part.col < (int) sceneGrid.cols.size() ? sceneGrid.cell (row, part.col)
                                                                                          : nullptr;
        if (cell == nullptr || ! cell->used || part.player < 0 || part.player >= (int) cell->session.players.size())
            continue;
        auto& player = cell->session.players[(size_t) part.player];
        // What the cell derived from the old part is stale once the part changes.
        if (player.samplePath != part.p.samplePath || player.roles.notes.size() != part.p.roles.notes.size()
            || player.notes.size() != part.p.notes.size())
        {
            cell->variant[(size_t) part.player].clear();
        }
        player = part.p;
        if (const auto decoded = optionSamples.find (part.p.samplePath);
            ! part.p.samplePath.empty() && decoded != optionSamples.end() && decoded->second != nullptr)
            sceneCache.decoded()[part.p.samplePath] = decoded->second;
    }
    ++build.progressionGeneration; // the cells are rendered over the track again
}

void SongOptionsController::armOption (int n)
{
    auto& slots = blocks.options.slots;
    if (n < 0 || n >= (int) slots.size() || ! slots[(size_t) n].hasSession())
        return;
    build.requestedOption = -1;
    const int c = juce::jlimit (0, (int) slots.size() - 1, (int) blocks.options.current);
    const juce::String number (n + 1);

    // The option being left keeps what the user played, edits included.
    auto& left = slots[(size_t) c];
    auto own = std::make_shared<kobu::SessionData> (port.captureMoment());
    own->options = {};
    left.session = std::move (own);
    left.state = Slot::Ready;
    left.cells = collectCellParts();
    const auto leftCells = left.cells;

    const auto target = slots[(size_t) n].session;
    const auto& option = slots[(size_t) n];
    const auto& L = *target;
    const auto adoptMaster = [this, &L] {
        passesControl.getMasterListen().cancel();
        ++build.masterHearingGeneration;
        blocks.master = L.master;
        build.masterHearing.reset();
        build.hearingKey = L.master.heardFrom;
        build.listening = false;
        build.masterSeen = {};
        build.turntableToStretch = false;
        blocks.mcp = L.mcp;
    };
    const auto pickKey = [this] {
        const int master = blocks.master.slot;
        build.masterPickKey = master >= 0 && master < kPlayers
                                  ? records[(size_t) master].path.toStdString() + "|" + std::to_string (master)
                                  : std::string();
    };

    const bool songRoad = transport.isPlaying() && port.launch().songRow >= 0 && port.launch().pendingSection >= 0;
    if (songRoad)
    {
        applyCellParts (option.cells);
        adoptMaster();
        ++build.progressionGeneration;
        blocks.options.current = n;
        pickKey();
        renderCellsOverTrack();
        const int64_t bar = port.launch().armedBar;
        port.armSongStep (port.launch().pendingSection, bar);
        port.showMasterOnStrips();
        refreshOptionsView();
        kobu::diagLog ("options: option " + number + " rides the song's next section, armed for bar " + juce::String (bar)
                       + " -- " + juce::String ((int) option.cells.size()) + " cell parts are the option's");
        buildNextOption();
        return;
    }

    // The launch road: the visible bank's melodic strips change on the launch bar.
    const auto base = port.captureMoment();
    const int64_t bar = transport.launchBar (transport.getPosition());
    const int master = L.master.slot;
    const bool hasMaster = master >= 0 && master < kPlayers;
    struct Change
    {
        int strip;
        kobu::SamplePtr sample;
        double length;
        bool rerendered;
    };
    std::vector<Change> changes;
    std::vector<kobu::OptionStrip> lanes;
    for (int j = focus.screen * kRows; j < focus.screen * kRows + kRows && j < (int) L.players.size(); ++j)
    {
        const auto& p = L.players[(size_t) j];
        if (p.mode == kobu::ModeKit || j == blocks.topLoop || ! (isMelodicStrip (j) || j == master) || ! stripDiffersFrom (L, j))
            continue;
        kobu::OptionStrip lane;
        lane.player = j;
        lane.settings = p;
        if (! p.samplePath.empty() && utf8 (p.samplePath) != records[(size_t) j].path)
        {
            if (const auto found = optionSamples.find (p.samplePath); found != optionSamples.end())
                lane.sample = found->second;
            else if (const auto shared = sceneCache.decoded().find (p.samplePath); shared != sceneCache.decoded().end())
                lane.sample = shared->second;
        }
        const double length = p.seqLengthBarsX100 < 1 ? 4.0 : p.seqLengthBarsX100 / 100.0 * 4.0;
        auto part = std::make_shared<kobu::Pattern>();
        part->notes = p.notes;
        part->lengthBeats = length;
        bool rerendered = false;
        int shelf = -1;
        if (j != master && ! L.mcp.track.spans.empty() && ! p.roles.notes.empty() && bandControl.isFollowerRecord (j, p, &shelf)
            && shelf >= 4)
        {
            const int role = kobu::ui::following::pitchRoleOf (p.roles, shelf);
            auto rendered = bandControl.renderRolesOverTrack (j, p.roles, L.mcp.track, role, p.strum, true, p.grooveLocked);
            if (! rendered.notes.empty())
            {
                part->notes = std::move (rendered.notes);
                part->lengthBeats = rendered.lengthBeats;
                rerendered = true;
            }
        }
        lane.part = std::move (part);
        lane.followId = hasMaster && master != j ? master : -2;
        lane.play = ! p.samplePath.empty() || p.mode == kobu::ModeSynth;
        changes.push_back ({ j, lane.sample, length, rerendered });
        lanes.push_back (std::move (lane));
    }
    if (! lanes.empty())
    {
        applyCellParts (option.cells);
        if (! engine.pushOption (kobu::optionFromStrips (base, std::move (lanes), bar)))
        {
            // The song cells stay as the option being left had them; the request waits.
            applyCellParts (leftCells);
            build.requestedOption = n;
            if (optionWaitLogged != std::pair<int, int> { n, 3 })
                kobu::diagLog ("options: option " + number + " could not be posted (the scene ring was full)");
            optionWaitLogged = { n, 3 };
            return;
        }
    }
    else
        applyCellParts (option.cells);

    auto* stems = rig.stemRouter();
    for (const auto& change : changes)
    {
        const int q = change.strip;
        const auto i = (size_t) q;
        const auto& p = L.players[i];
        records[i].path = utf8 (p.samplePath);
        records[i].stripNames = p.samplePath.empty() ? juce::String() : utf8 (kobu::sampleNameOfPath (p.samplePath));
        const bool fresh = change.sample != nullptr && change.sample != records[i].stripSamples;
        if (change.sample != nullptr)
            records[i].stripSamples = change.sample;
        else if (p.samplePath.empty())
            records[i].stripSamples = nullptr;
        auto& state = engine.strip (q);
        if (stems != nullptr && p.stems != 0 && records[i].stripSamples != nullptr && (fresh || state.stemMask.load() == 0))
            stems->request (q, state, records[i].stripSamples, p.mode == kobu::ModeLoop);
        auto& writing = records[i].writing;
        writing.roles = p.roles;
        writing.writtenOver = p.writtenOver;
        writing.strum = p.strum;
        writing.grooveLocked = p.grooveLocked;
        records[i].loopSeat = p.loopSeat;
        records[i].loopSeatApplied = p.loopSeatApplied;
        records[i].handLoaded = false;
        ++writing.partGeneration;
        if (q / kRows == focus.screen)
            port.showStripSample (q % kRows, records[i].stripSamples, records[i].stripNames, false);
        bandControl.setStripNotesAtBar (q, p.notes, change.length, transport.isPlaying() ? bar : -1);
    }

    build.listening = false;
    build.waitingMcpOption = -1;
    build.repickedStrips.clear();
    adoptMaster();
    ++build.progressionGeneration;
    blocks.options.current = n;
    pickKey();
    for (const auto& change : changes)
        if (change.rerendered)
            build.followSeen[(size_t) change.strip] = { true, false, records[(size_t) change.strip].writing.partGeneration,
                                                        build.progressionGeneration, blocks.master.slot,
                                                        bandControl.stripShelf (change.strip) };
    build.followBar = { bar, true };
    port.followMaster();
    build.followBar.set = false;
    prepareLoopPicks();
    port.showMasterOnStrips();
    refreshOptionsView();

    juce::String rhythm;
    for (int k = 0; k < kPlayers; ++k)
    {
        const bool changed = std::any_of (changes.begin(), changes.end(), [k] (const Change& ch) { return ch.strip == k; });
        if ((records[(size_t) k].path.isNotEmpty() || engine.strip (k).mode.load() == kobu::ModeKit) && ! isMelodicStrip (k)
            && ! changed)
            rhythm << " " << (k + 1);
    }
    kobu::diagLog ("options: option " + number + " of " + juce::String ((int) slots.size()) + " ("
                   + utf8 (option.name) + ") lands on bar " + juce::String (bar) + " -- "
                   + juce::String ((int) changes.size()) + " melodic strips change, the rhythm half keeps running (strips"
                   + rhythm + "), MCP " + juce::String (blocks.mcp.chosen + 1) + "/"
                   + juce::String ((int) blocks.mcp.options.size()));
    if (! option.cells.empty())
        kobu::diagLog ("options: option " + number + "'s song: " + juce::String ((int) option.cells.size())
                       + " cell parts are the option's, the followers re-rendered over its MCP");

    // Only the neighbours' samples stay decoded.
    std::set<std::string> keep;
    for (int k = std::max (0, n - 1); k <= std::min ((int) slots.size() - 1, n + 1); ++k)
        if (const auto& s = slots[(size_t) k].session)
            for (const auto& p : s->players)
                if (! p.samplePath.empty())
                    keep.insert (p.samplePath);
    for (auto it = optionSamples.begin(); it != optionSamples.end();)
        it = keep.count (it->first) != 0 ? std::next (it) : optionSamples.erase (it);

    status.sayBriefly ("OPTION " + number + dotSeparator() + utf8 (option.name), theme::mint);
    buildNextOption();
}

// ---- cells over the MCP ---------------------------------------------------------------

void SongOptionsController::renderCellsOverTrack()
{
    build.cellsStamp = build.progressionGeneration;
    const auto& mcp = blocks.mcp.track;
    const int master = blocks.master.slot;
    int count = 0;
    for (auto& cell : sceneGrid.cells) // row by row, column by column
    {
        if (! cell.used || cell.fill)
            continue;
        const size_t n = std::min<size_t> ((size_t) kPlayers, cell.session.players.size());
        for (size_t k = 0; k < n; ++k)
        {
            auto& record = cell.session.players[k];
            const auto& variantRoles = cell.variantParts[k];
            if (record.roles.notes.empty() && variantRoles.notes.empty())
                continue;
            const int player = (int) k;
            int shelf = -1;
            const bool follows
                = ! mcp.spans.empty() && player != master && bandControl.isFollowerRecord (player, record, &shelf);
            if (! follows)
                shelf = bandControl.stripShelf (player);
            const auto& track = follows ? mcp : record.writtenOver;
            if (! record.roles.notes.empty())
            {
                const int role = kobu::ui::following::pitchRoleOf (record.roles, shelf);
                auto loop = bandControl.renderRolesOverTrack (player, record.roles, track, role, record.strum, follows,
                                                  record.grooveLocked);
                if (! loop.notes.empty())
                {
                    record.notes = std::move (loop.notes);
                    record.seqLengthBarsX100 = juce::jlimit (1, 8, (int) std::lround (loop.lengthBeats / 4.0)) * 100;
                    ++count;
                }
            }
            if (! variantRoles.notes.empty())
            {
                const int role = kobu::ui::following::pitchRoleOf (variantRoles, shelf);
                auto loop = bandControl.renderRolesOverTrack (player, variantRoles, track, role, cell.variantStrum[k], follows,
                                                  record.grooveLocked);
                if (! loop.notes.empty())
                {
                    cell.variant[k] = std::move (loop.notes);
                    cell.variantBeats[k] = loop.lengthBeats;
                    ++count;
                }
            }
        }
    }
    if (count > 0)
        kobu::diagLog ("cells: " + juce::String (count) + " parts rendered over the track (S7)");
}
} // namespace kobu::ui
