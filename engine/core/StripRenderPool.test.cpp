/*
 * Drives the strip pool in two ways: with a job that counts its own calls, and inside two engines
 * whose output is compared bit for bit. The counting tests hand a tally to the pool as context,
 * then check item counts, the workers' share and their CPU time under steady, uneven and stopped
 * blocks. The engine test sets up a serial and a parallel side alike and keeps one order per
 * block: events, render, advance, compare. Results are read straight after a block without more
 * waiting, since the pool returns once its last item is counted as done.
 */
#include "kobu/StripRenderPool.h"

#include "kobu/Engine.h"
#include "kobu/SampleData.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
TEST (StripRenderPool, WorkersForAMachineLeaveTwoThreadsFree)
{
    struct Case
    {
        int hardware, workers;
    };
    // The count is the hardware threads less two and stops at zero: 3 gives 1, 8 gives 6, while 1
    // and 2 give 0. A hardware count of 0 is what the standard library reports when it cannot
    // tell.
    for (const auto c : { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 0 }, Case { 3, 1 }, Case { 8, 6 }, Case { 16, 14 } })
        EXPECT_EQ (kobu::StripRenderPool::threadsFor (c.hardware), c.workers) << c.hardware;
}

// Shared by all threads of a pool, hence the atomics. Nothing resets the counts between blocks, so
// after block b each item's count must be b + 1. Item numbers index the arrays directly, so a
// block may hold at most 64 items.
struct Tally
{
    std::atomic<int> runs[64] {};
    std::atomic<int> order[64] {};
    // Hands out positions across blocks too, so order[i] equals i only for the first block run on
    // a fresh tally.
    std::atomic<int> next { 0 };
    std::atomic<bool> workerTook { false };
};

// The context must point to a Tally that outlives the block. Thread 0 is the caller of run, and
// the workers are numbered from 1.
void tallyJob (void* context, int item, int thread) noexcept
{
    auto& t = *static_cast<Tally*> (context);
    t.runs[item].fetch_add (1);
    t.order[item] = t.next.fetch_add (1);
    if (thread != 0)
        t.workerTook = true;
}

TEST (StripRenderPool, EveryItemRunsOnceABlockAndWorkersTakeTheirShare)
{
    kobu::StripRenderPool pool { 3 };
    EXPECT_EQ (pool.workers(), 3);
    EXPECT_EQ (pool.renderThreads(), 4);
    Tally tally;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    int blocks = 0;
    // Runs at least 500 blocks, then goes on until a worker has taken an item. On a busy machine
    // the caller may empty many blocks before a worker gets CPU time, so the 30 seconds bound that
    // wait.
    for (; blocks < 500 || (! tally.workerTook && std::chrono::steady_clock::now() < until); ++blocks)
    {
        pool.run (&tallyJob, &tally, 24);
        for (int i = 0; i < 24; ++i)
            ASSERT_EQ (tally.runs[i].load(), blocks + 1) << "item " << i << " of block " << blocks;
    }
    EXPECT_TRUE (tally.workerTook.load());
    int64_t total = 0;
    // A thread raises its item counter before it reports the item done, and run waits for those
    // reports, so the sum is complete here. 500 blocks of 24 items make 12000.
    for (int t = 0; t < pool.renderThreads(); ++t)
        total += pool.itemsRun (t);
    EXPECT_EQ (total, (int64_t) blocks * 24);

    // An idle pool sleeps; the next block wakes it and still runs everything.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    // After 300 ms the foreseen time of the next block is long past and the spin after the last
    // item has ended, so the workers are waiting for a post and no longer for an alarm.
    pool.run (&tallyJob, &tally, 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (tally.runs[i].load(), blocks + 1);
    // An empty block offers nothing to take and has nothing to wait for, so run must come back at
    // once.
    pool.run (&tallyJob, &tally, 0);
}

// Blocks paced like a device's let the workers sleep to an alarm set just
// before the next one is due; blocks that come late, early or after a pause
// must still find every item run once, and the pool must stop while its
// workers sleep to an alarm.
TEST (StripRenderPool, PacedLateAndEarlyBlocksRunEveryItemOnce)
{
    using namespace std::chrono_literals;
    // The gap is slept before each of the phase's blocks, so its first block is the one that
    // breaks the pace of the phase before.
    struct Phase { const char* what; std::chrono::microseconds gap; int blocks; };
    // At 48 kHz 64 frames last 1333 us and 512 last 10667 us. A gap more than a quarter off the
    // period starts the period anew: after 10667 us the 40000 us gap does so, and the next block,
    // 1333 us later, comes well before the alarm set from it, so a post must wake the workers. The
    // 120000 us gap exceeds the 50 ms that the pool foresees, which leaves the workers without an
    // alarm.
    const Phase phases[] = {
        { "64-frame pace", 1333us, 300 },
        { "512-frame pace", 10667us, 40 },
        { "a block late after a steady pace", 40000us, 1 },
        { "back to the 64-frame pace", 1333us, 100 },
        { "a block early", 300us, 1 },
        { "a pause longer than any pace", 120000us, 1 },
        { "back to back", 0us, 200 },
    };
    auto pool = std::make_unique<kobu::StripRenderPool> (3);
    Tally tally;
    int blocks = 0;
    for (const auto& p : phases)
    {
        SCOPED_TRACE (p.what);
        for (int b = 0; b < p.blocks; ++b, ++blocks)
        {
            std::this_thread::sleep_for (p.gap);
            pool->run (&tallyJob, &tally, 24);
            for (int i = 0; i < 24; ++i)
                ASSERT_EQ (tally.runs[i].load(), blocks + 1) << "item " << i << " of block " << b;
        }
    }
    // At a steady pace the workers still take their share.
    tally.workerTook = false;
    // The phases above may have set the flag at any pace. Cleared just before, it now shows
    // whether workers take items at the 64-frame pace alone.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (! tally.workerTook && std::chrono::steady_clock::now() < until)
    {
        std::this_thread::sleep_for (1333us);
        pool->run (&tallyJob, &tally, 24);
    }
    EXPECT_TRUE (tally.workerTook.load());
    std::this_thread::sleep_for (1333us / 2); // the workers are asleep to an alarm
    // Destruction clears the sleeping flags, posts to the sleepers and joins them, so returning
    // from here shows that workers in a timed sleep can be stopped.
    pool.reset();
}

// Spinning into a foreseen block must not become spinning through the gaps:
// once a steady device stops, and while blocks come at no steady pace, the
// workers spend most of their time asleep. (CPU time, not wall time: a busy
// machine only gives the spinners less of it.)
TEST (StripRenderPool, WorkersSleepOnceBlocksStopOrComeIrregularly)
{
    using namespace std::chrono_literals;
    // The gaps are used in turn and start over when the list ends, so a single entry makes a
    // steady pace.
    struct Case { const char* what; std::vector<std::chrono::microseconds> gaps; int blocks; };
    // In the last list each gap differs from the one before by more than a quarter, so the period
    // restarts at every block and the forecast keeps missing.
    const Case cases[] = {
        { "a 64-frame device that stops", { 1333us }, 400 },
        { "a 128-frame device that stops", { 2667us }, 200 },
        { "blocks at no steady pace", { 300us, 4000us, 1333us, 9000us, 600us, 2500us, 7000us }, 140 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kobu::StripRenderPool pool { 3 };
        Tally tally;
        // Counts the workers' CPU time alone, not the caller's. Taking the difference leaves out
        // what they spent before the first block.
        const double before = pool.workerCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < c.blocks; ++b)
        {
            std::this_thread::sleep_for (c.gaps[(size_t) b % c.gaps.size()]);
            pool.run (&tallyJob, &tally, 24);
        }
        const double running = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        const double whileRunning = pool.workerCpuSeconds() - before;
        // Three workers that never slept would use 3 * running seconds of CPU time, and half of
        // that is the bound. 400 blocks of 1333 us take about 0.53 s, which allows about 0.8 s.
        EXPECT_LT (whileRunning, 0.5 * 3 * running) << "the workers sleep between blocks";

        const double stopped = pool.workerCpuSeconds();
        std::this_thread::sleep_for (400ms);
        // Three workers spinning through the 400 ms would use up to 1.2 s. The 0.03 s leaves room
        // for the last spin into a block that never comes.
        EXPECT_LT (pool.workerCpuSeconds() - stopped, 0.03) << "three workers spun after the last block";
    }
}

TEST (StripRenderPool, WithoutWorkersTheCallerRunsTheItemsInOrder)
{
    // With no threads to share the block, run calls the job in a plain loop on the caller, which
    // is why the order can be checked here and not in the tests with workers.
    kobu::StripRenderPool pool { 0 };
    Tally tally;
    pool.run (&tallyJob, &tally, 24);
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_EQ (tally.runs[i].load(), 1);
        EXPECT_EQ (tally.order[i].load(), i);
    }
    EXPECT_FALSE (tally.workerTook.load());
    EXPECT_EQ (pool.itemsRun (0), 24);
}

// Two engines fed the same 24 strips, commands, sample swaps and tempo
// changes, one rendering strip after strip, one on a pool: their output, send
// and key buses must agree to the bit, block after block.
class ParallelRender : public ::testing::TestWithParam<int>
{
protected:
    static constexpr double kRate = 48000.0;

    // One complete set of transport, engine and stretch worker, so the two sides share no playing
    // state. A null pool makes the serial side. The worker is declared last and so destroyed
    // first, while the strips registered with it still exist.
    struct Side
    {
        explicit Side (kobu::StripRenderPool* pool)
        {
            engine.useRenderPool (pool);
            transport.prepare (kRate);
            transport.setTempo (120.0);
            transport.takePendingTempo();
            for (int i = 0; i < kobu::Engine::kStrips; ++i)
                worker.registerPlayer (&engine.strip (i));
        }
        kobu::Transport transport;
        kobu::Engine engine;
        kobu::StretchWorker worker { 48000 };
    };

    static std::shared_ptr<const kobu::SampleData> loop (int k, float rate)
    {
        const int frames = (int) (rate * 2.0f); // one bar at 120 BPM
        std::vector<float> l ((size_t) frames), r ((size_t) frames);
        for (int f = 0; f < frames; ++f)
        {
            const double t = (double) f / rate;
            const double beat = std::fmod (t, 0.5);
            // The left channel decays afresh on each half-second beat, to about 2% (exp of -4) at
            // its end, and the right holds a steady tone. Both pitches depend on k, so a wrong
            // loop would change the output.
            l[(size_t) f] = (float) (0.3 * std::sin (2.0 * M_PI * (110.0 + 30.0 * k) * t) * std::exp (-8.0 * beat));
            r[(size_t) f] = (float) (0.2 * std::sin (2.0 * M_PI * (163.0 + 20.0 * k) * t));
        }
        return std::make_shared<const kobu::SampleData> ("loop", "/loop.wav", std::move (l), std::move (r), rate);
    }

    // Settings vary with the strip number, so that strips mixed up or summed twice would show. The
    // pan, for one, runs through -1, -0.5, 0, 0.5 and 1.
    void setUp (Side& s, int block)
    {
        auto& e = s.engine;
        e.prepare (kRate, block);
        e.master.masterVolume.value = 1.0f;
        e.master.masterVolume.snap();
        e.master.sidechainOn = true;
        for (int i = 0; i < kobu::Engine::kStrips; ++i)
        {
            auto& ps = e.strip (i);
            ps.volume.value = 0.5f;
            ps.pan.value = (float) (i % 5 - 2) / 2.0f;
            ps.delaySend.value = i % 3 == 0 ? 0.3f : 0.0f;
            ps.reverbSend.value = i % 4 == 0 ? 0.2f : 0.0f;
            ps.sidechainAmount.value = i % 2 == 0 ? 0.5f : 0.0f;
            ps.isSidechainSource = i == 0 || i == 9;
            // Strips 5, 11, 17 and 23 play the synth and need no sample.
            if (i % 6 == 5)
            {
                ps.mode = kobu::ModeSynth;
                continue;
            }
            ps.mode = kobu::ModeLoop;
            ps.loopLengthBarsX100 = 100;
            ps.sampleBpm.value = 120.0f;
            ps.sampleBpm.snap();
            // Most strips on the resampler; one live-stretching on the
            // spectral engine (engine 3), fed by the worker.
            ps.pitchMode = i != 1;
            ps.engine = 3;
            ps.sigBlock = 2048;
            ps.sigInterval = 512;
            // Both sides get the same immutable sample objects, four loops dealt out in turn.
            ps.sampleRing.push (samples[(size_t) i % samples.size()]);
        }
    }

    // The same events for both sides, at block b.
    void events (Side& s, int b, int block)
    {
        auto& e = s.engine;
        const int blocksPerBar = (int) (2.0 * kRate) / block;
        // The tempo goes to 131 at blocks 250 and 1250, and to 104 at blocks 750 and 1750.
        if (b % 500 == 250)
            s.transport.setTempo (b % 1000 == 250 ? 131.0 : 104.0);
        s.transport.takePendingTempo();
        for (int i = 0; i < kobu::Engine::kStrips; ++i)
        {
            auto& ps = e.strip (i);
            kobu::StripCommand c;
            c.velocity = 0.8f;
            // Spreads the commands within the block: strip 10 gets offset 6 in a 64-frame block
            // and 70 in a longer one.
            c.offset = (i * 7) % block;
            if (ps.mode == kobu::ModeSynth)
            {
                // A chord of eight notes starts every 40 blocks and ends 25 blocks later, shifted
                // by the strip number: strip 5 starts at block 35 and stops at block 60. Both use
                // the same pitches, so each note-off finds its note.
                const bool on = (b + i) % 40 == 0, off = (b + i) % 40 == 25;
                for (int k = 0; (on || off) && k < 8; ++k)
                {
                    c.kind = on ? kobu::StripCommand::NoteOn : kobu::StripCommand::NoteOff;
                    c.pitch = (float) (i + 3 * k - 20);
                    ps.commands.tryPush (c);
                }
                continue;
            }
            // Strip i first starts at block i + 1. With 1024 frames a bar counts 93 blocks, so
            // strip 2 starts again every 281; with 64 frames that would be every 4502, beyond the
            // 2000 blocks run.
            if (b == 1 + i || (b > 0 && b % (blocksPerBar * 3 + i) == 0)) // launches, each strip on its own
            {
                c.kind = kobu::StripCommand::Start;
                ps.commands.tryPush (c);
            }
            // Strip 2 is handed samples[2], the loop it already has, at block 152, then samples[3]
            // at block 452.
            if (b % 300 == 150 + i)
                ps.sampleRing.push (samples[(size_t) (i + b / 300) % samples.size()]);
        }
        // Takes back retired samples from one strip per block, so each strip's turn comes every 24
        // blocks. A last reference dropped here is freed on the test's thread, outside the counted
        // render.
        for (std::shared_ptr<const kobu::SampleData> back; e.strip (b % 24).retiredSamples.pop (back);)
        {
        }
        // Called by hand once a block, so that both sides are fed at the same point of the
        // sequence.
        s.worker.provisionRound();
    }

    std::vector<std::shared_ptr<const kobu::SampleData>> samples { loop (0, 48000.0f), loop (1, 44100.0f),
                                                                    loop (2, 48000.0f), loop (3, 44100.0f) };
};

TEST_P (ParallelRender, MatchesTheSerialRenderToTheBitWithoutAllocating)
{
    const int block = GetParam();
    kobu::StripRenderPool pool { 3 };
    // The pool is declared before the side that points to it and so outlives that engine.
    Side serial { nullptr }, parallel { &pool };
    setUp (serial, block);
    setUp (parallel, block);

    std::vector<float> sine ((size_t) block);
    std::vector<float> aL ((size_t) block), aR ((size_t) block), bL ((size_t) block), bR ((size_t) block);
    kobu::InputFeed feeds[kobu::Engine::kStrips] {};
    size_t allocations = 0;
    double heard = 0.0;
    for (int b = 0; b < 2000; ++b)
    {
        for (int f = 0; f < block; ++f)
            sine[(size_t) f] = 0.1f * (float) std::sin (0.031 * (double) (b * block + f));
        // Strip 4 hears the live input for 100 blocks, then none for 100. Both engines read the
        // same feed.
        feeds[4] = (b / 100) % 2 == 0 ? kobu::InputFeed { sine.data(), nullptr, 0.7f } : kobu::InputFeed {};

        events (serial, b, block);
        events (parallel, b, block);
        serial.engine.render (serial.transport, aL.data(), aR.data(), block, nullptr, nullptr, feeds, nullptr,
                              nullptr, nullptr);
        {
            // The prefix is the one the pool gives its worker threads. The scope holds the
            // parallel render alone, so the events and the serial render stay out of the count.
            kobu::test::ScopedAllocationCounter counted { kobu::test::ScopedAllocationCounter::ThreadsNamed { "kobu-strips-" } };
            parallel.engine.render (parallel.transport, bL.data(), bR.data(), block, nullptr, nullptr, feeds,
                                    nullptr, nullptr, nullptr);
            if (b >= 4) // the first blocks take the strips' first stretchers
                allocations += counted.count();
        }
        serial.transport.advance (block);
        parallel.transport.advance (block);

        // Bytes are compared, not values, so even 0.0 against -0.0 fails. Adding floats in another
        // order rounds differently, so strips mixed in the order the threads finish would show
        // here.
        ASSERT_EQ (std::memcmp (aL.data(), bL.data(), sizeof (float) * (size_t) block), 0) << "left, block " << b;
        ASSERT_EQ (std::memcmp (aR.data(), bR.data(), sizeof (float) * (size_t) block), 0) << "right, block " << b;
        for (int side = 0; side < 2; ++side)
        {
            ASSERT_EQ (std::memcmp (serial.engine.keyBus (side), parallel.engine.keyBus (side),
                                    sizeof (float) * (size_t) block),
                       0)
                << "key bus, block " << b;
            ASSERT_EQ (std::memcmp (serial.engine.delaySendBus (side), parallel.engine.delaySendBus (side),
                                    sizeof (float) * (size_t) block),
                       0)
                << "delay send, block " << b;
        }
        // Two silent sides would agree as well, so the energy of the serial output is summed to
        // prove that something played.
        for (int f = 0; f < block; ++f)
            heard += (double) aL[(size_t) f] * aL[(size_t) f];
    }
    EXPECT_EQ (allocations, 0u) << "no render thread allocates";
    EXPECT_GT (heard, 1.0) << "the strips sound";
    // Without this the test could pass with the audio thread rendering every strip itself.
    int64_t byWorkers = 0;
    for (int t = 1; t < pool.renderThreads(); ++t)
        byWorkers += pool.itemsRun (t);
    EXPECT_GT (byWorkers, 0) << "the workers rendered strips";
    EXPECT_GT (pool.itemsRun (0), 0) << "the audio thread rendered strips";
}

// 2000 blocks cover about 2.7 s of audio at 64 frames and about 43 s at 1024.
INSTANTIATE_TEST_SUITE_P (BlockSizes, ParallelRender, ::testing::Values (64, 256, 1024));
} // namespace
