#pragma once

// Two axes of the samples panel's map, measured from the audio: how bright a
// sample is and how dense and distorted it sounds. The traits pass stores
// them in each row's tags; the map places the rows on show by rank.

#include "kobu/SampleData.h"

#include <atomic>
#include <vector>

namespace kobu::library
{
/** A sample's measured traits. */
struct SampleTraits
{
    /** 0..1: the share of the spectral power at 2 kHz and above; -1 when not measured. */
    float bright = -1.0f;
    /** 0..1: density and loudness of the sound; -1 when not measured. */
    float distorted = -1.0f;
    /** 0..1: how much sounding audio the values rest on; 0 when not measured. */
    float confidence = 0.0f;
};

/** The start of a sample the traits are measured on, in seconds. */
inline constexpr double kTraitsSeconds = 30.0;

/** The traits of at most the first kTraitsSeconds (30 seconds), in blocks of 2048 frames
    without overlap (the last may be shorter), blocks whose RMS is below 0.001
    left out. Brightness is the power share of bins at 2 kHz and above;
    distortion is sqrt(loudness × density), loudness from the crest factor
    ((24 − crest dB) / 20) and density the power-weighted share of bins from
    1 kHz to 16 kHz within 40 dB of the block's strongest; confidence reaches
    1 once a quarter of a second sounds. Unmeasured (-1, -1, 0) below 512
    frames, without a positive rate, or when nothing sounds. Samples that are
    not finite count as silence. A cancel, looked at before every block,
    once raised gives the unmeasured traits. Any thread. */
SampleTraits measureTraits (const SampleData& sample, const std::atomic<bool>* cancel = nullptr);

/** The map coordinates of traits, same length and order: each entry's
    `bright` and `distorted` become its ranks 0..1 among the placed entries
    (those with both values 0 or more; ties share their mean rank, a single
    one sits at 0.5), the others stay at (-1, -1); `confidence` is passed
    through. */
std::vector<SampleTraits> mapCoordinates (const std::vector<SampleTraits>& traits);
} // namespace kobu::library
