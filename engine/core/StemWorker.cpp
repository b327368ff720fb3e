/*
 * Runs stem separation on one background thread and caches the results by sample. request() hands
 * out a shared StemSet and puts a new one in both the cache and the job list; run() picks a job,
 * advances it by one step and picks again, so newer work can take over between steps. One mutex
 * guards both lists and the changes to `queued` and `working`, which tell the worker's own
 * references from those of holders. When the cache goes over budget, sets nobody holds are
 * evicted, oldest request first.
 */
#include "kobu/StemWorker.h"

#include "kobu/Diagnostics.h"
#include "kobu/SegmentSeparator.h"
#include "kobu/SeparationJob.h"

#include <pthread.h>

#include <algorithm>
#include <new>

namespace kobu::stems
{
StemWorker::StemWorker (StemModelFactory f)
    : StemWorker (std::move (f), kDefaultBudget)
{
}

StemWorker::StemWorker (StemModelFactory f, uint64_t b)
    : factory (std::move (f))
    , budget (b)
{
    thread = std::thread ([this] { run(); });
}

StemWorker::~StemWorker()
{
    {
        const std::lock_guard<std::mutex> g (lock);
        // Both kinds of flag change under the lock, so the worker cannot test `stopping`, miss the
        // change and then sleep through the notify. Cancelling the jobs also tells a running
        // segment that its set is no longer wanted.
        stopping = true;
        for (auto& s : jobs)
            s->cancelled = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    jobs.clear();
    sets.clear();
    factory = nullptr;
}

// Counts the holders other than the worker. One reference is the cache entry's, one the job list's
// while `queued` is set, one the job's own while `working` is set: a use count of 4 with both
// flags set leaves 1 holder. The caller must hold the lock and pass the cache entry itself, as a
// copy would count as a holder.
long StemWorker::outsideRefs (const std::shared_ptr<StemSet>& s) noexcept
{
    return s.use_count() - 1 - (s->queued ? 1 : 0) - (s->working ? 1 : 0);
}

std::shared_ptr<StemSet> StemWorker::request (
    std::shared_ptr<const SampleData> sample, bool loop, bool prefetch)
{
    if (sample == nullptr)
        return nullptr;
    {
        const std::lock_guard<std::mutex> g (lock);
        ++counter;
        for (auto& s : sets)
            if (s->sample == sample && ! s->cancelled && ! s->failed)
            {
                s->stamp = counter;
                // A normal request lifts a prefetch to normal, but a prefetch request never lowers
                // a normal set.
                if (! prefetch)
                    s->prefetch = false;
                return s;
            }
    }

    auto fresh = std::make_shared<StemSet> (std::move (sample), loop);
    fresh->prefetch = prefetch;
    {
        const std::lock_guard<std::mutex> g (lock);
        fresh->stamp = ++counter;
        fresh->queued = true;
        sets.push_back (fresh);
        jobs.push_back (fresh);
        evictLocked (fresh.get());
    }
    wake.notify_all();
    return fresh;
}

// Gives up a set that nobody holds and that is not complete. The caller must drop its own
// reference first, or it counts as a holder and nothing happens. The job list's reference keeps a
// queued set alive until the worker's next turn with it.
void StemWorker::release (const StemSet* set)
{
    {
        const std::lock_guard<std::mutex> g (lock);
        const auto it
            = std::find_if (sets.begin(), sets.end(), [set] (const auto& s) { return s.get() == set; });
        if (it != sets.end() && outsideRefs (*it) <= 0 && ! (*it)->isComplete())
        {
            (*it)->cancelled = true;
            sets.erase (it);
        }
    }
    wake.notify_all();
}

void StemWorker::dropLocked (std::shared_ptr<StemSet>& ref) noexcept
{
    // Once `working` and `queued` are clear, a reference the worker still
    // holds would count as a holder's: the stems' budget would see a set
    // nobody holds as in use, and eviction would pass it by. A cached set
    // cannot lose its last reference here, so dropping it under the lock
    // frees nothing; one no longer cached is left to go outside the lock.
    if (ref != nullptr
        && std::any_of (sets.begin(), sets.end(), [&ref] (const auto& s) { return s == ref; }))
        ref = nullptr;
}

uint64_t StemWorker::bytesInUse() const
{
    const std::lock_guard<std::mutex> g (lock);
    uint64_t total = 0;
    for (const auto& s : sets)
        if (outsideRefs (s) > 0)
            total += (uint64_t) s->frames * kStemBytesPerFrame;
    return total;
}

// Drops the least recently requested sets until the total fits. Held sets count towards the total
// but are passed over, so it may stay above the budget. With room for 3.5 equal sets, a fourth
// brings the total to 4 and one eviction brings it to 3.
void StemWorker::evictLocked (const StemSet* exempt)
{
    uint64_t total = 0;
    for (const auto& s : sets)
        total += (uint64_t) s->frames * kStemBytesPerFrame;
    if (total <= budget)
        return;
    // Raw pointers, so that the walk itself adds no references.
    std::vector<StemSet*> order;
    for (const auto& s : sets)
        if (s.get() != exempt)
            order.push_back (s.get());
    std::stable_sort (order.begin(), order.end(),
        [] (const StemSet* a, const StemSet* b) { return a->stamp < b->stamp; });
    for (StemSet* victim : order)
    {
        if (total <= budget)
            break;
        const auto it = std::find_if (
            sets.begin(), sets.end(), [victim] (const auto& s) { return s.get() == victim; });
        if (it == sets.end() || outsideRefs (*it) > 0)
            continue;
        // The flag makes the worker end the set's job if it still has one. `victim` is not touched
        // after the erase, which may free it.
        victim->cancelled = true;
        total -= (uint64_t) victim->frames * kStemBytesPerFrame;
        sets.erase (it);
    }
}

// `jobs` must not be empty. A normal job beats a prefetch, then the newest stamp wins: of a
// prefetch stamped 9 and normal jobs stamped 4 and 7, the 7 is picked. The result points into
// `jobs`, so it is good only until the list changes.
std::shared_ptr<StemSet>* StemWorker::pickLocked() noexcept
{
    std::shared_ptr<StemSet>* best = &jobs.front();
    for (auto& j : jobs)
    {
        const bool jp = j->prefetch, bp = (*best)->prefetch;
        if ((bp && ! jp) || (jp == bp && j->stamp > (*best)->stamp))
            best = &j;
    }
    return best;
}

void StemWorker::run()
{
    pthread_setname_np (pthread_self(), "kobu-stems");

    struct State
    {
        // Not counted as a reference; the job holds the counted one.
        StemSet* set;
        std::unique_ptr<SeparationJob> job;
    };
    std::unique_ptr<StemModel> model;
    bool modelMade = false;
    std::unique_ptr<SegmentSeparator> separator;
    std::vector<State> states;
    bool succeeded = false;

    // Ends a set's turn for good: its job state and the worker's job-list
    // reference go, and `working` and `queued` change in the same locked step
    // as the references they count.
    const auto finish = [&] (StemSet* set)
    {
        std::unique_ptr<SeparationJob> job;
        const auto st
            = std::find_if (states.begin(), states.end(), [set] (const State& s) { return s.set == set; });
        if (st != states.end())
        {
            job = std::move (st->job);
            states.erase (st);
        }
        // Declared outside the locked block, so a set whose last reference ends up here is freed
        // after the lock is let go.
        std::shared_ptr<StemSet> jobRef, listRef;
        {
            const std::lock_guard<std::mutex> g (lock);
            if (job != nullptr)
                jobRef = std::move (job->set);
            set->working = false;
            const auto it = std::find_if (
                jobs.begin(), jobs.end(), [set] (const auto& s) { return s.get() == set; });
            if (it != jobs.end())
            {
                listRef = std::move (*it);
                jobs.erase (it);
            }
            set->queued = false;
            dropLocked (jobRef);
            dropLocked (listRef);
        }
    };

    // The separator's memory could not be had: every queued set fails, all
    // separation state goes, and the thread idles until a later request.
    const auto failEverything = [&]
    {
        std::vector<std::shared_ptr<StemSet>> refs;
        {
            const std::lock_guard<std::mutex> g (lock);
            for (auto& st : states)
                refs.push_back (std::move (st.job->set));
            for (auto& s : jobs)
            {
                s->failed = true;
                s->queued = false;
                s->working = false;
                refs.push_back (std::move (s));
            }
            jobs.clear();
            for (auto& r : refs)
                dropLocked (r);
        }
        states.clear();
        separator.reset();
    };

    std::unique_lock<std::mutex> lk (lock);
    for (;;)
    {
        if (jobs.empty())
        {
            phase = 0;
            if (separator != nullptr)
            {
                // The separator is freed with the lock open, so a request may come in meanwhile;
                // the loop starts over to look.
                lk.unlock();
                separator.reset();
                lk.lock();
                continue;
            }
        }
        if (stopping)
            break;
        if (jobs.empty())
        {
            wake.wait (lk);
            continue;
        }
        // The raw pointer stays valid without the lock, since the job list holds a reference and
        // only this thread takes entries out while it runs.
        StemSet* set = pickLocked()->get();
        lk.unlock();

        if (set->cancelled)
        {
            finish (set);
            lk.lock();
            continue;
        }

        // Phase 1 lasts until a first segment has succeeded on this thread; after that a new job
        // starts in phase 2.
        phase = succeeded ? 2 : 1;
        if (! modelMade)
        {
            // Set before the attempt, so a factory that failed is not tried again and the message
            // is logged once.
            modelMade = true;
            try
            {
                if (factory)
                    model = factory();
            }
            catch (...)
            {
                model = nullptr;
            }
            if (model == nullptr)
                diagLog ("stems: separation is unavailable (no usable stem model)");
        }
        if (model == nullptr)
        {
            set->failed = true;
            finish (set);
            lk.lock();
            continue;
        }

        if (separator == nullptr)
        {
            try
            {
                separator = std::make_unique<SegmentSeparator>();
            }
            catch (const std::bad_alloc&)
            {
                diagLog ("stems: not enough memory to separate; the waiting stems failed");
                failEverything();
                lk.lock();
                continue;
            }
        }

        auto st
            = std::find_if (states.begin(), states.end(), [set] (const State& s) { return s.set == set; });
        if (st == states.end())
        {
            std::shared_ptr<StemSet> keep;
            {
                const std::lock_guard<std::mutex> g (lock);
                const auto it = std::find_if (
                    jobs.begin(), jobs.end(), [set] (const auto& s) { return s.get() == set; });
                // The extra reference and `working` change under one lock, or outsideRefs() would
                // briefly report a holder.
                keep = *it;
                set->working = true;
            }
            try
            {
                states.push_back ({ set, std::make_unique<SeparationJob> (std::move (keep)) });
                st = states.end() - 1;
            }
            catch (const std::bad_alloc&)
            {
                {
                    const std::lock_guard<std::mutex> g (lock);
                    keep = nullptr;
                    set->working = false;
                }
                set->failed = true;
                finish (set);
                lk.lock();
                continue;
            }
        }

        const SegmentRunner runner = [&] (int, const float* in, float* out)
        {
            const bool ok = separator->separate (*model, in, out, set->cancelled);
            if (ok && ! succeeded)
            {
                succeeded = true;
                phase = 2;
            }
            return ok;
        };
        bool ok = false;
        try
        {
            ok = st->job->step (runner);
        }
        catch (const std::bad_alloc&)
        {
            ok = false;
        }
        if (! ok)
        {
            // A step cut short by a cancel is not a failure of the set. A job that is neither
            // failed, done nor cancelled keeps its state for a later turn.
            if (! set->cancelled)
                set->failed = true;
            finish (set);
        }
        else if (st->job->isDone() || set->cancelled)
            finish (set);
        lk.lock();
    }
    lk.unlock();
    states.clear();
    separator.reset();
    model.reset();
}
} // namespace kobu::stems
