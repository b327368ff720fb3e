#pragma once

#include "kobu/library/SampleTags.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kobu::library
{
/** The samples recent builds loaded onto strips, oldest first, at most
    kMaxServed distinct paths, so the ranking can push them back. Message
    thread; builds read it while they rank and never change it. */
class ServedMemory
{
public:
    static constexpr std::size_t kMaxServed = 240;

    ServedMemory() = default;

    /** Reads the text form: one path per line (LF or CR LF), each remembered
        in turn, so a repeated path ends at its last place. */
    explicit ServedMemory (std::string_view text);

    /** Makes the path the newest (moving it when held), dropping the oldest
        beyond kMaxServed; an empty path is ignored. */
    void remember (const std::string& path);

    /** True when the path is held, compared byte for byte. */
    bool contains (std::string_view path) const;

    /** The text form: every path followed by LF, oldest first. */
    std::string text() const;

    const std::deque<std::string>& paths() const noexcept { return paths_; }
    std::size_t size() const noexcept { return paths_.size(); }

private:
    std::deque<std::string> paths_;
};

/** 1 when a memory is given and holds the row's path, else 0. */
double servedPenalty (const SampleTags& row, const ServedMemory* memory);
} // namespace kobu::library
