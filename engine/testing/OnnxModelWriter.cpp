/*
 * Encodes an ONNX graph by appending protobuf fields to strings. A nested message is first built
 * whole in a string of its own, because its byte length has to be written in front of it. The
 * input, output, initializer and node calls each append one finished GraphProto field to the
 * buffer for its kind, and modelBytes joins those buffers and wraps them in a model. Tensors and
 * nodes are tied together by name alone, and names and shapes are written as the caller gave them.
 */
#include "OnnxModelWriter.h"

#include <cstring>

// Protobuf by hand: every field is a key (field number and wire type) followed
// by a varint or by a length and bytes. The field numbers are those of ONNX's
// onnx.proto.
namespace kobu::test
{
namespace
{
enum Wire : std::uint32_t
{
    varintWire = 0,
    bytesWire = 2,
    fixed32Wire = 5,
};

// Writes seven bits per byte, lowest group first, with the top bit set on all but the last byte:
// 300 becomes AC 02. Zero still gives one byte, 00.
void putVarint (std::string& out, std::uint64_t v)
{
    while (v >= 0x80)
    {
        out.push_back (static_cast<char> ((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back (static_cast<char> (v));
}

// The wire type takes the low three bits, so fields up to 15 fit a one-byte key (field 8 with
// bytesWire is 42) and field 20 with varintWire needs two, A0 01.
void putKey (std::string& out, std::uint32_t field, Wire wire) { putVarint (out, (field << 3) | wire); }

void putInt (std::string& out, std::uint32_t field, std::int64_t v)
{
    putKey (out, field, varintWire);
    // A negative value goes through its two's complement form, as protobuf's int64 asks, so -1
    // takes ten bytes.
    putVarint (out, static_cast<std::uint64_t> (v));
}

// Serves text, raw data and nested messages alike, so a nested message must be complete before it
// is passed. Empty bytes still write the key and a zero length, which keeps the field present.
void putBytes (std::string& out, std::uint32_t field, const std::string& bytes)
{
    putKey (out, field, bytesWire);
    putVarint (out, bytes.size());
    out += bytes;
}

// ValueInfoProto { name = 1, type = 2 }, TypeProto { tensor_type = 1 },
// TypeProto.Tensor { elem_type = 1, shape = 2 }, TensorShapeProto { dim = 1 },
// Dimension { dim_value = 1, dim_param = 2 }.
std::string valueInfo (const std::string& name, const std::vector<std::int64_t>& shape, OnnxGraph::Type type)
{
    std::string dims;
    // The count restarts for each tensor, so the first open dimension of every input and output is
    // called n0. ONNX reads equal names as equal sizes: {-1, 1024} in and {-1, 360} out share one
    // batch size. A dimension of 0 counts as fixed.
    int open = 0;
    for (const auto d : shape)
    {
        std::string dim;
        if (d >= 0)
            putInt (dim, 1, d);
        else
            putBytes (dim, 2, "n" + std::to_string (open++));
        putBytes (dims, 1, dim);
    }
    std::string tensor;
    putInt (tensor, 1, static_cast<int> (type));
    // Written even when there are no dimensions: an empty shape means a scalar, whereas an absent
    // one would mean an unknown rank.
    putBytes (tensor, 2, dims);
    std::string typeProto;
    putBytes (typeProto, 1, tensor);

    std::string info;
    putBytes (info, 1, name);
    putBytes (info, 2, typeProto);
    return info;
}

// TensorProto { dims = 1, data_type = 2, name = 8, raw_data = 9 }; raw data is
// little-endian, as the format demands and as this machine stores it.
template <typename T>
std::string tensor (const std::string& name, const std::vector<std::int64_t>& shape, const std::vector<T>& values,
                    OnnxGraph::Type type)
{
    std::string t;
    // Repeated numbers are written unpacked, one key per value: {1, 3} gives 08 01 08 03.
    for (const auto d : shape)
        putInt (t, 1, d);
    putInt (t, 2, static_cast<int> (type));
    putBytes (t, 8, name);
    // The number of values has to match the product of the dimensions; it is not compared here. An
    // empty vector may have a null data pointer, which memcpy must not be given.
    std::string raw (values.size() * sizeof (T), '\0');
    if (! values.empty())
        std::memcpy (raw.data(), values.data(), raw.size());
    putBytes (t, 9, raw);
    return t;
}
} // namespace

// GraphProto { node = 1, name = 2, initializer = 5, input = 11, output = 12 }.
OnnxGraph& OnnxGraph::input (const std::string& name, const std::vector<std::int64_t>& shape, Type type)
{
    putBytes (inputs, 11, valueInfo (name, shape, type));
    return *this;
}

OnnxGraph& OnnxGraph::output (const std::string& name, const std::vector<std::int64_t>& shape, Type type)
{
    putBytes (outputs, 12, valueInfo (name, shape, type));
    return *this;
}

// The vector's element type picks the overload and so the type tag. Callers spell that type out
// because a bare { 1, 2 } would fit both.
OnnxGraph& OnnxGraph::initializer (const std::string& name, const std::vector<std::int64_t>& shape,
                                   const std::vector<float>& values)
{
    putBytes (initializers, 5, tensor (name, shape, values, Type::float32));
    return *this;
}

OnnxGraph& OnnxGraph::initializer (const std::string& name, const std::vector<std::int64_t>& shape,
                                   const std::vector<std::int64_t>& values)
{
    putBytes (initializers, 5, tensor (name, shape, values, Type::int64));
    return *this;
}

OnnxGraph::Attribute OnnxGraph::Attribute::of (const std::string& name, std::int64_t value)
{
    Attribute a;
    a.name = name;
    a.kind = Kind::integer;
    a.integerValue = value;
    return a;
}

OnnxGraph::Attribute OnnxGraph::Attribute::of (const std::string& name, float value)
{
    Attribute a;
    a.name = name;
    a.kind = Kind::real;
    a.realValue = value;
    return a;
}

OnnxGraph::Attribute OnnxGraph::Attribute::of (const std::string& name, const std::string& value)
{
    Attribute a;
    a.name = name;
    a.kind = Kind::text;
    a.textValue = value;
    return a;
}

OnnxGraph::Attribute OnnxGraph::Attribute::of (const std::string& name, const std::vector<std::int64_t>& values)
{
    Attribute a;
    a.name = name;
    a.kind = Kind::integers;
    a.integersValue = values;
    return a;
}

// NodeProto { input = 1, output = 2, name = 3, op_type = 4, attribute = 5 },
// AttributeProto { name = 1, f = 2, i = 3, s = 4, ints = 8, type = 20 } with
// the types FLOAT = 1, INT = 2, STRING = 3, INTS = 7.
OnnxGraph& OnnxGraph::node (const std::string& opType, const std::vector<std::string>& nodeInputs,
                            const std::vector<std::string>& nodeOutputs, const std::vector<Attribute>& attributes)
{
    std::string n;
    // Inputs are positional. ONNX also wants nodes in dependency order, so call node() for a
    // producer before its consumers.
    for (const auto& in : nodeInputs)
        putBytes (n, 1, in);
    for (const auto& out : nodeOutputs)
        putBytes (n, 2, out);
    // One counter runs across all operators, which keeps node names unique: Slice_0, then Mul_1.
    putBytes (n, 3, opType + "_" + std::to_string (nodeCount++));
    putBytes (n, 4, opType);
    for (const auto& a : attributes)
    {
        std::string encoded;
        putBytes (encoded, 1, a.name);
        switch (a.kind)
        {
            case Attribute::Kind::integer:
                putInt (encoded, 3, a.integerValue);
                putInt (encoded, 20, 2);
                break;
            case Attribute::Kind::real:
            {
                // A float is four raw bytes after its key, with no length: 1.0f is stored as 00 00
                // 80 3F.
                putKey (encoded, 2, fixed32Wire);
                char bytes[4];
                std::memcpy (bytes, &a.realValue, 4);
                encoded.append (bytes, 4);
                putInt (encoded, 20, 1);
                break;
            }
            case Attribute::Kind::text:
                putBytes (encoded, 4, a.textValue);
                putInt (encoded, 20, 3);
                break;
            case Attribute::Kind::integers:
                // An empty list writes no values, and the type field below still marks the
                // attribute as an integer list.
                for (const auto v : a.integersValue)
                    putInt (encoded, 8, v);
                putInt (encoded, 20, 7);
                break;
        }
        putBytes (n, 5, encoded);
    }
    putBytes (nodes, 1, n);
    return *this;
}

// ModelProto { ir_version = 1, producer_name = 2, graph = 7, opset_import = 8 },
// OperatorSetIdProto { domain = 1, version = 2 }.
std::vector<std::uint8_t> OnnxGraph::modelBytes (int opsetVersion) const
{
    // Works on a copy, so the graph can be encoded again or extended afterwards. Protobuf accepts
    // different fields in any order, but entries of the same field keep theirs, so inputs and
    // outputs stay in call order.
    std::string graph = nodes;
    putBytes (graph, 2, "stand-in");
    graph += initializers;
    graph += inputs;
    graph += outputs;

    std::string opset;
    putBytes (opset, 1, "");
    putInt (opset, 2, opsetVersion);

    std::string model;
    putInt (model, 1, opsetVersion >= 14 ? 8 : 7);
    putBytes (model, 2, "kobu-tests");
    putBytes (model, 7, graph);
    putBytes (model, 8, opset);
    return { model.begin(), model.end() };
}

// The names "a", "b" and "sum" are what connects the node to the graph's inputs and output.
std::vector<std::uint8_t> addModelBytes()
{
    return OnnxGraph()
        .input ("a", { 3 })
        .input ("b", { 3 })
        .node ("Add", { "a", "b" }, { "sum" })
        .output ("sum", { 3 })
        .modelBytes();
}
} // namespace kobu::test
