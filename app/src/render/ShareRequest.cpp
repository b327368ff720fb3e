#include "render/ShareRequest.h"

#include "look/Theme.h"

#include "kobu/Diagnostics.h"
#include "kobu/PlayerState.h"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

namespace kobu::share
{
namespace
{
std::string utf8 (const juce::String& s) { return s.trim ().toStdString (); }

/** lstat: the entry itself, a link never followed. */
bool entryIs (const juce::File& file, mode_t type, juce::int64 bytes = -1)
{
    struct stat info {};
    if (::lstat (file.getFullPathName ().toRawUTF8 (), &info) != 0 || (info.st_mode & S_IFMT) != type)
        return false;
    return bytes < 0 || (juce::int64)info.st_size == bytes;
}
} // namespace

std::shared_ptr<const SampleData> findShareSample (const std::string& path, int player, const LoadedSamples& loaded)
{
    if (path.empty ())
        return nullptr;
    if (const auto it = loaded.scene.find (path); it != loaded.scene.end () && it->second != nullptr)
        return it->second;
    if (player < 0 || player >= SceneCell::kStrips)
        return nullptr;
    const auto p = (size_t)player;
    if (loaded.strips[p] != nullptr && loaded.stripPaths[p].toStdString () == path)
        return loaded.strips[p];
    return nullptr;
}

SampleLookup shareSampleLookup (const std::vector<SectionPlan>& sections, const LoadedSamples& loaded)
{
    return [&sections, &loaded] (int section, int player) -> std::shared_ptr<const SampleData>
    {
        if (section < 0 || (size_t)section >= sections.size () || player < 0)
            return nullptr;
        const auto& players = sections[(size_t)section].session.players;
        if ((size_t)player >= players.size ())
            return nullptr;
        return findShareSample (players[(size_t)player].samplePath, player, loaded);
    };
}

std::string shareColourText (uint32_t argb)
{
    char text[8];
    std::snprintf (text, sizeof (text), "#%06x", (unsigned)(argb & 0xFFFFFFu));
    return text;
}

ShareTexts shareTexts (const Plan& plan, const juce::String& title, const juce::String& artist)
{
    ShareTexts texts;
    texts.title = utf8 (title);
    texts.artist = utf8 (artist);
    if (!plan.sections.empty ())
        texts.key = keyText (plan.sections.front ().session);
    // The published table, whatever the theme on screen.
    const auto& hues = theme::darkPalette ().stripHues;
    for (size_t p = 0; p < texts.colours.size (); ++p)
        texts.colours[p] = shareColourText (hues[p % hues.size ()].getARGB ());
    return texts;
}

ui::ShareJob::Request makeShareRequest (Plan plan, const juce::File& folder, const juce::String& title,
                                        const juce::String& artist, const LoadedSamples& loaded,
                                        const KitSamples& kitSamples)
{
    ui::ShareJob::Request request;
    const auto lookup = shareSampleLookup (plan.sections, loaded);
    for (const auto& clip : plan.clips)
    {
        request.clipSamples.push_back (lookup ((int)clip.section, clip.player));
        std::shared_ptr<const KitSet> kit;
        if (clip.section >= 0 && (size_t)clip.section < plan.sections.size () && kitSamples)
        {
            const auto& players = plan.sections[(size_t)clip.section].session.players;
            if (clip.player >= 0 && (size_t)clip.player < players.size ()
                && players[(size_t)clip.player].mode == ModeKit)
                kit = kitSamples (players[(size_t)clip.player].kit);
        }
        request.clipKits.push_back (std::move (kit));
    }
    request.texts = shareTexts (plan, title, artist);
    request.plan = std::move (plan);
    request.folder = folder;
    return request;
}

std::string shareRenderKey (const Plan& plan, What what, int index)
{
    char tempo[64];
    std::snprintf (tempo, sizeof (tempo), "%f", plan.tempo);
    std::string key = std::to_string ((int)what) + ":" + std::to_string (index) + "|" + tempo;
    for (size_t s = 0; s < plan.sections.size (); ++s)
    {
        const auto& section = plan.sections[s];
        key += "|" + std::to_string (section.row) + "." + std::to_string (section.column) + ":"
               + std::to_string (section.bars);
        for (int p = 0; p < SceneCell::kStrips; ++p)
            key += "," + std::to_string (s < plan.clipOf.size () ? plan.clipOf[s][(size_t)p] : -1);
    }
    for (const auto& clip : plan.clips)
        key += "|" + clip.file + "=" + std::to_string (clip.key);
    for (const auto& midi : plan.midis)
        key += "|" + midi.file;
    return key;
}

juce::File sharePackageFolder ()
{
    const char* cache = std::getenv ("XDG_CACHE_HOME");
    const auto base = cache != nullptr && cache[0] == '/'
                          ? juce::File (juce::String::fromUTF8 (cache))
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return base.getChildFile ("Kobu Studio").getChildFile ("Kobu Studio SHARE");
}

bool packageIsIntact (const ui::ShareJob::Package& package)
{
    if (!entryIs (package.folder, S_IFDIR))
        return false;
    for (const auto& f : package.files)
        if (!entryIs (f.file, S_IFREG, f.bytes))
            return false;
    return true;
}

std::shared_ptr<ui::ShareJob::Package> reusePackage (const std::shared_ptr<ui::ShareJob::Package>& kept,
                                                     const std::string& keptKey, const std::string& key,
                                                     const ShareTexts& texts)
{
    // A file deleted, cut, grown or swapped for a link since it was written
    // means rendering again, never sending whatever lies there now.
    if (kept == nullptr || keptKey != key || !packageIsIntact (*kept))
        return nullptr;
    kept->manifest = manifestJson (kept->plan, texts);
    // The job sends the manifest from the package; the file is a courtesy.
    ui::ShareJob::writeManifest (kept->folder, kept->manifest);
    diagLog ("share: reusing the render in " + kept->folder.getFullPathName ());
    return kept;
}

std::unique_ptr<ui::ShareJob::Connection> shareConnection (const juce::String& title, const juce::String& artist)
{
    return std::make_unique<ui::ShareJob::Connection> (
        ui::ShareJob::Connection { ui::ShareJob::endpoint (), title.trim (), artist.trim () });
}
} // namespace kobu::share
