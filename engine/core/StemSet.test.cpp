/*
 * Tests the chunk layout, readiness, mixing and stored peaks of a stem set by playing the worker's
 * part on one thread. Constant stem levels make the expected values easy to work out, while the
 * sample itself is a sine and a cosine, so that mix and stems can be told apart. Where peaks
 * matter, the tests keep the worker's order: fill the stems, compute the peaks, then mark the
 * chunk.
 */
#include "kobu/StemSet.h"

#include "kobu/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using kobu::SampleData;
using kobu::stems::StemSet;

std::shared_ptr<const SampleData> sampleOf (int frames, float rate, float level = 0.5f)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        l[(size_t) i] = level * (float) std::sin (0.01 * i);
        r[(size_t) i] = level * (float) std::cos (0.013 * i);
    }
    return std::make_shared<SampleData> ("s", "s.wav", std::move (l), std::move (r), rate);
}

// Worker-side writes, as the separation would make them: stem s at each frame
// holds (s + 1) x 0.1 on both channels.
void fillStems (StemSet& set)
{
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < set.frames; ++i)
                set.stems[s][c][(size_t) i] = 0.1f * (float) (s + 1);
}

TEST (StemSet, ChunkLengthFollowsTheSampleRate)
{
    const struct
    {
        float rate;
        int chunk;
    } cases[] = { { 44100.0f, 257985 }, { 48000.0f, 280800 }, { 22050.0f, 128993 } };
    // Each chunk is 5.85 seconds long: 48000 x 5.85 = 280800 frames.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const StemSet set (sampleOf (600000, c.rate), false);
        EXPECT_EQ (set.chunkFrames, c.chunk);
        EXPECT_EQ (set.chunkCount, (600000 + c.chunk - 1) / c.chunk);
        EXPECT_EQ (set.peakBlocks, (600000 + 255) / 256);
    }
    const StemSet none (nullptr, false);
    EXPECT_EQ (none.chunkFrames, 257985) << "no sample counts as 44.1 kHz";
}

TEST (StemSet, AnEmptySampleIsCompleteAtOnce)
{
    const StemSet set (sampleOf (0, 44100.0f), true);
    EXPECT_EQ (set.chunkCount, 0);
    EXPECT_TRUE (set.isComplete());
    EXPECT_TRUE (set.rangeReady (0, 1000));
    EXPECT_EQ (set.hints[0], 0);
    for (int h = 1; h < kobu::stems::kHintCount; ++h)
        EXPECT_EQ (set.hints[h], -1);
}

TEST (StemSet, RangesAreReadyOnlyWhenEveryChunkUnderThemIs)
{
    StemSet set (sampleOf (600000, 44100.0f), false);
    // The chunks start at 0, 257985 and 515970; the last is short and ends at 600000. The ranges
    // below sit on these borders or one frame beyond them.
    ASSERT_EQ (set.chunkCount, 3);
    EXPECT_TRUE (set.rangeReady (100, 100)) << "an empty range";
    EXPECT_FALSE (set.rangeReady (0, 10));
    // Chunks may become ready in any order, so the middle one goes first.
    set.markChunkReady (1);
    EXPECT_TRUE (set.rangeReady (257985, 515970));
    EXPECT_FALSE (set.rangeReady (257984, 300000)) << "touches chunk 0";
    EXPECT_FALSE (set.rangeReady (500000, 515971)) << "touches chunk 2";
    set.markChunkReady (2);
    EXPECT_TRUE (set.rangeReady (257985, 5000000)) << "clipped to the sample";
    EXPECT_FALSE (set.isComplete());
    set.markChunkReady (0);
    EXPECT_TRUE (set.isComplete());
    EXPECT_EQ (set.readyChunks.load(), 3);
}

TEST (StemSet, MixSampleAppliesTheSelectionsGains)
{
    StemSet set (sampleOf (1000, 44100.0f), false);
    fillStems (set);
    const auto& s = *set.sample;
    const float mix = s.left[10] + s.right[10];
    EXPECT_FLOAT_EQ (set.mixSample (0, 10), mix * 0.5f);
    EXPECT_FLOAT_EQ (set.mixSample (15, 10), mix * 0.5f);
    // Both channels hold 0.1 and their sum is halved, which gives 0.1 again. Selection 5 is bits 1
    // and 4, the first and third stems.
    EXPECT_FLOAT_EQ (set.mixSample (1, 10), 0.1f);
    EXPECT_FLOAT_EQ (set.mixSample (5, 10), 0.1f + 0.3f);
    // Bit 8 is what remains of the mix without the three stems; each is taken off on both
    // channels, hence the factor 2.
    EXPECT_NEAR (set.mixSample (8, 10), (mix - 2 * (0.1f + 0.2f + 0.3f)) * 0.5f, 1e-6f);
    EXPECT_EQ (set.mixSample (0, 1000), 0.0f);
}

TEST (StemSet, ABlockAcrossTwoChunksGetsItsPeaksWithTheSecond)
{
    StemSet set (sampleOf (300000, 44100.0f), false);
    fillStems (set);
    set.computeMixPeaks();
    const int straddling = 257985 / 256; // frames 257792..258047
    // Follows the layout of peaks, where + 1 picks the maximum of the pair.
    const auto peakOf = [&] (int sel, int block)
    { return set.peaks[((size_t) sel * (size_t) set.peakBlocks + (size_t) block) * 2 + 1]; };
    set.computeChunkPeaks (0);
    set.markChunkReady (0);
    EXPECT_FLOAT_EQ (peakOf (1, 0), 0.1f);
    // Still the zero from the allocation: block 1007 also reaches into chunk 1, so computing chunk
    // 0 passed it over.
    EXPECT_EQ (peakOf (1, straddling), 0.0f) << "chunk 1 is not ready yet";
    set.computeChunkPeaks (1);
    set.markChunkReady (1);
    EXPECT_FLOAT_EQ (peakOf (1, straddling), 0.1f);
    // The last block is partial: 300000 frames make 1172 blocks, and block 1171 has only 224
    // frames.
    EXPECT_FLOAT_EQ (peakOf (4, set.peakBlocks - 1), 0.3f);
}

TEST (StemSet, PeaksOfChunksNotReadyShowTheWholeMix)
{
    StemSet set (sampleOf (600000, 44100.0f), false);
    // The stems are filled everywhere but only chunk 0 is marked, so a column showing the mix
    // proves that the flag decides and not the data.
    fillStems (set);
    set.computeMixPeaks();
    set.computeChunkPeaks (0);
    set.markChunkReady (0);

    constexpr int kColumns = 6;
    float lo[kColumns], hi[kColumns], mixLo[kColumns], mixHi[kColumns];
    uint8_t ready[kColumns];
    // Columns of 100000 frames: 0, 1 lie in chunk 0; 2 touches chunk 1.
    const int n = set.readPeaks (1, 0, 600000, kColumns, lo, hi, ready);
    // Column 2 covers 200000 to 299999 and crosses into chunk 1 at 257985, so it falls back to the
    // mix as a whole.
    EXPECT_EQ (n, 2);
    set.readPeaks (0, 0, 600000, kColumns, mixLo, mixHi, nullptr);
    for (int i = 0; i < kColumns; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (ready[i], i < 2 ? 1 : 0);
        if (i < 2)
        {
            EXPECT_FLOAT_EQ (lo[i], 0.1f);
            EXPECT_FLOAT_EQ (hi[i], 0.1f);
        }
        else
        {
            EXPECT_FLOAT_EQ (lo[i], mixLo[i]);
            EXPECT_FLOAT_EQ (hi[i], mixHi[i]);
        }
    }

    // The stored peaks and the frame-by-frame values agree on an unaligned range.
    float a[1], b[1];
    // Takes both paths of readPeaks: 24 single frames up to 1024, then 347 whole blocks up to
    // 89856, then 144 single frames.
    set.readPeaks (0, 1000, 90000, 1, a, b, nullptr);
    float want = -1e9f, wantLo = 1e9f;
    for (int p = 1000; p < 90000; ++p)
    {
        want = std::max (want, set.mixSample (0, p));
        wantLo = std::min (wantLo, set.mixSample (0, p));
    }
    EXPECT_FLOAT_EQ (b[0], want);
    EXPECT_FLOAT_EQ (a[0], wantLo);

    EXPECT_EQ (set.readPeaks (1, 0, 100, 0, lo, hi, ready), 0);
    EXPECT_EQ (set.readPeaks (1, 0, 100, 4, nullptr, hi, ready), 0);
    // Clipping leaves the start at 700000 and the end at 600000, so both columns are empty, read 0
    // and do not count as ready.
    EXPECT_EQ (set.readPeaks (1, 700000, 800000, 2, lo, hi, ready), 0) << "past the end: empty columns";
    EXPECT_EQ (lo[0], 0.0f);
}
} // namespace
