#pragma once

// What the share flow hands the share job when SHARE is pressed: a request
// that needs nothing of the live project (the decoded samples it names are
// shared, not borrowed), the render key that says whether the package of an
// earlier attempt can go up again, that reuse with its manifest rewritten
// for the new texts, and the connection to the share endpoint. Message
// thread; the share flow passes in what the main component holds.
//
//     const auto key = kobu::share::shareRenderKey (plan, what, index);
//     auto request = kobu::share::makeShareRequest (std::move (plan), kobu::share::sharePackageFolder(),
//                                                   title, artist, loaded, kitOf);
//     auto earlier = kobu::share::reusePackage (keptPackage, keptRenderKey, key, request.texts);
//     keptRenderKey = key;
//     auto job = std::make_unique<kobu::ui::ShareJob> (std::move (request), earlier,
//                                                      kobu::share::shareConnection (title, artist));

#include "render/ShareJob.h"
#include "render/SharePlan.h"

#include "kobu/KitSet.h"
#include "kobu/SampleData.h"
#include "kobu/SessionData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kobu::share
{
/** The decoded samples the program holds now: the scene-sample cache by
    path, and each strip's loaded sample with the path it was loaded from. */
struct LoadedSamples
{
    const std::map<std::string, std::shared_ptr<const SampleData>>& scene;
    std::array<std::shared_ptr<const SampleData>, SceneCell::kStrips> strips;
    std::array<juce::String, SceneCell::kStrips> stripPaths;
};

/** The pads of a kit as already loaded (the main component's
    resolveKitSamples, asked without missing flags). */
using KitSamples = std::function<std::shared_ptr<const KitSet> (const SessionData::Player::Kit&)>;

/** The sample at that path for that player: the scene-sample cache's, else
    the strip's when the strip of that player was loaded from exactly that
    path. Null for an empty path and for none found. Paths compare as exact
    texts (letter case and a trailing slash count). */
std::shared_ptr<const SampleData> findShareSample (const std::string& path, int player, const LoadedSamples& loaded);

/** The planner's lookup over the sections being planned: the sample path of
    the player in that section's snapshot, found as above. */
SampleLookup shareSampleLookup (const std::vector<SectionPlan>& sections, const LoadedSamples& loaded);

/** "#" and the red, green and blue bytes as six lower-case hex digits. */
std::string shareColourText (uint32_t argb);

/** The texts of a share: title and artist trimmed of white space at both
    ends, the first section's key text (empty without sections), and for each
    player p the colour of entry p mod 8 of the strip-colour table. */
ShareTexts shareTexts (const Plan& plan, const juce::String& title, const juce::String& artist);

/** The job's request: per clip in clip order the sample its player plays in
    its section and, when the player is a KIT there, the kit's pads; the
    texts; the plan moved in; the folder. */
ui::ShareJob::Request makeShareRequest (Plan plan, const juce::File& folder, const juce::String& title,
                                        const juce::String& artist, const LoadedSamples& loaded,
                                        const KitSamples& kitSamples);

/** A text that changes whenever anything that shapes the rendered files
    changes (what and index, the tempo, each section's place, bars and loop
    per player, each loop's file and render key, each MIDI file), and with
    nothing else: titles, artist, key text and colours are not in it. */
std::string shareRenderKey (const Plan& plan, What what, int index);

/** The package folder: "Kobu Studio SHARE" in the user's own cache folder
    ($XDG_CACHE_HOME, else ~/.cache, then "Kobu Studio"), never in the
    temporary folder that every user shares. The job makes it private. */
juce::File sharePackageFolder ();

/** Whether the package's folder is still a folder and every one of its files
    a regular file (not a link) of the size recorded when it was written. */
bool packageIsIntact (const ui::ShareJob::Package& package);

/** The kept package when it can go up again: it is set, the keys are equal
    byte for byte and the package is intact. Its manifest is then written
    anew for the texts (in the package, and over "manifest.json") and the
    reuse logged. Null when it must be rendered again. */
std::shared_ptr<ui::ShareJob::Package> reusePackage (const std::shared_ptr<ui::ShareJob::Package>& kept,
                                                     const std::string& keptKey, const std::string& key,
                                                     const ShareTexts& texts);

/** The connection: the share endpoint, and the trimmed title and artist. */
std::unique_ptr<ui::ShareJob::Connection> shareConnection (const juce::String& title, const juce::String& artist);
} // namespace kobu::share
