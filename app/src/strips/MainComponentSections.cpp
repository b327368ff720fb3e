// The producer's results after the plan: each writer's section, the
// arrangers' song, the fills and the transitions, and how a written part goes
// onto its strip. Every result counts down what the status line waits for
// and refreshes the line.

#include "shell/MainComponent.h"

#include "shell/SharedRoutines.h"
#include "strips/SectionLanding.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/KitPads.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleScoring.h"

#include <algorithm>

namespace
{
constexpr uint8_t kMainMelodyRole = 3;
} // namespace

void MainComponent::applySection (const kobu::ui::AiProducer::SectionResult& section)
{
    // What a section lays on the strips comes with its own change; here it
    // counts down what the status line waits for.
    if (section.writer >= 0 && section.writer < kobu::ui::BuildState::kWriters)
        build.writersPending = (uint8_t) (build.writersPending & ~(1u << section.writer));
    buildStatus ({});
}

void MainComponent::writeSlotPart (int strip, int slot, const kobu::ui::AiProducer::SectionResult& section)
{
    if (strip < 0 || strip >= kPlayers || slot < 0 || slot >= kRows)
        return;
    const auto& part = section.parts[(size_t) slot];
    if (part.notes.empty())
    {
        if (section.error.isEmpty())
            ++build.groove;
        return;
    }
    auto& writing = stripWriting[(size_t) strip];
    writing.grooveLocked = blocks.bandGroove.has_value();
    takePart (strip, grooveNotes (part.notes), part.lengthBeats);
    writing.roles = part.degrees;
    writing.strum = part.strum;
    // The writer's part replaces any ARP the engine wrote here.
    writing.arp.reset();
    ++writing.partGeneration;
    if (sheet.roles[(size_t) slot] == kMainMelodyRole)
        build.mainMelody.insert (build.mainMelody.end(), part.notes.begin(), part.notes.end());
}

void MainComponent::takePart (int strip, std::vector<kobu::Note> notes, double beats)
{
    auto& state = engine.strip (strip);
    const int mode = state.mode.load();
    const int length = kobu::ui::building::partBars (beats) * 100;
    if (mode != kobu::ModeLoop)
        state.loopLengthBarsX100 = length;
    state.seqLengthBarsX100 = length;
    const bool sequenced = mode == kobu::ModeOneShot || mode == kobu::ModeSynth || mode == kobu::ModeKit;
    polyFromPart (strip, notes, sequenced);
    setPlayerNotes (strip, std::move (notes));
    stripWriting[(size_t) strip].writtenOver = kobu::ui::AiProducer::sheetProgression (sheet);
    if (sequenced)
        ++build.sequenced;
    else
        ++build.parked;
}

void MainComponent::polyFromPart (int strip, const std::vector<kobu::Note>& notes, bool sequenced)
{
    if (strip < 0 || strip >= kPlayers)
        return;
    auto& state = engine.strip (strip);
    const int mode = state.mode.load();
    if (! sequenced || mode == kobu::ModeKit)
        return;
    const bool chordal = kobu::ui::building::isChordal (notes);
    if (chordal == state.poly.load() || (! chordal && mode == kobu::ModeSynth))
        return;
    state.poly = chordal;
    if (! chordal)
    {
        // The audio thread sends every sounding voice into its release when
        // it sees the counter move.
        state.heldNotes[0].store (0);
        state.heldNotes[1].store (0);
        state.heldNotesVersion.fetch_add (1);
    }
}

std::vector<std::string> MainComponent::buildProducerKit (int player, int slot,
                                                          const kobu::ui::AiProducer::Sheet& plan, int seed)
{
    // The least of the producer's kit: the library's first pick per pad on a
    // KIT strip. The plan's pad words, its name and the saved kit come with
    // the producer's kits themselves.
    juce::ignoreUnused (plan, seed);
    if (player < 0 || player >= kPlayers || slot < 0 || slot >= kRows)
        return {};
    fillKitFromLibrary (player);
    turnToKit (player);
    std::vector<std::string> paths;
    for (const auto& path : kits[(size_t) player].paths)
        if (! path.empty())
            paths.push_back (path);
    return paths;
}

void MainComponent::turnToKit (int player)
{
    auto& state = engine.strip (player);
    const auto old = (kobu::PlayMode) state.mode.load();
    if (old == kobu::ModeKit)
        return;
    state.mode = kobu::ModeKit;
    refreshSlices (player);
    changePlayerMode (player, old, kobu::ModeKit);
}

void MainComponent::captureAnchorCell()
{
    // The song's anchor cell is captured by the arranger's own change.
}

void MainComponent::applySong (const kobu::ui::AiProducer::SongResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::applyFills (const kobu::ui::AiProducer::FillsResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::applyTransitions (const kobu::ui::AiProducer::TransResult& result)
{
    juce::ignoreUnused (result);
    buildStatus ({});
}

void MainComponent::buildSongRows()
{
    // The song's scene rows are laid by the arranger's own change.
}

void MainComponent::writePendingArps (bool force)
{
    // Nothing writes an ARP part yet; a forced call stops every wait.
    if (force)
        build.arpWaiting = {};
}
