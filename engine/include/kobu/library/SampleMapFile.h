#pragma once

#include "kobu/library/SampleMap.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/** The per-sample map file in the "hearing" folder: one line of JSON of kind
    "kobu-meta" holding a SampleMap, or of kind "kobu-meta-none" holding only
    why a listened sample has no map. Both forms share one file name, made from
    the sample's file key. No state: any thread. */
namespace kobu::harmony
{
/** The format version written as "v" and in the file name. */
inline constexpr int kSampleMapVersion = 1;

/** The map file's name for a file key: key + "-map-v1.json". */
std::string sampleMapFileName (std::string_view key);

/** The "kobu-meta" text of a map: members in a fixed order, no white space,
    one line ended by a line feed. Absent key, meter and whole-sample chord are
    written as null. */
std::string writeSampleMap (const SampleMap& map);

/** The map in a "kobu-meta" text of version 1, or empty for any other text
    (the no-map form included). Members may come in any order and unknown ones
    are ignored; a missing or mistyped member takes its default. "size" and
    "mtimeMs" outside the 64-bit range read as 0. */
std::optional<SampleMap> readSampleMap (std::string_view text);

/** {"kind":"kobu-meta-none","v":1,"why":<why>} and a line feed. */
std::string writeNoMap (std::string_view why);

/** The reason in a "kobu-meta-none" text of version 1 (empty text when it has
    none), or nothing for any other text. */
std::optional<std::string> readNoMap (std::string_view text);

/** 2 gives "POLY", 1 "MONO", any other value "DRUMS". */
std::string_view verdictName (std::int32_t verdict);
} // namespace kobu::harmony
