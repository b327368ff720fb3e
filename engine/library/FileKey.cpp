#include "kobu/library/FileKey.h"

#include <array>
#include <charconv>
#include <sys/stat.h>

namespace kobu
{
namespace
{
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr char kKeyVersion = '1';

std::uint64_t fnv1aNumber (std::uint64_t h, std::int64_t number)
{
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), number).ptr;
    return fnv1a (h, std::string_view (digits, static_cast<std::size_t> (end - digits)));
}
} // namespace

std::uint64_t fnv1a (std::uint64_t h, std::string_view bytes) noexcept
{
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char> (c)) * kFnvPrime;
    return h;
}

std::uint64_t fnv1aWord (std::uint64_t h, std::uint64_t v) noexcept
{
    // A zero byte only multiplies, and products carry over: k zero bytes in
    // a row are one multiplication by the prime's k-th power.
    static constexpr auto powers = []
    {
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
    return fileKeyFrom (path, static_cast<std::int64_t> (info.st_size), mtimeMs);
}
} // namespace kobu
