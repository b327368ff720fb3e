#include "deck/DeckController.h"
#include "deck/DeckControllerParts.h"

#include "deck/DeckLengths.h"
#include "deck/DeckPads.h"
#include "look/Glyphs.h"

#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using namespace kobu::ui::deckcontrol;
using kobu::DeckStatus;
using Act = kobu::ui::deck::Act;

constexpr double kLoopPadPatienceMs = 8000.0;
constexpr int kCueReleaseTicks = 2; ///< the master stops on the tick after this many

juce::String barText (int32_t bar) { return bar == DeckStatus::kNoBar ? juce::String ("-") : juce::String (bar); }

/** A loop is engaged while it plays or waits ahead, and while one is armed
    at a stopped deck's start point; one still to be planned is not. */
bool loopEngaged (const DeckStatus& s)
{
    return (s.loopOn && s.waiting != DeckStatus::WaitLoopArmed) || s.waiting == DeckStatus::WaitStoppedLoop;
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
