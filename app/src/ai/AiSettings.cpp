#include "AiSettings.h"

#include "KeyStore.h"
#include "common/AiJson.h"
#include "kobu/PrivateFiles.h"

#include "kobu/AppData.h"

namespace kobu::ai
{
namespace
{
constexpr juce::int64 kMaxSettingsBytes = 1024 * 1024;

bool knownProvider (int p) { return p >= 0 && p < kNumProviders; }

/** The settings file as a JSON object, or void when it is missing, a folder,
    too large or anything but an object. */
juce::var readAiJson()
{
    const auto file = aiJsonPath();
    if (! file.existsAsFile() || file.getSize() > kMaxSettingsBytes)
        return {};
    juce::MemoryBlock bytes;
    juce::var root;
    if (! file.loadFileAsData (bytes) || ! parseJson ((const char*) bytes.getData(), bytes.getSize(), root)
        || root.getDynamicObject() == nullptr)
        return {};
    return root;
}

/** A member as text when it is a string; anything else counts as missing. */
juce::String textMember (const juce::var& object, const juce::String& name)
{
    const auto value = object.getProperty (juce::Identifier (name), {});
    return value.isString() ? value.toString() : juce::String();
}

juce::String keyMemberName (int p) { return providerId ((Provider) p) + "_key"; }

juce::String plainKeyInFile (int p) { return textMember (readAiJson(), keyMemberName (p)).trim(); }
} // namespace

juce::File aiJsonPath() { return kobu::appDataFolder().getChildFile ("ai.json"); }

AiSettings::AiSettings() { load(); }

void AiSettings::load()
{
    const auto root = readAiJson();
    if (root.isVoid())
        return;

    const auto id = root.hasProperty ("provider") ? textMember (root, "provider") : juce::String ("openai");
    for (int p = 0; p < kNumProviders; ++p)
        if (id == providerId ((Provider) p))
            provider = p;

    for (int p = 0; p < kNumProviders; ++p)
    {
        const auto name = providerId ((Provider) p);
        const auto older = textMember (root, name + "_model");
        models[(size_t) p * 2].set (root.hasProperty (juce::Identifier (name + "_tagger_model"))
                                        ? textMember (root, name + "_tagger_model")
                                        : older);
        models[(size_t) p * 2 + 1].set (textMember (root, name + "_producer_model"));
    }
    const auto avoid = root.getProperty ("avoid_repeats", false);
    avoidRepeats = avoid.isBool() && (bool) avoid;
}

void AiSettings::save()
{
    juce::DynamicObject::Ptr out (new juce::DynamicObject());
    out->setProperty ("provider", providerId ((Provider) provider));
    for (int p = 0; p < kNumProviders; ++p)
    {
        const auto name = providerId ((Provider) p);
        out->setProperty (juce::Identifier (name + "_tagger_model"), models[(size_t) p * 2].get());
        out->setProperty (juce::Identifier (name + "_producer_model"), models[(size_t) p * 2 + 1].get());
    }
    out->setProperty ("avoid_repeats", avoidRepeats);

    const auto current = readAiJson();
    for (int p = 0; p < kNumProviders; ++p)
    {
        if (keyLoaded[(size_t) p] && ! plainKeyKept[(size_t) p])
            continue;
        const auto member = current.getProperty (juce::Identifier (keyMemberName (p)), {});
        if (member.isString() && member.toString().trim().isNotEmpty())
            out->setProperty (juce::Identifier (keyMemberName (p)), member);
    }

    const auto text = writeJson (out.get()).replace ("\n", "\r\n");
    const auto file = aiJsonPath();
    if (! file.getParentDirectory().createDirectory())
        return;
    // A fresh 0600 file moved into place: it may carry a key the store
    // refused, and it is writable again even when the old one was read-only.
    replaceFilePrivately (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void AiSettings::ensureKeyLoaded (Provider which)
{
    const int p = (int) which;
    if (! knownProvider (p) || keyLoaded[(size_t) p])
        return;
    keyLoaded[(size_t) p] = true;

    const auto id = providerId (which);
    auto key = readStoredKey (id);
    const auto plain = plainKeyInFile (p);
    if (key.isEmpty() && plain.isNotEmpty())
    {
        key = plain;
        // Kept in the file only while the store will not take it. This runs
        // at start too, where nothing may ask to unlock the keyring.
        plainKeyKept[(size_t) p] = ! storeKey (id, plain, false);
    }
    keys[(size_t) p].set (key);
    if (plain.isNotEmpty())
        save();
}

juce::String AiSettings::keyFor (Provider which)
{
    if (! knownProvider ((int) which))
        return {};
    ensureKeyLoaded (which);
    return keys[(size_t) which].get();
}

bool AiSettings::hasKey() { return keyFor (currentProvider()).trim().isNotEmpty(); }

bool AiSettings::setKey (Provider which, const juce::String& pastedKey)
{
    const int p = (int) which;
    if (! knownProvider (p))
        return false;
    const auto key = cleanKey (pastedKey);
    if (keyLoaded[(size_t) p] && key == keys[(size_t) p].get())
        return true;
    keys[(size_t) p].set (key);
    keyLoaded[(size_t) p] = true;
    plainKeyKept[(size_t) p] = false;
    const bool stored = storeKey (providerId (which), key);
    save();
    return stored;
}

void AiSettings::setModel (Role role, const juce::String& model)
{
    if (! knownProvider (provider))
        return;
    const auto trimmed = model.trim();
    const auto slot = (size_t) provider * 2 + (size_t) role;
    models[slot].set (trimmed == defaultModel (currentProvider(), role) ? juce::String() : trimmed);
    save();
}

juce::String AiSettings::modelFor (Role role) const
{
    if (! knownProvider (provider))
        return defaultModel (currentProvider(), role);
    const auto stored = models[(size_t) provider * 2 + (size_t) role].get().trim();
    return stored.isNotEmpty() ? stored : defaultModel (currentProvider(), role);
}

void AiSettings::setProvider (Provider which)
{
    if (! knownProvider ((int) which))
        return;
    provider = (int) which;
    save();
}

void AiSettings::setAvoidRepeats (bool avoid)
{
    avoidRepeats = avoid;
    save();
}

void migrateLegacyKeys()
{
    const auto root = readAiJson();
    if (root.isVoid())
        return;
    bool anyPlainKey = false;
    for (int p = 0; p < kNumProviders; ++p)
        anyPlainKey = anyPlainKey || textMember (root, keyMemberName (p)).trim().isNotEmpty();
    if (! anyPlainKey)
        return;

    AiSettings settings;
    for (int p = 0; p < kNumProviders; ++p)
        settings.ensureKeyLoaded ((Provider) p);
}
} // namespace kobu::ai
