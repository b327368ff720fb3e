#pragma once

// What the decks' controller's own files share, and nothing else includes:
// the wait that no loop pad holds, the numbers as the deck lines write them,
// and where a deck's cue pads come from.

#include "deck/DeckController.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ui::deckcontrol
{
inline constexpr int kNoWait = std::numeric_limits<int>::min();

inline juce::String threeDecimals (double v) { return std::isfinite (v) ? juce::String (v, 3) : juce::String ("-"); }
inline juce::String twoDecimals (double v) { return juce::String (v, 2); }

/** The sections and bar count a deck's pads come from: the pass result's
    when it carries an outcome and knows a grid (a RESET fills them from the
    stored analysis), else the strip's own from its load. */
inline std::pair<const std::vector<kobu::TrackAnalysis::Cue>*, int> sectionsOf (
    const kobu::ui::DeckController::TrackSlot& slot, const std::map<std::string, kobu::ui::TrackPass::Result>& results)
{
    if (const auto found = results.find (slot.path); found != results.end())
    {
        const auto& r = found->second;
        if ((r.kept || r.analysed || r.notAnalysed) && r.hasBpm)
            return { &r.cues, r.barsEnd };
    }
    return { &slot.sections, slot.barCount };
}
} // namespace kobu::ui::deckcontrol
