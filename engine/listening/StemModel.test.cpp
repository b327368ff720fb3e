#include "kobu/listening/StemModel.h"

#include "kobu/listening/Ort.h"

#include "HeapInUse.h"
#include "OnnxModelWriter.h"
#include "StandInModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;
using namespace kobu::stems;
using kobu::test::OnnxGraph;
using Shape = std::vector<std::int64_t>;

constexpr std::size_t kWaveformIn = 2 * kStemSegmentFrames;
constexpr std::size_t kSpectrumIn = 4 * kStemSpectrumBins * kStemSpectrumFrames;
constexpr std::size_t kSpectrumOut = kStemSources * kSpectrumIn;
constexpr std::size_t kWaveformOut = kStemSources * kWaveformIn;

const Shape kWaveIn { 1, 2, kStemSegmentFrames };
const Shape kSpecIn { 1, 4, kStemSpectrumBins, kStemSpectrumFrames };
// The 4 after the batch dimension is the source count; the model accepts these output shapes only
// while it equals kStemSources.
const Shape kSpecOut { 1, 4, 4, kStemSpectrumBins, kStemSpectrumFrames };
const Shape kWaveOut { 1, 4, 2, kStemSegmentFrames };

// KOBU_TEST_HOME must be set: getenv gives null otherwise, and a path cannot be built from null.
fs::path scratch (const std::string& name) { return fs::path (std::getenv ("KOBU_TEST_HOME")) / name; }

// Replaces a file already there. The stream closes on return, so the factory can read the bytes
// straight after.
void writeFile (const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
}

std::vector<std::uint8_t> separatingStandIn()
{
    return kobu::test::stemModelStandIn (kStemSegmentFrames, kStemSpectrumBins, kStemSpectrumFrames);
}

// A model that only declares tensors of the given shapes; each output is the
// mean of the waveform spread over the output's shape. An output shape with an
// open dimension takes its shape from an extra input. No waveform output when
// waveOut is empty.
std::vector<std::uint8_t> declaringStandIn (const Shape& waveIn, const Shape& specIn, const Shape& specOut,
                                            const Shape& waveOut)
{
    OnnxGraph g;
    // With no axes named, ReduceMean folds the whole waveform into one value. The spectrum is only
    // declared, and no node reads it.
    g.input ("wave", waveIn).input ("spec", specIn).node ("ReduceMean", { "wave" }, { "level" });
    // Expand takes its target shape as an int64 tensor, either stored in the graph or, for an open
    // shape, fed as an input. That extra input is not float, so the model's search by type and
    // shape passes over it.
    const auto spread = [&g] (const std::string& name, const Shape& shape) {
        const bool open = std::find_if (shape.begin(), shape.end(), [] (auto d) { return d < 0; }) != shape.end();
        if (open)
            g.input (name + "Shape", { static_cast<std::int64_t> (shape.size()) }, OnnxGraph::Type::int64);
        else
            g.initializer (name + "Shape", { static_cast<std::int64_t> (shape.size()) }, shape);
        g.node ("Expand", { "level", name + "Shape" }, { name }).output (name, shape);
    };
    spread ("specOut", specOut);
    if (! waveOut.empty())
        spread ("waveOut", waveOut);
    return g.modelBytes();
}

TEST (StemFactory, MakesNoModelWithoutAUsableFile)
{
    const auto empty = scratch ("empty.ort");
    writeFile (empty, {});
    const auto garbage = scratch ("garbage.ort");
    writeFile (garbage, { 'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'd', 'e', 'l' });
    const auto folder = scratch ("folder.ort");
    fs::create_directories (folder);

    // These stop at different stages: the empty path before any file is opened, the empty file on
    // its size, and the eleven bytes of text only when a session is made from them.
    const std::pair<const char*, std::string> cases[] {
        { "empty path", "" },
        { "missing file", scratch ("missing.ort").string() },
        { "empty file", empty.string() },
        { "not a model", garbage.string() },
        { "a folder", folder.string() },
    };
    for (const auto& [what, path] : cases)
    {
        SCOPED_TRACE (what);
        const auto factory = makeOnnxStemFactory (path, 4);
        ASSERT_TRUE (factory);
        EXPECT_EQ (factory(), nullptr);
    }
}

TEST (StemFactory, RefusesModelsWhoseTensorsDifferInShape)
{
    struct Case
    {
        const char* what;
        Shape waveIn, specIn, specOut, waveOut;
        bool accepted;
    };
    // The first row proves that such a graph can be accepted at all; each later row changes one
    // tensor, so a refusal comes from that tensor.
    const Case cases[] {
        { "all four as expected", kWaveIn, kSpecIn, kSpecOut, kWaveOut, true },
        { "waveform one sample short", { 1, 2, kStemSegmentFrames - 1 }, kSpecIn, kSpecOut, kWaveOut, false },
        { "mono waveform", { 1, 1, kStemSegmentFrames }, kSpecIn, kSpecOut, kWaveOut, false },
        { "waveform of open length", { 1, 2, -1 }, kSpecIn, kSpecOut, kWaveOut, false },
        { "spectrum one frame short", kWaveIn, { 1, 4, kStemSpectrumBins, kStemSpectrumFrames - 1 }, kSpecOut,
          kWaveOut, false },
        { "spectrum without batch", kWaveIn, { 4, kStemSpectrumBins, kStemSpectrumFrames }, kSpecOut, kWaveOut,
          false },
        { "three sources out", kWaveIn, kSpecIn, { 1, 3, 4, kStemSpectrumBins, kStemSpectrumFrames }, kWaveOut,
          false },
        { "waveform out of open length", kWaveIn, kSpecIn, kSpecOut, { 1, 4, 2, -1 }, false },
        { "no waveform out", kWaveIn, kSpecIn, kSpecOut, {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto bytes = declaringStandIn (c.waveIn, c.specIn, c.specOut, c.waveOut);
        // The runtime takes every one of them: only the shapes can be refused.
        EXPECT_NO_THROW (kobu::ort::Session (bytes.data(), bytes.size()));
        const auto path = scratch ("shapes.onnx");
        writeFile (path, bytes);
        const auto model = makeOnnxStemFactory (path.string(), 1)();
        EXPECT_EQ (model != nullptr, c.accepted);
    }
}

TEST (StemFactory, ReadsTheFileOnEveryCallNotWhenMade)
{
    const auto path = scratch ("htdemucs.ort");
    const auto factory = makeOnnxStemFactory (path.string(), 1);
    EXPECT_EQ (factory(), nullptr);

    writeFile (path, declaringStandIn (kWaveIn, kSpecIn, kSpecOut, kWaveOut));
    // Each call reads the file again and builds its own session, so two distinct models come back.
    auto first = factory();
    auto second = factory();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (first, second);

    // The model holds the bytes in memory and its session reads from them, so the file can go.
    fs::remove (path);
    EXPECT_EQ (factory(), nullptr);
    EXPECT_STREQ (first->kind(), "onnx-cpu-fp32") << "a model made before lives on without its file";
}

class StemModelRun : public ::testing::Test
{
protected:
    static std::string path() { return scratch ("separating.ort").string(); }

    static void SetUpTestSuite()
    {
        const auto onnx = separatingStandIn();
        kobu::ort::saveOrtFormat (onnx.data(), onnx.size(), path());
    }

    void SetUp() override
    {
        for (std::size_t i = 0; i < waveform.size(); ++i)
            waveform[i] = static_cast<float> (i % 1000) * 0.001f - 0.5f;
        for (std::size_t i = 0; i < spectrum.size(); ++i)
            spectrum[i] = static_cast<float> (i % 777) * 0.01f;
    }

    std::vector<float> waveform = std::vector<float> (kWaveformIn);
    std::vector<float> spectrum = std::vector<float> (kSpectrumIn);
    // -1 marks untouched memory: the expected outputs never go below -0.5.
    std::vector<float> spectrumOut = std::vector<float> (kSpectrumOut, -1.0f);
    std::vector<float> waveformOut = std::vector<float> (kWaveformOut, -1.0f);
};

TEST_F (StemModelRun, SeparatesIntoTheCallersBuffers)
{
    const auto model = makeOnnxStemFactory (path(), 2)();
    ASSERT_NE (model, nullptr);
    EXPECT_STREQ (model->kind(), "onnx-cpu-fp32");

    StemModelInput in { waveform.data(), spectrum.data() };
    StemModelOutput out { spectrumOut.data(), waveformOut.data() };
    const std::atomic<bool> cancel { false };
    ASSERT_TRUE (model->run (in, out, cancel));

    std::size_t wrong = 0;
    for (std::size_t s = 0; s < kStemSources; ++s)
    {
        // Sources lie one after another: block 2 starts at 2 × kSpectrumIn and holds the spectrum
        // plus 2; in the waveform buffer, block 2 holds the waveform plus 20.
        for (std::size_t i = 0; i < kSpectrumIn; ++i)
            wrong += spectrumOut[s * kSpectrumIn + i] != spectrum[i] + static_cast<float> (s);
        for (std::size_t i = 0; i < kWaveformIn; ++i)
            wrong += waveformOut[s * kWaveformIn + i] != waveform[i] + 10.0f * static_cast<float> (s);
    }
    EXPECT_EQ (wrong, 0u);
}

// The whole life of a model as the stem worker lives it: made from the file,
// one separation, dropped. Each life gives back what it took: the file's
// bytes, the session and what the run used. The runtime itself keeps about
// 7 KB of bookkeeping per session made, for the life of the process; a
// session left behind holds some 60 KB more.
TEST_F (StemModelRun, AModelMadeRunAndDroppedGivesBackWhatItTook)
{
    const auto factory = makeOnnxStemFactory (path(), 2);
    StemModelInput in { waveform.data(), spectrum.data() };
    StemModelOutput out { spectrumOut.data(), waveformOut.data() };
    const std::atomic<bool> cancel { false };
    int separated = 0, failed = 0;
    const auto life = [&] {
        // The model lives only for this if and else, so it is gone by the time life returns and
        // the heap can be compared.
        if (auto model = factory(); model != nullptr && model->run (in, out, cancel))
            ++separated;
        else
            ++failed;
    };
    constexpr int kLives = 8;
    const auto growth = kobu::test::heapGrowth (life, kLives, 2);
    EXPECT_GE (separated, kLives + 2);
    EXPECT_EQ (failed, 0);
    // Eight lives may grow the heap by 160000 bytes: the runtime's 7 KB each comes to about 56 KB
    // and fits, while a session left behind in every life would not.
    EXPECT_LT (growth, kLives * 20'000u);
}

TEST_F (StemModelRun, TheLeanMemoryOptionsSeparateExactlyAsWithout)
{
    std::ifstream file (path(), std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char> (file), {} };
    ASSERT_FALSE (bytes.empty());
    // Each call makes its own session over the same bytes, and the two differ only in the memory
    // options that the stem model switches on.
    const auto separate = [&] (bool lean) {
        kobu::ort::SessionSettings settings;
        settings.disableCpuMemArena = lean;
        settings.disableMemPattern = lean;
        kobu::ort::Session session (bytes.data(), bytes.size(), settings);
        return session.run ({ { "mix", waveform.data(), kWaveIn }, { "stft", spectrum.data(), kSpecIn } },
                            { "time", "freq" });
    };
    const auto lean = separate (true), plain = separate (false);
    ASSERT_EQ (lean.size(), 2u);
    ASSERT_EQ (plain.size(), 2u);
    // The outputs follow the order of the names asked for, so index 0 is the waveform.
    EXPECT_EQ (lean[0].values.size(), kWaveformOut);
    EXPECT_TRUE (lean[0].values == plain[0].values);
    EXPECT_TRUE (lean[1].values == plain[1].values);
}

TEST_F (StemModelRun, ACancelDuringARunLetsItFinishAndReportsIt)
{
    const auto model = makeOnnxStemFactory (path(), 1)();
    ASSERT_NE (model, nullptr);
    StemModelInput in { waveform.data(), spectrum.data() };
    StemModelOutput out { spectrumOut.data(), waveformOut.data() };
    const std::atomic<bool> none { false };
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (model->run (in, out, none));
    const auto took = std::chrono::steady_clock::now() - started;

    // The cancel comes an eighth of a run in. On a busy machine it can come
    // before the run starts (an early cancel: nothing runs) or after it ended
    // (the run was whole and says so): either way the try is made again, the
    // cancel moved to where the last one missed.
    bool seen = false;
    auto delay = took / 8;
    for (int attempt = 0; attempt < 40 && ! seen; ++attempt)
    {
        // Clearing is needed on every attempt: results of an earlier run would otherwise pass as
        // filled.
        std::fill (spectrumOut.begin(), spectrumOut.end(), -1.0f);
        std::fill (waveformOut.begin(), waveformOut.end(), -1.0f);
        std::atomic<bool> cancel { false };
        // The thread reads delay and cancel by reference, so it must be joined before delay is
        // changed or cancel goes out of scope.
        std::thread canceller ([&] {
            std::this_thread::sleep_for (delay);
            cancel.store (true);
        });
        const bool ran = model->run (in, out, cancel);
        canceller.join();
        // Checks one value at each end: the last waveform value belongs to source 3, hence 3 × 10,
        // and the first spectrum value to source 0, which adds nothing.
        const bool filled = waveformOut.back() == waveform.back() + 30.0f && spectrumOut.front() == spectrum.front();
        // Full buffers with a result of false can only come from a cancel raised after the run had
        // begun.
        seen = ! ran && filled;
        if (ran)
            delay /= 2; // the cancel came after the run
        else if (! filled)
            delay += took / 8; // it came before
    }
    EXPECT_TRUE (seen) << "a run cancelled while under way completes into the buffers and reports the cancel";
}

TEST_F (StemModelRun, RefusesMissingBuffersAndAnEarlyCancel)
{
    const auto model = makeOnnxStemFactory (path(), 1)();
    ASSERT_NE (model, nullptr);

    struct Case
    {
        const char* what;
        StemModelInput in;
        StemModelOutput out;
        bool cancelled;
    };
    // One thing is wrong in each row, so each check at the top of run is reached by itself.
    const Case cases[] {
        { "no waveform", { nullptr, spectrum.data() }, { spectrumOut.data(), waveformOut.data() }, false },
        { "no spectrum", { waveform.data(), nullptr }, { spectrumOut.data(), waveformOut.data() }, false },
        { "no spectrum out", { waveform.data(), spectrum.data() }, { nullptr, waveformOut.data() }, false },
        { "no waveform out", { waveform.data(), spectrum.data() }, { spectrumOut.data(), nullptr }, false },
        { "cancelled before", { waveform.data(), spectrum.data() }, { spectrumOut.data(), waveformOut.data() }, true },
    };
    // Copied because run takes the output by non-const reference and the cases are const.
    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        const std::atomic<bool> cancel { c.cancelled };
        EXPECT_FALSE (model->run (c.in, c.out, cancel));
        // Nothing ran: the outputs still hold what the test put there.
        EXPECT_EQ (spectrumOut.front(), -1.0f);
        EXPECT_EQ (waveformOut.back(), -1.0f);
    }
}
} // namespace
