#pragma once

// The pitch model: follows the pitch of one melodic line. It maps frames of
// 1024 samples of 16 kHz mono audio to 360 pitch bins of 20 cents; the tracker
// frames a whole signal every 10 ms, runs the model in batches and decodes
// each frame's bins into a pitch and a confidence.
//
//     auto model = kobu::harmony::makeCrepeModel (1);
//     std::atomic<bool> cancel { false };
//     if (model != nullptr)
//     {
//         const auto track = kobu::harmony::trackPitchCrepe (kobu::harmony::monoAt16000 (sample), *model,
//         cancel);
//         // track.hz[i] sounds at track.firstFrameSeconds + i * track.secondsPerFrame
//     }

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

namespace kobu::harmony
{
/** Samples per model frame, pitch bins per frame and frames per model run. */
constexpr int kCrepeFrameSamples = 1024;
constexpr int kCrepeBins = 360;
constexpr int kCrepeBatch = 256;
/** Samples of 16 kHz audio between frame centres (10 ms). */
constexpr int kCrepeHop = 160;
/** Cents above 10 Hz of bin 0; bins are 20 cents apart. */
constexpr double kCrepeBinZeroCents = 1997.379408437619;

/** A pitch per frame. Frame i sounds at firstFrameSeconds + i ×
    secondsPerFrame; hz and confidence are equally long. The empty track (both
    numbers 0, both vectors empty) means no result. */
struct PitchTrack
{
    double secondsPerFrame = 0.0;
    double firstFrameSeconds = 0.0;
    /** Hz, 0 where no pitch was found. */
    std::vector<float> hz;
    /** 0..1. */
    std::vector<float> confidence;
};

/** A pitch model. Made by makeCrepeModel and used by one thread at a time. */
class CrepeModel
{
public:
    virtual ~CrepeModel() = default;

    /** Runs the model over count frames of 1024 normalised samples (frame after
        frame) and writes count × 360 logits. False without running when count
        is not above 0 or cancel is set, and false when the run fails or gives
        an output of another shape; logits may then hold anything. */
    virtual bool run (const float* frames, int count, float* logits, const std::atomic<bool>& cancel) = 0;
};

/** The pitch model linked into the program, run with the given number of
    intra-op threads (at least 1); null when the runtime cannot make it or
    the linked model is the build's stand-in, which follows no real pitch. */
std::unique_ptr<CrepeModel> makeCrepeModel (int threads);

/** The same over other model bytes, read while the model is made and not
    kept; null for no bytes or bytes the runtime refuses. */
std::unique_ptr<CrepeModel> makeCrepeModelFromBytes (const void* modelBytes, std::size_t size, int threads);

/** The pitch of mono samples at 16 kHz, one frame per 160 samples (at least
    one), frame j centred on sample 160 j. Each frame is normalised to zero mean
    and unit deviation, the model runs in batches of at most 256 frames, and
    each frame's pitch is the activation-weighted mean of the nine bins around
    its strongest one (the lowest of equal ones), its confidence that bin's
    activation. The empty track when cancel is seen before a batch or a run
    fails: never a partial one. */
PitchTrack trackPitchCrepe (
    const std::vector<float>& mono, CrepeModel& model, const std::atomic<bool>& cancel);

/** The model linked into the program (ORT format). */
const unsigned char* crepeModelData() noexcept;
std::size_t crepeModelSize() noexcept;

/** True when the model linked into the program is the build's stand-in (no
    real weights were given to the build): a stand-in never serves, so pYIN
    follows every line. */
bool crepeModelIsStandIn() noexcept;
} // namespace kobu::harmony
