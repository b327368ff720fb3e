// The DJ key of the strips that play whole tracks, as far as a controller
// reaches it: every player's LINK, MASTER and KEY as map targets, and the
// three changes they make. Finding a track's key and moving linked strips to
// the master bar's key come with the key logic itself.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

#include <cmath>

namespace
{
const juce::String& dot ()
{
    static const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
    return separator;
}

juce::String stripText (int strip) { return "key: strip " + juce::String (strip + 1) + dot (); }

juce::String onOff (bool on) { return on ? "on" : "off"; }
} // namespace

void MainComponent::registerDjKeyTargets ()
{
    using Kind = kobu::ui::MapRegistry::Kind;
    for (int n = 1; n <= kPlayers; ++n)
    {
        const int strip = n - 1;
        const auto id = "p" + std::to_string (n) + ".";
        const auto label = "PLAYER " + std::to_string (n) + " KEY";
        registry.add (
            id + "keylink", label + " LINK", "DJ KEY", Kind::Toggle,
            [this, strip] (float v) { setKeyLink (strip, v >= 0.5f); },
            [this, strip] { return keyLinkOf (strip) ? 1.0f : 0.0f; }, nullptr);
        registry.add (
            id + "keymaster", label + " MASTER", "DJ KEY", Kind::Toggle,
            [this, strip] (float v) { setKeyMaster (strip, v >= 0.5f); },
            [this, strip] { return keyMasterOf (strip) ? 1.0f : 0.0f; }, nullptr);
        // KEY spans -6..+6 whole semitones over the controller's travel.
        registry.add (
            id + "keyshift", label, "DJ KEY", Kind::Continuous,
            [this, strip] (float v)
            {
                const int s = (int)(juce::jlimit (0.0f, 1.0f, v) * 12.0f + 0.5f) - 6;
                if (s != (int)std::lround (engine.strip (strip).pitchSemitones.value.load ()))
                    setKeyByHand (strip, s);
            },
            [this, strip]
            {
                const long pitch = std::lround (engine.strip (strip).pitchSemitones.value.load ());
                return (float)(std::clamp (pitch, -6L, 6L) + 6) / 12.0f;
            },
            nullptr);
    }
}

void MainComponent::buildDjKey ()
{
    // The rows name their slot; the strip is the slot on the screen shown
    // when the control is used. PITCH moved by hand and the master bar's AUTO
    // wait for the key logic that finds a track's key.
    for (auto& row : strips)
    {
        auto& controls = row->controlRow ();
        controls.onKeyPicked = [this] (int slot, int shift) { setKeyByHand (playerOfColumn (slot), shift); };
        controls.onLinkToggled = [this] (int slot, bool on) { setKeyLink (playerOfColumn (slot), on); };
        controls.onMasterKeyToggled = [this] (int slot, bool on) { setKeyMaster (playerOfColumn (slot), on); };
    }
}

void MainComponent::setKeyLink (int strip, bool on)
{
    if (strip < 0 || strip >= kPlayers)
        return;
    auto& w = stripWriting[(size_t)strip];
    if ((on && w.keyMaster) || w.keyLink == on)
        return;
    w.keyLink = on;
    // Unlinked, only the fine part of the pitch stays.
    if (!on && trackSlots[(size_t)strip].deckTrack != nullptr)
    {
        const float pitch = engine.strip (strip).pitchSemitones.value.load ();
        setDeckPitch (strip, pitch - std::round (pitch));
    }
    kobu::diagLog (stripText (strip) + "LINK " + onOff (on));
}

void MainComponent::setKeyMaster (int strip, bool on)
{
    if (strip < 0 || strip >= kPlayers)
        return;
    int was = -1;
    for (int i = 0; i < kPlayers && was < 0; ++i)
        if (stripWriting[(size_t)i].keyMaster)
            was = i;
    auto line = stripText (strip) + "MASTER " + onOff (on);
    if (on)
    {
        for (auto& w : stripWriting)
            w.keyMaster = false;
        stripWriting[(size_t)strip].keyLink = false;
        stripWriting[(size_t)strip].keyMaster = true;
        if (was >= 0 && was != strip)
            line << dot () << "strip " << (was + 1) << " unmarked";
    }
    else
        stripWriting[(size_t)strip].keyMaster = false;
    kobu::diagLog (line);
}

void MainComponent::setKeyByHand (int strip, int semitones)
{
    if (strip < 0 || strip >= kPlayers || trackSlots[(size_t)strip].deckTrack == nullptr)
        return;
    auto& w = stripWriting[(size_t)strip];
    const bool wasLinked = w.keyLink;
    w.keyLink = false;
    setDeckPitch (strip, (float)semitones);
    kobu::diagLog (stripText (strip) + "KEY by hand " + kobu::ui::MasterBar::octaveText (semitones)
        + (wasLinked ? dot () + "LINK off" : juce::String ()));
}

void MainComponent::setDeckPitch (int strip, float pitch)
{
    auto& value = engine.strip (strip).pitchSemitones.value;
    logKeyPitch ("DJ KEY (LINK / KEY)", strip, value.load (), pitch, -2);
    value.store (pitch);
    if (isShown (strip))
        strips[(size_t)(strip % kRows)]->refresh ();
}
