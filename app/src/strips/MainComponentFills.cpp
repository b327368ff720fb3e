// Track building's side of a scene launch: firing a FILLS cell, the fill
// cell the strips play and the song's transitions. The follow re-voicing is
// still in its least form: no part or strip fill is re-voiced and a launch
// carries no fill entries.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "strips/StripLoading.h"

namespace
{
juce::String quotedName (const kobu::SceneCell& cell)
{
    return "\"" + juce::String::fromUTF8 (cell.name.c_str()) + "\"";
}
} // namespace

void MainComponent::fireFill (int row, int col, kobu::SceneScope scope)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || ! cell->fill)
        return;
    if (! cellIsReady (*cell))
    {
        // Nothing is armed: the line names who holds it up, and the loading starts.
        juce::String line = "fill: " + quotedName (*cell) + " not fired -- still decoding:";
        const size_t n = std::min<size_t> ((size_t) kPlayers, cell->session.players.size());
        for (size_t i = 0; i < n; ++i)
        {
            if (partIsReady (*cell, (int) i))
                continue;
            const auto& part = cell->session.players[i];
            std::string missing = part.samplePath;
            if (missing.empty() || sceneSamples.count (missing) != 0)
                for (const auto& pad : part.kit.paths)
                    if (! pad.empty() && sceneSamples.count (pad) == 0)
                    {
                        missing = pad;
                        break;
                    }
            line << " player " << (int) (i + 1) << " ("
                 << kobu::ui::loading::fileNameOf (juce::String::fromUTF8 (missing.c_str())) << ")";
        }
        kobu::diagLog (line);
        ensureSceneSamples();
        return;
    }
    ++fillsFired;
    selectFillCell (row, col);

    // The moment to come back to after the fill bar: every player takes part,
    // those that do not play now silent; a player whose sample is not
    // decoded yet stays out.
    returnCell = snapshotCell (captureSession(), true);
    returnCell.name = "back";
    returnCell.knobs = false;
    for (int p = 0; p < kPlayers; ++p)
        if (! partIsReady (returnCell, p))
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
    kobu::diagLog (line);
    armCell (row, col, *cell, scope, -1);
}

void MainComponent::loadFillCell (const kobu::SceneCell& cell)
{
    for (int i = 0; i < kRows; ++i)
    {
        const int p = screen * kRows + i;
        const auto slot = (size_t) p;
        if (cell.partPlays (p))
        {
            setPlayerFill (p, cell.fills[slot]);
            stripWriting[slot].fillRoles = cell.fillParts[slot];
        }
        else
        {
            setPlayerFill (p, {});
        }
    }
}

void MainComponent::selectFillCell (int row, int col)
{
    const auto* cell = sceneGrid.cell (row, col);
    if (cell == nullptr || ! cell->used || ! cell->fill)
        return;
    loadFillCell (*cell);
    build.song.preparedTransition = -1;
    build.song.fillsRow = row;
    build.song.selectedFill = col;
    if (scenesPanel == nullptr)
        return;
    scenesPanel->setFillCell (row, col);
    bool bankHasFills = false;
    for (int i = 0; i < kRows && ! bankHasFills; ++i)
        bankHasFills = ! stripFills[(size_t) (screen * kRows + i)].empty();
    scenesPanel->setFillsAvailable (bankHasFills);
    scenesPanel->repaint();
}

bool MainComponent::isTransitionCell (int col) const
{
    const auto* cell = sceneGrid.cell (build.song.transitionsRow, col);
    return cell != nullptr && cell->used && cell->fill;
}

void MainComponent::prepareTransitionCell (int col)
{
    if (! isTransitionCell (col) || col == build.song.preparedTransition)
        return;
    loadFillCell (*sceneGrid.cell (build.song.transitionsRow, col));
    build.song.preparedTransition = col;
}

bool MainComponent::followRevoice (
    const kobu::SceneCell& cell, int64_t bar, kobu::SceneCell& copy, std::array<bool, kPlayers>& flags)
{
    juce::ignoreUnused (cell, bar, copy);
    flags.fill (false);
    return false;
}

kobu::PatternPtr MainComponent::stripFillPattern (int strip, int64_t bar)
{
    juce::ignoreUnused (strip, bar);
    return nullptr;
}

std::array<kobu::FollowPart, MainComponent::kPlayers> MainComponent::fillEntries (int64_t bar)
{
    juce::ignoreUnused (bar);
    return {};
}
