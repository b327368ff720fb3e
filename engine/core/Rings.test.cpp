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
TEST (SpscRing, FourCellsHoldThreeThenRefuse)
{
    kobu::SpscRing<std::shared_ptr<int>, 4> ring;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (ring.push (std::make_shared<int> (i)));
    auto extra = std::make_shared<int> (99);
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
    kobu::SpscRing<int, 8> ring;
    constexpr int kCount = 100000;
    std::thread producer ([&] {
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

TEST (EventQueue, FourProducersLoseNothingAndKeepTheirOrder)
{
    kobu::EventQueue q;
    constexpr int kProducers = 4, kEach = 10000;
    std::atomic<int> ready { 0 };
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back ([&, p] {
            ready.fetch_add (1);
            while (ready.load() < kProducers) {}
            for (int i = 0; i < kEach;)
            {
                kobu::StripCommand c;
                c.kind = kobu::StripCommand::NoteOn;
                c.noteSlot = (uint8_t) p;
                c.offset = i;
                if (q.tryPush (c))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });

    int next[kProducers] = {};
    int received = 0;
    while (received < kProducers * kEach)
    {
        kobu::StripCommand c;
        if (! q.tryPop (c))
            continue;
        ASSERT_LT (c.noteSlot, kProducers);
        ASSERT_EQ (c.offset, next[c.noteSlot]) << "producer " << (int) c.noteSlot << " out of order";
        ++next[c.noteSlot];
        ++received;
    }
    for (auto& t : producers)
        t.join();
    kobu::StripCommand c;
    EXPECT_FALSE (q.tryPop (c));
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ (next[p], kEach);
}

TEST (InstrumentEvents, ConversionSortingAndTheBlockLimit)
{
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

    kobu::InstrumentEvent list[] = { { 5, kobu::InstrumentEvent::NoteOn, 1 }, { 5, kobu::InstrumentEvent::NoteOff, 2 },
                                     { 0, kobu::InstrumentEvent::NoteOn, 3 }, { 5, kobu::InstrumentEvent::Stop, 4 },
                                     { 5, kobu::InstrumentEvent::NoteOn, 5 }, { 5, kobu::InstrumentEvent::Release, 6 } };
    kobu::sortInstrumentEvents (list, 6);
    const int32_t order[] = { 3, 2, 6, 4, 1, 5 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (list[i].pitch, order[i]) << i;

    kobu::InstrumentEventList events;
    for (int i = 0; i < kobu::InstrumentEventList::kCapacity; ++i)
        ASSERT_TRUE (events.add ({}));
    EXPECT_FALSE (events.add ({}));
    EXPECT_EQ (events.count, 128);
}
} // namespace
