/*
 * Tests how sets travel between router, worker and strips, with no audio thread running: the tests
 * pop the stemRing and fill retiredStems by hand, then call drainReturned. Each sample made here
 * is a new object and so needs a set of its own, unless the same pointer is passed again. The last
 * test checks the budget that the audio host gives its router.
 */
#include "kobu/StemRouter.h"

#include "kobu/AudioHost.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/StemWorker.h"
#include "kobu/SystemMemory.h"

#include "StemTestModels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kobu::PlayerState;
using kobu::SampleData;
using kobu::stems::StemRouter;
using kobu::stems::StemSet;
using kobu::stems::StemWorker;
using SetPtr = std::shared_ptr<const StemSet>;

constexpr int kFrames = 700000; // three segments: separation outlasts every test
// The same product that ask computes as its need, so budgets can be placed just above or below one
// set.
constexpr uint64_t kSetBytes = (uint64_t) kFrames * kobu::stems::kStemBytesPerFrame;

std::shared_ptr<const SampleData> sampleOf()
{
    std::vector<float> l ((size_t) kFrames, 0.0f);
    for (int i = 0; i < kFrames; i += 7)
        l[(size_t) i] = 0.5f;
    auto r = l;
    return std::make_shared<SampleData> ("s", "s.wav", std::move (l), std::move (r), 44100.0f);
}

// Separation is held at its first segment, so sets stay incomplete until the
// worker's destructor cancels them.
class StemRouterTest : public ::testing::Test
{
protected:
    StemRouterTest()
    {
        // Closed before the worker exists, so no model it makes can find it open.
        shared.open = false;
        worker = std::make_unique<StemWorker> (
            [this] { return std::make_unique<kobu::test::EchoStemModel> (shared); });
    }

    StemRouter router (uint64_t budget) { return StemRouter (worker.get(), budget); }

    // What the audio thread does with sets it does not keep.
    static std::vector<SetPtr> takeAndReturn (PlayerState& ps)
    {
        std::vector<SetPtr> got;
        SetPtr s;
        while (ps.stemRing.pop (s))
        {
            // The copy in got keeps the set alive for the caller; where the result is thrown away,
            // that reference ends with the statement.
            got.push_back (s);
            ps.retiredStems.push (std::move (s));
        }
        return got;
    }

    // The order of declaration matters: members are destroyed in reverse, so the worker goes
    // before shared, which its model factory uses.
    kobu::test::EchoStemModel::Shared shared;
    std::unique_ptr<StemWorker> worker;
    PlayerState strips[3];
};

TEST_F (StemRouterTest, StripsPlayingOneSampleShareOneSetAndTheSecondIsNotCharged)
{
    // Room for one set and 10 bytes: charging the second strip would need two sets and leave it
    // waiting.
    auto r = router (kSetBytes + 10);
    auto sample = sampleOf();
    r.request (0, strips[0], sample, true);
    r.request (1, strips[1], sample, true);
    ASSERT_NE (r.stemsFor (0), nullptr);
    EXPECT_EQ (r.stemsFor (1), r.stemsFor (0));
    EXPECT_FALSE (r.isWaiting (1)) << "sharing costs no budget";
    EXPECT_EQ (worker->bytesInUse(), kSetBytes);
    EXPECT_EQ (takeAndReturn (strips[1]).size(), 1u) << "handed to the second strip too";
}

TEST_F (StemRouterTest, AThirdSampleReleasesTheOldestSetAndCancelsItWhenNobodyElseHoldsIt)
{
    auto r = router (10 * kSetBytes);
    auto a = sampleOf(), b = sampleOf(), c = sampleOf();
    r.request (0, strips[0], a, false);
    // Weak, so that the test itself does not count as a holder of the set.
    const std::weak_ptr<const StemSet> first = r.stemsFor (0);
    r.request (0, strips[0], b, false);
    takeAndReturn (strips[0]);
    // Without taking and draining, the ring or retiredStems would still refer to the first set
    // when the third request pushes it out.
    r.drainReturned (strips[0]);
    r.request (0, strips[0], c, false);
    ASSERT_EQ (r.slots[0].held.size(), 2u);
    EXPECT_EQ (r.slots[0].held[0]->sample, b);
    const auto gone = [&first]
    {
        // The worker may still be working on the set when it is abandoned, so either a freed or a
        // cancelled set passes.
        const auto s = first.lock();
        return s == nullptr || s->cancelled.load();
    };
    EXPECT_TRUE (gone()) << "incomplete and held by nobody else: abandoned";

    // Held by another strip as well, the oldest set lives on.
    r.request (1, strips[1], b, false);
    takeAndReturn (strips[0]);
    takeAndReturn (strips[1]);
    r.drainReturned (strips[0]);
    r.drainReturned (strips[1]);
    const SetPtr bSet = r.slots[0].held[0];
    // A third sample for strip 0 again: it holds b and c, so b is the one pushed out, while strip
    // 1 keeps it.
    r.request (0, strips[0], sampleOf(), false);
    takeAndReturn (strips[0]);
    r.drainReturned (strips[0]);
    EXPECT_FALSE (bSet->cancelled.load());
    EXPECT_EQ (r.stemsFor (1), bSet);
}

TEST_F (StemRouterTest, ARequestTheBudgetCannotTakeWaits)
{
    // One byte short of a single set, so even the first request is refused.
    auto r = router (kSetBytes - 1);
    auto sample = sampleOf();
    r.request (2, strips[2], sample, true);
    EXPECT_TRUE (r.isWaiting (2));
    EXPECT_EQ (r.stemsFor (2), nullptr);
    EXPECT_TRUE (strips[2].stemRing.empty());
    EXPECT_FALSE (r.isWaiting (0)) << "other strips are not affected";
    // The same budget refuses the prefetch too, but prefetch ignores the result of ask and leaves
    // the flag alone.
    r.prefetch (1, strips[1], sample);
    EXPECT_FALSE (r.isWaiting (1)) << "a prefetch never shows as waiting";
    r.setStemMask (2, strips[2], sample, 0, true);
    EXPECT_FALSE (r.isWaiting (2));
}

TEST_F (StemRouterTest, AFullStemRingKeepsSetsPendingAndDeliversThemInOrder)
{
    auto r = router (10 * kSetBytes);
    std::vector<SetPtr> asked;
    for (int i = 0; i < 5; ++i)
    {
        r.request (0, strips[0], sampleOf(), true);
        // Noted on each turn, because the strip holds only the last two sets and the earlier ones
        // could not be asked for afterwards.
        asked.push_back (r.stemsFor (0));
    }
    // The ring takes three sets, so the fourth and fifth wait in pending.
    EXPECT_EQ (strips[0].stemRing.size(), 3);
    EXPECT_EQ (r.slots[0].pending.size(), 2u);

    SetPtr s;
    std::vector<SetPtr> got;
    ASSERT_TRUE (strips[0].stemRing.pop (s));
    got.push_back (s);
    r.drainReturned (strips[0]);
    EXPECT_EQ (r.slots[0].pending.size(), 1u) << "one cell was free";
    while (strips[0].stemRing.pop (s))
        got.push_back (s);
    // The loop above emptied the ring of sets two to four, so this call can push the fifth.
    r.drainReturned (strips[0]);
    while (strips[0].stemRing.pop (s))
        got.push_back (s);
    EXPECT_EQ (got, asked);
}

TEST_F (StemRouterTest, ClearingTheSelectionKeepsOnlyTheCurrentSamplesSet)
{
    auto r = router (10 * kSetBytes);
    auto a = sampleOf(), b = sampleOf();
    r.setStemMask (0, strips[0], a, 1, true);
    // 15 | 16 is 31, and only the low four bits are kept, which leaves 15.
    r.setStemMask (0, strips[0], b, 15 | 16, true);
    EXPECT_EQ (strips[0].stemMask.load(), 15);
    ASSERT_EQ (r.slots[0].held.size(), 2u) << "selection 15 with a sample still asks";
    // Selection 0 with b as the sample lets a go and keeps b, ready for the stems to be chosen
    // again.
    r.setStemMask (0, strips[0], b, 0, true);
    EXPECT_EQ (strips[0].stemMask.load(), 0);
    ASSERT_EQ (r.slots[0].held.size(), 1u);
    EXPECT_EQ (r.stemsFor (0)->sample, b);
    r.setStemMask (0, strips[0], nullptr, 0, true);
    EXPECT_EQ (r.stemsFor (0), nullptr);

    r.request (1, strips[1], a, true);
    r.releaseStrip (1);
    EXPECT_EQ (r.stemsFor (1), nullptr);
    r.releaseStrip (9); // no slot: nothing happens
    EXPECT_EQ (r.stemsFor (-3), r.stemsFor (0)) << "a negative strip counts as strip 0";
}

TEST_F (StemRouterTest, APrefetchedSetBecomesNormalWhenAStripAsks)
{
    auto r = router (10 * kSetBytes);
    auto track = sampleOf();
    r.prefetch (0, strips[0], track);
    const SetPtr ahead = r.stemsFor (0);
    ASSERT_NE (ahead, nullptr);
    EXPECT_TRUE (ahead->prefetch.load());
    EXPECT_FALSE (ahead->loop);
    // Strip 1 finds the set in strip 0's slot. As it is still a prefetch, ask also sends the
    // worker a normal request, which clears the flag on the same object.
    r.request (1, strips[1], track, true);
    EXPECT_EQ (r.stemsFor (1), ahead);
    EXPECT_FALSE (ahead->prefetch.load());
}

TEST (AudioHostStems, TheHostRoutesStemsWithinAQuarterOfTheMemory)
{
    // One MiB is added before the quarter is taken: 8 GiB is 8192 MiB, so the budget is 8193 / 4 =
    // 2048.25 MiB, and zero memory still gives 256 KiB.
    EXPECT_EQ (kobu::stemRouterBudget (8ull << 30), (8193ull << 20) / 4);
    EXPECT_EQ (kobu::stemRouterBudget (0), (1ull << 20) / 4);
    kobu::overridePhysicalMemoryForTests (4ull << 30);
    {
        kobu::AudioHost host;
        ASSERT_NE (host.stemRouter(), nullptr);
        EXPECT_EQ (host.stemRouter()->budget, (4097ull << 20) / 4);
        EXPECT_NE (host.stemRouter()->worker, nullptr);
    }
    // Zero ends the override, so later tests see the machine's own memory size again.
    kobu::overridePhysicalMemoryForTests (0);
    EXPECT_GT (kobu::physicalMemoryBytes(), 0u);
}
} // namespace
