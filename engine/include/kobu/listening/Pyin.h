#pragma once

// Pitch tracking without a neural model: probabilistic YIN over 16 kHz mono
// audio, followed by a hidden Markov model over 60 pitch bins per octave with
// a voiced and an unvoiced copy of every bin, decoded with Viterbi.
//
//     const auto track = kobu::harmony::trackPitchPyin (kobu::harmony::monoAt16000 (sample), 27.5);
//     // track.hz[i] sounds at track.firstFrameSeconds + i * track.secondsPerFrame

#include "kobu/listening/CrepeModel.h"

#include <atomic>
#include <vector>

namespace kobu::harmony
{
/** Frame length and hop in samples of 16 kHz audio. */
constexpr int kPyinFrame = 736;
constexpr int kPyinHop = 186;
/** Pitch bins per octave and the highest pitch tracked. */
constexpr int kPyinBinsPerOctave = 60;
constexpr double kPyinHighestHz = 1760.0;
/** The most a path may move, in bins, from one frame to the next. */
constexpr int kPyinMaxMove = 25;

/** The pitch of 16 kHz mono samples, with fmin the lowest pitch in Hz. Frame
    t reads the 736 samples from t × 186; there are floor((N − τmax − 736) /
    186) + 1 frames (none when N < τmax + 736, τmax = min(735,
    ceil(16000 / fmin))). A voiced frame's hz is the centre of its bin, fmin ×
    2^(b / 60), and its confidence the share of the threshold prior that
    found a pitch there (at most 1); unvoiced frames hold 0 and 0. The two
    times are always set (hop / 16000 and the centre of frame 0). Samples that
    are not finite count as silence; an fmin that is not a positive finite
    number gives no frames. cancel (if given) is looked at before every
    frame of both passes, so a background listener asked to stop does not
    sit through a long sample: once it is seen the track is empty. Any
    thread; holds no state. */
PitchTrack trackPitchPyin (
    const std::vector<float>& samples, double fmin, const std::atomic<bool>* cancel = nullptr);

/** The threshold prior: 100 weights of the Beta(2, 18) density at the
    thresholds' midpoints (i + 0.5) / 100, summing to 1. Built once, shared. */
const std::vector<double>& pyinThresholdPrior();
} // namespace kobu::harmony
