#pragma once

// For tests only: a passes controller's port that shows nothing, over a
// tracks store and a list of song folders the test keeps.

#include "passes/PassesController.h"

#include <functional>
#include <vector>

namespace kobu::test
{
inline kobu::ui::PassesController::Port quietPassesPort (std::function<kobu::tracks::TrackStore&()> tracks,
    std::function<kobu::tracks::TrackUser* (const std::string&)> cachedUser, const std::vector<juce::File>& folders)
{
    kobu::ui::PassesController::Port port;
    port.tracks = std::move (tracks);
    port.cachedUser = std::move (cachedUser);
    port.songFolders = [&folders]() -> const std::vector<juce::File>& { return folders; };
    port.showSong = [] (const kobu::ui::PassesController::Result&) {};
    port.rowsHeard = [] {};
    port.rowsStored = [] {};
    return port;
}
} // namespace kobu::test
