#pragma once

#include "kobu/StemSet.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kobu
{
struct PlayerState;
struct SampleData;

namespace stems
{
class StemWorker;

/** The message thread's side of the strips' stems: asks the worker for sets
    within a memory budget, lets strips that play the same sample share one
    set, hands sets to the audio thread through each strip's stem ring and
    takes back the sets the audio thread returns.

    Message thread only; takes no lock of its own (the worker's calls take
    the worker's). A strip number below 0 counts as strip 0. */
class StemRouter
{
public:
    struct StripSlot
    {
        std::vector<std::shared_ptr<const StemSet>> held; ///< oldest first, at most two
        std::vector<std::shared_ptr<const StemSet>> pending; ///< waiting for room in the stem ring
        PlayerState* player = nullptr;
        bool waiting = false; ///< the last request was refused for lack of budget
    };

    /** budget: bytes the sets held by strips may occupy. */
    StemRouter (StemWorker* worker, uint64_t budget);
    ~StemRouter();

    /** Stores the selection (low four bits) in the strip's state; a selection
        other than 0 with a sample asks for its set, 0 drops the sets of other
        samples (those of `sample` stay, so their separation goes on). */
    void setStemMask (
        int strip, PlayerState& player, std::shared_ptr<const SampleData> sample, int selection, bool loop);
    /** Shares or asks for the set of `sample` and hands it to the strip;
        refused (isWaiting) when the budget cannot take it. */
    void request (int strip, PlayerState& player, std::shared_ptr<const SampleData> sample, bool loop);
    /** The deck asks ahead of need for a track it has just loaded. */
    void prefetch (int strip, PlayerState& player, std::shared_ptr<const SampleData> sample);
    /** Drops everything the strip holds or waits to hand over. */
    void releaseStrip (int strip);
    /** The strip's newest held set, or null. */
    std::shared_ptr<const StemSet> stemsFor (int strip) const;
    bool isWaiting (int strip) const;
    /** Timer tick, per strip state: releases the sets the audio thread gave
        back, then moves pending sets into the rings that have room. */
    void drainReturned (PlayerState& player);

    StemWorker* worker = nullptr;
    uint64_t budget = 0;
    std::vector<StripSlot> slots;

private:
    StripSlot& slotFor (int strip, PlayerState& player);
    void hold (StripSlot& slot, std::shared_ptr<const StemSet> set);
    void handOver (PlayerState& player, StripSlot& slot, std::shared_ptr<const StemSet> set);
    void releaseSet (std::shared_ptr<const StemSet> set);
    std::shared_ptr<const StemSet> sharedSetOf (const std::shared_ptr<const SampleData>& sample) const;
    bool ask (
        int strip, PlayerState& player, std::shared_ptr<const SampleData> sample, bool loop, bool ahead);
};
} // namespace stems
} // namespace kobu
