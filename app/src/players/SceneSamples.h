#pragma once

// The samples the scene cells need, decoded ahead of their launch: every
// path a used cell's running player or kit pad names is read on one worker,
// and the players' own samples and kit pads are lent to the cache rather
// than read again. A cell launches only once all it needs is here.

#include "players/Players.h"
#include "players/SceneLoader.h"

#include "kobu/KitSet.h"
#include "kobu/SceneGrid.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace kobu::ui
{
class SceneSamples
{
public:
    /** The set a player's kit plays and the path each of its pads was read from. */
    struct KitPads
    {
        std::function<std::shared_ptr<const KitSet> (int player)> set;
        std::function<const std::array<std::string, 8>& (int player)> paths;
    };

    /** deviceRate: the rate the samples are decoded at (0 keeps the file's). */
    SceneSamples (const Players& players, const SceneGrid& grid, std::function<double()> deviceRate, KitPads kits);
    ~SceneSamples();

    /** Starts loading, on the worker, every sample the used cells need. */
    void ensureSceneSamples();
    /** The paths whose background load is under way. */
    const std::set<std::string>& pending() const noexcept { return scenePending; }
    /** Every sample a cell or a kit may need, already decoded, by its exact
        path; a failed decode is an empty entry. */
    DecodedSamples& decoded() noexcept { return samples; }
    const DecodedSamples& decoded() const noexcept { return samples; }

    /** The sample a cell's part plays: the strip's own when it holds that
        path, else the decoded one; null when neither. */
    std::shared_ptr<const SampleData> cellSample (int player, const std::string& path) const;
    /** The player's decoded sample and kit pads enter the cache. */
    void shareStripSamples (int player);
    /** Everything the cell (or one part of it) needs is decoded. */
    bool cellIsReady (const SceneCell& cell) const;
    bool partIsReady (const SceneCell& cell, int player) const;
    /** Stops the worker and joins it; what it still finds is dropped. */
    void stop();

private:
    const Players& players;
    const SceneGrid& grid;
    std::function<double()> deviceRate;
    KitPads kits;
    DecodedSamples samples;
    std::set<std::string> scenePending;
    /** Made on first need; its results reach the cache only while it lives. */
    std::unique_ptr<SceneLoader> loader;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SceneSamples)
};
} // namespace kobu::ui
