/*
 * Builds three small ONNX models whose outputs can be worked out by hand from their inputs. Each
 * function is one OnnxGraph chain in which nodes find their operands by tensor name, so a renamed
 * tensor must change everywhere in its chain. Shapes, positions and offsets are passed as
 * initializers, since the operators take them as inputs.
 */
#include "StandInModels.h"

#include "OnnxModelWriter.h"

#include <algorithm>

namespace kobu::test
{
namespace
{
// The last frame starts at 256 x 171 = 43776, which leaves 68 samples of the window after it.
constexpr std::int64_t kWindow = 43844;
constexpr std::int64_t kFrames = 172;
constexpr std::int64_t kHop = 256;

// Flat positions 256 f + k for every frame f and value k.
std::vector<std::int64_t> framePositions (std::int64_t width)
{
    // Ordered frame by frame to match the {1, kFrames, width} shape: at width 88, entry 88 is
    // position 256. Rows overlap once width exceeds 256, as the default contour's 264 does.
    std::vector<std::int64_t> positions;
    positions.reserve (static_cast<std::size_t> (kFrames * width));
    for (std::int64_t f = 0; f < kFrames; ++f)
        for (std::int64_t k = 0; k < width; ++k)
            positions.push_back (kHop * f + k);
    return positions;
}
} // namespace

std::vector<std::uint8_t> noteModelStandIn (const NoteStandInTensors& tensors)
{
    // With 88 keys the contour ends at 43776 + 264 = 44040, so 196 zeros are added, which covers
    // the narrower notes too. With 22 keys it ends at 43842 and the difference is -2; the max
    // makes that 0, as Pad would crop on a negative count.
    const std::int64_t contourWidth = 3 * tensors.keys;
    // The last frame's contour reaches past the window: pad with zeros.
    const std::int64_t padding = std::max<std::int64_t> (0, kHop * (kFrames - 1) + contourWidth - kWindow);
    // The window is flattened first so that Gather, on its default axis 0, returns a tensor shaped
    // like its positions. The pads are one count for the start and one for the end.
    return OnnxGraph()
        .input (tensors.input, { 1, kWindow, 1 })
        .initializer ("flat", { 1 }, std::vector<std::int64_t> { kWindow })
        .initializer ("pads", { 2 }, std::vector<std::int64_t> { 0, padding })
        .initializer ("notePositions", { 1, kFrames, tensors.keys }, framePositions (tensors.keys))
        .initializer ("contourPositions", { 1, kFrames, contourWidth }, framePositions (contourWidth))
        .node ("Reshape", { tensors.input, "flat" }, { "samples" })
        .node ("Pad", { "samples", "pads" }, { "padded" })
        .node ("Gather", { "padded", "notePositions" }, { tensors.outputs[0] })
        .node ("Neg", { tensors.outputs[0] }, { tensors.outputs[1] })
        .node ("Gather", { "padded", "contourPositions" }, { tensors.outputs[2] })
        .output (tensors.outputs[0], { 1, kFrames, tensors.keys })
        .output (tensors.outputs[1], { 1, kFrames, tensors.keys })
        .output (tensors.outputs[2], { 1, kFrames, contourWidth })
        .modelBytes();
}

std::vector<std::uint8_t> crepeModelStandIn (std::int64_t batch)
{
    // Slicing on axis 1 alone leaves the batch size untouched, so an open batch works. The single
    // gain broadcasts: 0.5 in column 10 gives logit 4, and columns from 360 on are ignored.
    return OnnxGraph()
        .input ("frames", { batch, 1024 })
        .initializer ("starts", { 1 }, std::vector<std::int64_t> { 0 })
        .initializer ("ends", { 1 }, std::vector<std::int64_t> { 360 })
        .initializer ("axes", { 1 }, std::vector<std::int64_t> { 1 })
        .initializer ("gain", { 1 }, std::vector<float> { 8.0f })
        .node ("Slice", { "frames", "starts", "ends", "axes" }, { "bins" })
        .node ("Mul", { "bins", "gain" }, { "logits" })
        .output ("logits", { batch, 360 })
        .modelBytes();
}
std::vector<std::uint8_t> stemModelStandIn (std::int64_t segment, std::int64_t bins, std::int64_t frames)
{
    using Shape = std::vector<std::int64_t>;
    // Each Reshape adds a source axis of size 1, which Add broadcasts against the four offsets: a
    // mix sample of 0.25 becomes 0.25, 10.25, 20.25 and 30.25 across the sources.
    return OnnxGraph()
        .input ("mix", { 1, 2, segment })
        .input ("stft", { 1, 4, bins, frames })
        .initializer ("waveShape", { 4 }, Shape { 1, 1, 2, segment })
        .initializer ("specShape", { 5 }, Shape { 1, 1, 4, bins, frames })
        .initializer ("waveOffsets", { 1, 4, 1, 1 }, std::vector<float> { 0, 10, 20, 30 })
        .initializer ("specOffsets", { 1, 4, 1, 1, 1 }, std::vector<float> { 0, 1, 2, 3 })
        .node ("Reshape", { "mix", "waveShape" }, { "mixOne" })
        .node ("Add", { "mixOne", "waveOffsets" }, { "time" })
        .node ("Reshape", { "stft", "specShape" }, { "stftOne" })
        .node ("Add", { "stftOne", "specOffsets" }, { "freq" })
        .output ("time", { 1, 4, 2, segment })
        .output ("freq", { 1, 4, 4, bins, frames })
        .modelBytes();
}
} // namespace kobu::test
