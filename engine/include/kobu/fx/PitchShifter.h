#pragma once

#include <cstdint>
#include <vector>

namespace kobu::fx
{
/** TUNE's time-domain pitch shifter: the input goes through ring buffers and
    is read back at a variable rate (the pitch ratio, 0.5..2). To keep the
    reader near the writer it jumps by whole periods, chosen by normalised
    cross-correlation of the mono mix and hidden by a short linear
    cross-fade. The reader never comes within 3 samples of the writer.

    prepare() allocates; everything else belongs to the audio thread:

        shifter.prepare (48000.0, 2, 48000.0 / 55.0);
        shifter.process (in, out, n, ratioAtBlockEnd, periodOrZero); */
class PitchShifter
{
public:
    /** channels: 1 or 2 (clamped); longestPeriod in samples sizes the rings.
        Resets. */
    void prepare (double sampleRate, int channels, double longestPeriod);

    /** Audio thread: silent rings, the reader 4 samples behind, ratio 1. */
    void reset() noexcept;

    /** Audio thread: count samples per channel from inputs to outputs; the
        ratio ramps from where the last call left it to targetRatio (clamped
        to 0.5..2) at the block's end. period: the present pitch period in
        samples, 0 without a pitch. Nothing happens for count < 1. */
    void process (const float* const* inputs, float* const* outputs, int count, double targetRatio,
                  double period) noexcept;

    /** Samples written so far. */
    int64_t writtenCount() const noexcept { return written; }
    /** The reader's position in the same count (fractional). */
    double readPosition() const noexcept { return readPos; }
    /** The reader's present delay behind the writer, in samples. */
    double delay() const noexcept { return (double) written - readPos; }
    /** The ratio reached at the end of the last call. */
    double currentRatio() const noexcept { return ratio; }
    /** Ring length in samples (a power of two). */
    int ringSize() const noexcept { return size; }
    /** Splices made since the last reset (each one starts a cross-fade). */
    int64_t spliceCount() const noexcept { return splices; }

private:
    void decideSplice (double r, double period) noexcept;
    double bestLag (double position, int lo, int hi, int direction, int win) const noexcept;
    float readCubic (const std::vector<float>& ring, double x) const noexcept;

    double sampleRate = 48000.0;
    int channels = 2;
    int size = 0;
    int64_t mask = 0;
    std::vector<float> rings[2];
    std::vector<float> monoRing;
    int64_t written = 0;
    double readPos = -4.0, oldReadPos = -4.0;
    int fadeLeft = 0, fadeLength = 0;
    double ratio = 1.0;
    double lastPeriod = 0.0;
    int64_t splices = 0;
};
} // namespace kobu::fx
