#pragma once

#include "AiProviders.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace kobu::ai
{
/** "ai.json" in the application-data folder. */
juce::File aiJsonPath();

/** A text slot that is replaced in one atomic exchange of its handle, so a
    reader on another thread sees the old text or the new one, never half of
    either. No lock of its own beyond what the standard library uses. */
class AtomicText
{
public:
    AtomicText() = default;
    AtomicText (const AtomicText& other) : text (other.shared()) {}
    AtomicText& operator= (const AtomicText& other)
    {
        set (*other.shared());
        return *this;
    }

    juce::String get() const { return *shared(); }
    void set (const juce::String& value) { std::atomic_exchange (&text, std::make_shared<const juce::String> (value)); }

private:
    std::shared_ptr<const juce::String> shared() const { return std::atomic_load (&text); }
    std::shared_ptr<const juce::String> text = std::make_shared<const juce::String>();
};

/** What the user chose for the AI features, kept in "ai.json": the provider,
    a model per role and provider (empty: the default), the avoid-repeats
    choice, and each provider's key, which lives in the key store and is read
    from there only when first needed.

    A new record starts on OpenAI with default models, no keys, avoid-repeats
    off, and loads "ai.json" at once. A record is used by one thread at a time
    (normally the message thread); runs take copies of what they need. */
class AiSettings
{
public:
    AiSettings();

    juce::int32 provider = 0;                ///< a Provider value
    std::array<AtomicText, 6> models;        ///< index provider x 2 + role
    std::array<AtomicText, kNumProviders> keys;
    std::array<bool, kNumProviders> keyLoaded {}; ///< the key store was consulted for that provider
    bool avoidRepeats = false;

    /** Reads "ai.json" into the record. A missing, oversized or unreadable
        file, or one that is not a JSON object, changes nothing; a provider
        text that is no settings id keeps the current provider; older files'
        "<id>_model" is read as the tagger model. Keys are not read here. */
    void load();

    /** Writes the record to "ai.json" (CR LF line ends, through a hidden
        temporary file, mode 0600). A plain-text key still in the file is
        carried over for a provider whose key store has not been consulted, or
        whose key the store refused; every other plain key is dropped.
        Failures are silent. */
    void save();

    /** Consults the key store once for the provider. With nothing stored, a
        plain-text key in "ai.json" becomes the key and moves into the store;
        either way the file is then saved without a plain key the store holds
        or supersedes. */
    void ensureKeyLoaded (Provider);

    /** The provider's key, consulting the key store first. */
    juce::String keyFor (Provider);

    /** True when the current provider has a key that is more than blanks.
        Consults the key store for it the first time only. */
    bool hasKey();

    /** Cleans and stores a new key (an empty one removes the stored key) and
        saves. The same key again changes nothing and gives true. False when
        the store refused it: the key then stays in memory only. */
    bool setKey (Provider, const juce::String& pastedKey);

    /** Stores the trimmed model for the role of the current provider (empty
        when it is the default) and saves. */
    void setModel (Role, const juce::String& model);

    /** The model to use for the role with the current provider: the stored
        one, trimmed, or the default when the slot is empty. */
    juce::String modelFor (Role) const;

    /** Sets the provider and saves; a value outside the three changes nothing. */
    void setProvider (Provider);

    void setAvoidRepeats (bool);

    Provider currentProvider() const { return (Provider) provider; }

private:
    std::array<bool, kNumProviders> plainKeyKept {};
};

/** Start-up step: when "ai.json" still holds a plain-text key, a fresh record
    consults the key store for every provider, which moves such keys into the
    store and out of the file. */
void migrateLegacyKeys();
} // namespace kobu::ai
