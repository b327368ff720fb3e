// The track builder's song on the scene grid: each bank's sounds, the song
// rows and the fill row opened for it, the anchor cell, the producer's song,
// fills and transitions landed on the rows, and a song row taken back.

#include "strips/TrackBuilder.h"
#include "strips/TrackBuilderParts.h"

#include "ai/AiReply.h"
#include "ai/AiSettings.h"
#include "look/Glyphs.h"
#include "strips/SectionLanding.h"
#include "strips/SongRows.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"

#include <algorithm>
#include <tuple>

namespace kobu::ui
{
using namespace trackbuilder;

// ---- the song on the scene grid -------------------------------------------------------------

namespace
{
using Sheet = AiProducer::Sheet;
using Song = BuildState::Song;

kobu::SceneCell* songCell (kobu::SceneGrid& grid, const Song& song, int section)
{
    if (section < 0 || section >= (int) song.columns.size())
        return nullptr;
    return grid.cell (song.row, song.columns[(size_t) section]);
}

juce::String cellName (const kobu::SceneCell* cell) { return cell != nullptr ? fromUtf8 (cell->name) : juce::String(); }

bool songRowStands (const kobu::SceneGrid& grid, const Song& song, const Sheet& plan)
{
    return song.row >= 0 && song.row < (int) grid.rows.size() && plan.song.anchor >= 0 && ! plan.song.sections.empty();
}
} // namespace

TrackBuilder::BankSounds TrackBuilder::bankSounds (int bank) const
{
    BankSounds sounds;
    for (size_t m = 0; m < sounds.fx.size(); ++m)
    {
        const int player = bank + (int) m;
        sounds.hasSound[m] = building::stripHasSound (engine.strip (player).mode.load(), soundsControl.kitOf (player).hasAnyPad(),
                                                      playersControl.sampleOf (player) != nullptr);
        sounds.fx[m] = sheet.roles[m] == kFxRole;
    }
    return sounds;
}

int TrackBuilder::insertSongRow (int row)
{
    auto& song = build.song;
    auto& grid = sceneGrid;
    const int at = building::insertRowAfter (grid, row,
                                             { &launch.songRow, &launch.armedRow, &launch.playingRow, &launch.pressRow,
                                               &song.row, &song.fillsRow, &song.transitionsRow },
                                             song.transitionCells);
    if (launch.songRow >= 0)
        launch.songGridRows = (int) grid.rows.size(); // our own row: a playing song goes on
    return at;
}

building::FillCellInput TrackBuilder::fillInput (int bank)
{
    const auto& song = build.song;
    const auto* anchor = songCell (sceneGrid, song, sheet.song.anchor);
    building::FillCellInput in;
    in.anchor = anchor != nullptr && anchor->used ? &anchor->session : nullptr;
    in.bank = bank;
    const auto sounds = bankSounds (bank);
    in.hasSound = sounds.hasSound;
    in.fx = sounds.fx;
    in.groove = [this] (std::vector<kobu::Note> n) { return soundsControl.grooveNotes (std::move (n)); };
    in.grooveLocked = blocks.bandGroove.has_value();
    return in;
}

int TrackBuilder::openFillRow (bool none, const juce::String& why, const char* area, const char* name, bool underFills)
{
    auto& song = build.song;
    auto& grid = sceneGrid;
    if (none && why.isNotEmpty())
        kobu::diagLog (juce::String (area) + utf8 (": none \xe2\x80\x94 ") + why);
    if (none || ! songRowStands (grid, song, sheet))
    {
        buildStatus ({});
        return -1;
    }
    const int row = insertSongRow (underFills ? std::max (song.row, song.fillsRow) : song.row);
    grid.rows[(size_t) row] = name;
    if (! song.captured)
        captureAnchorCell();
    return row;
}

void TrackBuilder::buildSongRows()
{
    const auto& plan = sheet.song;
    if (plan.anchor < 0 || plan.sections.empty())
        return;
    auto& song = build.song;
    const auto rowsBefore = sceneGrid.rows.size();
    song.row = building::songRowFor (sceneGrid);
    song.rowAdded = sceneGrid.rows.size() != rowsBefore;
    if (launch.songRow >= 0 && sceneGrid.rows.size() != rowsBefore)
        launch.songGridRows = (int) sceneGrid.rows.size();
    song.columns = building::laySongRow (sceneGrid, song.row, plan, building::songRowName (build.brief));
    kobu::diagLog (building::songRowLine (sceneGrid, song.row, plan, song.columns));
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.showSongRows();
}

void TrackBuilder::takeBackSongRow()
{
    auto& song = build.song;
    const int row = song.row;
    if (row < 0 || row >= (int) sceneGrid.rows.size() || song.captured)
        return;
    for (const auto column : song.columns)
        if (auto* cell = sceneGrid.cell (row, column))
            *cell = kobu::SceneCell {};
    sceneGrid.rows[(size_t) row].clear();
    if (row < (int) sceneGrid.launchOrders.size())
        sceneGrid.launchOrders[(size_t) row].clear();
    // A row the song added goes whole when nothing was put under it.
    if (song.rowAdded && row == (int) sceneGrid.rows.size() - 1 && sceneGrid.deleteRow (row) && launch.songRow >= 0)
        launch.songGridRows = (int) sceneGrid.rows.size();
    kobu::diagLog ("song: row " + juce::String (row + 1) + " taken back -- no writer wrote a part for it");
    song.row = -1;
    song.rowAdded = false;
    song.columns.clear();
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.showSongRows();
}

void TrackBuilder::captureAnchorCell()
{
    auto& song = build.song;
    if (song.captured || ! songRowStands (sceneGrid, song, sheet))
        return;
    const int anchor = sheet.song.anchor;
    auto* cell = songCell (sceneGrid, song, anchor);
    song.captured = true;
    // The cells play the strips' own samples; what else they use loads now.
    sceneCache.ensureSceneSamples();
    if (cell != nullptr)
    {
        // The anchor's cell is the captured moment; the other sections and
        // the fills are built over it.
        const auto snapshot = port.captureMoment();
        const int bank = focus.screen * kRows;
        const auto sounds = bankSounds (bank);
        building::SectionCellInput in;
        in.anchor = &snapshot;
        for (int p = 0; p < kPlayers; ++p)
            in.playing[(size_t) p] = engine.strip (p).clipState.load() != 0;
        in.bank = bank;
        in.isAnchor = true;
        in.sectionBars = sheet.song.sections[(size_t) anchor].bars;
        in.plays = sheet.song.sections[(size_t) anchor].plays;
        in.hasSound = sounds.hasSound;
        in.fx = sounds.fx;
        for (int m = 0; m < kRows; ++m)
            if (sounds.fx[(size_t) m])
                in.fxNotes[(size_t) m] = playersControl.fxNotesForSection (bank + m, anchor, false);
        *cell = building::arrangedCell (*cell, in);
        sceneGrid.cellId (song.row, song.columns[(size_t) anchor]);
    }
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.redrawGrid();
    kobu::diagLog (utf8 ("song: the anchor is on the strips \xe2\x80\x94 cell ") + cellName (cell) + " captured");
}

void TrackBuilder::applySong (const kobu::ui::AiProducer::SongResult& result)
{
    using kobu::ui::AiProducer;
    if (result.writer >= 0 && result.writer < kobu::ui::BuildState::kWriters)
        build.writersToArrange = (uint8_t) (build.writersToArrange & ~(1u << result.writer));
    auto& song = build.song;
    if (! songRowStands (sceneGrid, song, sheet))
    {
        buildStatus ({});
        return;
    }
    if (! song.captured)
        captureAnchorCell();
    ++song.arranged;

    const auto& plan = sheet.song;
    const auto* anchorCell = songCell (sceneGrid, song, plan.anchor);
    const auto name = juce::String (AiProducer::writerName (result.writer));
    juce::String line = "song: " + name
                        + (result.error.isNotEmpty() ? utf8 (" arranger FAILED \xe2\x80\x94 ") + result.error
                                                     : juce::String (" arranged"));
    const int bank = focus.screen * kRows;
    const auto sounds = bankSounds (bank);
    const size_t sections = std::min (plan.sections.size(), result.parts.size());
    for (size_t h = 0; h < sections && anchorCell != nullptr && anchorCell->used; ++h)
    {
        // This answer's parts go over what the section's cell already holds
        // (the earlier arrangers' parts), else over the anchor's moment.
        building::SectionArrangement parts {}, variants {};
        bool copied = false, writesHere = false;
        int notes = 0;
        for (size_t i = 0; i < parts.size(); ++i)
        {
            if (result.parts[h].written[i])
            {
                parts[i] = { result.parts[h].parts[i], true };
                notes += (int) result.parts[h].parts[i].notes.size();
                copied = true;
            }
            if (h < result.variants.size() && result.variants[h].written[i])
            {
                variants[i] = { result.variants[h].parts[i], true };
                copied = true;
            }
            writesHere = writesHere || (sheet.writers[i] == result.writer && plan.sections[h].plays[i]);
        }
        auto* cell = songCell (sceneGrid, song, (int) h);
        if (cell == nullptr || (! copied && ! writesHere && (int) h != plan.anchor))
            continue;
        const auto base = cell->used ? *cell : *anchorCell;
        building::SectionCellInput in;
        in.anchor = &base.session;
        for (int p = 0; p < kPlayers; ++p)
            in.playing[(size_t) p] = base.partPlays (p);
        in.bank = bank;
        in.isAnchor = (int) h == plan.anchor;
        in.sectionBars = plan.sections[h].bars;
        in.plays = plan.sections[h].plays;
        in.hasSound = sounds.hasSound;
        in.fx = sounds.fx;
        for (int m = 0; m < kRows; ++m)
            if (sounds.fx[(size_t) m])
                in.fxNotes[(size_t) m] = playersControl.fxNotesForSection (bank + m, (int) h, false);
        in.parts = &parts;
        in.variants = &variants;
        in.groove = [this] (std::vector<kobu::Note> n) { return soundsControl.grooveNotes (std::move (n)); };
        in.grooveLocked = blocks.bandGroove.has_value();
        in.writtenOver = AiProducer::sheetProgression (sheet);
        auto arranged = building::arrangedCell (*cell, in);
        for (size_t p = 0; p < arranged.variant.size() && cell->used; ++p)
            if (arranged.variant[p].empty())
            {
                arranged.variant[p] = cell->variant[p]; // an earlier arranger's variant
                arranged.variantParts[p] = cell->variantParts[p];
                arranged.variantBeats[p] = cell->variantBeats[p];
                arranged.variantStrum[p] = cell->variantStrum[p];
            }
        *cell = std::move (arranged);
        sceneGrid.cellId (song.row, song.columns[h]);
        line << utf8 (" \xc2\xb7 ") << cellName (cell) << " " << notes << " notes";
    }
    kobu::diagLog (line);
    if (result.error.isNotEmpty())
    {
        if (build.failedWriters.isNotEmpty())
            build.failedWriters << ", ";
        build.failedWriters << name << " arranger failed; its strips play the anchor's parts";
    }
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    port.redrawGrid();
    buildStatus ({});
}

void TrackBuilder::applyFills (const kobu::ui::AiProducer::FillsResult& result)
{
    const int row = openFillRow (result.fills.empty(), result.error, "fills", "FILLS", false);
    if (row < 0)
        return;
    while (sceneGrid.cols.size() < result.fills.size())
        sceneGrid.addColumn();
    const auto in = fillInput (focus.screen * kRows);
    auto line = building::fillsLineHead (row, (int) result.fills.size(), result.fromProducer);
    for (size_t i = 0; i < result.fills.size(); ++i)
    {
        int notes = 0;
        const auto* roles = i < result.degrees.size() ? &result.degrees[i] : nullptr;
        *sceneGrid.cell (row, (int) i) = building::fillCell (result.fills[i], roles, in, notes);
        sceneGrid.renumberCell (row, (int) i);
        line << building::cellLineEntry (result.fills[i].name, notes);
    }
    build.song.fillsRow = row;
    kobu::diagLog (line);
    sceneCache.ensureSceneSamples();
    port.selectFillCell (row, 0);
    port.showSongRows();
    buildStatus ({});
}

void TrackBuilder::applyTransitions (const kobu::ui::AiProducer::TransResult& result)
{
    auto& song = build.song;
    const int row = openFillRow (result.transitions.empty(), result.error, "transitions", "TRANSITIONS", true);
    if (row < 0)
        return;
    const auto in = fillInput (focus.screen * kRows);
    juce::String line = "transitions: row " + juce::String (row + 1) + utf8 (" \xc2\xb7 ")
                        + juce::String ((int) result.transitions.size()) + ":";
    for (const auto& transition : result.transitions)
    {
        const int section = transition.section;
        if (section < 0 || section >= (int) song.columns.size() || song.columns[(size_t) section] < 0)
            continue; // a section with no column has nowhere to go
        const int col = song.columns[(size_t) section];
        while ((int) sceneGrid.cols.size() <= col)
            sceneGrid.addColumn();
        kobu::library::Fill bar;
        bar.name = transition.name;
        bar.notes = transition.notes;
        int notes = 0;
        auto& cell = *sceneGrid.cell (row, col);
        cell = building::fillCell (bar, &transition.degrees, in, notes);
        song.transitionCells.push_back ({ row, col, section });
        // The FX strips (playing in every fill cell) take what falls in the
        // section's last bar.
        for (int m = 0; m < kRows; ++m)
        {
            const int player = in.bank + m;
            if (! in.fx[(size_t) m] || ! in.hasSound[(size_t) m] || player >= (int) cell.session.players.size())
                continue;
            auto& part = cell.session.players[(size_t) player].notes;
            for (const auto& note : playersControl.fxNotesForSection (player, section, true))
                part.push_back (note);
        }
        sceneGrid.renumberCell (row, col);
        line << building::cellLineEntry (transition.name, notes);
    }
    song.transitionsRow = row;
    song.preparedTransition = -1;
    songMarks = kobu::ui::markSongRows (sceneGrid, song);
    kobu::diagLog (line);
    sceneCache.ensureSceneSamples();
    port.showSongRows();
    buildStatus ({});
}
} // namespace kobu::ui
