// The main component's one door for samples: a file (or a sample decoded
// elsewhere) onto a player, with its tags, mode, tempo, loop length, stretch
// engine and key; the hand-over to the audio thread and what the audio thread
// gives back. Message thread.

#include "shell/MainComponent.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/analysis/KindOnsets.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TagMerging.h"
#include "shell/SharedRoutines.h"

#include <cmath>

void MainComponent::loadStrip (
    int slot, const juce::String& path, bool byHand, std::shared_ptr<const kobu::SampleData> decoded)
{
    namespace load = kobu::ui::loading;
    const int player = focus.screen * kRows + slot;
    if (slot < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    // At the device's rate from here on, so the strip's stretcher changes
    // only tempo and pitch.
    auto sample = kobu::sampleAtRate (decoded != nullptr ? std::move (decoded) : kobu::loadSampleData (path),
        rig.deviceRate.load());
    players[p].handLoaded = byHand;

    const auto fileName = load::fileNameOf (path);
    if (sample == nullptr)
    {
        players[p].name = "could not decode " + fileName;
        showStripSample (slot, nullptr, players[p].name, true);
        return;
    }

    auto& state = engine.strip (player);
    auto tags = kobu::library::tagsFromPath (kobu::toForwardSlashes (path));
    const double rate = sample->sampleRate;
    const double seconds = rate > 0.0 ? sample->frames / rate : 0.0;
    tags.kindFromLevels (kobu::groove::measureKindLevels (*sample));
    if (const auto* row = library.find (path.toStdString()))
    {
        tags.copyUserTags (*row);
        tags.adoptHeardRoot (*row);
    }

    state.sampleBpm.value.store (tags.bpm.value ? (float) *tags.bpm.value : (float) transport.tempo());
    state.bpmManual.store (false);

    const auto oldMode = (kobu::PlayMode) state.mode.load();
    const auto mode
        = load::modeAfterLoad (oldMode, byHand, tags.kind.value, players[p].modeBeforeSynth, players[p].modeBeforeKit);
    state.mode.store (mode);
    if (mode == kobu::ModeLoop)
        state.loopFollowsRoll.store (false);
    state.markerL.value.store (0.0f);
    state.markerS.value.store (0.0f);
    state.markerE.value.store (1.0f);
    if (mode == kobu::ModeLoop)
        state.loopLengthBarsX100.store (
            load::loopLengthFor (sample->frames, rate, state.sampleBpm.value.load()));

    players[p].manualSlices.clear();
    players[p].shownSlices.clear();
    players[p].onsets = {};

    const int instrument = tags.instrument.value ? *tags.instrument.value : players[p].instrument;
    const bool pitchMode = load::pitchModeAfterLoad (mode, instrument, state.pitchMode.load());
    state.pitchMode.store (pitchMode);
    kobu::diagLog (load::loadLine (slot, fileName, seconds, load::kindText (tags, mode), pitchMode));

    if (tags.instrument.is (0))
        state.isSidechainSource.store (true);

    // Rooted to C, then moved by the key the band sounds in.
    const int shelf = tags.shelf();
    const bool rooted = tags.instrument.value && shelf >= 4 && tags.root.value;
    const int shift = load::foldSemitones (masterBar->key() - writtenRoot);
    const float pitch = rooted ? (float) load::foldSemitones (tags.rootPitchClass() + shift) : 0.0f;
    logKeyPitch ("load: rooted to C + KEY", player, state.pitchSemitones.value.load(), pitch,
        mode == kobu::ModeSynth || shelf < 0 ? players[p].family : shelf);
    state.pitchSemitones.value.store (pitch);
    seatLoopKey (player, tags);

    players[p].path = path;
    players[p].name = kobu::sampleNameOfPath (path.toStdString());
    handStripSample (player, std::move (sample));
    if ((oldMode == kobu::ModeSynth || oldMode == kobu::ModeKit) && mode != oldMode)
        changePlayerMode (player, oldMode, mode);
}

void MainComponent::handStripSample (int player, std::shared_ptr<const kobu::SampleData> sample)
{
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    players[p].sample = sample;

    // A full ring keeps the sample waiting here, and the timer hands it over,
    // so the audio thread ends up playing what the strip shows.
    const auto queueFull = juce::String::fromUTF8 (kobu::kQueueFullText);
    players[p].waiting = nullptr;
    if (! state.sampleRing.push (sample))
    {
        players[p].waiting = sample;
        players[p].name = queueFull;
    }
    else if (players[p].name == queueFull)
        players[p].name = kobu::sampleNameOfPath (players[p].path.toStdString());

    if (auto* stems = rig.stemRouter(); stems != nullptr && state.stemMask.load() != 0)
        stems->setStemMask (player, state, sample, state.stemMask.load(), state.mode.load() == kobu::ModeLoop);

    showStripSample (player - focus.screen * kRows, sample, players[p].name, false);
    refreshSlices (player);
}

void MainComponent::followDeviceRate()
{
    const double rate = rig.deviceRate.load();
    for (int player = 0; player < kPlayers; ++player)
    {
        const auto p = (size_t) player;
        const auto held = players[p].sample;
        if (! kobu::convertsAtRate (held.get(), rate))
            continue;
        // From the file, so the sound is converted once rather than once per
        // change; a file that changed length since (replaced on disk) is not
        // what the strip plays, so the held sample is converted then.
        auto source = kobu::loadSampleData (players[p].path);
        const auto seconds = [] (const kobu::SampleData& s) { return (double) s.frames / s.sampleRate; };
        if (source == nullptr || ! (source->sampleRate > 0.0f)
            || std::abs (seconds (*source) - seconds (*held)) * rate >= 2.0)
            source = held;
        handStripSample (player, kobu::sampleAtRate (std::move (source), rate));
        return;
    }
}

void MainComponent::loadStripFiles (int slot, const juce::StringArray& paths)
{
    for (int i = 0; i < paths.size() && slot + i < kRows; ++i)
        loadStrip (slot + i, paths[i], true);
}

void MainComponent::showStripSample (
    int slot, std::shared_ptr<const kobu::SampleData> sample, const juce::String& name, bool failed)
{
    if (slot < 0 || slot >= kRows)
        return;
    if (focus.editChannel == slot && editWindow != nullptr)
        editWindow->setSample (failed ? nullptr : sample, stripTitle (focus.playerOfColumn (slot)));
    strips[(size_t) slot]->setSample (std::move (sample), name, failed);
}

juce::String MainComponent::stripTitle (int player) const
{
    if (player < 0 || player >= kPlayers)
        return {};
    return juce::String (player + 1).paddedLeft ('0', 2) + "  " + players[(size_t) player].name;
}

void MainComponent::retryPendingLoads()
{
    for (int player = 0; player < kPlayers; ++player)
    {
        auto& waiting = players[(size_t) player].waiting;
        if (waiting == nullptr || ! engine.strip (player).sampleRing.push (waiting))
            continue;
        waiting = nullptr;
        players[(size_t) player].name = kobu::sampleNameOfPath (players[(size_t) player].path.toStdString());
        const int slot = player - focus.screen * kRows;
        showStripSample (slot, players[(size_t) player].sample, players[(size_t) player].name, false);
    }
}

void MainComponent::retryPendingPatterns()
{
    if (! pendingParts.empty())
        engine.retryPending (pendingParts);
}

void MainComponent::collectRetired()
{
    // The audio thread hands back what it replaced instead of freeing it; the
    // last reference usually lies here, so the memory is given back on this
    // thread.
    while (auto option = engine.popRetiredOption())
        option.reset();
    auto* stems = rig.stemRouter();
    for (int player = 0; player < kPlayers; ++player)
    {
        auto& state = engine.strip (player);
        for (std::shared_ptr<const kobu::SampleData> back; state.retiredSamples.pop (back);)
            back.reset();
        if (stems != nullptr)
            stems->drainReturned (state);
        else
            for (std::shared_ptr<const kobu::stems::StemSet> back; state.retiredStems.pop (back);)
                back.reset();
        for (kobu::PatternPtr back; state.retiredPatterns.pop (back);)
            back.reset();
        for (std::shared_ptr<const kobu::SliceSet> back; state.retiredSlices.pop (back);)
            back.reset();
        for (std::shared_ptr<const kobu::KitSet> back; state.kit.retiredKits.pop (back);)
            back.reset();
    }
    retryPendingKitSets();
}

void MainComponent::logKeyPitch (
    const juce::String& reason, int player, float oldPitch, float newPitch, int shelf)
{
    if (player < 0 || player >= kPlayers || std::abs (newPitch - oldPitch) < 1e-4f)
        return;
    if (shelf == -2)
        shelf = bandControl.stripShelf (player);
    static const char* const kinds[] = { "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" };
    const int mode = juce::jlimit (0, 4, (int) engine.strip (player).mode.load());
    const juce::String shelfName = shelf >= 0 && shelf < kobu::library::kShelfCount
        ? juce::String (std::string (kobu::library::kShelves[(size_t) shelf].name))
        : juce::String ("no family");
    const juce::String kind = trackSlots[(size_t) player].deckTrack != nullptr ? "TRACK" : kinds[mode];
    kobu::diagLog ("key pitch: strip " + juce::String (player + 1) + " (" + shelfName + ", " + kind
        + ") " + reason + juce::String::fromUTF8 (" \xc2\xb7 PITCH ") + juce::String (oldPitch, 2) + " -> "
        + juce::String (newPitch, 2));
}

void MainComponent::setPlayerNotes (int player, std::vector<kobu::Note> notes)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& state = engine.strip (player);
    players[(size_t) player].notes = std::move (notes);
    // The row showing the player shows the new part in its roll.
    if (player / kRows == focus.screen)
        strips[(size_t) (player % kRows)]->setNotes (players[(size_t) player].notes);
    // Through the pending list, so a part still waiting is replaced, never
    // overtaken.
    kobu::Engine::keepPending (pendingParts,
        { player, false, kobu::makePartPattern (players[(size_t) player].notes, state.seqLengthBarsX100.load()),
            {} });
    engine.retryPending (pendingParts);
}

void MainComponent::setPlayerFill (int player, std::vector<kobu::Note> notes)
{
    if (player < 0 || player >= kPlayers)
        return;
    players[(size_t) player].fill = std::move (notes);
    players[(size_t) player].writing.fillRoles = {};
    // A fill is one bar; like a part it waits its turn behind one still pending.
    auto pattern = std::make_shared<kobu::Pattern>();
    pattern->notes = players[(size_t) player].fill;
    pattern->lengthBeats = 4.0;
    kobu::Engine::keepPending (pendingParts, { player, true, std::move (pattern), {} });
    engine.retryPending (pendingParts);
}
