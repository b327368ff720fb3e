// The players' sounds: the synth presets saved, loaded and stepped through
// on a player, and the first sound a synth player is given.

#include "project/SoundsController.h"
#include "project/SoundsControllerParts.h"

#include "ai/AiSettings.h"
#include "look/Theme.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleLoader.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"
#include "kobu/synth/PlayerPreset.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
using namespace soundscontroller;

namespace
{
// The patch name is what ties a strip to the preset lists: saving and stepping both look it up
// there.
juce::String patchNameOf (const kobu::PlayerState& ps) { return juce::String::fromUTF8 (ps.synth.nameText().c_str()); }
} // namespace

// ---- synth presets ---------------------------------------------------------------

void SoundsController::saveSynthPreset (int column, bool askName)
{
    const int player = focus.playerOfColumn (column);
    if (column < 0 || ! isPlayer (player) || engine.strip (player).mode.load() != kobu::ModeSynth)
        return;
    const auto name = patchNameOf (engine.strip (player));
    const bool mine = presetStore.names.contains (name);
    // A sound that already has the name of one of the user's presets is saved over it without a
    // question. Other names lead to the dialog, even when askName is false.
    if (! askName && mine)
    {
        storeSynthPreset (player, name);
        return;
    }
    dialogs::NameRequest request;
    request.title = "Save preset";
    request.message = "A name for this sound, up to 12 letters or digits.";
    // For a sound that is not the user's own the suggestion is its name with a 2 added, cleaned to
    // the form the store accepts.
    request.prefill = mine ? name : kobu::SynthPresetStore::cleanName (name + " 2");
    const auto safe = juce::WeakReference<SoundsController> (this);
    asks.dialogs.askName (request, [safe, player] (int result, const juce::String& typed) {
        if (safe == nullptr || result != 1)
            return;
        // The tests below run on the cleaned name, because that is the one stored. Inside this
        // callback the variable hides the text helper.
        const auto text = kobu::SynthPresetStore::cleanName (typed);
        if (text.isEmpty())
            safe->status.notice ("no name, so nothing was saved");
        else if (kobu::SynthPresetStore::isFactory (text))
            safe->status.notice (text + " is a factory preset; choose another name");
        else if (! safe->presetStore.names.contains (text))
            safe->storeSynthPreset (player, text);
        else
            safe->askToReplace ("preset", player, text, &SoundsController::storeSynthPreset);
    });
}

// The strip takes the new name only after the file was saved, so a failed save leaves the player
// as it was.
bool SoundsController::storeSynthPreset (int player, const juce::String& name)
{
    if (! isPlayer (player))
        return false;
    auto& ps = engine.strip (player);
    juce::String error;
    if (! presetStore.save (name, kobu::synth::presetFromPlayer (ps), error))
    {
        status.failure ("preset not saved: " + error);
        return false;
    }
    ps.synth.setNameText (name.toStdString());
    sounds[(size_t) player].synthChosen = true;
    status.done ("saved " + name + " to your presets");
    kobu::diagLog ("synth: player " + juce::String (player + 1) + " saved preset " + name + " -> "
                   + presetStore.folder.getChildFile (name + ".kobusynth").getFullPathName());
    // Players are laid out in screens of kRows, so the remainder is the player's row on its
    // screen.
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
    return true;
}

// The user's presets are searched before the factory ones, and an unknown name returns before
// anything on the player has changed.
bool SoundsController::loadSynthPreset (int player, const juce::String& name)
{
    if (! isPlayer (player))
        return false;
    auto preset = presetStore.load (name);
    if (! preset.has_value())
        if (const auto* factory = kobu::synth::findFactoryPreset (name.toStdString()))
            preset = kobu::synth::readPresetText (factory->text);
    if (! preset.has_value())
    {
        status.notice ("no preset called " + name);
        return false;
    }
    auto& ps = engine.strip (player);
    // Poly and mode are read before applyPreset, since the preset may change poly and both old
    // values are needed afterwards.
    const bool wasPoly = ps.poly.load();
    const auto old = (kobu::PlayMode) ps.mode.load();
    kobu::synth::applyPreset (ps, *preset, old != kobu::ModeSynth, true);
    if (wasPoly && ! preset->poly)
    {
        // The audio thread sends every sounding voice into its release when
        // it sees the counter move.
        ps.heldNotes[0].store (0);
        ps.heldNotes[1].store (0);
        // Raised last, so both heldNotes words are already 0 when the audio thread notices the
        // change.
        ps.heldNotesVersion.fetch_add (1);
    }
    sounds[(size_t) player].synthChosen = true;
    if (old != kobu::ModeSynth)
    {
        ps.mode = kobu::ModeSynth;
        playersControl.refreshSlices (player);
        playersControl.changePlayerMode (player, old, kobu::ModeSynth);
    }
    kobu::diagLog ("synth: player " + juce::String (player + 1) + " preset " + name
                   + (presetStore.names.contains (name) ? " (yours)" : " (factory)"));
    if (focus.isShown (player))
        port.refreshRow (player % Focus::kRows);
    return true;
}

// Walks one ring made of the user's presets followed by the factory ones. The place in it is found
// by the strip's patch name, not by a stored index, so a saved or renamed sound is found again.
void SoundsController::stepSynthPreset (int column, int delta)
{
    const int player = focus.playerOfColumn (column);
    if (column < 0 || ! isPlayer (player))
        return;
    presetStore.rescan();
    auto list = presetStore.names;
    for (const auto& f : kobu::synth::factoryPresets())
        list.add (f.name);
    if (list.isEmpty())
        return;
    const int n = list.size();
    const int d = list.indexOf (patchNameOf (engine.strip (player)));
    // A patch that is in neither list starts just outside the ring. With 20 presets, delta 1 gives
    // (20 + 0) % 20 = 0, the first, and delta -1 gives (20 - 1) % 20 = 19, the last.
    const int e = d >= 0 ? d : delta > 0 ? -1 : 0;
    const int next = (n + (delta + e) % n) % n;
    if (loadSynthPreset (player, list[next]))
        status.done (list[next] + dot + juce::String (next + 1) + " of " + juce::String (n));
}

// Acts only while no sound has been chosen and the strip still holds the init patch. It then sets
// synthChosen itself, so a later call does not replace the sound.
void SoundsController::giveFirstSynthSound (int player)
{
    if (! isPlayer (player) || sounds[(size_t) player].synthChosen || ! isInitPatch (engine.strip (player)))
        return;
    const auto& sound = firstSoundPreset (playersControl.instrumentOf (player), playersControl.familyOf (player));
    kobu::synth::applyPreset (engine.strip (player), kobu::synth::readPresetText (sound.text), true, true);
    sounds[(size_t) player].synthChosen = true;
    kobu::diagLog ("synth: player " + juce::String (player + 1) + " first sound " + sound.name);
}

bool SoundsController::isInitPatch (const kobu::PlayerState& player)
{
    auto live = kobu::synth::presetFromPlayer (player);
    // Poly is left out of the comparison, so switching it alone does not count as having made a
    // sound.
    live.poly = false;
    return kobu::synth::samePreset (live, kobu::synth::makeInitPreset());
}

// Picks by the instrument's word, taking the shelf's representative instrument when none is set. A
// word without a factory category falls back to one preset for drums and another for the rest.
const kobu::synth::FactoryPreset& SoundsController::firstSoundPreset (int instrument, int family)
{
    const int chosen =
        instrument >= 0 ? instrument : kobu::library::kShelves[(size_t) juce::jlimit (0, 7, family)].representative;
    const auto word = kobu::library::instrumentWord (chosen);
    if (const auto* f = kobu::synth::factoryPresetForCategory (word))
        return *f;
    const bool drum = word == "kick" || word == "toms" || word == "drum-loops";
    // Both names have to exist among the factory presets, because the result is dereferenced
    // directly.
    return *kobu::synth::findFactoryPreset (drum ? "808" : "TRANCE PLUCK");
}
} // namespace kobu::ui
