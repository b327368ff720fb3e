// The MASTER strip the band follows, retuning the strips to a new key and
// the master tick that notices when a key move of the master has landed.

#include "shell/MainComponent.h"
#include "shell/SharedRoutines.h"
#include "strips/StripLoading.h"

#include "kobu/Diagnostics.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/PathTags.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** n less the whole octaves that keep it within a tritone of 0, by the sign of n. */
int octavePart (int n) noexcept
{
    const int octaves = 12 * ((std::abs (n) + 5) / 12);
    return n < 0 ? -octaves : octaves;
}
} // namespace

void MainComponent::setMaster (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const juce::String number (player + 1);
    // A new master, or none, is heard afresh: a late hearing of the old one
    // is dropped, and the master tick sees it as a change from nothing.
    const auto forgetHearing = [this] {
        ++build.masterHearingGeneration;
        build.heardNotes.clear();
        build.heardFrom.clear();
        build.heard = false;
        build.masterSeen = {};
        build.turntableToStretch = false;
    };
    if (blocks.master.slot == player)
    {
        forgetHearing();
        blocks.master = {};
        showMasterOnStrips();
        kobu::diagLog ("master: player " + number + " no longer leads; the MCP stays");
        return;
    }

    const int mode = engine.strip (player).mode.load();
    const int shelf = stripShelf (player);
    juce::String refusal;
    if (mode == kobu::ModeSynth)
        refusal = {};
    else if (mode == kobu::ModeKit || (shelf >= 0 && shelf <= 3))
        refusal = "MASTER unavailable: drums have no chords for the band to follow.";
    else if (mode == kobu::ModeSlice)
        refusal = "MASTER unavailable: SLICE plays chops, not a line the band can follow.";
    else if (stripSamples[(size_t) player] == nullptr)
        refusal = "MASTER unavailable: this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first.";
    if (refusal.isNotEmpty())
    {
        kobu::diagLog ("master: refused player " + number + " -- " + refusal);
        return;
    }

    forgetHearing();
    blocks.master = {};
    blocks.master.slot = player;
    kobu::diagLog ("master: player " + number + " is the master ("
        + (mode == kobu::ModeLoop ? "heard" : "read from its notes") + ")");
    showMasterOnStrips();
}

void MainComponent::showMasterOnStrips()
{
    const int master = blocks.master.slot;
    for (int i = 0; i < kRows; ++i)
        strips[(size_t) i]->setMaster (master >= 0 && master == playerOfColumn (i));
    if (editChannel >= 0 && editChannel < kRows)
        editWindow->controlRow().setMaster (master >= 0 && master == playerOfColumn (editChannel));
    refreshChordScreen();
    // Registered again so the targets' widgets follow the screen's new layout.
    if (registry.find ("t.mcpprev") != nullptr)
        registerChordTargets();
}

int MainComponent::stripShelf (int player) const
{
    if (player < 0 || player >= kPlayers)
        return -1;
    const auto p = (size_t) player;
    if (engine.strip (player).mode.load() == kobu::ModeSynth)
        return stripFamily[p];
    const auto path = kobu::toForwardSlashes (stripPaths[p]);
    const auto* row = path.empty() ? nullptr : library.find (path);
    const int tagged = row != nullptr ? row->shelf() : kobu::library::tagsFromPath (path).shelf();
    return tagged >= 0 ? tagged : stripFamily[p];
}

void MainComponent::setStripPitch (const juce::String& reason, int player, float pitch, int shelf)
{
    if (player < 0 || player >= kPlayers)
        return;
    auto& value = engine.strip (player).pitchSemitones.value;
    logKeyPitch (reason, player, value.load(), pitch, shelf);
    value.store (pitch);
}

void MainComponent::retuneToKey (int oldTonic, int newTonic)
{
    retuned = { oldTonic, newTonic };
    namespace load = kobu::ui::loading;
    // The shortest way, so nothing leaves its octave; a mode-only change moves nothing.
    const int d = load::foldSemitones (newTonic - oldTonic);
    if (d == 0)
        return;
    const auto scale = kobu::library::scaleOf (newTonic, masterBar->scaleName().toStdString());
    const juce::String reason
        = "the bar's key " + juce::String (oldTonic) + " -> " + juce::String (newTonic) + " (retuneToKey)";

    for (int i = 0; i < kPlayers; ++i)
    {
        const auto p = (size_t) i;
        auto& state = engine.strip (i);
        const int mode = state.mode.load();
        // Drums, non-tonal FX and tracks keep their pitch whatever the key.
        if (mode == kobu::ModeKit || stripShelf (i) <= 3 || build.fx[p].keepsPitch
            || trackSlots[p].deckTrack != nullptr)
            continue;
        const auto [tags, map] = stripTagsAndMap (i, nullptr);
        const float old = state.pitchSemitones.value.load();
        const int seat = loopSeatApplied[p];

        // The same seat and detune, the class moved and kept within a
        // tritone of its octave.
        const float x = old - (float) seat;
        const int n = (int) std::lround (x);
        const float fraction = x - (float) n;
        const int octave = octavePart (n);
        const int moved = load::foldSemitones (n - octave + d);
        float pitch = (float) (seat + octave + moved) + fraction;

        if (tags.shelf() >= 4 && tags.root.value)
        {
            // A sample that knows its root sits in the new key's scale again.
            const float t = pitch - (float) seat;
            int k = (int) std::lround (t);
            k -= octavePart (k);
            const int newSeat = scale ? kobu::library::rowKeyMove (tags, map.get(), *scale) - k : 0;
            loopSeat[p] = newSeat;
            loopSeatApplied[p] = mode == kobu::ModeLoop && ! state.loopFollowsRoll.load() ? newSeat : 0;
            pitch = (float) loopSeatApplied[p] + t;
        }
        state.pitchSemitones.value.store (pitch);
        logKeyPitch (reason, i, old, pitch, -2);
    }
    for (auto& row : strips)
        row->refresh();
}

void MainComponent::landRetune()
{
    const int master = blocks.master.slot >= 0 && blocks.master.slot < kPlayers ? blocks.master.slot : -1;
    auto* state = master >= 0 ? &engine.strip (master) : nullptr;
    const bool turntable = state != nullptr && (state->pitchMode.load() || state->poly.load());
    if (! turntable)
        build.turntableToStretch = false;

    // A key move has landed once the master sounds at the pitch it was
    // given, from its bar on (at once while stopped).
    if (build.masterPitchOverride)
    {
        const bool playing = transport.isPlaying();
        const int64_t bar = transport.barAt (transport.getPosition());
        const bool landed = state == nullptr
            || ((! playing || bar >= build.pendingRetuneBar)
                && std::abs (state->pitchSemitones.value.load() - *build.masterPitchOverride) <= 0.001f);
        if (landed)
        {
            build.masterPitchOverride.reset();
            build.keyPitchesSet = false;
            build.lastRetuneBar = bar;
            kobu::diagLog ("master: the retune landed" + (playing ? " in bar " + juce::String (bar) : juce::String()));
            for (auto& row : strips)
                row->refresh();
        }
    }

    if (state != nullptr)
    {
        kobu::ui::BuildState::MasterSignature now;
        now.player = master;
        now.mode = state->mode.load();
        now.sample = stripSamples[(size_t) master].get();
        // A written line is heard from its notes; a loop or a chord part from its sound.
        if (now.mode != kobu::ModeLoop && blocks.master.anchor != (int) kobu::library::Anchor::ChordProgression)
            now.notes = stripNotes[(size_t) master];
        now.markerS = state->markerS.value.load();
        now.markerE = state->markerE.value.load();
        now.sampleBpm = state->sampleBpm.value.load();
        now.pitchSemitones = state->pitchSemitones.value.load();
        now.loopLengthBarsX100 = state->loopLengthBarsX100.load();
        now.keyOffset = keyOffset();
        now.turntable = turntable && ! build.turntableToStretch;
        if (kobu::ui::building::masterChange (build.masterSeen, now) != kobu::ui::building::MasterChange::None)
            build.masterSeen = std::move (now);
    }

    // Parts parked for a bar are shown when it comes; all of them while stopped.
    const bool playing = transport.isPlaying();
    const int64_t nowBar = transport.barAt (transport.getPosition());
    for (int p = 0; p < kPlayers; ++p)
    {
        auto& part = build.parkedParts[(size_t) p];
        if (part.set && (! playing || nowBar >= part.bar))
            applyStripNotes (p, std::move (part.notes), part.length);
    }

    if (screen != build.lastTickScreen)
    {
        build.lastTickScreen = screen;
        showMasterOnStrips();
    }
    tickChordScreen();
}

void MainComponent::setStripNotesAtBar (int player, std::vector<kobu::Note> notes, double length, int64_t bar)
{
    if (player < 0 || player >= kPlayers)
        return;
    if (bar < 0)
    {
        applyStripNotes (player, std::move (notes), length);
        return;
    }
    auto& part = build.parkedParts[(size_t) player];
    part.notes = std::move (notes);
    part.length = length;
    part.bar = bar;
    part.set = true;
}

void MainComponent::applyStripNotes (int player, std::vector<kobu::Note> notes, double length)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    build.parkedParts[p] = {};
    if (length > 0.0)
    {
        auto& seq = engine.strip (player).seqLengthBarsX100;
        const int bars = juce::jlimit (1, 8, (int) std::lround (length / 4.0));
        if (seq.load() != bars * 100)
            seq.store (bars * 100);
    }
    stripNotes[p] = std::move (notes);
    if (! isShown (player))
        return;
    const int row = player % kRows;
    strips[(size_t) row]->setNotes (stripNotes[p]);
    if (editChannel == row)
        editWindow->setPartNotes (stripNotes[p]);
}
