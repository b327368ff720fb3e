/*
 * Mixes a sample's two channels into one signal and resamples it, to 22050 Hz for the note model
 * or 16000 Hz for the pitch trackers.
 */
#include "kobu/listening/Mono.h"

#include "kobu/dsp/ResampleSpan.h"

#include <algorithm>

namespace kobu::harmony
{
namespace
{
std::vector<float> monoAt (const SampleData& sample, double rate)
{
    // A negative count would turn into a huge size in the cast.
    const auto frames = static_cast<std::size_t> (std::max<int32_t> (0, sample.frames));
    std::vector<float> mono (frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        const float a = i < sample.left.size() ? sample.left[i] : 0.0f;
        // A missing right value repeats the left, so a one-channel sample keeps its level: 0.5 *
        // (1 + 1) = 1.
        const float b = i < sample.right.size() ? sample.right[i] : a;
        mono[i] = 0.5f * (a + b);
    }
    return resampleBuffer (mono.data(), mono.size(), static_cast<double> (sample.sampleRate), rate);
}
} // namespace

std::vector<float> monoAt22050 (const SampleData& sample) { return monoAt (sample, 22050.0); }

std::vector<float> monoAt16000 (const SampleData& sample) { return monoAt (sample, 16000.0); }
} // namespace kobu::harmony
