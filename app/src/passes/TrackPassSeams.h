#pragma once

// A test seam of the track pass: the analysers a pass made with only its
// store is given, so the main component's real pass can run on fake
// analysis. Production code never sets it.

#include "passes/TrackPass.h"

#include <optional>

namespace kobu::ui
{
/** While set, every TrackPass made without analysers of its own takes
    these; nothing restores the real ones. Message thread, while no pass is
    being made. */
void setTrackAnalysersForTests (std::optional<TrackPass::Analysers> analysers);
} // namespace kobu::ui
