#pragma once

#include "kobu/Relaxed.h"
#include "kobu/StemSet.h"
#include "kobu/listening/StemModel.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kobu
{
struct SampleData;

namespace stems
{
/** Separates samples into stems on one background thread, one model segment
    at a time, the newest request that a strip needs first and sets asked for
    ahead of need last. Keeps every set it made in a cache bounded by a budget
    (sets that someone holds are never evicted).

    request, release and bytesInUse may be called from any thread (in
    practice the stem router on the message thread); they take the worker's
    lock only briefly. The destructor cancels everything and returns after
    the segment that is running, if any.

        StemWorker worker (makeOnnxStemFactory (path, 4));
        auto set = worker.request (sample, true);    // queued, separated in the background
        if (set->rangeReady (from, to)) ...          // chunks turn ready one by one
        worker.release (set.get());                  // when the last holder lets go */
class StemWorker
{
public:
    static constexpr uint64_t kDefaultBudget = 1610612736; // 1.5 GiB

    explicit StemWorker (StemModelFactory factory);
    StemWorker (StemModelFactory factory, uint64_t budget);
    ~StemWorker();
    StemWorker (const StemWorker&) = delete;
    StemWorker& operator= (const StemWorker&) = delete;

    /** The set of this sample object, made and queued when no usable one
        exists; null for a null sample. A prefetch request runs after every
        other; a normal request for a prefetch set makes it a normal one. */
    std::shared_ptr<StemSet> request (
        std::shared_ptr<const SampleData> sample, bool loop, bool prefetch = false);
    /** A holder has dropped the set: an incomplete set nobody else holds is
        abandoned; a complete one stays cached. */
    void release (const StemSet* set);
    /** Bytes (24 per frame) of the cached sets that someone outside holds. */
    uint64_t bytesInUse() const;

    /** 0 idle, 1 preparing (no segment has succeeded yet), 2 separating.
        Written by the worker thread, read by the stems picker. */
    int32_t phaseNow() const noexcept { return phase; }

private:
    void run();
    std::shared_ptr<StemSet>* pickLocked() noexcept;
    void evictLocked (const StemSet* exempt);
    void dropLocked (std::shared_ptr<StemSet>& ref) noexcept;
    static long outsideRefs (const std::shared_ptr<StemSet>& s) noexcept;

    StemModelFactory factory;
    uint64_t budget = kDefaultBudget;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::vector<std::shared_ptr<StemSet>> sets;
    std::vector<std::shared_ptr<StemSet>> jobs;
    uint64_t counter = 0;
    bool stopping = false;
    Relaxed<int32_t> phase { 0 };
    std::thread thread;
};
} // namespace stems
} // namespace kobu
