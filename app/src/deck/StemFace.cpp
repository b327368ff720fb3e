/*
 * Asks the router for a strip's stem set afresh on each call and turns it into peak sources or
 * ready bits. The sources share ownership of the set, so a view can go on drawing from it after
 * the router has let go.
 */
#include "deck/StemFace.h"

#include "kobu/PlayerState.h"
#include "kobu/StemRouter.h"

namespace kobu::ui::stemface
{
namespace
{
deck::PeakSource sourceOver (std::shared_ptr<const stems::StemSet> set, int mask)
{
    return [set = std::move (set), mask] (
               int start, int end, int columns, float* minima, float* maxima, unsigned char* ready)
    { return set->readPeaks (mask, start, end, columns, minima, maxima, ready); };
}
} // namespace

deck::PeakSource peaksFor (stems::StemRouter* router, int strip, const PlayerState& player,
    const std::shared_ptr<const SampleData>& sample, uint64_t& key, const void*& stemSet,
    deck::PeakSource& ghost)
{
    key = 0;
    stemSet = nullptr;
    ghost = nullptr;
    if (router == nullptr)
        return {};
    const int mask = player.stemMask.load () & 15;
    if (mask == 0 || mask == 15 || router->isWaiting (strip))
        return {};
    auto set = router->stemsFor (strip);
    if (set == nullptr || set->failed.load () || set->sample != sample)
        return {};
    // The mask sits above the low 32 bits, so it cannot mix with the count: mask 5 with 3 blocks
    // ready gives 5 · 2^32 + 3 = 21474836483.
    key = ((uint64_t)mask << 32) + (uint64_t)std::max (0, (int)set->readyChunks.load ());
    stemSet = set.get ();
    // Must come before the move below, which empties set. Mask 5 gives the ghost mask 10, the
    // other two stems.
    ghost = sourceOver (set, ~mask & 15);
    return sourceOver (std::move (set), mask);
}

std::vector<bool> readyBlocks (
    stems::StemRouter* router, int strip, const PlayerState& player, int& blockFrames)
{
    blockFrames = 0;
    if (router == nullptr || (player.stemMask.load () & 15) == 0)
        return {};
    const auto set = router->stemsFor (strip);
    if (set == nullptr || set->isComplete () || set->failed.load ())
        return {};
    blockFrames = set->chunkFrames;
    std::vector<bool> bits ((size_t)std::max (0, (int)set->chunkCount));
    for (size_t i = 0; i < bits.size (); ++i)
        bits[i] = set->chunkReady[i].load (std::memory_order_acquire) != 0;
    return bits;
}
} // namespace kobu::ui::stemface
