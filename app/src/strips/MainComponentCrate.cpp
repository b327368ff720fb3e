// The arrows of a strip: a SYNTH steps through the synth presets, a KIT
// through the saved kits, any other strip walks the crate its build picked
// it from, each sample rooted to C and moved to the key the band sounds in.

#include "shell/MainComponent.h"

#include "strips/StripLoading.h"

void MainComponent::cycleSample (int slot, int step)
{
    const int s = screen * kRows + slot;
    if (slot < 0 || slot >= kRows || s >= kPlayers)
        return;
    const auto mode = engine.strip (s).mode.load ();
    if (step != 0 && mode == kobu::ModeSynth)
    {
        stepSynthPreset (slot, step);
        return;
    }
    if (step != 0 && mode == kobu::ModeKit)
    {
        stepKit (slot, step);
        return;
    }

    const auto& crate = stripCrates[(size_t)s];
    const int size = (int)crate.size ();
    if (size == 0)
        return; // the walk through the library's rows comes with the library side of the walk
    auto& position = stripPick[(size_t)s];
    // A missing file is passed over, by the same step again.
    for (int tries = 0; tries < size; ++tries)
    {
        position = ((position + step) % size + size) % size;
        const auto& entry = crate[(size_t)position];
        const juce::File file (juce::String::fromUTF8 (entry.path.c_str ()));
        if (entry.path.empty () || !file.existsAsFile ())
        {
            if (step == 0)
                return;
            continue;
        }
        loadStrip (slot, file.getFullPathName (), false);
        namespace load = kobu::ui::loading;
        auto& pitch = engine.strip (s).pitchSemitones.value;
        const int shift = load::foldSemitones (masterBar->key () - writtenRoot);
        const float rooted = (float)load::foldSemitones (entry.transpose + shift);
        logKeyPitch ("crate walk: rooted to C + KEY", s, pitch.load (), rooted, -2);
        pitch.store (rooted);
        strips[(size_t)slot]->refresh ();
        sayBriefly (juce::String (position + 1) + " of " + juce::String (size) + " in the crate"
            + juce::String::fromUTF8 (entry.wild ? " \xc2\xb7 wild" : " \xc2\xb7 ranked"));
        return;
    }
}
