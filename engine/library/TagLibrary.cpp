#include "kobu/library/TagLibrary.h"

#include "kobu/library/NameWords.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
using library::SampleTags;
using library::TagSource;

// The stored row's user tags, measured traits and audio tempo survive a
// re-tagged row of the same sample.
SampleTags merged (const SampleTags& stored, SampleTags incoming)
{
    incoming.keepUserTags (stored);
    if (! incoming.bright.value && stored.bright.value)
        incoming.bright = stored.bright;
    if (! incoming.distorted.value && stored.distorted.value)
        incoming.distorted = stored.distorted;
    if (! incoming.seconds.value && stored.seconds.value)
        incoming.seconds = stored.seconds;
    if (stored.bpm.value && stored.bpm.source == TagSource::audio && incoming.bpm.source != TagSource::user
        && incoming.bpm.source != TagSource::audio)
        incoming.bpm = stored.bpm;
    return incoming;
}

bool isUnder (std::string_view path, std::string_view prefix)
{
    if (path.size() < prefix.size() || path.compare (0, prefix.size(), prefix) != 0)
        return false;
    return path.size() == prefix.size() || library::isPathSeparator (prefix.back())
           || library::isPathSeparator (path[prefix.size()]);
}
} // namespace

const TagLibrary::Row* TagLibrary::find (std::string_view path) const
{
    const auto it = index_.find (std::string (path));
    return it != index_.end() ? &rows_[it->second] : nullptr;
}

std::size_t TagLibrary::put (const std::vector<Row>& incoming)
{
    auto copies = incoming;
    return put (std::move (copies));
}

std::size_t TagLibrary::put (std::vector<Row>&& incoming)
{
    std::size_t added = 0;
    rows_.reserve (rows_.size() + incoming.size());
    index_.reserve (rows_.size() + incoming.size());
    for (auto& row : incoming)
    {
        if (row.path.empty())
            continue;
        const auto it = index_.find (row.path);
        if (it == index_.end())
        {
            index_.emplace (row.path, rows_.size());
            rows_.push_back (std::move (row));
            ++added;
            continue;
        }
        auto& stored = rows_[it->second];
        stored = merged (stored, std::move (row));
    }
    return added;
}

void TagLibrary::rebuildIndex()
{
    index_.clear();
    index_.reserve (rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        index_.emplace (rows_[i].path, i);
}

std::size_t TagLibrary::removeUnder (std::string_view prefix)
{
    if (prefix.empty())
        return 0;
    const auto before = rows_.size();
    rows_.erase (std::remove_if (rows_.begin(), rows_.end(), [&] (const Row& r) { return isUnder (r.path, prefix); }),
                 rows_.end());
    rebuildIndex();
    return before - rows_.size();
}

void TagLibrary::clear()
{
    rows_.clear();
    index_.clear();
}

template <typename Keep>
TagLibrary::RowPointers TagLibrary::rowsWhere (Keep keep) const
{
    RowPointers out;
    for (const auto& r : rows_)
        if (keep (r) && ! r.playsAsTrack())
            out.push_back (&r);
    return out;
}

TagLibrary::RowPointers TagLibrary::rowsInGroup (int shelf) const
{
    if (shelf < 0 || shelf >= library::kShelfCount)
        return {};
    return rowsWhere ([shelf] (const Row& r) { return r.instrument.value && r.shelf() == shelf; });
}

TagLibrary::RowPointers TagLibrary::rowsOfInstrument (int instrument) const
{
    if (instrument < 0 || instrument >= library::kInstrumentCount)
        return {};
    return rowsWhere ([instrument] (const Row& r) { return r.instrument.is (instrument); });
}

TagLibrary::RowPointers TagLibrary::rowsOfUserInstrument (int instrument, std::string_view name) const
{
    if (instrument < 0 || instrument >= library::kInstrumentCount || name.empty())
        return {};
    return rowsWhere ([&] (const Row& r) {
        return r.instrument.is (instrument) && r.userInstrument.value && *r.userInstrument.value == name;
    });
}

TagLibrary::RowPointers TagLibrary::rowsFor (int shelf, int instrument, std::string_view ownName) const
{
    if (instrument < 0)
        return rowsInGroup (shelf);
    if (auto own = rowsOfUserInstrument (instrument, ownName); ! own.empty())
        return own;
    return rowsOfInstrument (instrument);
}
} // namespace kobu::ui
