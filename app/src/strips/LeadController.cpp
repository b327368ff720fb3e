/*
 * Chooses the player that leads the band, finds its chords and key, and keeps the other players on
 * them. setMaster starts listenToMaster, whose answer comes at once or later through landHearing;
 * chooseMasterProgression turns it into a key and options, keepMasterKey schedules pitch moves,
 * and followMaster renders the followers' parts. landRetune, called again and again, notices when
 * moves have landed or the master has changed. blocks holds what is saved with the project, build
 * what is in flight, and masterHearingGeneration voids late answers.
 */
#include "strips/LeadController.h"

#include "common/SharedRoutines.h"
#include "players/Following.h"
#include "players/KeyMoves.h"
#include "players/StripLoading.h"
#include "strips/MasterProgression.h"
#include "strips/SongOptions.h"

#include "kobu/Diagnostics.h"
#include "kobu/HearingFiles.h"
#include "kobu/NoteTools.h"
#include "kobu/Pattern.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/GridRender.h"
#include "kobu/harmony/HeardChords.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/PathTags.h"
#include "strips/BandFollowing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kobu::ui
{
namespace
{
/** n less the whole octaves that keep it within a tritone of 0, by the sign of n. */
int octavePart (int n) noexcept
{
    // Rounds so that the remainder stays small: 6 gives 0 and leaves 6, 7 gives 12 and leaves -5,
    // and -7 gives -12 and leaves 5.
    const int octaves = 12 * ((std::abs (n) + 5) / 12);
    return n < 0 ? -octaves : octaves;
}
} // namespace

LeadController::LeadController (Rig& rig, Players& players, ProjectBlocks& projectBlocks, BuildState& buildState,
                                const AiProducer::Sheet& keptSheet, BandHarmony& band, PlayersController& playersIn,
                                SoundsController& sounds, DeckController& decks, PassesController& passes,
                                SongOptionsController& songOptions, TagLibrary& tagLibrary,
                                SideFileCache<harmony::SampleMap>& maps, SideFileCache<groove::Groove>& grooves,
                                const CreateSettings& create, const Focus& focusIn, Port portIn)
    : engine (rig.engine), transport (rig.transport), records (players), blocks (projectBlocks), build (buildState),
      sheet (keptSheet), bandControl (band), playersControl (playersIn), soundsControl (sounds), deckControl (decks),
      passesControl (passes), songOptionsControl (songOptions), library (tagLibrary), sampleMaps (maps),
      grooveMemo (grooves), createSettings (create), focus (focusIn), port (std::move (portIn))
{
}

// Works as a toggle: naming the present master releases it. A new player is checked before
// anything is changed, so a refusal leaves the present master and its hearing as they were.
// Numbers out of range are ignored.
void LeadController::setMaster (int player)
{
    if (player < 0 || player >= kPlayers)
        return;
    const juce::String number (player + 1);
    // A new master, or none, is heard afresh: a late hearing of the old one
    // is dropped, and the master tick sees it as a change from nothing.
    const auto forgetHearing = [this] {
        // Cancelling is paired with a new generation, so an answer already on its way is dropped
        // by landHearing. Clearing the key makes the next listenToMaster look the file up again
        // even if it is the same one.
        passesControl.getMasterListen().cancel();
        ++build.masterHearingGeneration;
        build.masterHearing.reset();
        build.hearingKey.clear();
        build.listening = false;
        build.masterSeen = {};
        build.turntableToStretch = false;
    };
    if (blocks.master.slot == player)
    {
        forgetHearing();
        blocks.master = {};
        build.masterChords = {};
        build.masterKey = {};
        showMasterOnStrips();
        // With no master left, this sends each follower back to its written part.
        followMaster();
        kobu::diagLog ("master: player " + number + " no longer leads; the MCP stays");
        return;
    }

    const int mode = engine.strip (player).mode.load();
    const int shelf = bandControl.stripShelf (player);
    juce::String refusal;
    // Tested first, so a SYNTH is accepted whatever its shelf and without a sample. After that the
    // first matching reason is the one logged.
    if (mode == kobu::ModeSynth)
        refusal = {};
    else if (mode == kobu::ModeKit || (shelf >= 0 && shelf <= 3))
        refusal = "MASTER unavailable: drums have no chords for the band to follow.";
    else if (mode == kobu::ModeSlice)
        refusal = "MASTER unavailable: SLICE plays chops, not a line the band can follow.";
    else if (records[(size_t) player].stripSamples == nullptr)
        refusal = "MASTER unavailable: this player is empty. Load a pitched loop, a 1-SHOT or a SYNTH first.";
    if (refusal.isNotEmpty())
    {
        kobu::diagLog ("master: refused player " + number + " -- " + refusal);
        return;
    }

    forgetHearing();
    blocks.master = {};
    blocks.master.slot = player;
    // Set only while setMasterFromCreate is calling. A master chosen by hand gets no anchor here,
    // and masterAnchor works one out from the hearing.
    if (build.planAnchor.set)
    {
        using kobu::library::Anchor;
        const int anchor = build.planAnchor.anchor;
        blocks.master.anchor = anchor;
        // A written line or chord part was written over the plan's chords.
        if (anchor == (int) Anchor::BassMelody || anchor == (int) Anchor::MainMelody
            || anchor == (int) Anchor::ChordProgression)
            blocks.master.written = kobu::ui::AiProducer::sheetProgression (sheet);
    }
    kobu::diagLog ("master: player " + number + " is the master ("
        + (mode == kobu::ModeLoop ? "heard" : "read from its notes") + ")");
    // Comes before followMaster, so that a part read from notes or a stored hearing already has
    // its progression in place when the followers are rendered.
    listenToMaster (true);
    showMasterOnStrips();
    followMaster();
}

void LeadController::setMasterFromCreate (unsigned player, int anchor)
{
    if (player >= (unsigned) kPlayers)
        return;
    const int p = (int) player;
    if (blocks.master.slot == p)
    {
        // The same player with the same anchor must end here, because setMaster would take the
        // repeat as a release.
        if (blocks.master.anchor == anchor)
            return;
        setMaster (p); // released, to be chosen again with the new anchor
    }
    // The anchor travels to setMaster through build and is withdrawn right after, even on a
    // refusal, so a later choice by hand cannot inherit it.
    build.planAnchor = { anchor, true };
    setMaster (p);
    build.planAnchor.set = false;
    // setMaster reports no result; the slot tells whether the player was accepted.
    if (blocks.master.slot == p)
        kobu::diagLog ("master: player " + juce::String (p + 1) + " is the "
            + juce::String (std::string (kobu::library::anchorName (anchor))) + " (CREATE)");
}

int LeadController::masterAnchor() const
{
    using kobu::library::Anchor;
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return (int) Anchor::Auto;
    // A recorded anchor of 1 to 5 outranks what was heard. Any other value falls through to the
    // voicing, where fake ears come before the real hearing and 0 means it is unknown.
    if (blocks.master.anchor >= 1 && blocks.master.anchor <= 5)
        return blocks.master.anchor;
    int voicing = 0;
    if (build.fakeVoicing)
        voicing = *build.fakeVoicing;
    else if (build.masterHearing)
        voicing = build.masterHearing->voicing;
    if (voicing == 0)
        return (int) Anchor::Auto;
    if (engine.strip (master).mode.load() == kobu::ModeLoop)
        return (int) (voicing == 1 ? Anchor::MonoLoop : Anchor::PolyLoop);
    // Outside loop mode a part that is not mono is taken as chords. A mono one is bass or main
    // melody according to its shelf's pitch role.
    if (voicing != 1)
        return (int) Anchor::ChordProgression;
    return (int) (kobu::library::shelfPitchRole (bandControl.stripShelf (master)) == 0 ? Anchor::BassMelody : Anchor::MainMelody);
}


void LeadController::showMasterOnStrips()
{
    const int master = blocks.master.slot;
    // Rows are columns on screen, not players, so each is translated through focus. The test for
    // master >= 0 keeps "no master" from matching any column.
    for (int i = 0; i < kRows; ++i)
        port.markMaster (i, master >= 0 && master == focus.playerOfColumn (i));
    if (focus.editChannel >= 0 && focus.editChannel < kRows)
        port.markEditMaster (master >= 0 && master == focus.playerOfColumn (focus.editChannel));
    songOptionsControl.refreshChordScreen();
    // Registered again so the targets' widgets follow the screen's new layout.
    if (port.chordTargetsRegistered())
        port.registerChordTargets();
}

void LeadController::retuneToKey (int oldTonic, int newTonic)
{
    // Recorded even when the tonic stays the same and the pitches are left alone.
    retuned = { oldTonic, newTonic };
    namespace load = kobu::ui::loading;
    // The shortest way, so nothing leaves its octave; a mode-only change moves nothing.
    const int d = load::foldSemitones (newTonic - oldTonic);
    if (d == 0)
        return;
    const auto scale = kobu::library::scaleOf (newTonic, port.bar.scaleName().toStdString());
    const juce::String reason
        = "the bar's key " + juce::String (oldTonic) + " -> " + juce::String (newTonic) + " (retuneToKey)";

    for (int i = 0; i < kPlayers; ++i)
    {
        const auto p = (size_t) i;
        auto& state = engine.strip (i);
        const int mode = state.mode.load();
        // Drums, non-tonal FX and tracks keep their pitch whatever the key.
        if (mode == kobu::ModeKit || bandControl.stripShelf (i) <= 3 || build.fx[p].keepsPitch
            || deckControl.trackSlotOf (p).deckTrack != nullptr)
            continue;
        const auto [tags, map] = playersControl.stripTagsAndMap (i, nullptr);
        const float old = state.pitchSemitones.value.load();
        // The part of the pitch that comes from seating the loop in the key. It is taken off first
        // so that only the player's own transposition is moved.
        const int seat = records[p].loopSeatApplied;

        // The same seat and detune, the class moved and kept within a
        // tritone of its octave.
        const float x = old - (float) seat;
        // With a pitch of 14.3, a seat of 2 and d = 1: x is 12.3, n is 12 with 0.3 of detune,
        // octave is 12 and moved is 1, so the result is 2 + 12 + 1 + 0.3 = 15.3.
        const int n = (int) std::lround (x);
        const float fraction = x - (float) n;
        const int octave = octavePart (n);
        const int moved = load::foldSemitones (n - octave + d);
        float pitch = (float) (seat + octave + moved) + fraction;

        if (tags.shelf() >= 4 && tags.root.value)
        {
            // A sample that knows its root sits in the new key's scale again.
            const float t = pitch - (float) seat;
            // Reseats so that seat plus pitch class equals the move rowKeyMove asks for. Going on
            // from 15.3 with seat 2, t is 13.3 and k becomes 1; a move of 3 gives a new seat of 2,
            // and the octave and the detune survive. Without a known scale the seat is 0.
            int k = (int) std::lround (t);
            k -= octavePart (k);
            const int newSeat = scale ? kobu::library::rowKeyMove (tags, map.get(), *scale) - k : 0;
            records[p].loopSeat = newSeat;
            // loopSeat remembers the seat in any mode, while loopSeatApplied holds what is really
            // in the pitch: 0 unless the player is a loop that does not follow the roll.
            records[p].loopSeatApplied = mode == kobu::ModeLoop && ! state.loopFollowsRoll.load() ? newSeat : 0;
            pitch = (float) records[p].loopSeatApplied + t;
        }
        // Written to the player at once, unlike the moves of keepMasterKey, which are scheduled
        // for a bar.
        state.pitchSemitones.value.store (pitch);
        playersControl.logKeyPitch (reason, i, old, pitch, -2);
    }
    for (int i = 0; i < kRows; ++i)
        port.refreshRow (i);
}

namespace
{
juce::String signedSemitones (int n)
{
    return (n >= 0 ? "+" : "") + juce::String (n);
}
} // namespace

void LeadController::landRetune()
{
    const int master = blocks.master.slot >= 0 && blocks.master.slot < kPlayers ? blocks.master.slot : -1;
    auto* state = master >= 0 ? &engine.strip (master) : nullptr;
    const bool turntable = state != nullptr && (state->pitchMode.load() || state->poly.load());
    // The flag covers the time between scheduling the change to stretch and the engine making it.
    // Once neither pitchMode nor poly is on, that time is over.
    if (! turntable)
        build.turntableToStretch = false;

    // A key move a full ring refused is scheduled again for the next bar.
    kobu::ui::building::retryRefusedMove (
        engine, build, transport.barAt (transport.getPosition()) + (transport.isPlaying() ? 1 : 0));

    // A key move has landed once the engine has it and the master sounds at
    // the pitch it was given, from its bar on (at once while stopped).
    if (build.masterPitchOverride && ! build.refusedMove.transpose)
    {
        const bool playing = transport.isPlaying();
        const int64_t bar = transport.barAt (transport.getPosition());
        // Without a master there is nothing to wait for. Otherwise the bar must have come, if
        // playing, and the pitch must match the expected one within 0.001.
        const bool landed = state == nullptr
            || ((! playing || bar >= build.pendingRetuneBar)
                && std::abs (state->pitchSemitones.value.load() - *build.masterPitchOverride) <= 0.001f);
        if (landed)
        {
            build.masterPitchOverride.reset();
            // From here on the players' live pitches are read again instead of the scheduled ones,
            // both by keepMasterKey and by capture.
            build.keyPitchesSet = false;
            build.lastRetuneBar = bar;
            kobu::diagLog ("master: the retune landed" + (playing ? " in bar " + juce::String (bar) : juce::String()));
            for (int i = 0; i < kRows; ++i)
                port.refreshRow (i);
        }
    }

    if (state != nullptr)
    {
        // A snapshot of what the master's hearing and options depend on. Comparing it with the
        // last one is how edits made elsewhere are noticed without a notification.
        kobu::ui::BuildState::MasterSignature now;
        now.player = master;
        now.mode = state->mode.load();
        now.sample = records[(size_t) master].stripSamples.get();
        // A written line is heard from its notes; a loop or a chord part from its sound.
        if (now.mode != kobu::ModeLoop && masterAnchor() != (int) kobu::library::Anchor::ChordProgression)
            now.notes = records[(size_t) master].notes;
        now.markerS = state->markerS.value.load();
        now.markerE = state->markerE.value.load();
        now.sampleBpm = state->sampleBpm.value.load();
        now.pitchSemitones = state->pitchSemitones.value.load();
        now.loopLengthBarsX100 = state->loopLengthBarsX100.load();
        now.keyOffset = port.keyOffset();
        // A scheduled change to stretch counts as done already, so its landing does not look like
        // another change of the master.
        now.turntable = turntable && ! build.turntableToStretch;
        using kobu::ui::building::MasterChange;
        const auto change = kobu::ui::building::masterChange (build.masterSeen, now);
        if (change != MasterChange::None)
        {
            // Kept before acting, so one difference is handled once; the kind of change decides
            // between hearing again and only choosing again.
            build.masterSeen = std::move (now);
            if (change == MasterChange::Hear)
                listenToMaster (false);
            else
                chooseMasterProgression (false);
        }
    }

    // Cheap when nothing is new, as followMaster skips players whose signature is unchanged. It
    // also gives pushes refused earlier another try.
    followMaster();

    // Parts parked for a bar are shown when it comes; all of them while stopped.
    const bool playing = transport.isPlaying();
    const int64_t nowBar = transport.barAt (transport.getPosition());
    for (int p = 0; p < kPlayers; ++p)
    {
        auto& part = build.parkedParts[(size_t) p];
        if (part.set && (! playing || nowBar >= part.bar))
            bandControl.applyStripNotes (p, std::move (part.notes), part.length);
    }

    if (focus.screen != build.lastTickScreen)
    {
        build.lastTickScreen = focus.screen;
        showMasterOnStrips();
    }
    songOptionsControl.tickChordScreen();
}

// ---- hearing the master ------------------------------------------------------------------

void LeadController::listenToMaster (bool force)
{
    // Tries the sources in order: notes, fake hearings, the hearing already held, the stored file,
    // and last the listener. Every way out ends in chooseMasterProgression, except when there is
    // no master or its answer is still awaited.
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return;
    const auto p = (size_t) master;
    const int mode = engine.strip (master).mode.load();
    if (mode != kobu::ModeLoop)
    {
        // A part is read from its notes at once, a 1-SHOT at the root its name states.
        int base = 60;
        if (mode == kobu::ModeOneShot)
            if (const auto& root = bandControl.stripTags (master).root.value)
                if (const int pc = kobu::library::parsePitchClass (*root); pc >= 0)
                    base += pc;
        build.masterHearing = kobu::harmony::hearingFromNotes (records[p].notes, base);
        // Not a file key, but it gives chooseMasterProgression something to compare with the
        // record's heardFrom.
        build.hearingKey = "notes:" + std::to_string (master);
        build.listening = false;
        chooseMasterProgression (force);
        return;
    }

    const auto& path = records[p].path;
    // Without a path the key stays empty, which skips both the comparison with the held hearing
    // and the stored file.
    const std::string key = path.isEmpty() ? std::string() : kobu::hearingKey (path.toStdString());
    if (! build.fakeHearings.empty())
    {
        kobu::harmony::Hearing fake;
        fake.tonal = true;
        fake.voicing = build.fakeVoicing.value_or (2);
        build.masterHearing = std::move (fake);
        build.hearingKey = key.empty() ? std::string ("fake") : key;
        build.listening = false;
        chooseMasterProgression (force);
        return;
    }
    // Force passes over this shortcut but not over the stored file below. The same key with no
    // hearing and no listener at work means the last try gave nothing, so the search goes on.
    if (! force && ! key.empty() && key == build.hearingKey)
    {
        if (build.masterHearing)
        {
            chooseMasterProgression (false);
            return;
        }
        if (build.listening)
            return; // the answer is on its way
    }
    if (records[p].stripSamples == nullptr)
    {
        passesControl.getMasterListen().cancel();
        build.masterHearing.reset();
        build.hearingKey.clear();
        build.listening = false;
        chooseMasterProgression (false);
        return;
    }
    if (! key.empty() && kobu::harmony::hearingFile (key).existsAsFile())
    {
        // A file that exists but cannot be loaded falls through to the listener.
        if (auto stored = kobu::harmony::loadHearing (key))
        {
            build.masterHearing = std::move (stored);
            build.hearingKey = key;
            build.listening = false;
            kobu::diagLog ("master: player " + juce::String (master + 1) + " heard before (cache)");
            chooseMasterProgression (false);
            return;
        }
    }
    build.masterHearing.reset();
    build.hearingKey = key;
    build.listening = true;
    // The number goes out with the request and comes back with the answer. Any later raise, by a
    // new request, setMaster or apply, makes that answer stale.
    const auto generation = (unsigned) ++build.masterHearingGeneration;
    // The listener answers on the message thread and never after it is gone;
    // it is the passes', so an answer after this controller went is dropped.
    passesControl.getMasterListen().request (master, records[p].stripSamples, key, generation,
        [safe = juce::WeakReference<LeadController> (this)] (
            int player, unsigned number, std::optional<kobu::harmony::Hearing> hearing, bool stored) {
            if (auto* self = safe.get())
                self->landHearing (player, number, std::move (hearing), stored);
        });
    // The band follows what is known while the listener works.
    chooseMasterProgression (false);
}

namespace
{
juce::String voicingName (int voicing)
{
    return voicing == 1 ? "MONO" : voicing == 2 ? "POLY" : "unknown";
}

/** " 0.0+4.0:Am/C" per span, roots and basses lowered by the semitones. */
juce::String spansInFilePitch (const kobu::harmony::ChordTrack& track, int semitones)
{
    // The double modulo keeps the result in 0 to 11: pitch class 0 lowered by 3 gives -3, then 9.
    const auto lowered = [semitones] (int pc) { return ((pc - semitones) % 12 + 12) % 12; };
    juce::String out;
    for (const auto& span : track.spans)
    {
        // A span without a root passes on -1 and is not wrapped into a pitch class.
        out << " " << juce::String (span.start, 1) << "+" << juce::String (span.beats, 1) << ":"
            << juce::String (kobu::harmony::chordNameSharp (span.root < 0 ? -1 : lowered (span.root), span.quality));
        if (span.bass >= 0)
            out << "/" << juce::String (std::string (kobu::harmony::pitchClassName (lowered (span.bass))));
    }
    return out;
}
} // namespace

void LeadController::landHearing (int player, unsigned generation, std::optional<kobu::harmony::Hearing> hearing,
                                 bool fromCache)
{
    // An answer counts only if it is for the newest request and its player still leads.
    if (generation != (unsigned) build.masterHearingGeneration || player != blocks.master.slot)
        return;
    build.listening = false;
    // May be empty when listening failed. An earlier progression then stands, since
    // chooseMasterProgression returns before it builds new options.
    build.masterHearing = std::move (hearing);
    const juce::String number (player + 1);
    const juce::String cache (fromCache ? " (cache)" : "");
    kobu::diagLog ("master: player " + number
        + (build.masterHearing ? juce::String (" heard") : juce::String (" not heard (no listener, or it failed)"))
        + cache);
    // The progression is chosen before the followers are rendered over it, and the log lines come
    // last so that they describe the outcome.
    chooseMasterProgression (false);
    followMaster();
    kobu::diagLog ("mcp: screen " + port.describeChordScreen());
    if (const auto& heard = build.masterHearing)
        kobu::diagLog ("master: " + juce::String ((int) heard->notes.size()) + " notes, "
            + (heard->tonal ? "tonal" : "not tonal") + ", " + voicingName (heard->voicing) + " (poly share "
            + juce::String (heard->poly, 2) + ")");
    const auto& track = blocks.mcp.track;
    // The track is held at the sounding pitch, so the master's shift is taken off to write it in
    // the file's own.
    kobu::diagLog ("master: track in the file's pitch (" + juce::String (track.beats, 1) + " beats):"
        + spansInFilePitch (track, masterPitch().semitones));
}

// The key the tags give, in the file's pitch. A root that was itself found from the audio does not
// count as stated. Callers recognise "nothing stated" by a source of 0, which is also returned for
// a SYNTH or a root that cannot be parsed.
kobu::harmony::Key LeadController::statedKey (int player) const
{
    using kobu::library::TagSource;
    const kobu::harmony::Key none {};
    if (player < 0 || player >= kPlayers || engine.strip (player).mode.load() == kobu::ModeSynth)
        return none;
    const auto& tags = bandControl.stripTags (player);
    if (! tags.root.value || tags.root.source == TagSource::audio)
        return none;
    const int pc = kobu::library::parsePitchClass (*tags.root.value);
    if (pc < 0)
        return none;
    kobu::harmony::Key key;
    key.tonic = pc;
    // Anything other than "major", a missing scale included, counts as minor.
    key.minor = tags.scale.is ("major") ? 0 : 1;
    key.confidence = 1.0f;
    key.source = tags.root.source == TagSource::folder ? 2 : 1;
    return key;
}

kobu::harmony::LoopSpan LeadController::masterPitch() const
{
    kobu::harmony::LoopSpan window;
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return window;
    const auto p = (size_t) master;
    const auto& state = engine.strip (master);
    const float own = state.pitchSemitones.value.load();
    // While a retune is scheduled the engine still holds the old pitch. The override makes the
    // result describe what will be heard once it lands.
    const float pitch = build.masterPitchOverride.value_or (own);
    const int offset = port.keyOffset();
    if (state.mode.load() != kobu::ModeLoop)
    {
        window.semitones = (int) std::lround (pitch) - offset;
        // The length is in hundredths of a bar, at four beats each: 200 gives 200 * 4 / 100 = 8
        // beats. With 0, the length is taken from the notes.
        const int bars = state.seqLengthBarsX100.load();
        window.beats = bars > 0 ? bars * 4.0 / 100.0 : kobu::patternLengthBeats (records[p].notes);
        window.bpm = transport.tempo();
        return window;
    }
    window.startFraction = juce::jlimit (0.0, 1.0, (double) state.markerS.value.load());
    // Clamped from the start marker up, so the window never has a negative length.
    window.endFraction = juce::jlimit (window.startFraction, 1.0, (double) state.markerE.value.load());
    // The tempo is used only when the tags state it or it was set by hand; otherwise it stays 0,
    // which rules out the turntable branch and the beat count from seconds.
    window.bpm = bandControl.stripTags (master).bpm.value || state.bpmManual.load() ? (double) state.sampleBpm.value.load() : 0.0;
    if (window.bpm > 0.0 && ! build.turntableToStretch && (state.pitchMode.load() || state.poly.load()))
    {
        // On the turntable the speed moves the pitch and the tempo together.
        const auto rp = state.rateAndPitch (transport.tempo(), 48000.0, 48000.0, 0.0f);
        // pitch - own is the part of the move not yet in the engine. If 12 semitones are pending
        // and both the pitch factor and the time ratio are 1, speed is 2, the shift is 12 before
        // the key offset comes off, and the tempo is halved. The floors of 1e-9 keep the logarithm
        // and the divisions finite.
        const double speed = std::pow (2.0, (pitch - own) / 12.0) * rp.pitchFactor;
        window.semitones
            = (int) std::lround (12.0 * std::log2 (std::max (speed / std::max (rp.timeRatio, 1e-9), 1e-9))) - offset;
        window.bpm /= std::max (speed, 1e-9);
    }
    else
        window.semitones = (int) std::lround (pitch) - offset;
    if (const int bars = state.loopLengthBarsX100.load(); bars > 0)
        window.beats = bars * 4.0 / 100.0;
    else if (const auto& sample = records[p].stripSamples; sample != nullptr && window.bpm > 0.0 && sample->sampleRate > 0.0f)
    {
        const double seconds = (double) sample->frames / (double) sample->sampleRate;
        // Rounded to whole beats and never below one: half of an 8 second file at 120 gives 0.5 *
        // 8 * 120 / 60 = 8 beats.
        window.beats = std::max (
            1.0, (double) std::lround ((window.endFraction - window.startFraction) * seconds * window.bpm / 60.0));
    }
    return window;
}

void LeadController::chooseMasterProgression (bool force)
{
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return;
    // The checks that follow each return early when the present options should stand, updating at
    // most the key and heardFrom. Only a call that passes them all builds new options. Force does
    // not skip the checks; it only makes keepMasterKey run when the hearing is not new.
    auto& record = blocks.master;
    const bool fake = ! build.fakeHearings.empty();
    // Not recorded while listening, so that the answer, when it lands, still counts as new and
    // reaches keepMasterKey.
    const auto heardFromNow = [this, &record] {
        if (! build.listening)
            record.heardFrom = build.hearingKey;
    };

    // Nothing new was heard: only the key follows the master's pitch, so an
    // MCP made earlier stands while the listener works or after it failed.
    if (! build.hearingKey.empty() && build.hearingKey == record.heardFrom && ! fake
        && (build.listening || (! build.masterHearing && ! blocks.mcp.track.spans.empty())))
    {
        const auto stated = statedKey (master);
        // A stated key is in the file's pitch and has to be shifted to the sounding one, for which
        // it is wrapped in an empty track. The MCP track's key needs no shift.
        build.masterKey = stated.source == 0
            ? blocks.mcp.track.key
            : kobu::harmony::transposeTrack (kobu::harmony::ChordTrack { 0.0, {}, stated }, masterPitch().semitones).key;
        showMasterOnStrips();
        return;
    }
    const auto path = records[(size_t) master].path.toStdString();
    const auto& mcp = blocks.mcp;
    // The master's sample was changed by walking its own chord loops.
    if (mcp.source == 1 && mcp.options.size() >= 2)
    {
        // Options of this source carry file paths as ids, so the master's present file tells which
        // of them was walked to. Its key is taken over and the list stays.
        const auto walked = std::find_if (mcp.options.begin(), mcp.options.end(),
                                          [&path] (const auto& option) { return option.id == path; });
        if (walked != mcp.options.end())
        {
            build.masterKey = walked->track.key;
            heardFromNow();
            showMasterOnStrips();
            return;
        }
    }
    // A loop an option put on the master keeps the options that put it there.
    if (! build.masterPickKey.empty())
    {
        // The mark joins path and player, as in "path|2". If either no longer matches, the loop
        // has been replaced since and the mark is dropped.
        if (build.masterPickKey == path + "|" + std::to_string (master) && ! mcp.options.empty())
        {
            heardFromNow();
            showMasterOnStrips();
            return;
        }
        build.masterPickKey.clear();
    }
    using kobu::library::Anchor;
    const int anchor = masterAnchor();
    if ((anchor == (int) Anchor::BassMelody || anchor == (int) Anchor::MainMelody) && mcp.source == 2
        && ! mcp.options.empty() && ! fake)
    {
        heardFromNow();
        showMasterOnStrips();
        return;
    }
    // Must run before the ears are filled: it may set masterPitchOverride and change the bar's
    // key, which masterPitch and the pitch below then read. It waits while listening, as the key
    // may depend on the answer.
    if (! build.listening && (force || build.hearingKey != record.heardFrom))
        keepMasterKey();

    kobu::ui::building::MasterEars ears;
    ears.anchor = anchor;
    ears.hearing = build.masterHearing;
    ears.listening = build.listening;
    ears.fakeHearings = build.fakeHearings;
    ears.window = masterPitch();
    ears.keyOffset = port.keyOffset();
    ears.genre = kobu::ui::building::chooserGenre (sheet.genreSheet);
    if (! record.written.spans.empty())
        ears.written = record.written;
    ears.stated = statedKey (master);
    ears.corrections = record.corrections;
    ears.hasOptions = ! mcp.options.empty();
    ears.player = master;
    ears.samplePath = path;
    const auto& state = engine.strip (master);
    ears.pitch = build.masterPitchOverride.value_or (state.pitchSemitones.value.load());
    // Handed over as a call, so the crate's stored hearings are loaded only if the chooser asks
    // for them.
    ears.crateLoops = [this, master] { return crateLoops (master); };

    auto choice = kobu::ui::building::chooseMasterOptions (ears);
    build.masterKey = choice.masterKey;
    build.masterChords = std::move (choice.masterChords);
    // An empty or identical list is not set again, so the present options stay while the master's
    // key and chords above are still updated.
    if (! choice.options.options.empty() && ! kobu::ui::building::sameOptionList (choice.options, mcp))
        songOptionsControl.setProgressionOptions (std::move (choice.options), juce::String (choice.why));
    heardFromNow();
    showMasterOnStrips();
}


// Brings master and band into one key in one of two ways. With KEEP KEY the master moves into the
// project's scale and the rest stays; otherwise the master goes to its own pitch and the KEY and
// the movable players shift to match. Pitches are scheduled for a bar and not written here, and
// landRetune later sees them land.
void LeadController::keepMasterKey()
{
    const int master = blocks.master.slot;
    if (master < 0 || master >= kPlayers)
        return;
    const auto m = (size_t) master;
    auto& state = engine.strip (master);

    // The master's key: what its name states, the chords it was written
    // over, the fake ears, else what was heard in it.
    auto key = statedKey (master);
    const auto& written = blocks.master.written;
    if (key.source == 0 && ! written.spans.empty() && written.key.tonic >= 0)
        key = written.key;
    if (key.source == 0)
    {
        // Takes the middle entry: index 1 of three, index 2 of four.
        if (! build.fakeHearings.empty())
            key = build.fakeHearings[build.fakeHearings.size() / 2].key;
        else if (build.masterHearing)
        {
            auto window = masterPitch();
            // Asks for the key in the file's own pitch, which is the pitch the master is about to
            // play at.
            window.semitones = 0;
            key = kobu::harmony::loopKey (*build.masterHearing, window, key);
        }
    }
    if (key.tonic < 0)
        return; // never moved by a guess it cannot make

    const auto scale = kobu::library::scaleOf (port.bar.key(), port.bar.scaleName().toStdString());
    const auto& tags = bandControl.stripTags (master);
    const bool playing = transport.isPlaying();
    // The next bar while playing, the present one while stopped: a change made in bar 7 lands on
    // bar 8.
    const int64_t bar = transport.barAt (transport.getPosition()) + (playing ? 1 : 0);
    const bool loop = state.mode.load() == kobu::ModeLoop;
    const bool turntable = state.pitchMode.load() || state.poly.load();
    const auto map = kobu::harmony::sampleMapFor (sampleMaps, kobu::toForwardSlashes (records[m].path));
    const auto toStretch = [&] {
        // A loop that follows the roll keeps its poly setting; otherwise poly goes off at once,
        // while the rest of the change is left to the scheduled move.
        if (! state.loopFollowsRoll.load())
            state.poly.store (false);
        kobu::ui::building::scheduleStretch (engine, build.refusedMove, master, bar);
        build.turntableToStretch = true;
    };
    std::array<float, kPlayers> current {};
    // If an earlier move has not landed, its target pitches are the starting point. Live pitches
    // would still be the old ones, and a second quick change would lose the first.
    for (int i = 0; i < kPlayers; ++i)
        current[(size_t) i] = build.keyPitchesSet ? build.keyPitches[(size_t) i]
                                                  : engine.strip (i).pitchSemitones.value.load();
    // These values belong together: keyPitches serves the next call and capture, while the
    // override and the bar are what landRetune waits for.
    const auto scheduled = [&] (const std::array<float, kPlayers>& pitches, float masterPitch) {
        kobu::ui::building::scheduleKeyPitches (engine, build.refusedMove, bar, pitches);
        build.keyPitches = pitches;
        build.keyPitchesSet = true;
        build.masterPitchOverride = masterPitch;
        build.pendingRetuneBar = bar;
    };
    const juce::String when = playing ? " on bar " + juce::String (bar) : juce::String (" at once");

    // Needs a loop, a known project scale and a scale for the sample itself. If one is missing the
    // master falls through to the other way, even with KEEP KEY on.
    if (createSettings.keepKey && loop && scale && kobu::library::rowScale (tags, map.get()))
    {
        // MASTER KEEP KEY: the loop is seated in the project's scale; the KEY and the band stay.
        const int v = kobu::library::rowKeyMove (tags, map.get(), *scale);
        const float w = current[m];
        // v is the pitch to reach, not a step to add. A master already there within 0.0001
        // schedules nothing.
        if (std::abs (w - (float) v) > 1e-4f)
        {
            auto pitches = current;
            pitches[m] = (float) v;
            playersControl.logKeyPitch ("MASTER KEEP KEY, on bar " + juce::String (bar), master, w, (float) v, -2);
            scheduled (pitches, (float) v);
        }
        if (turntable)
            toStretch();
        // The whole move is now in the pitch, so a seat left over would be taken off again by the
        // next retuneToKey.
        records[m].loopSeat = records[m].loopSeatApplied = 0;
        kobu::diagLog ("master: KEEP KEY -- the master (" + juce::String (kobu::harmony::keyName (key))
            + ", its name's) moves " + signedSemitones (v) + " st into " + juce::String (scale->name)
            + ", KEY and the band stay");
        return;
    }

    // The master takes the key: it plays at its own pitch and the band moves with the tonic.
    bool movable[kPlayers] {};
    int seats[kPlayers] {};
    for (int i = 0; i < kPlayers; ++i)
    {
        const auto p = (size_t) i;
        // Kits, shelves below 4 and players with a deck track keep their pitch, as in retuneToKey.
        movable[p] = engine.strip (i).mode.load() != kobu::ModeKit && bandControl.stripShelf (i) >= 4
                  && deckControl.trackSlotOf (p).deckTrack == nullptr;
        seats[p] = records[p].loopSeatApplied;
    }
    const auto move = kobu::followKeyShift (current.data(), movable, master, port.bar.key(), key.tonic, seats);
    // The index i runs alongside the pitches. If none differs by more than 0.0001, nothing is
    // scheduled and there is no landing to wait for.
    const bool moves = std::any_of (current.begin(), current.end(), [&, i = 0] (float pitch) mutable {
        return std::abs (move.pitch[(size_t) i++] - pitch) > 1e-4f;
    });
    if (moves)
    {
        const juce::String reason
            = "MASTER strip " + juce::String (master + 1) + " takes the key, on bar " + juce::String (bar);
        for (int i = 0; i < kPlayers; ++i)
            playersControl.logKeyPitch (reason, i, current[(size_t) i], move.pitch[(size_t) i], -2);
        std::array<float, kPlayers> pitches {};
        std::copy (move.pitch.begin(), move.pitch.end(), pitches.begin());
        // The 0 is the master's own pitch, so landRetune waits until the master is there.
        scheduled (pitches, 0.0f);
    }
    if (loop && turntable)
    {
        toStretch();
        kobu::diagLog ("master: leaves the turntable for TS" + when);
    }
    records[m].loopSeat = records[m].loopSeatApplied = 0;
    // Shown even when no pitch had to move, since the project's tonic or mode may still be new.
    port.bar.show (move.tonic, key.minor ? "minor" : "major");
    kobu::diagLog (juce::String (createSettings.keepKey && loop
                                     ? "master: KEEP KEY, but no key in its name -- never moved by a guess: "
                                     : "master: ")
        + "plays at its own pitch, KEY " + juce::String (kobu::harmony::keyName (key))
        + (key.source == 3 ? " (heard, a guess)" : "") + ", the band " + signedSemitones (move.shift) + " st" + when);
}

// Gathers the other loops in the master's crate that could serve as options. The result is empty
// for a player that is not a loop or when the bar's scale is unknown; an entry lacking a tempo, a
// scale or a stored hearing is left out.
std::vector<kobu::HeardLoop> LeadController::crateLoops (int player)
{
    std::vector<kobu::HeardLoop> loops;
    if (player < 0 || player >= kPlayers || engine.strip (player).mode.load() != kobu::ModeLoop)
        return loops;
    const auto scale = kobu::library::scaleOf (port.bar.key(), port.bar.scaleName().toStdString());
    if (! scale)
        return loops;
    const auto p = (size_t) player;
    // Entry 0 is skipped below, so a crate of one would offer nothing and is filled first.
    if (records[p].crate.size() < 2)
        soundsControl.parkMasterCrate (player, 24);
    const auto& crate = records[p].crate;
    for (size_t i = 1; i < crate.size(); ++i)
    {
        const auto& entry = crate[i];
        if (juce::String::fromUTF8 (entry.path.c_str()) == records[p].path)
            continue;
        const auto forward = kobu::toForwardSlashes (juce::String::fromUTF8 (entry.path.c_str()));
        const auto* row = library.find (forward);
        if (row == nullptr || ! row->bpm.value)
            continue;
        const auto map = kobu::harmony::sampleMapFor (sampleMaps, forward);
        if (! kobu::library::rowScale (*row, map.get()))
            continue;
        // Only hearings already stored are used; nothing is listened to here.
        auto hearing = kobu::harmony::loadHearing (kobu::hearingKey (entry.path));
        if (! hearing)
            continue;
        auto loop = kobu::ui::options::heardLoop (entry.path, *row, map.get(), std::move (*hearing), *scale, port.keyOffset());
        if (! loop)
            continue;
        loops.push_back (std::move (*loop));
    }
    return loops;
}

// ---- the band that follows --------------------------------------------------------------


void LeadController::followMaster()
{
    // The players a scene press holds are the press's until it lands or is dragged back.
    if (port.pressPending())
        return;
    using Signature = kobu::ui::BuildState::FollowSignature;
    const bool playing = transport.isPlaying();
    const int64_t nowBar = transport.barAt (transport.getPosition());
    // A bar set in followBar wins. Without one, changes land on the next bar while playing, or in
    // the present one while stopped.
    const int64_t landBar = build.followBar.set ? build.followBar.bar : playing ? nowBar + 1 : nowBar;
    const auto& mcp = blocks.mcp.track;
    const int master = blocks.master.slot >= 0 && blocks.master.slot < kPlayers ? blocks.master.slot : -1;
    const bool chordMaster = masterAnchor() == (int) kobu::library::Anchor::ChordProgression;
    const int version = build.progressionGeneration;

    for (int i = 0; i < kPlayers; ++i)
    {
        const auto p = (size_t) i;
        auto& writing = records[p].writing;
        const bool ownChords = i == master && chordMaster;
        // Stays at its default for a player that does not follow. For one that does, it holds the
        // part's generation and the progression's version, so a change in either is a difference
        // that leads to a new rendering.
        Signature now;
        // Without a master the band plays its written parts; the MCP stays for the next one.
        if (master >= 0 && ! mcp.spans.empty() && (ownChords || bandControl.isFollower (i))
            && (! writing.roles.notes.empty() || ! records[p].notes.empty()) && bandControl.readRoles (i))
            now = { true, ownChords, writing.partGeneration, version, master, bandControl.stripShelf (i) };
        auto& seen = build.followSeen[p];
        if (now == seen)
            continue;
        // Not following before or now: the signature is recorded and the player's pattern is left
        // alone.
        if (! now.following && ! seen.following)
        {
            seen = now;
            continue;
        }
        const int64_t stripBar = build.landAtOnce[p] ? nowBar : landBar;
        auto& state = engine.strip (i);
        kobu::harmony::NoteLoop part;
        kobu::PatternPtr pattern; // none: back to the written part
        int32_t marker = -1;
        bool rhythmDue = false;
        if (now.following)
        {
            part = bandControl.renderRolesOverTrack (i, writing.roles, mcp, bandControl.stripRole (i), writing.strum, true);
            if (part.notes.empty())
            {
                // Nothing could be rendered. The cleared signature still differs from a following
                // one, so the next call tries again.
                seen = {};
                continue;
            }
            auto made = std::make_shared<kobu::Pattern>();
            made->notes = part.notes;
            made->lengthBeats = part.lengthBeats;
            pattern = std::move (made);
            marker = ownChords ? -1 : master >= 0 ? master : -2;
            // True when only the progression changed while the roles stayed the same. The new part
            // should then keep the old rhythm, and the check further down logs whether it did.
            rhythmDue = seen.following && seen.rolesStamp == now.rolesStamp && seen.mcpVersion != now.mcpVersion;
        }
        else
        {
            part = bandControl.writtenPartOf (i);
            // The written part is pushed first; the null pattern sent through the ring below then
            // ends the following.
            bandControl.pushStripPattern (i, part.notes, part.lengthBeats);
        }

        const auto& parked = build.parkedParts[p];
        // The part to compare with is the newest one given out, which may still be parked for its
        // bar. It is read before setStripNotesAtBar below replaces it.
        const auto& oldNotes = parked.set ? parked.notes : records[p].notes;
        const double oldLength = parked.set ? parked.length : kobu::ui::BandHarmony::partLength (state, records[p].notes);

        // The marker goes with the pattern the ring hands over; a refused
        // push leaves both as they were and the next call tries again.
        const int32_t markerBefore = state.followId.load();
        state.followId.store (marker);
        if (! state.followRing.push (pattern))
        {
            state.followId.store (markerBefore);
            continue;
        }
        state.followBar.store (stripBar);
        // The request to land at once is good for one push and is used up only when the ring has
        // taken it.
        build.landAtOnce[p] = false;

        if (rhythmDue)
        {
            int onsets = 0;
            const double length = std::min (oldLength, part.lengthBeats);
            const bool kept = kobu::sameRhythm (part.notes, oldNotes, length, onsets);
            kobu::diagLog (kobu::ui::following::rhythmLine (i, kept, onsets, length, part.notes, port.keyOffset()));
        }
        const bool ahead = playing && stripBar > nowBar;
        if (now.following != seen.following || now.mcpVersion != seen.mcpVersion)
        {
            juce::String line = "follow: player " + juce::String (i + 1);
            if (! now.following)
                line << (part.notes.empty() ? juce::String (" stops following, with no part of its own")
                                            : juce::String (" back to its written part"));
            else
                line << (ownChords ? juce::String (" renders its own chords, ")
                                   : " rendered over the MCP's " + juce::String ((int) mcp.spans.size()) + " chords, ")
                     << juce::String (part.lengthBeats, 1) << " beats, " << (int) part.notes.size() << " notes";
            line << (playing ? " on bar " + juce::String (stripBar) : juce::String (" at once"));
            kobu::diagLog (line);
        }
        // Moves the notes away, so the log lines that count them have to come first. A bar of -1
        // shows the part now; a later bar keeps the display in step with the sound.
        bandControl.setStripNotesAtBar (i, std::move (part.notes), part.lengthBeats, ahead ? stripBar : -1);
        // Reached only after a push was accepted, so a refused one still looks new next time.
        seen = now;
        build.lastFollowBar = playing ? stripBar : -1;
    }
    // The cells are rendered only when the progression has moved on from the one they are stamped
    // with.
    if (version != build.cellsStamp)
        songOptionsControl.renderCellsOverTrack();
}

// Adds this controller's share to a session whose players are already filled in. It overrides
// single fields of theirs and adds no players, so a short list is simply covered as far as it
// goes.
void LeadController::capture (kobu::SessionData& session) const
{
    session.root = port.bar.key();
    session.mode = port.bar.scale();
    session.minor = session.mode == 0;
    session.writtenRoot = written;
    session.keyAuto = port.bar.autoOn();
    session.master = blocks.master;
    session.mcp = blocks.mcp;
    // A key move that keeps the master's key has the pitches it recorded; a
    // strip the chosen progression re-picked plays at its pick's pitch.
    if (build.keyPitchesSet)
    {
        // The scheduled pitches replace the live ones, which are the old values until the move
        // lands. A pending change to stretch is saved as done for the same reason.
        for (size_t p = 0; p < session.players.size() && p < build.keyPitches.size(); ++p)
            session.players[p].pitchSemitones = build.keyPitches[p];
        if (build.turntableToStretch && session.master.slot >= 0
            && session.master.slot < (int) session.players.size())
            session.players[(size_t) session.master.slot].pitchMode = false;
    }
    // Comes after the key pitches, so a re-picked strip ends with its pick's pitch. Picks without
    // a path, and strips outside either list, are passed over.
    const auto chosen = session.mcp.chosen;
    if (chosen >= 0 && chosen < (int) session.mcp.loopPick.size())
        for (const int strip : build.repickedStrips)
        {
            const auto& picks = session.mcp.loopPick[(size_t) chosen];
            if (strip >= 0 && strip < (int) picks.size() && strip < (int) session.players.size()
                && ! picks[(size_t) strip].path.empty())
                session.players[(size_t) strip].pitchSemitones = picks[(size_t) strip].pitch;
        }
    session.bandGroove = blocks.bandGroove;
}

// Takes over a project's key, master, progression and groove. The players' records must already
// hold the new project, because their paths and samples are read here.
void LeadController::apply (const kobu::SessionData& session)
{
    const int count = std::min ((int) session.players.size(), (int) kPlayers);
    port.bar.show (session.root, scaleNameOf (session.mode));
    port.bar.setAuto (session.keyAuto);
    // A negative writtenRoot means none was stored, and the project's present root stands in.
    written = session.writtenRoot < 0 ? session.root : session.writtenRoot;

    // The band groove, and the loop it was measured from when a strip still
    // plays it.
    blocks.bandGroove = session.bandGroove;
    blocks.topLoop = -1;
    if (session.bandGroove && session.bandGroove->bars > 0)
    {
        // Grooves are compared through their JSON text, and the first strip whose measured groove
        // matches becomes the top loop. Without a match topLoop stays -1.
        const auto band = kobu::groove::grooveJson (*session.bandGroove);
        for (int i = 0; i < kPlayers && blocks.topLoop < 0; ++i)
        {
            if (records[(size_t)i].path.isEmpty ())
                continue;
            const auto measured = kobu::groove::measuredGroove (grooveMemo, records[(size_t)i].path.toStdString ());
            if (measured && kobu::groove::grooveJson (*measured) == band)
            {
                blocks.topLoop = i;
                kobu::diagLog ("groove: strip " + juce::String (i + 1) + " is the top loop the band locks to");
            }
        }
    }

    // A hearing of the old master that lands later is ignored.
    build.bandSwing = 50;
    ++build.masterHearingGeneration;

    blocks.master = session.master;
    blocks.mcp = session.mcp;
    songOptionsControl.applyOptions (session.options);
    build.waitingMcpOption = -1;
    build.repickedStrips.clear();
    for (auto& record : records)
        record.handLoaded = false;
    build.masterHearing.reset();
    build.hearingKey.clear();
    build.listening = false;
    build.lastRetuneBar = -1;
    // A new generation differs from the version in every follower's signature, so the next
    // followMaster renders them over the opened project's chords.
    ++build.progressionGeneration;
    // The old project's recorded key pitches would otherwise stand in for
    // the opened strips' own pitches in every later capture.
    build.keyPitchesSet = false;
    build.turntableToStretch = false;

    if (session.master.slot >= 0)
        kobu::diagLog ("master: player " + juce::String (session.master.slot + 1) + " leads, from the project, "
            + juce::String ((int)session.master.corrections.size ()) + " corrected");
    kobu::diagLog ("mcp: from the project, " + juce::String ((int)session.mcp.options.size ()) + " options, "
        + juce::String ((int)session.mcp.track.spans.size ()) + " chords, option "
        + juce::String (session.mcp.chosen + 1));

    // The strips mark the project's master, the chord screen shows its MCP
    // and the chord-change targets, once they exist, act on it.
    showMasterOnStrips();
    // The loops the project's progression options swap in are decoded before any step.
    songOptionsControl.prepareLoopPicks();
    // Bounded by both the session's players and kPlayers, so a project with fewer players
    // refreshes only those it has.
    for (int i = 0; i < count; ++i)
        playersControl.refreshSlices (i);
    port.closeEditWindow();
    for (int slot = 0; slot < kRows; ++slot)
    {
        // Samples belong to players but are shown by column, so each column is translated before
        // its record is read.
        const auto p = (size_t) focus.playerOfColumn (slot);
        port.showStripSample (slot, records[p].stripSamples, records[p].stripNames, records[p].missing);
        deckControl.pushDeckSettings ((int) p);
    }
    // The project's master settings are in place: the effects row shows them.
    port.refreshMasterFx();
    records.cleared();
}
} // namespace kobu::ui
