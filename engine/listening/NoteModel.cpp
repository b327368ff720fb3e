/*
 * Runs a note model over a mono signal in overlapping windows of fixed size and joins the middle
 * frames of each into one Posteriorgram. The signal's length settles the work up front:
 * noteModelWindows says how many windows to run and noteModelFrames how many frames to keep. Each
 * pass refills one window buffer, has the session write three output buffers and appends their
 * rows until the wanted count is reached. A runtime exception during a pass turns into false with
 * an empty record.
 */
#include "kobu/listening/NoteModel.h"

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
using Shape = std::vector<std::int64_t>;

const std::string kInputName = "serving_default_input_2:0";
// Asked for, and read back, in this order: note, onset, contour.
const std::vector<std::string> kOutputNames { "StatefulPartitionedCall:1", "StatefulPartitionedCall:2",
    "StatefulPartitionedCall:0" };
const Shape kInputShape { 1, std::int64_t (kNoteWindow), 1 };
const Shape kKeysShape { 1, std::int64_t (kNoteWindowFrames), std::int64_t (kNoteKeys) };
const Shape kContourShape { 1, std::int64_t (kNoteWindowFrames), std::int64_t (kNoteContourBins) };

// Frames per sample of 22050 Hz audio, as the model's own frame count is
// figured: 86 per second, not the true 22050 / 256.
constexpr double kFramesPerSample = 0.0039002267573696146;

std::size_t elementsOf (const Shape& shape)
{
    std::size_t count = 1;
    for (const auto d : shape)
        count *= static_cast<std::size_t> (d);
    return count;
}

void appendFrame (
    std::vector<float>& to, const std::vector<float>& window, std::size_t frame, std::size_t width)
{
    const auto first = window.begin() + static_cast<std::ptrdiff_t> (frame * width);
    to.insert (to.end(), first, first + static_cast<std::ptrdiff_t> (width));
}

class OrtNoteModel final : public NoteModel
{
public:
    OrtNoteModel (const void* bytes, std::size_t size, int threads)
        : session (bytes, size, modelSessionSettings (threads))
    {
    }

    bool run (const float* mono, std::size_t count, Posteriorgram& activations,
        const std::atomic<bool>& cancel) override
    {
        // Cleared before any return, because callers may hand in a used record and the append loop
        // below counts up from a frameCount of 0.
        activations = {};
        if (mono == nullptr && count > 0)
            return false;

        const auto wanted = static_cast<std::size_t> (noteModelFrames (count));
        activations.noteActivations.reserve (wanted * kNoteKeys);
        activations.onsetActivations.reserve (wanted * kNoteKeys);
        activations.contourActivations.reserve (wanted * kNoteContourBins);

        std::vector<float> window (kNoteWindow);
        // Sized from the same shapes that are passed to runInto, so buffer and shape agree. They
        // are allocated once and overwritten by each window.
        std::vector<float> outputs[3] { std::vector<float> (elementsOf (kKeysShape)),
            std::vector<float> (elementsOf (kKeysShape)), std::vector<float> (elementsOf (kContourShape)) };
        const auto windows = noteModelWindows (count);
        try
        {
            for (std::size_t w = 0; w < windows; ++w)
            {
                // Looked at once per window, before it is filled, so a flag set beforehand means
                // the session is never run.
                if (cancel.load())
                    return false;
                fillWindow (window, mono, count, w * kNoteHop);

                // Each run writes into the same buffers, shaped as the frames
                // are read below: the runtime refuses a model whose outputs
                // are shaped otherwise rather than write past them.
                session.runInto ({ { kInputName, window.data(), kInputShape } },
                    { { kOutputNames[0], outputs[0].data(), kKeysShape },
                        { kOutputNames[1], outputs[1].data(), kKeysShape },
                        { kOutputNames[2], outputs[2].data(), kContourShape } });

                // Frames at both edges of a window are dropped, and the last window is cut off at
                // the wanted count. 80000 samples want 312 frames, taken as 142, 142 and 28 from
                // three windows.
                for (std::size_t f = kNoteFirstKeptFrame; f < kNoteFirstKeptFrame + kNoteKeptFrames
                     && std::size_t (activations.frameCount) < wanted;
                     ++f)
                {
                    appendFrame (activations.noteActivations, outputs[0], f, kNoteKeys);
                    appendFrame (activations.onsetActivations, outputs[1], f, kNoteKeys);
                    appendFrame (activations.contourActivations, outputs[2], f, kNoteContourBins);
                    ++activations.frameCount;
                }
            }
        }
        catch (const ort::Exception&)
        {
            activations = {};
            return false;
        }
        return true;
    }

private:
    // Window sample i is signal sample offset + i - 3840, zero outside the
    // signal.
    static void fillWindow (
        std::vector<float>& window, const float* mono, std::size_t count, std::size_t offset)
    {
        std::fill (window.begin(), window.end(), 0.0f);
        // The signal covers window samples first up to end. Window 0 has offset 0, so first is
        // 3840 and mono[0] lands there; window 1 has offset 36164, so first is 0 and copying
        // starts at mono[32324]. Each comparison guards its subtraction, as std::size_t would wrap
        // below zero.
        const std::size_t first = offset >= kNoteLeadIn ? 0 : kNoteLeadIn - offset;
        const std::size_t end
            = count + kNoteLeadIn > offset ? std::min (kNoteWindow, count + kNoteLeadIn - offset) : 0;
        // With a count of 0 end cannot pass first, so nothing is read and mono may be null.
        if (first < end)
            std::copy (mono + (offset + first - kNoteLeadIn), mono + (offset + end - kNoteLeadIn),
                window.begin() + static_cast<std::ptrdiff_t> (first));
    }

    ort::Session session;
};
} // namespace

// Rounds (count + 3840) / 36164 up, which gives one window even for an empty signal. 32324 samples
// come to exactly one hop; 32325 need a second window.
std::size_t noteModelWindows (std::size_t count) { return (count + kNoteLeadIn + kNoteHop - 1) / kNoteHop; }

int32_t noteModelFrames (std::size_t count)
{
    // Capped while still a double, since converting a value outside the range of int32_t is
    // undefined. 256 samples come to 0.998 and give 0 frames; 257 come to 1.002 and give 1.
    const double frames = std::floor (static_cast<double> (count) * kFramesPerSample);
    return static_cast<int32_t> (
        std::min (frames, static_cast<double> (std::numeric_limits<int32_t>::max())));
}

std::unique_ptr<NoteModel> makeNoteModel (const void* modelBytes, std::size_t size, int threads)
{
    return makeModelFromBytes<NoteModel, OrtNoteModel> (modelBytes, size, threads);
}

std::unique_ptr<NoteModel> makeNoteModel (int threads)
{
    return makeNoteModel (noteModelData(), noteModelSize(), threads);
}
} // namespace kobu::harmony
