#include "kobu/listening/NoteModel.h"

#include "kobu/listening/Ort.h"

#include "StandInModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;
using namespace kobu::harmony;
using kobu::test::NoteStandInTensors;

// KOBU_TEST_HOME has to be set, as getenv gives null for a name it does not find.
fs::path scratch (const std::string& name) { return fs::path (std::getenv ("KOBU_TEST_HOME")) / name; }

// The stand-in as the build embeds it: written by the model writer, saved in
// ORT format by the runtime.
std::vector<char> standIn (const NoteStandInTensors& tensors = {})
{
    const auto onnx = kobu::test::noteModelStandIn (tensors);
    // One fixed name, so each call overwrites the model the call before it saved.
    const auto path = scratch ("note-stand-in.ort");
    kobu::ort::saveOrtFormat (onnx.data(), onnx.size(), path.string());
    std::ifstream in (path, std::ios::binary);
    // istreambuf_iterator reads raw characters; a formatted read would skip bytes that look like
    // white space.
    return { std::istreambuf_iterator<char> (in), {} };
}

std::unique_ptr<NoteModel> standInModel (const NoteStandInTensors& tensors = {})
{
    const auto bytes = standIn (tensors);
    // Not fatal, and the factory may still give null, so callers assert on the model before they
    // use it.
    EXPECT_TRUE (kobu::ort::hasOrtFormatMarker (bytes.data(), bytes.size()));
    return makeNoteModel (bytes.data(), bytes.size(), 1);
}

// Signal sample i is i + 1, so every value tells where it came from and the
// zero padding stands apart.
std::vector<float> ramp (std::size_t count)
{
    // A float holds whole numbers exactly up to 2^24, so ramps of the lengths used here can be
    // compared without a tolerance.
    std::vector<float> signal (count);
    for (std::size_t i = 0; i < count; ++i)
        signal[i] = float (i + 1);
    return signal;
}

struct Run
{
    bool ok = false;
    Posteriorgram activations;
};

// Keeps the return value beside the record, so a test can check both after a failure. The cancel
// flag is fixed before the run starts and does not change during it.
Run runOver (NoteModel& model, const std::vector<float>& signal, bool cancelled = false)
{
    Run r;
    r.activations.frameCount = 99; // stale contents a run must clear
    r.activations.noteActivations.assign (7, 1.0f);
    const std::atomic<bool> cancel { cancelled };
    r.ok = model.run (signal.data(), signal.size(), r.activations, cancel);
    return r;
}

// The arrays are checked as well as the count, since runOver plants stale values in both.
void expectEmpty (const Posteriorgram& p)
{
    EXPECT_EQ (p.frameCount, 0);
    EXPECT_TRUE (p.noteActivations.empty());
    EXPECT_TRUE (p.onsetActivations.empty());
    EXPECT_TRUE (p.contourActivations.empty());
}

TEST (NoteModelWindows, CountsWindowsAndFramesWanted)
{
    struct Case
    {
        std::size_t count, windows;
        int32_t frames;
    };
    // The window count steps where count + 3840 passes a multiple of 36164: 32324 + 3840 is 36164
    // itself, and 68488 + 3840 is twice that. The frame count follows its own rate, so a window
    // more need not mean a frame more.
    const Case cases[] {
        { 0, 1, 0 },
        { 256, 1, 0 },
        { 257, 1, 1 },
        { 22050, 1, 86 },
        { 32324, 1, 126 },
        { 32325, 2, 126 },
        { 68488, 2, 267 },
        { 68489, 3, 267 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (noteModelWindows (c.count), c.windows) << c.count;
        EXPECT_EQ (noteModelFrames (c.count), c.frames) << c.count;
    }
}

TEST (NoteModelStandIn, FrameCountsFollowTheSignalLength)
{
    const auto model = standInModel();
    ASSERT_NE (model, nullptr);
    // At 0 and 256 samples a window is still run but no frame is kept. At 32325 the first window
    // already supplies the 126 frames wanted, and the second adds none.
    const std::pair<std::size_t, int32_t> cases[] { { 0, 0 }, { 256, 0 }, { 22050, 86 }, { 32325, 126 } };
    for (const auto& [count, frames] : cases)
    {
        SCOPED_TRACE (count);
        const auto r = runOver (*model, ramp (count));
        EXPECT_TRUE (r.ok);
        EXPECT_EQ (r.activations.frameCount, frames);
        EXPECT_EQ (r.activations.noteActivations.size(), std::size_t (frames) * kNoteKeys);
        EXPECT_EQ (r.activations.onsetActivations.size(), std::size_t (frames) * kNoteKeys);
        EXPECT_EQ (r.activations.contourActivations.size(), std::size_t (frames) * kNoteContourBins);
    }
}

TEST (NoteModelStandIn, FramesAreStitchedFromTheKeptMiddleOfEachWindow)
{
    const auto model = standInModel();
    ASSERT_NE (model, nullptr);
    const auto signal = ramp (80000); // three windows, 312 frames
    const auto r = runOver (*model, signal);
    ASSERT_TRUE (r.ok);
    const auto& p = r.activations;
    ASSERT_EQ (p.frameCount, 312);

    // Window w starts 36164 w - 3840 samples in and gives frames 15..156, so
    // record frame n of window n / 142 starts 188 samples earlier per window
    // than 256 n.
    int mismatches = 0;
    for (std::size_t n = 0; n < 312; ++n)
    {
        // Windows step by 36164 samples, but 142 frames of 256 samples span 36352, hence the 188.
        // Frame 142 is the first kept from window 1: that window starts at sample 32324, and its
        // frame 15 lies 3840 further on, at 36164, which is 256 * 142 - 188.
        const std::size_t back = 188 * (n / 142);
        for (std::size_t k = 0; k < kNoteKeys; ++k)
        {
            const float expected = signal[256 * n + k - back];
            // Mismatches are added up and checked once after the loops, so a stitching error gives
            // one number instead of thousands of messages.
            mismatches += p.noteActivations[n * kNoteKeys + k] != expected;
            // Onsets come back negated, so swapping the note and onset outputs would show up here.
            mismatches += p.onsetActivations[n * kNoteKeys + k] != -expected;
        }
        for (std::size_t b = 0; b < kNoteContourBins; ++b)
            mismatches += p.contourActivations[n * kNoteContourBins + b] != signal[256 * n + b - back];
    }
    EXPECT_EQ (mismatches, 0);
    EXPECT_EQ (p.noteActivations[0], 1.0f) << "frame 0 starts at the signal's first sample";
}

TEST (NoteModelStandIn, ACancelSetBeforehandRunsNothing)
{
    const auto model = standInModel();
    ASSERT_NE (model, nullptr);
    // The signal is long enough for 86 frames, so an empty record shows that the run stopped and
    // did not merely have nothing to keep.
    const auto r = runOver (*model, ramp (22050), true);
    EXPECT_FALSE (r.ok);
    expectEmpty (r.activations);
}

TEST (NoteModelStandIn, OutputsOfOtherNamesOrShapesFailWithAnEmptyRecord)
{
    // Each case changes one thing in an otherwise matching model: an output name, the row width or
    // the input name. The factory accepts all three, and the mismatch surfaces as an exception in
    // the first runInto, which run turns into false.
    NoteStandInTensors renamed;
    renamed.outputs[1] = "StatefulPartitionedCall:7";
    NoteStandInTensors narrow;
    narrow.keys = 87;
    NoteStandInTensors otherInput;
    otherInput.input = "audio";
    const std::pair<const char*, NoteStandInTensors> cases[] {
        { "a renamed onset output", renamed },
        { "87 keys a frame", narrow },
        { "another input name", otherInput },
    };
    for (const auto& [what, tensors] : cases)
    {
        SCOPED_TRACE (what);
        const auto model = standInModel (tensors);
        ASSERT_NE (model, nullptr) << "the runtime makes it; only running it can tell";
        const auto r = runOver (*model, ramp (80000));
        EXPECT_FALSE (r.ok);
        expectEmpty (r.activations);
    }
}

TEST (NoteModelFactory, GivesNullForNoBytesOrBytesTheRuntimeRefuses)
{
    const std::string garbage = "this is not a model at all";
    // Three ways to have no usable model: bytes that are not one, a null pointer with a size, and
    // a valid pointer with size 0.
    EXPECT_EQ (makeNoteModel (garbage.data(), garbage.size(), 1), nullptr);
    EXPECT_EQ (makeNoteModel (nullptr, 100, 1), nullptr);
    EXPECT_EQ (makeNoteModel (garbage.data(), 0, 1), nullptr);

    const auto bytes = standIn();
    EXPECT_EQ (makeNoteModel (bytes.data(), bytes.size() / 2, 1), nullptr) << "a model cut in half";
    EXPECT_NE (makeNoteModel (bytes.data(), bytes.size(), 0), nullptr)
        << "thread counts are taken as at least 1";
}

// Whatever model the build linked in (a stand-in or real weights): it is in
// ORT format and gives the frames a second of audio asks for.
TEST (NoteModelLinkedIn, IsAnOrtModelThatRuns)
{
    ASSERT_TRUE (kobu::ort::hasOrtFormatMarker (noteModelData(), noteModelSize()));
    const auto model = makeNoteModel (2);
    ASSERT_NE (model, nullptr);
    // One second of a 440 Hz tone at 22050 Hz. Only the frame count is checked, because the
    // activations depend on which weights are linked in.
    std::vector<float> second (22050);
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = 0.5f * std::sin (2.0f * 3.14159265f * 440.0f * float (i) / 22050.0f);
    const auto r = runOver (*model, second);
    EXPECT_TRUE (r.ok);
    EXPECT_EQ (r.activations.frameCount, 86);
}

// Models are made, run and gone before the environment is shut down, and the
// process then leaves cleanly: nothing of the runtime is left for the exit to
// tear down in the wrong order.
TEST (NoteModelLifetime, AProcessThatShutsTheRuntimeDownExitsCleanly)
{
    // The threadsafe style starts the test program afresh for the child instead of only forking,
    // so the child does not inherit a process in which earlier tests have already used the
    // runtime.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Also executed in the child, which runs this test from its beginning up to the EXPECT_EXIT
    // statement.
    const auto bytes = standIn();
    // The inner braces destroy both models before shutdown is called. The exit code tells what
    // went wrong: 2 for a model that could not be made or run, 3 for a shutdown that failed or
    // left the environment alive. Code 0 is also lost if the process crashes while exiting.
    EXPECT_EXIT (
        {
            {
                auto linkedIn = makeNoteModel (4);
                auto fromBytes = makeNoteModel (bytes.data(), bytes.size(), 1);
                const auto signal = ramp (40000);
                Posteriorgram p;
                const std::atomic<bool> cancel { false };
                if (linkedIn == nullptr || fromBytes == nullptr
                    || ! fromBytes->run (signal.data(), signal.size(), p, cancel)
                    || ! linkedIn->run (signal.data(), signal.size(), p, cancel))
                    std::exit (2);
            }
            std::exit (kobu::ort::shutdown() && ! kobu::ort::environmentAlive() ? 0 : 3);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace
