// FX strips of a song: a riser, a fall, a hit or an atmosphere fired where
// one section hands over to the next. A section landing an FX sample pitches
// it and asks the placer for its seams; the song's cells get one note per
// placement, and a later tempo change places every FX strip again so each
// peak stays on its seam.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"
#include "shell/SharedRoutines.h"
#include "strips/StripLoading.h"

#include <cmath>

namespace
{
juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

// The value in sheet.roles that marks a strip position as FX; refreshFxCells writes notes for
// those positions and leaves the rest alone.
constexpr uint8_t kFxRole = 10;
} // namespace

// Settles the pitch first and the seams second, because the placer needs the rate that follows
// from the pitch. It fills the strip's record only; the cells get their notes from refreshFxCells.
void MainComponent::placeFxStrip (int player, const juce::String& path)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& record = build.fx[(size_t) player];
    const auto shape = kobu::fx::measuredShape (fxShapes, kobu::toForwardSlashes (path));
    // A sample that replaced an earlier FX starts from nothing, so a later
    // tempo change never places it by the old sample's shape.
    record = {};
    const juce::String strip = "build: strip " + juce::String (player + 1);
    if (! shape || shape->shape == kobu::fx::ShapeKind::Unknown)
    {
        kobu::diagLog (strip + " FX has no measured shape: placed on no seam");
        return;
    }

    auto& pitch = engine.strip (player).pitchSemitones.value;
    // Both parts must hold: a sample flagged tonal but with a negative pitch class counts as not
    // tonal, since no shift could be worked out from it.
    const bool tonal = shape->tonal && shape->pitchClass >= 0;
    if (! tonal)
    {
        // Logged before the store, so that the line can still show the pitch the strip had until
        // now.
        logKeyPitch ("FX: not tonal, its own pitch", player, pitch.load(), 0.0f, -2);
        pitch.store (0.0f);
        record.keepsPitch = true;
        record.rate = 1.0;
    }
    else
    {
        // The raw difference can be nearly an octave, so it is folded to the short way round: key
        // 9 with pitch class 2 gives 7, which becomes -5.
        const int shift = kobu::ui::loading::foldSemitones (masterBar->key() - shape->pitchClass);
        logKeyPitch ("FX: tonal, to the song's root", player, pitch.load(), (float) shift, -2);
        pitch.store ((float) shift);
        // Equal-tempered ratio of the shift: -6 semitones give about 0.707, +6 about 1.414. It
        // stays in the record so a tempo change can place the sample again without working out the
        // pitch anew.
        record.rate = std::pow (2.0, shift / 12.0);
    }
    record.shape = shape;
    // One tempo is shared by the records of all players; replaceFxOnTempo measures the tempo's
    // drift from it.
    build.fxTempo = transport.tempo();

    std::vector<std::string> refused;
    record.placements = kobu::fx::placeOnSeams (*shape, sheet.song, build.fxTempo, record.rate, &refused);
    kobu::diagLog (strip + " FX is a " + kobu::fx::fxShapeName (shape->shape) + ", "
        + juce::String ((int) record.placements.size()) + " seams"
        + (tonal ? ", tonal (moved to the key)" : ", not tonal (the key leaves it)"));
    const auto& sections = sheet.song.sections;
    for (const auto& placed : record.placements)
    {
        // A placement whose cell is outside the sections is still logged, with an empty name,
        // instead of indexing past the end.
        const auto name = placed.cell >= 0 && placed.cell < (int) sections.size()
            ? fromStd (sections[(size_t) placed.cell].name)
            : juce::String();
        kobu::diagLog ("build:   FX " + fromStd (placed.text) + juce::String::fromUTF8 (" \xe2\x80\x94 cell ") + name
            + " at beat " + juce::String (placed.startBeat, 2));
    }
    for (const auto& reason : refused)
        kobu::diagLog ("build:   FX skipped " + fromStd (reason));
}

// Turns the stored placements of one section into notes with beats counted from the cell's start,
// or from the last bar when fromSectionEnd is set. An unknown player or section gives no notes.
std::vector<kobu::Note> MainComponent::fxNotesForSection (int player, int section, bool fromSectionEnd) const
{
    std::vector<kobu::Note> notes;
    const auto& sections = sheet.song.sections;
    if (player < 0 || player >= kPlayers || section < 0 || section >= (int) sections.size())
        return notes;
    // A transition's cell plays the section's last bar only.
    const int bars = sections[(size_t) section].bars;
    // Bars are four beats long here: the last bar of an 8-bar section starts at beat 28. A one-bar
    // section is its own last bar, so its offset is 0.
    const double offset = fromSectionEnd && bars > 1 ? (bars - 1) * 4.0 : 0.0;
    for (const auto& placed : build.fx[(size_t) player].placements)
    {
        if (placed.cell != section)
            continue;
        // The small tolerance keeps a placement that rounding left a hair before the bar line.
        if (fromSectionEnd && placed.startBeat < offset - 1e-9)
            continue;
        kobu::Note note;
        note.start = placed.startBeat - offset;
        // At least a quarter of a beat, so a very short placement still makes a playable note.
        note.length = std::max (0.25, placed.lengthBeats);
        note.pitch = 0;
        note.velocity = 0.9f;
        notes.push_back (note);
    }
    return notes;
}

void MainComponent::refreshFxCells()
{
    const auto& song = sheet.song;
    const int row = build.song.row;
    if (song.anchor < 0 || song.sections.empty() || row < 0 || row >= (int) sceneGrid.rows.size())
        return;
    // Replaces the player's notes even when the new list is empty, which is how notes from an
    // earlier placement disappear. A cell that is unused, or in which the player is not running,
    // keeps what it has.
    const auto give = [this] (int r, int c, int player, std::vector<kobu::Note> notes) {
        if (c < 0 || c >= (int) sceneGrid.cols.size())
            return;
        auto* cell = sceneGrid.cell (r, c);
        if (cell == nullptr || ! cell->used || ! cell->running[(size_t) player]
            || player >= (int) cell->session.players.size())
            return;
        cell->session.players[(size_t) player].notes = std::move (notes);
    };
    for (int position = 0; position < kRows; ++position)
    {
        if (sheet.roles[(size_t) position] != kFxRole)
            continue;
        // Roles are listed by position while cells are indexed by player, so the position has to
        // be translated first.
        const int player = focus.playerOfColumn (position);
        // Sections and columns are paired by index; the shorter list ends the loop.
        for (int j = 0; j < (int) song.sections.size() && j < (int) build.song.columns.size(); ++j)
            give (row, build.song.columns[(size_t) j], player, fxNotesForSection (player, j, false));
        for (const auto& t : build.song.transitionCells)
            if (t.row >= 0 && t.row < (int) sceneGrid.rows.size())
                give (t.row, t.col, player, fxNotesForSection (player, t.section, true));
    }
}

void MainComponent::replaceFxOnTempo()
{
    // Zero or less means no FX has been placed yet, so there is no tempo to follow.
    const double placedAt = build.fxTempo;
    if (placedAt <= 0.0)
        return;
    const double tempo = transport.tempo();
    // Compared with the tempo of the last placing, not of the last call, so small moves add up:
    // 120 to 120.04 is ignored, a further step to 120.08 places again.
    if (std::abs (tempo - placedAt) < 0.05)
        return;
    const auto& song = sheet.song;
    if (song.anchor < 0 || song.sections.empty())
        return;

    int strips = 0, placements = 0;
    for (auto& record : build.fx)
    {
        if (! record.shape)
            continue;
        // Worked out from the kept shape and rate, so the strip's pitch is not touched; the
        // reasons for refused seams are not asked for here.
        record.placements = kobu::fx::placeOnSeams (*record.shape, song, tempo, record.rate, nullptr);
        ++strips;
        placements += (int) record.placements.size();
    }
    // Stored even when no strip has a shape; otherwise the same difference would be found again on
    // the next call.
    build.fxTempo = tempo;
    if (strips == 0)
        return;
    refreshFxCells();
    kobu::diagLog ("fx: the tempo moved " + juce::String (placedAt, 2) + " -> " + juce::String (tempo, 2)
        + " bpm: " + juce::String (placements) + " FX notes placed again, each peak still on its one");
}
