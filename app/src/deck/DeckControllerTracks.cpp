// The decks' controller: whether a strip's file plays as a track and on
// which grid, its deck loaded, regridded and unloaded, the grid edit, the
// cue pads the stems listen ahead at and the stems a strip plays.

#include "deck/DeckController.h"
#include "deck/DeckControllerParts.h"

#include "common/SharedRoutines.h"
#include "common/TrackFunctions.h"
#include "deck/DeckPads.h"
#include "deck/StemFace.h"
#include "look/Glyphs.h"
#include "players/StripLoading.h"

#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/StemWorker.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/PathTags.h"

#include <algorithm>
#include <array>

using namespace kobu::ui::deckcontrol;

// ---- track decks and stems ---------------------------------------------------------------

namespace
{
/** The grid as the deck lines write it. */
juce::String gridText (double bpm, double first, const char* none)
{
    // The test for a positive tempo also sends a NaN to the "none" text, because a NaN compares
    // false.
    return bpm > 0.0 ? twoDecimals (bpm) + " BPM, the 1 at " + threeDecimals (first) + " s"
                     : juce::String (none);
}

/** Whether a grid differs from the one the deck was sent; a NaN always does. */
bool gridDiffers (double bpm, double first, double sentBpm, double sentFirst)
{
    // The comparison is exact, so the smallest edit is sent, while a deck without a grid, 0
    // against 0, is left alone.
    return !(bpm == sentBpm) || !(first == sentFirst);
}

// Both an empty and a full mask read "ALL". Otherwise the bits are named from the lowest up: 5
// gives "DRUMS+VOCALS".
juce::String stemNames (int mask)
{
    mask &= 15;
    if (mask == 0 || mask == 15)
        return "ALL";
    static const char* const names[] = { "DRUMS", "BASS", "VOCALS", "MUSIC" };
    juce::StringArray chosen;
    for (int k = 0; k < 4; ++k)
        if (mask & (1 << k))
            chosen.add (names[k]);
    return chosen.joinIntoString ("+");
}
} // namespace

void kobu::ui::DeckController::logTrack (int strip, const juce::String& text)
{
    kobu::diagLog ("track: strip " + juce::String (strip + 1) + dotSeparator () + text);
}

// The library's row wins, because it can carry the user's own tags. For a file that the library
// doesn't know, the tags are derived from its path.
kobu::library::SampleTags kobu::ui::DeckController::trackTagsOf (const std::string& path) const
{
    if (const auto* row = library.find (path))
        return *row;
    return kobu::library::tagsFromPath (path);
}

// Decides whether a strip plays as a track and on which grid. The first half refills the track
// slot when another sample has come in, and the second half weighs the pass result against what
// was stored. It has to run before anything reads the slot's path or key, and syncDecks runs it
// for each strip.
kobu::ui::DeckController::TrackChoice kobu::ui::DeckController::trackChoice (int strip)
{
    if (strip < 0 || strip >= Players::kPlayers)
        return {};
    const auto s = (size_t)strip;
    auto& slot = trackSlots[s];
    const auto& sample = records[s].stripSamples;
    if (sample == nullptr || records[s].path.isEmpty ())
    {
        // Forgotten, so that the same sample coming back later is read as a new load.
        slot.sampleSeen = nullptr;
        return {};
    }

    // Compared by pointer, so the tracks store is read once per load and not at each sync.
    if (sample.get () != slot.sampleSeen)
    {
        slot.sampleSeen = sample.get ();
        slot.path = kobu::toForwardSlashes (records[s].path);
        // A sample without a rate counts as 0 s long, which avoids a division by zero.
        const double seconds = sample->sampleRate > 0.0f ? (double)sample->frames / sample->sampleRate : 0.0;
        slot.defaultAsTrack
            = kobu::library::longAndNotSurelyLoop (seconds, trackTagsOf (records[s].path.toStdString ()).kind);
        // 0 means that the user has not chosen, 1 is a track and 2 a sample. This and the fields
        // below are cleared first, because a file without a row in the store would otherwise keep
        // the previous file's grid and key.
        slot.userPlayAs = 0;
        slot.hasStoredGrid = false;
        slot.storedBpm = slot.storedFirst = 0.0;
        slot.key.clear ();
        slot.sections.clear ();
        slot.barCount = 0;
        slot.analysedFirst = 0.0;
        // The saved mode belonged to the previous file and must not be restored for this one.
        slot.modeSaved = false;
        // The index is anyone's to edit: only a key of the content-key form
        // ever names a file.
        if (const auto row = tracks ().findRow (slot.path); row && kobu::isContentKey (row->key))
        {
            slot.key = row->key;
            slot.userPlayAs = trackUserFor (slot.key).playAs;
            if (const auto effective = tracks ().loadEffective (slot.key))
            {
                // Without a tempo the first beat has no meaning either, so both are set to 0. The
                // grid still counts as stored: the answer "no tempo" is known.
                const bool tempo = effective->bpm > 0.0;
                slot.storedBpm = tempo ? effective->bpm : 0.0;
                slot.storedFirst = tempo ? effective->firstDownbeatSec : 0.0;
                slot.hasStoredGrid = true;
                slot.sections = effective->cues;
                // The bar number just past the last one: a first bar of 1 with 100 bars gives 101.
                slot.barCount = effective->firstBar + (int)effective->bars.size ();
            }
            // The first beat as measured, apart from the effective one above. setTrackGrid uses it
            // as the reference that an edit may not drift away from.
            if (const auto measured = tracks ().loadAnalysis (slot.key))
                slot.analysedFirst = measured->firstDownbeatSec;
        }
    }

    TrackChoice choice;
    const auto stored = [&]
    {
        if (slot.hasStoredGrid)
        {
            choice.bpm = slot.storedBpm;
            choice.firstSec = slot.storedFirst;
        }
    };
    const auto result = passesControl.trackResults ().find (slot.path);
    if (result == passesControl.trackResults ().end ())
    {
        // No pass result yet: the user's stored choice decides, and without one the guess from
        // length and tags.
        choice.asTrack = slot.userPlayAs != 0 ? slot.userPlayAs == 1 : slot.defaultAsTrack;
        stored ();
        return choice;
    }
    const auto& r = result->second;
    choice.asTrack = r.isTrack;
    // A result's own tempo wins. If it was kept or analysed and has no tempo, the choice stays
    // without a grid; the stored grid is used just when the result has neither outcome.
    if (r.hasBpm)
    {
        choice.bpm = r.bpm;
        choice.firstSec = r.firstDownbeatSec;
    }
    else if (!r.kept && !r.analysed)
        stored ();
    return choice;
}

// Answers 1 for a track, 0 for a sample and -1 when the row has no file. It takes a row of the
// shown screen, not a strip, and works from the records and pass results, so it leaves the track
// slot as it is.
int kobu::ui::DeckController::playsAsTrack (int slot) const
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return -1;
    const auto& sample = records[(size_t)strip].stripSamples;
    if (sample == nullptr || records[(size_t)strip].path.isEmpty ())
        return -1;
    const auto path = kobu::toForwardSlashes (records[(size_t)strip].path);
    if (const auto found = passesControl.trackResults ().find (path); found != passesControl.trackResults ().end ())
        return found->second.isTrack ? 1 : 0;
    const double seconds = sample->sampleRate > 0.0f ? (double)sample->frames / sample->sampleRate : 0.0;
    return kobu::library::longAndNotSurelyLoop (
               seconds, trackTagsOf (records[(size_t)strip].path.toStdString ()).kind)
        ? 1
        : 0;
}

// Records the user's choice in the pass result, the song's user record, the queued job and the
// library row. The deck is not touched here: the next syncDecks sees the changed result and loads
// or unloads.
void kobu::ui::DeckController::setPlayAs (int slot, bool asTrack)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers || records[(size_t)strip].stripSamples == nullptr
        || records[(size_t)strip].path.isEmpty ())
        return;
    const auto path = kobu::toForwardSlashes (records[(size_t)strip].path);
    // 0 is kept for "not chosen", so a sample is written as 2.
    const int playAs = asTrack ? 1 : 2;
    // Creates the entry if there is none. It may then have no outcome yet, which is why
    // trackChoice and playerKey check for one before they use its grid or key.
    auto& result = passesControl.trackResults ()[path];
    result.path = path;
    result.isTrack = asTrack;
    result.playAs = playAs;
    if (const auto key = trackKeyOf (strip); !key.empty ())
        trackUserFor (key).playAs = playAs; // saved with the record's next save
    passesControl.queueTrackJob (path, playAs, true);

    if (const auto* row = library.find (records[(size_t)strip].path.toStdString ()))
    {
        // The library hands out its row as const, so the change is made on a copy that is queued
        // and flushed at once.
        auto copy = *row;
        copy.playAs = { playAs, 1.0f, kobu::library::TagSource::user };
        passesControl.queueLibraryRow (std::move (copy));
        passesControl.flushLibraryRows ();
    }
    logTrack (strip,
        "play " + kobu::ui::loading::fileNameOf (records[(size_t)strip].path) + " as a "
            + (asTrack ? "track" : "sample"));
}

// Makes the row a sample and gives back the play mode that syncDecks replaced when it loaded the
// track. The choice has to be made before the sync, which then ejects the deck.
void kobu::ui::DeckController::playAsSample (int slot)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    setPlayAs (slot, false);
    auto& track = trackSlots[(size_t)strip];
    auto& state = engine.strip (strip);
    // Restored just while the strip is still in LOOP: another mode means that it was changed
    // since, and that later choice stands.
    if (track.modeSaved && state.mode.load () == kobu::ModeLoop)
    {
        state.mode.store (track.savedMode);
        playersControl.changePlayerMode (strip, kobu::ModeLoop, track.savedMode);
        playersControl.refreshSlices (strip);
    }
    track.modeSaved = false;
    syncDecks ();
    if (focus.isShown (strip))
        port.refreshControls (strip % Focus::kRows);
}

// Takes a row of the shown screen, unlike the methods that take a strip, and ignores anything
// outside it.
void kobu::ui::DeckController::refreshDeck (int row)
{
    if (row < 0 || row >= Focus::kRows)
        return;
    port.refreshControls (row);
    if (focus.editChannel == row)
        port.refreshControls (kEditWindow);
}

// Makes each deck match trackChoice: it loads, ejects or sends a new grid, then ticks the loaded
// decks and refreshes the rows on screen. What was sent is remembered in deckTrack, deckBpm and
// deckFirst. These are written after the deck has taken the message, so a refused one is simply
// tried again at the next sync.
void kobu::ui::DeckController::syncDecks ()
{
    auto* stems = rig.stemRouter ();
    for (int strip = 0; strip < Players::kPlayers; ++strip)
    {
        const auto s = (size_t)strip;
        auto& track = trackSlots[s];
        auto& state = engine.strip (strip);
        const auto choice = trackChoice (strip);
        const auto& sample = records[s].stripSamples;

        // The comparison with the sample also catches another song on a strip that already has a
        // track, which is then loaded over it.
        if (choice.asTrack && track.deckTrack != sample)
        {
            const auto mode = state.mode.load ();
            // One shot and slice give way to LOOP while a track is on the deck. If the load below
            // is refused, the next try finds LOOP already set and skips this, so the saved mode is
            // not overwritten.
            if (mode == kobu::ModeOneShot || mode == kobu::ModeSlice)
            {
                track.savedMode = (kobu::PlayMode)mode;
                track.modeSaved = true;
                state.mode.store (kobu::ModeLoop);
                playersControl.changePlayerMode (strip, (kobu::PlayMode)mode, kobu::ModeLoop);
                playersControl.refreshSlices (strip);
                if (focus.isShown (strip))
                    port.refreshControls (strip % Focus::kRows);
            }
            // On a refusal deckTrack keeps its old value, so the next sync comes back to this
            // branch.
            if (!kobu::pushTrackLoad (state.deck.trackRing, sample, choice.bpm, choice.firstSec, 0, 0.0))
                continue;
            if (stems != nullptr)
            {
                // The stems of the song before are let go before those of the new one are asked
                // for.
                if (track.deckTrack != nullptr)
                    stems->releaseStrip (strip);
                stems->prefetch (strip, state, sample);
            }
            // -2 is no place that refreshTrackFaces can work out, as its lowest is -1. The first
            // comparison therefore differs and the new cue places are written.
            track.stemCues.fill (-2);
            postDeckLaunch (strip);
            track.deckTrack = sample;
            track.deckBpm = choice.bpm;
            track.deckFirst = choice.firstSec;
            track.cueSynced = false;
            // From here on, whatever the previous track was still waiting for is dropped, so that
            // no seek or loop meant for it reaches the new one.
            track.cueSyncTicks = 0;
            track.pendingSeek = -1.0;
            track.waitingLoopBar = kNoWait;
            if (track.stemFlagWanted)
            {
                const int mask = state.stemMask.load () & 15;
                // The strip feeds the sidechain when a part of the stems plays and the drums are
                // among them: mask 5 does, while 0 and 15, the full sound, do not.
                state.isSidechainSource.store (mask != 0 && mask != 15 && (mask & 1) != 0);
                track.stemFlagWanted = false;
            }
            logDeck (strip,
                "loads " + kobu::ui::loading::fileNameOf (records[s].path) + dotSeparator ()
                    + gridText (choice.bpm, choice.firstSec, "no grid yet"));
        }
        else if (!choice.asTrack && track.deckTrack != nullptr)
        {
            // If the deck does not take the eject, the slot still holds the track and the next
            // sync tries again.
            if (!state.postDeckEject ())
                continue;
            if (stems != nullptr)
                stems->releaseStrip (strip);
            track.deckTrack = nullptr;
            track.deckBpm = track.deckFirst = 0.0;
            track.cueSynced = false;
            if (focus.isShown (strip))
            {
                // The faces let go of the track.
                kobu::ui::TrackFaceState empty;
                // An empty deck state with the transport's tempo replaces the last picture of the
                // track, on the row and also in the edit window if it shows that row.
                kobu::ui::deck::initDeckState (empty);
                empty.fallbackTempo = transport.tempo ();
                port.showFace (strip % Focus::kRows, empty, state);
                if (focus.editChannel == strip % Focus::kRows)
                    port.showFace (kEditWindow, empty, state);
            }
            logDeck (strip, "unloads" + dotSeparator () + "plays as a sample");
        }
        else if (choice.asTrack && gridDiffers (choice.bpm, choice.firstSec, track.deckBpm, track.deckFirst))
        {
            // Same song, other grid: just the grid is sent, so the track is not loaded again. A
            // tempo of 0 takes the grid away and is logged as "removed".
            if (!state.postDeckSetGrid (choice.bpm, choice.firstSec))
                continue;
            track.deckBpm = choice.bpm;
            track.deckFirst = choice.firstSec;
            logDeck (strip, "grid " + gridText (choice.bpm, choice.firstSec, "removed"));
        }
    }
    for (int strip = 0; strip < Players::kPlayers; ++strip)
        if (engine.strip (strip).deck.hasTrack.load (std::memory_order_acquire))
            tickDeck (strip);

    // The rows on screen: a track's title and artist in the header, TRACK in
    // the mode list with the deck's tempo, and the face or the waveform.
    for (int row = 0; row < Focus::kRows; ++row)
    {
        // Rows map to strips through the shown screen: row 5 of screen 2 is strip 21.
        const int strip = focus.screen * Focus::kRows + row;
        const auto& track = trackSlots[(size_t)strip];
        const bool hasTrack = track.deckTrack != nullptr;
        if (hasTrack)
        {
            const auto [title, artist] = kobu::titleArtistFromFileName (
                kobu::ui::loading::fileNameOf (records[(size_t)strip].path).toStdString ());
            port.showTrackTexts (row, juce::String::fromUTF8 (title.c_str ()), juce::String::fromUTF8 (artist.c_str ()));
        }
        port.showTrackMode (row, hasTrack, hasTrack ? track.deckBpm : 0.0);
    }
    refreshTrackFaces ();
}

// Sets the tempo, the first beat or both by hand; with neither given it resets the grid to the
// analysis. The edit goes into the user record and into the pass result, and the sync at the end
// sends it to the deck without waiting for the queued job.
void kobu::ui::DeckController::setTrackGrid (int slot, std::optional<double> bpm, std::optional<double> firstSec)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers || records[(size_t)strip].stripSamples == nullptr)
        return;
    const std::string key = trackKeyOf (strip);
    // The user record is filed under the song's key, so without one there is nowhere to keep the
    // edit.
    if (key.empty ())
    {
        logTrack (strip, "GRID before the song was keyed: not kept");
        return;
    }
    auto& track = trackSlots[(size_t)strip];
    auto& user = trackUserFor (key);
    const auto path = kobu::toForwardSlashes (records[(size_t)strip].path);
    if (passesControl.trackResults ().count (path) == 0)
    {
        // A result made here starts from what the strip plays now, so the
        // edit never turns a playing track back into a sample.
        const bool asTrack = trackChoice (strip).asTrack;
        // Made after trackChoice was asked, because trackChoice trusts any entry it finds and
        // would read the blank one.
        auto& fresh = passesControl.trackResults ()[path];
        fresh.isTrack = asTrack;
        fresh.playAs = user.playAs;
    }
    auto& result = passesControl.trackResults ()[path];
    result.path = path;
    result.key = key;

    juce::String text;
    if (bpm || firstSec)
    {
        // The measured first beat, from the result when it was kept or analysed, else from the
        // stored analysis.
        const double ref = result.kept || result.analysed ? result.autoFirstDownbeatSec : track.analysedFirst;
        // A value that was not given comes from the grid on the deck. On a deck without a grid the
        // tempo is the transport's and the first beat is the reference.
        const double tempo = bpm ? *bpm : track.deckBpm > 0.0 ? track.deckBpm : transport.tempo ();
        const double first = firstSec ? *firstSec : track.deckBpm > 0.0 ? track.deckFirst : ref;
        // Four beats of 60 / tempo seconds, so 2 s at 120 BPM. With the reference at 0.5 s and a
        // first beat set at 5.3 s, the distance is 2.4 bars; two whole bars come off and 1.3 s is
        // kept. The bar lines stay where they were set.
        const double barLength = 240.0 / tempo;
        // Whole bars only, so the first beat stays within half a bar of the reference.
        const double moved = first - std::round ((first - ref) / barLength) * barLength;
        user.bpm = tempo;
        user.firstDownbeatSec = moved;
        result.hasBpm = true;
        result.bpm = tempo;
        result.firstDownbeatSec = moved;
        text = "GRID " + juce::String (tempo, 3) + " BPM, the 1 at " + juce::String (moved, 4) + " s";
    }
    else
    {
        // Emptied and not set to zero: an empty value means that there is no edit.
        user.bpm.reset ();
        user.firstDownbeatSec.reset ();
        // The result gets the measured grid, sections and bar count back. Without a stored
        // analysis it keeps the values it had.
        if (const auto stored = tracks ().loadAnalysis (key))
        {
            result.hasBpm = stored->bpm > 0.0;
            result.bpm = stored->bpm;
            result.firstDownbeatSec = stored->firstDownbeatSec;
            result.cues = stored->cues;
            result.barsEnd = stored->firstBar + (int)stored->bars.size ();
        }
        text = "GRID reset";
    }
    keepTrackUser (key);
    passesControl.queueTrackJob (path, 0, false);
    logTrack (strip, text);
    syncDecks ();
}

// Opens the grid edit for a row of the shown screen. The edit window is brought to that row first
// unless it is already there, and the faces are refreshed before the edit opens, so that it starts
// from the deck's current state.
void kobu::ui::DeckController::editTrackGrid (int slot)
{
    if (slot < 0 || slot >= Focus::kRows)
        return;
    if (focus.editChannel != slot)
    {
        port.openEditWindow (slot);
        port.showSampleView ();
    }
    refreshTrackFaces ();
    port.openGridEdit ();
}

// The key from the pass result goes before the one found at load, since a new song may get its key
// from the pass. It is empty until one of them knows it, and callers take that as "not keyed yet".
// The path it searches by is the one that trackChoice noted.
std::string kobu::ui::DeckController::trackKeyOf (int strip) const
{
    if (strip < 0 || strip >= Players::kPlayers)
        return {};
    const auto& track = trackSlots[(size_t)strip];
    if (const auto found = passesControl.trackResults ().find (track.path);
        !track.path.empty () && found != passesControl.trackResults ().end () && !found->second.key.empty ())
        return found->second.key;
    return track.key;
}

// Pushes settings and cues to the rows whose deck has a track, and tells the stems where their cue
// pads are.
void kobu::ui::DeckController::refreshTrackFaces ()
{
    auto* stems = rig.stemRouter ();
    for (int row = 0; row < Focus::kRows; ++row)
    {
        const int strip = focus.screen * Focus::kRows + row;
        auto& track = trackSlots[(size_t)strip];
        // The window's track mode follows the deck; a LOOP player entering it leaves the roll.
        if (focus.editChannel == row)
            port.showTrackMode (kEditWindow, track.deckTrack != nullptr, track.deckBpm);
        if (engine.strip (strip).deck.hasTrack.load (std::memory_order_acquire))
        {
            pushDeckSettings (strip);
            pushCuesToDeck (strip);
        }
        if (track.deckTrack == nullptr || stems == nullptr)
            continue;
        const auto set = stems->stemsFor (strip);
        if (set == nullptr)
            continue;

        // The stems listen ahead at the cue pads: each pad's place in frames.
        std::array<int32_t, 8> frames;
        // -1 stands for a pad without a place, and without a grid or a key all eight stay that
        // way.
        frames.fill (-1);
        const std::string key = trackKeyOf (strip);
        if (track.deckBpm > 0.0 && !key.empty ())
        {
            const auto sections = sectionsOf (track, passesControl.trackResults ());
            const auto pads = kobu::ui::deck::cuePads (*sections.first, trackUserFor (key), sections.second);
            for (size_t i = 0; i < pads.size (); ++i)
                if (pads[i].bar >= 0)
                {
                    // The place of a bar's first beat: at 120 BPM with the 1 at 0.5 s, bar 16 lies
                    // at 32.5 s, which is frame 1433250 at 44100 Hz. The clamp keeps the product
                    // within 32 bits before the cast, and a place well before the start becomes
                    // -1, the same as no pad.
                    const double seconds = pads[i].bar * 4.0 * 60.0 / track.deckBpm + track.deckFirst;
                    frames[i]
                        = (int32_t)std::clamp (seconds * track.deckTrack->sampleRate, -1.0, 2147483647.0);
                }
        }
        // The set is compared as well as the places: a new set for the same song has not been
        // given them yet.
        if (frames == track.stemCues && set.get () == track.stemCueSet)
            continue;
        for (size_t i = 0; i < frames.size (); ++i)
            set->hints[2 + i] = frames[i];
        track.stemCues = frames;
        track.stemCueSet = set.get ();
    }
}

// Chooses the stems a strip plays, as four bits. The router takes the change when there is one, a
// sample is loaded and the mask is not 0; in the other cases the mask is just stored on the strip.
void kobu::ui::DeckController::setStems (int strip, int mask)
{
    if (strip < 0 || strip >= Players::kPlayers)
        return;
    mask &= 15;
    auto& state = engine.strip (strip);
    auto* stems = rig.stemRouter ();
    const auto& sample = records[(size_t)strip].stripSamples;
    if (stems != nullptr && sample != nullptr && mask != 0)
        stems->setStemMask (strip, state, sample, mask, state.mode.load () == kobu::ModeLoop);
    else
        state.stemMask.store (mask);
    // Mask 0 is logged as "ALL", like 15. The line is written without a router too, and says so.
    kobu::diagLog ("stems: strip " + juce::String (strip + 1) + " plays " + stemNames (mask)
        + (stems == nullptr ? " (no separator here)" : ""));
}

// Collects what the stem picker shows. Without a separator, or for a strip out of range, the
// default state comes back, with available left unset.
kobu::ui::StemState kobu::ui::DeckController::stemPickerState (int strip)
{
    kobu::ui::StemState state;
    auto* stems = rig.stemRouter ();
    if (stems == nullptr || strip < 0 || strip >= Players::kPlayers)
        return state;
    const auto& player = engine.strip (strip);
    state.available = true;
    state.mask = player.stemMask.load () & 15;
    // A negative play state means no mask to show and is given as 0.
    state.soundingMask = std::max (0, (int)player.stemPlayState.load ());
    state.memoryFull = stems->isWaiting (strip);
    // With mask 0 no stems are in use, so the chunk counts and the failure flag keep their
    // defaults.
    if (state.mask != 0)
    {
        if (const auto set = stems->stemsFor (strip))
        {
            state.totalChunks = set->chunkCount;
            state.readyChunks = set->readyChunks.load ();
            state.failed = set->failed.load ();
        }
        state.preparing = stems->worker != nullptr && stems->worker->phaseNow () == 1;
    }
    return state;
}

// Shows the stems' state, peaks and ready blocks on each row of the screen, and once more in the
// edit window for the row it shows. The state is also kept for each strip shown.
void kobu::ui::DeckController::refreshStemFace ()
{
    auto* stems = rig.stemRouter ();
    for (int row = 0; row < Focus::kRows; ++row)
    {
        const int strip = focus.screen * Focus::kRows + row;
        const auto state = stemPickerState (strip);
        stemStates[(size_t)strip] = state;
        // Each view is handed sources of its own, which fill its own caches.
        const auto showPeaks = [&] (int view)
        {
            uint64_t key = 0;
            const void* set = nullptr;
            kobu::ui::deck::PeakSource ghost;
            // key, set and ghost are filled by this call, so they must be handed to the view after
            // it.
            auto audible = kobu::ui::stemface::peaksFor (
                stems, strip, engine.strip (strip), records[(size_t)strip].stripSamples, key, set, ghost);
            port.showStemPeaks (view, std::move (audible), key, set, std::move (ghost));
        };
        port.showStems (row, state);
        showPeaks (row);

        int blockFrames = 0;
        auto bits = kobu::ui::stemface::readyBlocks (stems, strip, engine.strip (strip), blockFrames);
        if (focus.editChannel != row)
        {
            // The last use of the bits on this path, so they are moved. When the edit window shows
            // the row too, the row gets a copy and the window the original.
            port.showReadyBlocks (row, std::move (bits), blockFrames);
            continue;
        }
        port.showReadyBlocks (row, bits, blockFrames);

        // The edit window shows the same strip: its deck controls, stem face and overview.
        port.showStems (kEditWindow, state);
        showPeaks (kEditWindow);
        port.showReadyBlocks (kEditWindow, std::move (bits), blockFrames);
    }
}
