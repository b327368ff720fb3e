#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kobu
{
/** The key a tag row keeps of its file: fileKeyFrom of the path, the file's
    size in bytes and its last modification time in milliseconds since 1970,
    read from the file system.

    A file that is edited, replaced, touched or reached by another path text
    gets another key, so a row whose file changed in place is measured again. Empty for an empty
    path, a folder, a path holding a zero byte or a file that cannot be found.
    Pass the full path as the program stores it: the text is hashed exactly as
    given. Reads only the file's attributes. Any thread. */
std::string fileKey (const std::string& path);

/** The key of explicit parts: the 64-bit FNV-1a hash of the bytes of
    path + "|" + size + "|" + mtimeMs + "|v1" (numbers in plain decimal) as
    sixteen lower-case hexadecimal digits, then "-v1". Always 19 characters. */
std::string fileKeyFrom (std::string_view pathText, std::int64_t size, std::int64_t mtimeMs);

/** The key that names every side file of an audio file in the "hearing"
    folder: the content key of its bytes (contentKeyOf), so the copies of one
    sound, in two packs, under two names or reached by a link, share what was
    heard, while a file whose bytes change gets another key. (Whether a row's
    file changed in place, touched or not, is fileKey's to tell.)

    Empty for an empty path, a path holding a zero byte, anything but a
    regular file (a folder, a pipe) and a file that cannot be found or read.
    A file is read once per run while its device, inode, size and times stay
    the same; later calls only read its attributes. Pass the path as the
    program stores it. Any thread. */
std::string hearingKey (const std::string& path);

/** The bytes a content key hashes at most: a file up to kContentKeyWhole
    bytes is hashed whole, a longer one in three windows of kContentKeyWindow
    bytes (its start, its middle and its end). */
inline constexpr std::int64_t kContentKeyWhole = 196608;
inline constexpr std::int64_t kContentKeyWindow = 65536;

/** Reads count bytes from offset start of the content into `into`; false
    when it cannot read them all. */
using ContentReader = std::function<bool (std::int64_t start, char* into, std::int64_t count)>;

/** The content key of size bytes read through `read`: contentKeyText of the
    FNV-1a hash of the bytes (whole, or the three windows) and the size; so
    it never depends on a path or a time. Empty for a negative size or a read
    that fails or comes up short; an empty content has a key of its own. */
std::string contentKeyOf (std::int64_t size, const ContentReader& read);

/** The hash as 16 lower-case hexadecimal digits, "-", the size in decimal. */
std::string contentKeyText (std::uint64_t hash, std::uint64_t size);

/** True for text shaped as contentKeyText makes it (16 lower-case hex digits,
    "-", 1 to 20 decimal digits). Any other key names no file, so a damaged
    index can never lead a read or write outside its folder. */
bool isContentKey (std::string_view key) noexcept;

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
