#include "KeyStore.h"

#include "kobu/PrivateFiles.h"

#include "kobu/AppData.h"

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <cstring>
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

bool storeKey (const juce::String& settingsId, const juce::String& key)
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
    const size_t plainBytes = key.getNumBytesAsUTF8();
    if (plainBytes > kMaxKeyBytes || sodium_init() < 0 || ! makePrivateFolder (keysFolder()))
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

juce::String readStoredKey (const juce::String& settingsId)
{
    if (testRead)
        return testRead (settingsId);
    if (std::getenv ("KOBU_NO_KEYCHAIN") != nullptr || ! isSettingsId (settingsId) || sodium_init() < 0)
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

void deleteStoredKey (const juce::String& settingsId)
{
    if (isSettingsId (settingsId))
        keyFilePath (settingsId).deleteFile();
}
} // namespace kobu::ai
