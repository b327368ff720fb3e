/*
 * Reduces a set of paths to the folders they have in common. Each path is split into segments and
 * loses its last one, then the lists are divided recursively until a group shares enough leading
 * segments or one of its lists ends. The shared segments are joined back into folder text, sorted
 * and freed of duplicates.
 */
#include "kobu/library/CommonFolders.h"

#include "kobu/library/NameWords.h"

#include <algorithm>
#include <map>

namespace kobu::library
{
namespace
{
using Lists = std::vector<const std::vector<std::string>*>;

// With leastDepth 2, /a/b/c and /a/d/e share only "a", so they split into two groups. Each then
// holds one list, which shares all its segments with itself, and the result is /a/b/c and /a/d/e.
void group (const Lists& lists, std::size_t leastDepth, std::vector<std::string>& out)
{
    if (lists.empty())
        return;
    std::size_t shortest = lists[0]->size();
    // The shortest list bounds the comparison below, so no index runs past the end of a list.
    for (const auto* l : lists)
        shortest = std::min (shortest, l->size());
    std::size_t shared = 0;
    while (shared < shortest
           && std::all_of (lists.begin(), lists.end(),
                           [&] (const auto* l) { return (*l)[shared] == (*lists[0])[shared]; }))
        ++shared;

    // Grouped by the segment after the shared ones; a list that ends there
    // falls under the empty text. The map keeps the groups in byte order.
    std::map<std::string_view, Lists> groups;
    // A list that ends here is the shared folder itself, so that folder stands for the whole group
    // even if it is shallower than leastDepth.
    bool oneEnds = false;
    for (const auto* l : lists)
    {
        oneEnds = oneEnds || l->size() == shared;
        groups[l->size() == shared ? std::string_view() : std::string_view ((*l)[shared])].push_back (l);
    }
    if (shared >= leastDepth || oneEnds || groups.size() == 1)
    {
        out.push_back (joinFolder (*lists[0], shared));
        return;
    }
    // Every group shares one more segment than before, so this ends within
    // leastDepth levels.
    for (const auto& [segment, members] : groups)
        group (members, leastDepth, out);
}
} // namespace

bool isDriveSegment (std::string_view s) noexcept
{
    return s.size() == 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

std::vector<std::string> pathSegments (std::string_view path)
{
    std::vector<std::string> segments;
    forEachPiece (path, isPathSeparator, [&] (std::string_view s) { segments.emplace_back (s); });
    return segments;
}

// A leading drive gets no slash: "C:" and "lib" give "C:/lib", while "a" and "b" give "/a/b". A
// count beyond the list takes all segments, and nothing to join gives "/".
std::string joinFolder (const std::vector<std::string>& segments, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count && i < segments.size(); ++i)
    {
        if (i == 0 && isDriveSegment (segments[0]))
        {
            out += segments[0];
            continue;
        }
        out += '/';
        out += segments[i];
    }
    return out.empty() ? "/" : out;
}

std::vector<std::string> groupFolders (const std::vector<std::vector<std::string>>& lists, std::size_t leastDepth)
{
    Lists pointers;
    pointers.reserve (lists.size());
    for (const auto& l : lists)
        pointers.push_back (&l);
    std::vector<std::string> out;
    group (pointers, leastDepth, out);
    return out;
}

std::vector<std::string> commonFolders (const std::vector<std::string>& paths, std::size_t leastDepth)
{
    std::vector<std::vector<std::string>> lists;
    lists.reserve (paths.size());
    for (const auto& p : paths)
    {
        auto segments = pathSegments (p);
        // A lone segment has no folder above it and is skipped.
        if (segments.size() < 2)
            continue;
        segments.pop_back();
        lists.push_back (std::move (segments));
    }
    auto folders = groupFolders (lists, leastDepth);
    // Sorting has to come first, since std::unique removes only neighbouring duplicates.
    std::sort (folders.begin(), folders.end());
    folders.erase (std::unique (folders.begin(), folders.end()), folders.end());
    return folders;
}
} // namespace kobu::library
