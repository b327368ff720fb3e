// The converter's operations: each graph node checked and written as the
// ONNX nodes that compute it, the convolutions aside (TfjsConverterConv.cpp).

#include "TfjsConverterParts.h"

#include <algorithm>
#include <set>

namespace kobu::ort::tfjs
{
namespace
{
// Turns graph nodes into ONNX nodes, one call of convertNode per node. Each conversion fetches its
// input tensors, checks their element types and shapes, writes the ONNX nodes that compute the
// result, and hands the output's name, type and shape to define. Those shapes are what later
// conversions check and calculate with, so a node must be converted after the nodes it reads; -1
// stands for a size not known yet. Constants and graph inputs are the exception: they go straight
// into the shared tensors map. Anything that cannot be expressed ends in refuse, which throws, so
// there are no error returns to check.
DType dtypeOf (const std::string& tfType, const std::string& where)
{
    if (tfType == "DT_FLOAT")
        return DType::float32;
    if (tfType == "DT_INT32" || tfType == "DT_INT64")
        return DType::integer;
    refuse (where + ": the element type \"" + tfType + "\" is not known (only float32 and int32 are).");
}

// Numpy broadcasting, as both TensorFlow and ONNX do it.
Dims broadcast (const Dims& a, const Dims& b)
{
    Dims out (std::max (a.size(), b.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // Shapes are lined up at their last dimension and the shorter one is read as if it had
        // leading 1s: {3, 1} with {2, 1, 5} is taken as {1, 3, 1} with {2, 1, 5} and gives {2, 3,
        // 5}.
        const std::int64_t da = i < out.size() - a.size() ? 1 : a[i - (out.size() - a.size())];
        const std::int64_t db = i < out.size() - b.size() ? 1 : b[i - (out.size() - b.size())];
        // A size of 1 yields to the other one. An unknown size stays -1 whatever it meets, because
        // the other operand does not settle it.
        out[i] = da == 1 ? db : db == 1 ? da : (da < 0 || db < 0) ? -1 : std::max (da, db);
    }
    return out;
}

// Elements python-style slicing keeps, with ONNX Slice's clamping.
std::int64_t sliceLength (std::int64_t dim, std::int64_t start, std::int64_t end, std::int64_t step)
{
    // The length of an unknown dimension stays unknown, whatever the bounds are.
    if (dim < 0)
        return -1;
    auto clampIndex = [dim, step] (std::int64_t i) {
        // Negative indices count from the end. kBeforeStart is kept apart from them: it means the
        // place before element 0, where a backward slice stops once it has included element 0. A
        // plain -1 could not say that, as it names the last element.
        if (i < 0)
            i = i == kBeforeStart ? -1 : std::max<std::int64_t> (i + dim, step > 0 ? 0 : -1);
        else if (i > dim)
            i = step > 0 ? dim : dim - 1;
        else if (i == dim && step < 0)
            i = dim - 1;
        return i;
    };
    const auto s = clampIndex (start);
    const auto e = clampIndex (end);
    // The division rounds up, since a last partial step still keeps its first element. Start 1,
    // end 8, step 3 gives (7 + 2) / 3 = 3, the elements 1, 4 and 7. Backwards over 5 elements with
    // step -2, kEnd becomes 4 and kBeforeStart becomes -1, so (5 + 1) / 2 = 3, the elements 4, 2
    // and 0.
    if (step > 0)
        return e > s ? (e - s + step - 1) / step : 0;
    return s > e ? (s - e + (-step) - 1) / (-step) : 0;
}
} // namespace

void Converter::convertNode (const Value& node)
{
    const auto& op = node.member ("op").stringOr();
    const auto& name = node.member ("name").stringOr();
    // Called only for its refusal: a node that declares an element type outside the known ones
    // stops here, before its operation is looked at.
    if (attr (node, "T").type != Value::Type::Null)
        dtypeOf (attr (node, "T").member ("type").stringOr(), where (node));

    if (op == "Const")
        return convertConst (node);
    if (op == "Placeholder")
        return convertPlaceholder (node);

    // Operations with one input whose output has the input's shape and type. The key is the
    // TensorFlow name, the value the ONNX operator; an operation of this kind needs no more than
    // an entry here.
    static const std::map<std::string, std::string, std::less<>> unary {
        { "Identity", "Identity" }, { "Neg", "Neg" }, { "Sigmoid", "Sigmoid" }, { "Sqrt", "Sqrt" }, { "Log", "Log" }
    };
    static const std::map<std::string, std::string, std::less<>> binary {
        { "Mul", "Mul" }, { "AddV2", "Add" }, { "Add", "Add" }, { "Sub", "Sub" }
    };
    if (const auto u = unary.find (op); u != unary.end())
    {
        const auto in = inputsOf (node, 1);
        // Identity merely passes a tensor on, so integer tensors may go through it; the others
        // compute and take floats only.
        if (op != "Identity")
            requireFloat (node, *in[0]);
        graph.node (u->second, { use (*in[0]) }, { name });
        return define (node, name, in[0]->type, in[0]->shape);
    }
    if (const auto b = binary.find (op); b != binary.end())
    {
        const auto in = inputsOf (node, 2);
        // Integers are accepted here as long as both sides agree, so arithmetic on shapes can
        // pass. ONNX does not convert between element types by itself.
        if (in[0]->type != in[1]->type)
            refuse (where (node) + " is given two element types.");
        graph.node (b->second, { use (*in[0]), use (*in[1]) }, { name });
        return define (node, name, in[0]->type, broadcast (in[0]->shape, in[1]->shape));
    }
    if (op == "Square")
    {
        const auto in = inputsOf (node, 1);
        requireFloat (node, *in[0]);
        // The name is fetched once and given to Mul as both operands.
        const auto x = use (*in[0]);
        graph.node ("Mul", { x, x }, { name });
        return define (node, name, DType::float32, in[0]->shape);
    }
    if (op == "DivNoNan")
        return convertDivNoNan (node);
    if (op == "Shape")
    {
        const auto in = inputsOf (node, 1);
        // Either integer type is acceptable as out_type, because both are carried as int64, which
        // is what ONNX Shape produces.
        if (attr (node, "out_type").type != Value::Type::Null)
            dtypeOf (attr (node, "out_type").member ("type").stringOr(), where (node));
        graph.node ("Shape", { use (*in[0]) }, { name });
        // The result is a list with one entry per input dimension, so its own shape is the rank:
        // an input of {1, 8, 8, 3} gives {4}.
        return define (node, name, DType::integer, { static_cast<std::int64_t> (in[0]->shape.size()) });
    }
    if (op == "Transpose")
        return convertTranspose (node);
    if (op == "ExpandDims")
        return convertExpandDims (node);
    if (op == "Squeeze")
        return convertSqueeze (node);
    if (op == "Reshape")
        return convertReshape (node);
    if (op == "Pack")
        return convertPack (node);
    if (op == "ConcatV2")
        return convertConcat (node);
    if (op == "Pad" || op == "MirrorPad")
        return convertPad (node);
    if (op == "StridedSlice")
        return convertStridedSlice (node);
    if (op == "Conv2D" || op == "_FusedConv2D")
        return convertConv (node);
    if (op == "Sum" || op == "Min" || op == "Max")
        return convertReduction (node);
    refuse (where (node) + ": the operation is not known."); // the table above and this list differ
}

// Writes nothing to the ONNX graph. It matches the node against the values read from the weights
// manifest and records a tensor pointing at them; use writes the initializer when some node first
// reads it, so a constant nobody reads is left out.
void Converter::convertConst (const Value& node)
{
    const auto& name = node.member ("name").stringOr();
    const auto found = constants.find (name);
    if (found == constants.end())
        refuse ("node " + name + " (Const) has no values in the weights manifest.");
    const auto& c = found->second;
    const auto type = dtypeOf (attr (node, "dtype").member ("type").stringOr(), where (node));
    if (type != c.type)
        refuse ("node " + name + " (Const) is of another element type in the graph than in the weights manifest.");
    const auto& tensor = attr (node, "value").member ("tensor");
    const auto& dims = tensor.member ("tensorShape").member ("dim");
    Dims shape;
    for (std::size_t i = 0; i < dims.size(); ++i)
    {
        std::int64_t d = 0;
        if (! integerOf (dims.item (i).member ("size"), d))
            refuse ("node " + name + " (Const) has a shape that is not a list of sizes.");
        shape.push_back (d);
    }
    // The shapes must agree exactly, because the recorded tensor takes its shape from the manifest
    // and everything downstream is worked out from that.
    if (shape != c.shape)
        refuse ("node " + name + " (Const) is shaped " + dimsText (shape) + " in the graph but "
                + dimsText (c.shape) + " in the weights manifest.");
    // The tensor keeps a pointer into the constants map, so the entry must stay in place for as
    // long as the tensor is used. That pointer is also how other conversions tell a constant from
    // a computed tensor.
    tensors[name + ":0"] = Tensor { name, c.type, c.shape, &c };
}

void Converter::convertPlaceholder (const Value& node)
{
    const auto& name = node.member ("name").stringOr();
    const auto key = name + ":0";
    // The caller's names pass through tensorKey first, so that they are compared in the same form
    // as the key built here.
    const auto named = std::find_if (names.inputs.begin(), names.inputs.end(),
        [&key] (const auto& n) { return tensorKey (n.first) == key; });
    if (named == names.inputs.end())
        refuse ("the graph input " + name + " is not given a name for the model.");
    const auto type = dtypeOf (attr (node, "dtype").member ("type").stringOr(), where (node));
    const auto& shape = attr (node, "shape").member ("shape");
    // The number of dimensions has to be fixed, since the conversions check axes, permutations and
    // paddings against it.
    if (shape.member ("unknownRank").boolOr (false) || shape.type != Value::Type::Object)
        refuse ("the graph input " + name + " has no fixed number of dimensions.");
    Dims dims;
    const auto& list = shape.member ("dim");
    if (static_cast<std::int64_t> (list.size()) > kMaxRank)
        refuse ("the graph input " + name + " has more than " + std::to_string (kMaxRank) + " dimensions.");
    for (std::size_t i = 0; i < list.size(); ++i)
    {
        std::int64_t d = 0;
        // -1, an open size, is let through to the next step; 0 and anything below -1 are refused,
        // and the upper bound keeps later sums of sizes from overflowing.
        if (! integerOf (list.item (i).member ("size"), d) || d < -1 || d == 0 || d > kMaxDimension)
            refuse ("the graph input " + name + " has a dimension that is not a size.");
        // An open size is fixed to 1, so {-1, 100, 1} becomes {1, 100, 1} in the model.
        dims.push_back (d < 0 ? 1 : d); // one window at a time
    }
    graph.input (named->second, dims, onnxType (type));
    inputsSeen.insert (key);
    // The key is the graph's own name while the tensor carries the caller's name, so nodes that
    // look the input up by its graph name write the caller's name into the model.
    tensors[key] = Tensor { named->second, type, dims, nullptr };
}

// The division runs for every element and the result is replaced by 0 where the divisor is 0. For
// {6, 5} over {3, 0}, Div gives {2, infinity}, Equal gives {false, true}, and Where gives {2, 0}.
void Converter::convertDivNoNan (const Value& node)
{
    const auto in = inputsOf (node, 2);
    requireFloat (node, *in[0]);
    requireFloat (node, *in[1]);
    const auto& name = node.member ("name").stringOr();
    const auto zero = temporary (node), isZero = temporary (node), quotient = temporary (node);
    // An empty shape makes this a scalar, which broadcasts against a divisor of any shape. It
    // serves both as the value compared with and as the replacement.
    graph.initializer (zero, {}, std::vector<float> { 0.0f });
    const auto y = use (*in[1]);
    graph.node ("Equal", { y, zero }, { isZero });
    graph.node ("Div", { use (*in[0]), y }, { quotient });
    graph.node ("Where", { isZero, zero, quotient }, { name });
    define (node, name, DType::float32, broadcast (in[0]->shape, in[1]->shape));
}

void Converter::convertTranspose (const Value& node)
{
    const auto in = inputsOf (node, 2);
    const auto& perm = constantInts (node, *in[1], "permutation");
    const auto rank = in[0]->shape.size();
    // A valid permutation reads 0, 1, 2 and so on once sorted. {0, 3, 1, 2} does; {0, 0, 1, 2}
    // fails at index 1, and clearing the list both ends the loop and marks the failure.
    Dims sorted (perm);
    std::sort (sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != static_cast<std::int64_t> (i))
            sorted.clear();
    // Both lengths are needed. A cleared list has length 0, which would match a scalar's rank, so
    // the length of perm itself must be checked too. Past this point each entry is a valid index
    // into the input's shape.
    if (perm.size() != rank || sorted.size() != rank)
        refuse (where (node) + ": the permutation " + dimsText (perm) + " does not fit a tensor of "
                + std::to_string (rank) + " dimensions.");
    Dims shape;
    // Output dimension i is the input's dimension perm[i]: {2, 3, 4, 5} under {0, 3, 1, 2} becomes
    // {2, 5, 3, 4}.
    for (const auto p : perm)
        shape.push_back (in[0]->shape[static_cast<std::size_t> (p)]);
    const auto& name = node.member ("name").stringOr();
    graph.node ("Transpose", { use (*in[0]) }, { name }, { Attribute::of ("perm", perm) });
    define (node, name, in[0]->type, shape);
}

void Converter::convertExpandDims (const Value& node)
{
    const auto in = inputsOf (node, 2);
    const auto& dim = constantInts (node, *in[1], "dimension");
    if (dim.size() != 1)
        refuse (where (node) + ": its dimension must be one integer.");
    // The axis is a position in the output, which has one dimension more than the input. For a
    // tensor of rank 3, axis 3 is therefore allowed and appends the new dimension.
    const auto axis = axisIn (node, dim[0], in[0]->shape.size() + 1);
    auto shape = in[0]->shape;
    shape.insert (shape.begin() + axis, 1);
    const auto& name = node.member ("name").stringOr();
    // The axes go in as an input tensor, not an attribute, as ONNX has it from opset 13 on; the
    // same holds for Squeeze.
    graph.node ("Unsqueeze", { use (*in[0]), intsInitializer (node, { axis }) }, { name });
    define (node, name, in[0]->type, shape);
}

void Converter::convertSqueeze (const Value& node)
{
    const auto in = inputsOf (node, 1);
    const auto& shapeIn = in[0]->shape;
    // The set sorts the axes and drops repeats, so an axis named twice is squeezed once.
    std::set<std::int64_t> axes;
    for (const auto d : attrInts (node, "squeeze_dims"))
        axes.insert (axisIn (node, d, shapeIn.size()));
    // With no axes named, each dimension of size 1 goes: {1, 5, 1} becomes {5}.
    if (axes.empty())
        for (std::size_t i = 0; i < shapeIn.size(); ++i)
        {
            // Whether an unknown size is 1 would decide the rank of the output, and the rank must
            // be known here.
            if (shapeIn[i] < 0)
                refuse (where (node) + ": squeezing every dimension of size 1 needs the sizes known.");
            if (shapeIn[i] == 1)
                axes.insert (static_cast<std::int64_t> (i));
        }
    Dims shape;
    for (std::size_t i = 0; i < shapeIn.size(); ++i)
    {
        // A named axis of unknown size is accepted, as it may turn out to be 1 when the model
        // runs; a size known to be larger is refused now.
        if (axes.count (static_cast<std::int64_t> (i)) == 0)
            shape.push_back (shapeIn[i]);
        else if (shapeIn[i] > 1)
            refuse (where (node) + ": dimension " + std::to_string (i) + " is of size "
                    + std::to_string (shapeIn[i]) + ", not 1.");
    }
    const auto& name = node.member ("name").stringOr();
    graph.node ("Squeeze", { use (*in[0]), intsInitializer (node, Dims (axes.begin(), axes.end())) }, { name });
    define (node, name, in[0]->type, shape);
}

void Converter::convertReshape (const Value& node)
{
    const auto in = inputsOf (node, 2);
    // The length of the shape list is the rank of the output, so it must be known even when the
    // values are not. Bounding it also bounds the vector made from it below.
    if (in[1]->type != DType::integer || in[1]->shape.size() != 1 || in[1]->shape[0] < 0
        || in[1]->shape[0] > kMaxRank)
        refuse (where (node) + ": its shape must be a list of integers of known length.");
    // A shape computed while the model runs gives only the rank, with each size unknown. A
    // constant one replaces this with its values.
    Dims shape (static_cast<std::size_t> (in[1]->shape[0]), -1);
    if (in[1]->constant != nullptr)
        shape = in[1]->constant->ints;
    // The -1 that asks for a size to be inferred doubles as the mark for unknown, and it is not
    // worked out here: {2, 6} reshaped to {3, -1} is recorded as {3, -1}.
    for (auto& d : shape)
        d = std::max<std::int64_t> (d, -1);
    const auto& name = node.member ("name").stringOr();
    // TensorFlow reads a 0 in the shape as a size of 0, never as "keep".
    graph.node ("Reshape", { use (*in[0]), use (*in[1]) }, { name }, { Attribute::of ("allowzero", std::int64_t (1)) });
    define (node, name, in[0]->type, shape);
}

void Converter::convertPack (const Value& node)
{
    const auto in = inputsOf (node);
    // The actual count is the fallback, so a node without N passes and only a contradicting N is
    // refused.
    if (in.empty() || attrInt (node, "N", static_cast<std::int64_t> (in.size())) != static_cast<std::int64_t> (in.size()))
        refuse (where (node) + ": its count N does not match its inputs.");
    // As in convertExpandDims, the axis is a position in the output, hence the extra dimension.
    const auto axis = axisIn (node, attrInt (node, "axis", 0), in[0]->shape.size() + 1);
    std::vector<std::string> parts;
    // One axes initializer serves all the Unsqueeze nodes.
    const auto axes = intsInitializer (node, { axis });
    for (const auto* t : in)
    {
        if (t->shape.size() != in[0]->shape.size() || t->type != in[0]->type)
            refuse (where (node) + ": its inputs differ in shape or element type.");
        parts.push_back (temporary (node));
        // Concat can only join along an axis that exists, so each input first gets one of size 1.
        // Three tensors of {4, 5} packed at axis 1 become {4, 1, 5} each and join to {4, 3, 5}.
        graph.node ("Unsqueeze", { use (*t), axes }, { parts.back() });
    }
    auto shape = in[0]->shape;
    shape.insert (shape.begin() + axis, static_cast<std::int64_t> (in.size()));
    const auto& name = node.member ("name").stringOr();
    graph.node ("Concat", parts, { name }, { Attribute::of ("axis", axis) });
    define (node, name, in[0]->type, shape);
}

void Converter::convertConcat (const Value& node)
{
    auto in = inputsOf (node);
    // The last input is the axis, so N counts one fewer than the inputs, and at least one tensor
    // must remain beside it.
    if (in.size() < 2 || attrInt (node, "N", static_cast<std::int64_t> (in.size() - 1)) != static_cast<std::int64_t> (in.size() - 1))
        refuse (where (node) + ": its count N does not match its inputs.");
    const auto& axisValues = constantInts (node, *in.back(), "axis");
    // Only the pointer is dropped, so axisValues stays valid. From here on the list holds just the
    // tensors to join.
    in.pop_back();
    if (axisValues.size() != 1)
        refuse (where (node) + ": its axis must be one integer.");
    const auto rank = in[0]->shape.size();
    const auto axis = axisIn (node, axisValues[0], rank);
    auto shape = in[0]->shape;
    // Starts from 0 because the loop adds the first input's size along with the rest.
    shape[static_cast<std::size_t> (axis)] = 0;
    std::vector<std::string> parts;
    for (const auto* t : in)
    {
        if (t->shape.size() != rank || t->type != in[0]->type)
            refuse (where (node) + ": its inputs differ in rank or element type.");
        const auto d = t->shape[static_cast<std::size_t> (axis)];
        auto& sum = shape[static_cast<std::size_t> (axis)];
        // Once one size is unknown the total stays unknown: sizes 3 and 4 give 7, while 3, -1, 4
        // gives -1.
        sum = (sum < 0 || d < 0) ? -1 : sum + d;
        parts.push_back (use (*t));
    }
    const auto& name = node.member ("name").stringOr();
    graph.node ("Concat", parts, { name }, { Attribute::of ("axis", axis) });
    define (node, name, in[0]->type, shape);
}

void Converter::convertPad (const Value& node)
{
    const auto in = inputsOf (node, 2);
    const auto& paddings = constantInts (node, *in[1], "paddings");
    const auto rank = in[0]->shape.size();
    // This check is what makes the reads of paddings[2 * i] and paddings[2 * i + 1] below stay in
    // range.
    if (in[1]->shape != Dims { static_cast<std::int64_t> (rank), 2 })
        refuse (where (node) + ": its paddings are not " + std::to_string (rank) + " pairs.");
    // No fill value is passed to ONNX Pad, whose default of 0 is what TensorFlow's Pad fills with.
    std::string mode = "constant";
    if (node.member ("op").stringOr() == "MirrorPad")
    {
        const auto tfMode = attrText (node, "mode", "");
        // REFLECT leaves the edge out, as ONNX "reflect" does; SYMMETRIC
        // repeats it, which ONNX has no mode for.
        if (tfMode != "REFLECT")
            refuse (where (node) + ": the mirror mode \"" + tfMode + "\" is not known (only REFLECT is).");
        mode = "reflect";
    }
    Dims pads (2 * rank);
    auto shape = in[0]->shape;
    for (std::size_t i = 0; i < rank; ++i)
    {
        // TensorFlow stores a before and after pair per dimension; ONNX wants all the befores,
        // then all the afters. {{0, 0}, {1, 2}} becomes {0, 1, 0, 2}.
        pads[i] = paddings[2 * i];
        pads[rank + i] = paddings[2 * i + 1];
        // ONNX would take a negative padding as cropping, which TensorFlow's operation does not
        // do.
        if (pads[i] < 0 || pads[rank + i] < 0)
            refuse (where (node) + ": a padding is negative.");
        if (shape[i] >= 0)
            shape[i] += pads[i] + pads[rank + i];
    }
    const auto& name = node.member ("name").stringOr();
    graph.node ("Pad", { use (*in[0]), intsInitializer (node, pads) }, { name }, { Attribute::of ("mode", mode) });
    define (node, name, in[0]->type, shape);
}

// Works in three stages: the entries and their masks become one start, end and step per input
// dimension; the output shape is derived from those; then up to three ONNX nodes are written,
// Slice, Squeeze for single indices and Unsqueeze for new axes.
void Converter::convertStridedSlice (const Value& node)
{
    const auto in = inputsOf (node, 4);
    const auto& begin = constantInts (node, *in[1], "begin");
    const auto& end = constantInts (node, *in[2], "end");
    const auto& strides = constantInts (node, *in[3], "strides");
    if (begin.size() != end.size() || begin.size() != strides.size() || begin.size() > 32)
        refuse (where (node) + ": its begin, end and strides differ in length.");
    const auto beginMask = attrInt (node, "begin_mask", 0), endMask = attrInt (node, "end_mask", 0);
    const auto ellipsisMask = attrInt (node, "ellipsis_mask", 0), newAxisMask = attrInt (node, "new_axis_mask", 0);
    const auto shrinkMask = attrInt (node, "shrink_axis_mask", 0);
    const auto rank = static_cast<std::int64_t> (in[0]->shape.size());
    auto sparse = static_cast<std::int64_t> (begin.size());
    // Bit i of a mask speaks of entry i, counted over the entries as given and not over the
    // input's dimensions. The limit of 32 entries keeps the shift well below the 64 bits of the
    // mask.
    const auto bit = [] (std::int64_t mask, std::int64_t i) { return ((mask >> i) & 1) != 0; };

    // The sparse slice (with its ellipsis and new axes) made dense, one
    // entry per input dimension, as TensorFlow reads it.
    std::int64_t ellipsisAt = -1;
    for (std::int64_t i = 0; i < sparse; ++i)
        if (bit (ellipsisMask, i))
        {
            if (ellipsisAt >= 0)
                refuse (where (node) + ": it has more than one ellipsis.");
            ellipsisAt = i;
        }
    // The added entry has no values in begin, end or strides. None are read for it, because the
    // loop tests for the ellipsis first.
    if (ellipsisAt < 0)
        ellipsisAt = sparse++; // an ellipsis after the last entry
    // New axes use up no input dimension, so those after the ellipsis must not shorten the run of
    // dimensions it covers.
    std::int64_t newAxesAfterEllipsis = 0;
    for (std::int64_t i = ellipsisAt + 1; i < sparse; ++i)
        if (bit (newAxisMask, i))
            ++newAxesAfterEllipsis;

    Dims starts, ends, steps, squeeze, outShape;
    std::vector<std::int64_t> finalDims; // a dense index, or -1 for a new axis
    std::int64_t full = 0;
    // full is the next input dimension not yet accounted for. The order of the tests matters: an
    // ellipsis wins over a new axis, and a new axis over a single index.
    for (std::int64_t i = 0; i < sparse; ++i)
    {
        if (i == ellipsisAt)
        {
            // The ellipsis stops where just enough dimensions remain for the entries after it.
            // With rank 4 and the three entries index, ellipsis, index, next is 4 - 2 + 1 + 0 = 3:
            // dimensions 1 and 2 are covered and 3 is left for the last entry.
            const auto next = std::min (rank - (sparse - i) + 1 + newAxesAfterEllipsis, rank);
            for (; full < next; ++full)
            {
                starts.push_back (0);
                ends.push_back (kEnd);
                steps.push_back (1);
                finalDims.push_back (full);
            }
        }
        else if (bit (newAxisMask, i))
            finalDims.push_back (-1);
        else
        {
            if (full >= rank)
                refuse (where (node) + ": it indexes more dimensions than its input's "
                        + std::to_string (rank) + ".");
            const auto b = begin[static_cast<std::size_t> (i)], e = end[static_cast<std::size_t> (i)];
            const auto s = strides[static_cast<std::size_t> (i)];
            if (s == 0)
                refuse (where (node) + ": a stride is 0.");
            if (bit (shrinkMask, i))
            {
                starts.push_back (b);
                // A single index is sliced as a range of one. For -1 the end would come out as 0,
                // which reads as the first element and leaves nothing, so kEnd stands in.
                ends.push_back (b == -1 ? kEnd : b + 1);
                steps.push_back (1);
                // The dimension goes to squeeze and not to finalDims, as it will be gone from the
                // output.
                squeeze.push_back (full);
            }
            else
            {
                // A masked bound means as far as possible in the direction of the stride, so begin
                // and end swap sides when the stride is negative.
                starts.push_back (bit (beginMask, i) ? (s > 0 ? 0 : kEnd) : b);
                ends.push_back (bit (endMask, i) ? (s > 0 ? kEnd : kBeforeStart) : e);
                steps.push_back (s);
                finalDims.push_back (full);
            }
            ++full;
        }
    }
    for (; full < rank; ++full) // dimensions past an ellipsis that covered none
    {
        starts.push_back (0);
        ends.push_back (kEnd);
        steps.push_back (1);
        finalDims.push_back (full);
    }

    // Starts, ends and steps now have one entry per input dimension, so the axes are simply 0 to
    // rank - 1.
    Dims axes;
    Dims sliced;
    for (std::int64_t d = 0; d < rank; ++d)
    {
        axes.push_back (d);
        const auto u = static_cast<std::size_t> (d);
        sliced.push_back (sliceLength (in[0]->shape[u], starts[u], ends[u], steps[u]));
    }
    // An index outside its dimension shows as an empty range: index 5 of size 3 has both bounds
    // clamped to 3. An unknown size gives -1 and passes.
    for (const auto d : squeeze)
        if (sliced[static_cast<std::size_t> (d)] == 0)
            refuse (where (node) + ": the single index it keeps of dimension " + std::to_string (d)
                    + " lies outside it.");
    Dims newAxes;
    for (std::size_t j = 0; j < finalDims.size(); ++j)
    {
        if (finalDims[j] < 0)
        {
            // The position in finalDims is the position in the output, which is how Unsqueeze
            // counts its axes. Taking index 2 and then a new axis from {4, 5, 6} gives finalDims
            // {-1, 1, 2}, newAxes {0} and the shape {1, 5, 6}.
            newAxes.push_back (static_cast<std::int64_t> (j));
            outShape.push_back (1);
        }
        else
            outShape.push_back (sliced[static_cast<std::size_t> (finalDims[j])]);
    }

    const auto& name = node.member ("name").stringOr();
    auto current = use (*in[0]);
    if (rank > 0)
    {
        // Whichever node is written last must carry the node's own name; the earlier ones write to
        // temporaries, with current following the chain.
        const auto out = (squeeze.empty() && newAxes.empty()) ? name : temporary (node);
        graph.node ("Slice", { current, intsInitializer (node, starts), intsInitializer (node, ends),
                                 intsInitializer (node, axes), intsInitializer (node, steps) },
            { out });
        current = out;
    }
    if (! squeeze.empty())
    {
        const auto out = newAxes.empty() ? name : temporary (node);
        // Squeeze must come before Unsqueeze: its axes count the input's dimensions, and those of
        // Unsqueeze count the output's.
        graph.node ("Squeeze", { current, intsInitializer (node, squeeze) }, { out });
        current = out;
    }
    if (! newAxes.empty())
        graph.node ("Unsqueeze", { current, intsInitializer (node, newAxes) }, { name });
    // Reached only for a scalar with no new axes, where nothing has been written and the name
    // would otherwise be left undefined.
    if (current != name && newAxes.empty())
        graph.node ("Identity", { current }, { name });
    define (node, name, in[0]->type, outShape);
}

void Converter::convertReduction (const Value& node)
{
    const auto in = inputsOf (node, 2);
    requireFloat (node, *in[0]);
    const auto& rawAxes = constantInts (node, *in[1], "reduction axes");
    const auto rank = in[0]->shape.size();
    // As in convertSqueeze, the set removes repeated axes and puts them in order.
    std::set<std::int64_t> axes;
    for (const auto a : rawAxes)
        axes.insert (axisIn (node, a, rank));
    const bool keep = attrBool (node, "keep_dims");
    Dims shape;
    for (std::size_t i = 0; i < rank; ++i)
    {
        // {2, 3, 4} reduced over axis 1 becomes {2, 1, 4} with keep_dims and {2, 4} without.
        if (axes.count (static_cast<std::int64_t> (i)) == 0)
            shape.push_back (in[0]->shape[i]);
        else if (keep)
            shape.push_back (1);
    }
    const auto& op = node.member ("op").stringOr();
    // convertNode sends only Sum, Min and Max here, so the last case needs no test of its own.
    // ReduceMin and ReduceMax take their axes as an input from opset 18 on, so kOpset cannot go
    // lower without changing this node.
    const std::string onnxOp = op == "Sum" ? "ReduceSum" : op == "Min" ? "ReduceMin" : "ReduceMax";
    const auto& name = node.member ("name").stringOr();
    // An empty list reduces nothing in TensorFlow; ONNX is told the same.
    graph.node (onnxOp, { use (*in[0]), intsInitializer (node, Dims (axes.begin(), axes.end())) }, { name },
        { Attribute::of ("keepdims", std::int64_t (keep ? 1 : 0)),
            Attribute::of ("noop_with_empty_axes", std::int64_t (1)) });
    define (node, name, DType::float32, shape);
}
} // namespace kobu::ort::tfjs
