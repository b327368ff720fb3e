/*
 * Keeps a map of decoded samples by path, filled from the samples the players hold and from files
 * decoded on a worker. The readiness checks only ask whether a path has an entry, so a failed
 * decode, stored as null, counts as ready and is not requested again while it stays. Nothing here
 * is locked: the worker's results are posted to the message thread, and the other calls belong
 * there too.
 */
#include "players/SceneSamples.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace kobu::ui
{
SceneSamples::SceneSamples (const Players& p, const SceneGrid& g, std::function<double()> rate, KitPads k)
    : players (p), grid (g), deviceRate (std::move (rate)), kits (std::move (k))
{
}

SceneSamples::~SceneSamples() { stop(); }

// Destroying the loader joins its worker, so this can block until the current file is decoded. A
// repeated call does nothing.
void SceneSamples::stop() { loader.reset(); }

// The player must be a valid index. Null covers both a path not decoded yet and one whose decode
// failed.
std::shared_ptr<const SampleData> SceneSamples::cellSample (int player, const std::string& path) const
{
    // A strip that holds the very path lends its sample: decoded samples are
    // shared, never copied.
    const auto& record = players[(size_t) player];
    if (record.stripSamples != nullptr && record.path.toStdString() == path)
        return record.stripSamples;
    const auto hit = samples.find (path);
    return hit != samples.end() ? hit->second : nullptr;
}

void SceneSamples::shareStripSamples (int player)
{
    const auto& record = players[(size_t) player];
    if (record.stripSamples != nullptr && record.path.isNotEmpty())
        samples[record.path.toStdString()] = record.stripSamples;
    if (const auto set = kits.set (player); set != nullptr)
    {
        const auto& paths = kits.paths (player);
        for (size_t pad = 0; pad < set->pads.size(); ++pad)
            if (set->pads[pad] != nullptr && ! paths[pad].empty())
                samples[paths[pad]] = set->pads[pad];
    }
}

bool SceneSamples::partIsReady (const SceneCell& cell, int player) const
{
    // A player the cell does not cover or does not run needs no sample, so it never holds the cell
    // back.
    if (! Players::isPlayer (player) || player >= (int) cell.session.players.size()
        || ! cell.running[(size_t) player])
        return true;
    const auto& part = cell.session.players[(size_t) player];
    for (const auto& pad : part.kit.paths)
        if (! pad.empty() && samples.count (pad) == 0)
            return false;
    const auto& record = players[(size_t) player];
    return part.samplePath.empty() || samples.count (part.samplePath) != 0
           || (record.stripSamples != nullptr && record.path.toStdString() == part.samplePath);
}

bool SceneSamples::cellIsReady (const SceneCell& cell) const
{
    for (int player = 0; player < Players::kPlayers; ++player)
        if (! partIsReady (cell, player))
            return false;
    return true;
}

void SceneSamples::ensureSceneSamples()
{
    // Lending comes first so that samples already in memory are found below and not decoded again.
    for (int player = 0; player < Players::kPlayers; ++player)
        shareStripSamples (player);

    std::vector<std::string> wanted;
    auto want = [&] (const std::string& path) {
        // The insert also removes duplicates: a path named by two cells is new only the first
        // time, so it is queued once.
        if (! path.empty() && samples.count (path) == 0 && scenePending.insert (path).second)
            wanted.push_back (path);
    };
    for (const auto& cell : grid.cells)
    {
        if (! cell.used)
            continue;
        const size_t n = std::min<size_t> ((size_t) Players::kPlayers, cell.session.players.size());
        for (size_t i = 0; i < n; ++i)
        {
            if (! cell.running[i])
                continue;
            want (cell.session.players[i].samplePath);
            for (const auto& pad : cell.session.players[i].kit.paths)
                want (pad);
        }
    }
    if (wanted.empty())
        return;

    if (loader == nullptr)
        loader = std::make_unique<SceneLoader> (
            [safe = juce::WeakReference<SceneSamples> (this)] (
                const std::string& path, std::shared_ptr<const SampleData> sample) {
                // Worker thread: the result is handed to the message thread,
                // where it counts only while the cache still exists.
                juce::MessageManager::callAsync ([safe, path, sample = std::move (sample)]() mutable {
                    if (auto* self = safe.get())
                    {
                        self->samples[path] = std::move (sample);
                        self->scenePending.erase (path);
                    }
                });
            });
    // The rate is read once per batch; entries already in the map are not decoded again when it
    // changes.
    loader->load (std::move (wanted), deviceRate());
}
} // namespace kobu::ui
