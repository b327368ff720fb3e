#include "SoundStores.h"

#include "StoreFiles.h"
#include "kobu/AppData.h"
#include "kobu/KitText.h"
#include "kobu/StoredName.h"
#include "kobu/synth/PresetText.h"

#include <algorithm>
#include <vector>

namespace kobu
{
namespace
{
const juce::String kPresetExtension = ".kobusynth";
const juce::String kKitExtension = ".kobukit";
constexpr int kMaxProducerKits = 30;
// Far above any preset or kit text; a larger file is not one.
constexpr std::size_t kMaxItemBytes = 1 << 20;

juce::String cleaned (const juce::String& name, int maxLength)
{
    return juce::String (cleanStoredName (name.toStdString (), maxLength));
}

juce::int64 modifiedMs (const juce::File& f)
{
    return f.exists () ? f.getLastModificationTime ().toMilliseconds () : 0;
}

// The producer's kit files newest first, equal times in file name order.
juce::Array<juce::File> producerFilesNewestFirst (const juce::File& folder)
{
    auto files = listKitFiles (folder);
    std::stable_sort (files.begin (), files.end (),
        [] (const juce::File& a, const juce::File& b) { return isNewer (a, b); });
    return files;
}
} // namespace

// ---------------------------------------------------------------------------
SynthPresetStore::SynthPresetStore (const juce::File& f)
    : folder (f)
{
    rescan ();
}

juce::File SynthPresetStore::defaultFolder () { return appDataFolder ().getChildFile ("synth-presets"); }

juce::String SynthPresetStore::cleanName (const juce::String& name)
{
    return cleaned (name, kitfile::kMaxName);
}

bool SynthPresetStore::isFactory (const juce::String& name)
{
    return synth::findFactoryPreset (name.toStdString ()) != nullptr;
}

void SynthPresetStore::rescan ()
{
    juce::StringArray listed;
    for (const auto& n : store::namesIn (folder, kPresetExtension, kitfile::kMaxName))
        if (!isFactory (n))
            listed.add (n);
    names = listed;
    cache.clear ();
    ++revision;
}

bool SynthPresetStore::save (const juce::String& name, synth::Preset preset, juce::String& error)
{
    const auto clean = cleanName (name);
    if (clean.isEmpty () || clean != name)
    {
        error = "a preset name is up to 12 letters or digits";
        return false;
    }
    if (isFactory (clean))
    {
        error = clean + " is a factory preset, which cannot be overwritten";
        return false;
    }
    preset.setName (clean.toStdString ());
    if (!store::writeFile (
            folder.getChildFile (clean + kPresetExtension), synth::writePresetText (preset), error))
        return false;
    names.addIfNotAlreadyThere (clean);
    names.sort (false);
    cache.clear ();
    ++revision;
    return true;
}

std::optional<synth::Preset> SynthPresetStore::load (const juce::String& name) const
{
    if (!names.contains (name, false))
        return std::nullopt;
    const auto file = store::findFile (folder, kPresetExtension, name, kitfile::kMaxName);
    if (file == juce::File ())
        return std::nullopt;
    const auto text = store::readFile (file, kMaxItemBytes);
    bool ok = false;
    auto preset = text ? synth::readPresetText (*text, &ok) : synth::Preset {};
    if (!ok)
        return std::nullopt;
    preset.setName (name.toStdString ());
    return preset;
}

const synth::Preset* SynthPresetStore::find (const std::string& name)
{
    if (name.empty ())
        return nullptr;
    auto found = cache.find (name);
    if (found == cache.end ())
    {
        auto preset = load (juce::String (name));
        if (!preset)
            if (const auto* factory = synth::findFactoryPreset (name))
                preset = synth::readPresetText (factory->text);
        found = cache.emplace (name, std::move (preset)).first;
    }
    return found->second ? &*found->second : nullptr;
}

// ---------------------------------------------------------------------------
KitStore::KitStore (const juce::File& f)
    : folder (f)
{
    rescan ();
}

juce::File KitStore::defaultFolder () { return appDataFolder ().getChildFile ("drum-kits"); }

juce::String KitStore::cleanName (const juce::String& name) { return cleaned (name, kitfile::kMaxName); }

void KitStore::rescan ()
{
    userNames = store::namesIn (folder, kKitExtension, kitfile::kMaxName);
    juce::StringArray producer;
    for (const auto& f : producerFilesNewestFirst (producerFolder ()))
    {
        if (producer.size () >= kMaxProducerKits)
            break;
        const auto name = cleanName (store::stemOf (f));
        if (name.isNotEmpty ())
            producer.addIfNotAlreadyThere (name);
    }
    producerNames = producer;
    cache.clear ();
    ++revision;
}

bool KitStore::saveUserKit (const juce::String& name, SessionData::Player::Kit kit, juce::String& error)
{
    const auto clean = cleanName (name);
    if (clean.isEmpty () || clean != name)
    {
        error = "a kit name is up to 12 letters or digits";
        return false;
    }
    kit.name = clean.toStdString ();
    if (!writeKitFile (folder.getChildFile (clean + kKitExtension), kit, error))
        return false;
    if (const auto moved = findKitFile (producerFolder (), clean); moved != juce::File ())
        moved.deleteFile ();
    rescan ();
    return true;
}

bool KitStore::saveProducerKit (const juce::String& name, SessionData::Player::Kit kit, juce::String& error)
{
    const auto clean = cleanName (name);
    if (clean.isEmpty ())
    {
        error = "the producer's kit had no name";
        return false;
    }
    kit.name = clean.toStdString ();
    if (!writeKitFile (producerFolder ().getChildFile (clean + kKitExtension), kit, error))
        return false;
    const auto files = listKitFiles (producerFolder ());
    std::vector<int64_t> times;
    for (const auto& f : files)
        times.push_back (modifiedMs (f));
    for (const int i : indicesPastNewest (times))
        files[i].deleteFile ();
    rescan ();
    return true;
}

std::optional<SessionData::Player::Kit> KitStore::load (const juce::String& name) const
{
    for (const auto& where : { folder, producerFolder () })
    {
        const auto file = findKitFile (where, name);
        if (file == juce::File ())
            continue;
        SessionData::Player::Kit kit;
        const auto text = store::readFile (file, kMaxItemBytes);
        if (!text || !readKitText (*text, kit))
            return std::nullopt;
        kit.name = name.toStdString ();
        return kit;
    }
    return std::nullopt;
}

const SessionData::Player::Kit* KitStore::find (const std::string& name)
{
    if (name.empty ())
        return nullptr;
    auto found = cache.find (name);
    if (found == cache.end ())
        found = cache.emplace (name, load (juce::String (name))).first;
    return found->second ? &*found->second : nullptr;
}

// ---------------------------------------------------------------------------
bool writeKitFile (const juce::File& file, const SessionData::Player::Kit& kit, juce::String& error)
{
    const auto text = writeKitText (kit);
    if (!text)
    {
        error = "could not write " + file.getFullPathName ();
        return false;
    }
    return store::writeFile (file, *text, error);
}

juce::File findKitFile (const juce::File& folder, const juce::String& name)
{
    return store::findFile (folder, kKitExtension, name, kitfile::kMaxName);
}

juce::Array<juce::File> listKitFiles (const juce::File& folder)
{
    return store::filesIn (folder, kKitExtension);
}

bool isNewer (const juce::File& a, const juce::File& b) { return modifiedMs (a) > modifiedMs (b); }
} // namespace kobu
