/*
 * Finds, reads and parses the text files that hold what was measured about a sample: its hearing,
 * sample map, groove and effect shape. hearingKey turns a sample path into a key, the key names
 * files side by side in the "hearing" folder, and a size limit applies to each read. Lookups by
 * sample path go through a SideFileCache given by the caller; those by key go to disk on each
 * call. Disk access is announced to an optional test hook first.
 */
#include "kobu/HearingFiles.h"

#include "kobu/AppData.h"
#include "kobu/analysis/FxShapeFile.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/library/TextFiles.h"

#include <atomic>

namespace kobu::harmony
{
namespace
{
// Atomic because a test may set the hook while other threads read files.
std::atomic<HearingDiskHook> diskHook { nullptr };

void touching (const std::string& path)
{
    // Loaded once into a local, so a hook cleared between the test and the call can't turn into a
    // null call.
    if (const auto hook = diskHook.load (std::memory_order_acquire))
        hook (path);
}

std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

std::optional<std::string> readSideFile (const juce::File& file, std::size_t maxBytes = kMaxHearingFileBytes)
{
    const auto path = pathOf (file);
    touching (path);
    return library::readWholeFile (path, maxBytes);
}

// For the key "ab" and the suffix "-groove-v1.json" this names "ab-groove-v1.json" beside
// "ab.txt". It only builds the name and doesn't touch the disk.
juce::File siblingOfHearing (const std::string& key, const char* suffix)
{
    return hearingFile (key).getSiblingFile (juce::String::fromUTF8 ((key + suffix).c_str ()));
}

bool isSideFile (const juce::File& file)
{
    const auto path = pathOf (file);
    touching (path);
    return library::isFile (path);
}

/** The side file of a sample's key through a cache: nothing for a path with
    no key or a file that is missing, over maxBytes or does not parse. */
template <typename T, typename FileOf, typename Parse>
std::optional<T> measuredThrough (
    SideFileCache<T>& cache, const std::string& path, FileOf fileOf, std::size_t maxBytes, Parse parse)
{
    const auto value = cache.get (path,
        [&] (const std::string& samplePath) -> std::shared_ptr<const T>
        {
            // Announced before hearingKey is called, so the hook sees the sample's path ahead of
            // its side file's.
            touching (samplePath);
            const auto key = hearingKey (samplePath);
            if (key.empty ())
                return nullptr;
            const auto text = readSideFile (fileOf (key), maxBytes);
            if (!text)
                return nullptr;
            auto parsed = parse (*text);
            return parsed ? std::make_shared<const T> (std::move (*parsed)) : nullptr;
        });
    // Copies the value out of the shared one, so the caller's result doesn't depend on the cache
    // entry.
    return value ? std::optional<T> (*value) : std::nullopt;
}
} // namespace

juce::File hearingFile (const std::string& key)
{
    return appDataFolder().getChildFile ("hearing").getChildFile (juce::String::fromUTF8 ((key + ".txt").c_str()));
}

juce::File sampleMapFile (const std::string& key)
{
    return hearingFile (key).getSiblingFile (juce::String::fromUTF8 (sampleMapFileName (key).c_str()));
}

// The empty key is refused before a name is built, as all samples without a key would otherwise
// share one file name.
bool hasSampleMapFile (const std::string& key) { return !key.empty () && isSideFile (sampleMapFile (key)); }

// Nothing comes back for an empty key, a file that can't be read within the limit or text that
// doesn't parse; the caller can't tell these apart.
std::optional<Hearing> loadHearing (const std::string& key)
{
    if (key.empty())
        return std::nullopt;
    const auto text = readSideFile (hearingFile (key));
    return text ? parseHearing (*text) : std::nullopt;
}

std::shared_ptr<const SampleMap> loadSampleMap (std::string_view text)
{
    auto map = readSampleMap (text);
    return map ? std::make_shared<const SampleMap> (std::move (*map)) : nullptr;
}

// Takes the same steps as measuredThrough but hands out the shared map itself instead of a copy.
// Null means there is no usable map.
std::shared_ptr<const SampleMap> sampleMapFor (SideFileCache<SampleMap>& cache, const std::string& path)
{
    return cache.get (path, [] (const std::string& samplePath) -> std::shared_ptr<const SampleMap> {
        touching (samplePath);
        const auto key = hearingKey (samplePath);
        if (key.empty())
            return nullptr;
        const auto text = readSideFile (sampleMapFile (key));
        return text ? loadSampleMap (*text) : nullptr;
    });
}

// Passing nullptr turns the announcements off again. The release store pairs with the acquire load
// in touching.
void setHearingDiskHookForTests (HearingDiskHook hook) { diskHook.store (hook, std::memory_order_release); }
} // namespace kobu::harmony

namespace kobu::groove
{
juce::File grooveFile (const std::string& key) { return harmony::siblingOfHearing (key, "-groove-v1.json"); }

bool hasGrooveFile (const std::string& key)
{
    return !key.empty () && harmony::isSideFile (grooveFile (key));
}

// The groove has its own size limit, passed in place of the default of readSideFile.
std::optional<Groove> measuredGroove (SideFileCache<Groove>& memo, const std::string& path)
{
    return harmony::measuredThrough (memo, path, grooveFile, kMaxGrooveTextBytes, parseGroove);
}
} // namespace kobu::groove

namespace kobu::fx
{
juce::File shapeFile (const std::string& key) { return harmony::siblingOfHearing (key, "-fxshape-v1.json"); }

bool hasShapeFile (const std::string& key) { return !key.empty () && harmony::isSideFile (shapeFile (key)); }

// Works like measuredGroove, with the file name, limit and parser of the effect shape.
std::optional<FxShape> measuredShape (SideFileCache<FxShape>& cache, const std::string& path)
{
    return harmony::measuredThrough (cache, path, shapeFile, kMaxFxShapeTextBytes, parseFxShape);
}
} // namespace kobu::fx
