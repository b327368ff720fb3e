// The decks' controller: the DJ key, each strip's LINK, MASTER and KEY, the
// key of its track, AUTO moving the master bar's key, and the key cells.

#include "deck/DeckController.h"

#include "common/BarKey.h"
#include "common/TrackFunctions.h"
#include "look/Glyphs.h"
#include "look/Theme.h"
#include "players/KeyMoves.h"

#include "kobu/Diagnostics.h"

#include <cmath>

// ---- the DJ key -----------------------------------------------------------------------

namespace
{
juce::String stripText (int strip) { return "key: strip " + juce::String (strip + 1) + kobu::ui::dotSeparator (); }

juce::String onOff (bool on) { return on ? "on" : "off"; }
} // namespace

// Outside 0 to 11 there is no key to name: both -1, not known, and 12, analysed without a key,
// come out as "-".
juce::String kobu::ui::DeckController::keyText (int root, bool minor)
{
    if (root < 0 || root > 11)
        return "-";
    return kobu::harmony::keyLabel (root, minor);
}

// A negative number brings its own sign, so the plus is added from zero up: 0.5 becomes "+0.50"
// and -1.25 stays "-1.25".
juce::String kobu::ui::DeckController::pitchText (float pitch)
{
    const auto text = juce::String (pitch, 2);
    return pitch >= 0.0f ? "+" + text : text;
}

// The bar's root folded into 0 to 11, also from a negative key: -1 becomes 11. Scales 1 and 4
// count as major and the rest as minor, since the links compare nothing finer than that.
std::pair<int, bool> kobu::ui::DeckController::barKey () const
{
    const int scale = port.bar.scale();
    return { ((port.bar.key() % 12) + 12) % 12, scale != 1 && scale != 4 };
}

// The semitones that bring a track to the bar's key, from -5 to 6. The 15 in the helper keeps the
// remainder positive and adds the same offset to both keys, so it cancels in the difference. C
// major gives 0 and D minor 5, which makes a shift of 5.
int kobu::ui::DeckController::linkShift (int trackRoot, bool trackMinor, int barRoot, bool barMinor) noexcept
{
    // Relative minors compared: a major key sits three semitones above its own.
    const auto relative = [] (int x, bool minor) { return (((x % 12) + 12) % 12 - (minor ? 0 : 3) + 15) % 12; };
    int d = relative (barRoot, barMinor) - relative (trackRoot, trackMinor);
    // Seven up is shorter as five down, so 7 becomes -5. Exactly six stays up, and from the other
    // side -6 also becomes 6.
    if (d >= 7)
        d -= 12;
    if (d < -5)
        d += 12;
    return d;
}

// Looks first at the pass results, then at the stored analysis. The root tells three cases apart:
// 0 to 11 is a key, 12 means the song was analysed and has none, and -1 means there is no track or
// no answer yet, with pending set in the second case.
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
        // A result can exist without an outcome, as when setPlayAs makes one for a strip. Its key
        // fields mean nothing then, and the stored analysis is asked instead.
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
    // The cache belongs to one loaded sample. The pointer is noted before the analysis is read, so
    // a song without a stored analysis is looked up once and not at each refresh; its key then
    // comes from the pass result.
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

// Brings the bar and the linked strips into agreement, and is called after each change of LINK,
// MASTER, KEY or AUTO. The master comes first because it may move the bar's key, and the linked
// strips are then fitted to the moved key.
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
            // What counts is the key as heard: a song with root 10 pitched up by 3.20 sounds at
            // root 1. The fine part is rounded away, and the sum is folded because a downward
            // shift can make it negative.
            const long shift = std::lround (engine.strip (master).pitchSemitones.value.load ());
            const int sounding = (int) (((k.root + shift) % 12 + 12) % 12);
            const auto [barRoot, barMinor] = barKey ();
            // Once the bar agrees with the master nothing is sent, so repeated calls do not retune
            // again.
            if (sounding != barRoot || k.minor != barMinor)
            {
                // The bar keeps its own scale name while major or minor stays the same, and falls
                // back to the plain name when that changes.
                const auto scale = k.minor == barMinor ? port.bar.scaleName()
                                                       : juce::String (k.minor ? "minor" : "major");
                port.bar.show (sounding, scale);
                // barRoot was copied before the bar was changed, so this still hands over the old
                // root along with the new one.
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
        // The song's key is logged when it is first known or changes, not at each pass.
        if (logged.root != k.root || logged.minor != k.minor)
        {
            logged = k;
            kobu::diagLog (stripText (strip) + "the song's key " + keyText (k.root, k.minor));
        }
        // The master leads, so it is never moved to follow the bar.
        const auto& w = records[(size_t) strip].writing;
        if (! w.keyLink || w.keyMaster)
            continue;
        // Read again here, since the AUTO step above may just have changed the bar.
        const auto [barRoot, barMinor] = barKey ();
        const int s = linkShift (k.root, k.minor, barRoot, barMinor);
        const float pitch = engine.strip (strip).pitchSemitones.value.load ();
        if (s == (int) std::lround (pitch))
            continue;
        // The whole semitones are replaced and the fine part kept: a pitch of 2.30 with a shift of
        // -5 becomes -4.70. That rounds to -5 again, so the next pass leaves the strip alone.
        const float moved = pitch - (float) std::round (pitch) + (float) s;
        setDeckPitch (strip, moved);
        kobu::diagLog (stripText (strip) + "LINK " + keyText (k.root, k.minor) + " to "
            + kobu::harmony::keyLabel (barRoot, barMinor) + " " + kobu::ui::octaveText (s) + dotSeparator ()
            + "PITCH " + pitchText (moved));
    }
    // Last, so that the cells show the pitches and the bar's key as they ended up.
    refreshKeyCells ();
}

// Gathers what a strip's key cell shows. A strip without a track gets the default cell. Root 12
// becomes -1 with noKey set, so the cell can tell "no key" from "not yet".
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

// Redraws the cells of the shown screen, the edit window's when it is open, and the bar's AUTO
// lamp.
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
    // A master without a track on its deck cannot lead, so the lamp gets track 0, though it still
    // gets that strip's colour.
    const bool shown = master >= 0 && trackSlots[(size_t) master].deckTrack != nullptr;
    const int track = shown ? master + 1 : 0;
    const auto colour = master >= 0 ? slotColour (master) : juce::Colour();
    // The bar is told just when the lamp changes, as this runs at each resolve.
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

// Switching on moves no pitch here: resolveKeyLinks at the end does it, or a later call once the
// key is known. A master cannot be linked, and a repeated setting is ignored.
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
        // The shift that the link added goes with it: 5.25 falls back to 0.25.
        setDeckPitch (strip, pitch - std::round (pitch));
    }
    auto line = stripText (strip) + "LINK " + onOff (on);
    if (on)
        if (const auto k = playerKey (strip); k.root < 0 || k.root > 11)
            line << dotSeparator () << "waits for the key";
    kobu::diagLog (line);
    resolveKeyLinks ();
}

// Keeps at most one master among the strips, which lets the other methods stop at the first one
// they find. Switching off leaves AUTO as it was.
void kobu::ui::DeckController::setKeyMaster (int strip, bool on)
{
    if (strip < 0 || strip >= Players::kPlayers)
        return;
    // Looked up before the marks are cleared, since the log line names the strip that lost its
    // mark.
    int was = -1;
    for (int i = 0; i < Players::kPlayers && was < 0; ++i)
        if (records[(size_t)i].writing.keyMaster)
            was = i;
    auto line = stripText (strip) + "MASTER " + onOff (on);
    if (on)
    {
        for (auto& record : records)
            record.writing.keyMaster = false;
        // MASTER and LINK exclude each other: a strip that both led and followed the bar would
        // chase its own key.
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

// Sets a whole number of semitones and drops the fine part. On the master with AUTO on, the
// resolve at the end carries the bar's key along, and the linked strips with it.
void kobu::ui::DeckController::setKeyByHand (int strip, int semitones)
{
    if (strip < 0 || strip >= Players::kPlayers || trackSlots[(size_t)strip].deckTrack == nullptr)
        return;
    auto& w = records[(size_t)strip].writing;
    const bool wasLinked = w.keyLink;
    // Must come before the resolve, which would otherwise move a linked strip straight back to the
    // bar's key.
    w.keyLink = false;
    setDeckPitch (strip, (float)semitones);
    kobu::diagLog (stripText (strip) + "KEY by hand " + kobu::ui::octaveText (semitones)
        + (wasLinked ? dotSeparator () + "LINK off" : juce::String ()));
    resolveKeyLinks ();
}

// The one place where the key methods write a pitch. The strip must already be in range, and a
// strip on another screen gets its pitch without a redraw.
void kobu::ui::DeckController::setDeckPitch (int strip, float pitch)
{
    auto& value = engine.strip (strip).pitchSemitones.value;
    // Logged before the store, while the old value can still be read.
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
