/*
 * Turns a mono signal into a pitch and a confidence for each 10 ms step. trackPitchCrepe cuts and
 * normalises overlapping frames, hands them in batches to a CrepeModel and decodes the logits that
 * come back. OrtCrepeModel runs such a batch through an ONNX Runtime session and is what the
 * factories build. A cancelled or failed batch empties the whole track, so callers never see part
 * of one.
 */
#include "kobu/listening/CrepeModel.h"

#include "kobu/listening/Ort.h"

#include "ModelSession.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace kobu::harmony
{
namespace
{
const std::string kInputName = "frames";
const std::vector<std::string> kOutputNames { "logits" };
// Bins on each side of the strongest one that its pitch is averaged over.
constexpr int kAveragedBins = 4;

class OrtCrepeModel final : public CrepeModel
{
public:
    OrtCrepeModel (const void* bytes, std::size_t size, int threads)
        : session (bytes, size, modelSessionSettings (threads))
    {
    }

    bool run (const float* frames, int count, float* logits, const std::atomic<bool>& cancel) override
    {
        // The count is tested before it is turned into a size, where a negative one would become
        // huge. The flag is read only here, so a batch that has begun runs to its end.
        if (count <= 0 || cancel.load() || frames == nullptr || logits == nullptr)
            return false;
        try
        {
            const auto outputs = session.run (
                { { kInputName, frames, { count, std::int64_t (kCrepeFrameSamples) } } }, kOutputNames);
            // The logits are copied by a fixed count: an output shaped
            // otherwise is refused, not read past.
            const std::size_t wanted = std::size_t (count) * kCrepeBins;
            if (outputs.size() != 1 || outputs[0].shape != std::vector<std::int64_t> { count, kCrepeBins }
                || outputs[0].values.size() != wanted)
                return false;
            std::copy (outputs[0].values.begin(), outputs[0].values.end(), logits);
        }
        catch (const ort::Exception&)
        {
            return false;
        }
        return true;
    }

private:
    ort::Session session;
};

// Frame j: the 1024 samples centred on 160 j, zero outside the signal, less
// their mean and over their population deviation.
void normalisedFrame (const std::vector<float>& mono, int j, float* out)
{
    // Widened before multiplying, so a late frame cannot overflow int. Frame 5 starts at 160 * 5 -
    // 512 = 288, frame 0 at -512.
    const std::int64_t first = std::int64_t (kCrepeHop) * j - kCrepeFrameSamples / 2;
    double sum = 0.0;
    for (int t = 0; t < kCrepeFrameSamples; ++t)
    {
        const auto s = first + t;
        out[t] = s >= 0 && s < std::int64_t (mono.size()) ? mono[std::size_t (s)] : 0.0f;
        sum += out[t];
    }
    const double mean = sum / kCrepeFrameSamples;
    double squares = 0.0;
    for (int t = 0; t < kCrepeFrameSamples; ++t)
        squares += (out[t] - mean) * (out[t] - mean);
    // The floor keeps a silent frame from dividing by zero: it comes out as zeros.
    const double deviation = std::max (std::sqrt (squares / kCrepeFrameSamples), 1e-8);
    for (int t = 0; t < kCrepeFrameSamples; ++t)
        out[t] = static_cast<float> ((out[t] - mean) / deviation);
}

double binCents (int bin) { return kCrepeBinZeroCents + 20.0 * bin; }

// Sigmoid of a frame's logits, then the pitch around the strongest bin.
void decodeFrame (const float* logits, float& hz, float& confidence)
{
    float activations[kCrepeBins];
    int peak = 0;
    for (int b = 0; b < kCrepeBins; ++b)
    {
        // A very negative logit gives 1 / infinity = 0, and the strict comparison leaves a tie
        // with the lower bin.
        activations[b] = 1.0f / (std::exp (-logits[b]) + 1.0f);
        if (activations[b] > activations[peak])
            peak = b;
    }
    double weighted = 0.0, total = 0.0;
    // The window is cut at the ends of the range: peak 2 averages bins 0 to 6, peak 358 bins 354
    // to 359.
    for (int b = std::max (peak - kAveragedBins, 0); b <= std::min (peak + kAveragedBins, kCrepeBins - 1);
         ++b)
    {
        weighted += activations[b] * binCents (b);
        total += activations[b];
    }
    // The average is taken in cents above 10 Hz, where 1200 cents double the frequency. If the
    // activations are all zero there is nothing to average and the pitch is 0 Hz.
    hz = total > 0.0 ? static_cast<float> (10.0 * std::pow (2.0, weighted / total / 1200.0)) : 0.0f;
    confidence = activations[peak];
}
} // namespace

std::unique_ptr<CrepeModel> makeCrepeModelFromBytes (const void* modelBytes, std::size_t size, int threads)
{
    return makeModelFromBytes<CrepeModel, OrtCrepeModel> (modelBytes, size, threads);
}

std::unique_ptr<CrepeModel> makeCrepeModel (int threads)
{
    if (crepeModelIsStandIn())
        return nullptr;
    return makeCrepeModelFromBytes (crepeModelData(), crepeModelSize(), threads);
}

PitchTrack trackPitchCrepe (
    const std::vector<float>& mono, CrepeModel& model, const std::atomic<bool>& cancel)
{
    // Whole hops, held between 1 and the int range: 319 samples give 1 frame, 320 give 2, and an
    // empty signal still gives 1.
    const int frames = static_cast<int> (
        std::max<std::size_t> (1, std::min<std::size_t> (mono.size() / kCrepeHop, std::size_t (std::numeric_limits<int>::max()))));
    // 160 samples last 0.01 s at 16 kHz, so mono has to come in at that rate.
    PitchTrack track { 0.01, 0.0, std::vector<float> (std::size_t (frames)),
        std::vector<float> (std::size_t (frames)) };

    const int batchFrames = std::min (kCrepeBatch, frames);
    std::vector<float> input (std::size_t (batchFrames) * kCrepeFrameSamples);
    std::vector<float> logits (std::size_t (batchFrames) * kCrepeBins);
    for (int b = 0; b < frames; b += kCrepeBatch)
    {
        // Set while the last batch runs, the flag comes too late and the full track is returned.
        if (cancel.load())
            return {};
        const int size = std::min (kCrepeBatch, frames - b);
        for (int j = 0; j < size; ++j)
            normalisedFrame (mono, b + j, input.data() + std::size_t (j) * kCrepeFrameSamples);
        if (! model.run (input.data(), size, logits.data(), cancel))
            return {};
        for (int j = 0; j < size; ++j)
            decodeFrame (logits.data() + std::size_t (j) * kCrepeBins, track.hz[std::size_t (b + j)],
                track.confidence[std::size_t (b + j)]);
    }
    return track;
}
} // namespace kobu::harmony
