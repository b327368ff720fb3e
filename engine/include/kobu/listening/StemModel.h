#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kobu::stems
{
/** Samples per channel in one segment the stem model separates (7.8 s at 44.1 kHz). */
constexpr std::int64_t kStemSegmentFrames = 343980;
/** Frequency bins and time frames of the segment's spectrogram. */
constexpr std::int64_t kStemSpectrumBins = 2048;
constexpr std::int64_t kStemSpectrumFrames = 336;
/** Sources the model separates, in this order: drums, bass, other, vocals. */
constexpr std::int64_t kStemSources = 4;

/** The model's inputs; both point to memory owned by the caller. */
struct StemModelInput
{
    /** The normalised stereo segment: 2 channels of kStemSegmentFrames, channel-major. */
    const float* waveform = nullptr;
    /** Its normalised spectrogram: 4 planes (left real, left imaginary, right
        real, right imaginary) of kStemSpectrumBins bins of kStemSpectrumFrames
        frames, bin-major. */
    const float* spectrum = nullptr;
};

/** Caller-owned buffers that the model writes into. */
struct StemModelOutput
{
    /** Per source, the spectral branch: 4 sources x 4 planes x 2048 x 336 floats. */
    float* spectrum = nullptr;
    /** Per source, the time branch: 4 sources x 2 channels x 343980 floats. */
    float* waveform = nullptr;
};

/** The stem separation model: one stereo segment in, four sources out.

    Made by a StemModelFactory and owned through a unique pointer; run and the
    destructor are called on the stem worker's thread only. */
class StemModel
{
public:
    virtual ~StemModel() = default;

    /** Runs the model once over the whole segment. False at once when any
        buffer pointer is null or cancel is already set; false when the run
        fails or cancel was set by the time it finished (the run itself cannot
        be interrupted). The outputs may hold a partial result after false. */
    virtual bool run (const StemModelInput& input, StemModelOutput& output, const std::atomic<bool>& cancel) = 0;

    /** The kind of model, a constant text ("onnx-cpu-fp32" for the model run
        through ONNX Runtime). */
    virtual const char* kind() const noexcept = 0;
};

/** Makes a model, or returns null when none can be made. Never throws. */
using StemModelFactory = std::function<std::unique_ptr<StemModel>()>;

/** A factory over the model file at modelPath, run with the given number of
    intra-op threads (at least 1). Making the factory touches no file; each call
    reads the file and returns a new model, or null when the path is empty, the
    file is missing, empty or unreadable, the runtime refuses it, or its inputs
    and outputs are not exactly the four float tensors of the shapes above
    (found by shape, whatever their names). */
StemModelFactory makeOnnxStemFactory (const std::string& modelPath, int threads);
} // namespace kobu::stems
