#include "kobu/listening/CrepeModel.h"

#include "kobu/listening/Ort.h"

#include "OnnxModelWriter.h"
#include "StandInModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>

namespace
{
namespace fs = std::filesystem;
using namespace kobu::harmony;

// The variable has to be set: getenv gives null otherwise, and a path cannot be built from that.
fs::path scratch (const std::string& name) { return fs::path (std::getenv ("KOBU_TEST_HOME")) / name; }

// ONNX bytes saved in ORT format by the runtime, as the build embeds models.
std::vector<char> inOrtFormat (const std::vector<std::uint8_t>& onnx)
{
    const auto path = scratch ("crepe-stand-in.ort");
    kobu::ort::saveOrtFormat (onnx.data(), onnx.size(), path.string());
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

// A batch of -1 leaves the number of frames per run open; a positive one fixes it in the graph.
std::unique_ptr<CrepeModel> standIn (std::int64_t batch = -1)
{
    const auto bytes = inOrtFormat (kobu::test::crepeModelStandIn (batch));
    return makeCrepeModelFromBytes (bytes.data(), bytes.size(), 1);
}

// The pitch decodeFrame should reach when its average falls exactly on one bin.
double binHz (double bin) { return 10.0 * std::pow (2.0, (kCrepeBinZeroCents + 20.0 * bin) / 1200.0); }

// Even a one-frame track has 0.01 seconds per frame, so a finished track cannot pass as empty.
bool isEmpty (const PitchTrack& t)
{
    return t.secondsPerFrame == 0.0 && t.firstFrameSeconds == 0.0 && t.hz.empty() && t.confidence.empty();
}

// A pitch model of the test's own: it records each batch and writes the
// logits the test asks for.
class ScriptedModel final : public CrepeModel
{
public:
    // The cancel flag is ignored and success is always reported, so a stop seen in these tests
    // comes from trackPitchCrepe itself.
    bool run (const float* frames, int count, float* logits, const std::atomic<bool>&) override
    {
        batches.push_back (count);
        // Only the first frame of each batch is kept; the input buffer is reused for the next
        // batch.
        firstFrames.emplace_back (frames, frames + kCrepeFrameSamples);
        for (int j = 0; j < count; ++j)
            for (int b = 0; b < kCrepeBins; ++b)
                logits[j * kCrepeBins + b] = logit ? logit (b) : 0.0f;
        // Called once the logits are written, so a test can change something while a batch is
        // still under way.
        if (during)
            during();
        return true;
    }

    std::vector<int> batches;
    std::vector<std::vector<float>> firstFrames;
    std::function<float (int)> logit;
    std::function<void()> during;
};

TEST (TrackPitchCrepe, OneFramePer160SamplesAndAtLeastOne)
{
    // Pairs of samples and expected frames. 319 / 160 is cut to 1, and the empty signal is raised
    // from 0 to 1.
    const std::pair<std::size_t, std::size_t> cases[] { { 0, 1 }, { 100, 1 }, { 319, 1 }, { 320, 2 },
        { 16000, 100 } };
    for (const auto& [samples, frames] : cases)
    {
        ScriptedModel model;
        const std::atomic<bool> cancel { false };
        const auto track = trackPitchCrepe (std::vector<float> (samples, 0.25f), model, cancel);
        EXPECT_EQ (track.hz.size(), frames) << samples;
        EXPECT_EQ (track.confidence.size(), frames) << samples;
        EXPECT_EQ (track.secondsPerFrame, 0.01);
        EXPECT_EQ (track.firstFrameSeconds, 0.0);
    }
}

TEST (TrackPitchCrepe, RunsBatchesOfAtMost256NormalisedFrames)
{
    // A ramp: frame 0 is centred on sample 0, so its first half reads zeros.
    std::vector<float> mono (48000);
    // The ramp starts at 1, so no real sample equals the zero padding. 48000 / 160 = 300 frames,
    // which split into 256 and 44.
    std::iota (mono.begin(), mono.end(), 1.0f);
    ScriptedModel model;
    const std::atomic<bool> cancel { false };
    const auto track = trackPitchCrepe (mono, model, cancel);
    EXPECT_EQ (model.batches, (std::vector<int> { 256, 44 }));
    EXPECT_EQ (track.hz.size(), 300u);

    const auto& frame = model.firstFrames[0];
    double mean = 0, square = 0;
    for (const float v : frame)
        mean += v;
    mean /= kCrepeFrameSamples;
    for (const float v : frame)
        square += (v - mean) * (v - mean);
    // The frame is stored as float, so mean and deviation come out only close to 0 and 1.
    EXPECT_NEAR (mean, 0.0, 1e-6);
    EXPECT_NEAR (std::sqrt (square / kCrepeFrameSamples), 1.0, 1e-5);
    EXPECT_EQ (frame[0], frame[511]) << "samples before the signal read as zeros";
    // Index 511 is the last padded zero and index 512 is sample 0, whose value is 1. Normalising
    // shifts and scales both but keeps their order.
    EXPECT_LT (frame[511], frame[512]);
}

TEST (TrackPitchCrepe, ASilentFrameStaysZeroAndStillGetsABin)
{
    ScriptedModel model;
    // Bin 7 alone stands out, so it is the peak whatever the input holds. Its sigmoid, about 0.95,
    // is the confidence expected below.
    model.logit = [] (int b) { return b == 7 ? 3.0f : -3.0f; };
    const std::atomic<bool> cancel { false };
    const auto track = trackPitchCrepe (std::vector<float> (1000, 0.0f), model, cancel);
    for (const float v : model.firstFrames[0])
        ASSERT_EQ (v, 0.0f);
    // 1000 / 160 is cut to 6 frames.
    ASSERT_EQ (track.hz.size(), 6u);
    EXPECT_GT (track.hz[0], 0.0f);
    EXPECT_FLOAT_EQ (track.confidence[0], 1.0f / (std::exp (-3.0f) + 1.0f));
}

TEST (TrackPitchCrepe, AveragesTheNineBinsAroundThePeakWithinTheRange)
{
    struct Case
    {
        // The strongest bin, then the first and last bin that should be averaged, both included.
        int peak, from, to;
    };
    // Cut at an edge, the average moves off the peak: for peak 2 there are two bins below and four
    // above, so the pitch lies higher than bin 2. Around 180 both sides weigh the same.
    for (const auto c : { Case { 2, 0, 6 }, Case { 358, 354, 359 }, Case { 180, 176, 184 } })
    {
        SCOPED_TRACE (c.peak);
        ScriptedModel model;
        // The peak and weaker bins on both sides, all of them counted.
        model.logit
            = [&c] (int b) { return b == c.peak ? 4.0f : (std::abs (b - c.peak) <= 6 ? 1.0f : -20.0f); };
        const std::atomic<bool> cancel { false };
        const auto track = trackPitchCrepe (std::vector<float> (320), model, cancel);

        double weighted = 0, total = 0;
        for (int b = c.from; b <= c.to; ++b)
        {
            // The sigmoid is worked out in float as in decodeFrame and only then widened, so both
            // sides round alike.
            const double a = 1.0f / (std::exp (-(b == c.peak ? 4.0f : 1.0f)) + 1.0f);
            weighted += a * (kCrepeBinZeroCents + 20.0 * b);
            total += a;
        }
        EXPECT_FLOAT_EQ (track.hz[0], float (10.0 * std::pow (2.0, weighted / total / 1200.0)));
        EXPECT_FLOAT_EQ (track.confidence[0], 1.0f / (std::exp (-4.0f) + 1.0f));
    }
}

TEST (TrackPitchCrepe, CancelBeforeABatchGivesTheEmptyTrack)
{
    {
        ScriptedModel model;
        // Set from the start, the flag has to stop the loop before the model is run at all.
        const std::atomic<bool> cancel { true };
        EXPECT_TRUE (isEmpty (trackPitchCrepe (std::vector<float> (16000), model, cancel)));
        EXPECT_TRUE (model.batches.empty());
    }
    {
        SCOPED_TRACE ("set while the first batch runs");
        ScriptedModel model;
        std::atomic<bool> cancel { false };
        // The first batch still succeeds, so it is the check ahead of the second that has to see
        // the flag and drop the 256 decoded frames.
        model.during = [&cancel] { cancel = true; };
        EXPECT_TRUE (isEmpty (trackPitchCrepe (std::vector<float> (48000), model, cancel)));
        EXPECT_EQ (model.batches, std::vector<int> { 256 }) << "the batch runs to its end, then nothing more";
    }
}

// --- the model through the runtime ------------------------------------------

TEST (CrepeStandIn, ASpikeInABinDecodesToThatBinsPitchAndTiesPickTheLowerBin)
{
    const auto model = standIn();
    ASSERT_NE (model, nullptr);
    // Frame 5 reads samples 288 .. 1311, so sample 288 + b is its bin b.
    struct Case
    {
        std::vector<int> spikes;
        int bin;
    };
    // The last case has two spikes of equal height, so bins 120 and 60 tie and the lower one has
    // to win.
    for (const auto& c : { Case { { 100 }, 100 }, Case { { 250 }, 250 }, Case { { 120, 60 }, 60 } })
    {
        SCOPED_TRACE (c.bin);
        std::vector<float> mono (3200, 0.0f);
        for (const int b : c.spikes)
            mono[std::size_t (288 + b)] = 0.7f;
        // A lone spike normalises to about 32 whatever its height: its deviation is roughly the
        // height / 32, as 32 is the root of 1024 samples.
        const std::atomic<bool> cancel { false };
        const auto track = trackPitchCrepe (mono, *model, cancel);
        ASSERT_EQ (track.hz.size(), 20u);
        // The bins on either side of the spike are alike, so their weights cancel and the average
        // lands on the spike's own bin.
        EXPECT_NEAR (track.hz[5], binHz (c.bin), binHz (c.bin) * 1e-6);
        EXPECT_GT (track.confidence[5], 0.99f);
    }
}

TEST (CrepeStandIn, RunsAnyBatchSizeAndRefusesWhatItCannotRun)
{
    const auto model = standIn();
    ASSERT_NE (model, nullptr);
    // The logits start at -1, so finding 4 everywhere afterwards shows that each of the 3 * 360
    // values was written.
    std::vector<float> frames (3 * kCrepeFrameSamples, 0.5f), logits (3 * kCrepeBins, -1.0f);
    std::atomic<bool> cancel { false };
    ASSERT_TRUE (model->run (frames.data(), 3, logits.data(), cancel));
    EXPECT_EQ (logits, std::vector<float> (3 * kCrepeBins, 4.0f));
    EXPECT_FALSE (model->run (frames.data(), 0, logits.data(), cancel));
    EXPECT_FALSE (model->run (frames.data(), -2, logits.data(), cancel));
    // The same call succeeded above, so the flag alone causes this refusal.
    cancel = true;
    EXPECT_FALSE (model->run (frames.data(), 3, logits.data(), cancel));
}

TEST (CrepeStandIn, AModelFixedTo256FramesFailsOnTheShortBatchAndGivesNoTrack)
{
    const auto fixed = standIn (256);
    ASSERT_NE (fixed, nullptr);
    const std::atomic<bool> cancel { false };
    // 256 frames fill one batch exactly. 300 frames leave a second batch of 44, which the fixed
    // graph refuses, and the first batch's result goes with it.
    EXPECT_EQ (trackPitchCrepe (std::vector<float> (256 * 160), *fixed, cancel).hz.size(), 256u);
    EXPECT_TRUE (isEmpty (trackPitchCrepe (std::vector<float> (300 * 160), *fixed, cancel)));
}

TEST (CrepeStandIn, AnOutputOfAnotherShapeIsAFailure)
{
    // The graph passes on columns 0 to 358 of each frame, one bin fewer than needed. It loads and
    // runs, so it is the shape check in run that has to refuse it.
    const auto narrow = kobu::test::OnnxGraph()
                            .input ("frames", { -1, 1024 })
                            .initializer ("starts", { 1 }, std::vector<std::int64_t> { 0 })
                            .initializer ("ends", { 1 }, std::vector<std::int64_t> { 359 })
                            .initializer ("axes", { 1 }, std::vector<std::int64_t> { 1 })
                            .node ("Slice", { "frames", "starts", "ends", "axes" }, { "logits" })
                            .output ("logits", { -1, 359 })
                            .modelBytes();
    const auto bytes = inOrtFormat (narrow);
    const auto model = makeCrepeModelFromBytes (bytes.data(), bytes.size(), 1);
    ASSERT_NE (model, nullptr);
    std::vector<float> frames (2 * kCrepeFrameSamples), logits (2 * kCrepeBins);
    const std::atomic<bool> cancel { false };
    EXPECT_FALSE (model->run (frames.data(), 2, logits.data(), cancel));
}

TEST (CrepeFactory, GivesNullForNoBytesOrBytesTheRuntimeRefuses)
{
    const std::string garbage = "no model here";
    // Three separate ways to fail: no pointer despite a size, a pointer with no bytes, and bytes
    // that are not a model.
    EXPECT_EQ (makeCrepeModelFromBytes (nullptr, 10, 1), nullptr);
    EXPECT_EQ (makeCrepeModelFromBytes (garbage.data(), 0, 1), nullptr);
    EXPECT_EQ (makeCrepeModelFromBytes (garbage.data(), garbage.size(), 1), nullptr);
}

// Whatever model the build linked in: in ORT format, and it tracks a second.
// The build's stand-in is never handed out: the program then follows pitch
// with pYIN; its bytes still load through the same path a real model takes.
TEST (CrepeLinkedIn, IsAnOrtModelThatTracksAndTheStandInIsNeverHandedOut)
{
    ASSERT_TRUE (kobu::ort::hasOrtFormatMarker (crepeModelData(), crepeModelSize()));
    if (crepeModelIsStandIn())
        EXPECT_EQ (makeCrepeModel (1), nullptr);
    else
        EXPECT_NE (makeCrepeModel (1), nullptr);
    // Loading from the bytes goes around the refusal in makeCrepeModel, so this part runs in
    // either kind of build.
    const auto model = makeCrepeModelFromBytes (crepeModelData(), crepeModelSize(), 1);
    ASSERT_NE (model, nullptr);
    std::vector<float> second (16000);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = 0.5f * std::sin (2.0f * 3.14159265f * 220.0f * float (i) / 16000.0f);
    const std::atomic<bool> cancel { false };
    // Only the number of frames is checked, 16000 / 160, as the pitches depend on which model is
    // linked in.
    EXPECT_EQ (trackPitchCrepe (second, *model, cancel).hz.size(), 100u);
}
} // namespace
