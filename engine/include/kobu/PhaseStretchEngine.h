#pragma once

#include <cstdint>
#include <memory>

namespace kobu
{
/** What the spectral stretcher needs of a time-stretch and pitch-shift
    engine: n input frames in, exactly m output frames out per call, so the
    ratio of one call is m / n, with a fixed latency on each side.

    Built and configured off the audio thread; then driven by one thread at a
    time, and then none of its calls allocates or locks. */
class SpectralEngine
{
public:
    virtual ~SpectralEngine() = default;

    /** Sets the channel count, block (analysis window) and interval (hop) in
        frames. Allocates; called once, before anything else. */
    virtual void configure (int channels, int block, int interval) = 0;
    /** Input frames the engine reads ahead of what it outputs. */
    virtual int inputLatency() const noexcept = 0;
    /** Output frames by which the output trails, beyond the input latency. */
    virtual int outputLatency() const noexcept = 0;
    /** Output frames the engine's spectral work comes in at a time, at a
        time ratio of 1: the caller hands it input in chunks of about that
        much output, so each call does one piece of the work. 0 for an engine
        that works once per configured interval. */
    virtual int workFrames() const noexcept { return 0; }
    /** Input frames the engine needs before its next piece of work, once it
        is running; 0 when it cannot tell (the caller then chunks by
        workFrames). Fed exactly that, each call does one piece, whatever the
        ratio. */
    virtual int inputRequired() const noexcept { return 0; }
    /** Moves where the pieces of work fall, by about this many output frames
        (0 up to one piece), without changing the latency: players started
        together then do their work in different audio blocks. Takes effect
        at the next start or reset. */
    virtual void setWorkOffset (int outputFrames) noexcept { (void) outputFrames; }
    /** The caller's time ratio (output per input frame). An engine that
        takes it works at exactly that ratio rather than at each call's
        m / n, which jitters by a frame from call to call. */
    virtual void setTimeRatio (double ratio) noexcept { (void) ratio; }
    /** Pitch factor (1 = unchanged); tonalityLimit in Hz, zero or less off. */
    virtual void setTransposeFactor (double factor, float tonalityLimit) noexcept = 0;
    /** Formant shift in semitones; compensate keeps the formants in place
        when the pitch moves. */
    virtual void setFormantSemitones (float semitones, bool compensate) noexcept = 0;
    /** Base frequency in Hz for the formant estimate; zero or less automatic. */
    virtual void setFormantBase (float hz) noexcept = 0;
    /** Forgets all input and output. */
    virtual void reset() noexcept = 0;
    /** Consumes n frames of `in` and writes exactly m frames to `out`. */
    virtual void process (const float* const* in, int n, float* const* out, int m) noexcept = 0;
};
} // namespace kobu
