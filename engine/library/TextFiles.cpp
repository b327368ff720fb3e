#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kobu::library
{
namespace
{
class FileHandle
{
public:
    explicit FileHandle (int fd) noexcept
        : fd_ (fd)
    {
    }
    ~FileHandle()
    {
        if (fd_ >= 0)
            ::close (fd_);
    }
    FileHandle (const FileHandle&) = delete;
    FileHandle& operator= (const FileHandle&) = delete;

    int get() const noexcept { return fd_; }
    bool close() noexcept
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close (fd) == 0;
    }

private:
    int fd_;
};

bool writeAll (int fd, std::string_view bytes) noexcept
{
    while (! bytes.empty())
    {
        const auto n = ::write (fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO; // took nothing, and said no more
        if (n <= 0)
            return false;
        bytes.remove_prefix (static_cast<std::size_t> (n));
    }
    return true;
}
} // namespace

void syncFolderOf (const std::string& path) noexcept
{
    const auto slash = path.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr (0, slash);
    FileHandle dir (::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync (dir.get());
}

bool syncFile (const std::string& path) noexcept
{
    FileHandle file (::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    return file.get() >= 0 && ::fsync (file.get()) == 0;
}

std::optional<std::string> readWholeFile (const std::string& path, std::size_t maxBytes)
{
    // Opened without blocking, so a named pipe or device in the file's place
    // cannot stall the caller; only a regular file is then read.
    FileHandle file (::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info
    {
    };
    if (::fstat (file.get(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0
        || static_cast<unsigned long long> (info.st_size) > maxBytes)
        return std::nullopt;

    std::string bytes;
    bytes.resize (static_cast<std::size_t> (info.st_size));
    std::size_t got = 0;
    // A file that grows while it is read is cut at the size it had; one that
    // shrinks ends where it ends.
    while (got < bytes.size())
    {
        const auto n = ::read (file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t> (n);
    }
    bytes.resize (got);
    return bytes;
}

namespace
{
/** The bytes written by `write` to tempPath, flushed to disk and moved over
    path; on any failure the temporary goes and the target stays. */
template <typename Write>
bool replaceWith (const std::string& path, const std::string& tempPath, bool usersUmask, Write&& write)
{
    if (path.empty() || tempPath.empty() || path == tempPath)
    {
        errno = EINVAL;
        return false;
    }
    ::unlink (tempPath.c_str());
    FileHandle file (::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                            usersUmask ? 0666 : 0600)); // the umask applies to either
    if (file.get() < 0)
        return false;
    bool ok = write (file.get()) && ::fsync (file.get()) == 0;
    int reason = ok ? 0 : errno;
    // A close can be where a full disk shows (a network file system).
    if (! file.close() && ok)
    {
        ok = false;
        reason = errno;
    }
    if (ok && ::rename (tempPath.c_str(), path.c_str()) != 0)
    {
        ok = false;
        reason = errno;
    }
    if (! ok)
    {
        ::unlink (tempPath.c_str());
        errno = reason; // the caller tells the system's own reason
        return false;
    }
    syncFolderOf (path);
    return true;
}

/** A line feed at `lf` that no CR precedes. */
bool lonelyLf (std::string_view text, std::size_t lf) noexcept { return lf == 0 || text[lf - 1] != '\r'; }
} // namespace

bool writeFileReplacing (const std::string& path, std::string_view bytes, const std::string& tempPath, bool usersUmask)
{
    return replaceWith (path, tempPath, usersUmask, [bytes] (int fd) { return writeAll (fd, bytes); });
}

bool writeFileReplacingWithCrLf (const std::string& path, std::string_view text, const std::string& tempPath,
                                 bool usersUmask)
{
    return replaceWith (path, tempPath, usersUmask, [text] (int fd) {
        // Through a small buffer: a large text is never copied whole.
        constexpr std::size_t kBuffer = 16 * 1024;
        char buffer[kBuffer];
        std::size_t filled = 0;
        const auto put = [&] (const char* bytes, std::size_t n) {
            while (n > 0)
            {
                if (filled == kBuffer)
                {
                    if (! writeAll (fd, std::string_view (buffer, filled)))
                        return false;
                    filled = 0;
                }
                const auto part = std::min (n, kBuffer - filled);
                std::memcpy (buffer + filled, bytes, part);
                filled += part;
                bytes += part;
                n -= part;
            }
            return true;
        };
        std::size_t from = 0;
        for (auto lf = text.find ('\n'); lf != std::string_view::npos; lf = text.find ('\n', lf + 1))
        {
            if (! lonelyLf (text, lf))
                continue;
            if (! put (text.data() + from, lf - from) || ! put ("\r\n", 2))
                return false;
            from = lf + 1;
        }
        return put (text.data() + from, text.size() - from) && writeAll (fd, std::string_view (buffer, filled));
    });
}

bool writeFileReplacing (const std::string& path, std::string_view bytes)
{
    return writeFileReplacing (path, bytes, path + ".writing");
}

bool createFolders (const std::string& folder)
{
    if (folder.empty())
    {
        errno = EINVAL;
        return false;
    }
    for (std::size_t i = 1; i <= folder.size(); ++i)
    {
        if (i < folder.size() && folder[i] != '/')
            continue;
        const std::string prefix = folder.substr (0, i);
        if (::mkdir (prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info
    {
    };
    if (::stat (folder.c_str(), &info) != 0)
        return false;
    if (! S_ISDIR (info.st_mode))
    {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string withCrLf (std::string_view text)
{
    // The lines go over in whole pieces, into a text of exactly the size
    // needed (a large project's text has a line every few dozen bytes).
    std::size_t added = 0;
    for (auto lf = text.find ('\n'); lf != std::string_view::npos; lf = text.find ('\n', lf + 1))
        added += lonelyLf (text, lf) ? 1 : 0;
    std::string out;
    out.reserve (text.size() + added);
    std::size_t from = 0;
    for (auto lf = text.find ('\n'); lf != std::string_view::npos; lf = text.find ('\n', lf + 1))
    {
        if (! lonelyLf (text, lf))
            continue;
        out.append (text.data() + from, lf - from);
        out += "\r\n";
        from = lf + 1;
    }
    out.append (text.data() + from, text.size() - from);
    return out;
}

std::vector<std::string_view> textLines (std::string_view text)
{
    std::vector<std::string_view> lines;
    while (! text.empty())
    {
        const auto lf = text.find ('\n');
        auto line = text.substr (0, lf);
        // Every CR at the end goes, LF or not: a line written back with CR LF
        // then reads as the same line.
        while (! line.empty() && line.back() == '\r')
            line.remove_suffix (1);
        lines.push_back (line);
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix (lf + 1);
    }
    return lines;
}

bool pathExists (const std::string& path)
{
    struct stat info
    {
    };
    return ! path.empty() && ::lstat (path.c_str(), &info) == 0;
}

bool isFile (const std::string& path)
{
    struct stat info
    {
    };
    return ! path.empty() && ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

bool removeFileIfThere (const std::string& path)
{
    if (! isFile (path))
        return true;
    return ::unlink (path.c_str()) == 0 || errno == ENOENT;
}

std::string_view withoutByteOrderMark (std::string_view text) noexcept
{
    if (text.size() >= 3 && text.compare (0, 3, "\xEF\xBB\xBF") == 0)
        text.remove_prefix (3);
    return text;
}
} // namespace kobu::library
