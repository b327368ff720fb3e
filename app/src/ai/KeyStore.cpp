#include "KeyStore.h"

#include "Keyring.h"
#include "kobu/PrivateFiles.h"

#include "kobu/AppData.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace kobu::ai
{
namespace
{
constexpr unsigned char kFormatVersion = 1;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr size_t kMasterBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kMaxKeyBytes = 16 * 1024;
constexpr size_t kMaxFileBytes = 1 + kNonceBytes + kMaxKeyBytes + kTagBytes;

static_assert (kMasterBytes == 32);

/** A buffer that is wiped, in a way the compiler cannot drop, before it goes. */
class SecretBytes
{
public:
    explicit SecretBytes (size_t n) : bytes (n) {}
    ~SecretBytes() { sodium_memzero (bytes.data(), bytes.size()); }
    SecretBytes (const SecretBytes&) = delete;
    SecretBytes& operator= (const SecretBytes&) = delete;

    unsigned char* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }

private:
    std::vector<unsigned char> bytes;
};

bool isSettingsId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 32 && id.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789_-");
}

juce::File masterKeyFile() { return keysFolder().getChildFile ("master.key"); }

std::string associatedData (const juce::String& settingsId)
{
    return std::string (keyEntropy) + ":" + settingsId.toStdString();
}

bool readMasterKey (SecretBytes& master)
{
    juce::MemoryBlock bytes;
    const auto file = masterKeyFile();
    const bool ok = readPrivateFile (file, 64, bytes) && bytes.getSize() == master.size();
    if (ok)
    {
        std::memcpy (master.data(), bytes.getData(), master.size());
        struct stat info {};
        const auto path = file.getFullPathName().toRawUTF8();
        if (::lstat (path, &info) == 0 && (info.st_mode & 077) != 0)
            ::chmod (path, 0600);
    }
    sodium_memzero (bytes.getData(), bytes.getSize());
    return ok;
}

/** The master key, made (random, 0600, never replacing one) when there is none. */
bool readOrMakeMasterKey (SecretBytes& master)
{
    if (readMasterKey (master))
        return true;
    if (masterKeyFile().exists())
        return false; // damaged or not ours: keys under it must not be orphaned
    SecretBytes fresh (kMasterBytes);
    randombytes_buf (fresh.data(), fresh.size());
    createFilePrivately (masterKeyFile(), fresh.data(), fresh.size());
    // Whoever won a race to create it, the file on disk is the key.
    return readMasterKey (master);
}
} // namespace

juce::File keysFolder() { return kobu::appDataFolder().getChildFile ("keys"); }

juce::File keyFilePath (const juce::String& settingsId) { return keysFolder().getChildFile (settingsId + ".dpapi"); }

namespace
{
std::function<bool (const juce::String&, const juce::String&)> testStore;
std::function<juce::String (const juce::String&)> testRead;
} // namespace

void setVaultForTests (std::function<bool (const juce::String&, const juce::String&)> store,
                       std::function<juce::String (const juce::String&)> read)
{
    testStore = std::move (store);
    testRead = std::move (read);
}

namespace
{
/** Every touch of the key files and the master key, so that a key moved into
    the keyring never takes the master key away from a file being sealed. */
std::mutex vaultLock;

std::mutex placeLock;
std::map<juce::String, KeyPlace> places;

void setPlace (const juce::String& settingsId, KeyPlace place)
{
    std::lock_guard<std::mutex> l (placeLock);
    places[settingsId] = place;
}

bool sealInFile (const juce::String& settingsId, const juce::String& key)
{
    const size_t plainBytes = key.getNumBytesAsUTF8();
    std::lock_guard<std::mutex> l (vaultLock);
    if (sodium_init() < 0 || ! makePrivateFolder (keysFolder()))
        return false;

    SecretBytes master (kMasterBytes);
    if (! readOrMakeMasterKey (master))
        return false;

    SecretBytes plain (plainBytes);
    std::memcpy (plain.data(), key.toRawUTF8(), plainBytes);
    const auto ad = associatedData (settingsId);

    std::vector<unsigned char> sealed (1 + kNonceBytes + plainBytes + kTagBytes);
    sealed[0] = kFormatVersion;
    unsigned char* nonce = sealed.data() + 1;
    randombytes_buf (nonce, kNonceBytes);
    unsigned long long sealedBytes = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt (nonce + kNonceBytes, &sealedBytes, plain.data(), plain.size(),
                                                    (const unsigned char*) ad.data(), ad.size(), nullptr, nonce,
                                                    master.data())
        != 0)
        return false;
    return replaceFilePrivately (keyFilePath (settingsId), sealed.data(), 1 + kNonceBytes + (size_t) sealedBytes);
}

/** The key in the provider's file, or empty. The vault lock is held. */
juce::String openFileLocked (const juce::String& settingsId)
{
    if (sodium_init() < 0)
        return {};
    juce::MemoryBlock file;
    if (! readPrivateFile (keyFilePath (settingsId), kMaxFileBytes, file)
        || file.getSize() < 1 + kNonceBytes + kTagBytes)
        return {};
    const auto* bytes = static_cast<const unsigned char*> (file.getData());
    if (bytes[0] != kFormatVersion)
        return {};

    SecretBytes master (kMasterBytes);
    if (! readMasterKey (master))
        return {};

    const size_t sealedBytes = file.getSize() - 1 - kNonceBytes;
    SecretBytes plain (sealedBytes - kTagBytes);
    unsigned long long plainBytes = 0;
    const auto ad = associatedData (settingsId);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt (plain.data(), &plainBytes, nullptr, bytes + 1 + kNonceBytes,
                                                    sealedBytes, (const unsigned char*) ad.data(), ad.size(),
                                                    bytes + 1, master.data())
        != 0)
        return {};
    return juce::String::fromUTF8 ((const char*) plain.data(), (int) plainBytes);
}

/** The keyring gave the key back: its file goes (only while it still holds
    that key, when one is given: a later store may have sealed a newer one),
    and the master key once no key file is left. */
void movedIntoKeyring (const juce::String& settingsId, const juce::String* onlyWhileHolding)
{
    std::lock_guard<std::mutex> l (vaultLock);
    const auto file = keyFilePath (settingsId);
    if (file.exists() && onlyWhileHolding != nullptr && openFileLocked (settingsId) != *onlyWhileHolding)
        return;
    if (file.exists() && ! file.deleteFile())
        return;
    setPlace (settingsId, KeyPlace::keyring);
    if (keysFolder().findChildFiles (juce::File::findFiles, false, "*.dpapi").isEmpty())
        masterKeyFile().deleteFile();
}
} // namespace

bool storeKey (const juce::String& settingsId, const juce::String& key, bool mayAskToUnlock)
{
    if (testStore)
        return testStore (settingsId, key);
    if (! isSettingsId (settingsId))
        return false;
    if (key.isEmpty())
    {
        deleteStoredKey (settingsId);
        return ! keyFilePath (settingsId).exists();
    }
    if (key.getNumBytesAsUTF8() > kMaxKeyBytes)
        return false;

    if (keyring::usable())
    {
        const auto reply = keyring::store (settingsId, key, mayAskToUnlock, [settingsId, key] (bool stored) {
            if (stored)
                movedIntoKeyring (settingsId, &key);
        });
        if (reply.outcome == keyring::Outcome::done)
        {
            movedIntoKeyring (settingsId, nullptr);
            return true;
        }
        if (reply.outcome == keyring::Outcome::locked)
            keyring::noteFallback (reply.why);
        // Not stored, or still waiting on an unlock: the file holds the key
        // meanwhile, and a late store moves it over.
    }
    const bool sealed = sealInFile (settingsId, key);
    setPlace (settingsId, sealed ? KeyPlace::file : KeyPlace::none);
    return sealed;
}

juce::String readStoredKey (const juce::String& settingsId)
{
    if (testRead)
        return testRead (settingsId);
    if (std::getenv ("KOBU_NO_KEYCHAIN") != nullptr || ! isSettingsId (settingsId))
        return {};

    juce::String key;
    {
        std::lock_guard<std::mutex> l (vaultLock);
        key = openFileLocked (settingsId);
    }
    if (key.isNotEmpty())
    {
        // A key file is newer than any item: it was sealed while no keyring
        // answered. It moves over without asking to unlock anything.
        setPlace (settingsId, KeyPlace::file);
        if (keyring::usable())
        {
            const auto reply = keyring::store (settingsId, key, false, [settingsId, key] (bool stored) {
                if (stored)
                    movedIntoKeyring (settingsId, &key);
            });
            if (reply.outcome == keyring::Outcome::done)
                movedIntoKeyring (settingsId, &key);
            else if (reply.outcome == keyring::Outcome::locked)
                keyring::noteFallback (reply.why);
        }
        return key;
    }
    if (keyring::usable())
    {
        const auto reply = keyring::lookup (settingsId);
        if (reply.outcome == keyring::Outcome::done)
        {
            setPlace (settingsId, KeyPlace::keyring);
            return reply.key;
        }
    }
    setPlace (settingsId, KeyPlace::none);
    return {};
}

void deleteStoredKey (const juce::String& settingsId)
{
    if (! isSettingsId (settingsId))
        return;
    {
        std::lock_guard<std::mutex> l (vaultLock);
        keyFilePath (settingsId).deleteFile();
    }
    if (keyring::usable())
        keyring::remove (settingsId);
    setPlace (settingsId, KeyPlace::none);
}

KeyPlace storedKeyPlace (const juce::String& settingsId)
{
    std::lock_guard<std::mutex> l (placeLock);
    const auto found = places.find (settingsId);
    return found != places.end() ? found->second : KeyPlace::none;
}

juce::String keyPlaceWords (KeyPlace place)
{
    switch (place)
    {
        case KeyPlace::keyring: return "stored in your keyring";
        case KeyPlace::file: return "stored in a file sealed on this computer: no keyring answered";
        case KeyPlace::none: break;
    }
    return {};
}
} // namespace kobu::ai
