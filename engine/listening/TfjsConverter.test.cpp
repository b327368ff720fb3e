/*
 * Checks the converter from the outside: small graph models are written to disk, converted and,
 * where they are sound, run in the runtime and compared with values worked out by hand or by a
 * plain reference loop. GraphFolder collects nodes and weights and writes them as model.json and
 * weights.bin, and runConverted() takes such a graph through conversion and one run. The later
 * tests damage the graph, the weights or the requested names and look for a refusal that says what
 * is wrong. Graphs here share the input "x" and the output "y", which oneInOneOut() renames to
 * "in" and "out".
 */
#include "kobu/listening/TfjsConverter.h"

#include "kobu/listening/Ort.h"

#include "FuzzText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
namespace fs = std::filesystem;
using kobu::ort::TfjsNames;
using Dims = std::vector<std::int64_t>;

// Emptied on each call, so nothing left from an earlier run can make a test pass. Two uses of one
// name would wipe each other's files, which is why the tests number their folders. KOBU_TEST_HOME
// has to be set, since the result of getenv goes straight into a path.
fs::path scratch (const std::string& name)
{
    const auto folder = fs::path (std::getenv ("KOBU_TEST_HOME")) / "tfjs" / name;
    fs::remove_all (folder);
    fs::create_directories (folder);
    return folder;
}

// The counterpart of the converter's decoder, with padding. "Ma" has no full group of three: its
// bits give the digits 19, 22 and 4, and '=' fills up, for "TWE=".
std::string base64 (const std::string& text)
{
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size, because size - 2 would wrap round for texts shorter than two
    // characters.
    for (; i + 2 < text.size(); i += 3)
    {
        // The step through uint8_t keeps a negative char from spreading its sign bits over the
        // other bytes.
        const auto v = (std::uint32_t (std::uint8_t (text[i])) << 16) | (std::uint32_t (std::uint8_t (text[i + 1])) << 8)
                       | std::uint8_t (text[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out += digits[(v >> s) & 63];
    }
    if (i < text.size())
    {
        std::uint32_t v = std::uint32_t (std::uint8_t (text[i])) << 16;
        if (i + 1 < text.size())
            v |= std::uint32_t (std::uint8_t (text[i + 1])) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        // Two bytes left over give three digits and one '=', a single byte gives two digits and
        // "==".
        out += i + 1 < text.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The form in which shapes stand in graph nodes, with sizes as text: {2} gives
// {"dim":[{"size":"2"}]}. No dimensions give an empty list, a scalar.
std::string dimsJson (const Dims& dims)
{
    std::string t;
    for (const auto d : dims)
        t += std::string (t.empty() ? "" : ",") + "{\"size\":\"" + std::to_string (d) + "\"}";
    return "{\"dim\":[" + t + "]}";
}

// Numbers are quoted, so the attributes and the manifest shapes written with it go through the
// text branch of integerOf().
std::string listJson (const Dims& values)
{
    std::string t;
    for (const auto v : values)
        t += std::string (t.empty() ? "" : ",") + "\"" + std::to_string (v) + "\"";
    return "[" + t + "]";
}

// A TensorFlow.js graph model written to a folder: nodes as JSON text, and
// constants whose values go to one weights file through the manifest.
struct GraphFolder
{
    // integer says which of the two value lists is filled; the other stays empty. Nothing here
    // compares the number of values with the shape, so a test has to keep them equal itself.
    struct Weight
    {
        std::string name;
        bool integer = false;
        Dims shape;
        std::vector<float> floats;
        std::vector<std::int32_t> ints;
    };

    std::vector<std::string> nodes;
    // The order of this list is both the order in the manifest and the order of the bytes in
    // weights.bin. The converter finds a weight by adding up the sizes before it, so the two must
    // agree.
    std::vector<Weight> weights;

    // A size of -1 leaves that dimension open until the model is run.
    GraphFolder& input (const std::string& name, const Dims& shape)
    {
        nodes.push_back ("{\"name\":\"" + name + "\",\"op\":\"Placeholder\",\"attr\":{\"dtype\":{\"type\":\"DT_FLOAT\"},"
                         "\"shape\":{\"shape\":" + dimsJson (shape) + "}}}");
        return *this;
    }

    // A constant exists twice: as a weight with its values and as a Const node with only type and
    // shape. The name ties the two together.
    GraphFolder& floats (const std::string& name, const Dims& shape, std::vector<float> values)
    {
        weights.push_back ({ name, false, shape, std::move (values), {} });
        return constant (name, "DT_FLOAT", shape);
    }

    GraphFolder& ints (const std::string& name, const Dims& shape, std::vector<std::int32_t> values)
    {
        weights.push_back ({ name, true, shape, {}, std::move (values) });
        return constant (name, "DT_INT32", shape);
    }

    // Adds only the node. Its shape repeats the one in the manifest, which lets a test change one
    // of them and leave the other.
    GraphFolder& constant (const std::string& name, const std::string& type, const Dims& shape)
    {
        nodes.push_back ("{\"name\":\"" + name + "\",\"op\":\"Const\",\"attr\":{\"dtype\":{\"type\":\"" + type
                         + "\"},\"value\":{\"tensor\":{\"dtype\":\"" + type + "\",\"tensorShape\":" + dimsJson (shape)
                         + "}}}}");
        return *this;
    }

    /** attrs: the members of "attr" beyond T, as JSON text. */
    GraphFolder& node (const std::string& name, const std::string& op, const std::vector<std::string>& inputs,
        const std::string& attrs = "")
    {
        // T is written as DT_FLOAT for every node, even one that works on integers, such as the
        // Pack that builds a shape. Names go into the JSON as they are, so they must not hold
        // quotes or backslashes.
        std::string in;
        for (const auto& i : inputs)
            in += std::string (in.empty() ? "" : ",") + "\"" + i + "\"";
        nodes.push_back ("{\"name\":\"" + name + "\",\"op\":\"" + op + "\",\"input\":[" + in
                         + "],\"attr\":{\"T\":{\"type\":\"DT_FLOAT\"}" + (attrs.empty() ? "" : "," + attrs) + "}}");
        return *this;
    }

    // One group with one file. The file name is fixed and has to match the one write() uses.
    std::string manifest() const
    {
        std::string list;
        for (const auto& w : weights)
            list += std::string (list.empty() ? "" : ",") + "{\"name\":\"" + w.name + "\",\"shape\":"
                    + listJson (w.shape) + ",\"dtype\":\"" + (w.integer ? "int32" : "float32") + "\"}";
        return "[{\"paths\":[\"weights.bin\"],\"weights\":[" + list + "]}]";
    }

    std::string graphText() const
    {
        std::string list;
        for (const auto& n : nodes)
            list += (list.empty() ? "" : ",") + n;
        return "{\"format\":\"graph-model\",\"modelTopology\":{\"node\":[" + list + "]},\"weightsManifest\":"
               + manifest() + "}";
    }

    // Elements of 4 bytes without gaps, in the order of the manifest, just as readWeights() cuts
    // them apart.
    std::string weightBytes() const
    {
        std::string bytes;
        for (const auto& w : weights)
        {
            if (w.integer)
                bytes.append (reinterpret_cast<const char*> (w.ints.data()), w.ints.size() * 4);
            else
                bytes.append (reinterpret_cast<const char*> (w.floats.data()), w.floats.size() * 4);
        }
        return bytes;
    }

    // Text and bytes are passed in separately so that a test can write a graph and weights that do
    // not fit together. The streams are temporaries and close at the end of their statements, so
    // both files are complete on return.
    fs::path write (const std::string& name, const std::string& text, const std::string& bytes) const
    {
        const auto folder = scratch (name);
        std::ofstream (folder / "model.json", std::ios::binary) << text;
        std::ofstream (folder / "weights.bin", std::ios::binary) << bytes;
        return folder;
    }

    fs::path write (const std::string& name) const { return write (name, graphText(), weightBytes()); }
};

std::string intAttr (const std::string& name, std::int64_t v)
{
    return "\"" + name + "\":{\"i\":\"" + std::to_string (v) + "\"}";
}

std::string intsAttr (const std::string& name, const Dims& v)
{
    return "\"" + name + "\":{\"list\":{\"i\":" + listJson (v) + "}}";
}

// Takes the plain text and encodes it, since the converter decodes text attributes from base64.
std::string textAttr (const std::string& name, const std::string& v)
{
    return "\"" + name + "\":{\"s\":\"" + base64 (v) + "\"}";
}

// The input is named without an output number and the output with ":0". The converter treats both
// forms alike, and using one of each keeps both in use.
TfjsNames oneInOneOut (const std::string& out = "y")
{
    TfjsNames names;
    names.inputs = { { "x", "in" } };
    names.outputs = { { out + ":0", "out" } };
    return names;
}

// Converts the graph and runs it on the input; the refusal fails the test.
std::vector<float> runConverted (const GraphFolder& g, const std::string& name, const Dims& inShape,
    const std::vector<float>& input, Dims* outShape = nullptr)
{
    const auto conversion = kobu::ort::convertTfjsModel (g.write (name).string(), oneInOneOut());
    EXPECT_EQ (conversion.refusal, "");
    // EXPECT_EQ does not stop the test. Returning here keeps the empty bytes from the runtime; the
    // caller then fails on the missing values.
    if (! conversion.refusal.empty())
        return {};
    kobu::ort::Session session (conversion.onnx.data(), conversion.onnx.size());
    auto out = session.run ({ { "in", input.data(), inShape } }, { "out" });
    if (outShape != nullptr)
        *outShape = out[0].shape;
    return out[0].values;
}

// Each element equals its own position, so a value in a result tells which input element it came
// from.
std::vector<float> iota (std::size_t n)
{
    std::vector<float> v (n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = float (i);
    return v;
}

TEST (TfjsConverter, ConvertsAGraphWithWeightsThatRunsAsItDid)
{
    GraphFolder g;
    // The product of {1, 2, 3, 4} and the weights is {1, -2, 1.5, 0}, which the test then puts
    // through the sigmoid. The batch size is open in the graph and 1 in the run.
    g.input ("x", { -1, 4 }).floats ("w", { 4 }, { 1.0f, -1.0f, 0.5f, 0.0f }).node ("m", "Mul", { "x", "w" }).node ("y", "Sigmoid", { "m" });
    Dims shape;
    const auto out = runConverted (g, "mul", { 1, 4 }, { 1, 2, 3, 4 }, &shape);
    EXPECT_EQ (shape, (Dims { 1, 4 }));
    ASSERT_EQ (out.size(), 4u);
    const float expected[] { 1.0f, -2.0f, 1.5f, 0.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (out[(size_t) i], 1.0f / (1.0f + std::exp (-expected[i])), 1e-6f);
}

// x of shape {2, 3, 4} holds 0..23; each case is one slice as TensorFlow reads
// its masks, and the elements it keeps.
TEST (TfjsConverter, StridedSliceReadsEveryMaskAsTensorFlowDoes)
{
    // The value at position (a, b, c) of x: a step along the first axis skips 3 * 4 = 12 elements,
    // one along the second 4. The last element is at (1, 2, 3), which is 23.
    const auto at = [] (int a, int b, int c) { return float (a * 12 + b * 4 + c); };
    struct Case
    {
        const char* what;
        std::vector<std::int32_t> begin, end, strides;
        // Each mask is a set of bits, where bit i speaks of entry i of begin, end and strides and
        // not of axis i of x. The two part ways once an ellipsis or a new axis is among the
        // entries.
        int beginMask, endMask, ellipsisMask, newAxisMask, shrinkMask;
        Dims shape;
        std::function<float (const Dims&)> value; // by output index
    };
    // In x[1, :, newaxis, -1] the begin and end masks of 2 open entry 1, the new-axis mask of 4
    // marks entry 2, and the shrink mask of 9 = 1 + 8 drops the axes of entries 0 and 3, leaving
    // {3, 1}. In the last case the end 10 is cut to the size 2, so a stride of 2 keeps only index
    // 0. Where an entry shrinks its axis, its end does not count, as the zeros in x[-1, -2] show.
    const std::vector<Case> cases {
        { "x[:, 1:3]", { 0, 1 }, { 0, 3 }, { 1, 1 }, 1, 1, 0, 0, 0, { 2, 2, 4 },
            [&] (const Dims& i) { return at (int (i[0]), int (i[1]) + 1, int (i[2])); } },
        { "x[..., ::-2]", { 0, 0 }, { 0, 0 }, { 1, -2 }, 2, 2, 1, 0, 0, { 2, 3, 2 },
            [&] (const Dims& i) { return at (int (i[0]), int (i[1]), 3 - 2 * int (i[2])); } },
        { "x[1, :, newaxis, -1]", { 1, 0, 0, -1 }, { 2, 0, 0, 0 }, { 1, 1, 1, 1 }, 2, 2, 0, 4, 9, { 3, 1 },
            [&] (const Dims& i) { return at (1, int (i[0]), 3); } },
        { "x[newaxis, -1:, ..., 2]", { 0, -1, 0, 2 }, { 0, 0, 0, 3 }, { 1, 1, 1, 1 }, 0, 2, 4, 1, 8, { 1, 1, 3 },
            [&] (const Dims& i) { return at (1, int (i[2]), 2); } },
        { "x[-1, -2]", { -1, -2 }, { 0, 0 }, { 1, 1 }, 0, 0, 0, 0, 3, { 4 },
            [&] (const Dims& i) { return at (1, 1, int (i[0])); } },
        { "x[0:10:2, ::-1, 1:-1]", { 0, 0, 1 }, { 10, 0, -1 }, { 2, -1, 1 }, 2, 2, 0, 0, 0, { 1, 3, 2 },
            [&] (const Dims& i) { return at (0, 2 - int (i[1]), int (i[2]) + 1); } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphFolder g;
        // The number of slice entries, which may be more or fewer than the three axes of x.
        const int rank = int (c.begin.size());
        g.input ("x", { 2, 3, 4 })
            .ints ("b", { rank }, c.begin)
            .ints ("e", { rank }, c.end)
            .ints ("s", { rank }, c.strides)
            .node ("y", "StridedSlice", { "x", "b", "e", "s" },
                intAttr ("begin_mask", c.beginMask) + "," + intAttr ("end_mask", c.endMask) + ","
                    + intAttr ("ellipsis_mask", c.ellipsisMask) + "," + intAttr ("new_axis_mask", c.newAxisMask) + ","
                    + intAttr ("shrink_axis_mask", c.shrinkMask) + ",\"Index\":{\"type\":\"DT_INT32\"}");
        Dims shape;
        const auto out = runConverted (g, "slice" + std::to_string (n++), { 2, 3, 4 }, iota (24), &shape);
        // Stops the case on a wrong shape, because the loop below sizes its index by this shape
        // and the expected values read fixed positions of it.
        ASSERT_EQ (shape, c.shape);
        Dims index (shape.size(), 0);
        for (std::size_t flat = 0; flat < out.size(); ++flat)
        {
            EXPECT_EQ (out[flat], c.value (index)) << "at " << flat;
            // Counts the index up like an odometer: the last position moves, and on reaching its
            // size it goes back to 0 and carries to the one before. With shape {2, 2}, {0, 1}
            // becomes {1, 0}.
            for (int d = int (index.size()) - 1; d >= 0 && ++index[(size_t) d] == shape[(size_t) d]; --d)
                index[(size_t) d] = 0;
        }
    }
}

// A channels-last convolution worked out by hand: TensorFlow's SAME padding
// puts the odd extra sample after the input.
std::vector<float> referenceConv (const std::vector<float>& x, int h, int w, int c, const std::vector<float>& f,
    int kh, int kw, int o, int sh, int sw, bool same, int& outH, int& outW)
{
    int padTop = 0, padLeft = 0;
    if (same)
    {
        outH = (h + sh - 1) / sh;
        outW = (w + sw - 1) / sw;
        // The padding needed in total is halved and rounded down, so the odd sample falls after
        // the input. Height 5, stride 2 and kernel 3 give 3 rows and 2 samples, 1 on top. Width 7,
        // stride 1 and kernel 2 give 7 columns and 1 sample, none on the left. The max covers
        // kernels smaller than the stride, which may need no padding.
        padTop = std::max (0, (outH - 1) * sh + kh - h) / 2;
        padLeft = std::max (0, (outW - 1) * sw + kw - w) / 2;
    }
    else
    {
        // Without padding only windows that fit whole count: width 7, kernel 2 and stride 2 give 5
        // / 2 + 1 = 3 columns.
        outH = (h - kh) / sh + 1;
        outW = (w - kw) / sw + 1;
    }
    std::vector<float> y ((size_t) (outH * outW * o), 0.0f);
    for (int i = 0; i < outH; ++i)
        for (int j = 0; j < outW; ++j)
            for (int q = 0; q < o; ++q)
            {
                float sum = 0.0f;
                for (int a = 0; a < kh; ++a)
                    for (int b = 0; b < kw; ++b)
                        for (int p = 0; p < c; ++p)
                        {
                            const int r = i * sh + a - padTop, s = j * sw + b - padLeft;
                            // A position in the padding stands for a zero and adds nothing, so it
                            // is skipped instead of being read outside x.
                            if (r < 0 || r >= h || s < 0 || s >= w)
                                continue;
                            // x is laid out as row, column, channel and the filter as row, column,
                            // input channel, output channel, with the last one running fastest in
                            // both.
                            sum += x[(size_t) ((r * w + s) * c + p)] * f[(size_t) (((a * kw + b) * c + p) * o + q)];
                        }
                y[(size_t) ((i * outW + j) * o + q)] = sum;
            }
    return y;
}

TEST (TfjsConverter, ConvolutionsKeepTheChannelsLastLayout)
{
    // Banks of 8, 2 and 1 filters run as wider ones, along the width or,
    // where the kernel is taller than wide, the height; the last step runs
    // past the input's end.
    struct Case
    {
        const char* padding;
        int sh, sw;
        bool fused;
        // The defaults serve the first three cases. The others list values in this order, so 8, 2,
        // 7 means 8 filters, a kernel 2 wide and an input 7 wide, with the heights left at 3 and
        // 5.
        int o = 3, kw = 2, w = 7, kh = 3, h = 5;
    };
    int n = 0;
    // The last two cases have kernels of 7 x 2 and 7 x 3 over inputs 20 and 25 high, so they are
    // the ones taller than wide.
    for (const auto& c : { Case { "SAME", 2, 1, false }, Case { "VALID", 1, 2, false }, Case { "SAME", 1, 3, true },
             Case { "SAME", 1, 1, true, 8, 2, 7 }, Case { "VALID", 2, 2, false, 8, 2, 7 },
             Case { "SAME", 1, 1, false, 1, 5, 23 }, Case { "VALID", 1, 1, true, 2, 5, 13 },
             Case { "SAME", 1, 1, true, 1, 2, 7, 7, 20 }, Case { "VALID", 2, 1, false, 2, 3, 6, 7, 25 } })
    {
        SCOPED_TRACE (std::string (c.padding) + (c.fused ? " fused" : "") + ", filters: " + std::to_string (c.o)
                      + ", kernel " + std::to_string (c.kh) + " x " + std::to_string (c.kw));
        const int h = c.h, w = c.w, ch = 2, kh = c.kh, kw = c.kw, o = c.o;
        std::vector<float> filter ((size_t) (kh * kw * ch * o));
        // Values of both signs without a simple pattern, so that swapped axes or channels would
        // show in the result.
        for (std::size_t i = 0; i < filter.size(); ++i)
            filter[i] = std::sin (float (i) * 0.7f);
        std::vector<float> bias ((size_t) o);
        // Repeats 0.5, -1 and -2.5 over the filters, so neighbouring channels get different
        // shifts.
        for (std::size_t i = 0; i < bias.size(); ++i)
            bias[i] = 0.5f - 1.5f * float (i % 3);
        GraphFolder g;
        g.input ("x", { -1, h, w, ch }).floats ("f", { kh, kw, ch, o }, filter);
        const auto attrs = textAttr ("padding", c.padding) + "," + intsAttr ("strides", { 1, c.sh, c.sw, 1 }) + ","
                           + intsAttr ("dilations", { 1, 1, 1, 1 }) + "," + textAttr ("data_format", "NHWC")
                           + ",\"explicit_paddings\":{\"list\":{}},\"use_cudnn_on_gpu\":{\"b\":true}";
        // The fused form takes the bias as a third input and names its steps in order, BiasAdd
        // before Relu.
        if (c.fused)
            g.floats ("bias", { o }, bias)
                .node ("y", "_FusedConv2D", { "x", "f", "bias" },
                    attrs + ",\"fused_ops\":{\"list\":{\"s\":[\"" + base64 ("BiasAdd") + "\",\"" + base64 ("Relu")
                        + "\"]}}," + intAttr ("num_args", 1) + ",\"epsilon\":{\"f\":0}");
        else
            g.node ("y", "Conv2D", { "x", "f" }, attrs);
        const auto x = iota ((size_t) (h * w * ch));
        Dims shape;
        const auto out = runConverted (g, "conv" + std::to_string (n++), { 1, h, w, ch }, x, &shape);
        int outH = 0, outW = 0;
        auto expected = referenceConv (x, h, w, ch, filter, kh, kw, o, c.sh, c.sw, std::string (c.padding) == "SAME", outH, outW);
        // Channels run fastest, so i % o is the channel: with 3 filters, element 4 belongs to
        // channel 1 and gets -1. The bias is added before negative values are cut to 0, in the
        // order of the fused steps.
        if (c.fused)
            for (std::size_t i = 0; i < expected.size(); ++i)
                expected[i] = std::max (0.0f, expected[i] + bias[i % (size_t) o]);
        ASSERT_EQ (shape, (Dims { 1, outH, outW, o }));
        ASSERT_EQ (out.size(), expected.size());
        // The inputs run up to 299 and the runtime may add in another order than the reference, so
        // the tolerance is wider than in the other tests.
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], expected[i], 1e-3f) << "at " << i;
    }
}

TEST (TfjsConverter, PaddingReshapingAndReductionsGiveTensorFlowsValues)
{
    struct Case
    {
        const char* what;
        // Gets a graph that already has "x" and must end in a node named "y", the output that
        // runConverted() asks for.
        std::function<void (GraphFolder&)> build;
        Dims inShape;
        std::vector<float> input;
        Dims shape;
        std::vector<float> expected;
    };
    const std::vector<Case> cases {
        { "REFLECT leaves the edge out",
            [] (GraphFolder& g) {
                // The pairs are the padding before and after each axis: none for the first, 2 and
                // 1 for the second. 1 2 3 4 gets 3 2 in front and 3 behind, since the mirror
                // stands on the edge element and does not repeat it.
                g.ints ("p", { 2, 2 }, { 0, 0, 2, 1 }).node ("y", "MirrorPad", { "x", "p" }, textAttr ("mode", "REFLECT"));
            },
            { 1, 4 }, { 1, 2, 3, 4 }, { 1, 7 }, { 3, 2, 1, 2, 3, 4, 3 } },
        { "Pad fills zeros",
            [] (GraphFolder& g) { g.ints ("p", { 2, 2 }, { 1, 0, 0, 2 }).node ("y", "Pad", { "x", "p" }); },
            { 1, 2 }, { 5, 6 }, { 2, 4 }, { 0, 0, 0, 0, 5, 6, 0, 0 } },
        { "DivNoNan is 0 where the divisor is",
            [] (GraphFolder& g) { g.floats ("d", { 3 }, { 0, 2, 0 }).node ("y", "DivNoNan", { "x", "d" }); },
            { 1, 3 }, { 1, 4, -3 }, { 1, 3 }, { 0, 2, 0 } },
        { "Sum keeps its dimension",
            [] (GraphFolder& g) {
                // The axis is a scalar and negative, so it means the last one: 1 + 2 + 3 = 6 and 4
                // + 5 + 6 = 15. The summed axis stays with size 1, for {2, 1}.
                g.ints ("a", {}, { -1 }).node ("y", "Sum", { "x", "a" }, "\"keep_dims\":{\"b\":true}");
            },
            { 2, 3 }, { 1, 2, 3, 4, 5, 6 }, { 2, 1 }, { 6, 15 } },
        { "Min and Max over the first axis, Sub of the two",
            [] (GraphFolder& g) {
                // Per column the maxima are 4, 9, 3 and the minima 1, 5, -6, which leaves 3, 4, 9.
                // The reduced axis is dropped, so the result has one dimension.
                g.ints ("a", { 1 }, { 0 })
                    .node ("lo", "Min", { "x", "a" }, "\"keep_dims\":{\"b\":false}")
                    .node ("hi", "Max", { "x", "a" }, "\"keep_dims\":{\"b\":false}")
                    .node ("y", "Sub", { "hi", "lo" });
            },
            { 2, 3 }, { 1, 9, 3, 4, 5, -6 }, { 3 }, { 3, 4, 9 } },
        { "Shape, slice and Pack give Reshape its shape",
            [] (GraphFolder& g) {
                // The target shape is worked out inside the graph: Shape gives {1, 2, 3}, the
                // slice 0:1 with its axis shrunk gives the scalar 1, and Pack joins it with 6 to
                // {1, 6}.
                g.ints ("b", { 1 }, { 0 })
                    .ints ("e", { 1 }, { 1 })
                    .ints ("s", { 1 }, { 1 })
                    .ints ("six", {}, { 6 })
                    .node ("shape", "Shape", { "x" }, "\"out_type\":{\"type\":\"DT_INT32\"}")
                    .node ("batch", "StridedSlice", { "shape", "b", "e", "s" }, intAttr ("shrink_axis_mask", 1))
                    .node ("target", "Pack", { "batch", "six" }, intAttr ("axis", 0) + "," + intAttr ("N", 2))
                    .node ("y", "Reshape", { "x", "target" });
            },
            { 1, 2, 3 }, { 1, 2, 3, 4, 5, 6 }, { 1, 6 }, { 1, 2, 3, 4, 5, 6 } },
        { "Pack on the last axis, ExpandDims, Squeeze, Transpose and ConcatV2",
            [] (GraphFolder& g) {
                // Pack pairs each value with its negative, 1 -1 2 -2 in shape {1, 2, 2}. The
                // transposition puts the new axis first, 1 2 -1 -2 in {2, 1, 2}. ExpandDims and
                // Squeeze cancel out, and joining the result to itself along axis 0 gives {4, 1,
                // 2}.
                g.ints ("dim", {}, { -1 })
                    .ints ("perm", { 3 }, { 2, 0, 1 })
                    .ints ("axis", {}, { 0 })
                    .node ("n", "Neg", { "x" })
                    .node ("p", "Pack", { "x", "n" }, intAttr ("axis", -1) + "," + intAttr ("N", 2))
                    .node ("t", "Transpose", { "p", "perm" })
                    .node ("u", "ExpandDims", { "t", "dim" })
                    .node ("v", "Squeeze", { "u" }, intsAttr ("squeeze_dims", { -1 }))
                    .node ("y", "ConcatV2", { "v", "v", "axis" }, intAttr ("N", 2));
            },
            { 1, 2 }, { 1, 2 }, { 4, 1, 2 }, { 1, 2, -1, -2, 1, 2, -1, -2 } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphFolder g;
        g.input ("x", c.inShape);
        c.build (g);
        Dims shape;
        const auto out = runConverted (g, "ops" + std::to_string (n++), c.inShape, c.input, &shape);
        EXPECT_EQ (shape, c.shape);
        ASSERT_EQ (out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_NEAR (out[i], c.expected[i], 1e-6f) << "at " << i;
    }
}

// Hostile or broken folders: a refusal that names what is wrong, and no model
// file left behind (not even the temporary one).
TEST (TfjsConverter, RefusesBrokenFilesAndLeavesNoModelBehind)
{
    // A sound graph, built anew on each call. A case that starts from it changes a single thing,
    // so the refusal can be put down to that change.
    const auto base = [] {
        GraphFolder g;
        g.input ("x", { -1, 4 }).floats ("w", { 4 }, { 1, 2, 3, 4 }).node ("y", "Mul", { "x", "w" });
        return g;
    };
    struct Case
    {
        const char* what;
        std::function<fs::path (const std::string&)> write;
        // Pieces of the message, all of which must occur in the refusal. A refusal for some other
        // reason therefore fails the case.
        std::vector<std::string> says;
    };
    const std::vector<Case> cases {
        { "an unknown operation",
            [&] (const std::string& name) {
                auto g = base();
                // The output "y" does not depend on "z", so this also shows that nodes off the
                // path to an output are checked.
                g.node ("z", "Erf", { "y" });
                return g.write (name);
            },
            { "node z", "\"Erf\" is not known" } },
        { "an unknown attribute",
            [&] (const std::string& name) {
                auto g = base();
                g.node ("z", "Sigmoid", { "y" }, intAttr ("approximate", 1));
                return g.write (name);
            },
            { "node z", "\"approximate\"", "not known" } },
        { "an unknown fused operation",
            [&] (const std::string& name) {
                GraphFolder g;
                // The attribute fused_ops is a known one, so the refusal has to come from the step
                // named in it and not from the table of attributes.
                g.input ("x", { 1, 2, 2, 1 })
                    .floats ("f", { 1, 1, 1, 1 }, { 1 })
                    .floats ("b", { 1 }, { 0 })
                    .node ("y", "_FusedConv2D", { "x", "f", "b" },
                        textAttr ("padding", "VALID") + ",\"fused_ops\":{\"list\":{\"s\":[\"" + base64 ("BiasAdd")
                            + "\",\"" + base64 ("Elu") + "\"]}}");
                return g.write (name);
            },
            { "node y", "Elu" } },
        { "a weights file shorter than the manifest says",
            [&] (const std::string& name) {
                const auto g = base();
                // 12 bytes are three floats, where the shape [4] calls for 4 * 4 = 16.
                return g.write (name, g.graphText(), g.weightBytes().substr (0, 12));
            },
            { "12 bytes", "fewer than the 16" } },
        { "a shape that does not match its data",
            [&] (const std::string& name) {
                auto g = base();
                auto text = g.graphText();
                // This text occurs only in the manifest, since the graph nodes write their sizes
                // as {"size":"4"}. The Const node keeps its shape of 4, but the size check on the
                // files comes first: 5 * 4 = 20 bytes against 16.
                const auto at = text.find ("\"shape\":[\"4\"]");
                text.replace (at, 13, "\"shape\":[\"5\"]");
                return g.write (name, text, g.weightBytes());
            },
            { "16 bytes", "fewer than the 20" } },
        { "a graph shape that differs from the manifest's",
            [&] (const std::string& name) {
                auto g = base();
                auto text = g.graphText();
                // The row of closing braces picks out the Const node; the Placeholder also ends in
                // a size of 4 but closes with one brace fewer. Both shapes hold 4 elements, so
                // only the comparison of the shapes themselves can notice the change.
                const auto at = text.find ("{\"size\":\"4\"}]}}}}}");
                text.replace (at, 12, "{\"size\":\"2\"},{\"size\":\"2\"}");
                return g.write (name, text, g.weightBytes());
            },
            { "node w", "shaped [2,2] in the graph but [4]" } },
        { "a 100 MB count",
            [&] (const std::string& name) {
                auto g = base();
                auto text = g.graphText();
                const auto at = text.find ("\"shape\":[\"4\"]");
                // 26214400 floats take 104857600 bytes. The file still holds 16, so the message
                // about the cap shows that the claim is refused before the file is measured.
                text.replace (at, 13, "\"shape\":[\"26214400\"]");
                return g.write (name, text, g.weightBytes());
            },
            { "the weight w", "[26214400]", "64 MiB" } },
        { "a weights file outside the folder",
            [&] (const std::string& name) {
                auto g = base();
                auto text = g.graphText();
                const auto at = text.find ("weights.bin");
                // Refused for its form alone, before the converter asks whether such a file
                // exists.
                text.replace (at, 11, "../weights.bin");
                return g.write (name, text, g.weightBytes());
            },
            { "../weights.bin", "not a plain file name" } },
        { "a cycle",
            [&] (const std::string& name) {
                GraphFolder g;
                // a reads y and y reads a, while x stays outside the circle.
                g.input ("x", { 1 }).node ("a", "Add", { "x", "y" }).node ("y", "Neg", { "a" });
                return g.write (name);
            },
            { "cycle" } },
        { "an input no node makes",
            [&] (const std::string& name) {
                auto g = base();
                g.node ("z", "Neg", { "nowhere" });
                return g.write (name);
            },
            { "node z", "\"nowhere\"" } },
        { "a graph that is not JSON",
            [&] (const std::string& name) { return base().write (name, "{\"modelTopology\":", base().weightBytes()); },
            { "not a JSON object" } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = c.write ("hostile" + std::to_string (n++));
        const auto ort = folder / "out.ort";
        const auto refusal = kobu::ort::convertTfjsModelToOrt (folder.string(), oneInOneOut(), ort.string());
        for (const auto& part : c.says)
            EXPECT_NE (refusal.find (part), std::string::npos) << refusal;
        // The folder was emptied when the case began, so a file found here could only come from
        // this conversion.
        EXPECT_FALSE (fs::exists (ort));
        EXPECT_FALSE (fs::exists (folder / "out.ort.partial"));
    }

    // The same folder, sound, converts and leaves the model.
    const auto folder = base().write ("sound");
    EXPECT_EQ (kobu::ort::convertTfjsModelToOrt (folder.string(), oneInOneOut(), (folder / "out.ort").string()), "");
    EXPECT_TRUE (fs::exists (folder / "out.ort"));
}

TEST (TfjsConverter, RefusesNamesTheGraphDoesNotHave)
{
    GraphFolder g;
    g.input ("x", { 1, 4 }).node ("y", "Neg", { "x" });
    const auto folder = g.write ("names");
    // oneInOneOut() adds the output number, so the refusal names "missing:0".
    auto names = oneInOneOut ("missing");
    EXPECT_NE (kobu::ort::convertTfjsModel (folder.string(), names).refusal.find ("\"missing:0\""), std::string::npos);
    names = oneInOneOut();
    names.inputs = { { "other", "in" } };
    // The graph has a Placeholder "x" that the caller no longer names, and the expected message
    // speaks of it. The check at the end of convert() would name "other" instead, so this refusal
    // has to come earlier.
    EXPECT_NE (kobu::ort::convertTfjsModel (folder.string(), names).refusal.find ("graph input x"), std::string::npos);
}

// Damaged graph text: a refusal or a model, never a crash or a hang.
TEST (TfjsConverter, SurvivesDamagedGraphText)
{
    GraphFolder g;
    // Small, yet with a convolution, float and integer constants and a slice, so that damage can
    // hit many kinds of values. The masks of 13 = 1 + 4 + 8 open entries 0, 2 and 3, and entry 1
    // keeps the first row.
    g.input ("x", { -1, 2, 2, 1 })
        .floats ("f", { 1, 1, 1, 1 }, { 2 })
        .ints ("b", { 4 }, { 0, 0, 0, 0 })
        .ints ("e", { 4 }, { 0, 1, 0, 0 })
        .ints ("s", { 4 }, { 1, 1, 1, 1 })
        .node ("c", "Conv2D", { "x", "f" }, textAttr ("padding", "SAME") + "," + intsAttr ("strides", { 1, 1, 1, 1 }))
        .node ("y", "StridedSlice", { "c", "b", "e", "s" }, intAttr ("begin_mask", 13) + "," + intAttr ("end_mask", 13));
    const auto valid = g.graphText();
    const auto bytes = g.weightBytes();
    // Writes the weights once. The loop below replaces only model.json, so a damaged manifest
    // meets weights that no longer fit it.
    const auto folder = g.write ("fuzz");
    int converted = 0;
    kobu::test::forEachFuzzedText (valid, "{}[]\":,-0123456789", 61, [&] (const std::string& text) {
        std::ofstream (folder / "model.json", std::ios::binary | std::ios::trunc) << text;
        const auto c = kobu::ort::convertTfjsModel (folder.string(), oneInOneOut());
        // Compares two truth values: exactly one of model and refusal may be empty. Both filled or
        // both empty fails.
        EXPECT_NE (c.onnx.empty(), c.refusal.empty());
        converted += c.refusal.empty() ? 1 : 0;
    }, 150, 7);
    // Without this the test would also pass if the converter refused every text, the sound one
    // included.
    EXPECT_GE (converted, 1) << "the whole text converts";
}
} // namespace
