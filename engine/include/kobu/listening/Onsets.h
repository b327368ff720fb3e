#pragma once

// Where a sample's transients are: spectral-flux onsets over 1024-point
// frames every 256 samples, peaks above 1.1 × the local median over ±0.35 s,
// at least 25 ms apart. A SLICE strip cuts its sample at them; listening
// keeps them for the ear.
//
//     const auto onsets = std::make_shared<const kobu::library::OnsetMap> (kobu::library::measureOnsets
//     (*sample));

#include "kobu/SampleData.h"

#include <cstdint>
#include <vector>

namespace kobu::library
{
/** Analysis frame length and hop in sample frames. */
constexpr int32_t kOnsetFrame = 1024;
constexpr int32_t kOnsetHop = 256;

/** A sample's onsets. Made once per sample and shared read-only. */
struct OnsetMap
{
    /** Onset positions in sample frames, ascending: the first frame of the
        analysis frame the onset was found in (a multiple of 256). */
    std::vector<int32_t> positions;
    /** One per position, divided by the largest: the strongest onset is 1. */
    std::vector<float> strengths;
    /** The frame count of the analysed sample. */
    int32_t frames = 0;
};

/** The half-width of the median window and the smallest spacing of onsets,
    in analysis frames: max(1, trunc(rate × 0.35 / 256)) and max(1, trunc(rate ×
    0.025 / 256)); 60 and 4 at 44100 Hz. A rate that is not a positive finite
    number gives 1 and 1. */
struct OnsetSpacing
{
    int32_t medianHalfWidth = 1;
    int32_t minGap = 1;
};
OnsetSpacing onsetSpacing (double sampleRate) noexcept;

/** The positive spectral flux of each analysis frame of the sample's mono
    mix (half the sum of both channels, a missing right sample read as the
    left), Hann-windowed (the symmetric 1024-point window) and compared in
    log1p(20 |X|) over bins 1 to 511; frame 0 is compared with silence.
    (frames − 1024) / 256 + 1 values; none below 1024 frames. Samples that are
    not finite count as silence and are clamped to ±1e15, so the flux is
    always finite. Any thread. */
std::vector<float> onsetFlux (const SampleData& sample);

/** The onsets of a flux series of a sample of `frames` frames at this rate:
    local peaks (above the previous value, not below the next) of frames 1 to
    F − 2 whose flux exceeds 1.1 × the median of the ±W frames around them, at
    least G frames apart (a closer one replaces the last only when stronger),
    strengths divided by the largest. Expects finite flux values, as
    onsetFlux gives. Any thread. */
OnsetMap pickOnsets (const std::vector<float>& flux, double sampleRate, int32_t frames);

/** The onsets of a sample: pickOnsets of onsetFlux. An empty map (with
    `frames` set) below 1024 frames. Reads neither tempo nor name. Any thread. */
OnsetMap measureOnsets (const SampleData& sample);
} // namespace kobu::library
