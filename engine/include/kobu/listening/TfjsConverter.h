#pragma once

// Turns a TensorFlow.js graph model (a folder with "model.json" and the
// weights files its manifest names) into an ONNX model that ONNX Runtime can
// run, and from there into an ORT-format file. The build uses it to carry the
// published note-model weights into the program.
//
//     kobu::ort::TfjsNames names;
//     names.inputs = { { "input_2:0", "serving_default_input_2:0" } };
//     names.outputs = { { "Identity:0", "StatefulPartitionedCall:0" } };
//     const auto refusal = kobu::ort::convertTfjsModelToOrt ("third_party/basic-pitch/model", names, "note.ort");
//     if (! refusal.empty())
//         std::cerr << refusal << "\n";
//
// The converter knows the operation kinds of convolutional audio models
// (convolutions, slicing, padding, reshaping, element-wise arithmetic and
// reductions) with every attribute TensorFlow gives them; an operation kind,
// an attribute or an attribute value it does not know is refused with the
// node's name, never skipped. TensorFlow's channels-last layout is carried
// over exactly: each convolution is wrapped in the transposes that make it
// ONNX's channels-first one.
//
// Files are read with caps (the graph text, every weight and the weights in
// all) checked before anything is allocated for them, so a hostile folder
// costs a refusal, not the machine's memory.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ort
{
/** Graph tensors ("node:0") and the names the ONNX model gives them. A graph
    input (a Placeholder) needs a name here; an open dimension of it (the
    batch) is fixed at 1. Every output named here becomes a model output, in
    this order. */
struct TfjsNames
{
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::pair<std::string, std::string>> outputs;
};

/** The ONNX model bytes, or empty bytes and a refusal: one sentence naming
    what is wrong (and the node, where a node is at fault). */
struct TfjsConversion
{
    std::vector<std::uint8_t> onnx;
    std::string refusal;
};

/** Converts the model in folder. Never throws for what the files hold. */
TfjsConversion convertTfjsModel (const std::string& folder, const TfjsNames& names);

/** Converts the model in folder and has the runtime save it in ORT format to
    ortPath (written beside it and moved over it). Returns the refusal, empty
    on success; on any refusal no file is left at ortPath's temporary name and
    ortPath itself is untouched. */
std::string convertTfjsModelToOrt (const std::string& folder, const TfjsNames& names, const std::string& ortPath);
} // namespace kobu::ort
