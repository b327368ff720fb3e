/*
 * Checks the shared track overview and the column cache against small tracks whose peaks can be
 * worked out by hand. The overview tests cover scaling, sharing, reuse of an address and time
 * spans; the column tests use a source that counts its calls, since asking once per block is part
 * of what the cache promises. The expected call counts build on the calls before them, so the
 * order of the steps within a test matters.
 */
#include "deck/DeckPeaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

namespace
{
using kobu::SampleData;
using kobu::ui::deck::ColumnPeaks;
using kobu::ui::deck::Peaks;
using kobu::ui::deck::peaksFor;

std::shared_ptr<const SampleData> sampleOf (std::vector<float> left, std::vector<float> right, float rate = 48000.0f)
{
    return std::make_shared<const SampleData> ("t", "/t.wav", std::move (left), std::move (right), rate);
}

TEST (DeckPeaks, OneValuePer64FramesNormalisedToTheLoudest)
{
    std::vector<float> left (65, 0.1f), right (65, 0.0f);
    // The loudest sample is negative, so the test also covers the absolute value: 0.8 becomes 1,
    // and 0.4 in the other channel becomes 0.4 / 0.8 = 0.5.
    left[10] = -0.8f;
    right[64] = 0.4f; // the second chunk holds one frame
    const auto peaks = peaksFor (sampleOf (left, right));
    ASSERT_NE (peaks, nullptr);
    ASSERT_EQ (peaks->values.size(), 2u);
    EXPECT_FLOAT_EQ (peaks->values[0], 1.0f);
    EXPECT_FLOAT_EQ (peaks->values[1], 0.5f);
    EXPECT_FLOAT_EQ (peaks->gain, 1.0f / 0.8f);
    EXPECT_EQ (peaks->frames, 65);
    EXPECT_EQ (peaks->sampleRate, 48000.0);
}

TEST (DeckPeaks, SilentOneChannelAndEmptyTracks)
{
    // 200 frames fill three chunks and part of a fourth, hence the four zeros below.
    const auto silent = peaksFor (sampleOf (std::vector<float> (200, 0.0f), std::vector<float> (200, 0.0f)));
    ASSERT_NE (silent, nullptr);
    EXPECT_EQ (silent->values, std::vector<float> (4, 0.0f));
    EXPECT_EQ (silent->gain, 1.0f);

    // A track decoded to one channel leaves the right empty: the left alone counts.
    std::vector<float> left (128, 0.25f);
    left[100] = 0.5f;
    const auto mono = peaksFor (sampleOf (left, {}, 0.0f));
    ASSERT_NE (mono, nullptr);
    EXPECT_FLOAT_EQ (mono->values[0], 0.5f);
    EXPECT_FLOAT_EQ (mono->values[1], 1.0f);
    EXPECT_EQ (mono->sampleRate, 48000.0) << "a rate of 0 reads as 48 kHz";

    EXPECT_EQ (peaksFor (nullptr), nullptr);
    EXPECT_EQ (peaksFor (sampleOf ({}, {})), nullptr);
}

TEST (DeckPeaks, SharedWhileHeldAndBuiltAgainAfterwards)
{
    auto sample = sampleOf (std::vector<float> (640, 0.5f), std::vector<float> (640, 0.5f));
    auto first = peaksFor (sample);
    EXPECT_EQ (peaksFor (sample), first);
    std::weak_ptr<Peaks> gone = first;
    // Drops the last strong reference while the sample lives on, so the registry still has an
    // entry but its overview can no longer be locked.
    first.reset();
    EXPECT_TRUE (gone.expired());
    const auto again = peaksFor (sample);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->values.size(), 10u);
}

TEST (DeckPeaks, ANewSampleAtAFreedAddressGetsItsOwnOverview)
{
    // Two samples built in turn in the same storage: the second must not see
    // the first one's overview, which a view still holds.
    alignas (SampleData) unsigned char storage[sizeof (SampleData)];
    // The storage is a local array, so the deleter may only run the destructor and must not free
    // memory.
    const auto destroyOnly = [] (const SampleData* s) { s->~SampleData(); };
    std::shared_ptr<const SampleData> loud (
        new (storage) SampleData ("a", "/a.wav", std::vector<float> (64, 1.0f), std::vector<float> (64, 1.0f), 48000.0f),
        destroyOnly);
    const auto held = peaksFor (loud);
    loud.reset();

    std::vector<float> quiet (128, 0.0f);
    quiet[100] = 0.5f;
    std::shared_ptr<const SampleData> other (
        new (storage) SampleData ("b", "/b.wav", quiet, quiet, 48000.0f), destroyOnly);
    // Without the same address the test would prove nothing about reuse.
    ASSERT_EQ ((const void*) other.get(), (const void*) storage);
    const auto fresh = peaksFor (other);
    ASSERT_NE (fresh, held);
    EXPECT_EQ (fresh->values.size(), 2u);
    // The only loud frame is 100, in the second chunk, so the first must read 0; the overview
    // still held would give 1 here.
    EXPECT_FLOAT_EQ (fresh->values[0], 0.0f);
    other.reset();
}

TEST (DeckPeaks, MaxInATimeSpan)
{
    // 4 chunks at 64 Hz: one chunk per second.
    std::vector<float> left (256, 0.0f);
    // Frames 10, 70, 140 and 200 fall in chunks 0 to 3, one peak each.
    left[10] = 0.2f;
    left[70] = 1.0f;
    left[140] = 0.6f;
    left[200] = 0.4f;
    const auto peaks = peaksFor (sampleOf (left, left, 64.0f));
    struct Case
    {
        double t0, t1;
        float expected;
    };
    // Whole chunks count: frame 140 lies at 2.19 s, before the span 2.2 to 2.3, yet its chunk
    // gives 0.6. A span from 4.0 starts at the track's end and gives 0, and so do a reversed span
    // ending at 0 and NaN on either side.
    const Case cases[] = {
        { 0.0, 1.0, 0.2f }, { 0.0, 1.5, 1.0f }, { 2.2, 2.3, 0.6f }, { 2.0, 100.0, 0.6f },
        { -5.0, 0.5, 0.2f }, { 4.0, 5.0, 0.0f }, { 1.0, 0.0, 0.0f }, { 3.5, 3.5, 0.4f },
        { std::nan (""), 1.0, 0.0f }, { 0.0, std::nan (""), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (peaks->maxIn (c.t0, c.t1), c.expected) << c.t0 << " to " << c.t1;
}

/** A source that answers each column with its index as maximum and counts its calls. */
struct CountingSource
{
    int calls = 0;
    std::vector<int> firstFrames;
    unsigned char flag = 1;

    // The function captures this, so the counter must stay alive and in place for as long as the
    // cache may call it.
    kobu::ui::deck::PeakSource make()
    {
        return [this] (int start, int end, int columns, float* minima, float* maxima, unsigned char* ready) {
            ++calls;
            firstFrames.push_back (start);
            EXPECT_LT (start, end);
            for (int i = 0; i < columns; ++i)
            {
                minima[i] = -0.5f;
                // At 10 frames a column, start / 10 + i is the column's index over the whole
                // track. The fixed minimum of -0.5 outweighs it up to column 499, so column 0
                // reads 0.5 and column 599 reads 0.599.
                maxima[i] = (float) (start / 10 + i) / 1000.0f;
                ready[i] = flag;
            }
            return flag != 0 ? columns : 0;
        };
    }
};

TEST (DeckColumnPeaks, AsksEachBlockOnceAndStartsAfreshOnAChange)
{
    ColumnPeaks columns;
    float v = 1.0f;
    EXPECT_FALSE (columns.get (0, 10.0, 1000, v)) << "no source";
    EXPECT_EQ (v, 0.0f);

    CountingSource counter;
    columns.setSource (counter.make(), 7);
    // 6000 frames at 10 frames a column: 600 columns in three blocks.
    EXPECT_TRUE (columns.get (0, 10.0, 6000, v));
    EXPECT_FLOAT_EQ (v, 0.5f) << "the larger magnitude";
    // Column 700 lies past the 600 there are; the sizes are unchanged, so the refusal costs no
    // call and clears nothing.
    EXPECT_TRUE (columns.get (700, 10.0, 6000, v) == false);
    for (int c = 0; c < 600; ++c)
        columns.get (c, 10.0, 6000, v);
    EXPECT_EQ (counter.calls, 3);
    // A block starts every 256 columns, which is every 2560 frames.
    EXPECT_EQ (counter.firstFrames, (std::vector<int> { 0, 2560, 5120 }));
    EXPECT_TRUE (columns.get (599, 10.0, 6000, v));
    EXPECT_FLOAT_EQ (v, 0.599f);
    EXPECT_FALSE (columns.get (-1, 10.0, 6000, v));
    EXPECT_FALSE (columns.get (0, 0.0, 6000, v));
    // Refused sizes return before the cache is compared with them, so the count is still 3 after
    // the next valid request.
    EXPECT_FALSE (columns.get (0, 10.0, 0, v));

    // The same key keeps the cache; a new key, width or length clears it.
    columns.setSource (counter.make(), 7);
    columns.get (0, 10.0, 6000, v);
    EXPECT_EQ (counter.calls, 3);
    columns.setSource (counter.make(), 8);
    columns.get (0, 10.0, 6000, v);
    EXPECT_EQ (counter.calls, 4);
    columns.get (0, 20.0, 6000, v);
    EXPECT_EQ (counter.calls, 5);
    columns.get (0, 20.0, 6001, v);
    EXPECT_EQ (counter.calls, 6);

    // An empty source clears and drops it.
    columns.setSource ({}, 8);
    EXPECT_FALSE (columns.hasSource());
    EXPECT_FALSE (columns.get (0, 20.0, 6001, v));
}

TEST (DeckColumnPeaks, ProvisionalColumnsStayProvisionalUntilTheCacheClears)
{
    ColumnPeaks columns;
    CountingSource counter;
    counter.flag = 0;
    columns.setSource (counter.make(), 1);
    float v = 0.0f;
    EXPECT_FALSE (columns.get (3, 4.0, 100, v));
    EXPECT_FLOAT_EQ (v, 0.5f) << "a provisional value is still given";
    // The source would now answer with final columns, but the block already counts as done, so
    // only a new key brings them in.
    counter.flag = 1;
    EXPECT_FALSE (columns.get (3, 4.0, 100, v)) << "asked once";
    EXPECT_EQ (counter.calls, 1);
    columns.setSource (counter.make(), 2);
    EXPECT_TRUE (columns.get (3, 4.0, 100, v));
    EXPECT_EQ (counter.calls, 2);
}

TEST (DeckColumnPeaks, HugeWidthsNeverCallTheSourceWithAnEmptySpan)
{
    ColumnPeaks columns;
    CountingSource counter;
    columns.setSource (counter.make(), 1);
    float v = 0.0f;
    // A column far wider than the track still covers the track's frames;
    // half-frame columns give each call a span of whole frames.
    EXPECT_TRUE (columns.get (0, 1e12, 50, v));
    EXPECT_EQ (counter.calls, 1);
    EXPECT_FALSE (columns.get (1, 1e12, 50, v));
    // The first block holds 256 half-frame columns, so the source is asked for frames 0 to 128.
    EXPECT_TRUE (columns.get (0, 0.5, 1000, v));
    EXPECT_EQ (counter.calls, 2);
}
} // namespace
