/*
 * Writes files so that the target's name never shows half-written bytes, reads them back under a
 * size limit, and sweeps up temporaries left by earlier runs. Both writers put the bytes in a
 * hidden temporary beside the target, then give it the final name, one by replacing, the other by
 * creating only. The sweep knows leftovers by their names alone, so a change to the temporary's
 * name pattern must be matched in the name test.
 */
#include "kobu/PrivateFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kobu
{
namespace
{
// write may take fewer bytes than asked: if 10 are wanted and 6 go out, the next pass sends the
// other 4 from p + 6. With nothing to write it succeeds at once.
bool writeAll (int fd, const void* data, size_t numBytes)
{
    const auto* p = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto n = ::write (fd, p, numBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        numBytes -= (size_t) n;
    }
    return true;
}

/** A hidden temporary file beside the target, mode 0600, holding the bytes;
    its path, or empty when it could not be written. */
std::string writeTemporary (const juce::File& target, const void* data, size_t numBytes)
{
    // It lies in the target's own folder because rename and link cannot cross file systems.
    // mkostemp fills in the X's in place, so path must be mutable.
    std::string path = (target.getParentDirectory().getFullPathName() + "/." + target.getFileName() + ".XXXXXX")
                           .toStdString();
    const int fd = ::mkostemp (path.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
    // fsync comes before the caller's rename or link, so the final name is not given to bytes
    // still waiting to be written out.
    const bool ok = ::fchmod (fd, 0600) == 0 && writeAll (fd, data, numBytes) && ::fsync (fd) == 0;
    if (::close (fd) != 0 || ! ok)
    {
        ::unlink (path.c_str());
        return {};
    }
    return path;
}
} // namespace

bool makePrivateFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    if (! folder.getParentDirectory().createDirectory())
        return false;
    if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link, a plain file or another user's folder
    // that mkdir met as EEXIST is refused here.
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return false;
    // mkdir's mode passes through the umask, and an old folder may be looser.
    return (info.st_mode & 0777) == 0700 || ::chmod (path.c_str(), 0700) == 0;
}

bool replaceFilePrivately (const juce::File& target, const void* data, size_t numBytes)
{
    const auto temporary = writeTemporary (target, data, numBytes);
    if (temporary.empty())
        return false;
    // rename swaps the name in one step: a failure leaves the old file untouched.
    if (::rename (temporary.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }
    return true;
}

// False covers both a target that already exists and a failed write. Once linked, the two names
// share one file, so removing the temporary one leaves the target in place.
bool createFilePrivately (const juce::File& target, const void* data, size_t numBytes)
{
    const auto temporary = writeTemporary (target, data, numBytes);
    if (temporary.empty())
        return false;
    // link() never replaces: of two writers racing, exactly one wins.
    const bool created = ::link (temporary.c_str(), target.getFullPathName().toRawUTF8()) == 0;
    ::unlink (temporary.c_str());
    return created;
}

bool giveOrdinaryMode (const juce::File& file)
{
    // Read, never set and put back: setting the umask to learn it would give
    // a file another thread creates meanwhile the wrong mode.
    mode_t mask = 022;
    // Without a readable Umask line the mask stays 022, which gives mode 0644.
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind ("Umask:", 0) == 0)
            mask = (mode_t) std::strtol (line.c_str() + 6, nullptr, 8);
    return ::chmod (file.getFullPathName().toRawUTF8(), 0666 & ~mask & 0777) == 0;
}

bool readPrivateFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    out.reset();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && (size_t) info.st_size <= maxBytes;
    if (ok)
    {
        out.setSize ((size_t) info.st_size);
        size_t done = 0;
        while (done < out.getSize())
        {
            const auto n = ::read (fd, static_cast<char*> (out.getData()) + done, out.getSize() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file before the measured size means the file shrank; done then falls short
            // and the caller gets false with an empty block.
            if (n <= 0)
                break;
            done += (size_t) n;
        }
        ok = done == out.getSize();
    }
    ::close (fd);
    if (! ok)
        out.reset();
    return ok;
}

bool isStagingName (const juce::String& name, bool ownFolder)
{
    const bool hidden = name.startsWithChar ('.');
    // The suffix has 7 characters and the leading dot is one more, so .a.saving (9) passes while
    // .saving (7) does not.
    if (hidden && name.endsWith (".saving"))
        return name.length() > 8;
    if (! ownFolder)
        return false;
    for (const char* end : { ".writing", ".tmp" })
        if (name.endsWith (end))
            return name.length() > (int) std::strlen (end) + (hidden ? 1 : 0);
    // The form writeTemporary makes: .k.Ab3xZ9 is the shortest, 9 characters with its second dot 7
    // from the end.
    if (! hidden || name.length() < 9 || name[name.length() - 7] != '.')
        return false;
    for (int i = name.length() - 6; i < name.length(); ++i)
        if (! juce::CharacterFunctions::isLetterOrDigit (name[i]))
            return false;
    return true;
}

juce::Array<juce::File> clearStagingLeftovers (const juce::File& folder, juce::Time before, int depth,
                                               bool ownFolder)
{
    juce::Array<juce::File> cleared;
    const auto path = folder.getFullPathName().toStdString();
    struct stat info {};
    if (path.empty() || ::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return cleared;
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
    {
        const auto childPath = child.getFullPathName().toStdString();
        if (::lstat (childPath.c_str(), &info) != 0)
            continue;
        // lstat reports a link as a link, so one to a folder is neither entered here nor removed
        // below.
        if (S_ISDIR (info.st_mode))
        {
            if (depth > 0)
                cleared.addArray (clearStagingLeftovers (child, before, depth - 1, ownFolder));
            continue;
        }
        // A file written during this run may be a save going on now.
        const auto written = (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
        if (S_ISREG (info.st_mode) && written < before.toMilliseconds()
            && isStagingName (child.getFileName(), ownFolder) && ::unlink (childPath.c_str()) == 0)
            cleared.add (child);
    }
    return cleared;
}
} // namespace kobu
