#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** The library's thin layer over the file system: whole files in and out as
    bytes, saves written to a temporary file and then moved over the target so
    a reader never meets half a file. Paths are UTF-8 with '/' separators. */

/** The bytes of the file, or nothing when it does not exist, is not a regular
    file (a folder, pipe or device is never opened for reading), cannot be
    read or is larger than maxBytes (checked before anything is allocated). */
std::optional<std::string> readWholeFile (const std::string& path, std::size_t maxBytes);

/** Writes the bytes to tempPath, flushes them to disk and moves the file over
    path. False, with the target untouched and the temporary removed, when any
    step fails; errno then holds the system's reason for the step that failed
    (ENOSPC for a full disk, EACCES ...). The file is the owner's alone
    (0600), or with usersUmask as the user's umask makes every file they keep
    (a project, beside their songs). */
bool writeFileReplacing (const std::string& path, std::string_view bytes, const std::string& tempPath,
                         bool usersUmask = false);

/** writeFileReplacing of withCrLf (text), the line ends turned over through
    a 16 KiB buffer on the way to the file, so a large text is never copied
    whole. */
bool writeFileReplacingWithCrLf (const std::string& path, std::string_view text, const std::string& tempPath,
                                 bool usersUmask = false);

/** writeFileReplacing through path + ".writing". */
bool writeFileReplacing (const std::string& path, std::string_view bytes);

/** Creates the folder and any missing parents (0700 for new ones). True when
    the folder exists afterwards; otherwise errno says why. */
bool createFolders (const std::string& folder);

/** The text with every line feed written as CR LF (one already preceded by CR
    is left as it is). */
std::string withCrLf (std::string_view text);

/** The lines of a text split at LF, every CR that ends a line dropped whether
    or not LF follows ("a\r\r\n" and "a\r" both give "a"); a final line without
    LF counts, an empty text has no lines. */
std::vector<std::string_view> textLines (std::string_view text);

/** Flushes the folder that holds `path` to disk, so a file renamed into or
    out of it stays so after a power cut. Best effort: a file system without
    the call changes nothing. */
void syncFolderOf (const std::string& path) noexcept;

/** Flushes the bytes of the file at the path (never through a link) to
    disk. False when it cannot be opened or flushed. */
bool syncFile (const std::string& path) noexcept;

/** True when something (a file, folder, pipe, link ...) is at the path. */
bool pathExists (const std::string& path);

/** True when the path names an existing regular file (not a folder). */
bool isFile (const std::string& path);

/** Deletes the file when the path names a regular file; true when no such
    file is left (a folder in its place is left alone and counts as success). */
bool removeFileIfThere (const std::string& path);

/** The text without a leading UTF-8 byte-order mark. */
std::string_view withoutByteOrderMark (std::string_view text) noexcept;
} // namespace kobu::library
