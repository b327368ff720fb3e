/*
 * Carries samples, note parts, slices, key pitch, FX notes, project records and finished takes
 * between the player records, the engine's strips and the view behind port. Samples reach the
 * audio thread through handStripSample and patterns through the pending list; what a full ring
 * refuses waits for the retry methods, and collectRetired frees what the audio thread hands back.
 * A strip's stored pitch can include a loop seat, so loopSeatApplied has to change together with
 * it. The retry, poll and follow methods do what is due at each call and rely on being called
 * again and again.
 */
#include "players/PlayersController.h"

#include "common/AiJson.h"
#include "common/InstrumentNames.h"
#include "common/SharedRoutines.h"
#include "players/StripLoading.h"
#include "players/StripTakes.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "kobu/LaunchBuilders.h"
#include "kobu/SampleLoader.h"
#include "kobu/SampleVoice.h"
#include "kobu/StemRouter.h"
#include "kobu/analysis/KindOnsets.h"
#include "kobu/library/ArpSettingsText.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TagMerging.h"
#include "kobu/listening/SlicePoints.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
PlayersController::PlayersController (Rig& r, Players& p, TagLibrary& l, const Focus& f, StatusLine& s,
                                      SideFileCache<harmony::SampleMap>& maps, FxContext fxIn, Port portIn)
    : rig (r), engine (r.engine), transport (r.transport), players (p), library (l), focus (f), status (s),
      sampleMaps (maps), fx (fxIn), port (std::move (portIn))
{
    // Until setTakeOptions is called for a row, its takes count in, loop when finished and replace
    // the part rather than overdub it.
    takeCountIn.fill (true);
    takeLoop.fill (true);
    takeOverdub.fill (false);
}

// Loads a file into a row of the shown screen. Tempo, mode, markers, loop length and pitch are
// stored before the sample is pushed, so the audio thread finds the new file's settings when it
// picks the sample up. A sample that cannot be decoded returns early, leaving the path, the held
// sample and the engine's strip as they were. Passing decoded data skips reading the file, but
// path is still needed for the tags, the name and the record.
void PlayersController::loadStrip (
    int slot, const juce::String& path, bool byHand, std::shared_ptr<const kobu::SampleData> decoded)
{
    namespace load = kobu::ui::loading;
    // Players are numbered across screens: with kRows at 8, slot 2 on screen 1 is player 10.
    const int player = focus.screen * Focus::kRows + slot;
    if (slot < 0 || player >= Players::kPlayers)
        return;
    const auto p = (size_t) player;
    // At the device's rate from here on, so the strip's stretcher changes
    // only tempo and pitch.
    auto sample = kobu::sampleAtRate (decoded != nullptr ? std::move (decoded) : kobu::loadSampleData (path),
        rig.deviceRate.load());
    players[p].handLoaded = byHand;
    // These flags describe the pitch of the sample being replaced. Left set, pitchByHand would
    // stop keyMoveForMode from ever moving the new sample's pitch.
    players[p].pitchByHand = players[p].keyMoveAside = false;

    const auto fileName = load::fileNameOf (path);
    if (sample == nullptr)
    {
        players[p].stripNames = "could not decode " + fileName;
        port.showSample (slot, nullptr, players[p].stripNames, true);
        return;
    }

    auto& state = engine.strip (player);
    auto tags = kobu::library::tagsFromPath (kobu::toForwardSlashes (path));
    const double rate = sample->sampleRate;
    const double seconds = rate > 0.0 ? sample->frames / rate : 0.0;
    // The kind is measured from the audio itself, after the path has given its tags and before the
    // mode is chosen from tags.kind.
    tags.kindFromLevels (kobu::groove::measureKindLevels (*sample));
    if (const auto* row = library.find (path.toStdString()))
    {
        // The library row is applied on top of what the path and the levels gave, so it has to
        // come after both and before tempo, mode and pitch are taken from the tags.
        tags.copyUserTags (*row);
        tags.adoptHeardRoot (*row);
    }

    // A sample without a tempo tag is taken to be at the current transport tempo: loaded at 120,
    // it counts as a 120 sample.
    state.sampleBpm.value.store (tags.bpm.value ? (float) *tags.bpm.value : (float) rig.transport.tempo());
    state.bpmManual.store (false);

    const auto oldMode = (kobu::PlayMode) state.mode.load();
    const auto mode
        = load::modeAfterLoad (oldMode, byHand, tags.kind.value, players[p].modeBeforeSynth, players[p].modeBeforeKit);
    // The mode is stored this early because later steps read it back from the strip: seatLoopKey
    // decides by it whether to seat the pitch, and refreshSlices whether there are slices to make.
    state.mode.store (mode);
    // A loop that follows the roll gets no seat, so this must be cleared before seatLoopKey runs
    // below.
    if (mode == kobu::ModeLoop)
        state.loopFollowsRoll.store (false);
    // The markers are fractions of the sample, so resetting them to 0 and 1 opens the whole new
    // file whatever its length.
    state.markerL.value.store (0.0f);
    state.markerS.value.store (0.0f);
    state.markerE.value.store (1.0f);
    if (mode == kobu::ModeLoop)
        state.loopLengthBarsX100.store (
            load::loopLengthFor (sample->frames, rate, state.sampleBpm.value.load()));

    // Hand-set slices and onsets belong to the old sample. The onset cache recognises its sample
    // by address alone, and a new sample may be allocated where a freed one lay, so the cache is
    // emptied rather than left to the comparison in refreshSlices.
    players[p].manualSlices.clear();
    players[p].shownSlices.clear();
    players[p].onsetCache = {};

    const int instrument = tags.instrument.value ? *tags.instrument.value : players[p].instrument;
    const bool pitchMode = load::pitchModeAfterLoad (mode, instrument, state.pitchMode.load());
    state.pitchMode.store (pitchMode);
    kobu::diagLog (load::loadLine (slot, fileName, seconds, load::kindText (tags, mode), pitchMode));

    if (tags.instrument.is (0))
        state.isSidechainSource.store (true);

    const int shelf = tags.shelf();
    const float pitch = keyPitchOf (tags);
    // In synth mode, or when the tags give no shelf, the log names the strip's own family instead
    // of the sample's shelf.
    logKeyPitch ("load: rooted to C + KEY", player, state.pitchSemitones.value.load(), pitch,
        mode == kobu::ModeSynth || shelf < 0 ? players[p].stripFamily : shelf);
    // The plain key pitch goes in first, because seatLoopKey measures the seat as a difference
    // from the pitch stored here.
    state.pitchSemitones.value.store (pitch);
    seatLoopKey (player, tags);

    // The path is set before the hand-over, since handStripSample rebuilds the name from it when
    // an earlier queue-full text has to be replaced.
    players[p].path = path;
    players[p].stripNames = kobu::sampleNameOfPath (path.toStdString());
    handStripSample (player, std::move (sample));
    // Leaving synth or kit mode also means releasing the kit's ducker and moving the part's notes
    // back. This comes last because changePlayerMode looks up the tags by the new path and works
    // on the pitch stored above. Changes between the other modes need no call, as the pitch and
    // seat are already set for the new mode.
    if ((oldMode == kobu::ModeSynth || oldMode == kobu::ModeKit) && mode != oldMode)
        changePlayerMode (player, oldMode, mode);
}

// Makes a sample the one the strip holds, plays and shows. The record keeps it even when the ring
// is full, so view and slices follow the new sample at once while the audio thread may still play
// the old one. Callers set mode, path, name and stem mask beforehand, since this method reads them
// all.
void PlayersController::handStripSample (int player, std::shared_ptr<const kobu::SampleData> sample)
{
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    players[p].stripSamples = sample;

    // A full ring keeps the sample waiting here, and the timer hands it over,
    // so the audio thread ends up playing what the strip shows.
    const auto queueFull = juce::String::fromUTF8 (kobu::kQueueFullText);
    // An older sample still waiting is dropped first; otherwise retryPendingLoads could push it
    // after this one and the strip would fall back to the old sound.
    players[p].waiting = nullptr;
    if (! state.sampleRing.push (sample))
    {
        players[p].waiting = sample;
        // The text also serves as a mark: when a later push succeeds, finding it here tells this
        // method that the real name must be restored from the path.
        players[p].stripNames = queueFull;
    }
    else if (players[p].stripNames == queueFull)
        players[p].stripNames = kobu::sampleNameOfPath (players[p].path.toStdString());

    // The stem mask belongs to the strip and outlives the sample, so a strip with stems chosen has
    // to ask for them again for each new sample.
    if (auto* stems = rig.stemRouter(); stems != nullptr && state.stemMask.load() != 0)
        stems->setStemMask (player, state, sample, state.stemMask.load(), state.mode.load() == kobu::ModeLoop);

    // The row is counted from the shown screen, so a player on another screen gives a number
    // outside the rows: with kRows at 8, player 3 while screen 1 shows gives 3 - 8 = -5.
    port.showSample (player - focus.screen * Focus::kRows, sample, players[p].stripNames, false);
    refreshSlices (player);
    players.loaded (player);
}

// Brings held samples to the device's current rate, one strip per call: it returns after the first
// conversion, and the next call goes on to the next strip that still needs one. Path, pitch,
// markers and hand-set slices are left alone, since the sound keeps its length in seconds.
void PlayersController::followDeviceRate()
{
    const double rate = rig.deviceRate.load();
    for (int player = 0; player < Players::kPlayers; ++player)
    {
        const auto p = (size_t) player;
        // A shared pointer of its own keeps the sample alive through handStripSample, which
        // replaces the one in the record.
        const auto held = players[p].stripSamples;
        if (! kobu::convertsAtRate (held.get(), rate))
            continue;
        // From the file, so the sound is converted once rather than once per
        // change; a file that changed length since (replaced on disk) is not
        // what the strip plays, so the held sample is converted then.
        auto source = kobu::loadSampleData (players[p].path);
        const auto seconds = [] (const kobu::SampleData& s) { return (double) s.frames / s.sampleRate; };
        // The lengths are compared in frames at the new rate, and less than two frames of
        // difference is accepted as rounding. At 48000, a file 1 ms longer is 48 frames off, so
        // the held sample is converted instead. The rate is tested before the lambda runs because
        // the lambda divides by it.
        if (source == nullptr || ! (source->sampleRate > 0.0f)
            || std::abs (seconds (*source) - seconds (*held)) * rate >= 2.0)
            source = held;
        handStripSample (player, kobu::sampleAtRate (std::move (source), rate));
        return;
    }
}

// Puts the files on consecutive rows from slot downward and ignores those past the last row: with
// eight rows, five files dropped on slot 6 fill slots 6 and 7. Each counts as loaded by hand.
void PlayersController::loadStripFiles (int slot, const juce::StringArray& paths)
{
    for (int i = 0; i < paths.size() && slot + i < Focus::kRows; ++i)
        loadStrip (slot + i, paths[i], true);
}

juce::String PlayersController::stripTitle (int player) const
{
    if (player < 0 || player >= Players::kPlayers)
        return {};
    // The number shown counts from 1 and has two digits, so player 4 holding "kick" reads "05
    // kick". An invalid player gives an empty title.
    return juce::String (player + 1).paddedLeft ('0', 2) + "  " + players[(size_t) player].stripNames;
}

// Pushes samples that found their ring full. It only has to finish the hand-over and put the real
// name back, because handStripSample already refreshed the slices and announced the load when the
// sample first arrived.
void PlayersController::retryPendingLoads()
{
    for (int player = 0; player < Players::kPlayers; ++player)
    {
        auto& waiting = players[(size_t) player].waiting;
        // The push is tried only when something waits, and a push that fails again leaves the
        // sample in place for the next call.
        if (waiting == nullptr || ! engine.strip (player).sampleRing.push (waiting))
            continue;
        waiting = nullptr;
        players[(size_t) player].stripNames = kobu::sampleNameOfPath (players[(size_t) player].path.toStdString());
        const int slot = player - focus.screen * Focus::kRows;
        port.showSample (slot, players[(size_t) player].stripSamples, players[(size_t) player].stripNames, false);
    }
}

void PlayersController::retryPendingPatterns()
{
    if (! pending.empty())
        engine.retryPending (pending);
}

void PlayersController::collectRetired()
{
    // The audio thread hands back what it replaced instead of freeing it; the
    // last reference usually lies here, so the memory is given back on this
    // thread.
    while (auto option = engine.popRetiredOption())
        option.reset();
    auto* stems = rig.stemRouter();
    for (int player = 0; player < Players::kPlayers; ++player)
    {
        auto& state = engine.strip (player);
        for (std::shared_ptr<const kobu::SampleData> back; state.retiredSamples.pop (back);)
            back.reset();
        // When there is a stem router it deals with the returned stem sets itself; without one
        // they are released here like the samples and patterns.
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
    port.retryPendingKitSets();
}

// Logs a pitch move and changes nothing. Both pitches are passed in, so a caller can log before it
// stores. A shelf of -2 means the port is asked for the player's shelf; any other value outside
// the table is logged as no family.
void PlayersController::logKeyPitch (
    const juce::String& reason, int player, float oldPitch, float newPitch, int shelf)
{
    // Moves smaller than 0.0001 semitone count as no move, so storing the same pitch again leaves
    // no line in the log.
    if (player < 0 || player >= Players::kPlayers || std::abs (newPitch - oldPitch) < 1e-4f)
        return;
    if (shelf == -2)
        shelf = port.shelfOf (player);
    static const char* const kinds[] = { "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" };
    // The mode is used as an index into the five names above, in the order of those names, so it
    // is limited to 0 to 4.
    const int mode = juce::jlimit (0, 4, (int) engine.strip (player).mode.load());
    const juce::String shelfName = shelf >= 0 && shelf < kobu::library::kShelfCount
        ? juce::String (std::string (kobu::library::kShelves[(size_t) shelf].name))
        : juce::String ("no family");
    const juce::String kind = port.playsAsTrack (player) ? "TRACK" : kinds[mode];
    kobu::diagLog ("key pitch: strip " + juce::String (player + 1) + " (" + shelfName + ", " + kind
        + ") " + reason + juce::String::fromUTF8 (" \xc2\xb7 PITCH ") + juce::String (oldPitch, 2) + " -> "
        + juce::String (newPitch, 2));
}

// Makes these notes the player's part in the record, the roll and the engine. The pattern is built
// with the sequence length the strip has at this moment, so a caller that changes
// seqLengthBarsX100 must store it first, as pollMidiTake does.
void PlayersController::setPlayerNotes (int player, std::vector<kobu::Note> notes)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    auto& state = engine.strip (player);
    players[(size_t) player].notes = std::move (notes);
    // The row showing the player shows the new part in its roll.
    port.showPart (player);
    // Through the pending list, so a part still waiting is replaced, never
    // overtaken.
    kobu::Engine::keepPending (pending,
        { player, false, kobu::makePartPattern (players[(size_t) player].notes, state.seqLengthBarsX100.load()),
            {} });
    engine.retryPending (pending);
    players.partChanged (player);
}

void PlayersController::setPlayerFill (int player, std::vector<kobu::Note> notes)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    players[(size_t) player].stripFills = std::move (notes);
    // The roles describe the notes of the previous fill and would be wrong for the new ones.
    players[(size_t) player].writing.fillRoles = {};
    // A fill is one bar; like a part it waits its turn behind one still pending.
    auto pattern = std::make_shared<kobu::Pattern>();
    pattern->notes = players[(size_t) player].stripFills;
    pattern->lengthBeats = 4.0;
    // The second field tells the engine's two patterns apart: true here for the fill, false in
    // setPlayerNotes for the part.
    kobu::Engine::keepPending (pending, { player, true, std::move (pattern), {} });
    engine.retryPending (pending);
    players.partChanged (player);
}

// Names the player by its instrument when it has one, and otherwise by its family's shelf. The
// family is limited to 0 to 7 before it indexes the shelf table.
juce::String PlayersController::instrumentName (int player) const
{
    if (player < 0 || player >= kPlayers)
        return {};
    const auto p = (size_t) player;
    if (players[p].instrument >= 0)
        return kobu::ui::instrumentLabel (players[p].instrument, players[p].userInstrument);
    const auto& shelf = kobu::library::kShelves[(size_t) juce::jlimit (0, 7, players[p].stripFamily)];
    // The name is passed with its size, so it need not end in a zero byte.
    return juce::String (shelf.name.data(), shelf.name.size());
}

// Takes over an edit in the record only: no pattern is queued and no listener is told, unlike in
// setPlayerNotes. The caller may pass the record's own vector, in which case there is nothing to
// copy.
void PlayersController::keepEditedPart (int player, const std::vector<kobu::Note>& notes)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    auto& kept = players[(size_t) player].notes;
    if (&kept != &notes)
        kept = notes;
}

// The counterpart of keepEditedPart for the fill. It also clears the roles, which described the
// notes before the edit.
void PlayersController::keepEditedFill (int player, const std::vector<kobu::Note>& notes)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    players[(size_t) player].stripFills = notes;
    players[(size_t) player].writing.fillRoles = {};
}

// Takes back patterns that did not reach a strip and queues them for retryPendingPatterns. The
// strip is known only by the address of its state, so its number is found by comparing addresses;
// a state that matches no strip has its patterns dropped.
void PlayersController::keepPatternsLeft (kobu::PlayerState* left, kobu::PatternPtr part, kobu::PatternPtr fill,
                                          std::optional<kobu::RollLoop> loop)
{
    int strip = -1;
    for (int i = 0; i < Players::kPlayers && strip < 0; ++i)
        if (&engine.strip (i) == left)
            strip = i;
    if (strip < 0)
        return;
    // The roll loop travels with the part alone; the fill is queued without one.
    if (part != nullptr)
        kobu::Engine::keepPending (pending, { strip, false, std::move (part), loop });
    if (fill != nullptr)
        kobu::Engine::keepPending (pending, { strip, true, std::move (fill), {} });
}

// Carries out what follows from a mode change. The strip's mode must already hold the new value,
// because reconcileLoopKey, reached through keyMoveForMode, reads it from the strip and not from
// the to argument.
void PlayersController::changePlayerMode (int player, kobu::PlayMode from, kobu::PlayMode to)
{
    namespace load = kobu::ui::loading;
    if (player < 0 || player >= Players::kPlayers || from == to)
        return;
    const auto p = (size_t) player;
    if (from == kobu::ModeKit)
        port.releaseKitDucker (player);
    keyMoveForMode (player, from, to);
    players.modeChanged (player, from, to);

    // These are copies: the shift below works on them, and the set methods then move them into the
    // record, queue their patterns and update the view.
    auto part = players[p].notes;
    auto fill = players[p].stripFills;
    // The mode left behind is remembered so that modeAfterLoad has it when a later load decides
    // which mode the strip takes.
    if (to == kobu::ModeSynth)
        players[p].modeBeforeSynth = from;
    if (to == kobu::ModeKit)
        players[p].modeBeforeKit = from;

    // partShift carries the shift already made to the part from one mode change to the next, so it
    // is stored even when this change moves nothing.
    const auto move = load::noteMoveFor (from, to, part, fill, players[p].partShift);
    players[p].partShift = move.partShift;
    // Without a move the part and fill are as the engine has them, so no new patterns are queued.
    if (move.semitones == 0)
        return;
    kobu::diagLog ("mode: player " + juce::String (player + 1) + " part moved "
        + juce::String (move.semitones) + " semitones (" + move.reason + ")");
    load::shiftPitches (part, move.semitones);
    load::shiftPitches (fill, move.semitones);
    setPlayerNotes (player, std::move (part));
    setPlayerFill (player, std::move (fill));
}

// Marks the pitch as the user's own. From then on keyMoveForMode no longer clears or recalculates
// it, until a load or an applied project resets the mark.
void PlayersController::pitchMovedByHand (int player)
{
    if (Players::isPlayer (player))
        players[(size_t) player].pitchByHand = true;
}

float PlayersController::keyPitchOf (const kobu::library::SampleTags& tags) const
{
    namespace load = kobu::ui::loading;
    // Rooted to C, then moved by the key the band sounds in.
    const bool rooted = tags.instrument.value && tags.shelf() >= 4 && tags.root.value;
    // The sample must have an instrument, a shelf of at least 4 and a known root; if one is
    // missing the result is 0 and the sample keeps its recorded pitch.
    const int shift = load::foldSemitones (port.key() - port.writtenRoot());
    return rooted ? (float) load::foldSemitones (tags.rootPitchClass() + shift) : 0.0f;
}

// Decides whether a mode change takes the key move away, brings it back or leaves it. Taking it
// away sets the pitch to 0 and records that in keyMoveAside; bringing it back computes it afresh.
// In every other case, and when the pitch was set by hand, only the loop seat is brought in line.
void PlayersController::keyMoveForMode (int player, kobu::PlayMode from, kobu::PlayMode to)
{
    namespace load = kobu::ui::loading;
    auto& record = players[(size_t) player];
    auto& pitch = engine.strip (player).pitchSemitones.value;
    const auto [tags, map] = stripTagsAndMap (player, nullptr);
    const auto hasKey = [shelf = tags.shelf()] (kobu::PlayMode mode) { return load::soundHasKey (mode, shelf); };
    // A synth's pitch is not a sample's key move: it keeps what was set aside.
    const auto sampleKey = [&hasKey] (kobu::PlayMode mode) { return mode != kobu::ModeSynth && hasKey (mode); };
    const bool leavesKey = hasKey (from) && ! hasKey (to);
    // The move comes back only if it was set aside earlier and the old mode had no sample key.
    // Going from one keyed mode to another therefore does not recompute the pitch.
    const bool backToKey = record.keyMoveAside && sampleKey (to) && ! sampleKey (from);
    if (record.pitchByHand || ! (leavesKey || backToKey))
    {
        reconcileLoopKey (player);
        return;
    }
    if (leavesKey)
    {
        // The seat goes with the loop, then the rest of the key move.
        reconcileLoopKey (player);
        logKeyPitch ("its sound has no key (keyMoveForMode)", player, pitch.load(), 0.0f, -2);
        // The seat was reconciled just before. Clearing the pitch while loopSeatApplied still held
        // a seat would make a later reconcileLoopKey subtract semitones the pitch no longer
        // contains.
        pitch.store (0.0f);
        record.keyMoveAside = true;
    }
    else
    {
        // The key move as a load gives it in the key the band sounds in now,
        // which may have changed meanwhile.
        record.keyMoveAside = false;
        record.loopSeatApplied = 0;
        const float moved = keyPitchOf (tags);
        logKeyPitch ("its sound has a key again (keyMoveForMode)", player, pitch.load(), moved, -2);
        // The pitch is stored without a seat first, since seatLoopKey adds the seat to what it
        // finds there.
        pitch.store (moved);
        seatLoopKey (player, tags);
    }
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
}

// Recomputes the slice points and gives them to the engine, the record and the view. A strip that
// is not in slice mode or has no audio shows an empty list, and nothing is sent to its ring.
void PlayersController::refreshSlices (int player)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    const auto& sample = players[p].stripSamples;
    const bool sliceable = state.mode.load() == kobu::ModeSlice && sample != nullptr && sample->frames > 0;

    std::vector<float> positions;
    bool pushed = false;
    if (sliceable)
    {
        auto& cache = players[p].onsetCache;
        // Onsets are measured only when the slices follow transients, and once per sample, so
        // moving between slice types or refreshing again does not analyse the same audio twice.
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
    // The shown list is kept because a later hand edit starts from it: makeManual copies it, and
    // the row's slice indices refer to it.
    players[p].shownSlices = positions;
    port.showSlices (player, std::move (positions), pushed);
}

namespace
{
/** The player at a screen position, -1 outside 0..7. */
int playerAt (int screen, int position) { return position >= 0 && position < 8 ? screen * 8 + position : -1; }

/** Grid or transient slices become hand-set ones before a hand edit: the
    slices in effect are copied. True when the slice type changed. */
bool makeManual (kobu::PlayerState& state, std::vector<float>& manual, const std::vector<float>& shown)
{
    // Slices that are already hand-set are left alone, because the manual list is then the
    // original and the shown one is derived from it.
    if (state.sliceType.load() == kobu::sliceManual)
        return false;
    manual = shown;
    state.sliceType.store (kobu::sliceManual);
    return true;
}
} // namespace

// Gives the player at a row only if it is in slice mode, and -1 otherwise. As a side effect it
// turns computed slices into hand-set ones, so it is called when an edit is really meant and not
// merely to look up a player.
int PlayersController::handSlicedPlayer (int position)
{
    const int player = playerAt (focus.screen, position);
    if (player < 0 || engine.strip (player).mode.load() != kobu::ModeSlice)
        return -1;
    const auto p = (size_t) player;
    if (makeManual (engine.strip (player), players[p].manualSlices, players[p].shownSlices))
        port.refreshRow (position);
    return player;
}

void PlayersController::moveSlice (int position, int index, float x)
{
    namespace load = kobu::ui::loading;
    const int player = handSlicedPlayer (position);
    if (player < 0)
        return;
    const auto p = (size_t) player;
    // The row counts the slices it shows, while the edit needs a place in the manual list. A
    // negative result means the shown slice has no hand-set point, so there is nothing to move.
    const int j = load::manualIndexOf (players[p].manualSlices, players[p].shownSlices, index);
    if (j < 0)
        return;
    const int frames = players[p].stripSamples != nullptr ? players[p].stripSamples->frames : 0;
    // The gap derived from the sample's length limits how the point can move. With no sample, it
    // is worked out from a length of 0 frames.
    load::moveSlicePoint (players[p].manualSlices, j, x, load::sliceGap (frames));
    refreshSlices (player);
}

// Removes the hand-set slice at index if there is one, and otherwise inserts a new slice at x.
// Either change renumbers the slices after it, so the part's notes are shifted as well and go on
// triggering the sound they did before.
void PlayersController::toggleSlice (int position, float x, int index)
{
    namespace load = kobu::ui::loading;
    const int player = handSlicedPlayer (position);
    if (player < 0)
        return;
    const auto p = (size_t) player;
    auto& manual = players[p].manualSlices;
    int moveFrom = -1, step = 0;
    // This lookup compares against the shown slices and so has to run before refreshSlices
    // replaces them.
    if (const int j = load::manualIndexOf (manual, players[p].shownSlices, index); j >= 0)
    {
        manual.erase (manual.begin() + j);
        moveFrom = index;
        step = -1;
    }
    else
    {
        const int frames = players[p].stripSamples != nullptr ? players[p].stripSamples->frames : 0;
        moveFrom = kobu::insertSlicePoint (manual, x, load::sliceGap (frames));
        step = 1;
    }
    auto part = players[p].notes;
    // The part is queued again only when a note really changed; a slice added behind all the notes
    // in use leaves the pattern alone.
    if (load::shiftSliceNotes (part, moveFrom, step))
        setPlayerNotes (player, std::move (part));
    refreshSlices (player);
}

// Finds a strip's tags and its harmony map. Tags passed in win, then the library row for the
// strip's path, then what the port knows of the player. The player is limited to a valid number,
// so there is always a record to read, and an empty path gives a null map.
std::pair<kobu::library::SampleTags, std::shared_ptr<const kobu::harmony::SampleMap>>
PlayersController::stripTagsAndMap (int player, const kobu::library::SampleTags* tags)
{
    const int clamped = juce::jlimit (0, Players::kPlayers - 1, player);
    const auto path = tags != nullptr ? tags->path : kobu::toForwardSlashes (players[(size_t) clamped].path);
    kobu::library::SampleTags found;
    if (tags != nullptr)
        found = *tags;
    else if (const auto* row = library.find (path))
        found = *row;
    else
        found = port.tagsOf (clamped);
    auto map = path.empty() ? nullptr : kobu::harmony::sampleMapFor (sampleMaps, path);
    return { std::move (found), std::move (map) };
}

// Works out the loop seat: the extra semitones that take a loop from its key pitch to the move
// rowKeyMove finds for it. The stored pitch must not contain a seat yet, or the difference comes
// out wrong. If rowKeyMove gives 5 and the pitch is 3, the seat is 2 and a loop ends at 5.
void PlayersController::seatLoopKey (int player, const kobu::library::SampleTags& given)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    const auto [tags, map] = stripTagsAndMap (player, &given);

    const int tonic = port.key();
    const std::string modeWord = port.scaleName();

    int seat = 0;
    if (tags.shelf() >= 4 && tags.root.value)
    {
        // When the port's key and scale name give no known scale, the seat stays 0 and the loop
        // keeps the plain key pitch.
        if (const auto scale = kobu::library::scaleOf (tonic, modeWord))
            seat = kobu::library::rowKeyMove (tags, map.get(), *scale)
                - (int) std::lround (state.pitchSemitones.value.load());
    }
    players[p].loopSeat = seat;
    // Only a loop that does not follow the roll is seated. Otherwise the seat is remembered with
    // nothing applied, so reconcileLoopKey can add it if the strip becomes such a loop later.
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

// Brings the seat in the pitch in line with the mode by adding only the difference, which
// preserves a pitch moved by hand. With a seat of 2 and a pitch of 5 that includes it, leaving
// loop mode gives 5 + (0 - 2) = 3, and returning gives 5 again. Repeated calls change nothing.
void PlayersController::reconcileLoopKey (int player)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    const auto p = (size_t) player;
    auto& state = engine.strip (player);
    const int wanted
        = state.mode.load() == kobu::ModeLoop && ! state.loopFollowsRoll.load() ? players[p].loopSeat : 0;
    if (wanted == players[p].loopSeatApplied)
        return;
    const float old = state.pitchSemitones.value.load();
    const float pitch = old + (float)(wanted - players[p].loopSeatApplied);
    players[p].loopSeatApplied = wanted;
    logKeyPitch ("seat reconciled (reconcileLoopKey)", player, old, pitch, -2);
    state.pitchSemitones.value.store (pitch);
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
}


using kobu::library::SampleTags;

namespace
{
juce::String shownName (const SampleTags& row)
{
    return kobu::ai::utf8FromBytes (row.displayName ().data (), row.displayName ().size ());
}
} // namespace

// Returns the library's own row, or null for a slot out of range, an empty strip or a file the
// library does not know. The pointer leads into the library, so copy the row before writing to the
// library.
const SampleTags* PlayersController::stripLibraryRow (int slot) const
{
    if (slot < 0 || slot >= Focus::kRows)
        return nullptr;
    const int player = focus.playerOfColumn (slot);
    if (player < 0 || player >= Players::kPlayers)
        return nullptr;
    const auto& path = players[(size_t)player].path;
    if (path.isEmpty ())
        return nullptr;
    return library.find (kobu::toForwardSlashes (path));
}

void PlayersController::editSampleMeta (int slot, const juce::String& genre)
{
    const auto* row = stripLibraryRow (slot);
    if (row == nullptr)
        return;
    // The answer may come long after: the component may be gone, or the row
    // may show another screen by then.
    auto answer = [safe = juce::WeakReference<PlayersController> (this), slot,
                      player = focus.playerOfColumn (slot)] (const SampleTags& edited)
    {
        if (auto* self = safe.get())
            self->saveSampleTags (edited, slot, player);
    };
    port.openSampleMeta (slot, *row, std::move (answer), genre.toStdString ());
}

// Accepts 40 to 300 BPM, both included, and returns true only when the tag file was written. A
// refused value or a strip without a library row gives false with no status message.
bool PlayersController::saveSampleBpm (int slot, int bpm)
{
    const auto* row = stripLibraryRow (slot);
    if (row == nullptr || bpm < 40 || bpm > 300)
        return false;
    auto edited = *row;
    edited.bpm.value = bpm;
    // Marks the tempo as the user's with full confidence, which sets it apart from a measured or
    // guessed one.
    edited.bpm.source = kobu::library::TagSource::user;
    edited.bpm.confidence = 1.0f;
    return storeTags (edited, "saved " + juce::String (bpm) + " BPM for " + shownName (edited));
}

// The library in memory takes the row before the file is written, so the result speaks only of the
// file: after a failed save the new tags still hold in this session.
bool PlayersController::storeTags (const SampleTags& row, const juce::String& note)
{
    library.put (std::vector<SampleTags> { row });
    const bool written = library.saveTags ();
    // The table shows the row as it now is, whether the file took it or not.
    port.tagsChanged();
    if (written)
        status.done (note);
    else
        status.failure (TagLibrary::kTagsNotWritten);
    return written;
}

void PlayersController::saveSampleTags (const SampleTags& row, int slot, int player)
{
    storeTags (row, "saved tags for " + shownName (row));
    // The tags are saved in any case, but the tempo field is touched only if the row still shows
    // the player the editor was opened for and the saved row has a tempo.
    if (!row.bpm.value || slot < 0 || slot >= Focus::kRows || focus.playerOfColumn (slot) != player)
        return;
    // The saved tempo is what a double-click brings the field back to; what
    // it shows now stays.
    port.bpmDefault (slot, (float) *row.bpm.value);
}


namespace
{
juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

// The role number that marks a position in fx.sheet.roles as an FX strip, for refreshFxCells.
constexpr uint8_t kFxRole = 10;
} // namespace

// Sets an FX sample's pitch and places it on the song's seams. The pitch comes first because it
// changes the playback rate and with it how long the sample lasts, which the placing needs. A
// sample with no measured shape leaves the record empty, so replaceFxOnTempo passes over it.
void PlayersController::placeFxStrip (int player, const juce::String& path)
{
    if (player < 0 || player >= Players::kPlayers)
        return;
    auto& record = fx.build.fx[(size_t) player];
    const auto shape = kobu::fx::measuredShape (fx.shapes, kobu::toForwardSlashes (path));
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
    // A sample called tonal but without a pitch class cannot be moved to the key, so it is treated
    // as not tonal.
    const bool tonal = shape->tonal && shape->pitchClass >= 0;
    if (! tonal)
    {
        logKeyPitch ("FX: not tonal, its own pitch", player, pitch.load(), 0.0f, -2);
        pitch.store (0.0f);
        record.keepsPitch = true;
        record.rate = 1.0;
    }
    else
    {
        const int shift = kobu::ui::loading::foldSemitones (port.key() - shape->pitchClass);
        logKeyPitch ("FX: tonal, to the song's root", player, pitch.load(), (float) shift, -2);
        pitch.store ((float) shift);
        // Turns semitones into a playback rate: a shift of 12 gives 2.0, and a shift of 2 gives
        // about 1.122.
        record.rate = std::pow (2.0, shift / 12.0);
    }
    record.shape = shape;
    // One tempo is kept for all FX strips; replaceFxOnTempo compares the transport with it to see
    // whether the placements have gone stale.
    fx.build.fxTempo = rig.transport.tempo();

    std::vector<std::string> refused;
    record.placements = kobu::fx::placeOnSeams (*shape, fx.sheet.song, fx.build.fxTempo, record.rate, &refused);
    kobu::diagLog (strip + " FX is a " + kobu::fx::fxShapeName (shape->shape) + ", "
        + juce::String ((int) record.placements.size()) + " seams"
        + (tonal ? ", tonal (moved to the key)" : ", not tonal (the key leaves it)"));
    const auto& sections = fx.sheet.song.sections;
    for (const auto& placed : record.placements)
    {
        // A placement may name a cell outside the sections, in which case the log line has an
        // empty name.
        const auto name = placed.cell >= 0 && placed.cell < (int) sections.size()
            ? fromStd (sections[(size_t) placed.cell].name)
            : juce::String();
        kobu::diagLog ("build:   FX " + fromStd (placed.text) + juce::String::fromUTF8 (" \xe2\x80\x94 cell ") + name
            + " at beat " + juce::String (placed.startBeat, 2));
    }
    for (const auto& reason : refused)
        kobu::diagLog ("build:   FX skipped " + fromStd (reason));
}

// Turns a strip's placements in one section into notes that count from the start of the cell. With
// fromSectionEnd only the last bar is used: in a section of 4 bars the offset is 12 beats, so a
// placement at beat 13.5 becomes 1.5 and one at beat 8 is left out. A one-bar section has offset 0
// and keeps everything.
std::vector<kobu::Note> PlayersController::fxNotesForSection (int player, int section, bool fromSectionEnd) const
{
    std::vector<kobu::Note> notes;
    const auto& sections = fx.sheet.song.sections;
    if (player < 0 || player >= Players::kPlayers || section < 0 || section >= (int) sections.size())
        return notes;
    // A transition's cell plays the section's last bar only.
    const int bars = sections[(size_t) section].bars;
    const double offset = fromSectionEnd && bars > 1 ? (bars - 1) * 4.0 : 0.0;
    for (const auto& placed : fx.build.fx[(size_t) player].placements)
    {
        if (placed.cell != section)
            continue;
        // The small tolerance keeps a placement meant for the first beat of the last bar when
        // rounding has put it a hair before.
        if (fromSectionEnd && placed.startBeat < offset - 1e-9)
            continue;
        kobu::Note note;
        note.start = placed.startBeat - offset;
        // Notes last at least a quarter of a beat, so a very short placement still gives a usable
        // note.
        note.length = std::max (0.25, placed.lengthBeats);
        note.pitch = 0;
        note.velocity = 0.9f;
        notes.push_back (note);
    }
    return notes;
}

// Writes the FX notes into the grid's stored sessions: each section's cell gets the whole section,
// each transition's cell the last bar of its section. Nothing is sent to the engine from here.
void PlayersController::refreshFxCells()
{
    const auto& song = fx.sheet.song;
    const int row = fx.build.song.row;
    if (song.anchor < 0 || song.sections.empty() || row < 0 || row >= (int) fx.grid.rows.size())
        return;
    // Cells that are unused, or where the player is not running, keep their notes; the column and
    // the player number are checked against the grid and the session before anything is written.
    const auto give = [this] (int r, int c, int player, std::vector<kobu::Note> notes) {
        if (c < 0 || c >= (int) fx.grid.cols.size())
            return;
        auto* cell = fx.grid.cell (r, c);
        if (cell == nullptr || ! cell->used || ! cell->running[(size_t) player]
            || player >= (int) cell->session.players.size())
            return;
        cell->session.players[(size_t) player].notes = std::move (notes);
    };
    for (int position = 0; position < Focus::kRows; ++position)
    {
        if (fx.sheet.roles[(size_t) position] != kFxRole)
            continue;
        const int player = focus.playerOfColumn (position);
        // Sections and columns are matched by index, and the shorter list ends the loop.
        for (int j = 0; j < (int) song.sections.size() && j < (int) fx.build.song.columns.size(); ++j)
            give (row, fx.build.song.columns[(size_t) j], player, fxNotesForSection (player, j, false));
        for (const auto& t : fx.build.song.transitionCells)
            if (t.row >= 0 && t.row < (int) fx.grid.rows.size())
                give (t.row, t.col, player, fxNotesForSection (player, t.section, true));
    }
}

// Placements are in beats, but a sample lasts a fixed time, so a tempo change moves its peak: a 2
// second rise covers 4 beats at 120 and 5 at 150. All measured FX are therefore placed again at
// the new tempo. A placing tempo of 0 or less means no FX has been placed yet.
void PlayersController::replaceFxOnTempo()
{
    const double placedAt = fx.build.fxTempo;
    if (placedAt <= 0.0)
        return;
    const double tempo = rig.transport.tempo();
    // The comparison is with the tempo of the last placing, not of the last call, so a slow drift
    // adds up until it counts. Placed at 120, the FX stay put at 120.04 and are placed again at
    // 120.06.
    if (std::abs (tempo - placedAt) < 0.05)
        return;
    const auto& song = fx.sheet.song;
    if (song.anchor < 0 || song.sections.empty())
        return;

    int strips = 0, placements = 0;
    for (auto& record : fx.build.fx)
    {
        if (! record.shape)
            continue;
        record.placements = kobu::fx::placeOnSeams (*record.shape, song, tempo, record.rate, nullptr);
        ++strips;
        placements += (int) record.placements.size();
    }
    // The tempo is noted even when no strip has a shape, so the same change is not examined again
    // at the next call.
    fx.build.fxTempo = tempo;
    if (strips == 0)
        return;
    refreshFxCells();
    kobu::diagLog ("fx: the tempo moved " + juce::String (placedAt, 2) + " -> " + juce::String (tempo, 2)
        + " bpm: " + juce::String (placements) + " FX notes placed again, each peak still on its one");
}

// ---- a project's players ------------------------------------------------------------------

void PlayersController::takePartRecord (int player, const kobu::SessionData::Player& part)
{
    // Copies one project player into its record without checking the number; apply passes only
    // valid ones.
    const auto p = (size_t) player;
    players[p].notes = part.notes;
    players[p].stripFills = part.fill;
    players[p].manualSlices = part.sliceManual;
    // The seat and the part of it already applied are restored together, because reconcileLoopKey
    // works from the difference between them.
    players[p].loopSeat = part.loopSeat;
    players[p].loopSeatApplied = part.loopSeatApplied;
    players[p].pitchByHand = players[p].keyMoveAside = false;
    auto& w = players[p].writing;
    w.roles = part.roles;
    w.fillRoles = part.fillRoles;
    w.writtenOver = part.writtenOver;
    w.strum = part.strum;
    w.grooveLocked = part.grooveLocked;
    ++w.partGeneration;
    // The family is later used as an index into eight shelves, hence the limit. An instrument
    // outside 0 to 17 becomes -1, which makes instrumentName fall back to the family.
    players[p].stripFamily = std::clamp (part.family, 0, 7);
    players[p].instrument = part.instrument >= 0 && part.instrument <= 17 ? part.instrument : -1;
}

// Loads a project player's sample, with four outcomes: no path gives an empty strip, an absent
// file and an unreadable one are both marked missing with their own captions, and a good file is
// handed to the strip. The strip's mode, markers and pitch are not set here, unlike in loadStrip.
void PlayersController::applySample (int i, const kobu::SessionData::Player& player)
{
    const auto p = (size_t) i;
    auto& state = engine.strip (i);
    const auto path = juce::String::fromUTF8 (player.samplePath.c_str ());
    // juce::File wants an absolute path, so a relative one becomes an empty File, which does not
    // exist, and the strip is shown as missing.
    const juce::File file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File ();
    // A sample still waiting from before would otherwise be pushed by retryPendingLoads into the
    // project just opened.
    players[p].waiting = nullptr;
    players[p].stripSamples = nullptr;
    if (path.isEmpty () || !file.existsAsFile ())
    {
        // The path stays: a drive that is offline today is back tomorrow,
        // and the next save must still name the file.
        players[p].path = path;
        players[p].missing = path.isNotEmpty ();
        players[p].stripNames
            = path.isEmpty () ? juce::String () : "missing: " + kobu::ui::loading::fileNameOf (path);
        state.stemMask.store (player.stems);
        return;
    }

    players[p].path = path;
    auto sample = kobu::sampleAtRate (kobu::loadSampleData (path), rig.deviceRate.load());
    // The mask has to be stored before handStripSample, which reads it to decide whether to ask
    // for stems.
    state.stemMask.store (player.stems);
    if (sample == nullptr)
    {
        // Said in red on the strip; the path stays, so that the next save
        // still names the file and a good file put there loads next time.
        players[p].missing = true;
        players[p].stripNames = kobu::ui::loading::unreadableCaption (path);
        kobu::diagLog ("project: strip " + juce::String (i + 1) + " " + players[p].stripNames);
        return;
    }
    // The label the strip had when the project was saved: the file's display
    // name (a take's with its time), as a load onto the strip names it.
    players[p].missing = false;
    players[p].stripNames = kobu::takeCaption (path);
    handStripSample (i, std::move (sample));
}

void PlayersController::keepOneKeyMaster()
{
    // One key master at most: the first keeps it and follows no one.
    bool masterSeen = false;
    for (auto& record : players)
    {
        auto& w = record.writing;
        if (w.keyMaster && !masterSeen)
        {
            masterSeen = true;
            w.keyLink = false;
        }
        else
            w.keyMaster = false;
    }
}

// Fills in the fields of the session that live in the player records, for as many players as both
// sides have. Values held by the engine's strips, such as pitch and mode, are not written here.
void PlayersController::capture (kobu::SessionData& session) const
{
    for (size_t p = 0; p < session.players.size() && p < (size_t) Players::kPlayers; ++p)
    {
        auto& player = session.players[p];
        player.samplePath = players[p].path.toStdString();
        player.family = players[p].stripFamily;
        player.instrument = players[p].instrument;
        player.notes = players[p].notes;
        player.fill = players[p].stripFills;
        player.sliceManual = players[p].manualSlices;
        player.loopSeat = players[p].loopSeat;
        player.loopSeatApplied = players[p].loopSeatApplied;
        const auto& w = players[p].writing;
        player.roles = w.roles;
        player.fillRoles = w.fillRoles;
        player.writtenOver = w.writtenOver;
        player.arp = w.arp;
        player.strum = w.strum;
        player.grooveLocked = w.grooveLocked;
        player.keyLink = w.keyLink;
        player.keyMaster = w.keyMaster;
        player.cardView = w.cardView;
    }
}

// Applies the engine's part of the session first and then each player's record and sample, the
// order handStripSample depends on when it reads the strip's mode. Players beyond those in the
// session keep their records, apart from partShift and the key master rule.
void PlayersController::apply (const kobu::SessionData& session)
{
    // A note shift from the previous project must not be undone on the parts of this one.
    for (auto& record : players)
        record.partShift = 0;
    auto waiting = engine.applySession (session, rig.transport);
    // Patterns the engine could not take at once join the pending list, where retryPendingPatterns
    // tries them again.
    for (auto& part : waiting)
        pending.push_back (std::move (part));

    const int count = std::min ((int) session.players.size(), (int) Players::kPlayers);
    for (int i = 0; i < count; ++i)
    {
        const auto p = (size_t) i;
        const auto& player = session.players[p];

        takePartRecord (i, player);

        players[p].shownSlices.clear();
        players[p].onsetCache = {};
        players[p].modeBeforeSynth = kobu::ModeLoop;
        players[p].modeBeforeKit = kobu::ModeLoop;
        auto& w = players[p].writing;
        w.cardView = player.cardView;
        w.keyLink = player.keyLink;
        w.keyMaster = player.keyMaster;
        w.arp = player.arp;
        if (player.arp)
            kobu::diagLog ("project: strip " + juce::String (i + 1) + " ARP shape back: "
                           + juce::String::fromUTF8 (kobu::harmony::arpSettingsToText (*player.arp).c_str()));

        // The sample comes after the record and the cleared caches, because handing it over
        // computes the slices from the manual list restored above.
        applySample (i, player);
    }

    // This needs the flags of all players, so it waits until the loop has restored them.
    keepOneKeyMaster();
}
// ---- the strip takes ---------------------------------------------------------------

void PlayersController::setTakeOptions (int row, bool countIn, bool loop, bool overdub)
{
    // The row must be a valid index. The options are read when toggleStripTake arms a take, so a
    // change during a take counts from the next one.
    takeCountIn[(size_t) row] = countIn;
    takeLoop[(size_t) row] = loop;
    takeOverdub[(size_t) row] = overdub;
}

void PlayersController::pollAudioTake()
{
    auto& recorder = rig.takeRecorder;
    if (! recorder.isReady())
        return;
    const int player = recorder.listenChannel();
    const int frames = recorder.takeAudio (takeLeft, takeRight);
    // A take with no frames, or one whose channel is no player, ends here without touching a
    // strip.
    if (frames <= 0 || player < 0 || player >= kPlayers)
        return;
    // The recorder keeps its buffers for the next take: the strip gets copies.
    writeAudioTake (player, takeLeft, takeRight);
}

// Turns recorded audio into the strip's loop. It tries to save a WAV, resets the strip's tempo,
// markers and slices for the new sound, and hands the sample over. A failed save does not stop
// this: the path is then empty and the status line tells the user.
void PlayersController::writeAudioTake (int player, std::vector<float> left, std::vector<float> right)
{
    if (player < 0 || player >= kPlayers)
        return;
    const auto p = (size_t) player;
    const double deviceRate = rig.deviceRate.load();
    // When the device rate is not known the take is labelled 48000, so the sample never carries a
    // rate of 0.
    auto made = std::make_shared<kobu::SampleData> (
        "take", std::string(), std::move (left), std::move (right), (float) (deviceRate > 0.0 ? deviceRate : 48000.0));
    // The time is read once and passed on, so the file and the fallback caption refer to the same
    // moment.
    const auto now = juce::Time::currentTimeMillis();
    juce::String error;
    const auto written = kobu::writeTakeWav (kobu::appDataFolder().getChildFile ("Takes"), *made, error, now);
    const juce::String strip = "take: strip " + juce::String (player + 1);
    juce::String path, caption;
    if (written.isNotEmpty())
    {
        path = written.replaceCharacter ('\\', '/');
        made->path = path.toStdString();
        caption = kobu::takeCaption (path);
        kobu::diagLog (strip + " written to " + juce::File (written).getFileName() + ", " + juce::String (made->frames)
                       + " frames");
    }
    else
    {
        // The strip still gets what was played, as a sample of no file.
        caption = "take " + juce::Time (now).formatted ("%H:%M");
        kobu::diagLog (strip + " NOT written -- " + error);
        status.notice (kobu::takeNotSavedNote (error));
    }

    auto& state = engine.strip (player);
    // The take was played against the transport, so the transport's tempo is its own. bpmManual is
    // cleared because a tempo set by hand belonged to the sample before.
    state.sampleBpm.value.store ((float) transport.tempo());
    state.bpmManual.store (false);
    state.markerL.value.store (0.0f);
    state.markerS.value.store (0.0f);
    state.markerE.value.store (1.0f);
    const auto oldMode = (kobu::PlayMode) state.mode.load();
    state.mode.store (kobu::ModeLoop);
    state.loopLengthBarsX100.store (0);
    players[p].path = path;
    players[p].stripNames = caption;
    players[p].missing = false;
    players[p].manualSlices.clear();
    players[p].shownSlices.clear();
    players[p].onsetCache = {};
    handStripSample (player, std::move (made));
    if (oldMode != kobu::ModeLoop)
        changePlayerMode (player, oldMode, kobu::ModeLoop);
    players[p].loopSeat = players[p].loopSeatApplied = 0;
    reconcileLoopKey (player);
    if (takeLoopArmed)
        state.launchRequest.store (1); // the take plays as a loop at once
    // The button lets go only if its row still shows this player; after a change of screen the
    // same row stands for another one.
    if (takeTarget >= 0 && focus.playerOfColumn (takeTarget) == player)
        takeTarget = -1;
    takeLoopArmed = false;
}

// Starts or ends a take on a row. Pressing the armed row again asks its recorder to stop, and the
// poll methods collect the result later; pressing another row abandons the running take and arms a
// new one.
void PlayersController::toggleStripTake (int row)
{
    if (row < 0 || row >= kRows)
        return;
    const int player = focus.playerOfColumn (row);
    auto& audio = rig.takeRecorder;
    auto& notes = rig.noteRecorder;
    if (takeTarget == row)
    {
        // The button again ends the take: notes at the next bar line, audio
        // at the bar; one still waiting for its bar is dropped.
        if (takesRecordNotes)
            notes.requestStop (transport);
        else
            audio.requestStop (true);
        takeTarget = -1;
        kobu::diagLog ("take: strip " + juce::String (player + 1) + " let go");
        return;
    }
    // One take at a time: any other is abandoned.
    audio.requestReset();
    notes.stop();
    noteTakeState = kobu::NoteRecorder::Idle;

    // A looping sample records audio; every other mode records notes.
    auto& state = engine.strip (player);
    const auto r = (size_t) row;
    takeTarget = row;
    takesRecordNotes = state.mode.load() != kobu::ModeLoop;
    const int lengthX100 = state.loopLengthBarsX100.load();
    // The loop length is in hundredths of a bar and is cut to whole bars: 400 gives 4, 150 gives
    // 1, and anything below 100 gives 0.
    const int bars = lengthX100 >= 100 ? lengthX100 / 100 : 0;
    if (takesRecordNotes)
    {
        // A take is fresh when overdub is off, or when the strip has neither a sequence length nor
        // notes to add to. A fresh take replaces the part.
        const bool fresh = ! takeOverdub[r]
                           || (state.seqLengthBarsX100.load() <= 0 && players[(size_t) player].notes.empty());
        const int64_t start = kobu::noteTakeStart (fresh, state.clipState.load() == 2, state.clipStartBeat.load(), transport);
        notes.arm (transport, player, takeCountIn[r], bars, fresh, start);
        noteTakeState = kobu::NoteRecorder::Armed;
    }
    else
    {
        audio.arm (takeCountIn[r] ? 1 : 2, player, bars);
        takeLoopArmed = takeLoop[r];
        // The loop stops while its new take is recorded.
        state.launchRequest.store (2);
        kobu::StripCommand stop;
        stop.kind = kobu::StripCommand::Stop;
        state.commands.tryPush (stop);
    }
    if (takeCountIn[r])
    {
        // The count-in is heard through the click, so the click is switched on with it.
        rig.click.enabled.store (true);
        port.clickOn();
    }
    kobu::diagLog ("take: strip " + juce::String (player + 1) + " armed for "
                   + (takesRecordNotes ? "notes" : "audio"));
}

// Moves the note recorder along and, once a take is ready, folds it into the strip's part. The
// recorder is processed before its state is read, so a start or an end is acted on in the same
// call.
void PlayersController::pollMidiTake()
{
    auto& recorder = rig.noteRecorder;
    recorder.process (transport);
    const int strip = recorder.strip.load();
    const int state = recorder.state();
    if (state != noteTakeState)
    {
        // The old part is cleared when recording really begins, not when the take is armed, so a
        // take abandoned during its count-in leaves the part untouched.
        if (state == kobu::NoteRecorder::Recording && strip >= 0 && strip < kPlayers && recorder.clearsOnStart())
            setPlayerNotes (strip, {});
        noteTakeState = state;
    }
    followNoteRecorder();
    if (! recorder.isReady())
        return;
    const bool fresh = recorder.clearsOnStart();
    std::vector<kobu::Note> notes;
    if (recorder.takeNotes (notes) <= 0 || strip < 0 || strip >= kPlayers)
        return;
    // A take that replaces the part gives it the take's bars; an overdub
    // keeps the part and folds the new notes into its loop.
    auto& ps = engine.strip (strip);
    // The fold is worked out from the lengths and the part as they are before the lines below
    // change them.
    const auto fold = kobu::noteTakeFold (fresh, ps.loopLengthBarsX100.load(), ps.seqLengthBarsX100.load(),
                                          ps.rollLoopStart(), players[(size_t) strip].notes);
    if (fresh)
    {
        // Both lengths are stored before setPlayerNotes, which builds the pattern from the
        // sequence length it finds.
        ps.seqLengthBarsX100.store (fold.partX100);
        ps.loopStartBarsX100.store (0);
    }
    setPlayerNotes (strip, kobu::foldTake (fold.base, std::move (notes), fold.partBeats(), fold.loopStart));
    if (ps.clipState.load() == 0)
        ps.launchRequest.store (1);
    if (takeTarget >= 0 && focus.playerOfColumn (takeTarget) == strip)
        takeTarget = -1;
    noteTakeState = kobu::NoteRecorder::Idle;
    followNoteRecorder(); // the part holds the take now: the live notes go
    kobu::diagLog ("take: strip " + juce::String (strip + 1) + " notes become its part");
}

// Shows the notes of a running take in the roll. The recorder's change counter ends most calls
// early when nothing was played. When the recorder is neither armed nor recording the list is
// empty, which is how the live notes disappear once a take is over.
void PlayersController::followNoteRecorder()
{
    auto& recorder = rig.noteRecorder;
    const int changes = recorder.changes();
    if (changes == noteTakeChanges)
        return;
    noteTakeChanges = changes;
    const int strip = recorder.strip.load();
    const int state = recorder.state();
    std::vector<kobu::Note> live;
    if ((state == kobu::NoteRecorder::Armed || state == kobu::NoteRecorder::Recording) && strip >= 0
        && strip < kPlayers)
    {
        std::vector<kobu::Note> played;
        recorder.snapshot (transport, played);
        const auto& ps = engine.strip (strip);
        // This is the same fold pollMidiTake uses for the finished take, so the notes do not jump
        // when the take becomes the part.
        const auto fold = kobu::noteTakeFold (recorder.clearsOnStart(), ps.loopLengthBarsX100.load(),
                                              ps.seqLengthBarsX100.load(), ps.rollLoopStart(),
                                              players[(size_t) strip].notes);
        // Shown as the finished take will join the part, without the notes it keeps.
        live = kobu::foldTake (fold.base, std::move (played), fold.partBeats(), fold.loopStart);
        // Relies on foldTake putting the kept notes first: with 6 kept and 2 played, the first 6
        // of 8 are removed and the 2 new ones are shown.
        live.erase (live.begin(), live.begin() + (std::ptrdiff_t) fold.base.size());
    }
    // A change that leaves the visible notes the same, such as a mere change of state, is not
    // passed on to the view.
    if (kobu::sameNotes (live, liveTakeNotes))
        return;
    liveTakeNotes = std::move (live);
    // Only shown: the rolls' parts, undo histories and rings stay as they are.
    port.showTakeNotes (strip, liveTakeNotes);
}
} // namespace kobu::ui
