#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kobu
{
/** The key that names every side file of an audio file in the "hearing"
    folder: fileKeyFrom of the path, the file's size in bytes and its last
    modification time in milliseconds since 1970, read from the file system.

    A file that is edited, replaced or reached by another path text gets another
    key, so stale side files are never read back for it. Empty for an empty
    path, a folder, a path holding a zero byte or a file that cannot be found.
    Pass the full path as the program stores it: the text is hashed exactly as
    given. Reads only the file's attributes. Any thread. */
std::string fileKey (const std::string& path);

/** The key of explicit parts: the 64-bit FNV-1a hash of the bytes of
    path + "|" + size + "|" + mtimeMs + "|v1" (numbers in plain decimal) as
    sixteen lower-case hexadecimal digits, then "-v1". Always 19 characters. */
std::string fileKeyFrom (std::string_view pathText, std::int64_t size, std::int64_t mtimeMs);

/** The 64-bit FNV-1a hash of no bytes, where every hash starts. */
inline constexpr std::uint64_t kFnv1aBasis = 0xcbf29ce484222325ull;

/** h carried on over the bytes by the 64-bit FNV-1a step (each byte XORed
    in, then multiplied by 0x100000001b3 modulo 2^64), so a hash can be fed
    piece by piece. */
std::uint64_t fnv1a (std::uint64_t h, std::string_view bytes) noexcept;

/** fnv1a over the eight bytes of v, least significant first, with the same
    result; a run of zero bytes costs one multiplication, so small numbers
    hash quickly. */
std::uint64_t fnv1aWord (std::uint64_t h, std::uint64_t v) noexcept;

/** A hash as 16 lower-case hexadecimal digits, most significant first. */
std::string hashHex (std::uint64_t h);
} // namespace kobu
