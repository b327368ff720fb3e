// What the main component does with a deck's presses: the strip's deck
// settings, one deck command per action, a log line per action, the master
// transport started and stopped for CUE and hot cues, cue pads written into
// the track's user record, and the waits a full command ring or a loop pad
// leaves behind for the next tick.

#include "shell/MainComponent.h"

#include "deck/DeckLengths.h"

#include "kobu/DeckMailbox.h"
#include "kobu/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using kobu::DeckStatus;
using Act = kobu::ui::DeckControls::Act;

// The lowest int, so that no ordinary bar number, zero or a small negative one included, can be
// taken for no wait.
constexpr int kNoWait = std::numeric_limits<int>::min();
constexpr double kLoopPadPatienceMs = 8000.0;
constexpr int kCueReleaseTicks = 2; ///< the master stops on the tick after this many

const juce::String& dot()
{
    static const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    return separator;
}

juce::String threeDecimals (double v) { return std::isfinite (v) ? juce::String (v, 3) : juce::String ("-"); }
juce::String twoDecimals (double v) { return juce::String (v, 2); }
juce::String barText (int32_t bar) { return bar == DeckStatus::kNoBar ? juce::String ("-") : juce::String (bar); }

/** A loop is engaged while it plays or waits ahead, and while one is armed
    at a stopped deck's start point; one still to be planned is not. */
bool loopEngaged (const DeckStatus& s)
{
    // loopOn alone is not enough: with WaitLoopArmed the loop is still to be planned and does not
    // count, while a stopped deck's armed loop counts even with loopOn false. deckAction uses the
    // answer to choose between laying and leaving a loop, and to decide whether a new length is
    // sent to the deck.
    return (s.loopOn && s.waiting != DeckStatus::WaitLoopArmed) || s.waiting == DeckStatus::WaitStoppedLoop;
}

/** The stopped deck stands on its cue point: by beats on a grid, else by time. */
bool atTheCue (const DeckStatus& s)
{
    // Beats decide only when both are finite; if either is missing, the times are compared to a
    // tenth of a millisecond instead.
    if (std::isfinite (s.startBeat) && std::isfinite (s.cueBeat))
        return std::abs (s.startBeat - s.cueBeat) < 1e-6;
    return std::abs (s.timeSec - s.cueSec) < 1e-4;
}
} // namespace

void MainComponent::logDeck (int strip, const juce::String& text)
{
    kobu::diagLog ("deck: strip " + juce::String (strip + 1) + " " + text);
}

// A command refused by a full ring leaves launchPending set, and tickDeck calls this again until
// one is taken. The value is read from deckSettings on each try, so a choice changed in the
// meantime goes out in its newest form.
void MainComponent::postDeckLaunch (int strip)
{
    auto& slot = trackSlots[(size_t) strip];
    slot.launchPending = ! engine.strip (strip).postDeckCommand (deckSettings[(size_t) strip].launch);
}

// Changes the stored settings, posts the matching command and logs one line. The status is read
// once, before anything is posted, so the branches and the log describe the deck as it was when
// pressed.
void MainComponent::deckAction (int slot, Act act, int value)
{
    const int strip = playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= kPlayers)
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
            // The index moves even without a loop, ready for the next one. An engaged loop is sent
            // a relative halving and not the row's length, which matters when a loop pad laid it:
            // that loop has its own length and leaves loopIndex alone.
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
            // While this is set tickDeck leaves the master running. Of the four cases below just
            // the last one touches the transport: a stopped deck, on its cue, with the master
            // stopped.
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
                // Records that the master runs on behalf of this button, so that tickDeck may stop
                // it after the release; a master that was already running does not get this mark
                // here.
                track.cueStartedMaster = true;
                track.cueReleasedTicks = 0;
                text = "CUE held, the master started for it";
            }
            // Sent in all four cases: the texts above only foretell from the status what the deck
            // will do with it.
            ps.postDeckCueDown();
            break;
        case Act::CueUp:
            track.cueHeld = false;
            // Both are needed: the button let go over play, and the deck itself reporting CUE as
            // held. If the deck has not reported it yet, this is handled as an ordinary release.
            if (value == 1 && status.cueHeld)
            {
                // Let go over the play button: the deck plays on as a started player.
                ps.launchRequest.store (1, std::memory_order_release);
                // Gives up the claim on the master; otherwise tickDeck could stop it in the ticks
                // before the deck is reported as playing.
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
        + dot() + "its beat " + threeDecimals (status.beat) + dot() + "QUANT "
        + kobu::ui::deck::launchLabel (deck.launch));
    pushDeckSettings (strip);
}

// Unlike CUE this does not set cueStartedMaster, so a master started by a pad keeps running after
// it.
void MainComponent::startMasterForHotCue (int strip)
{
    if (transport.isPlaying())
        return;
    transport.setPlaying (true);
    logDeck (strip, "hot cue on a stopped master" + dot() + "the master started for it");
}

void MainComponent::deckHotCue (int slot, int bar)
{
    const int strip = playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= kPlayers)
        return;
    auto& ps = engine.strip (strip);
    // Read before the press is posted, as the wait the press itself causes could otherwise look
    // like an earlier one on the same bar, and a first press would be logged as a cancel.
    const DeckStatus status = ps.readDeckStatus();
    trackSlots[(size_t) strip].waitingLoopBar = kNoWait; // a hot cue replaces a waiting loop pad
    ps.postDeckPadPress (bar);
    if (status.waiting == DeckStatus::WaitBarJump && status.waitingBar == bar)
    {
        logDeck (strip, "hot cue bar " + juce::String (bar) + dot() + "pressed again: its wait cancelled");
        return;
    }
    startMasterForHotCue (strip);
    logDeck (strip, "hot cue bar " + juce::String (bar) + " pressed in its bar " + barText (status.bar)
        + (status.playing ? juce::String() : dot() + "stopped: starts from it"));
}

void MainComponent::deckLoopPad (int slot, int bar, double loopBars)
{
    const int strip = playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= kPlayers)
        return;
    auto& ps = engine.strip (strip);
    auto& track = trackSlots[(size_t) strip];
    const DeckStatus status = ps.readDeckStatus();
    // waitingLoopBar keeps the bar until the loop is laid, even after the jump has landed; the
    // deck's own wait also covers a plain hot cue pressed on the same bar. On a stopped deck a
    // repeat cancels nothing here, and the loop is armed afresh.
    const bool again = bar == track.waitingLoopBar
        || (status.waiting == DeckStatus::WaitBarJump && status.waitingBar == bar);
    ps.postDeckPadPress (bar);
    if (again && status.playing)
    {
        track.waitingLoopBar = kNoWait;
        logDeck (strip, "loop pad bar " + juce::String (bar) + " pressed again" + dot()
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
        track.waitingSince = millisecondCounter();
        logDeck (strip, line);
        return;
    }
    // A stopped deck has no landing to wait for, so the loop follows the pad press at once; an
    // older wait is dropped so that tickDeck lays no second loop.
    ps.postDeckLoop (loopBars);
    track.waitingLoopBar = kNoWait;
    logDeck (strip, line + dot() + "stopped: starts from it, armed");
}

void MainComponent::deckJumpToBar (int slot, int bar)
{
    const int strip = playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= kPlayers)
        return;
    auto& ps = engine.strip (strip);
    const DeckStatus status = ps.readDeckStatus();
    ps.postDeckJumpToBar (bar);
    logDeck (strip, "jump to bar " + juce::String (bar) + " pressed in its bar " + barText (status.bar)
        + ", master beat " + threeDecimals (transport.beatAt (transport.getPosition()))
        + (status.playing ? juce::String() : dot() + "stopped: the start point"));
}

void MainComponent::deckJump (int slot, double seconds)
{
    const int strip = playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= kPlayers)
        return;
    engine.strip (strip).postDeckSeek (seconds);
    logDeck (strip, "jump to " + twoDecimals (seconds) + " s");
}

void MainComponent::deckJumpTo (int slot, double seconds)
{
    const int strip = playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= kPlayers)
        return;
    // Only the newest time of a scrub matters: a refused one waits for the tick.
    trackSlots[(size_t) strip].pendingSeek = engine.strip (strip).postDeckSeek (seconds) ? -1.0 : seconds;
}

void MainComponent::deckSetCue (int slot, int cueIndex, int bar, double loopBars)
{
    const int strip = playerOfColumn (slot);
    if (slot < 0 || strip < 0 || strip >= kPlayers || cueIndex < 0 || cueIndex > 7)
        return;
    const std::string key = trackKeyOf (strip);
    const juce::String cue = "cue " + juce::String (cueIndex + 1);
    if (key.empty())
    {
        // Nowhere to keep it: say so rather than let the cue vanish.
        const juce::String text = cue + " before the song was keyed: not kept";
        logDeck (strip, text);
        noteNotice ("Strip " + juce::String (strip + 1) + " " + text);
        return;
    }
    const bool withLoop = loopBars > 0.0;
    auto& user = trackUserFor (key);
    const auto i = (size_t) cueIndex;
    // A negative bar clears the cue: -1 is stored and its loop length goes too, so none is left
    // behind without a cue.
    if (bar < 0)
    {
        user.cues[i] = -1;
        user.cueLoops[i] = 0.0;
    }
    else
    {
        user.cues[i] = bar;
        // No more than 32 bars are stored: 4 stays 4, 64 becomes 32, and 0 or less means a cue
        // without a loop.
        user.cueLoops[i] = withLoop ? std::min (loopBars, 32.0) : 0.0;
    }
    keepTrackUser (key);
    logDeck (strip, cue + (bar < 0 ? juce::String (" cleared") : " set on bar " + juce::String (bar))
        + (withLoop ? " with a loop of " + twoDecimals (loopBars) + " bars" : juce::String()) + ", kept");
    refreshTrackFaces();
}

void MainComponent::pushDeckSettings (int strip)
{
    if (strip < 0 || strip >= kPlayers || ! isShown (strip))
        return;
    const auto& deck = deckSettings[(size_t) strip];
    strips[(size_t) (strip % kRows)]->deckControls().setSettings (deck.launch, deck.loopIndex, deck.jumpIndex);
    if (editWindow != nullptr && editChannel == strip % kRows)
        editWindow->deckControls().setSettings (deck.launch, deck.loopIndex, deck.jumpIndex);
}

void MainComponent::tickDeck (int strip)
{
    if (strip < 0 || strip >= kPlayers)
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
        // With a limit of 2 the count passes 1 and 2 and stops the master at 3. The release set it
        // to 0, and ticks on which the deck reports itself held or playing do not count.
        transport.setPlaying (false);
        track.cueStartedMaster = false;
        logDeck (strip, "CUE let go" + dot() + "the master stopped again");
    }

    if (track.waitingLoopBar == kNoWait)
        return;
    // Without this, a jump that landed elsewhere or was never made would leave the wait in place,
    // and the loop would be laid whenever the deck next came to that bar.
    if (millisecondCounter() - track.waitingSince > kLoopPadPatienceMs || ! status.playing)
    {
        track.waitingLoopBar = kNoWait; // given up without a word
        return;
    }
    // The bar alone does not prove the landing, as the deck may already be in that bar while the
    // jump still waits. The post comes last so that it is tried only after landing, and a refused
    // one leaves the wait for the next tick.
    if (status.waiting != DeckStatus::WaitBarJump && status.bar == track.waitingLoopBar
        && ps.postDeckLoop (track.waitingLoopBars))
    {
        logDeck (strip, "landed in bar " + juce::String (track.waitingLoopBar) + dot() + "its loop of "
            + twoDecimals (track.waitingLoopBars) + " bars on");
        track.waitingLoopBar = kNoWait;
    }
}

void MainComponent::syncDecks()
{
    for (int strip = 0; strip < kPlayers; ++strip)
        if (engine.strip (strip).deck.hasTrack.load (std::memory_order_acquire))
            tickDeck (strip);
}

std::string MainComponent::trackKeyOf (int strip) const
{
    return strip >= 0 && strip < kPlayers ? trackSlots[(size_t) strip].key : std::string();
}

// Loads a track's record at the first request and then serves the same one from trackUsers.
// deckSetCue edits it in place, and keepTrackUser saves that copy.
kobu::tracks::TrackUser& MainComponent::trackUserFor (const std::string& key)
{
    auto found = trackUsers.find (key);
    if (found != trackUsers.end())
        return found->second;
    return trackUsers.emplace (key, tracks().loadUser (key)).first->second;
}

kobu::tracks::TrackStore& MainComponent::tracks()
{
    if (trackStore == nullptr)
        trackStore = std::make_unique<kobu::tracks::TrackStore> (kobu::tracks::tracksFolder());
    return *trackStore;
}

// Saves only a record that has been loaded. A failed write is logged and the edited record stays
// in memory, so the next save of this key tries again with everything in it.
void MainComponent::keepTrackUser (const std::string& key)
{
    const auto found = trackUsers.find (key);
    if (found == trackUsers.end())
        return;
    if (! tracks().saveUser (key, found->second))
        kobu::diagLog ("track: could not keep the player's grid and cues for " + juce::String (key));
}

void MainComponent::refreshTrackFaces()
{
    // The track faces that show the cue pads come with the deck views; until
    // then a shown deck's controls are what there is to refresh.
    for (int row = 0; row < kRows; ++row)
    {
        // With screen counted from 0, row 1 of the second screen is strip kRows + 1.
        const int strip = screen * kRows + row;
        if (engine.strip (strip).deck.hasTrack.load (std::memory_order_acquire))
            pushDeckSettings (strip);
    }
}
