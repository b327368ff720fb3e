#include "deck/DeckController.h"

#include "common/SharedRoutines.h"
#include "common/TrackFunctions.h"
#include "deck/DeckLengths.h"
#include "deck/DeckPads.h"
#include "deck/StemFace.h"
#include "look/Glyphs.h"
#include "look/Theme.h"
#include "players/KeyMoves.h"
#include "players/StripLoading.h"

#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/StemRouter.h"
#include "kobu/StemWorker.h"
#include "kobu/library/PathTags.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using kobu::DeckStatus;
using Act = kobu::ui::deck::Act;

constexpr int kNoWait = std::numeric_limits<int>::min();
constexpr double kLoopPadPatienceMs = 8000.0;
constexpr int kCueReleaseTicks = 2; ///< the master stops on the tick after this many

juce::String threeDecimals (double v) { return std::isfinite (v) ? juce::String (v, 3) : juce::String ("-"); }
juce::String twoDecimals (double v) { return juce::String (v, 2); }
juce::String barText (int32_t bar) { return bar == DeckStatus::kNoBar ? juce::String ("-") : juce::String (bar); }

/** A loop is engaged while it plays or waits ahead, and while one is armed
    at a stopped deck's start point; one still to be planned is not. */
bool loopEngaged (const DeckStatus& s)
{
    return (s.loopOn && s.waiting != DeckStatus::WaitLoopArmed) || s.waiting == DeckStatus::WaitStoppedLoop;
}

/** The sections and bar count a deck's pads come from: the pass result's
    when it carries an outcome and knows a grid (a RESET fills them from the
    stored analysis), else the strip's own from its load. */
std::pair<const std::vector<kobu::TrackAnalysis::Cue>*, int> sectionsOf (
    const kobu::ui::DeckController::TrackSlot& slot, const std::map<std::string, kobu::ui::TrackPass::Result>& results)
{
    if (const auto found = results.find (slot.path); found != results.end())
    {
        const auto& r = found->second;
        if ((r.kept || r.analysed || r.notAnalysed) && r.hasBpm)
            return { &r.cues, r.barsEnd };
    }
    return { &slot.sections, slot.barCount };
}

/** The stopped deck stands on its cue point: by beats on a grid, else by time. */
bool atTheCue (const DeckStatus& s)
{
    if (std::isfinite (s.startBeat) && std::isfinite (s.cueBeat))
        return std::abs (s.startBeat - s.cueBeat) < 1e-6;
    return std::abs (s.timeSec - s.cueSec) < 1e-4;
}
} // namespace

kobu::ui::DeckController::DeckController (kobu::Rig& r, Players& players, PlayersController& playersCtl,
                                          PassesController& passes, BuildState& b, TagLibrary& lib, const Focus& f,
                                          StatusLine& st, Host& h, Port p)
    : rig (r), engine (r.engine), transport (r.transport), records (players), playersControl (playersCtl),
      passesControl (passes), build (b), library (lib), focus (f), status (st), host (h), port (std::move (p))
{
}

void kobu::ui::DeckController::logDeck (int strip, const juce::String& text)
{
    kobu::diagLog ("deck: strip " + juce::String (strip + 1) + " " + text);
}

void kobu::ui::DeckController::postDeckLaunch (int strip)
{
    auto& slot = trackSlots[(size_t) strip];
    slot.launchPending = ! engine.strip (strip).postDeckCommand (deckSettings[(size_t) strip].launch);
}

void kobu::ui::DeckController::deckAction (int slot, Act act, int value)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    auto& ps = engine.strip (strip);
    const DeckStatus status = ps.readDeckStatus();
    const bool engaged = loopEngaged (status);
    auto& deck = deckSettings[(size_t) strip];
    auto& track = trackSlots[(size_t) strip];
    const auto loopRow = [&] { return kobu::ui::deck::kLoopLengths[(size_t) deck.loopIndex]; };
    const auto jumpBars = [&] {
        const auto& row = kobu::ui::deck::kJumpLengths[(size_t) deck.jumpIndex];
        return row.numerator / row.denominator;
    };

    juce::String text;
    switch (act)
    {
        case Act::Quant:
            deck.launch = (kobu::ui::deck::Launch) std::clamp (value, 0, 2);
            postDeckLaunch (strip);
            text = "QUANT " + kobu::ui::deck::launchLabel (deck.launch);
            break;
        case Act::LoopLength:
            deck.loopIndex = std::clamp (value, 0, 7);
            text = juce::String ("LOOP length ") + loopRow().label;
            if (engaged)
            {
                ps.postDeckLoop (loopRow().bars());
                text << ", the loop resized";
            }
            break;
        case Act::JumpLength:
            deck.jumpIndex = std::clamp (value, 0, 6);
            text = juce::String ("JUMP length ") + kobu::ui::deck::kJumpLengths[(size_t) deck.jumpIndex].label;
            break;
        case Act::Loop:
            if (engaged)
            {
                ps.postDeckLoopExit();
                text = status.waiting == DeckStatus::WaitStoppedLoop ? "LOOP disarmed" : "LOOP exit";
            }
            else
            {
                ps.postDeckLoop (loopRow().bars());
                text = status.playing ? "LOOP in " + juce::String (loopRow().label) + " bars"
                                      : "LOOP armed at the start point, " + juce::String (loopRow().label) + " bars";
            }
            break;
        case Act::LoopHalf:
            if (deck.loopIndex <= 0)
                return;
            --deck.loopIndex;
            if (engaged)
                ps.postDeckLoopHalve();
            text = juce::String ("LOOP 1/2 to ") + loopRow().label;
            break;
        case Act::LoopDouble:
            if (deck.loopIndex >= 7)
                return;
            ++deck.loopIndex;
            if (engaged)
                ps.postDeckLoopDouble();
            text = juce::String ("LOOP x2 to ") + loopRow().label;
            break;
        case Act::JumpBack:
        case Act::JumpForward:
        {
            const int bars = jumpBars();
            const bool back = act == Act::JumpBack;
            ps.postDeckJumpBars (back ? -bars : bars);
            text = "JUMP " + juce::String (back ? "-" : "+") + juce::String (bars) + " bars";
            break;
        }
        case Act::Edit:
            return;
        case Act::CueDown:
            track.cueHeld = true;
            if (status.playing)
                text = "CUE (playing: back to the cue, stopped)";
            else if (! atTheCue (status))
                text = "CUE set here";
            else if (transport.isPlaying())
                text = "CUE held";
            else
            {
                transport.setPlaying (true);
                track.cueStartedMaster = true;
                track.cueReleasedTicks = 0;
                text = "CUE held, the master started for it";
            }
            ps.postDeckCueDown();
            break;
        case Act::CueUp:
            track.cueHeld = false;
            if (value == 1 && status.cueHeld)
            {
                // Let go over the play button: the deck plays on as a started player.
                ps.launchRequest.store (1, std::memory_order_release);
                track.cueStartedMaster = false;
                text = "CUE let go over the play button: plays on";
            }
            else
            {
                ps.postDeckCueUp();
                track.cueReleasedTicks = 0;
                text = "CUE released";
            }
            break;
        default:
            break; // no command; the line is still written
    }

    logDeck (strip, text + " pressed at master beat " + threeDecimals (transport.beatAt (transport.getPosition()))
        + dotSeparator () + "its beat " + threeDecimals (status.beat) + dotSeparator () + "QUANT "
        + kobu::ui::deck::launchLabel (deck.launch));
    pushDeckSettings (strip);
}

void kobu::ui::DeckController::startMasterForHotCue (int strip)
{
    if (transport.isPlaying())
        return;
    transport.setPlaying (true);
    logDeck (strip, "hot cue on a stopped master" + dotSeparator () + "the master started for it");
}

void kobu::ui::DeckController::deckHotCue (int slot, int bar)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    auto& ps = engine.strip (strip);
    const DeckStatus status = ps.readDeckStatus();
    trackSlots[(size_t) strip].waitingLoopBar = kNoWait; // a hot cue replaces a waiting loop pad
    ps.postDeckPadPress (bar);
    if (status.waiting == DeckStatus::WaitBarJump && status.waitingBar == bar)
    {
        logDeck (strip, "hot cue bar " + juce::String (bar) + dotSeparator () + "pressed again: its wait cancelled");
        return;
    }
    startMasterForHotCue (strip);
    logDeck (strip, "hot cue bar " + juce::String (bar) + " pressed in its bar " + barText (status.bar)
        + (status.playing ? juce::String() : dotSeparator () + "stopped: starts from it"));
}

void kobu::ui::DeckController::deckLoopPad (int slot, int bar, double loopBars)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    auto& ps = engine.strip (strip);
    auto& track = trackSlots[(size_t) strip];
    const DeckStatus status = ps.readDeckStatus();
    const bool again = bar == track.waitingLoopBar
        || (status.waiting == DeckStatus::WaitBarJump && status.waitingBar == bar);
    ps.postDeckPadPress (bar);
    if (again && status.playing)
    {
        track.waitingLoopBar = kNoWait;
        logDeck (strip, "loop pad bar " + juce::String (bar) + " pressed again" + dotSeparator ()
            + "its wait and its loop cancelled");
        return;
    }
    startMasterForHotCue (strip);
    const juce::String line = "hot cue bar " + juce::String (bar) + " with its loop of " + twoDecimals (loopBars) + " bars";
    if (status.playing)
    {
        // The loop is laid once the jump has landed in the pad's bar (tickDeck).
        track.waitingLoopBar = bar;
        track.waitingLoopBars = loopBars;
        track.waitingSince = host.nowMs();
        logDeck (strip, line);
        return;
    }
    ps.postDeckLoop (loopBars);
    track.waitingLoopBar = kNoWait;
    logDeck (strip, line + dotSeparator () + "stopped: starts from it, armed");
}

void kobu::ui::DeckController::deckJumpToBar (int slot, int bar)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    auto& ps = engine.strip (strip);
    const DeckStatus status = ps.readDeckStatus();
    ps.postDeckJumpToBar (bar);
    logDeck (strip, "jump to bar " + juce::String (bar) + " pressed in its bar " + barText (status.bar)
        + ", master beat " + threeDecimals (transport.beatAt (transport.getPosition()))
        + (status.playing ? juce::String() : dotSeparator () + "stopped: the start point"));
}

void kobu::ui::DeckController::deckJump (int slot, double seconds)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    engine.strip (strip).postDeckSeek (seconds);
    logDeck (strip, "jump to " + twoDecimals (seconds) + " s");
}

void kobu::ui::DeckController::deckJumpTo (int slot, double seconds)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    // Only the newest time of a scrub matters: a refused one waits for the tick.
    trackSlots[(size_t) strip].pendingSeek = engine.strip (strip).postDeckSeek (seconds) ? -1.0 : seconds;
}

void kobu::ui::DeckController::deckSetCue (int slot, int cueIndex, int bar, double loopBars)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers || cueIndex < 0 || cueIndex > 7)
        return;
    const std::string key = trackKeyOf (strip);
    const juce::String cue = "cue " + juce::String (cueIndex + 1);
    if (key.empty())
    {
        // Nowhere to keep it: say so rather than let the cue vanish.
        const juce::String text = cue + " before the song was keyed: not kept";
        logDeck (strip, text);
        status.notice ("Strip " + juce::String (strip + 1) + " " + text);
        return;
    }
    const bool withLoop = loopBars > 0.0;
    auto& user = trackUserFor (key);
    const auto i = (size_t) cueIndex;
    if (bar < 0)
    {
        user.cues[i] = -1;
        user.cueLoops[i] = 0.0;
    }
    else
    {
        user.cues[i] = bar;
        user.cueLoops[i] = withLoop ? std::min (loopBars, 32.0) : 0.0;
    }
    keepTrackUser (key);
    logDeck (strip, cue + (bar < 0 ? juce::String (" cleared") : " set on bar " + juce::String (bar))
        + (withLoop ? " with a loop of " + twoDecimals (loopBars) + " bars" : juce::String()) + ", kept");
    refreshTrackFaces();
}

void kobu::ui::DeckController::pushDeckSettings (int strip)
{
    if (strip < 0 || strip >= Players::kPlayers || ! focus.isShown (strip))
        return;
    const auto& deck = deckSettings[(size_t) strip];
    const int row = strip % Focus::kRows;
    port.showSettings (row, deck.launch, deck.loopIndex, deck.jumpIndex);
    if (focus.editChannel == row)
        port.showSettings (kEditWindow, deck.launch, deck.loopIndex, deck.jumpIndex);
}

void kobu::ui::DeckController::pushCuesToDeck (int strip)
{
    if (strip < 0 || strip >= Players::kPlayers || ! focus.isShown (strip))
        return;
    // The musician's own cues of the strip's track over its analysis's
    // sections, as the cue pads show them.
    kobu::ui::deck::Cues cues {};
    const auto& track = trackSlots[(size_t) strip];
    kobu::ui::TrackFaceState face;
    const std::string key = trackKeyOf (strip);
    if (! key.empty())
    {
        const auto& user = trackUserFor (key);
        const auto sections = sectionsOf (track, passesControl.trackResults ());
        const auto pads = kobu::ui::deck::cuePads (*sections.first, user, sections.second);
        for (size_t i = 0; i < cues.size(); ++i)
        {
            cues[i].bar = pads[i].bar;
            cues[i].sameAs = pads[i].link;
            cues[i].userSet = pads[i].mine;
            cues[i].loopBars = pads[i].loopBars;
            cues[i].start = pads[i].isStart;
            face.spans[i] = pads[i].span;
        }
        face.edited = user.bpm.has_value() || user.firstDownbeatSec.has_value();
    }
    const int row = strip % Focus::kRows;
    port.showCues (row, cues);

    // The row's track face shows the deck's track, its grid and its pads.
    face.sample = track.deckTrack;
    face.fallbackTempo = transport.tempo();
    face.tempo = track.deckBpm;
    face.firstBeat = track.deckFirst;
    face.gridKnown = track.deckBpm > 0.0;
    const auto result = passesControl.trackResults ().find (track.path);
    const bool outcome = result != passesControl.trackResults ().end()
                         && (result->second.kept || result->second.analysed || result->second.notAnalysed);
    face.reading = track.deckBpm <= 0.0 && ! outcome && ! track.hasStoredGrid;
    if (face.gridKnown)
        face.cues = cues;
    else
        face.spans = {}, face.edited = false;
    port.showFace (row, face, engine.strip (strip));
    if (focus.editChannel != row)
        return;
    // The edit window's face and deck controls show the same deck.
    port.showFace (kEditWindow, face, engine.strip (strip));
    port.showCues (kEditWindow, cues);
}

void kobu::ui::DeckController::tickDeck (int strip)
{
    if (strip < 0 || strip >= Players::kPlayers)
        return;
    auto& ps = engine.strip (strip);
    auto& track = trackSlots[(size_t) strip];
    if (track.pendingSeek >= 0.0 && ps.postDeckSeek (track.pendingSeek))
        track.pendingSeek = -1.0;
    if (track.launchPending)
        postDeckLaunch (strip);

    const DeckStatus status = ps.readDeckStatus();
    if (! transport.isPlaying())
        track.cueStartedMaster = false;
    else if (track.cueStartedMaster && ! track.cueHeld && ! status.cueHeld && ! status.playing
             && ++track.cueReleasedTicks > kCueReleaseTicks)
    {
        transport.setPlaying (false);
        track.cueStartedMaster = false;
        logDeck (strip, "CUE let go" + dotSeparator () + "the master stopped again");
    }

    if (track.waitingLoopBar != kNoWait)
    {
        if (host.nowMs () - track.waitingSince > kLoopPadPatienceMs || !status.playing)
            track.waitingLoopBar = kNoWait; // given up without a word
        else if (status.waiting != DeckStatus::WaitBarJump && status.bar == track.waitingLoopBar
            && ps.postDeckLoop (track.waitingLoopBars))
        {
            logDeck (strip,
                "landed in bar " + juce::String (track.waitingLoopBar) + dotSeparator () + "its loop of "
                    + twoDecimals (track.waitingLoopBars) + " bars on");
            track.waitingLoopBar = kNoWait;
        }
    }

    // The CUE point: brought back from the track's record once after a load,
    // and once the deck has settled, every change of it kept there.
    const std::string key = trackKeyOf (strip);
    if (key.empty () || !(track.deckBpm > 0.0) || !status.loaded)
        return;
    auto& user = trackUserFor (key);
    const auto loopText = [] (double bars)
    { return bars > 0.0 ? " with a loop of " + twoDecimals (bars) + " bars" : juce::String (); };
    if (!track.cueSynced)
    {
        if (user.cueBeat && !ps.postDeckRestoreCue (*user.cueBeat, user.cueLoopBars))
            return;
        track.cueSynced = true;
        track.cueSyncTicks = 0;
        if (user.cueBeat)
            logDeck (
                strip, "CUE back on beat " + threeDecimals (*user.cueBeat) + loopText (user.cueLoopBars));
        return;
    }
    if (track.cueSyncTicks < kCueSettleTicks)
    {
        ++track.cueSyncTicks;
        return;
    }
    if (!status.cueSet || !std::isfinite (status.cueBeat))
        return;
    const double loopBars = status.cueLoopBars > 0.0 ? status.cueLoopBars : 0.0;
    if (user.cueBeat && std::abs (*user.cueBeat - status.cueBeat) < 1e-6
        && std::abs (user.cueLoopBars - loopBars) < 1e-6)
        return;
    user.cueBeat = status.cueBeat;
    user.cueLoopBars = loopBars;
    keepTrackUser (key);
    logDeck (strip,
        "CUE kept on beat " + threeDecimals (status.cueBeat) + " (bar "
            + twoDecimals (status.cueBeat * 0.25 + 1.0) + ")" + loopText (loopBars));
}

kobu::tracks::TrackUser& kobu::ui::DeckController::trackUserFor (const std::string& key)
{
    auto found = trackUsers.find (key);
    if (found != trackUsers.end())
        return found->second;
    return trackUsers.emplace (key, tracks().loadUser (key)).first->second;
}

kobu::tracks::TrackUser* kobu::ui::DeckController::cachedTrackUser (const std::string& key)
{
    const auto user = trackUsers.find (key);
    return user != trackUsers.end() ? &user->second : nullptr;
}

kobu::tracks::TrackStore& kobu::ui::DeckController::tracks()
{
    if (trackStore == nullptr)
        trackStore = std::make_unique<kobu::tracks::TrackStore> (kobu::tracks::tracksFolder());
    return *trackStore;
}

void kobu::ui::DeckController::keepTrackUser (const std::string& key)
{
    const auto found = trackUsers.find (key);
    if (found == trackUsers.end())
        return;
    if (! tracks().saveUser (key, found->second))
        kobu::diagLog ("track: could not keep the player's grid and cues for " + juce::String (key));
}

// ---- track decks and stems ---------------------------------------------------------------

namespace
{
/** The grid as the deck lines write it. */
juce::String gridText (double bpm, double first, const char* none)
{
    return bpm > 0.0 ? twoDecimals (bpm) + " BPM, the 1 at " + threeDecimals (first) + " s"
                     : juce::String (none);
}

/** Whether a grid differs from the one the deck was sent; a NaN always does. */
bool gridDiffers (double bpm, double first, double sentBpm, double sentFirst)
{
    return !(bpm == sentBpm) || !(first == sentFirst);
}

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

kobu::library::SampleTags kobu::ui::DeckController::trackTagsOf (const std::string& path) const
{
    if (const auto* row = library.find (path))
        return *row;
    return kobu::library::tagsFromPath (path);
}

kobu::ui::DeckController::TrackChoice kobu::ui::DeckController::trackChoice (int strip)
{
    if (strip < 0 || strip >= Players::kPlayers)
        return {};
    const auto s = (size_t)strip;
    auto& slot = trackSlots[s];
    const auto& sample = records[s].stripSamples;
    if (sample == nullptr || records[s].path.isEmpty ())
    {
        slot.sampleSeen = nullptr;
        return {};
    }

    if (sample.get () != slot.sampleSeen)
    {
        slot.sampleSeen = sample.get ();
        slot.path = kobu::toForwardSlashes (records[s].path);
        const double seconds = sample->sampleRate > 0.0f ? (double)sample->frames / sample->sampleRate : 0.0;
        slot.defaultAsTrack
            = kobu::library::longAndNotSurelyLoop (seconds, trackTagsOf (records[s].path.toStdString ()).kind);
        slot.userPlayAs = 0;
        slot.hasStoredGrid = false;
        slot.storedBpm = slot.storedFirst = 0.0;
        slot.key.clear ();
        slot.sections.clear ();
        slot.barCount = 0;
        slot.analysedFirst = 0.0;
        slot.modeSaved = false;
        // The index is anyone's to edit: only a key of the content-key form
        // ever names a file.
        if (const auto row = tracks ().findRow (slot.path); row && kobu::isContentKey (row->key))
        {
            slot.key = row->key;
            slot.userPlayAs = trackUserFor (slot.key).playAs;
            if (const auto effective = tracks ().loadEffective (slot.key))
            {
                const bool tempo = effective->bpm > 0.0;
                slot.storedBpm = tempo ? effective->bpm : 0.0;
                slot.storedFirst = tempo ? effective->firstDownbeatSec : 0.0;
                slot.hasStoredGrid = true;
                slot.sections = effective->cues;
                slot.barCount = effective->firstBar + (int)effective->bars.size ();
            }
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
        choice.asTrack = slot.userPlayAs != 0 ? slot.userPlayAs == 1 : slot.defaultAsTrack;
        stored ();
        return choice;
    }
    const auto& r = result->second;
    choice.asTrack = r.isTrack;
    if (r.hasBpm)
    {
        choice.bpm = r.bpm;
        choice.firstSec = r.firstDownbeatSec;
    }
    else if (!r.kept && !r.analysed)
        stored ();
    return choice;
}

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

void kobu::ui::DeckController::setPlayAs (int slot, bool asTrack)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers || records[(size_t)strip].stripSamples == nullptr
        || records[(size_t)strip].path.isEmpty ())
        return;
    const auto path = kobu::toForwardSlashes (records[(size_t)strip].path);
    const int playAs = asTrack ? 1 : 2;
    auto& result = passesControl.trackResults ()[path];
    result.path = path;
    result.isTrack = asTrack;
    result.playAs = playAs;
    if (const auto key = trackKeyOf (strip); !key.empty ())
        trackUserFor (key).playAs = playAs; // saved with the record's next save
    passesControl.queueTrackJob (path, playAs, true);

    if (const auto* row = library.find (records[(size_t)strip].path.toStdString ()))
    {
        auto copy = *row;
        copy.playAs = { playAs, 1.0f, kobu::library::TagSource::user };
        passesControl.queueLibraryRow (std::move (copy));
        passesControl.flushLibraryRows ();
    }
    logTrack (strip,
        "play " + kobu::ui::loading::fileNameOf (records[(size_t)strip].path) + " as a "
            + (asTrack ? "track" : "sample"));
}

void kobu::ui::DeckController::playAsSample (int slot)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers)
        return;
    setPlayAs (slot, false);
    auto& track = trackSlots[(size_t)strip];
    auto& state = engine.strip (strip);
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

void kobu::ui::DeckController::refreshDeck (int row)
{
    if (row < 0 || row >= Focus::kRows)
        return;
    port.refreshControls (row);
    if (focus.editChannel == row)
        port.refreshControls (kEditWindow);
}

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

        if (choice.asTrack && track.deckTrack != sample)
        {
            const auto mode = state.mode.load ();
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
            if (!kobu::pushTrackLoad (state.deck.trackRing, sample, choice.bpm, choice.firstSec, 0, 0.0))
                continue;
            if (stems != nullptr)
            {
                if (track.deckTrack != nullptr)
                    stems->releaseStrip (strip);
                stems->prefetch (strip, state, sample);
            }
            track.stemCues.fill (-2);
            postDeckLaunch (strip);
            track.deckTrack = sample;
            track.deckBpm = choice.bpm;
            track.deckFirst = choice.firstSec;
            track.cueSynced = false;
            track.cueSyncTicks = 0;
            track.pendingSeek = -1.0;
            track.waitingLoopBar = kNoWait;
            if (track.stemFlagWanted)
            {
                const int mask = state.stemMask.load () & 15;
                state.isSidechainSource.store (mask != 0 && mask != 15 && (mask & 1) != 0);
                track.stemFlagWanted = false;
            }
            logDeck (strip,
                "loads " + kobu::ui::loading::fileNameOf (records[s].path) + dotSeparator ()
                    + gridText (choice.bpm, choice.firstSec, "no grid yet"));
        }
        else if (!choice.asTrack && track.deckTrack != nullptr)
        {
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

void kobu::ui::DeckController::setTrackGrid (int slot, std::optional<double> bpm, std::optional<double> firstSec)
{
    const int strip = focus.playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= Players::kPlayers || records[(size_t)strip].stripSamples == nullptr)
        return;
    const std::string key = trackKeyOf (strip);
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
        const double ref = result.kept || result.analysed ? result.autoFirstDownbeatSec : track.analysedFirst;
        const double tempo = bpm ? *bpm : track.deckBpm > 0.0 ? track.deckBpm : transport.tempo ();
        const double first = firstSec ? *firstSec : track.deckBpm > 0.0 ? track.deckFirst : ref;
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
        user.bpm.reset ();
        user.firstDownbeatSec.reset ();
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
        frames.fill (-1);
        const std::string key = trackKeyOf (strip);
        if (track.deckBpm > 0.0 && !key.empty ())
        {
            const auto sections = sectionsOf (track, passesControl.trackResults ());
            const auto pads = kobu::ui::deck::cuePads (*sections.first, trackUserFor (key), sections.second);
            for (size_t i = 0; i < pads.size (); ++i)
                if (pads[i].bar >= 0)
                {
                    const double seconds = pads[i].bar * 4.0 * 60.0 / track.deckBpm + track.deckFirst;
                    frames[i]
                        = (int32_t)std::clamp (seconds * track.deckTrack->sampleRate, -1.0, 2147483647.0);
                }
        }
        if (frames == track.stemCues && set.get () == track.stemCueSet)
            continue;
        for (size_t i = 0; i < frames.size (); ++i)
            set->hints[2 + i] = frames[i];
        track.stemCues = frames;
        track.stemCueSet = set.get ();
    }
}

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
    kobu::diagLog ("stems: strip " + juce::String (strip + 1) + " plays " + stemNames (mask)
        + (stems == nullptr ? " (no separator here)" : ""));
}

kobu::ui::StemState kobu::ui::DeckController::stemPickerState (int strip)
{
    kobu::ui::StemState state;
    auto* stems = rig.stemRouter ();
    if (stems == nullptr || strip < 0 || strip >= Players::kPlayers)
        return state;
    const auto& player = engine.strip (strip);
    state.available = true;
    state.mask = player.stemMask.load () & 15;
    state.soundingMask = std::max (0, (int)player.stemPlayState.load ());
    state.memoryFull = stems->isWaiting (strip);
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

void kobu::ui::DeckController::refreshStemFace ()
{
    auto* stems = rig.stemRouter ();
    for (int row = 0; row < Focus::kRows; ++row)
    {
        const int strip = focus.screen * Focus::kRows + row;
        const auto state = stemPickerState (strip);
        stemStates[(size_t)strip] = state;
        port.showStems (row, state);

        uint64_t key = 0;
        const void* set = nullptr;
        kobu::ui::deck::PeakSource ghost;
        auto audible = kobu::ui::stemface::peaksFor (
            stems, strip, engine.strip (strip), records[(size_t)strip].stripSamples, key, set, ghost);
        port.showStemPeaks (row, std::move (audible), key, set, std::move (ghost));

        int blockFrames = 0;
        auto bits = kobu::ui::stemface::readyBlocks (stems, strip, engine.strip (strip), blockFrames);
        if (focus.editChannel != row)
        {
            port.showReadyBlocks (row, std::move (bits), blockFrames);
            continue;
        }
        port.showReadyBlocks (row, bits, blockFrames);

        // The edit window shows the same strip: its deck controls, stem face and overview.
        port.showStems (kEditWindow, state);
        uint64_t windowKey = 0;
        const void* windowSet = nullptr;
        kobu::ui::deck::PeakSource windowGhost;
        auto windowAudible = kobu::ui::stemface::peaksFor (
            stems, strip, engine.strip (strip), records[(size_t)strip].stripSamples, windowKey, windowSet, windowGhost);
        port.showStemPeaks (kEditWindow, std::move (windowAudible), windowKey, windowSet, std::move (windowGhost));
        port.showReadyBlocks (kEditWindow, std::move (bits), blockFrames);
    }
}

// ---- the DJ key -----------------------------------------------------------------------

namespace
{
juce::String stripText (int strip) { return "key: strip " + juce::String (strip + 1) + kobu::ui::dotSeparator (); }

juce::String onOff (bool on) { return on ? "on" : "off"; }
} // namespace

juce::String kobu::ui::DeckController::keyText (int root, bool minor)
{
    if (root < 0 || root > 11)
        return "-";
    return kobu::harmony::keyLabel (root, minor);
}

juce::String kobu::ui::DeckController::pitchText (float pitch)
{
    const auto text = juce::String (pitch, 2);
    return pitch >= 0.0f ? "+" + text : text;
}

std::pair<int, bool> kobu::ui::DeckController::barKey () const
{
    const int scale = port.bar.scale();
    return { ((port.bar.key() % 12) + 12) % 12, scale != 1 && scale != 4 };
}

int kobu::ui::DeckController::linkShift (int trackRoot, bool trackMinor, int barRoot, bool barMinor) noexcept
{
    // Relative minors compared: a major key sits three semitones above its own.
    const auto relative = [] (int x, bool minor) { return (((x % 12) + 12) % 12 - (minor ? 0 : 3) + 15) % 12; };
    int d = relative (barRoot, barMinor) - relative (trackRoot, trackMinor);
    if (d >= 7)
        d -= 12;
    if (d < -5)
        d += 12;
    return d;
}

kobu::ui::DeckController::PlayerKey kobu::ui::DeckController::playerKey (int strip)
{
    PlayerKey k;
    if (strip < 0 || strip >= Players::kPlayers || trackSlots[(size_t) strip].deckTrack == nullptr)
        return k;
    const auto& slot = trackSlots[(size_t) strip];
    // A finished analysis that found no key answers "none" (above 11), not "not yet".
    const auto keyOf = [] (int tonic) { return tonic >= 0 && tonic <= 11 ? tonic : 12; };
    if (auto it = passesControl.trackResults ().find (slot.path); it != passesControl.trackResults ().end ())
    {
        const auto& r = it->second;
        if (r.kept || r.analysed || r.notAnalysed)
        {
            k.root = keyOf (r.keyTonic);
            k.minor = r.keyMinor;
            k.mode = r.keyMinor ? 0 : 1;
            k.noKey = k.root > 11;
            return k;
        }
    }
    auto& cache = keyCaches[(size_t) strip];
    const void* sample = records[(size_t) strip].stripSamples.get ();
    if (cache.sample != sample)
    {
        cache = {};
        cache.sample = sample;
        if (! slot.key.empty ())
            if (auto analysis = tracks ().loadAnalysis (slot.key))
            {
                cache.root = keyOf (analysis->key.tonic);
                cache.minor = analysis->key.minor;
                cache.mode = analysis->key.minor ? 0 : 1;
                cache.known = true;
            }
    }
    if (! cache.known)
    {
        k.pending = true;
        return k;
    }
    k.root = cache.root;
    k.minor = cache.minor;
    k.mode = cache.mode;
    k.noKey = k.root > 11;
    return k;
}

void kobu::ui::DeckController::resolveKeyLinks ()
{
    int master = -1;
    for (int i = 0; i < Players::kPlayers && master < 0; ++i)
        if (records[(size_t) i].writing.keyMaster)
            master = i;

    if (port.bar.autoOn() && master >= 0 && trackSlots[(size_t) master].deckTrack != nullptr)
    {
        const auto k = playerKey (master);
        if (k.root >= 0 && k.root <= 11)
        {
            const long shift = std::lround (engine.strip (master).pitchSemitones.value.load ());
            const int sounding = (int) (((k.root + shift) % 12 + 12) % 12);
            const auto [barRoot, barMinor] = barKey ();
            if (sounding != barRoot || k.minor != barMinor)
            {
                const auto scale = k.minor == barMinor ? port.bar.scaleName()
                                                       : juce::String (k.minor ? "minor" : "major");
                port.bar.show (sounding, scale);
                port.retuneToKey (barRoot, sounding);
                kobu::diagLog ("key: AUTO" + dotSeparator () + "strip " + juce::String (master + 1) + " leads ("
                    + keyText (k.root, k.minor) + " " + kobu::ui::octaveText ((int) shift) + ")" + dotSeparator ()
                    + "the bar's key " + kobu::harmony::keyLabel (sounding, k.minor) + " " + scale);
            }
        }
    }

    for (int strip = 0; strip < Players::kPlayers; ++strip)
    {
        if (trackSlots[(size_t) strip].deckTrack == nullptr)
            continue;
        const auto k = playerKey (strip);
        if (k.root < 0 || k.root > 11)
            continue;
        auto& logged = songKeys[(size_t) strip];
        if (logged.root != k.root || logged.minor != k.minor)
        {
            logged = k;
            kobu::diagLog (stripText (strip) + "the song's key " + keyText (k.root, k.minor));
        }
        const auto& w = records[(size_t) strip].writing;
        if (! w.keyLink || w.keyMaster)
            continue;
        const auto [barRoot, barMinor] = barKey ();
        const int s = linkShift (k.root, k.minor, barRoot, barMinor);
        const float pitch = engine.strip (strip).pitchSemitones.value.load ();
        if (s == (int) std::lround (pitch))
            continue;
        const float moved = pitch - (float) std::round (pitch) + (float) s;
        setDeckPitch (strip, moved);
        kobu::diagLog (stripText (strip) + "LINK " + keyText (k.root, k.minor) + " to "
            + kobu::harmony::keyLabel (barRoot, barMinor) + " " + kobu::ui::octaveText (s) + dotSeparator ()
            + "PITCH " + pitchText (moved));
    }
    refreshKeyCells ();
}

kobu::ui::KeyState kobu::ui::DeckController::keyCellState (int strip)
{
    kobu::ui::KeyState cell;
    if (strip < 0 || strip >= Players::kPlayers || trackSlots[(size_t) strip].deckTrack == nullptr)
        return cell;
    const auto k = playerKey (strip);
    const auto& w = records[(size_t) strip].writing;
    cell.key = k.root >= 0 && k.root <= 11 ? k.root : -1;
    cell.minor = k.minor;
    cell.noKey = k.noKey;
    cell.shift = (int) std::lround (engine.strip (strip).pitchSemitones.value.load ());
    cell.linked = w.keyLink;
    cell.master = w.keyMaster;
    cell.autoOn = w.keyMaster && port.bar.autoOn();
    return cell;
}

void kobu::ui::DeckController::refreshKeyCells ()
{
    const auto slotColour = [] (int strip) { return theme::stripHues[(size_t) (strip % 8)]; };
    for (int row = 0; row < Focus::kRows; ++row)
    {
        const int strip = focus.playerOfColumn (row);
        port.showKey (row, keyCellState (strip), slotColour (strip));
    }
    if (focus.editChannel >= 0)
    {
        const int strip = focus.playerOfColumn (focus.editChannel);
        port.showKey (kEditWindow, keyCellState (strip), slotColour (strip));
    }
    int master = -1;
    for (int i = 0; i < Players::kPlayers && master < 0; ++i)
        if (records[(size_t) i].writing.keyMaster)
            master = i;
    const bool shown = master >= 0 && trackSlots[(size_t) master].deckTrack != nullptr;
    const int track = shown ? master + 1 : 0;
    const auto colour = master >= 0 ? slotColour (master) : juce::Colour();
    if (track != autoLampTrack || colour != autoLampColour)
    {
        autoLampTrack = track;
        autoLampColour = colour;
        port.bar.setAutoTrack (track, colour);
    }
}

void kobu::ui::DeckController::pitchMovedByHand (int strip)
{
    if (strip < 0 || strip >= Players::kPlayers || trackSlots[(size_t) strip].deckTrack == nullptr)
        return;
    auto& w = records[(size_t) strip].writing;
    if (! w.keyLink || w.keyMaster)
        return;
    const auto k = playerKey (strip);
    if (k.root < 0 || k.root > 11)
        return;
    const auto [barRoot, barMinor] = barKey ();
    const int s = linkShift (k.root, k.minor, barRoot, barMinor);
    const float pitch = engine.strip (strip).pitchSemitones.value.load ();
    if ((int) std::lround (pitch) == s)
        return;
    w.keyLink = false;
    kobu::diagLog (stripText (strip) + "PITCH by hand " + pitchText (pitch) + " crossed the linked "
        + kobu::ui::octaveText (s) + dotSeparator () + "LINK off");
}

void kobu::ui::DeckController::keyAutoChanged (bool on)
{
    int master = -1;
    for (int i = 0; i < Players::kPlayers && master < 0; ++i)
        if (records[(size_t) i].writing.keyMaster)
            master = i;
    kobu::diagLog ("key: AUTO " + onOff (on) + dotSeparator ()
        + (master >= 0 ? "strip " + juce::String (master + 1) + " is MASTER" : juce::String ("no MASTER")));
    resolveKeyLinks ();
}

void kobu::ui::DeckController::setKeyLink (int strip, bool on)
{
    if (strip < 0 || strip >= Players::kPlayers)
        return;
    auto& w = records[(size_t)strip].writing;
    if ((on && w.keyMaster) || w.keyLink == on)
        return;
    w.keyLink = on;
    // Unlinked, only the fine part of the pitch stays.
    if (!on && trackSlots[(size_t)strip].deckTrack != nullptr)
    {
        const float pitch = engine.strip (strip).pitchSemitones.value.load ();
        setDeckPitch (strip, pitch - std::round (pitch));
    }
    auto line = stripText (strip) + "LINK " + onOff (on);
    if (on)
        if (const auto k = playerKey (strip); k.root < 0 || k.root > 11)
            line << dotSeparator () << "waits for the key";
    kobu::diagLog (line);
    resolveKeyLinks ();
}

void kobu::ui::DeckController::setKeyMaster (int strip, bool on)
{
    if (strip < 0 || strip >= Players::kPlayers)
        return;
    int was = -1;
    for (int i = 0; i < Players::kPlayers && was < 0; ++i)
        if (records[(size_t)i].writing.keyMaster)
            was = i;
    auto line = stripText (strip) + "MASTER " + onOff (on);
    if (on)
    {
        for (auto& record : records)
            record.writing.keyMaster = false;
        records[(size_t)strip].writing.keyLink = false;
        records[(size_t)strip].writing.keyMaster = true;
        if (was >= 0 && was != strip)
            line << dotSeparator () << "strip " << (was + 1) << " unmarked";
        if (! port.bar.autoOn())
            port.bar.setAuto (true);
    }
    else
        records[(size_t)strip].writing.keyMaster = false;
    line << dotSeparator () << "AUTO " << onOff (port.bar.autoOn());
    kobu::diagLog (line);
    resolveKeyLinks ();
}

void kobu::ui::DeckController::setKeyByHand (int strip, int semitones)
{
    if (strip < 0 || strip >= Players::kPlayers || trackSlots[(size_t)strip].deckTrack == nullptr)
        return;
    auto& w = records[(size_t)strip].writing;
    const bool wasLinked = w.keyLink;
    w.keyLink = false;
    setDeckPitch (strip, (float)semitones);
    kobu::diagLog (stripText (strip) + "KEY by hand " + kobu::ui::octaveText (semitones)
        + (wasLinked ? dotSeparator () + "LINK off" : juce::String ()));
    resolveKeyLinks ();
}

void kobu::ui::DeckController::setDeckPitch (int strip, float pitch)
{
    auto& value = engine.strip (strip).pitchSemitones.value;
    playersControl.logKeyPitch ("DJ KEY (LINK / KEY)", strip, value.load (), pitch, -2);
    value.store (pitch);
    // A master key move still on its way would put the old PITCH back when it
    // lands: the new one becomes part of it.
    if (build.masterPitchOverride && build.keyPitchesSet)
    {
        build.keyPitches[(size_t)strip] = pitch;
        kobu::ui::building::scheduleKeyPitches (engine, build.refusedMove, build.pendingRetuneBar, build.keyPitches);
    }
    if (focus.isShown (strip))
    {
        port.refreshControls (strip % Focus::kRows);
        if (focus.editChannel == strip % Focus::kRows)
            port.refreshControls (kEditWindow);
    }
}

void kobu::ui::DeckController::capture (SessionData& session) const
{
    for (size_t p = 0; p < session.players.size() && p < (size_t) Players::kPlayers; ++p)
    {
        auto& player = session.players[p];
        const auto& deck = deckSettings[p];
        player.deckLaunch = deck.launch;
        player.deckLoop = deck.loopIndex;
        player.deckJump = deck.jumpIndex;
    }
}

void kobu::ui::DeckController::apply (const SessionData& session)
{
    const int count = std::min ((int) session.players.size(), (int) Players::kPlayers);
    for (int i = 0; i < count; ++i)
    {
        const auto& player = session.players[(size_t) i];
        auto& deck = deckSettings[(size_t) i];
        deck.launch = (kobu::ui::deck::Launch) std::clamp (player.deckLaunch, 0, 2);
        deck.loopIndex = std::clamp (player.deckLoop, 0, 7);
        deck.jumpIndex = std::clamp (player.deckJump, 0, 6);
        postDeckLaunch (i);
        pushCuesToDeck (i);
    }
}
