// The DJ key of the strips that play whole tracks: every player's LINK,
// MASTER and KEY, as key-cell controls and as map targets; the key of each
// strip's track; AUTO, which moves the master bar's key to what the MASTER
// strip sounds; and the links, which move linked strips to the bar's key.

#include "shell/MainComponent.h"
#include "strips/KeyMoves.h"

#include "browser/TrackFunctions.h"
#include "kobu/Diagnostics.h"

#include <cmath>

namespace
{
// The separator is spelled as UTF-8 bytes, so the text does not depend on the encoding of the
// source. It is built on the first call and lives until the program ends, which makes returning a
// reference valid.
const juce::String& dot ()
{
    static const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    return separator;
}

// Strips count from 0 in the code and from 1 in the log: strip 0 is written as "key: strip 1".
juce::String stripText (int strip) { return "key: strip " + juce::String (strip + 1) + dot (); }

juce::String onOff (bool on) { return on ? "on" : "off"; }
} // namespace

// Adds LINK, MASTER and KEY for one player after another. The setters go through setKeyLink,
// setKeyMaster and setKeyByHand, which the key cells call too, so a mapped controller and a click
// obey the same refusals and write the same log lines.
void MainComponent::registerDjKeyTargets ()
{
    using Kind = kobu::ui::MapRegistry::Kind;
    for (int n = 1; n <= kPlayers; ++n)
    {
        // Captured by value below, because the callbacks run long after this loop has ended.
        const int strip = n - 1;
        const auto id = "p" + std::to_string (n) + ".";
        const auto label = "PLAYER " + std::to_string (n) + " KEY";
        registry.add (
            id + "keylink", label + " LINK", "DJ KEY", Kind::Toggle,
            [this, strip] (float v) { setKeyLink (strip, v >= 0.5f); },
            [this, strip] { return playersControl.keyLinkOf (strip) ? 1.0f : 0.0f; }, nullptr);
        registry.add (
            id + "keymaster", label + " MASTER", "DJ KEY", Kind::Toggle,
            [this, strip] (float v) { setKeyMaster (strip, v >= 0.5f); },
            [this, strip] { return playersControl.keyMasterOf (strip) ? 1.0f : 0.0f; }, nullptr);
        // KEY spans -6..+6 whole semitones over the controller's travel.
        registry.add (
            id + "keyshift", label, "DJ KEY", Kind::Continuous,
            [this, strip] (float v)
            {
                // Thirteen steps: adding 0.5 before the cast rounds, since the product is never
                // negative. 0.75 gives 9.5, cut to 9, minus 6 is +3.
                const int s = (int)(juce::jlimit (0.0f, 1.0f, v) * 12.0f + 0.5f) - 6;
                // A controller that repeats its position must do nothing here: setKeyByHand would
                // turn LINK off and drop the fine part. With the pitch at 2.2, a value that means
                // +2 is ignored.
                if (s != (int)std::lround (engine.strip (strip).pitchSemitones.value.load ()))
                    setKeyByHand (strip, s);
            },
            [this, strip]
            {
                // The pitch may lie outside the range of this target, so it is clamped for
                // reading: 9.0 reads as 1.0, and -2.4 rounds to -2 and reads as 4/12.
                const long pitch = std::lround (engine.strip (strip).pitchSemitones.value.load ());
                return (float)(std::clamp (pitch, -6L, 6L) + 6) / 12.0f;
            },
            nullptr);
    }
}

// Wires the controls to the methods below. The rows and the master bar must exist by now, and an
// edit window is wired if it exists at this call.
void MainComponent::buildDjKey ()
{
    // The rows and the edit window name their slot; the strip is the slot on
    // the screen shown when the control is used.
    std::vector<kobu::ui::PlayerControls*> controls;
    for (auto& row : strips)
        controls.push_back (&row->controlRow ());
    if (editWindow != nullptr)
        controls.push_back (&editWindow->controlRow ());
    for (auto* c : controls)
    {
        c->onKeyPicked = [this] (int slot, int shift) { setKeyByHand (focus.playerOfColumn (slot), shift); };
        c->onLinkToggled = [this] (int slot, bool on) { setKeyLink (focus.playerOfColumn (slot), on); };
        c->onMasterKeyToggled = [this] (int slot, bool on) { setKeyMaster (focus.playerOfColumn (slot), on); };
        c->onPitchByHand = [this] (int slot) { pitchMovedByHand (focus.playerOfColumn (slot)); };
    }
    // The bar itself holds the AUTO state; keyAutoChanged logs the change and resolves the links
    // again.
    masterBar->onKeyAuto = [this] (bool on) { keyAutoChanged (on); };
}

// Any root outside 0..11 becomes "-", which covers both a key not known yet and the 12 that
// playerKey gives a track without a key.
juce::String MainComponent::keyText (int root, bool minor)
{
    if (root < 0 || root > 11)
        return "-";
    return kobu::harmony::keyLabel (root, minor);
}

// A negative number brings its own sign, so a plus is added from zero up: 5.3 becomes "+5.30" and
// 0 becomes "+0.00".
juce::String MainComponent::pitchText (float pitch)
{
    const auto text = juce::String (pitch, 2);
    return pitch >= 0.0f ? "+" + text : text;
}

// The bar's root wrapped into 0..11, also from below zero (-3 becomes 9), and whether its scale
// counts as minor. Scales 1 and 4 count as major and the others as minor, so dorian is compared as
// minor.
std::pair<int, bool> MainComponent::barKey () const
{
    const int scale = masterBar->scale ();
    return { ((masterBar->key () % 12) + 12) % 12, scale != 1 && scale != 4 };
}

// The whole semitones, from -5 to +6, that bring the track to the bar's key. C major to D minor:
// the bar gives 5, the track 0, so +5. C major to A minor gives 0 on both sides and no move.
int MainComponent::linkShift (int trackRoot, bool trackMinor, int barRoot, bool barMinor) noexcept
{
    // Relative minors compared: a major key sits three semitones above its own.
    const auto relative = [] (int x, bool minor) { return (((x % 12) + 12) % 12 - (minor ? 0 : 3) + 15) % 12; };
    // The helper's 15 is 12 to stay positive plus 3 on both sides, which cancels in this
    // difference.
    int d = relative (barRoot, barMinor) - relative (trackRoot, trackMinor);
    // Folds the difference, -11..11, to the shorter way round: 7 becomes -5 and -7 becomes 5. A
    // tritone ends as +6 from either side, since 6 is kept and -6 becomes 6.
    if (d >= 7)
        d -= 12;
    if (d < -5)
        d += 12;
    return d;
}

// The pass's result comes first, then the stored analysis; with neither, the answer is pending.
// Without a track on the deck the default PlayerKey is returned.
MainComponent::PlayerKey MainComponent::playerKey (int strip)
{
    PlayerKey k;
    if (strip < 0 || strip >= kPlayers || trackSlots[(size_t) strip].deckTrack == nullptr)
        return k;
    const auto& slot = trackSlots[(size_t) strip];
    // A finished analysis that found no key answers "none" (above 11), not "not yet".
    const auto keyOf = [] (int tonic) { return tonic >= 0 && tonic <= 11 ? tonic : 12; };
    if (auto it = passesControl.trackResults ().find (slot.path); it != passesControl.trackResults ().end ())
    {
        const auto& r = it->second;
        // A result with none of these flags has no outcome yet, so the stored analysis is tried
        // instead.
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
    const void* sample = records[(size_t) strip].sample.get ();
    // The cache belongs to one sample, recognised by its address. resolveKeyLinks and
    // refreshKeyCells ask for keys again and again, and this limits loadAnalysis to one attempt
    // per sample. A failed attempt is remembered too, and known stays false.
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

// The order matters: AUTO first moves the bar's key to the MASTER strip, then the linked strips
// read that new key in the same call. Called again with nothing changed, it moves no pitch and
// logs nothing, so callers may run it after any change.
void MainComponent::resolveKeyLinks ()
{
    int master = -1;
    for (int i = 0; i < kPlayers && master < 0; ++i)
        if (records[(size_t) i].writing.keyMaster)
            master = i;

    if (masterBar->keyAutoOn () && master >= 0 && trackSlots[(size_t) master].deckTrack != nullptr)
    {
        const auto k = playerKey (master);
        if (k.root >= 0 && k.root <= 11)
        {
            const long shift = std::lround (engine.strip (master).pitchSemitones.value.load ());
            // Wrapped into 0..11 after the shift: root 1 moved by -3 gives -2 and so 10.
            const int sounding = (int) (((k.root + shift) % 12 + 12) % 12);
            const auto [barRoot, barMinor] = barKey ();
            if (sounding != barRoot || k.minor != barMinor)
            {
                // The bar keeps its scale name while major or minor stays the same, so dorian
                // survives a minor track. Otherwise the plain "minor" or "major" replaces it.
                const auto scale = k.minor == barMinor ? masterBar->scaleName ()
                                                       : juce::String (k.minor ? "minor" : "major");
                masterBar->showKey (sounding, scale);
                // barRoot was read before showKey, because the retune needs the old root as well
                // as the new one.
                retuneToKey (barRoot, sounding);
                kobu::diagLog ("key: AUTO" + dot () + "strip " + juce::String (master + 1) + " leads ("
                    + keyText (k.root, k.minor) + " " + kobu::ui::MasterBar::octaveText ((int) shift) + ")" + dot ()
                    + "the bar's key " + kobu::harmony::keyLabel (sounding, k.minor) + " " + scale);
            }
        }
    }

    for (int strip = 0; strip < kPlayers; ++strip)
    {
        if (trackSlots[(size_t) strip].deckTrack == nullptr)
            continue;
        const auto k = playerKey (strip);
        if (k.root < 0 || k.root > 11)
            continue;
        auto& logged = songKeys[(size_t) strip];
        // Logged once per key: the last one written for the strip is remembered and compared here.
        if (logged.root != k.root || logged.minor != k.minor)
        {
            logged = k;
            kobu::diagLog (stripText (strip) + "the song's key " + keyText (k.root, k.minor));
        }
        const auto& w = records[(size_t) strip].writing;
        // The MASTER never follows the bar. With AUTO on the bar follows the MASTER, and the two
        // would chase each other.
        if (! w.keyLink || w.keyMaster)
            continue;
        const auto [barRoot, barMinor] = barKey ();
        const int s = linkShift (k.root, k.minor, barRoot, barMinor);
        const float pitch = engine.strip (strip).pitchSemitones.value.load ();
        if (s == (int) std::lround (pitch))
            continue;
        // The whole part is replaced and the fine part kept: 0.3 with a shift of 5 gives 5.3, and
        // -2.4 with a shift of 1 gives 0.6.
        const float moved = pitch - (float) std::round (pitch) + (float) s;
        setDeckPitch (strip, moved);
        kobu::diagLog (stripText (strip) + "LINK " + keyText (k.root, k.minor) + " to "
            + kobu::harmony::keyLabel (barRoot, barMinor) + " " + kobu::ui::MasterBar::octaveText (s) + dot ()
            + "PITCH " + pitchText (moved));
    }
    // Runs even when no pitch moved, since the cells also show LINK, MASTER and a key that has
    // just become known.
    refreshKeyCells ();
}

kobu::ui::PitchBlock::KeyState MainComponent::keyCellState (int strip)
{
    kobu::ui::PitchBlock::KeyState cell;
    if (strip < 0 || strip >= kPlayers || trackSlots[(size_t) strip].deckTrack == nullptr)
        return cell;
    const auto k = playerKey (strip);
    const auto& w = records[(size_t) strip].writing;
    // -1 stands for a pending key and for a track without one; noKey tells the two apart.
    cell.key = k.root >= 0 && k.root <= 11 ? k.root : -1;
    cell.minor = k.minor;
    cell.noKey = k.noKey;
    cell.shift = (int) std::lround (engine.strip (strip).pitchSemitones.value.load ());
    cell.linked = w.keyLink;
    cell.master = w.keyMaster;
    cell.autoOn = w.keyMaster && masterBar->keyAutoOn ();
    return cell;
}

void MainComponent::refreshKeyCells ()
{
    const auto slotColour = [] (int strip) { return theme::stripHues[(size_t) (strip % 8)]; };
    for (int row = 0; row < kRows; ++row)
    {
        const int strip = focus.playerOfColumn (row);
        strips[(size_t) row]->controlRow ().setKeyState (keyCellState (strip), slotColour (strip));
    }
    if (editWindow != nullptr && focus.editChannel >= 0)
    {
        const int strip = focus.playerOfColumn (focus.editChannel);
        editWindow->controlRow ().setKeyState (keyCellState (strip), slotColour (strip));
    }
    int master = -1;
    for (int i = 0; i < kPlayers && master < 0; ++i)
        if (records[(size_t) i].writing.keyMaster)
            master = i;
    const bool shown = master >= 0 && trackSlots[(size_t) master].deckTrack != nullptr;
    const int track = shown ? master + 1 : 0;
    const auto colour = master >= 0 ? slotColour (master) : juce::Colour();
    // The bar is told when the track or the colour differs from what it was last given. A MASTER
    // with an empty deck gives track 0 but keeps the strip's colour.
    if (track != autoLampTrack || colour != autoLampColour)
    {
        autoLampTrack = track;
        autoLampColour = colour;
        masterBar->setKeyAutoTrack (track, colour);
    }
}

// Call this after the pitch was stored, because it reads the new value from the engine. LINK goes
// off once the rounded pitch leaves the linked shift: with +5 linked, 5.4 keeps it and 3.0 ends
// it. Left on, the next resolveKeyLinks would pull the pitch back.
void MainComponent::pitchMovedByHand (int strip)
{
    if (strip < 0 || strip >= kPlayers || trackSlots[(size_t) strip].deckTrack == nullptr)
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
        + kobu::ui::MasterBar::octaveText (s) + dot () + "LINK off");
}

void MainComponent::keyAutoChanged (bool on)
{
    int master = -1;
    for (int i = 0; i < kPlayers && master < 0; ++i)
        if (records[(size_t) i].writing.keyMaster)
            master = i;
    kobu::diagLog ("key: AUTO " + onOff (on) + dot ()
        + (master >= 0 ? "strip " + juce::String (master + 1) + " is MASTER" : juce::String ("no MASTER")));
    resolveKeyLinks ();
}

void MainComponent::setKeyLink (int strip, bool on)
{
    if (strip < 0 || strip >= kPlayers)
        return;
    auto& w = records[(size_t)strip].writing;
    // A MASTER cannot be linked, and an unchanged state neither moves the pitch nor logs.
    if ((on && w.keyMaster) || w.keyLink == on)
        return;
    w.keyLink = on;
    // Unlinked, only the fine part of the pitch stays.
    if (!on && trackSlots[(size_t)strip].deckTrack != nullptr)
    {
        const float pitch = engine.strip (strip).pitchSemitones.value.load ();
        // 2.3 becomes 0.3. The link's shift goes, the fine tuning stays.
        setDeckPitch (strip, pitch - std::round (pitch));
    }
    auto line = stripText (strip) + "LINK " + onOff (on);
    if (on)
        if (const auto k = playerKey (strip); k.root < 0 || k.root > 11)
            line << dot () << "waits for the key";
    kobu::diagLog (line);
    resolveKeyLinks ();
}

// Keeps at most one MASTER. Marking a strip clears the mark on the others, ends its own LINK and
// switches AUTO on; unmarking leaves AUTO as it is.
void MainComponent::setKeyMaster (int strip, bool on)
{
    if (strip < 0 || strip >= kPlayers)
        return;
    int was = -1;
    for (int i = 0; i < kPlayers && was < 0; ++i)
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
            line << dot () << "strip " << (was + 1) << " unmarked";
        if (! masterBar->keyAutoOn ())
            masterBar->setKeyAuto (true);
    }
    else
        records[(size_t)strip].writing.keyMaster = false;
    line << dot () << "AUTO " << onOff (masterBar->keyAutoOn ());
    kobu::diagLog (line);
    resolveKeyLinks ();
}

// Sets whole semitones, so a fine part is lost. LINK is cleared before resolveKeyLinks runs, or
// that call would move the strip straight back to the bar's key. On a MASTER with AUTO on, the
// same call takes the bar's key along.
void MainComponent::setKeyByHand (int strip, int semitones)
{
    if (strip < 0 || strip >= kPlayers || trackSlots[(size_t)strip].deckTrack == nullptr)
        return;
    auto& w = records[(size_t)strip].writing;
    const bool wasLinked = w.keyLink;
    w.keyLink = false;
    setDeckPitch (strip, (float)semitones);
    kobu::diagLog (stripText (strip) + "KEY by hand " + kobu::ui::MasterBar::octaveText (semitones)
        + (wasLinked ? dot () + "LINK off" : juce::String ()));
    resolveKeyLinks ();
}

void MainComponent::setDeckPitch (int strip, float pitch)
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
        strips[(size_t)(strip % kRows)]->refresh ();
        if (editWindow != nullptr && focus.editChannel == strip % kRows)
            editWindow->controlRow ().refresh ();
    }
}
