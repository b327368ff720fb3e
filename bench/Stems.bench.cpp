// One model segment through the separator's front end: STFT, normalisation,
// inverse STFT of all four sources and the overlap-add, around a model that
// does nothing (so the figure is the separator's own cost per segment). And
// one run of a stand-in of the stem model's real tensors through the runtime,
// with and without the lean memory options, with the heap it holds.

#include "kobu/SegmentSeparator.h"
#include "kobu/listening/Ort.h"
#include "kobu/listening/StemModel.h"

#include "StandInModels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <vector>

namespace
{
// Reports success and leaves the output as it found it, so the time measured below contains no
// inference.
class NullModel : public kobu::stems::StemModel
{
public:
    bool run (
        const kobu::stems::StemModelInput&, kobu::stems::StemModelOutput&, const std::atomic<bool>&) override
    {
        return true;
    }
    const char* kind() const noexcept override { return "null"; }
};

void BM_SeparatorSegment (benchmark::State& state)
{
    using kobu::stems::SegmentSeparator;
    SegmentSeparator separator;
    NullModel model;
    std::atomic<bool> cancel { false };
    // Both buffers are allocated before the loop, so their cost stays out of the figure. The
    // output has room for four sources, each kWaveSize floats long.
    std::vector<float> input (SegmentSeparator::kWaveSize), output (4 * SegmentSeparator::kWaveSize);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float) std::sin (0.01 * (double) i);
    for (auto _ : state)
    {
        // The returned value is kept alive here, and the clobber below makes the writes into
        // output count as observed, so the compiler cannot drop the work.
        benchmark::DoNotOptimize (separator.separate (model, input.data(), output.data(), cancel));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * SegmentSeparator::kSegment);
}
BENCHMARK (BM_SeparatorSegment)->Unit (benchmark::kMillisecond);

void BM_SeparatorSetUp (benchmark::State& state)
{
    for (auto _ : state)
    {
        // Construction and destruction both fall inside the timed loop. Reading the envelope
        // pointer keeps the otherwise unused object from being optimised away.
        kobu::stems::SegmentSeparator separator;
        benchmark::DoNotOptimize (separator.envelopeData());
    }
}
BENCHMARK (BM_SeparatorSetUp)->Unit (benchmark::kMillisecond);

double heapMegabytes()
{
    // uordblks counts bytes in use inside the malloc arenas, and hblkhd counts blocks that malloc
    // mapped directly. Large tensors usually land in the second, so either number alone would miss
    // memory. The figure covers the whole process.
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / 1e6;
}

/** Arg 1: the session disables the CPU arena and the memory pattern. */
void BM_StemModelRun (benchmark::State& state)
{
    using namespace kobu::stems;
    namespace ort = kobu::ort;
    const auto onnx = kobu::test::stemModelStandIn (kStemSegmentFrames, kStemSpectrumBins, kStemSpectrumFrames);
    const auto path = std::filesystem::temp_directory_path() / "kobu-bench-stems.ort";
    ort::saveOrtFormat (onnx.data(), onnx.size(), path.string());
    std::ifstream file (path, std::ios::binary);
    // These bytes must outlive the session, which reads the model and its initializers in place
    // under the two config entries below.
    const std::vector<char> bytes { std::istreambuf_iterator<char> (file), {} };
    std::filesystem::remove (path);

    const std::size_t waveIn = 2 * kStemSegmentFrames, specIn = 4 * kStemSpectrumBins * kStemSpectrumFrames;
    std::vector<float> waveform (waveIn, 0.25f), spectrum (specIn, 0.5f);
    std::vector<float> waveOut (kStemSources * waveIn), specOut (kStemSources * specIn);
    // Four bytes per float, in units of 1e6 bytes.
    const double buffers = (double) (waveform.size() + spectrum.size() + waveOut.size() + specOut.size()) * 4 / 1e6;

    ort::SessionSettings settings;
    settings.intraOpThreads = 4;
    settings.disableCpuMemArena = state.range (0) != 0;
    settings.disableMemPattern = state.range (0) != 0;
    settings.configEntries = { { "session.use_ort_model_bytes_directly", "1" },
                               { "session.use_ort_model_bytes_for_initializers", "1" } };
    // Taken after the model bytes and the tensors are allocated, so held_MB leaves them out; they
    // are reported as model_MB and buffers_MB.
    const double before = heapMegabytes();
    double peak = 0.0;
    {
        ort::Session session (bytes.data(), bytes.size(), settings);
        // Each shape must multiply out to its vector's size: 1 * 2 * kStemSegmentFrames is waveIn.
        const std::vector<ort::FloatInput> inputs { { "mix", waveform.data(), { 1, 2, kStemSegmentFrames } },
                                                    { "stft", spectrum.data(),
                                                      { 1, 4, kStemSpectrumBins, kStemSpectrumFrames } } };
        const std::vector<ort::FloatOutput> outputs {
            { "time", waveOut.data(), { 1, kStemSources, 2, kStemSegmentFrames } },
            { "freq", specOut.data(), { 1, kStemSources, 4, kStemSpectrumBins, kStemSpectrumFrames } } };
        for (auto _ : state)
        {
            session.runInto (inputs, outputs);
            // Sampled after each run while the session is alive, so this is the most held between
            // runs, not a spike within one.
            peak = std::max (peak, heapMegabytes() - before);
            benchmark::ClobberMemory();
        }
    }
    state.counters["held_MB"] = peak;
    state.counters["model_MB"] = (double) bytes.size() / 1e6;
    state.counters["buffers_MB"] = buffers;
}
BENCHMARK (BM_StemModelRun)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
