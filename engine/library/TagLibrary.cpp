#include "kobu/library/TagLibrary.h"

#include "kobu/library/NameWords.h"

#include <algorithm>
#include <atomic>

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
    if (incoming.fileKey.empty())
        incoming.fileKey = stored.fileKey;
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

void TagLibrary::rowsChanged()
{
    static std::atomic<std::uint64_t> versions { 0 };
    rowsVersion_ = ++versions;
}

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
    rowsChanged();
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
            placeRow (rows_.size() - 1);
            ++added;
            continue;
        }
        auto& stored = rows_[it->second];
        stored = merged (stored, std::move (row));
        placeRow (it->second);
    }
    return added;
}

int TagLibrary::instrumentGroupOf (const Row& row)
{
    if (! row.instrument.value || *row.instrument.value < 0 || *row.instrument.value >= library::kInstrumentCount)
        return -1;
    return row.playsAsTrack() ? -1 : *row.instrument.value;
}

void TagLibrary::placeRow (std::size_t position)
{
    if (groupOfRow_.size() <= position)
        groupOfRow_.resize (position + 1, -1);
    const int was = groupOfRow_[position], now = instrumentGroupOf (rows_[position]);
    if (was == now)
        return;
    if (was >= 0)
    {
        auto& list = byInstrument_[(std::size_t) was];
        if (const auto at = std::lower_bound (list.begin(), list.end(), position); at != list.end() && *at == position)
            list.erase (at);
    }
    if (now >= 0)
    {
        // New rows come last, so this is nearly always an append.
        auto& list = byInstrument_[(std::size_t) now];
        list.insert (std::lower_bound (list.begin(), list.end(), position), position);
    }
    groupOfRow_[position] = (int8_t) now;
}

void TagLibrary::rebuildIndex()
{
    rowsChanged();
    index_.clear();
    index_.reserve (rows_.size());
    for (auto& list : byInstrument_)
        list.clear();
    groupOfRow_.assign (rows_.size(), -1);
    for (std::size_t i = 0; i < rows_.size(); ++i)
    {
        index_.emplace (rows_[i].path, i);
        placeRow (i);
    }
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
    rowsChanged();
    rows_.clear();
    index_.clear();
    for (auto& list : byInstrument_)
        list.clear();
    groupOfRow_.clear();
}

TagLibrary::RowPointers TagLibrary::rowsAt (const std::vector<std::size_t>& positions) const
{
    RowPointers out;
    out.reserve (positions.size());
    for (const auto p : positions)
        out.push_back (&rows_[p]);
    return out;
}

TagLibrary::RowPointers TagLibrary::rowsInGroup (int shelf) const
{
    if (shelf < 0 || shelf >= library::kShelfCount)
        return {};
    std::vector<std::size_t> positions;
    for (int i = 0; i < library::kInstrumentCount; ++i)
        if (library::shelfOfInstrument (i) == shelf)
            positions.insert (positions.end(), byInstrument_[(std::size_t) i].begin(), byInstrument_[(std::size_t) i].end());
    std::sort (positions.begin(), positions.end());
    return rowsAt (positions);
}

TagLibrary::RowPointers TagLibrary::rowsOfInstrument (int instrument) const
{
    if (instrument < 0 || instrument >= library::kInstrumentCount)
        return {};
    return rowsAt (byInstrument_[(std::size_t) instrument]);
}

TagLibrary::RowPointers TagLibrary::rowsOfUserInstrument (int instrument, std::string_view name) const
{
    if (instrument < 0 || instrument >= library::kInstrumentCount || name.empty())
        return {};
    RowPointers out;
    for (const auto p : byInstrument_[(std::size_t) instrument])
        if (const auto& r = rows_[p]; r.userInstrument.value && *r.userInstrument.value == name)
            out.push_back (&r);
    return out;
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
