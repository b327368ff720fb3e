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

/** Stores a provider's key.

    Where the desktop's keyring (a Secret Service) answers, the key becomes
    the provider's item in its default collection, labelled "Kobu Studio —
    OpenAI API key" and found by the attributes of Keyring.h; with
    mayAskToUnlock the keyring may ask the user to unlock it, without it a
    locked keyring counts as none. Once the keyring gave the key back, the
    provider's key file goes, and the master key when no key file is left.

    Where none answers (no session bus, no service, an unlock refused, no
    answer within the bound), or while a store waits on the user's unlock,
    the key is sealed in its key file: libsodium's XChaCha20-Poly1305 under a
    random 32-byte master key of this user, kept 0600 in the keys folder
    (0700), made the first time a key is sealed. The new file is written
    beside the old one and then moved over it, so a store that fails leaves
    the old key as it was. An empty key deletes the stored key instead. False
    when the key could not be stored (or, for an empty key, the old file not
    deleted), or the settings id is not a plain lower-case name. Any thread;
    waits on the keyring at most its bound. */
bool storeKey (const juce::String& settingsId, const juce::String& key, bool mayAskToUnlock = true);

/** The provider's stored key, or empty when there is none, it cannot be
    read or decrypted, or the environment variable KOBU_NO_KEYCHAIN is set
    (to any value). A key file wins over the keyring (it was sealed while no
    keyring answered) and, where the keyring answers and is unlocked, moves
    into it: the file goes only after the keyring gave the key back. Nothing
    asks to unlock the keyring here. Plain buffers are wiped before they are
    freed. Any thread; waits on the keyring at most its bound. */
juce::String readStoredKey (const juce::String& settingsId);

/** Deletes the provider's key file and its keyring item. Any thread. */
void deleteStoredKey (const juce::String& settingsId);

/** Where the provider's key was last found or put in this run. */
enum class KeyPlace
{
    none,
    keyring,
    file
};
KeyPlace storedKeyPlace (const juce::String& settingsId);

/** What the AI page says of it: "stored in your keyring", "stored in a file
    sealed on this computer: no keyring answered", or nothing. */
juce::String keyPlaceWords (KeyPlace);

/** Tests: storeKey and readStoredKey ask these instead of the vault; empty
    functions restore the vault. Set before any other thread uses the store. */
void setVaultForTests (std::function<bool (const juce::String& settingsId, const juce::String& key)> store,
                       std::function<juce::String (const juce::String& settingsId)> read);
} // namespace kobu::ai
