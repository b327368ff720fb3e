/*
 * Checks the queues that carry commands between threads, and the conversion of strip commands into
 * instrument events. The ring tests cover capacity, ownership of refused and popped objects, and
 * order with one producer and one consumer. The event queue tests let several producers push at
 * once, tagging each command with its producer and a running number so that the popping thread can
 * spot a lost, doubled or reordered one. A full queue refuses instead of blocking, so the threaded
 * tests either retry a push or count the refusal.
 */
#include "kobu/EventQueue.h"
#include "kobu/SpscRing.h"
#include "kobu/StripCommand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// One of the ring's four cells always stays free, so it refuses the fourth object.
TEST (SpscRing, FourCellsHoldThreeThenRefuse)
{
    kobu::SpscRing<std::shared_ptr<int>, 4> ring;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (ring.push (std::make_shared<int> (i)));
    auto extra = std::make_shared<int> (99);
    // std::move is only a cast, so the pointer survives as long as push moves from it only after
    // finding room. That lets the same object be offered again further down.
    EXPECT_FALSE (ring.push (std::move (extra)));
    ASSERT_NE (extra, nullptr) << "a refused push leaves the object with the caller";
    EXPECT_TRUE (ring.full());

    std::shared_ptr<int> out;
    ASSERT_TRUE (ring.pop (out));
    EXPECT_EQ (*out, 0);
    EXPECT_TRUE (ring.push (std::move (extra)));
    for (int expected : { 1, 2, 99 })
    {
        ASSERT_TRUE (ring.pop (out));
        EXPECT_EQ (*out, expected);
    }
    EXPECT_FALSE (ring.pop (out));
    EXPECT_TRUE (ring.empty());
}

// The ring gets a copy, which makes two owners. After the pop and the end of out's scope only p
// may be left, so pop has to empty the cell and not merely copy from it.
TEST (SpscRing, PopReleasesTheCellsReference)
{
    kobu::SpscRing<std::shared_ptr<int>, 4> ring;
    auto p = std::make_shared<int> (1);
    ring.push (p);
    {
        std::shared_ptr<int> out;
        ring.pop (out);
    }
    EXPECT_EQ (p.use_count(), 1) << "the ring must not keep a popped object alive";
}

TEST (SpscRing, OneProducerOneConsumerKeepOrder)
{
    // A small ring makes the producer run into a full ring and the consumer into an empty one
    // again and again, which exercises both refusals.
    kobu::SpscRing<int, 8> ring;
    constexpr int kCount = 100000;
    std::thread producer ([&] {
        // The counter advances only on success, so a refused value is offered again and none is
        // skipped.
        for (int i = 0; i < kCount;)
            if (ring.push (i))
                ++i;
    });
    int expected = 0;
    while (expected < kCount)
    {
        int v;
        if (ring.pop (v))
        {
            ASSERT_EQ (v, expected);
            ++expected;
        }
    }
    producer.join();
}

// Unlike the ring, this queue fills every cell: kCells commands go in before the next is refused.
TEST (EventQueue, SixtyFourWaitingCommandsRefuseTheNext)
{
    kobu::EventQueue q;
    kobu::StripCommand c;
    for (int i = 0; i < kobu::EventQueue::kCells; ++i)
    {
        c.offset = i;
        ASSERT_TRUE (q.tryPush (c)) << i;
    }
    EXPECT_FALSE (q.tryPush (c));
    kobu::StripCommand out;
    ASSERT_TRUE (q.tryPop (out));
    EXPECT_EQ (out.offset, 0);
    EXPECT_TRUE (q.tryPush (c)) << "a freed cell takes a command again";
}

// Producers push `each` commands apiece, all starting together, while this
// thread takes them as the audio thread does. Every command must come out
// exactly once and in its producer's order.
void pushFromProducersAndDrain (int producers, int each)
{
    kobu::EventQueue q;
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p] {
            ready.fetch_add (1);
            // Spins until every producer has started, so that their pushes overlap instead of
            // running one after another.
            while (ready.load() < producers) {}
            for (int i = 0; i < each;)
            {
                kobu::StripCommand c;
                c.kind = kobu::StripCommand::NoteOn;
                // The producer's index travels in a uint8_t, so this helper can tell at most 256
                // producers apart.
                c.noteSlot = (uint8_t) p;
                c.offset = i;
                if (q.tryPush (c))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });

    // The next number expected from each producer. Commands of different producers may interleave
    // freely; only the order within one producer is checked.
    std::vector<int> next ((size_t) producers, 0);
    long long received = 0;
    const long long total = (long long) producers * each;
    while (received < total)
    {
        kobu::StripCommand c;
        if (! q.tryPop (c))
            continue;
        ASSERT_LT ((int) c.noteSlot, producers);
        ASSERT_EQ (c.offset, next[c.noteSlot]) << "producer " << (int) c.noteSlot << ": lost, doubled or out of order";
        ++next[c.noteSlot];
        ++received;
    }
    for (auto& t : threads)
        t.join();
    // All producers have been joined by now, so a command still in the queue would be a duplicate.
    kobu::StripCommand c;
    EXPECT_FALSE (q.tryPop (c)) << "nothing beyond what was pushed";
    for (int p = 0; p < producers; ++p)
        EXPECT_EQ (next[(size_t) p], each);
}

TEST (EventQueue, FourProducersLoseNothingAndKeepTheirOrder) { pushFromProducersAndDrain (4, 10000); }

// The message thread and the MIDI thread, and a third producer for good
// measure, each with a million commands: the counters wrap the 64 cells
// over fifty thousand times.
class EventQueueStress : public ::testing::TestWithParam<int>
{
};

TEST_P (EventQueueStress, AMillionCommandsEachComeOutOnceInOrder) { pushFromProducersAndDrain (GetParam(), 1000000); }

// Runs the stress test twice, with two and with three producers.
INSTANTIATE_TEST_SUITE_P (Producers, EventQueueStress, ::testing::Values (2, 3));

TEST (EventQueue, TwoProducersAtOnceTakeDistinctCellsInCounterOrder)
{
    // Two threads fill the queue together with nobody taking: each push
    // claims a counter value of its own, so all 64 commands are there, the
    // 65th is refused, and they come out as the counter handed them out.
    for (int round = 0; round < 50; ++round)
    {
        kobu::EventQueue q;
        std::atomic<int> ready { 0 };
        std::atomic<int> refused { 0 };
        // Refused pushes are counted and not retried, since nobody empties the queue while the
        // producers run.
        auto producer = [&] (uint8_t who) {
            ready.fetch_add (1);
            while (ready.load() < 2) {}
            for (int i = 0; i < 33; ++i)
            {
                kobu::StripCommand c;
                c.noteSlot = who;
                c.offset = i;
                if (! q.tryPush (c))
                    refused.fetch_add (1);
            }
        };
        std::thread a (producer, (uint8_t) 0), b (producer, (uint8_t) 1);
        // Joining both threads first makes all their pushes visible here, so the popping below
        // needs no retries.
        a.join();
        b.join();
        ASSERT_EQ (refused.load(), 2) << "66 pushes into 64 cells";

        int next[2] = {};
        bool seen[2][33] = {};
        for (int i = 0; i < kobu::EventQueue::kCells; ++i)
        {
            kobu::StripCommand c;
            ASSERT_TRUE (q.tryPop (c)) << i;
            ASSERT_LT (c.noteSlot, 2);
            ASSERT_FALSE (seen[c.noteSlot][c.offset]) << "a cell was written twice";
            seen[c.noteSlot][c.offset] = true;
            // A producer's refusals come only after it saw the queue full,
            // so its accepted commands are its first ones, in order.
            ASSERT_EQ (c.offset, next[c.noteSlot]);
            ++next[c.noteSlot];
        }
        kobu::StripCommand c;
        EXPECT_FALSE (q.tryPop (c));
        // Each producer has at most 33 accepted commands, so the split lies between 31 + 33 and 33
        // + 31.
        EXPECT_EQ (next[0] + next[1], 64);
    }
}

TEST (InstrumentEvents, ConversionSortingAndTheBlockLimit)
{
    // The kind is compared only when an event is made, so the 0 in the Start row is a filler.
    struct Case { uint8_t command; bool makesEvent; uint8_t kind; };
    for (const auto c : { Case { kobu::StripCommand::Start, false, 0 },
                          Case { kobu::StripCommand::Release, true, kobu::InstrumentEvent::Release },
                          Case { kobu::StripCommand::Stop, true, kobu::InstrumentEvent::Stop },
                          Case { kobu::StripCommand::NoteOn, true, kobu::InstrumentEvent::NoteOn },
                          Case { kobu::StripCommand::NoteOff, true, kobu::InstrumentEvent::NoteOff } })
    {
        kobu::StripCommand cmd;
        cmd.kind = c.command;
        cmd.pitch = -2.5f;
        kobu::InstrumentEvent e;
        ASSERT_EQ (kobu::toInstrumentEvent (cmd, e), c.makesEvent);
        if (c.makesEvent)
        {
            EXPECT_EQ (e.kind, c.kind);
            EXPECT_EQ (e.pitch, -3) << "half away from zero";
        }
    }

    // The third value, the pitch, serves as a tag to recognise each event after sorting.
    kobu::InstrumentEvent list[] = { { 5, kobu::InstrumentEvent::NoteOn, 1 }, { 5, kobu::InstrumentEvent::NoteOff, 2 },
                                     { 0, kobu::InstrumentEvent::NoteOn, 3 }, { 5, kobu::InstrumentEvent::Stop, 4 },
                                     { 5, kobu::InstrumentEvent::NoteOn, 5 }, { 5, kobu::InstrumentEvent::Release, 6 } };
    kobu::sortInstrumentEvents (list, 6);
    // Offset comes first, so tag 3 at frame 0 leads. At frame 5 the order is NoteOff, Release,
    // Stop, then NoteOn, so an ending on the same frame is handled before a new note starts. The
    // two NoteOns, 1 and 5, keep their original order.
    const int32_t order[] = { 3, 2, 6, 4, 1, 5 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (list[i].pitch, order[i]) << i;

    kobu::InstrumentEventList events;
    for (int i = 0; i < kobu::InstrumentEventList::kCapacity; ++i)
        ASSERT_TRUE (events.add ({}));
    EXPECT_FALSE (events.add ({}));
    // The refused event leaves the count at the capacity.
    EXPECT_EQ (events.count, 128);
}
} // namespace
