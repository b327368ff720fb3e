#pragma once

#include "kobu/library/SampleTags.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** One library folder, or one pack inside it, as the producer lists it for the
    language model with the number of rows it holds. */
struct LibraryFolder
{
    std::string name; ///< the folder's own name, or "folder/pack"; at most kMaxFolderName bytes
    std::string path; ///< the folder's path followed by '/', a prefix of every row inside
    int count = 0;    ///< rows inside path, at any depth
    int matches = 0;  ///< brief words its own name holds
    float score = 0.0f; ///< those words weighed by how few entries share them

    /** True when path is not empty and a proper prefix of the sample path. */
    bool contains (std::string_view samplePath) const;
};

inline constexpr std::size_t kMaxFolderName = 48;

/** The library folders (forward slashes, as the rows' paths) that hold rows,
    each followed by the packs one level inside it, ranked: names holding the
    brief words (lower case) first, a word that few names share weighing more;
    then the fullest; then by name in byte order. At most limit entries; none
    for a limit of 0 or less. A folder given twice is listed twice. */
std::vector<LibraryFolder> libraryFolders (const std::vector<SampleTags>& rows, const std::vector<std::string>& folders,
                                           int limit, const std::vector<std::string>& briefWords);

/** One line per entry, two blanks, the name, ": " and the count, joined by
    LF without one after the last; no path is ever written. */
std::string foldersText (const std::vector<LibraryFolder>& folders);

/** The name cut to at most kMaxFolderName bytes, never inside a UTF-8
    sequence, without blanks or tabs at the end of a cut name. */
std::string clipFolderName (std::string_view name);
} // namespace kobu::library
