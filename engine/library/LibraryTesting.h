#pragma once

// For the library tests only: a tag row as the file names would give it.

#include "kobu/library/SampleTags.h"

#include <optional>
#include <string>

namespace kobu::library::test
{
/** A row for `path` with an instrument and, when given, a kind, each tagged
    from the file name with the confidence the name reader gives. */
inline SampleTags row (std::string path, int instrument, std::optional<int> kind = std::nullopt)
{
    SampleTags r;
    r.path = std::move (path);
    r.instrument = { instrument, 0.8f, TagSource::filename };
    if (kind)
        r.kind = { *kind, 0.95f, TagSource::filename };
    return r;
}
} // namespace kobu::library::test
