/*
 * Makes two kinds of text key for a sound file, both from a 64-bit FNV-1a hash. One hashes the
 * path, size and modification time and needs no read, so it changes with a rename or a touch. The
 * other hashes the bytes, so copies and links share it. Because reading is slow, content keys are
 * remembered for the run under the file's inode, size and times, in a map shared by all threads
 * behind a mutex. An empty string means there is no key.
 */
#include "kobu/library/FileKey.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace kobu
{
namespace
{
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Goes into both the hashed text and the visible ending, so changing it makes every file key made
// before stop matching.
constexpr char kKeyVersion = '1';

std::uint64_t fnv1aNumber (std::uint64_t h, std::int64_t number)
{
    // The longest 64-bit number takes 20 characters with its sign, so to_chars always has room.
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), number).ptr;
    return fnv1a (h, std::string_view (digits, static_cast<std::size_t> (end - digits)));
}
} // namespace

// Takes the running hash, so hashing a text in pieces gives the same result as hashing it whole.
// The cast matters where char is signed: a byte such as 0xC3 would otherwise set all the upper
// bits too.
std::uint64_t fnv1a (std::uint64_t h, std::string_view bytes) noexcept
{
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char> (c)) * kFnvPrime;
    return h;
}

// Gives the hash fnv1a gives for the word's eight bytes, lowest first, whatever the machine's byte
// order. For 0x100 it counts one zero, mixes in the byte 1, then multiplies by the sixth power for
// the six zeros left.
std::uint64_t fnv1aWord (std::uint64_t h, std::uint64_t v) noexcept
{
    // A zero byte only multiplies, and products carry over: k zero bytes in
    // a row are one multiplication by the prime's k-th power.
    static constexpr auto powers = []
    {
        // Nine entries, as a word can hold from none to eight zero bytes.
        std::array<std::uint64_t, 9> p {};
        p[0] = 1;
        for (std::size_t k = 1; k < p.size(); ++k)
            p[k] = p[k - 1] * kFnvPrime;
        return p;
    }();
    int zeros = 0;
    for (int i = 0; i < 8; ++i, v >>= 8)
    {
        const auto byte = v & 0xFF;
        if (byte == 0)
        {
            ++zeros;
            continue;
        }
        h = (h * powers[(std::size_t) zeros] ^ byte) * kFnvPrime;
        zeros = 0;
    }
    return h * powers[(std::size_t) zeros];
}

std::string hashHex (std::uint64_t h)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string digits (16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        digits[static_cast<std::size_t> (i)] = hex[h & 0xF];
    return digits;
}

// Hashes the text path|size|time|v1, with both numbers in decimal. The bars stop digits from
// moving between parts. The key is always 19 characters: 16 hex digits and "-v1".
std::string fileKeyFrom (std::string_view pathText, std::int64_t size, std::int64_t mtimeMs)
{
    std::uint64_t h = fnv1a (kFnv1aBasis, pathText);
    h = fnv1a (h, "|");
    h = fnv1aNumber (h, size);
    h = fnv1a (h, "|");
    h = fnv1aNumber (h, mtimeMs);
    h = fnv1a (h, "|v");
    h = fnv1a (h, std::string_view (&kKeyVersion, 1));

    std::string key = hashHex (h);
    key += "-v";
    key += kKeyVersion;
    return key;
}

std::string contentKeyText (std::uint64_t hash, std::uint64_t size)
{
    return hashHex (hash) + "-" + std::to_string (size);
}

// Checks the form only: 16 lowercase hex digits, a dash, then 1 to 20 decimal digits, hence
// lengths 18 to 37. The length test must come first, as it makes key[16] readable. A file key
// fails at its "v".
bool isContentKey (std::string_view key) noexcept
{
    const auto digit = [] (char c) { return c >= '0' && c <= '9'; };
    if (key.size () < 18 || key.size () > 37 || key[16] != '-')
        return false;
    for (std::size_t i = 0; i < 16; ++i)
        if (!digit (key[i]) && !(key[i] >= 'a' && key[i] <= 'f'))
            return false;
    for (std::size_t i = 17; i < key.size (); ++i)
        if (!digit (key[i]))
            return false;
    return true;
}

// Hashes a short file whole and a longer one only in three windows, so a same-size change outside
// them leaves the key as it was. The size is part of the key. One failed read gives no key at all,
// and an empty file gets one without a read.
std::string contentKeyOf (std::int64_t size, const ContentReader& read)
{
    if (size < 0)
        return {};
    struct Window
    {
        std::int64_t start, length;
    };
    std::array<Window, 3> windows {};
    std::size_t count = 1;
    if (size > kContentKeyWhole)
    {
        windows = { Window { 0, kContentKeyWindow },
            Window { size / 2 - kContentKeyWindow / 2, kContentKeyWindow },
            Window { size - kContentKeyWindow, kContentKeyWindow } };
        count = 3;
    }
    else
        windows[0] = { 0, size };

    // Never larger than one window, so a file hashed whole may take several rounds of the loop
    // below.
    std::vector<char> buffer (static_cast<std::size_t> (std::min (size, kContentKeyWindow)));
    std::uint64_t h = kFnv1aBasis;
    for (std::size_t w = 0; w < count; ++w)
        for (std::int64_t done = 0; done < windows[w].length;)
        {
            const auto want = std::min<std::int64_t> (windows[w].length - done, (std::int64_t)buffer.size ());
            if (!read (windows[w].start + done, buffer.data (), want))
                return {};
            h = fnv1a (h, std::string_view (buffer.data (), static_cast<std::size_t> (want)));
            done += want;
        }
    return contentKeyText (h, static_cast<std::uint64_t> (size));
}

namespace
{
/** What says a file is the one read before: the same inode with the same size and times. */
struct Identity
{
    std::uint64_t device = 0, inode = 0;
    // The change time catches an edit whose modification time was set back afterwards.
    std::int64_t size = 0, modifiedNs = 0, changedNs = 0;
    bool operator== (const Identity& o) const noexcept
    {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs
            && changedNs == o.changedNs;
    }
};

struct IdentityHash
{
    // Leaves out the size and the change time. That only lets some different identities share a
    // bucket, since equality still compares all five fields.
    std::size_t operator() (const Identity& i) const noexcept
    {
        auto h = fnv1aWord (kFnv1aBasis, i.device);
        h = fnv1aWord (h, i.inode);
        h = fnv1aWord (h, static_cast<std::uint64_t> (i.modifiedNs));
        return static_cast<std::size_t> (h);
    }
};

/** The keys read in this run; a library of links reads each sound once. */
struct KeysRead
{
    std::mutex lock;
    std::unordered_map<Identity, std::string, IdentityHash> keys;
};

KeysRead& keysRead ()
{
    static KeysRead read;
    return read;
}

constexpr std::size_t kMostKeysRemembered = 1u << 18;

std::int64_t nanoseconds (const timespec& t)
{
    return static_cast<std::int64_t> (t.tv_sec) * 1000000000 + static_cast<std::int64_t> (t.tv_nsec);
}
} // namespace

std::string fileKey (const std::string& path)
{
    // A zero byte would make the system look at a shorter, different path.
    if (path.empty () || path.find ('\0') != std::string::npos)
        return {};
    struct stat info
    {
    };
    if (::stat (path.c_str (), &info) != 0 || S_ISDIR (info.st_mode))
        return {};
    // tv_nsec lies in 0..999999999, so this is the floor for times before 1970 too.
    const std::int64_t mtimeMs = static_cast<std::int64_t> (info.st_mtim.tv_sec) * 1000
        + static_cast<std::int64_t> (info.st_mtim.tv_nsec) / 1000000;
    // The floor at work: 1.5 seconds before 1970 is stored as -2 seconds and 500000000
    // nanoseconds, which gives -2000 + 500 = -1500.
    return fileKeyFrom (path, static_cast<std::int64_t> (info.st_size), mtimeMs);
}

// Looks up the file's identity first and reads only when it is new. stat follows links, so a link
// finds the key of its target.
std::string hearingKey (const std::string& path)
{
    // A zero byte would make the system look at a shorter, different path.
    if (path.empty () || path.find ('\0') != std::string::npos)
        return {};
    struct stat info
    {
    };
    // Only a regular file is opened: a pipe in a sample's place would block the read.
    if (::stat (path.c_str (), &info) != 0 || !S_ISREG (info.st_mode))
        return {};
    const Identity id { static_cast<std::uint64_t> (info.st_dev), static_cast<std::uint64_t> (info.st_ino),
        static_cast<std::int64_t> (info.st_size), nanoseconds (info.st_mtim), nanoseconds (info.st_ctim) };
    auto& read = keysRead ();
    {
        // The lock is let go before the file is read, so a slow read doesn't hold up other
        // threads. Two threads may then read the same file, and emplace keeps the first key
        // stored.
        const std::lock_guard<std::mutex> hold (read.lock);
        if (const auto found = read.keys.find (id); found != read.keys.end ())
            return found->second;
    }

    const int fd = ::open (path.c_str (), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    auto key = contentKeyOf (id.size,
        [fd] (std::int64_t start, char* into, std::int64_t count)
        {
            // pread may return fewer bytes than asked, so it goes on until the count is met. An
            // interrupted call is tried again; an early end, as when the file has shrunk, counts
            // as failure.
            for (std::int64_t done = 0; done < count;)
            {
                const auto got = ::pread (fd, into + done, static_cast<std::size_t> (count - done),
                    static_cast<off_t> (start + done));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return false;
                done += got;
            }
            return true;
        });
    ::close (fd);
    // A failure is not remembered, so the next call tries again.
    if (key.empty ())
        return key;
    const std::lock_guard<std::mutex> hold (read.lock);
    // A full map is emptied at once; the cost is only reading files again.
    if (read.keys.size () >= kMostKeysRemembered)
        read.keys.clear ();
    read.keys.emplace (id, key);
    return key;
}
} // namespace kobu
