/*
 * Runs a separation job on synthetic tones and checks which segments it cuts, what it feeds a
 * runner and when the stems become readable. A test puts a sample into a shared StemSet and hands
 * that to a SeparationJob, which lays out its plan. Calls to step then pass segments to a fake
 * runner and publish finished chunks into the same set, so progress can be read from both the set
 * and the job. At 44.1 kHz a chunk is 257985 frames.
 */
#include "kobu/SeparationJob.h"

#include "kobu/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using kobu::SampleData;
using kobu::stems::SeparationJob;
using kobu::stems::StemSet;
constexpr int S = SeparationJob::kSegment;

std::shared_ptr<const SampleData> toneOf (int frames, float rate)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        l[(size_t) i] = 0.4f * (float) std::sin (0.003 * i) + 0.1f;
        r[(size_t) i] = 0.3f * (float) std::cos (0.002 * i);
    }
    return std::make_shared<SampleData> ("t", "t.wav", std::move (l), std::move (r), rate);
}

// A runner whose "drums" are the segment itself and whose other sources are
// silent, counting its calls.
struct EchoRunner
{
    int calls = 0;
    std::vector<int> order;
    kobu::stems::SegmentRunner runner()
    {
        // Captures this, so the EchoRunner must outlive the function it returns.
        return [this] (int k, const float* in, float* out)
        {
            ++calls;
            order.push_back (k);
            // The output is 8 * S floats, a stereo pair for each of four sources. It is cleared
            // first because the copy below fills just the first pair, source 0.
            std::fill (out, out + (size_t) 8 * S, 0.0f);
            std::copy (in, in + (size_t) 2 * S, out);
            return true;
        };
    }
};

// The scaling expected of the job's input. A source the runner leaves at 0 comes back as 0 *
// deviation + mean, which is the mean.
double normalised (const SeparationJob& job, float v) { return ((double) v - job.mean) / job.deviation; }

TEST (SeparationJob, ANonLoopSampleIsCutIntoCentredSegments)
{
    auto sample = toneOf (300000, 44100.0f);
    auto set = std::make_shared<StemSet> (sample, false);
    SeparationJob job (set);
    ASSERT_EQ (job.plan.segmentCount, 2);
    // Chunk 0 covers frames 0 to 257984 and needs segment 0 alone. Chunk 1 gets a share from both
    // segments, so it can't be published until segment 1 has run.
    EXPECT_EQ (job.plan.segmentChunks[0], (std::vector<int32_t> { 0, 1 }));
    EXPECT_EQ (job.plan.segmentChunks[1], (std::vector<int32_t> { 1 }));

    job.prepare (0); // starts 21990 frames before the sample
    EXPECT_NEAR (job.segmentInput()[21990], normalised (job, sample->left[0]), 1e-4);
    // Padding outside the sample is normalised like audio, so silence reaches the runner as -mean
    // / deviation and not as 0.
    EXPECT_NEAR (job.segmentInput()[21989], normalised (job, 0.0f), 1e-4);
    job.prepare (1); // starts at 257985 - 150982
    const auto& in = job.segmentInput();
    EXPECT_NEAR (in[0], normalised (job, sample->left[107003]), 1e-4);
    EXPECT_NEAR (in[S + 5], normalised (job, sample->right[107008]), 1e-4);
    EXPECT_NEAR (in[192996], normalised (job, sample->left[299999]), 1e-4);
    EXPECT_NEAR (in[192997], normalised (job, 0.0f), 1e-4) << "past the end: silence";

    EchoRunner echo;
    ASSERT_TRUE (job.step (echo.runner()));
    EXPECT_EQ (echo.order, (std::vector<int> { 0 }));
    EXPECT_TRUE (set->rangeReady (0, 257985));
    EXPECT_FALSE (set->rangeReady (257985, 257986));
    ASSERT_TRUE (job.step (echo.runner()));
    EXPECT_TRUE (set->isComplete());
    EXPECT_TRUE (job.isDone());
    ASSERT_TRUE (job.step (echo.runner()));
    EXPECT_EQ (echo.calls, 2) << "a finished job runs nothing";

    // With the segment echoed as drums, the drums stem is the sample again.
    for (int i : { 0, 1000, 257984, 257985, 280000, 299999 })
    {
        EXPECT_NEAR (set->stem (0, 0)[i], sample->left[(size_t) i], 1e-4) << i;
        EXPECT_NEAR (set->stem (0, 1)[i], sample->right[(size_t) i], 1e-4) << i;
        EXPECT_NEAR (set->stem (1, 0)[i], job.mean, 1e-5) << "a silent source is the mean";
    }
}

TEST (SeparationJob, AShortLoopRepeatsItselfThroughOneSegment)
{
    auto sample = toneOf (100000, 44100.0f);
    auto set = std::make_shared<StemSet> (sample, true);
    SeparationJob job (set);
    ASSERT_EQ (job.plan.segmentCount, 1);
    job.prepare (0);
    // The input index wraps by the loop length: 100007 reads frame 7 and 300009 reads frame 9.
    EXPECT_NEAR (job.segmentInput()[100000 + 7], normalised (job, sample->left[7]), 1e-4);
    EXPECT_NEAR (job.segmentInput()[300000 + 9], normalised (job, sample->left[9]), 1e-4);
    EchoRunner echo;
    ASSERT_TRUE (job.step (echo.runner()));
    EXPECT_TRUE (set->isComplete());
    for (int i : { 0, 43980, 43981, 99999 })
        EXPECT_NEAR (set->stem (0, 0)[i], sample->left[(size_t) i], 1e-4) << i;
}

TEST (SeparationJob, ASilentSampleIsPublishedWithoutTheModel)
{
    // Silent here means constant, not zero: 0.25 throughout leaves no spread to divide by. The job
    // is finished once constructed, and the stems read 0.0 and not the mean.
    auto silent = std::make_shared<SampleData> (
        "z", "z.wav", std::vector<float> (400000, 0.25f), std::vector<float> (400000, 0.25f), 44100.0f);
    auto set = std::make_shared<StemSet> (silent, false);
    SeparationJob job (set);
    EXPECT_TRUE (job.isDone());
    EXPECT_TRUE (set->isComplete());
    EchoRunner echo;
    EXPECT_TRUE (job.step (echo.runner()));
    EXPECT_EQ (echo.calls, 0);
    EXPECT_EQ (set->stem (2, 1)[1234], 0.0f);
    EXPECT_TRUE (job.input.empty()) << "no segment buffers for a job without segments";
}

TEST (SeparationJob, AFailedSegmentFailsTheStepAndKeepsWhatWasPublished)
{
    auto set = std::make_shared<StemSet> (toneOf (600000, 44100.0f), false);
    SeparationJob job (set);
    EchoRunner echo;
    ASSERT_TRUE (job.step (echo.runner()));
    EXPECT_FALSE (job.step ([] (int, const float*, float*) { return false; }));
    EXPECT_TRUE (set->rangeReady (0, 257985));
    EXPECT_FALSE (set->isComplete());
}

TEST (SeparationJob, AtAnotherRateAChunkWaitsForTheResamplersReach)
{
    auto sample = toneOf (600000, 48000.0f);
    auto set = std::make_shared<StemSet> (sample, false);
    SeparationJob job (set);
    // 600000 * 44100 / 48000 = 551250 frames, which takes three chunks of 257985. The same chunk
    // is 280800 frames long at 48 kHz.
    ASSERT_EQ (job.plan.frames44, 551250);
    ASSERT_EQ (job.plan.segmentCount, 3);
    ASSERT_EQ (set->chunkCount, 3);
    EchoRunner echo;

    ASSERT_TRUE (job.step (echo.runner()));
    // Two kinds of progress: the job's 44.1 kHz chunk 0 is finished, but the set's chunk 0 at 48
    // kHz isn't readable until segment 1 has run.
    EXPECT_EQ (job.chunkDone[0], 1);
    EXPECT_EQ (set->readyChunks.load(), 0)
        << "set chunk 0 ends at 44.1 kHz frame 257984, within the margin of chunk 1";
    ASSERT_TRUE (job.step (echo.runner()));
    EXPECT_TRUE (set->rangeReady (0, 280800));
    EXPECT_FALSE (set->rangeReady (280800, 280801));
    ASSERT_TRUE (job.step (echo.runner()));
    EXPECT_TRUE (set->isComplete());
    EXPECT_EQ (echo.order, (std::vector<int> { 0, 1, 2 }));

    for (int i : { 1000, 280799, 280800, 450000 })
        EXPECT_NEAR (set->stem (0, 0)[i], sample->left[(size_t) i], 2e-3) << i;
}

TEST (SeparationJob, PicksTheSegmentsAroundEachHintFirst)
{
    // A hint is a frame position and -1 means none. At 257985 frames per chunk, 600000 falls in
    // chunk 2 and 900000 in chunk 3. Hints are served in order, and for chunk c segment c - 1 goes
    // before c. With no hint left to serve, these cases expect the lowest segment not yet done.
    const struct
    {
        bool loop;
        int32_t hint0, hint1;
        std::vector<int> done;
        int want;
    } cases[] = {
        { false, 0, -1, {}, 0 },
        { true, 0, -1, {}, 3 }, // a loop starts with its wrapping segment
        { false, 600000, -1, {}, 1 }, // chunk 2: the segment before, then its own
        { false, 600000, -1, { 1 }, 2 },
        { false, 0, 900000, { 0 }, 2 }, // hint 0 is done: the second hint's chunk 3
        { false, 0, 900000, { 0, 2, 3 }, 1 },
        { false, -1, -1, { 0, 1 }, 2 },
        { false, 0, -1, { 0, 1, 2, 3 }, -1 },
    };
    for (const auto& c : cases)
    {
        auto set = std::make_shared<StemSet> (toneOf (1000000, 44100.0f), c.loop);
        SeparationJob job (set);
        ASSERT_EQ (job.plan.segmentCount, 4);
        for (int k : c.done)
            job.segmentDone[(size_t) k] = 1;
        // The unused entries are written out as -1, because an entry left out would become 0, a
        // valid hint at the first frame.
        int32_t hints[kobu::stems::kHintCount] = { c.hint0, c.hint1, -1, -1, -1, -1, -1, -1, -1, -1 };
        EXPECT_EQ (job.pick (hints), c.want) << c.loop << " " << c.hint0 << " " << c.hint1;
    }
}
} // namespace
