// The main component's player modes, slices and loop seat: a mode change
// moves the notes so they keep sounding, a SLICE player's slices reach the
// audio thread as immutable sets, and a LOOP player's pitch carries the
// semitones that seat it on the key. Message thread.

#include "shell/MainComponent.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleVoice.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/PathTags.h"
#include "kobu/listening/SlicePoints.h"
#include "shell/SharedRoutines.h"

#include <cmath>

// Keeps a player's notes, slices and loop pitch in step with its mode. A mode change settles the
// loop seat, then shifts part and fill by one common interval. Hand edits in moveSlice and
// toggleSlice first turn the slices in effect into a hand-set list, change that list and end in
// refreshSlices, which works out the positions again for the audio thread and the views. For
// loops, loopSeat holds the seat worked out by seatLoopKey and loopSeatApplied the share of it
// already in the pitch; reconcileLoopKey closes the gap between them.
void MainComponent::changePlayerMode (int player, kobu::PlayMode from, kobu::PlayMode to)
{
    namespace load = kobu::ui::loading;
    if (player < 0 || player >= kPlayers || from == to)
        return;
    const auto p = (size_t) player;
    if (from == kobu::ModeKit)
        releaseKitDucker (player);
    // This reads the mode from the engine's state, not from `to`, so the new mode must be stored
    // there before this method is called.
    reconcileLoopKey (player);

    // Copies, so the player's own notes stay untouched until the setters below take the shifted
    // ones.
    auto part = players[p].notes;
    auto fill = players[p].fill;
    if (to == kobu::ModeSynth)
        players[p].modeBeforeSynth = from;
    if (to == kobu::ModeKit)
        players[p].modeBeforeKit = from;

    // The shift is stored even when nothing moves, because the next mode change is worked out from
    // it.
    const auto move = load::noteMoveFor (from, to, part, fill, players[p].partShift);
    players[p].partShift = move.partShift;
    if (move.semitones == 0)
        return;
    kobu::diagLog ("mode: player " + juce::String (player + 1) + " part moved "
        + juce::String (move.semitones) + " semitones (" + move.reason + ")");
    load::shiftPitches (part, move.semitones);
    load::shiftPitches (fill, move.semitones);
    setPlayerNotes (player, std::move (part));
    setPlayerFill (player, std::move (fill));
}

// Ends with the player's slice positions the same in shownSlices, the editor and the strip. A
// player that is not in SLICE mode, or has no frames, gets an empty list, which clears slices left
// over from before.
void MainComponent::refreshSlices (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    const auto& sample = players[p].sample;
    const bool sliceable = state.mode.load() == kobu::ModeSlice && sample != nullptr && sample->frames > 0;

    std::vector<float> positions;
    bool pushed = false;
    if (sliceable)
    {
        // Onsets are measured only for transient slices, and again only when the sample pointer
        // differs from the one last measured, so repeated refreshes during an edit reuse the map.
        auto& cache = players[p].onsets;
        if (state.sliceType.load() == kobu::sliceByTransients
            && (cache.source != sample.get() || cache.map == nullptr))
        {
            cache.map
                = std::make_shared<const kobu::library::OnsetMap> (kobu::library::measureOnsets (*sample));
            cache.source = sample.get();
        }
        positions = state.slicePoints (*sample, players[p].manualSlices, cache.map.get());
        // A full ring drops the set: the next refresh sends a fresh one.
        pushed = state.sliceRing.push (std::make_shared<const kobu::SliceSet> (kobu::SliceSet { positions }));
    }
    // Hand edits start from this list and look up their index in it, so it is updated even if the
    // push failed.
    players[p].shownSlices = positions;
    if (focus.editChannel >= 0 && focus.playerOfColumn (focus.editChannel) == player)
    {
        // The roll's rows: the eight pads of a kit, one per slice, or pitches.
        const int mode = state.mode.load();
        editWindow->setKitRows (mode == kobu::ModeKit);
        editWindow->setRowMode (mode == kobu::ModeKit || mode == kobu::ModeSlice,
            mode == kobu::ModeKit ? 8 : (int) positions.size());
        editWindow->setSlices (positions, pushed);
    }
    // Only the strips of the screen in view exist to be updated. This is the last use of the
    // positions, so they can be moved.
    if (player / kRows == focus.screen)
        strips[(size_t)(player % kRows)]->setSlices (std::move (positions), pushed);
}

namespace
{
/** The player at a screen position, -1 outside 0..7. */
int playerAt (int screen, int position) { return position >= 0 && position < 8 ? screen * 8 + position : -1; }

/** Grid or transient slices become hand-set ones before a hand edit: the
    slices in effect are copied. True when the slice type changed. */
bool makeManual (kobu::PlayerState& state, std::vector<float>& manual, const std::vector<float>& shown)
{
    // A list that is already hand-set must not be overwritten by the copy below.
    if (state.sliceType.load() == kobu::sliceManual)
        return false;
    manual = shown;
    state.sliceType.store (kobu::sliceManual);
    return true;
}
} // namespace

void MainComponent::moveSlice (int position, int index, float x)
{
    namespace load = kobu::ui::loading;
    // On screen 1, position 2 is player 10; position 8 gives -1 and the edit is dropped.
    const int player = playerAt (focus.screen, position);
    if (player < 0 || engine.strip (player).mode.load() != kobu::ModeSlice)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    // This has to come before the index lookup, which searches the hand-set list. The strip is
    // refreshed because its slice type has changed.
    if (makeManual (state, players[p].manualSlices, players[p].shownSlices))
        strips[(size_t) position]->refresh();
    // The index counts the slices shown, so it is translated to a place in the hand-set list; a
    // negative result means there is no point to move.
    const int j = load::manualIndexOf (players[p].manualSlices, players[p].shownSlices, index);
    if (j < 0)
        return;
    const int frames = players[p].sample != nullptr ? players[p].sample->frames : 0;
    load::moveSlicePoint (players[p].manualSlices, j, x, load::sliceGap (frames));
    refreshSlices (player);
}

// Removes the hand-set point behind the index, or inserts one at x if there is none, then
// renumbers the part's notes to match.
void MainComponent::toggleSlice (int position, float x, int index)
{
    namespace load = kobu::ui::loading;
    const int player = playerAt (focus.screen, position);
    if (player < 0 || engine.strip (player).mode.load() != kobu::ModeSlice)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    if (makeManual (state, players[p].manualSlices, players[p].shownSlices))
        strips[(size_t) position]->refresh();
    auto& manual = players[p].manualSlices;
    int moveFrom = -1, step = 0;
    if (const int j = load::manualIndexOf (manual, players[p].shownSlices, index); j >= 0)
    {
        manual.erase (manual.begin() + j);
        moveFrom = index;
        // Taking a slice away lowers the numbers after it by one; an insertion raises them.
        step = -1;
    }
    else
    {
        const int frames = players[p].sample != nullptr ? players[p].sample->frames : 0;
        moveFrom = kobu::insertSlicePoint (manual, x, load::sliceGap (frames));
        step = 1;
    }
    auto part = players[p].notes;
    if (load::shiftSliceNotes (part, moveFrom, step))
        setPlayerNotes (player, std::move (part));
    // Must come last: it replaces shownSlices, which the lookup above still needed in its old
    // state.
    refreshSlices (player);
}

// Tags handed in win over the library's row, and that row over the band control's tags. The map
// follows the same path as the tags handed in, and is null when the path is empty.
std::pair<kobu::library::SampleTags, std::shared_ptr<const kobu::harmony::SampleMap>>
MainComponent::stripTagsAndMap (int player, const kobu::library::SampleTags* tags)
{
    const int clamped = juce::jlimit (0, kPlayers - 1, player);
    const auto path = tags != nullptr ? tags->path : kobu::toForwardSlashes (players[(size_t) clamped].path);
    kobu::library::SampleTags found;
    if (tags != nullptr)
        found = *tags;
    else if (const auto* row = library.find (path))
        found = *row;
    else
        found = bandControl.stripTags (clamped);
    auto map = path.empty() ? nullptr : kobu::harmony::sampleMapFor (sampleMaps, path);
    return { std::move (found), std::move (map) };
}

void MainComponent::seatLoopKey (int player, const kobu::library::SampleTags& given)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    const auto [tags, map] = stripTagsAndMap (player, &given);

    const int tonic = masterBar->key();
    const std::string modeWord = masterBar->scaleName().toStdString();

    int seat = 0;
    if (tags.shelf() >= 4 && tags.root.value)
    {
        // The seat is the move still missing from the present pitch. With a move of 5 and a pitch
        // of 2.4, it is 5 - 2 = 3 and the pitch becomes 5.4, so the fraction survives.
        if (const auto scale = kobu::library::scaleOf (tonic, modeWord))
            seat = kobu::library::rowKeyMove (tags, map.get(), *scale)
                - (int) std::lround (state.pitchSemitones.value.load());
    }
    players[p].loopSeat = seat;
    // Outside LOOP mode, or when the loop follows the roll, the seat is only remembered;
    // reconcileLoopKey can add it later.
    if (state.mode.load() != kobu::ModeLoop || state.loopFollowsRoll.load())
    {
        players[p].loopSeatApplied = 0;
        return;
    }
    players[p].loopSeatApplied = seat;
    if (seat == 0)
        return;
    const float old = state.pitchSemitones.value.load();
    logKeyPitch ("seated on its own key (seatLoopKey)", player, old, old + (float) seat, -2);
    state.pitchSemitones.value.store (old + (float) seat);
}

void MainComponent::reconcileLoopKey (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    // The seat the pitch should contain now: the remembered one for a loop that does not follow
    // the roll, otherwise none.
    const int wanted
        = state.mode.load() == kobu::ModeLoop && ! state.loopFollowsRoll.load() ? players[p].loopSeat : 0;
    if (wanted == players[p].loopSeatApplied)
        return;
    const float old = state.pitchSemitones.value.load();
    // Only the difference is added, so pitch changes made in between are kept. With seat 3 applied
    // and pitch 5, leaving LOOP gives 2, and returning gives 5 again. A repeated call finds no
    // difference and stops above.
    const float pitch = old + (float)(wanted - players[p].loopSeatApplied);
    players[p].loopSeatApplied = wanted;
    logKeyPitch ("seat reconciled (reconcileLoopKey)", player, old, pitch, -2);
    state.pitchSemitones.value.store (pitch);
    if (player / kRows == focus.screen)
        strips[(size_t)(player % kRows)]->refresh();
}
