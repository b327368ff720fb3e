#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kobu::test
{
/** The tensors of a note-model stand-in; the defaults are the real model's. */
struct NoteStandInTensors
{
    std::string input = "serving_default_input_2:0";
    /** The note, onset and contour outputs. */
    std::array<std::string, 3> outputs { "StatefulPartitionedCall:1", "StatefulPartitionedCall:2",
        "StatefulPartitionedCall:0" };
    /** Values per frame of the note and onset outputs (the contour has 3 times
        as many). */
    std::int64_t keys = 88;
};

/** A stand-in for the note model, as ONNX bytes: it takes one window
    {1, 43844, 1}, pads it with zeros at its end and slices it, so that
    note[f][k] = window[256 f + k], onset[f][k] = -window[256 f + k] and
    contour[f][b] = window[256 f + b], over 172 frames. The build embeds it,
    in ORT format, when no real note model is named. */
std::vector<std::uint8_t> noteModelStandIn (const NoteStandInTensors& tensors = {});

/** A stand-in for the pitch model, as ONNX bytes: input "frames" {N, 1024},
    output "logits" {N, 360} = 8 x frames[:, 0:360]. N is open unless batch is
    0 or more, which fixes it. The build embeds it, in ORT format, when no real
    pitch model is named. */
std::vector<std::uint8_t> crepeModelStandIn (std::int64_t batch = -1);

/** A stand-in for the stem model of a segment of the given frames and a
    spectrum of the given bins and frames, as ONNX bytes, whose outputs are
    known functions of its inputs: source s of the spectral branch is the
    spectrum plus s, source s of the time branch is the waveform plus 10 s.
    Its tensors have names of their own ("mix" {1, 2, segment}, "stft"
    {1, 4, bins, frames} in; "time" {1, 4, 2, segment}, "freq" {1, 4, 4,
    bins, frames} out), and its outputs come in the other order than the
    model's callers ask for them, so only their shapes tell them apart. */
std::vector<std::uint8_t> stemModelStandIn (std::int64_t segment, std::int64_t bins, std::int64_t frames);
} // namespace kobu::test
