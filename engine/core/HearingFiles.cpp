#include "kobu/HearingFiles.h"

#include "kobu/AppData.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/library/TextFiles.h"

#include <atomic>

namespace kobu::harmony
{
namespace
{
std::atomic<HearingDiskHook> diskHook { nullptr };

void touching (const std::string& path)
{
    if (const auto hook = diskHook.load (std::memory_order_acquire))
        hook (path);
}

std::string pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

std::optional<std::string> readSideFile (const juce::File& file)
{
    const auto path = pathOf (file);
    touching (path);
    return library::readWholeFile (path, kMaxHearingFileBytes);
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

bool hasSampleMapFile (const std::string& key)
{
    if (key.empty())
        return false;
    const auto path = pathOf (sampleMapFile (key));
    touching (path);
    return library::isFile (path);
}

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

std::shared_ptr<const SampleMap> sampleMapFor (SideFileCache<SampleMap>& cache, const std::string& path)
{
    return cache.get (path, [] (const std::string& samplePath) -> std::shared_ptr<const SampleMap> {
        touching (samplePath);
        const auto key = fileKey (samplePath);
        if (key.empty())
            return nullptr;
        const auto text = readSideFile (sampleMapFile (key));
        return text ? loadSampleMap (*text) : nullptr;
    });
}

void setHearingDiskHookForTests (HearingDiskHook hook) { diskHook.store (hook, std::memory_order_release); }
} // namespace kobu::harmony
