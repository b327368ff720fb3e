#include "strips/SongRows.h"

#include "strips/SectionLanding.h"

#include "kobu/LaunchOrderText.h"
#include "kobu/PlayerState.h"

#include <algorithm>

namespace kobu::ui::building
{
namespace
{
constexpr int kNameLength = 22;
constexpr int kEarliestCut = 9;
constexpr int kOneBar = 100;

std::vector<Note> grooved (const std::function<std::vector<Note> (std::vector<Note>)>& groove, std::vector<Note> notes)
{
    return groove ? groove (std::move (notes)) : notes;
}

/** The lengths of a player's part of `bars` whole bars; a LOOP keeps the
    loop length its sample gives it. */
void setPartBars (SessionData::Player& player, int bars)
{
    player.seqLengthBarsX100 = bars * kOneBar;
    if (player.mode != ModeLoop)
        player.loopLengthBarsX100 = bars * kOneBar;
}
} // namespace

juce::String songRowName (const juce::String& brief)
{
    const auto name = brief.trim();
    if (name.length() <= kNameLength)
        return name;
    const auto head = name.substring (0, kNameLength);
    const int space = head.lastIndexOfChar (' ');
    return space >= kEarliestCut ? head.substring (0, space).trimEnd() : head;
}

int songRowFor (SceneGrid& grid)
{
    for (int row = 0; row < (int) grid.rows.size(); ++row)
        if (! grid.rowHasCells (row) && grid.rows[(size_t) row].empty()
            && (row >= (int) grid.launchOrders.size() || grid.launchOrders[(size_t) row].empty()))
            return row;
    grid.addRow();
    return (int) grid.rows.size() - 1;
}

std::vector<int32_t> laySongRow (SceneGrid& grid, int row, const library::SongSheet& song, const juce::String& name)
{
    std::vector<int32_t> columns (song.sections.size(), -1);
    if (row < 0 || row >= (int) grid.rows.size())
        return columns;
    const auto inOrder = song.sectionsInOrder();
    while (grid.cols.size() < inOrder.size())
        grid.addColumn();
    grid.rows[(size_t) row] = name.toStdString();
    for (size_t i = 0; i < inOrder.size(); ++i)
    {
        const auto section = (size_t) inOrder[i];
        columns[section] = (int32_t) i;
        SceneCell fresh;
        fresh.name = juce::String::fromUTF8 (song.sections[section].name.c_str()).toUpperCase().toStdString();
        *grid.cell (row, (int) i) = std::move (fresh);
    }
    LaunchOrder order;
    for (const auto& step : song.playList (std::vector<int> (columns.begin(), columns.end())))
        order.push_back ({ step.row, step.bars, (int32_t) step.type, step.repeat ? 1 : 0 });
    grid.launchOrders[(size_t) row] = std::move (order);
    return columns;
}

juce::String songRowLine (const SceneGrid& grid, int row, const library::SongSheet& song,
                          const std::vector<int32_t>& columns)
{
    if (row < 0 || row >= (int) grid.rows.size())
        return {};
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    juce::String line = "song: row " + juce::String (row + 1) + " \""
                        + juce::String::fromUTF8 (grid.rows[(size_t) row].c_str()) + "\"" + dot + "cells:";
    for (const int section : song.sectionsInOrder())
        if ((size_t) section < columns.size())
            if (const auto* cell = grid.cell (row, columns[(size_t) section]); cell != nullptr)
                line << " " << juce::String::fromUTF8 (cell->name.c_str());
    return line + dot + "plan " + juce::String::fromUTF8 (launchOrderToText (grid.launchOrder (row)).c_str());
}

int rowAfterInsert (int row, int at) noexcept { return row >= 0 && row >= at ? row + 1 : row; }

int insertRowAfter (SceneGrid& grid, int row, std::initializer_list<int*> kept,
                    std::vector<BuildState::Song::TransitionCell>& transitionCells)
{
    const int at = std::clamp (row + 1, 0, (int) grid.rows.size());
    grid.insertRow (at);
    for (int* index : kept)
        *index = rowAfterInsert (*index, at);
    for (auto& cell : transitionCells)
        cell.row = rowAfterInsert (cell.row, at);
    return at;
}

SceneCell arrangedCell (const SceneCell& old, const SectionCellInput& in)
{
    SceneCell cell;
    cell.used = true;
    cell.name = old.name;
    cell.number = old.number;
    if (in.anchor == nullptr)
        return cell;
    cell.session = *in.anchor;
    auto& players = cell.session.players;
    const size_t n = std::min<size_t> (players.size(), (size_t) SceneCell::kStrips);
    // The whole moment of the capture: who did not play then stays silent.
    for (size_t p = 0; p < n; ++p)
    {
        cell.running[p] = true;
        cell.silent[p] = ! in.playing[p];
    }

    for (int m = 0; m < AiProducer::kStrips; ++m)
    {
        const auto slot = (size_t) m;
        const auto p = (size_t) (in.bank + m);
        if (in.bank + m < 0 || p >= n)
            continue;
        auto& player = players[p];
        cell.silent[p] = ! (in.plays[slot] && in.hasSound[slot]);

        const auto* part = in.parts != nullptr ? &(*in.parts)[slot] : nullptr;
        if (! in.isAnchor && part != nullptr && part->set && ! part->part.notes.empty())
        {
            player.notes = grooved (in.groove, part->part.notes);
            player.grooveLocked = in.grooveLocked;
            player.roles = part->part.degrees;
            player.strum = part->part.strum;
            player.writtenOver = in.writtenOver;
            setPartBars (player, partBars (part->part.lengthBeats));
        }

        const auto* variant = in.variants != nullptr ? &(*in.variants)[slot] : nullptr;
        if (in.fx[slot] && in.hasSound[slot])
        {
            // An FX strip plays its placements in the section, as long as the section.
            cell.silent[p] = false;
            player.notes = in.fxNotes[slot];
            player.roles = {};
            player.grooveLocked = false;
            setPartBars (player, std::max (1, in.sectionBars));
        }
        else if (variant != nullptr && variant->set && ! variant->part.notes.empty())
        {
            cell.variant[p] = grooved (in.groove, variant->part.notes);
            cell.variantParts[p] = variant->part.degrees;
            cell.variantBeats[p] = variant->part.lengthBeats;
            cell.variantStrum[p] = variant->part.strum;
        }
    }
    return cell;
}

SceneCell revisitCell (SceneCell cell)
{
    const size_t n = std::min (cell.variant.size(), cell.session.players.size());
    for (size_t p = 0; p < n; ++p)
    {
        if (cell.variant[p].empty())
            continue;
        auto& player = cell.session.players[p];
        player.notes = cell.variant[p];
        player.roles = cell.variantParts[p];
        player.strum = cell.variantStrum[p];
        if (cell.variantBeats[p] > 0.0)
            setPartBars (player, partBars (cell.variantBeats[p]));
    }
    return cell;
}

SceneCell fillCell (const library::Fill& fill, const std::array<harmony::DegreePart, AiProducer::kStrips>* roles,
                    const FillCellInput& in, int& noteCount)
{
    SceneCell cell;
    cell.used = true;
    cell.fill = true;
    cell.name = fill.name;
    if (in.anchor == nullptr)
        return cell;
    cell.session = *in.anchor;
    auto& players = cell.session.players;
    const size_t n = std::min<size_t> (players.size(), (size_t) SceneCell::kStrips);
    for (int i = 0; i < AiProducer::kStrips && i < library::kFillStrips; ++i)
    {
        const auto slot = (size_t) i;
        const auto p = (size_t) (in.bank + i);
        if (in.bank + i < 0 || p >= n)
            continue;
        auto& player = players[p];
        const auto& notes = fill.notes[slot];
        bool plays = ! notes.empty() && in.hasSound[slot];
        if (in.fx[slot] && in.hasSound[slot])
        {
            plays = true;
            if (notes.empty())
            {
                player.notes.clear();
                player.roles = {};
            }
        }
        if (! notes.empty())
        {
            player.notes = grooved (in.groove, notes);
            player.grooveLocked = in.grooveLocked;
            // One bar on every strip, a LOOP too, whatever the notes span.
            player.seqLengthBarsX100 = player.loopLengthBarsX100 = kOneBar;
            if (roles != nullptr)
            {
                player.roles = (*roles)[slot];
                cell.fillParts[p] = (*roles)[slot];
            }
            cell.fills[p] = notes;
            noteCount += (int) notes.size();
        }
        cell.running[p] = plays;
    }
    return cell;
}

juce::String fillsLineHead (int row, int count, bool fromProducer)
{
    return "fills: row " + juce::String (row + 1) + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String (count)
           + (fromProducer ? " from the producer:" : " from the genre sheet:");
}

juce::String cellLineEntry (const std::string& name, int notes)
{
    return " " + juce::String::fromUTF8 (name.c_str()) + "(" + juce::String (notes) + ")";
}
} // namespace kobu::ui::building
