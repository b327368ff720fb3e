#include "ShareSampleLookup.h"

namespace kobu::ui
{
ShareSampleLookup makeShareSampleLookup (const std::vector<const SessionData*>& sections,
                                         const LoadedSamples& loaded,
                                         const std::vector<std::shared_ptr<const SampleData>>& stripSamples)
{
    struct Table
    {
        std::vector<std::vector<std::string>> paths; ///< [section][player]
        LoadedSamples loaded;
        std::vector<std::shared_ptr<const SampleData>> strips;
    };
    auto table = std::make_shared<Table>();
    table->paths.reserve (sections.size());
    for (const auto* session : sections)
    {
        auto& row = table->paths.emplace_back();
        if (session != nullptr)
            for (const auto& p : session->players)
                row.push_back (p.samplePath);
    }
    // Only what a section names is kept.
    for (const auto& row : table->paths)
        for (const auto& path : row)
            if (! path.empty())
                if (const auto found = loaded.find (path); found != loaded.end())
                    table->loaded.emplace (path, found->second);
    table->strips = stripSamples;

    return [table] (int section, int player) -> std::shared_ptr<const SampleData> {
        if (section < 0 || (size_t) section >= table->paths.size())
            return nullptr;
        const auto& row = table->paths[(size_t) section];
        if (player < 0 || (size_t) player >= row.size())
            return nullptr;
        const auto& path = row[(size_t) player];
        if (path.empty())
            return nullptr;
        if (const auto found = table->loaded.find (path); found != table->loaded.end() && found->second != nullptr)
            return found->second;
        if ((size_t) player < table->strips.size())
            if (const auto& own = table->strips[(size_t) player]; own != nullptr && own->path == path)
                return own;
        return nullptr;
    };
}
} // namespace kobu::ui
