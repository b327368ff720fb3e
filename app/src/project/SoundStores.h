#pragma once

// The musician's own synth presets ("synth-presets", NAME.kobusynth) and drum
// kits ("drum-kits", NAME.kobukit; the producer's kits in its "producer"
// folder, the 30 newest kept), one text file each, named by the stored form
// of the item's name. Message thread only.

#include "kobu/SessionData.h"
#include "kobu/synth/Preset.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace kobu
{
class SynthPresetStore
{
public:
    /** A store of the folder, its names already listed. */
    explicit SynthPresetStore (const juce::File& folder);

    /** The application-data folder's "synth-presets". */
    static juce::File defaultFolder ();

    /** The stored form of a preset name: at most 12 characters. */
    static juce::String cleanName (const juce::String& name);

    /** True when a built-in sound has exactly this name. */
    static bool isFactory (const juce::String& name);

    /** Lists the folder again (factory names left out), empties the cache and
        raises the revision. */
    void rescan ();

    /** Writes the preset, named `name`, as NAME.kobusynth. The name must be in
        its stored form and not a factory name; on failure `error` says why and
        nothing of the store changes. */
    bool save (const juce::String& name, synth::Preset preset, juce::String& error);

    /** The listed preset of exactly this name, read from its file; nothing
        when it is not listed or its file does not read as a preset. */
    std::optional<synth::Preset> load (const juce::String& name) const;

    /** The user's preset of this name, else the built-in sound of exactly
        this name; null for neither or an empty name. Lookups are remembered,
        misses too, until the next rescan or save. */
    const synth::Preset* find (const std::string& name);

    const juce::File folder;
    juce::StringArray names; ///< the user's presets, stored names, sorted
    int revision = 0; ///< 1 after construction, raised by every rescan and save
    std::map<std::string, std::optional<synth::Preset>> cache;
};

class KitStore
{
public:
    /** A store of the folder, both lists already made. */
    explicit KitStore (const juce::File& folder);

    /** The application-data folder's "drum-kits". */
    static juce::File defaultFolder ();

    /** The stored form of a kit name: at most 12 characters. */
    static juce::String cleanName (const juce::String& name);

    /** Lists the user's kits and the producer's (newest first, at most 30)
        again, empties the cache and raises the revision. */
    void rescan ();

    /** Writes the kit as NAME.kobukit; the name must be in its stored form. A
        producer kit of that name moves to the user's kits. */
    bool saveUserKit (const juce::String& name, SessionData::Player::Kit kit, juce::String& error);

    /** Writes the kit under the stored form of the name in "producer" and
        deletes the producer kits past the 30 newest. */
    bool saveProducerKit (const juce::String& name, SessionData::Player::Kit kit, juce::String& error);

    /** The kit of a file whose stored stem is exactly `name`: the user's
        folder first, then the producer's; nothing when the first such file
        does not read as a kit. */
    std::optional<SessionData::Player::Kit> load (const juce::String& name) const;

    /** load, remembered (misses too) until the next rescan or save; null for
        an empty name or no kit. */
    const SessionData::Player::Kit* find (const std::string& name);

    juce::File producerFolder () const { return folder.getChildFile ("producer"); }

    const juce::File folder;
    juce::StringArray userNames; ///< stored names, sorted
    juce::StringArray producerNames; ///< stored names, newest file first, at most 30
    int revision = 0;
    std::map<std::string, std::optional<SessionData::Player::Kit>> cache;
};

/** Writes the kit's text to the file through the stores' safe write;
    "could not write " and the path when the kit has no text (a line break in
    its name or a pad path). */
bool writeKitFile (const juce::File& file, const SessionData::Player::Kit& kit, juce::String& error);

/** The first kit file of the folder whose stored stem is `name`, or an empty
    File. */
juce::File findKitFile (const juce::File& folder, const juce::String& name);

/** The kit files directly in the folder, in file name order. */
juce::Array<juce::File> listKitFiles (const juce::File& folder);

/** True when a was modified after b; a missing file counts as modified at 0. */
bool isNewer (const juce::File& a, const juce::File& b);
} // namespace kobu
