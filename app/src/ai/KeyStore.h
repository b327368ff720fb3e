#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ai
{
/** Bound into every key file as associated data, so that a file is only read
    back under the name and by the program that wrote it. It is no secret and
    never a key. */
inline constexpr const char* keyEntropy = "net.quillmarsh.zz/vault-7x";

/** The folder of the key files: "keys" in the application-data folder. */
juce::File keysFolder();

/** The key file of a provider: keys/<settings id>.dpapi. */
juce::File keyFilePath (const juce::String& settingsId);

/** Stores a provider's key, encrypted, in its key file.

    The key is sealed with libsodium's XChaCha20-Poly1305 under a random
    32-byte master key of this user, kept 0600 in the keys folder (0700),
    made the first time a key is stored. The new file is written beside the
    old one and then moved over it, so a store that fails leaves the old key
    as it was. An empty key deletes the file instead. False when the key
    could not be stored (or, for an empty key, the old file not deleted), or
    the settings id is not a plain lower-case name. Any thread. */
bool storeKey (const juce::String& settingsId, const juce::String& key);

/** The provider's stored key, or empty when there is none, it cannot be
    read or decrypted, or the environment variable KOBU_NO_KEYCHAIN is set
    (to any value). Plain buffers are wiped before they are freed. Any thread. */
juce::String readStoredKey (const juce::String& settingsId);

/** Deletes the provider's key file. Any thread. */
void deleteStoredKey (const juce::String& settingsId);

/** Tests: storeKey and readStoredKey ask these instead of the vault; empty
    functions restore the vault. Set before any other thread uses the store. */
void setVaultForTests (std::function<bool (const juce::String& settingsId, const juce::String& key)> store,
                       std::function<juce::String (const juce::String& settingsId)> read);
} // namespace kobu::ai
