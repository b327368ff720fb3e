#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** The folders that adopt a set of sample paths: each group of samples at the
    deepest folder all of them share, but not above leastDepth segments unless
    a sample lies directly in a higher folder, which is then taken itself.
    Paths of fewer than two segments are skipped. Sorted in byte order, without
    repeats. Pure; any thread. */
std::vector<std::string> commonFolders (const std::vector<std::string>& paths, std::size_t leastDepth);

/** The segments of a path cut at '/' and '\\', empty ones dropped. */
std::vector<std::string> pathSegments (std::string_view path);

/** The folder texts of segment lists (folder segments only, no file names):
    the shared leading segments when they reach leastDepth, when a list ends
    there or when the lists do not part; otherwise each group of lists that
    share the next segment, in byte order of it, is taken the same way. */
std::vector<std::string> groupFolders (const std::vector<std::vector<std::string>>& lists, std::size_t leastDepth);

/** The segments as one folder: a drive ("C:") first stays as it is, every
    other segment follows a '/'; "/" when nothing was written. */
std::string joinFolder (const std::vector<std::string>& segments, std::size_t count);

/** True for a drive: a letter A to Z or a to z followed by ':'. */
bool isDriveSegment (std::string_view segment) noexcept;
} // namespace kobu::library
