#pragma once

// The peak sources of a strip whose track has been separated into stems: one
// over the stems the strip plays and, as a grey ghost, one over the stems it
// mutes; and which blocks of the track are separated so far.
//
//     uint64_t key = 0; const void* set = nullptr; deck::PeakSource ghost;
//     auto audible = stemface::peaksFor (router, strip, player, sample, key, set, ghost);
//     view.setStemPeaks (std::move (audible), key, std::move (ghost));

#include "deck/DeckPeaks.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
struct PlayerState;
struct SampleData;
namespace stems
{
class StemRouter;
}
} // namespace kobu

namespace kobu::ui::stemface
{
/** The source over the player's chosen stems; empty (key 0, no set, no
    ghost) without a router, for a mask of none or all four, while the
    request waits for memory, without a set, for a failed set or one made
    from another sample. The key moves with every block separated, so the
    views' caches fill in behind the separation. Message thread. */
deck::PeakSource peaksFor (stems::StemRouter* router, int strip, const PlayerState& player,
    const std::shared_ptr<const SampleData>& sample, uint64_t& key, const void*& stemSet,
    deck::PeakSource& ghost);

/** One bit per block of the strip's stem set, set once separated, with the
    block length in frames; empty (and 0) without a router, a chosen stem or
    a set, and for a complete or failed set. Message thread. */
std::vector<bool> readyBlocks (
    stems::StemRouter* router, int strip, const PlayerState& player, int& blockFrames);
} // namespace kobu::ui::stemface
