#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace kobu
{
/** What the background listeners stored about each sample, one kind of side
    file per cache, kept per path text for the rest of the run. "Nothing
    there" (a null pointer) is cached too, so a sample without a side file is
    not looked for again until the writer forgets its path.

    Shared by every thread that reads side files. The lock is held only for
    the look-up, the insert and forget, never while a file is read or parsed;
    a forget that runs during a slow read keeps the older content from being
    stored. Cached values are immutable, so a caller keeps using one after it
    was forgotten.

        kobu::SideFileCache<Groove> grooves;
        auto groove = grooves.get (path, [] (const std::string& p) { return readGrooveOf (p); });
        // ... the hear pass has just written the groove file of path:
        grooves.forget (path);
*/
template <typename T>
class SideFileCache
{
public:
    using Pointer = std::shared_ptr<const T>;

    /** The cached value of path (exact bytes; another spelling of the same
        file is another entry). On a miss, load (path) runs without the lock;
        its result is stored unless an entry for the path appeared meanwhile
        (the first insert wins, and the stored pointer is returned) or a
        forget ran while it loaded (then it is returned and not stored, so the
        next call loads again). Any thread. */
    template <typename Load>
    Pointer get (const std::string& path, Load&& load)
    {
        std::uint64_t seen = 0;
        {
            const std::lock_guard<std::mutex> held (lock);
            if (const auto found = entries.find (path); found != entries.end())
                return found->second;
            seen = generation;
        }
        Pointer loaded = std::forward<Load> (load) (path);
        if (afterLoadForTests)
            afterLoadForTests (path);
        const std::lock_guard<std::mutex> held (lock);
        if (generation != seen)
            return loaded;
        return entries.try_emplace (path, std::move (loaded)).first->second;
    }

    /** Drops the path's entry, if any, and raises the generation in every
        case. Any thread. */
    void forget (const std::string& path)
    {
        const std::lock_guard<std::mutex> held (lock);
        entries.erase (path);
        ++generation;
    }

    /** How many forgets have run. Any thread. */
    std::uint64_t generationNow() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return generation;
    }

    /** How many paths are cached, null entries included. Any thread. */
    std::size_t size() const
    {
        const std::lock_guard<std::mutex> held (lock);
        return entries.size();
    }

    /** Test seam: when set, runs on the reading thread after a miss's load and
        before its insert, without the lock. Set it before the cache is shared. */
    std::function<void (const std::string& path)> afterLoadForTests;

private:
    mutable std::mutex lock;
    std::unordered_map<std::string, Pointer> entries;
    std::uint64_t generation = 0;
};
} // namespace kobu
