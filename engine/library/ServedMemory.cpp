#include "kobu/library/ServedMemory.h"

#include "kobu/library/TextFiles.h"

#include <algorithm>

namespace kobu::library
{
ServedMemory::ServedMemory (std::string_view text)
{
    for (const auto line : textLines (text))
        remember (std::string (line));
}

void ServedMemory::remember (const std::string& path)
{
    if (path.empty())
        return;
    const auto it = std::find (paths_.begin(), paths_.end(), path);
    if (it != paths_.end())
        paths_.erase (it);
    paths_.push_back (path);
    while (paths_.size() > kMaxServed)
        paths_.pop_front();
}

bool ServedMemory::contains (std::string_view path) const
{
    return std::find (paths_.begin(), paths_.end(), path) != paths_.end();
}

std::string ServedMemory::text() const
{
    std::string out;
    for (const auto& p : paths_)
    {
        out += p;
        out += '\n';
    }
    return out;
}

double servedPenalty (const SampleTags& row, const ServedMemory* memory)
{
    return memory != nullptr && memory->contains (row.path) ? 1.0 : 0.0;
}
} // namespace kobu::library
