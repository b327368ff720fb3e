#include "kobu/PrivateFiles.h"

#include <cerrno>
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
    std::string path = (target.getParentDirectory().getFullPathName() + "/." + target.getFileName() + ".XXXXXX")
                           .toStdString();
    const int fd = ::mkostemp (path.data(), O_CLOEXEC);
    if (fd < 0)
        return {};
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
    if (::rename (temporary.c_str(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporary.c_str());
        return false;
    }
    return true;
}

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
} // namespace kobu
