/*
 * Checks the stem worker's caching, job order, budget, cancelling and failure paths, first with an
 * echo model the tests can hold and watch, then with small ONNX models loaded through the real
 * factory. A test closes `shared.open` to keep the worker inside a segment, waits for `started`,
 * arranges its requests, and opens it again. Each entry in `shared.runs` is the address of a set's
 * cancel flag, which shows whose segment ran. As the worker has its own thread, its progress is
 * polled for with a time limit.
 */
#include "kobu/StemWorker.h"

#include "kobu/Diagnostics.h"
#include "kobu/SampleData.h"
#include "kobu/SegmentSeparator.h"
#include "kobu/listening/Ort.h"

#include "OnnxModelWriter.h"
#include "StemTestModels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
using kobu::SampleData;
using kobu::stems::StemSet;
using kobu::stems::StemWorker;
using namespace std::chrono_literals;

// Makes a stereo sample with the same sine in both channels; `freq` is in radians per frame. Each
// call returns a new object, and the worker looks sets up by sample pointer, so two equal tones
// still get two sets.
std::shared_ptr<const SampleData> toneOf (int frames, float freq = 0.01f)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t) i] = r[(size_t) i] = 0.5f * (float) std::sin (freq * i);
    return std::make_shared<SampleData> ("t", "t.wav", std::move (l), std::move (r), 44100.0f);
}

// Polls `p` every 2 ms until it holds or the limit has passed. The predicate is tried before the
// clock is read, so a condition that already holds returns without sleeping.
template <typename Predicate> bool eventually (Predicate p, std::chrono::milliseconds limit = 60s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (! p())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for (2ms);
    }
    return true;
}

// `shared` belongs to the fixture, so it outlives the worker that a test makes in its own body,
// and the `this` captured by the factory stays valid for as long as that worker's thread can use
// it.
class StemWorkerTest : public ::testing::Test
{
protected:
    kobu::stems::StemModelFactory echoFactory()
    {
        return [this] { return std::make_unique<kobu::test::EchoStemModel> (shared); };
    }
    kobu::test::EchoStemModel::Shared shared;
};

// The second request passes another loop flag on purpose: the lookup compares samples only, so the
// flag of a later request is ignored.
TEST_F (StemWorkerTest, TheSameSampleTwiceGivesTheSameSet)
{
    StemWorker worker (echoFactory());
    auto sample = toneOf (1000);
    const auto a = worker.request (sample, true);
    const auto b = worker.request (sample, false);
    EXPECT_EQ (a, b);
    EXPECT_TRUE (a->loop) << "the first request's loop flag stands";
    EXPECT_NE (worker.request (toneOf (1000), true), a) << "another sample object, another set";
    EXPECT_EQ (worker.request (nullptr, true), nullptr);
    ASSERT_TRUE (eventually ([&] { return a->isComplete(); }));
    EXPECT_EQ (worker.request (sample, true), a) << "a complete set comes back at once";
}

TEST_F (StemWorkerTest, ANormalRequestRunsBeforeAndInterruptsAPrefetch)
{
    shared.open = false;
    StemWorker worker (echoFactory());
    const auto ahead = worker.request (toneOf (700000), false, true); // three segments
    // Without this wait both requests could be queued before the worker looks, and it would take
    // the normal one first.
    ASSERT_TRUE (eventually ([&] { return shared.started.load() == 1; }));
    const auto now = worker.request (toneOf (300000), false);
    shared.open = true;
    ASSERT_TRUE (eventually ([&] { return now->isComplete() && ahead->isComplete(); }));

    std::lock_guard<std::mutex> g (shared.m);
    // 700000 frames make three segments and 300000 make two, so five runs in all. The worker picks
    // anew after each one: the prefetch runs once, the normal set runs twice, then the prefetch
    // resumes with its two remaining segments.
    ASSERT_EQ (shared.runs.size(), 5u);
    EXPECT_EQ (shared.runs[0], &ahead->cancelled);
    EXPECT_EQ (shared.runs[1], &now->cancelled) << "the prefetch gave way after one segment";
    EXPECT_EQ (shared.runs[2], &now->cancelled);
    EXPECT_EQ (shared.runs[3], &ahead->cancelled);
}

TEST_F (StemWorkerTest, APrefetchSetAskedForNormallyJumpsTheQueue)
{
    shared.open = false;
    StemWorker worker (echoFactory());
    // This set only keeps the worker busy, so that the next three requests are all in place before
    // it picks again.
    const auto first = worker.request (toneOf (1000), false);
    ASSERT_TRUE (eventually ([&] { return shared.started.load() == 1; }));
    auto sample = toneOf (1000);
    const auto ahead = worker.request (sample, false, true);
    const auto other = worker.request (toneOf (1000), false);
    // Asking again clears the prefetch flag and renews the stamp. With a counter that starts at 0,
    // a new set uses two counts and a repeat one: `first` gets 2, `ahead` 4, `other` 6, and the
    // repeat lifts `ahead` to 7, past `other`.
    EXPECT_EQ (worker.request (sample, false), ahead);
    EXPECT_FALSE (ahead->prefetch.load());
    shared.open = true;
    ASSERT_TRUE (eventually ([&] { return other->isComplete() && ahead->isComplete(); }));
    std::lock_guard<std::mutex> g (shared.m);
    ASSERT_EQ (shared.runs.size(), 3u);
    EXPECT_EQ (shared.runs[1], &ahead->cancelled) << "the newest normal request goes first";
}

TEST_F (StemWorkerTest, GoingOverBudgetEvictsTheOldestUnheldSetButNeverTheNewOne)
{
    constexpr uint64_t bytes = 1000 * kobu::stems::kStemBytesPerFrame;
    // Room for three and a half sets of 1000 frames, so the first three fit and the fourth forces
    // out exactly one.
    StemWorker worker (echoFactory(), 3 * bytes + bytes / 2);
    // Weak pointers do not add to the use count, so the test can watch the sets without holding
    // them.
    std::weak_ptr<StemSet> oldest, middle;
    {
        auto a = worker.request (toneOf (1000), false);
        ASSERT_TRUE (eventually ([&] { return a->isComplete(); }));
        oldest = a;
    }
    const auto held = worker.request (toneOf (1000), false);
    {
        auto b = worker.request (toneOf (1000), false);
        ASSERT_TRUE (eventually ([&] { return b->isComplete(); }));
        middle = b;
    }
    EXPECT_EQ (worker.bytesInUse(), bytes) << "only the held set counts";
    const auto fresh = worker.request (toneOf (1000), false);
    // Can be checked without polling: `b` is complete, so the worker has long finished with `a`,
    // and the cache entry erased inside request() was its last reference.
    EXPECT_TRUE (oldest.expired()) << "evicted: nothing holds it any more";
    EXPECT_FALSE (middle.expired());
    EXPECT_FALSE (held->cancelled.load());

    // Here the new set alone is over the budget. It is left out of the eviction walk, so it stays
    // and runs to its end.
    StemWorker tiny (echoFactory(), 10);
    const auto big = tiny.request (toneOf (2000), false);
    EXPECT_FALSE (big->cancelled.load()) << "the new set is exempt";
    ASSERT_TRUE (eventually ([&] { return big->isComplete(); }));
}

TEST_F (StemWorkerTest, ASetNobodyHoldsCountsForNothingFromTheMomentItIsComplete)
{
    // The budget the stems router asks of bytesInUse must not see the worker's
    // own references while it is still letting go of a set it just finished;
    // checked without sleeping, so that it can land inside that moment (most
    // runs of the loop catch it where the references outlast the flags).
    StemWorker worker (echoFactory());
    for (int i = 0; i < 25; ++i)
    {
        auto set = worker.request (toneOf (1000), false);
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (! set->isComplete() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_TRUE (set->isComplete());
        set = nullptr;
        // The sum covers the whole cache, so a reference left behind on a set from an earlier
        // round would show up here too.
        ASSERT_EQ (worker.bytesInUse(), 0u) << "set " << i;
    }
}

TEST_F (StemWorkerTest, ReleasingTheLastHolderCancelsAnIncompleteSet)
{
    shared.open = false;
    StemWorker worker (echoFactory());
    auto set = worker.request (toneOf (700000), false);
    ASSERT_TRUE (eventually ([&] { return shared.started.load() == 1; }));
    std::weak_ptr<StemSet> watch = set;
    // release() takes a plain address because a shared pointer kept for the call would itself
    // count as a holder. For the same reason `set` is cleared before the call.
    const StemSet* address = set.get();
    set = nullptr;
    worker.release (address);
    {
        // The strong reference lives only in this block; kept longer, it would stop `watch` from
        // ever expiring below.
        const auto held = watch.lock();
        ASSERT_NE (held, nullptr) << "the worker still holds the set it works on";
        EXPECT_TRUE (held->cancelled.load());
    }
    shared.open = true;
    ASSERT_TRUE (eventually ([&] { return watch.expired(); })) << "the worker drops it after the segment";
    // The set had three segments, and the cancel kept the other two from starting.
    EXPECT_EQ (shared.runCount(), 1u);

    auto done = worker.request (toneOf (1000), false);
    ASSERT_TRUE (eventually ([&] { return done->isComplete(); }));
    std::weak_ptr<StemSet> kept = done;
    address = done.get();
    done = nullptr;
    worker.release (address);
    EXPECT_FALSE (kept.expired()) << "a complete set stays cached";
}

TEST_F (StemWorkerTest, TheDestructorWaitsForTheRunningSegmentOnly)
{
    shared.holdMs = 300;
    // Held by pointer so that the destructor runs at a chosen point, while the first of several
    // segments is under way. `set` is the test's own reference and can still be read after the
    // worker is gone.
    auto worker = std::make_unique<StemWorker> (echoFactory());
    const auto set = worker->request (toneOf (1000000), false);
    ASSERT_TRUE (eventually ([&] { return shared.started.load() == 1; }));
    worker.reset();
    EXPECT_EQ (shared.finished.load(), 1) << "the running segment finished before the destructor returned";
    EXPECT_EQ (shared.started.load(), 1) << "and no other started";
    EXPECT_TRUE (set->cancelled.load());
    EXPECT_FALSE (set->isComplete());
}

TEST_F (StemWorkerTest, WithoutAModelEverySetFails)
{
    // An empty factory is not called, which leaves the model null just as a failing factory would.
    StemWorker worker (kobu::stems::StemModelFactory {});
    const auto set = worker.request (toneOf (1000), false);
    ASSERT_TRUE (eventually ([&] { return set->failed.load(); }));
    EXPECT_EQ (set->readyChunks.load(), 0);
    // The failed set is still in the cache with the same sample, but the lookup skips sets marked
    // as failed, so a new one is made and fails in its turn.
    const auto again = worker.request (set->sample, false);
    EXPECT_NE (again, set) << "a failed set is never returned";
    ASSERT_TRUE (eventually ([&] { return again->failed.load(); }));
    ASSERT_TRUE (eventually ([&] { return worker.phaseNow() == 0; }));
}

TEST_F (StemWorkerTest, MemoryForTheSeparatorRunningOutFailsTheQueueAndALaterRequestRetries)
{
    // The switch is static and acts on the class as a whole, so it is turned off again below,
    // before the retry.
    kobu::stems::SegmentSeparator::failReservationsForTests (true);
    shared.open = false;
    StemWorker worker (echoFactory());
    const auto a = worker.request (toneOf (1000), false);
    const auto b = worker.request (toneOf (1000), false);
    ASSERT_TRUE (eventually ([&] { return a->failed.load() && b->failed.load(); }));
    ASSERT_TRUE (eventually ([&] { return worker.phaseNow() == 0; }));
    EXPECT_EQ (shared.started.load(), 0);
    // Failed sets stay in the cache, and since `a` and `b` still hold them, both count at full
    // size: 2 x 1000 frames.
    EXPECT_EQ (worker.bytesInUse(), 2 * 1000 * kobu::stems::kStemBytesPerFrame)
        << "the sets stay valid for holders";

    kobu::stems::SegmentSeparator::failReservationsForTests (false);
    shared.open = true;
    // The model is already made, but the separator is still null, so this request makes the worker
    // try for its memory again.
    const auto retry = worker.request (a->sample, false);
    EXPECT_NE (retry, a);
    ASSERT_TRUE (eventually ([&] { return retry->isComplete(); }));
    EXPECT_FALSE (retry->failed.load());
}

TEST_F (StemWorkerTest, ACancelEndsOnlyItsOwnJobAndTheJobHandedOverMeanwhileRunsOn)
{
    shared.open = false;
    StemWorker worker (echoFactory());
    auto first = worker.request (toneOf (700000), false);
    ASSERT_TRUE (eventually ([&] { return shared.started.load() == 1; })) << "held in its first segment";
    EXPECT_EQ (worker.phaseNow(), 1);
    // Handed over while the first runs; the first's cancel then ends its
    // segment, and the worker goes from one job to the next.
    auto second = worker.request (toneOf (700000), false);
    const StemSet* address = first.get();
    first = nullptr;
    worker.release (address);
    ASSERT_TRUE (eventually ([&] { return shared.started.load() == 2; })) << "the second job is taken";
    // The phase turns to 2 only when a segment succeeds. The first one was cut short by its
    // cancel, so the second job is still in phase 1.
    EXPECT_EQ (worker.phaseNow(), 1) << "still preparing: no segment has come back";
    EXPECT_FALSE (second->cancelled.load()) << "the first one's cancel did not land on it";
    {
        std::lock_guard<std::mutex> g (shared.m);
        EXPECT_EQ (shared.runs[1], &second->cancelled);
    }

    // A cancel landing on the job while it runs ends it; the next request
    // for its sample makes a new set, which runs to its end.
    const auto sample = second->sample;
    address = second.get();
    second = nullptr;
    worker.release (address);
    // Phase 0 means that the job list is empty, so the cancelled job is out of the way before the
    // model is opened.
    ASSERT_TRUE (eventually ([&] { return worker.phaseNow() == 0; }));
    shared.open = true;
    const auto again = worker.request (sample, false);
    ASSERT_TRUE (eventually ([&] { return again->isComplete(); }));
    EXPECT_FALSE (again->cancelled.load());
    EXPECT_EQ (shared.runCount(), 5u) << "two cut short, then the new set's three segments";
}

TEST_F (StemWorkerTest, ASilentSetIsCompleteWithoutTheModelAndThePhaseIsIdleAgain)
{
    shared.open = false; // a model run would hold the worker: none comes
    StemWorker worker (echoFactory());
    const auto set = worker.request (
        std::make_shared<SampleData> ("s", "s.wav", std::vector<float> (700000), std::vector<float> (700000), 44100.0f),
        false);
    ASSERT_TRUE (eventually ([&] { return set->isComplete(); }));
    EXPECT_EQ (set->readyChunks.load(), set->chunkCount);
    EXPECT_EQ (shared.started.load(), 0);
    // The set is complete before the worker has taken it off the job list and gone round its loop
    // again, so the idle phase has to be waited for.
    ASSERT_TRUE (eventually ([&] { return worker.phaseNow() == 0; }))
        << "preparing only between taking the job and finishing it";
}

// --- through the real model factory -------------------------------------------

namespace fs = std::filesystem;
using kobu::test::OnnxGraph;
using Shape = std::vector<std::int64_t>;
constexpr std::int64_t kSeg = kobu::stems::kStemSegmentFrames;
constexpr std::int64_t kBins = kobu::stems::kStemSpectrumBins;
constexpr std::int64_t kFrames = kobu::stems::kStemSpectrumFrames;

// Source s of both branches is its input spread over the four sources, so
// drums come back as the sample itself (its spectral and time branches add).
std::vector<std::uint8_t> spreadingModel (const Shape& waveIn)
{
    // Reshape adds a source axis of length one and Expand repeats it four times: { 1, 2, kSeg }
    // becomes { 1, 1, 2, kSeg }, then { 1, 4, 2, kSeg }. Only the declared input shape varies; the
    // inner shapes stay fixed, so another input length no longer fits them.
    return OnnxGraph()
        .input ("mix", waveIn)
        .input ("stft", { 1, 4, kBins, kFrames })
        .initializer ("waveShape", { 4 }, Shape { 1, 1, 2, kSeg })
        .initializer ("stftShape", { 5 }, Shape { 1, 1, 4, kBins, kFrames })
        .initializer ("waveAll", { 4 }, Shape { 1, 4, 2, kSeg })
        .initializer ("stftAll", { 5 }, Shape { 1, 4, 4, kBins, kFrames })
        .node ("Reshape", { "mix", "waveShape" }, { "mixOne" })
        .node ("Expand", { "mixOne", "waveAll" }, { "time" })
        .node ("Reshape", { "stft", "stftShape" }, { "stftOne" })
        .node ("Expand", { "stftOne", "stftAll" }, { "freq" })
        .output ("time", { 1, 4, 2, kSeg })
        .output ("freq", { 1, 4, 4, kBins, kFrames })
        .modelBytes();
}

// Converts the ONNX bytes to a file in ORT format under the directory named by KOBU_TEST_HOME,
// which must be set, and returns its path for the factory.
std::string writeModel (const std::string& name, const std::vector<std::uint8_t>& onnx)
{
    const auto path = (fs::path (std::getenv ("KOBU_TEST_HOME")) / name).string();
    kobu::ort::saveOrtFormat (onnx.data(), onnx.size(), path);
    return path;
}

// Counts lines rather than hits: a line that has the text twice adds one.
int linesWith (const juce::String& text, const juce::String& what)
{
    int n = 0;
    for (const auto& line : juce::StringArray::fromLines (text))
        n += line.contains (what) ? 1 : 0;
    return n;
}

TEST (StemWorkerModel, ATinyModelOfTheRightShapesCompletesASet)
{
    const auto path = writeModel ("spreading.ort", spreadingModel ({ 1, 2, kSeg }));
    StemWorker worker (kobu::stems::makeOnnxStemFactory (path, 1));
    auto sample = toneOf (300000, 0.003f);
    const auto set = worker.request (sample, false);
    // Waiting for failure as well ends the wait early when the model is refused, instead of using
    // up the limit.
    ASSERT_TRUE (eventually ([&] { return set->isComplete() || set->failed.load(); }, 120s));
    ASSERT_FALSE (set->failed.load());
    // Drums = the time branch (the sample) + the spectral branch (the sample
    // again), both around the sample's mean, which the job adds back once.
    double mean = 0.0;
    for (const float v : sample->left)
        mean += v;
    mean /= (double) sample->left.size();
    // Each branch gives x - mean, and the mean is added back once: 2(x - mean) + mean = 2x - mean.
    // With x = 0.4 and a mean of 0.1 that is 0.3 + 0.3 + 0.1 = 0.7. The three points lie near the
    // start, the middle and the end.
    for (int i : { 20000, 150000, 280000 })
        EXPECT_NEAR (set->stem (0, 0)[i], 2.0 * sample->left[(size_t) i] - mean, 2e-3) << i;
}

TEST (StemWorkerModel, AModelOfTheWrongShapeFailsTheSetAndSaysSoOnce)
{
    const auto path = writeModel ("short.ort", spreadingModel ({ 1, 2, kSeg - 1 }));
    // The diagnostics may already hold this line from another worker, so the test compares counts
    // from before and after.
    const int before = linesWith (kobu::readDiagnostics(), "stems: separation is unavailable");
    StemWorker worker (kobu::stems::makeOnnxStemFactory (path, 1));
    const auto a = worker.request (toneOf (1000), false);
    ASSERT_TRUE (eventually ([&] { return a->failed.load(); }));
    // Asked for only after the first set failed, so it meets a worker that has already tried its
    // factory. It fails without a second attempt and without a second line.
    const auto b = worker.request (toneOf (1000), false);
    ASSERT_TRUE (eventually ([&] { return b->failed.load(); }));
    EXPECT_EQ (linesWith (kobu::readDiagnostics(), "stems: separation is unavailable"), before + 1);
}
} // namespace
