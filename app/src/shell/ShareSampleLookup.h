#pragma once

#include "kobu/SampleData.h"
#include "kobu/SessionData.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kobu::ui
{
/** The sample a share plan sends for one player of one section; null when
    there is none. */
using ShareSampleLookup = std::function<std::shared_ptr<const SampleData> (int section, int player)>;

/** Loaded samples by their path. */
using LoadedSamples = std::unordered_map<std::string, std::shared_ptr<const SampleData>>;

/** The share plan's sample lookup over its sections. For a section and a
    player it takes the player's sample path in that section's session: an
    empty path (or a section or player that is not there) gives no sample;
    otherwise the loaded sample of that path, else the sample that player's
    strip holds when its path is exactly the same text, else none.

    The lookup keeps its own copy of the paths and of the sample pointers
    it was given, so it may outlive its arguments and run on another
    thread. `stripSamples` holds the strips' current samples by player
    index (null for a strip without one). */
ShareSampleLookup makeShareSampleLookup (const std::vector<const SessionData*>& sections,
                                         const LoadedSamples& loaded,
                                         const std::vector<std::shared_ptr<const SampleData>>& stripSamples);
} // namespace kobu::ui
