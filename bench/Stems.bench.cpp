// One model segment through the separator's front end: STFT, normalisation,
// inverse STFT of all four sources and the overlap-add, around a model that
// does nothing (so the figure is the separator's own cost per segment).

#include "kobu/SegmentSeparator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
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
    std::vector<float> input (SegmentSeparator::kWaveSize), output (4 * SegmentSeparator::kWaveSize);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float) std::sin (0.01 * (double) i);
    for (auto _ : state)
    {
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
        kobu::stems::SegmentSeparator separator;
        benchmark::DoNotOptimize (separator.envelopeData());
    }
}
BENCHMARK (BM_SeparatorSetUp)->Unit (benchmark::kMillisecond);
} // namespace
