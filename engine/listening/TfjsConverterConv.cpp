// The converter's convolutions: Conv2D and the fused convolution with its
// bias and ReLU, and a bank of few filters widened to fill the vector blocks.

#include "TfjsConverterParts.h"

#include <algorithm>

namespace kobu::ort::tfjs
{
// Nodes for channels-first convolution are built from a channels-last node: the input and filter
// are transposed, convolved, and the result is transposed back. convertConv checks the attributes
// and shapes and prepares the operands, and later lines index shapes and lists on the strength of
// those checks, so refuse must not return. It then offers an ungrouped convolution to widenConv,
// which either writes the whole result under the node's name and returns true, or returns false
// having written nothing. On false, or with groups, convertConv writes a plain Conv itself. Both
// paths end in the same define call, so they must give the same output shape.
void Converter::convertConv (const Value& node)
{
    const bool fused = node.member ("op").stringOr() == "_FusedConv2D";
    std::vector<std::string> fusedOps;
    bool relu = false;
    if (fused)
    {
        fusedOps = attrTexts (node, "fused_ops");
        // An empty list is refused too, so past this point a fused node has a bias, and a list of
        // two means BiasAdd then Relu.
        if (fusedOps.empty() || fusedOps[0] != "BiasAdd" || fusedOps.size() > 2
            || (fusedOps.size() == 2 && fusedOps[1] != "Relu"))
        {
            std::string list;
            for (const auto& f : fusedOps)
                list += (list.empty() ? "" : ", ") + f;
            refuse (where (node) + ": the fused operations \"" + list
                    + "\" are not known (BiasAdd, optionally followed by Relu, are).");
        }
        relu = fusedOps.size() == 2;
        if (attrInt (node, "num_args", 1) != 1)
            refuse (where (node) + ": it fuses " + std::to_string (attrInt (node, "num_args", 1))
                    + " arguments, where a bias is one.");
    }
    const auto in = inputsOf (node, fused ? 3 : 2);
    requireFloat (node, *in[0]);
    requireFloat (node, *in[1]);
    if (attrText (node, "data_format", "NHWC") != "NHWC")
        refuse (where (node) + ": the data format \"" + attrText (node, "data_format", "NHWC")
                + "\" is not known (only NHWC is).");
    // The empty default makes a node without a padding attribute fail the next check instead of
    // silently getting one.
    const auto padding = attrText (node, "padding", "");
    if (padding != "VALID" && padding != "SAME")
        refuse (where (node) + ": the padding \"" + padding + "\" is not known (VALID and SAME are).");
    if (! attrInts (node, "explicit_paddings").empty())
        refuse (where (node) + ": explicit paddings are not known.");
    auto strides = attrInts (node, "strides");
    auto dilations = attrInts (node, "dilations");
    if (strides.empty())
        strides = { 1, 1, 1, 1 };
    if (dilations.empty())
        dilations = { 1, 1, 1, 1 };
    // The lists follow NHWC, so entries 1 and 2 are rows and columns, while batch and channels
    // must stay 1. The size test comes first because the others index the list.
    if (strides.size() != 4 || strides[0] != 1 || strides[3] != 1 || strides[1] < 1 || strides[2] < 1
        || strides[1] > kMaxStride || strides[2] > kMaxStride)
        refuse (where (node) + ": the strides " + dimsText (strides) + " are not known.");
    if (dilations.size() != 4 || dilations[0] != 1 || dilations[3] != 1 || dilations[1] < 1 || dilations[2] < 1
        || dilations[1] > kMaxStride || dilations[2] > kMaxStride)
        refuse (where (node) + ": the dilations " + dimsText (dilations) + " are not known.");
    const auto& x = *in[0];
    const auto& w = *in[1];
    if (x.shape.size() != 4 || w.shape.size() != 4)
        refuse (where (node) + ": its input and filter must have 4 dimensions.");
    std::int64_t group = 1;
    // Sizes below zero are unknown, so the counts are compared only when both are positive. An
    // input of 32 channels with a filter depth of 8 gives 4 groups.
    if (x.shape[3] > 0 && w.shape[2] > 0 && x.shape[3] != w.shape[2])
    {
        if (x.shape[3] % w.shape[2] != 0)
            refuse (where (node) + ": its input has " + std::to_string (x.shape[3])
                    + " channels, which its filter's " + std::to_string (w.shape[2]) + " do not divide.");
        group = x.shape[3] / w.shape[2];
    }

    const auto& name = node.member ("name").stringOr();
    const auto xFirst = temporary (node), wFirst = temporary (node), yFirst = temporary (node);
    graph.node ("Transpose", { use (x) }, { xFirst }, { Attribute::of ("perm", Dims { 0, 3, 1, 2 }) });
    // The filter goes from rows, columns, inputs, outputs to outputs, inputs, rows, columns:
    // 5x3x8x16 becomes 16x8x5x3.
    graph.node ("Transpose", { use (w) }, { wFirst }, { Attribute::of ("perm", Dims { 3, 2, 0, 1 }) });
    std::vector<std::string> convInputs { xFirst, wFirst };
    if (fused)
    {
        requireFloat (node, *in[2]);
        // An unknown length on either side passes; only two known lengths that differ are refused.
        if (in[2]->shape.size() != 1 || (w.shape[3] >= 0 && in[2]->shape[0] >= 0 && in[2]->shape[0] != w.shape[3]))
            refuse (where (node) + ": its bias does not have one value per filter.");
        convInputs.push_back (use (*in[2]));
    }
    if (group != 1 || ! widenConv (node, x, w, padding == "SAME", strides, dilations, convInputs, relu))
    {
        // TensorFlow's SAME pads the odd extra sample at the end, as ONNX's
        // SAME_UPPER does.
        graph.node ("Conv", convInputs, { yFirst },
            { Attribute::of ("auto_pad", std::string (padding == "SAME" ? "SAME_UPPER" : "VALID")),
                Attribute::of ("strides", Dims { strides[1], strides[2] }),
                Attribute::of ("dilations", Dims { dilations[1], dilations[2] }),
                Attribute::of ("group", group) });
        // Whichever node comes last must write to the node's own name, so the Transpose gets a
        // temporary when a Relu follows.
        const auto last = relu ? temporary (node) : name;
        graph.node ("Transpose", { yFirst }, { last }, { Attribute::of ("perm", Dims { 0, 2, 3, 1 }) });
        if (relu)
            graph.node ("Relu", { last }, { name });
    }

    Dims shape { x.shape[0], -1, -1, w.shape[3] };
    for (int k = 0; k < 2; ++k)
    {
        const auto size = x.shape[1 + k], kernel = w.shape[k], s = strides[1 + k], d = dilations[1 + k];
        if (size < 0 || kernel < 0)
            continue;
        // With size 10, kernel 3, stride 2 and dilation 1, SAME gives (10 + 1) / 2 = 5 and VALID
        // gives (10 - 2 - 1) / 2 + 1 = 4.
        shape[1 + k] = padding == "SAME" ? (size + s - 1) / s : std::max<std::int64_t> (0, (size - (kernel - 1) * d - 1) / s + 1);
    }
    define (node, name, DType::float32, shape);
}

// Computes r neighbouring outputs in one step: r shifted copies of the filters sit side by side as
// extra channels, the stride grows r times, and the channels are then unfolded back into rows or
// columns. With 3 filters and r = 4, the Conv has 12 channels. All the false returns come before
// the first graph node, so the caller can still write the plain form. convInputs is taken by value
// because its filter and bias entries are replaced here.
bool Converter::widenConv (const Value& node, const Tensor& x, const Tensor& w, bool same, const Dims& strides,
    const Dims& dilations, std::vector<std::string> convInputs, bool relu)
{
    const auto filters = w.shape[3];
    // Filter sizes must be known, as they fix the pads below. SAME with a stride above 1 is left
    // out because its padding depends on the input size.
    if (filters < 1 || filters >= kFilterBlock || w.shape[0] < 1 || w.shape[1] < 1
        || (same && (strides[1] != 1 || strides[2] != 1)))
        return false;
    // The widest r each axis allows; the kernel grows along the one taken.
    const auto widest = [&] (int axis)
    {
        std::int64_t r = 1;
        // Zeros added to a dilated kernel would shift it by multiples of the dilation, not by
        // single samples, so such an axis is not widened.
        if (dilations[(std::size_t) axis] != 1)
            return r;
        // The test is for the doubled r: its channels must fit, and so must the (2r - 1) strides
        // by which the kernel would grow.
        while (2 * r * filters <= kWideFilters
               && (2 * r - 1) * strides[(std::size_t) axis] <= kWideKernelGrowth * w.shape[(std::size_t) axis - 1])
            r *= 2;
        return r;
    };
    const auto rowsR = widest (1), colsR = widest (2);
    // A tie goes to columns, whose result unfolds with a single Reshape.
    const bool alongRows = rowsR > colsR;
    const auto r = alongRows ? rowsR : colsR;
    if (r * filters < kFilterBlock)
        return false;
    const int axis = alongRows ? 1 : 2;
    const auto step = strides[(std::size_t) axis];
    const auto kh = w.shape[0], kw = w.shape[1];
    const auto padRows = same ? (kh - 1) * dilations[1] : 0, padCols = same ? (kw - 1) * dilations[2] : 0;

    std::vector<std::string> copies, biases;
    for (std::int64_t j = 0; j < r; ++j)
    {
        Dims pads (8, 0);
        // Pads lists four begins, then four ends, over outputs, inputs, rows, columns. For r = 4
        // and step 2, copy 1 gets 2 zeros before and 4 after, so it reads 2 samples further on;
        // all copies grow by the same 6 and can be concatenated.
        pads[(std::size_t) axis + 1] = j * step;
        pads[(std::size_t) axis + 5] = (r - 1 - j) * step;
        copies.push_back (temporary (node));
        graph.node ("Pad", { convInputs[1], intsInitializer (node, pads) }, { copies.back() });
        // The bias is repeated once per copy, in the same order as the filters.
        if (convInputs.size() == 3)
            biases.push_back (convInputs[2]);
    }
    convInputs[1] = temporary (node);
    graph.node ("Concat", copies, { convInputs[1] }, { Attribute::of ("axis", std::int64_t (0)) });
    if (! biases.empty())
    {
        convInputs[2] = temporary (node);
        graph.node ("Concat", biases, { convInputs[2] }, { Attribute::of ("axis", std::int64_t (0)) });
    }

    // The odd sample goes at the end, as in the plain form: a kernel of 4 pads 1 before and 2
    // after.
    Dims pads { padRows / 2, padCols / 2, padRows - padRows / 2, padCols - padCols / 2 };
    // Here axis + 1 is the end pad, since Conv's list covers only the two spatial axes. The extra
    // samples make up for the longer kernel, so the last real outputs are still reached: 10
    // outputs with r = 4 take 3 steps, giving 12 values.
    pads[(std::size_t) axis + 1] += (r - 1) * step;
    Dims wideStrides { strides[1], strides[2] };
    wideStrides[(std::size_t) axis - 1] *= r;
    const auto wide = temporary (node), channelsLast = temporary (node);
    graph.node ("Conv", convInputs, { wide },
        { Attribute::of ("pads", pads), Attribute::of ("strides", wideStrides),
            Attribute::of ("dilations", Dims { dilations[1], dilations[2] }),
            Attribute::of ("group", std::int64_t (1)) });
    graph.node ("Transpose", { wide }, { channelsLast }, { Attribute::of ("perm", Dims { 0, 2, 3, 1 }) });

    // The convolution's own size along a spatial axis of x.
    const auto ownSize = [&] (int a)
    {
        auto size = temporary (node);
        // The size is read when the graph runs, so the input's rows and columns may be unknown
        // here.
        graph.node ("Shape", { use (x) }, { size },
            { Attribute::of ("start", std::int64_t (a)), Attribute::of ("end", std::int64_t (a + 1)) });
        // SAME reaches this point only with stride 1, where output and input sizes are equal.
        if (same)
            return size;
        const auto reach = (w.shape[(std::size_t) a - 1] - 1) * dilations[(std::size_t) a] + 1;
        const auto less = temporary (node), steps = temporary (node), outputs = temporary (node);
        graph.node ("Sub", { size, intsInitializer (node, { reach }) }, { less });
        graph.node ("Div", { less, intsInitializer (node, { strides[(std::size_t) a] }) }, { steps });
        graph.node ("Add", { steps, intsInitializer (node, { 1 }) }, { outputs });
        return outputs;
    };

    // Filter j × filters + f of a step holds output step × r + j of filter f.
    const auto laid = temporary (node);
    // The r copies already lie next to the columns in memory, so folding them in needs no
    // reordering. A 0 keeps that dimension.
    if (! alongRows)
        graph.node ("Reshape", { channelsLast, intsInitializer (node, { 0, 0, -1, filters }) }, { laid });
    else
    {
        const auto split = temporary (node), ordered = temporary (node), shape = temporary (node);
        graph.node ("Reshape", { channelsLast, intsInitializer (node, { 0, 0, 0, r, filters }) }, { split });
        // The copies must move in front of the columns before they can be merged with the rows. As
        // -1 stands for the rows, the column count has to be supplied through ownSize.
        graph.node ("Transpose", { split }, { ordered }, { Attribute::of ("perm", Dims { 0, 1, 3, 2, 4 }) });
        graph.node ("Concat", { intsInitializer (node, { 0, -1 }), ownSize (2), intsInitializer (node, { filters }) },
            { shape }, { Attribute::of ("axis", std::int64_t (0)) });
        graph.node ("Reshape", { ordered, shape }, { laid });
    }
    const auto& name = node.member ("name").stringOr();
    const auto cut = relu ? temporary (node) : name;
    // Drops the surplus of the last step, such as 2 of 12 values when the convolution has 10
    // outputs.
    graph.node ("Slice", { laid, intsInitializer (node, { 0 }), ownSize (axis), intsInitializer (node, { axis }) },
        { cut });
    if (relu)
        graph.node ("Relu", { cut }, { name });
    return true;
}
} // namespace kobu::ort::tfjs
