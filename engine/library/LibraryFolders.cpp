#include "kobu/library/LibraryFolders.h"

#include "kobu/library/KitPadNames.h"
#include "kobu/library/NumberText.h"

#include <algorithm>
#include <map>

namespace kobu::library
{
namespace
{
struct Entry
{
    LibraryFolder folder;
    std::vector<bool> hits;
};

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare (0, prefix.size(), prefix) == 0;
}
} // namespace

bool LibraryFolder::contains (std::string_view samplePath) const
{
    return ! path.empty() && path.size() < samplePath.size() && startsWith (samplePath, path);
}

std::string clipFolderName (std::string_view name)
{
    if (name.size() <= kMaxFolderName)
        return std::string (name);
    auto cut = kMaxFolderName;
    while (cut > 0 && (static_cast<unsigned char> (name[cut]) & 0xC0) == 0x80)
        --cut;
    name = name.substr (0, cut);
    while (! name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix (1);
    return std::string (name);
}

std::vector<LibraryFolder> libraryFolders (const std::vector<SampleTags>& rows, const std::vector<std::string>& folders,
                                           int limit, const std::vector<std::string>& briefWords)
{
    if (limit <= 0)
        return {};
    std::vector<Entry> entries;
    for (auto folder : folders)
    {
        while (folder.size() >= 2 && folder.back() == '/')
            folder.pop_back();
        const auto slash = folder.rfind ('/');
        const auto ownName = slash == std::string::npos ? folder : folder.substr (slash + 1);
        if (ownName.empty())
            continue;
        const auto prefix = folder + "/";

        int count = 0;
        std::map<std::string, int> packs; // byte order of the pack names
        for (const auto& row : rows)
        {
            if (! startsWith (row.path, prefix))
                continue;
            ++count;
            const auto rest = std::string_view (row.path).substr (prefix.size());
            if (const auto end = rest.find ('/', 1); end != std::string_view::npos)
                ++packs[std::string (rest.substr (0, end))];
        }
        if (count == 0)
            continue;
        entries.push_back ({ { clipFolderName (ownName), prefix, count, 0, 0.0f }, nameHasWords (ownName, briefWords) });
        for (const auto& [pack, packCount] : packs)
            entries.push_back ({ { clipFolderName (ownName + "/" + pack), prefix + pack + "/", packCount, 0, 0.0f },
                                 nameHasWords (pack, briefWords) });
    }

    for (std::size_t w = 0; w < briefWords.size(); ++w)
    {
        const auto holders = std::count_if (entries.begin(), entries.end(), [w] (const Entry& e) { return e.hits[w]; });
        const float weight = 1.0f / static_cast<float> (std::max<std::ptrdiff_t> (holders, 1));
        for (auto& e : entries)
            if (e.hits[w])
            {
                ++e.folder.matches;
                e.folder.score += weight;
            }
    }

    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) {
        if (a.folder.score != b.folder.score)
            return a.folder.score > b.folder.score;
        if (a.folder.count != b.folder.count)
            return a.folder.count > b.folder.count;
        return a.folder.name < b.folder.name;
    });
    std::vector<LibraryFolder> out;
    const auto kept = std::min (entries.size(), static_cast<std::size_t> (limit));
    out.reserve (kept);
    for (std::size_t i = 0; i < kept; ++i)
        out.push_back (std::move (entries[i].folder));
    return out;
}

std::string foldersText (const std::vector<LibraryFolder>& folders)
{
    std::string out;
    for (std::size_t i = 0; i < folders.size(); ++i)
    {
        if (i > 0)
            out += '\n';
        out += "  ";
        out += folders[i].name;
        out += ": ";
        out += decimalText (folders[i].count);
    }
    return out;
}
} // namespace kobu::library
