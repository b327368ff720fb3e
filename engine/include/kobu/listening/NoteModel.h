#pragma once

// The note model: the program's polyphonic ear. It turns mono audio at
// 22050 Hz into three activation maps per frame of 256 samples: how strongly
// each of the 88 piano keys sounds, how strongly a note of each key starts, and
// a finer pitch contour of three bins per semitone. The model is linked into
// the program (noteModelData) and runs on the CPU through ONNX Runtime.
//
//     auto model = kobu::harmony::makeNoteModel (1);
//     kobu::harmony::Posteriorgram activations;
//     std::atomic<bool> cancel { false };
//     if (model != nullptr && model->run (mono.data(), mono.size(), activations, cancel))
//         ... // activations.frameCount frames, 88 + 88 + 264 values each

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kobu::harmony
{
/** Samples of 22050 Hz audio in one model input: two seconds less one frame. */
constexpr std::size_t kNoteWindow = 43844;
/** Advance from one window to the next: the window less 30 frames. */
constexpr std::size_t kNoteHop = 36164;
/** Zeros in front of the signal: 15 frames. */
constexpr std::size_t kNoteLeadIn = 3840;
/** Samples per frame. */
constexpr std::size_t kNoteFrameSamples = 256;
/** Frames the model gives per window, and the range of them kept (the 15 at
    each edge are dropped). */
constexpr std::size_t kNoteWindowFrames = 172;
constexpr std::size_t kNoteFirstKeptFrame = 15;
constexpr std::size_t kNoteKeptFrames = 142;
/** Values per frame: note and onset activations per key, contour bins. */
constexpr std::size_t kNoteKeys = 88;
constexpr std::size_t kNoteContourBins = 264;

/** The activations of a whole signal, frame after frame. Index 0 of a frame's
    88 keys is MIDI 21 (A0), index 87 MIDI 108 (C8). */
struct Posteriorgram
{
    int32_t frameCount = 0;
    /** 88 per frame: how strongly each key sounds. */
    std::vector<float> noteActivations;
    /** 88 per frame: how strongly a note of each key starts. */
    std::vector<float> onsetActivations;
    /** 264 per frame: three bins per semitone over the same keys. */
    std::vector<float> contourActivations;
};

/** A note model. Made by makeNoteModel and used by one thread at a time. */
class NoteModel
{
public:
    virtual ~NoteModel() = default;

    /** Runs the model over count mono samples at 22050 Hz, window by window,
        into activations, which ends with floor(count × 86 / 22050) frames.
        True when every window ran. False when cancel was seen before a window
        (the frames of the windows run so far stay) or when a model call failed
        or gave outputs of other shapes than the model's (activations then
        empty). cancel is read before every window. */
    virtual bool run (
        const float* mono, std::size_t count, Posteriorgram& activations, const std::atomic<bool>& cancel)
        = 0;
};

/** The note model linked into the program, run with the given number of
    intra-op threads (at least 1); null when the runtime cannot make it. */
std::unique_ptr<NoteModel> makeNoteModel (int threads);

/** The same over other model bytes, which are read while the model is made
    and not kept; null for no bytes or bytes the runtime refuses. */
std::unique_ptr<NoteModel> makeNoteModel (const void* modelBytes, std::size_t size, int threads);

/** Windows a run over count samples makes: ceil((count + 3840) / 36164), at
    least one. Every one of them is run, also when the frames wanted are
    already complete. */
std::size_t noteModelWindows (std::size_t count);

/** Frames a run over count samples ends with: floor(count × 86 / 22050). */
int32_t noteModelFrames (std::size_t count);

/** The model linked into the program (ORT format). */
const unsigned char* noteModelData() noexcept;
std::size_t noteModelSize() noexcept;

/** True when the model linked into the program is the build's stand-in (the
    published weights were not there to convert): it hears nothing a musician
    can use, and the program says so in its log. */
bool noteModelIsStandIn() noexcept;
} // namespace kobu::harmony
