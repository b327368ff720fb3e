#pragma once

// The hearing folder: what the background listeners learnt about each audio
// file, in side files named by the key of its bytes (kobu::hearingKey) in the
// folder "hearing" of the application-data folder: the hearing text, the
// sample map, the measured groove of a loop and the measured shape of an FX
// sample. Copies of one sound share their side files. The folder is flat; a
// file whose bytes change gets a new key, so stale side files are never read
// back for it.
//
//     kobu::SideFileCache<kobu::harmony::SampleMap> maps;   // one per owner, shared by its threads
//     if (auto map = kobu::harmony::sampleMapFor (maps, row.path))
//         ...   // the sample's harmony map, read once per path
//
// Whoever writes or deletes a side file forgets its sample's path in every
// cache of that kind, so that the next read goes to the disk.
//
// Nothing here logs, and nothing creates the folder: writers create it first.
// Every failure is an empty optional or a null pointer. Any thread.

#include "kobu/analysis/FxShape.h"
#include "kobu/analysis/Groove.h"
#include "kobu/harmony/Hearing.h"
#include "kobu/harmony/SampleMap.h"
#include "kobu/library/SideFileCache.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kobu::harmony
{
/** The most bytes a hearing or sample map file may hold; a larger one counts
    as unreadable. */
inline constexpr std::size_t kMaxHearingFileBytes = 16u << 20;

/** key + ".txt" in the hearing folder: the hearing text. Does not check the
    key or create anything. */
juce::File hearingFile (const std::string& key);

/** The sibling of hearingFile (key) named sampleMapFileName (key). */
juce::File sampleMapFile (const std::string& key);

/** False for an empty key; else true when sampleMapFile (key) exists and is
    not a folder. */
bool hasSampleMapFile (const std::string& key);

/** The stored hearing of a key: parseHearing of the whole hearing file.
    Empty for an empty key (no file is touched), a missing or unreadable file,
    a folder in its place, a file over kMaxHearingFileBytes or text that does
    not parse. */
std::optional<Hearing> loadHearing (const std::string& key);

/** The map in a map file's text (readSampleMap), moved into a new shared
    object; null for any other text, the "kobu-meta-none" form included. */
std::shared_ptr<const SampleMap> loadSampleMap (std::string_view text);

/** The sample's map through the cache: on the first request for a path
    text, its key (hearingKey), the map file of that key and loadSampleMap of its
    whole content; null when the key is empty or the file is missing, a
    folder, unreadable or over kMaxHearingFileBytes. Later requests for the
    same path text are answered from the cache without touching the disk,
    until the path is forgotten. */
std::shared_ptr<const SampleMap> sampleMapFor (SideFileCache<SampleMap>& cache, const std::string& path);

/** Test seam: when set, called with every path these readers are about to
    touch on disk (a sample whose key is computed, a side file about to be
    read). Set it before readers run; null removes it. */
using HearingDiskHook = void (*) (const std::string& path);
void setHearingDiskHookForTests (HearingDiskHook hook);
} // namespace kobu::harmony

namespace kobu::groove
{
/** The sibling of harmony::hearingFile (key) named key + "-groove-v1.json":
    the "kobu-groove" text of a loop's measured groove. */
juce::File grooveFile (const std::string& key);

/** False for an empty key (no file is touched); else true when grooveFile
    (key) exists and is not a folder. */
bool hasGrooveFile (const std::string& key);

/** The loop's measured groove through the memo, one per owner: on the first
    request for a path text its key, its groove file and parseGroove of it;
    empty when the key is empty or the file is missing, a folder, unreadable
    or not a groove. The answer, empty ones included, is kept until the path
    is forgotten. */
std::optional<Groove> measuredGroove (SideFileCache<Groove>& memo, const std::string& path);
} // namespace kobu::groove

namespace kobu::fx
{
/** The sibling of harmony::hearingFile (key) named key + "-fxshape-v1.json":
    the "kobu-fxshape" text of an FX sample's measured shape. */
juce::File shapeFile (const std::string& key);

/** False for an empty key (no file is touched); else true when shapeFile
    (key) exists and is not a folder. */
bool hasShapeFile (const std::string& key);

/** The FX sample's measured shape through the cache, read the way
    measuredGroove reads a groove: once per path text until it is forgotten. */
std::optional<FxShape> measuredShape (SideFileCache<FxShape>& cache, const std::string& path);
} // namespace kobu::fx
