#pragma once

// What the deck's waveforms are drawn from: the overview of a whole track
// (one peak per 64 frames, normalised to the loudest, built once and shared
// by every view that shows the track) and a view's own lazy cache of peaks
// per column, asked of a peak source a block of 256 columns at a time.
//
//     auto overview = kobu::ui::deck::peaksFor (sample);   // the same object for every view
//     float v = 0.0f;
//     const bool ready = columns.get (x, framesPerColumn, frames, v);

#include "kobu/SampleData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kobu::ui::deck
{
struct Peaks
{
    static constexpr int kChunk = 64;

    std::vector<float> values; ///< per chunk of 64 frames, the largest absolute sample over the loudest chunk
    double sampleRate = 48000.0;
    int32_t frames = 0;
    float gain = 1.0f; ///< 1 / the loudest chunk's value; 1 for a silent track

    /** The largest normalised value over the time span [t0, t1) in seconds. */
    float maxIn (double t0, double t1) const noexcept;
};

/** The shared overview of a track: the same object while any view holds
    it, built again after the last one let go. Null for a null sample or one
    without frames. Message thread. */
std::shared_ptr<Peaks> peaksFor (const std::shared_ptr<const SampleData>& sample);

/** Splits [startFrame, endFrame) into `columns` equal columns and writes each
    column's smallest and largest sample and whether it is final (1) or
    provisional (0); returns how many columns are final. */
using PeakSource = std::function<int (
    int startFrame, int endFrame, int columns, float* minima, float* maxima, unsigned char* ready)>;

class ColumnPeaks
{
public:
    static constexpr int kBlock = 256;

    /** The column's value (the larger magnitude of its extremes) and whether
        it is final. Not ready without a source, for a column outside the
        frames and while the sizes make no columns. A change of the column
        width or the frames starts the cache afresh. */
    bool get (int column, double columnFrames, int frames, float& value);

    /** Takes a source; a new key (or the first source) clears the cache. An
        empty source clears it and drops the old one. */
    void setSource (PeakSource&& s, uint64_t k);

    void reset();

    bool hasSource() const noexcept { return static_cast<bool> (source); }
    uint64_t sourceKey() const noexcept { return key; }

private:
    void fillBlock (int first);

    PeakSource source;
    uint64_t key = 0;
    double columnFrames = 0.0;
    int32_t frames = 0;
    std::vector<float> values;
    std::vector<uint8_t> ready;
    std::vector<uint8_t> blockDone;
};
} // namespace kobu::ui::deck
