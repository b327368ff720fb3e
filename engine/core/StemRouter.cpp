/*
 * Shares separated stem sets among strips and carries them to the players. A request reuses a set
 * that some strip already holds or asks the worker for one within the budget; the set is then held
 * by the strip and pushed into the player's stemRing. Players give sets back through retiredStems,
 * and drainReturned must run for those references to go and for sets that found the ring full to
 * move on.
 */
#include "kobu/StemRouter.h"

#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/StemWorker.h"

#include <algorithm>

namespace kobu::stems
{
StemRouter::StemRouter (StemWorker* w, uint64_t b)
    : worker (w)
    , budget (b)
{
}

// Destroying the router only drops its references; the worker, destroyed
// right after, cancels whatever is still queued.
StemRouter::~StemRouter() = default;

StemRouter::StripSlot& StemRouter::slotFor (int strip, PlayerState& player)
{
    const auto i = (std::size_t) std::max (strip, 0);
    if (slots.size() <= i)
        slots.resize (i + 1);
    slots[i].player = &player;
    return slots[i];
}

void StemRouter::releaseSet (std::shared_ptr<const StemSet> set)
{
    // The bare address only names the set for the worker and is not read through here. Dropping
    // the reference first keeps the router from counting as a holder when the worker decides
    // whether to abandon the set.
    const StemSet* address = set.get();
    set = nullptr; // the router's reference goes first
    if (worker != nullptr && address != nullptr)
        worker->release (address);
}

void StemRouter::hold (StripSlot& slot, std::shared_ptr<const StemSet> set)
{
    if (std::find (slot.held.begin(), slot.held.end(), set) == slot.held.end())
        slot.held.push_back (std::move (set));
    // A strip keeps at most two sets: with a and b held, adding c makes three and a is released.
    while (slot.held.size() >= 3)
    {
        auto oldest = std::move (slot.held.front());
        slot.held.erase (slot.held.begin());
        releaseSet (std::move (oldest));
    }
}

void StemRouter::handOver (PlayerState& player, StripSlot& slot, std::shared_ptr<const StemSet> set)
{
    if (! player.stemRing.full())
        player.stemRing.push (std::move (set));
    else
        slot.pending.push_back (std::move (set));
}

// Looks through the strips' held sets and compares samples by pointer, not by content. Cancelled
// and failed sets are passed over, so asking again for such a sample goes to the worker.
std::shared_ptr<const StemSet> StemRouter::sharedSetOf (const std::shared_ptr<const SampleData>& sample) const
{
    for (const auto& slot : slots)
        for (const auto& s : slot.held)
            if (s->sample == sample && ! s->cancelled && ! s->failed)
                return s;
    return nullptr;
}

bool StemRouter::ask (
    int strip, PlayerState& player, std::shared_ptr<const SampleData> sample, bool loop, bool ahead)
{
    if (sample == nullptr)
        return false;
    auto& slot = slotFor (strip, player);
    if (auto shared = sharedSetOf (sample))
    {
        if (! ahead)
        {
            if (shared->prefetch && worker != nullptr)
                worker->request (sample, loop, false); // a normal job now, with a fresh stamp
            slot.waiting = false;
        }
        hold (slot, shared);
        handOver (player, slot, std::move (shared));
        return true;
    }
    // Widened to 64 bits before the multiplication. The test below it accepts an exact fit and
    // refuses from one byte over; a shared set never gets here, so it is not charged twice.
    const uint64_t need = (uint64_t) std::max (sample->frames, 0) * kStemBytesPerFrame;
    if (worker == nullptr || budget < worker->bytesInUse() + need)
        return false;
    if (! ahead)
        slot.waiting = false;
    std::shared_ptr<const StemSet> set = worker->request (std::move (sample), ahead ? false : loop, ahead);
    if (set != nullptr)
    {
        hold (slot, set);
        handOver (player, slot, std::move (set));
    }
    // True even when the worker returned no set: with a sample given, false means that there is no
    // worker or no room, and only that makes request mark the strip as waiting.
    return true;
}

void StemRouter::request (int strip, PlayerState& player, std::shared_ptr<const SampleData> sample, bool loop)
{
    if (sample == nullptr)
        return;
    if (! ask (strip, player, std::move (sample), loop, false))
        slotFor (strip, player).waiting = true;
}

void StemRouter::prefetch (int strip, PlayerState& player, std::shared_ptr<const SampleData> sample)
{
    ask (strip, player, std::move (sample), false, true);
}

void StemRouter::setStemMask (
    int strip, PlayerState& player, std::shared_ptr<const SampleData> sample, int selection, bool loop)
{
    player.stemMask = selection & 15;
    if ((selection & 15) != 0 && sample != nullptr)
    {
        request (strip, player, std::move (sample), loop);
        return;
    }
    auto& slot = slotFor (strip, player);
    slot.waiting = false;
    // The index stays put after an erase, because the next set has moved into its place. With a
    // null sample nothing matches and every held set is released.
    for (std::size_t i = 0; i < slot.held.size();)
    {
        if (sample != nullptr && slot.held[i]->sample == sample)
        {
            ++i;
            continue;
        }
        auto set = std::move (slot.held[i]);
        slot.held.erase (slot.held.begin() + (std::ptrdiff_t)i);
        releaseSet (std::move (set));
    }
}

void StemRouter::releaseStrip (int strip)
{
    const auto i = (std::size_t) std::max (strip, 0);
    if (i >= slots.size())
        return;
    auto& slot = slots[i];
    // Drops only what has not been pushed yet; sets already in the player's ring come back through
    // retiredStems.
    slot.pending.clear();
    slot.waiting = false;
    while (! slot.held.empty())
    {
        auto set = std::move (slot.held.back());
        slot.held.pop_back();
        releaseSet (std::move (set));
    }
}

std::shared_ptr<const StemSet> StemRouter::stemsFor (int strip) const
{
    const auto i = (std::size_t) std::max (strip, 0);
    if (i >= slots.size() || slots[i].held.empty())
        return nullptr;
    return slots[i].held.back();
}

bool StemRouter::isWaiting (int strip) const
{
    const auto i = (std::size_t) std::max (strip, 0);
    return i < slots.size() && slots[i].waiting;
}

void StemRouter::drainReturned (PlayerState& player)
{
    std::shared_ptr<const StemSet> back;
    while (player.retiredStems.pop (back))
        releaseSet (std::move (back));

    for (auto& slot : slots)
    {
        if (slot.player != &player)
            continue;
        while (! slot.pending.empty() && ! player.stemRing.full())
        {
            player.stemRing.push (std::move (slot.pending.front()));
            slot.pending.erase (slot.pending.begin());
        }
        // Sets left over mean the ring was full, and another slot of this player would feed the
        // same ring.
        if (! slot.pending.empty())
            break;
    }
}
} // namespace kobu::stems
