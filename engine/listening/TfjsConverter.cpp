#include "kobu/listening/TfjsConverter.h"

#include "kobu/library/Json.h"
#include "kobu/listening/Ort.h"

#include "OnnxModelWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

namespace kobu::ort
{
namespace
{
using Dims = std::vector<std::int64_t>;
using Attribute = test::OnnxGraph::Attribute;
using json::Value;

constexpr std::uintmax_t kMaxGraphBytes = std::uintmax_t (16) << 20;
constexpr std::uint64_t kMaxWeightBytes = std::uint64_t (64) << 20;
constexpr std::size_t kMaxNodes = 100000;
constexpr int kOpset = 18;
// Bounds on what shapes and attributes may say, so that no arithmetic on them
// can overflow.
constexpr std::int64_t kMaxRank = 64;
constexpr std::int64_t kMaxDimension = std::int64_t (1) << 31;
constexpr std::int64_t kMaxStride = std::int64_t (1) << 20;
constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kBeforeStart = std::numeric_limits<std::int64_t>::min();
// Filters the runtime computes together in one vector block on wide vector
// units. A convolution with fewer is widened to at most kWideFilters, its
// kernel growing to at most kWideKernelGrowth + 1 times its size.
constexpr std::int64_t kFilterBlock = 16;
constexpr std::int64_t kWideFilters = 64;
constexpr std::int64_t kWideKernelGrowth = 3;

// A refusal on its way out of the conversion; caught at the two entry points.
struct Refusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse (const std::string& sentence) { throw Refusal (sentence); }

std::string dimsText (const Dims& dims)
{
    std::string t = "[";
    for (std::size_t i = 0; i < dims.size(); ++i)
        t += (i ? "," : "") + std::to_string (dims[i]);
    return t + "]";
}

bool readFile (const std::filesystem::path& path, std::uintmax_t cap, std::string& bytes, std::uintmax_t& size)
{
    std::error_code error;
    size = std::filesystem::file_size (path, error);
    if (error)
        return false;
    if (size > cap)
        return true; // the caller refuses by size
    std::ifstream in (path, std::ios::binary);
    bytes.resize (static_cast<std::size_t> (size));
    in.read (bytes.data(), static_cast<std::streamsize> (size));
    return in.gcount() == static_cast<std::streamsize> (size);
}

// A whole decimal integer, as the graph writes them ("-3"), or a JSON number
// that is an integer.
bool integerOf (const Value& v, std::int64_t& out)
{
    if (v.type == Value::Type::Number)
    {
        if (! (v.number >= -9.0e18 && v.number <= 9.0e18) || v.number != static_cast<double> (static_cast<std::int64_t> (v.number)))
            return false;
        out = static_cast<std::int64_t> (v.number);
        return true;
    }
    if (v.type != Value::Type::String || v.stringOr().empty())
        return false;
    const char* first = v.stringOr().data();
    const char* last = first + v.stringOr().size();
    const auto [end, error] = std::from_chars (first, last, out);
    return error == std::errc() && end == last;
}

bool base64Decode (const std::string& in, std::string& out)
{
    out.clear();
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t padding = 0;
    for (const char c : in)
    {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+' || c == '-')
            v = 62;
        else if (c == '/' || c == '_')
            v = 63;
        else if (c == '=')
        {
            ++padding;
            continue;
        }
        else
            return false;
        if (padding > 0)
            return false;
        bits = (bits << 6) | static_cast<std::uint32_t> (v);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            out.push_back (static_cast<char> ((bits >> count) & 0xff));
        }
    }
    return padding <= 2;
}

enum class DType
{
    float32,
    integer, // the graph's int32, carried as ONNX int64
};

DType dtypeOf (const std::string& tfType, const std::string& where)
{
    if (tfType == "DT_FLOAT")
        return DType::float32;
    if (tfType == "DT_INT32" || tfType == "DT_INT64")
        return DType::integer;
    refuse (where + ": the element type \"" + tfType + "\" is not known (only float32 and int32 are).");
}

struct Constant
{
    DType type = DType::float32;
    Dims shape;
    std::vector<float> floats;
    std::vector<std::int64_t> ints;
};

struct Tensor
{
    std::string onnx; // its name in the ONNX graph
    DType type = DType::float32;
    Dims shape;       // -1 where not known
    const Constant* constant = nullptr;
};

// The attributes each operation kind may carry. Attributes that only name
// element types (T, Tidx, ...) are checked by the inputs they describe.
const std::map<std::string, std::set<std::string>, std::less<>>& knownOperations()
{
    static const std::map<std::string, std::set<std::string>, std::less<>> ops {
        { "Const", { "dtype", "value" } },
        { "Placeholder", { "dtype", "shape" } },
        { "Identity", { "T" } },
        { "Transpose", { "T", "Tperm" } },
        { "ExpandDims", { "T", "Tdim" } },
        { "Squeeze", { "T", "squeeze_dims" } },
        { "Conv2D", { "T", "data_format", "dilations", "explicit_paddings", "padding", "strides", "use_cudnn_on_gpu" } },
        { "_FusedConv2D",
            { "T", "data_format", "dilations", "epsilon", "explicit_paddings", "fused_ops", "num_args", "padding",
                "strides", "use_cudnn_on_gpu" } },
        { "StridedSlice",
            { "T", "Index", "begin_mask", "end_mask", "ellipsis_mask", "new_axis_mask", "shrink_axis_mask" } },
        { "Pad", { "T", "Tpaddings" } },
        { "MirrorPad", { "T", "Tpaddings", "mode" } },
        { "Pack", { "T", "N", "axis" } },
        { "Shape", { "T", "out_type" } },
        { "Reshape", { "T", "Tshape" } },
        { "ConcatV2", { "T", "N", "Tidx" } },
        { "Neg", { "T" } },
        { "Mul", { "T" } },
        { "Sigmoid", { "T" } },
        { "Square", { "T" } },
        { "Sqrt", { "T" } },
        { "Log", { "T" } },
        { "AddV2", { "T" } },
        { "Add", { "T" } },
        { "Sub", { "T" } },
        { "DivNoNan", { "T" } },
        { "Sum", { "T", "Tidx", "keep_dims" } },
        { "Min", { "T", "Tidx", "keep_dims" } },
        { "Max", { "T", "Tidx", "keep_dims" } },
    };
    return ops;
}

std::string tensorKey (const std::string& input)
{
    const auto colon = input.rfind (':');
    if (colon == std::string::npos)
        return input + ":0";
    return input;
}

// Numpy broadcasting, as both TensorFlow and ONNX do it.
Dims broadcast (const Dims& a, const Dims& b)
{
    Dims out (std::max (a.size(), b.size()));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const std::int64_t da = i < out.size() - a.size() ? 1 : a[i - (out.size() - a.size())];
        const std::int64_t db = i < out.size() - b.size() ? 1 : b[i - (out.size() - b.size())];
        out[i] = da == 1 ? db : db == 1 ? da : (da < 0 || db < 0) ? -1 : std::max (da, db);
    }
    return out;
}

// Elements python-style slicing keeps, with ONNX Slice's clamping.
std::int64_t sliceLength (std::int64_t dim, std::int64_t start, std::int64_t end, std::int64_t step)
{
    if (dim < 0)
        return -1;
    auto clampIndex = [dim, step] (std::int64_t i) {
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
    if (step > 0)
        return e > s ? (e - s + step - 1) / step : 0;
    return s > e ? (s - e + (-step) - 1) / (-step) : 0;
}

class Converter
{
public:
    Converter (const std::filesystem::path& folderToRead, const TfjsNames& namesToUse)
        : folder (folderToRead), names (namesToUse)
    {
    }

    std::vector<std::uint8_t> convert()
    {
        readGraph();
        readWeights();
        indexNodes();
        for (const auto index : topologicalOrder())
            convertNode (*nodes[index]);
        if (names.outputs.empty())
            refuse ("no model output is named.");
        for (const auto& [tfName, onnxName] : names.outputs)
        {
            const auto found = tensors.find (tensorKey (tfName));
            if (found == tensors.end())
                refuse ("the output \"" + tfName + "\" is not made by any node of the graph.");
            const auto source = use (found->second);
            graph.node ("Identity", { source }, { onnxName });
            graph.output (onnxName, found->second.shape, onnxType (found->second.type));
        }
        for (const auto& [tfName, onnxName] : names.inputs)
            if (inputsSeen.count (tensorKey (tfName)) == 0)
                refuse ("the input \"" + tfName + "\" is not a graph input (a Placeholder) of the graph.");
        return graph.modelBytes (kOpset);
    }

private:
    // --- reading ---------------------------------------------------------

    void readGraph()
    {
        const auto path = folder / "model.json";
        std::string text;
        std::uintmax_t size = 0;
        if (! readFile (path, kMaxGraphBytes, text, size))
            refuse ("cannot read the graph " + path.string() + ".");
        if (size > kMaxGraphBytes)
            refuse ("the graph " + path.string() + " holds " + std::to_string (size)
                    + " bytes, more than the 16 MiB a graph may hold.");
        auto parsed = json::parse (text);
        if (! parsed || parsed->type != Value::Type::Object)
            refuse ("the graph " + path.string() + " is not a JSON object.");
        model = std::move (*parsed);
        const auto& format = model.member ("format");
        if (format.type != Value::Type::Null && format.stringOr() != "graph-model")
            refuse ("the graph is of the format \"" + format.stringOr() + "\", not a \"graph-model\".");
        const auto& nodeList = model.member ("modelTopology").member ("node");
        if (nodeList.type != Value::Type::Array || nodeList.size() == 0)
            refuse ("the graph has no list of nodes (modelTopology.node).");
        if (nodeList.size() > kMaxNodes)
            refuse ("the graph has " + std::to_string (nodeList.size()) + " nodes, more than "
                    + std::to_string (kMaxNodes) + ".");
        const auto& library = model.member ("modelTopology").member ("library");
        if (library.member ("function").size() > 0)
            refuse ("the graph holds functions (modelTopology.library), which are not known.");
    }

    static bool plainFileName (const std::string& name)
    {
        return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos
            && name.find ('\\') == std::string::npos && name.find ('\0') == std::string::npos;
    }

    void readWeights()
    {
        const auto& manifest = model.member ("weightsManifest");
        if (manifest.type != Value::Type::Array)
            refuse ("the graph has no weights manifest (weightsManifest).");
        std::uint64_t total = 0;
        for (std::size_t g = 0; g < manifest.size(); ++g)
        {
            const auto& group = manifest.item (g);
            const auto groupName = "weights group " + std::to_string (g + 1);

            // The sizes the manifest claims, checked before any file is read.
            struct Entry
            {
                std::string name;
                DType type;
                Dims shape;
                std::uint64_t count;
            };
            std::vector<Entry> entries;
            std::uint64_t groupBytes = 0;
            const auto& weights = group.member ("weights");
            if (weights.type != Value::Type::Array)
                refuse (groupName + " has no list of weights.");
            for (std::size_t w = 0; w < weights.size(); ++w)
            {
                const auto& weight = weights.item (w);
                Entry e;
                e.name = weight.member ("name").stringOr();
                if (e.name.empty())
                    refuse (groupName + ": weight " + std::to_string (w + 1) + " has no name.");
                if (weight.hasMember ("quantization"))
                    refuse ("the weight " + e.name + " is quantized, which is not known.");
                const auto dtype = weight.member ("dtype").stringOr();
                if (dtype == "float32")
                    e.type = DType::float32;
                else if (dtype == "int32")
                    e.type = DType::integer;
                else
                    refuse ("the weight " + e.name + " has the element type \"" + dtype
                            + "\", which is not known (only float32 and int32 are).");
                const auto& shape = weight.member ("shape");
                if (shape.type != Value::Type::Array || shape.size() > 8)
                    refuse ("the weight " + e.name + " has no shape of at most 8 dimensions.");
                e.count = 1;
                for (std::size_t d = 0; d < shape.size(); ++d)
                {
                    std::int64_t dim = 0;
                    if (! integerOf (shape.item (d), dim) || dim < 0)
                        refuse ("the weight " + e.name + " has a shape that is not a list of sizes.");
                    e.shape.push_back (dim);
                    if (dim != 0 && e.count > kMaxWeightBytes / 4 / static_cast<std::uint64_t> (dim))
                        e.count = kMaxWeightBytes; // past the cap; refused below
                    else
                        e.count *= static_cast<std::uint64_t> (dim);
                }
                const std::uint64_t bytes = e.count * 4;
                if (e.count > kMaxWeightBytes / 4 || groupBytes + bytes > kMaxWeightBytes
                    || total + groupBytes + bytes > kMaxWeightBytes)
                    refuse ("the weight " + e.name + " of shape " + dimsText (e.shape)
                            + " would take the weights past the 64 MiB a model may hold.");
                groupBytes += bytes;
                if (constants.count (e.name) > 0)
                    refuse ("the weight " + e.name + " is named twice in the manifest.");
                constants[e.name];
                entries.push_back (std::move (e));
            }
            total += groupBytes;

            const auto& paths = group.member ("paths");
            if (paths.type != Value::Type::Array || (paths.size() == 0 && groupBytes > 0))
                refuse (groupName + " names no weights files.");
            std::uint64_t fileBytes = 0;
            std::vector<std::filesystem::path> files;
            for (std::size_t p = 0; p < paths.size(); ++p)
            {
                const auto& name = paths.item (p).stringOr();
                // Only files beside the graph: a manifest cannot send the
                // converter elsewhere on the machine.
                if (! plainFileName (name))
                    refuse (groupName + " names the weights file \"" + name
                            + "\", which is not a plain file name beside the graph.");
                files.push_back (folder / name);
                std::error_code error;
                const auto size = std::filesystem::file_size (files.back(), error);
                if (error)
                    refuse ("cannot read the weights file " + files.back().string() + ".");
                fileBytes += size;
            }
            if (fileBytes < groupBytes)
                refuse ("the weights files of " + groupName + " hold " + std::to_string (fileBytes)
                        + " bytes, fewer than the " + std::to_string (groupBytes) + " its manifest describes.");
            if (fileBytes > groupBytes)
                refuse ("the weights files of " + groupName + " hold " + std::to_string (fileBytes)
                        + " bytes, more than the " + std::to_string (groupBytes) + " its manifest describes.");

            std::string data;
            for (const auto& file : files)
            {
                std::string bytes;
                std::uintmax_t size = 0;
                if (! readFile (file, kMaxWeightBytes, bytes, size) || bytes.size() != size)
                    refuse ("cannot read the weights file " + file.string() + ".");
                data += bytes;
            }
            if (data.size() != groupBytes)
                refuse ("the weights files of " + groupName + " changed while they were read.");

            std::size_t offset = 0;
            for (auto& e : entries)
            {
                auto& c = constants[e.name];
                c.type = e.type;
                c.shape = e.shape;
                const auto count = static_cast<std::size_t> (e.count);
                if (e.type == DType::float32)
                {
                    c.floats.resize (count);
                    if (count > 0)
                        std::memcpy (c.floats.data(), data.data() + offset, count * 4);
                }
                else
                {
                    c.ints.resize (count);
                    for (std::size_t i = 0; i < count; ++i)
                    {
                        std::int32_t v;
                        std::memcpy (&v, data.data() + offset + i * 4, 4);
                        c.ints[i] = v;
                    }
                }
                offset += count * 4;
            }
        }
    }

    void indexNodes()
    {
        const auto& nodeList = model.member ("modelTopology").member ("node");
        const auto& ops = knownOperations();
        for (std::size_t i = 0; i < nodeList.size(); ++i)
        {
            const auto& node = nodeList.item (i);
            const auto& name = node.member ("name").stringOr();
            const auto& op = node.member ("op").stringOr();
            if (name.empty())
                refuse ("node " + std::to_string (i + 1) + " of the graph has no name.");
            const auto known = ops.find (op);
            if (known == ops.end())
                refuse ("node " + name + ": the operation \"" + op + "\" is not known.");
            const auto& attrs = node.member ("attr");
            if (attrs.type != Value::Type::Null && attrs.type != Value::Type::Object)
                refuse ("node " + name + ": its attributes are not an object.");
            for (const auto& [attr, value] : attrs.members())
                if (known->second.count (attr) == 0)
                    refuse ("node " + name + ": the attribute \"" + attr + "\" of a " + op + " is not known.");
            const auto& inputs = node.member ("input");
            if (inputs.type != Value::Type::Null && inputs.type != Value::Type::Array)
                refuse ("node " + name + ": its inputs are not a list.");
            for (std::size_t k = 0; k < inputs.size(); ++k)
                if (inputs.item (k).type != Value::Type::String)
                    refuse ("node " + name + ": input " + std::to_string (k + 1) + " is not a name.");
            if (! byName.emplace (name, nodes.size()).second)
                refuse ("node " + name + " is in the graph twice.");
            nodes.push_back (&node);
        }
    }

    static std::string nodeOf (const std::string& input)
    {
        const auto colon = input.rfind (':');
        return colon == std::string::npos ? input : input.substr (0, colon);
    }

    // Depth first from every node, without recursion: a graph of any depth
    // cannot exhaust the stack, and a cycle is refused.
    std::vector<std::size_t> topologicalOrder() const
    {
        std::vector<std::size_t> order;
        std::vector<int> state (nodes.size(), 0); // 0 new, 1 open, 2 done
        std::vector<std::pair<std::size_t, std::size_t>> stack;
        for (std::size_t start = 0; start < nodes.size(); ++start)
        {
            if (state[start] != 0)
                continue;
            stack.emplace_back (start, 0);
            state[start] = 1;
            while (! stack.empty())
            {
                auto& [index, next] = stack.back();
                const auto& inputs = nodes[index]->member ("input");
                if (next < inputs.size())
                {
                    auto input = inputs.item (next++).stringOr();
                    if (! input.empty() && input[0] == '^')
                        input = input.substr (1);
                    const auto found = byName.find (nodeOf (input));
                    if (found == byName.end())
                        refuse ("node " + nodes[index]->member ("name").stringOr() + " reads \"" + input
                                + "\", which no node of the graph makes.");
                    if (state[found->second] == 1)
                        refuse ("node " + nodes[index]->member ("name").stringOr()
                                + " depends on itself through a cycle of the graph.");
                    if (state[found->second] == 0)
                    {
                        state[found->second] = 1;
                        stack.emplace_back (found->second, 0);
                    }
                }
                else
                {
                    state[index] = 2;
                    order.push_back (index);
                    stack.pop_back();
                }
            }
        }
        return order;
    }

    // --- attributes --------------------------------------------------------

    const Value& attr (const Value& node, const char* name) const { return node.member ("attr").member (name); }

    std::int64_t attrInt (const Value& node, const char* name, std::int64_t fallback) const
    {
        const auto& a = attr (node, name);
        if (a.type == Value::Type::Null)
            return fallback;
        std::int64_t v = 0;
        if (! integerOf (a.member ("i"), v))
            refuse (where (node) + ": the attribute \"" + name + "\" is not an integer.");
        return v;
    }

    bool attrBool (const Value& node, const char* name) const
    {
        const auto& a = attr (node, name);
        if (a.type == Value::Type::Null)
            return false;
        if (a.member ("b").type != Value::Type::Bool)
            refuse (where (node) + ": the attribute \"" + name + "\" is not a truth value.");
        return a.member ("b").flag;
    }

    std::string attrText (const Value& node, const char* name, const std::string& fallback) const
    {
        const auto& a = attr (node, name);
        if (a.type == Value::Type::Null)
            return fallback;
        std::string decoded;
        if (a.member ("s").type != Value::Type::String || ! base64Decode (a.member ("s").stringOr(), decoded))
            refuse (where (node) + ": the attribute \"" + name + "\" is not a text.");
        return decoded;
    }

    Dims attrInts (const Value& node, const char* name) const
    {
        const auto& a = attr (node, name);
        Dims out;
        if (a.type == Value::Type::Null)
            return out;
        const auto& list = a.member ("list");
        if (list.type != Value::Type::Object)
            refuse (where (node) + ": the attribute \"" + name + "\" is not a list.");
        const auto& items = list.member ("i");
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            std::int64_t v = 0;
            if (! integerOf (items.item (i), v))
                refuse (where (node) + ": the attribute \"" + name + "\" holds something other than integers.");
            out.push_back (v);
        }
        if (items.type != Value::Type::Null && items.type != Value::Type::Array)
            refuse (where (node) + ": the attribute \"" + name + "\" is not a list of integers.");
        return out;
    }

    std::vector<std::string> attrTexts (const Value& node, const char* name) const
    {
        const auto& items = attr (node, name).member ("list").member ("s");
        std::vector<std::string> out;
        for (std::size_t i = 0; i < items.size(); ++i)
        {
            std::string decoded;
            if (items.item (i).type != Value::Type::String || ! base64Decode (items.item (i).stringOr(), decoded))
                refuse (where (node) + ": the attribute \"" + name + "\" holds something other than texts.");
            out.push_back (decoded);
        }
        return out;
    }

    static std::string where (const Value& node)
    {
        return "node " + node.member ("name").stringOr() + " (" + node.member ("op").stringOr() + ")";
    }

    // --- tensors -------------------------------------------------------------

    static test::OnnxGraph::Type onnxType (DType t)
    {
        return t == DType::float32 ? test::OnnxGraph::Type::float32 : test::OnnxGraph::Type::int64;
    }

    // Data inputs of a node, control inputs ("^name") left out: they order
    // stateful work and carry no value.
    std::vector<const Tensor*> inputsOf (const Value& node) const
    {
        std::vector<const Tensor*> out;
        const auto& inputs = node.member ("input");
        for (std::size_t i = 0; i < inputs.size(); ++i)
        {
            const auto& input = inputs.item (i).stringOr();
            if (! input.empty() && input[0] == '^')
                continue;
            const auto found = tensors.find (tensorKey (input));
            if (found == tensors.end())
                refuse (where (node) + " reads \"" + input + "\", an output its node does not have.");
            out.push_back (&found->second);
        }
        return out;
    }

    std::vector<const Tensor*> inputsOf (const Value& node, std::size_t count) const
    {
        auto in = inputsOf (node);
        if (in.size() != count)
            refuse (where (node) + " has " + std::to_string (in.size()) + " inputs, not "
                    + std::to_string (count) + ".");
        return in;
    }

    // The ONNX name of a tensor; a constant becomes an initializer the first
    // time a node reads it.
    std::string use (const Tensor& t)
    {
        if (t.constant != nullptr && emitted.insert (t.onnx).second)
        {
            if (t.type == DType::float32)
                graph.initializer (t.onnx, t.shape, t.constant->floats);
            else
                graph.initializer (t.onnx, t.shape, t.constant->ints);
        }
        return t.onnx;
    }

    const std::vector<std::int64_t>& constantInts (const Value& node, const Tensor& t, const char* what) const
    {
        if (t.constant == nullptr || t.type != DType::integer)
            refuse (where (node) + ": its " + what + " must be a constant list of integers.");
        return t.constant->ints;
    }

    std::string temporary (const Value& node)
    {
        return node.member ("name").stringOr() + "/kobu:" + std::to_string (temporaries++);
    }

    std::string intsInitializer (const Value& node, const Dims& values)
    {
        const auto name = temporary (node);
        graph.initializer (name, { static_cast<std::int64_t> (values.size()) }, values);
        return name;
    }

    void define (const Value& node, const std::string& onnxName, DType type, Dims shape)
    {
        tensors[node.member ("name").stringOr() + ":0"] = Tensor { onnxName, type, std::move (shape), nullptr };
    }

    static std::int64_t axisIn (const Value& node, std::int64_t axis, std::size_t rank)
    {
        const auto r = static_cast<std::int64_t> (rank);
        if (axis < -r || axis >= r)
            refuse (where (node) + ": the axis " + std::to_string (axis) + " lies outside a tensor of "
                    + std::to_string (rank) + " dimensions.");
        return axis < 0 ? axis + r : axis;
    }

    void requireFloat (const Value& node, const Tensor& t) const
    {
        if (t.type != DType::float32)
            refuse (where (node) + " is given integers, where only float32 is known.");
    }

    // --- conversion ----------------------------------------------------------

    void convertNode (const Value& node)
    {
        const auto& op = node.member ("op").stringOr();
        const auto& name = node.member ("name").stringOr();
        if (attr (node, "T").type != Value::Type::Null)
            dtypeOf (attr (node, "T").member ("type").stringOr(), where (node));

        if (op == "Const")
            return convertConst (node);
        if (op == "Placeholder")
            return convertPlaceholder (node);

        static const std::map<std::string, std::string, std::less<>> unary {
            { "Identity", "Identity" }, { "Neg", "Neg" }, { "Sigmoid", "Sigmoid" }, { "Sqrt", "Sqrt" }, { "Log", "Log" }
        };
        static const std::map<std::string, std::string, std::less<>> binary {
            { "Mul", "Mul" }, { "AddV2", "Add" }, { "Add", "Add" }, { "Sub", "Sub" }
        };
        if (const auto u = unary.find (op); u != unary.end())
        {
            const auto in = inputsOf (node, 1);
            if (op != "Identity")
                requireFloat (node, *in[0]);
            graph.node (u->second, { use (*in[0]) }, { name });
            return define (node, name, in[0]->type, in[0]->shape);
        }
        if (const auto b = binary.find (op); b != binary.end())
        {
            const auto in = inputsOf (node, 2);
            if (in[0]->type != in[1]->type)
                refuse (where (node) + " is given two element types.");
            graph.node (b->second, { use (*in[0]), use (*in[1]) }, { name });
            return define (node, name, in[0]->type, broadcast (in[0]->shape, in[1]->shape));
        }
        if (op == "Square")
        {
            const auto in = inputsOf (node, 1);
            requireFloat (node, *in[0]);
            const auto x = use (*in[0]);
            graph.node ("Mul", { x, x }, { name });
            return define (node, name, DType::float32, in[0]->shape);
        }
        if (op == "DivNoNan")
            return convertDivNoNan (node);
        if (op == "Shape")
        {
            const auto in = inputsOf (node, 1);
            if (attr (node, "out_type").type != Value::Type::Null)
                dtypeOf (attr (node, "out_type").member ("type").stringOr(), where (node));
            graph.node ("Shape", { use (*in[0]) }, { name });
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

    void convertConst (const Value& node)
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
        if (shape != c.shape)
            refuse ("node " + name + " (Const) is shaped " + dimsText (shape) + " in the graph but "
                    + dimsText (c.shape) + " in the weights manifest.");
        tensors[name + ":0"] = Tensor { name, c.type, c.shape, &c };
    }

    void convertPlaceholder (const Value& node)
    {
        const auto& name = node.member ("name").stringOr();
        const auto key = name + ":0";
        const auto named = std::find_if (names.inputs.begin(), names.inputs.end(),
            [&key] (const auto& n) { return tensorKey (n.first) == key; });
        if (named == names.inputs.end())
            refuse ("the graph input " + name + " is not given a name for the model.");
        const auto type = dtypeOf (attr (node, "dtype").member ("type").stringOr(), where (node));
        const auto& shape = attr (node, "shape").member ("shape");
        if (shape.member ("unknownRank").boolOr (false) || shape.type != Value::Type::Object)
            refuse ("the graph input " + name + " has no fixed number of dimensions.");
        Dims dims;
        const auto& list = shape.member ("dim");
        if (static_cast<std::int64_t> (list.size()) > kMaxRank)
            refuse ("the graph input " + name + " has more than " + std::to_string (kMaxRank) + " dimensions.");
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            std::int64_t d = 0;
            if (! integerOf (list.item (i).member ("size"), d) || d < -1 || d == 0 || d > kMaxDimension)
                refuse ("the graph input " + name + " has a dimension that is not a size.");
            dims.push_back (d < 0 ? 1 : d); // one window at a time
        }
        graph.input (named->second, dims, onnxType (type));
        inputsSeen.insert (key);
        tensors[key] = Tensor { named->second, type, dims, nullptr };
    }

    void convertDivNoNan (const Value& node)
    {
        const auto in = inputsOf (node, 2);
        requireFloat (node, *in[0]);
        requireFloat (node, *in[1]);
        const auto& name = node.member ("name").stringOr();
        const auto zero = temporary (node), isZero = temporary (node), quotient = temporary (node);
        graph.initializer (zero, {}, std::vector<float> { 0.0f });
        const auto y = use (*in[1]);
        graph.node ("Equal", { y, zero }, { isZero });
        graph.node ("Div", { use (*in[0]), y }, { quotient });
        graph.node ("Where", { isZero, zero, quotient }, { name });
        define (node, name, DType::float32, broadcast (in[0]->shape, in[1]->shape));
    }

    void convertTranspose (const Value& node)
    {
        const auto in = inputsOf (node, 2);
        const auto& perm = constantInts (node, *in[1], "permutation");
        const auto rank = in[0]->shape.size();
        Dims sorted (perm);
        std::sort (sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < sorted.size(); ++i)
            if (sorted[i] != static_cast<std::int64_t> (i))
                sorted.clear();
        if (perm.size() != rank || sorted.size() != rank)
            refuse (where (node) + ": the permutation " + dimsText (perm) + " does not fit a tensor of "
                    + std::to_string (rank) + " dimensions.");
        Dims shape;
        for (const auto p : perm)
            shape.push_back (in[0]->shape[static_cast<std::size_t> (p)]);
        const auto& name = node.member ("name").stringOr();
        graph.node ("Transpose", { use (*in[0]) }, { name }, { Attribute::of ("perm", perm) });
        define (node, name, in[0]->type, shape);
    }

    void convertExpandDims (const Value& node)
    {
        const auto in = inputsOf (node, 2);
        const auto& dim = constantInts (node, *in[1], "dimension");
        if (dim.size() != 1)
            refuse (where (node) + ": its dimension must be one integer.");
        const auto axis = axisIn (node, dim[0], in[0]->shape.size() + 1);
        auto shape = in[0]->shape;
        shape.insert (shape.begin() + axis, 1);
        const auto& name = node.member ("name").stringOr();
        graph.node ("Unsqueeze", { use (*in[0]), intsInitializer (node, { axis }) }, { name });
        define (node, name, in[0]->type, shape);
    }

    void convertSqueeze (const Value& node)
    {
        const auto in = inputsOf (node, 1);
        const auto& shapeIn = in[0]->shape;
        std::set<std::int64_t> axes;
        for (const auto d : attrInts (node, "squeeze_dims"))
            axes.insert (axisIn (node, d, shapeIn.size()));
        if (axes.empty())
            for (std::size_t i = 0; i < shapeIn.size(); ++i)
            {
                if (shapeIn[i] < 0)
                    refuse (where (node) + ": squeezing every dimension of size 1 needs the sizes known.");
                if (shapeIn[i] == 1)
                    axes.insert (static_cast<std::int64_t> (i));
            }
        Dims shape;
        for (std::size_t i = 0; i < shapeIn.size(); ++i)
        {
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

    void convertReshape (const Value& node)
    {
        const auto in = inputsOf (node, 2);
        if (in[1]->type != DType::integer || in[1]->shape.size() != 1 || in[1]->shape[0] < 0
            || in[1]->shape[0] > kMaxRank)
            refuse (where (node) + ": its shape must be a list of integers of known length.");
        Dims shape (static_cast<std::size_t> (in[1]->shape[0]), -1);
        if (in[1]->constant != nullptr)
            shape = in[1]->constant->ints;
        for (auto& d : shape)
            d = std::max<std::int64_t> (d, -1);
        const auto& name = node.member ("name").stringOr();
        // TensorFlow reads a 0 in the shape as a size of 0, never as "keep".
        graph.node ("Reshape", { use (*in[0]), use (*in[1]) }, { name }, { Attribute::of ("allowzero", std::int64_t (1)) });
        define (node, name, in[0]->type, shape);
    }

    void convertPack (const Value& node)
    {
        const auto in = inputsOf (node);
        if (in.empty() || attrInt (node, "N", static_cast<std::int64_t> (in.size())) != static_cast<std::int64_t> (in.size()))
            refuse (where (node) + ": its count N does not match its inputs.");
        const auto axis = axisIn (node, attrInt (node, "axis", 0), in[0]->shape.size() + 1);
        std::vector<std::string> parts;
        const auto axes = intsInitializer (node, { axis });
        for (const auto* t : in)
        {
            if (t->shape.size() != in[0]->shape.size() || t->type != in[0]->type)
                refuse (where (node) + ": its inputs differ in shape or element type.");
            parts.push_back (temporary (node));
            graph.node ("Unsqueeze", { use (*t), axes }, { parts.back() });
        }
        auto shape = in[0]->shape;
        shape.insert (shape.begin() + axis, static_cast<std::int64_t> (in.size()));
        const auto& name = node.member ("name").stringOr();
        graph.node ("Concat", parts, { name }, { Attribute::of ("axis", axis) });
        define (node, name, in[0]->type, shape);
    }

    void convertConcat (const Value& node)
    {
        auto in = inputsOf (node);
        if (in.size() < 2 || attrInt (node, "N", static_cast<std::int64_t> (in.size() - 1)) != static_cast<std::int64_t> (in.size() - 1))
            refuse (where (node) + ": its count N does not match its inputs.");
        const auto& axisValues = constantInts (node, *in.back(), "axis");
        in.pop_back();
        if (axisValues.size() != 1)
            refuse (where (node) + ": its axis must be one integer.");
        const auto rank = in[0]->shape.size();
        const auto axis = axisIn (node, axisValues[0], rank);
        auto shape = in[0]->shape;
        shape[static_cast<std::size_t> (axis)] = 0;
        std::vector<std::string> parts;
        for (const auto* t : in)
        {
            if (t->shape.size() != rank || t->type != in[0]->type)
                refuse (where (node) + ": its inputs differ in rank or element type.");
            const auto d = t->shape[static_cast<std::size_t> (axis)];
            auto& sum = shape[static_cast<std::size_t> (axis)];
            sum = (sum < 0 || d < 0) ? -1 : sum + d;
            parts.push_back (use (*t));
        }
        const auto& name = node.member ("name").stringOr();
        graph.node ("Concat", parts, { name }, { Attribute::of ("axis", axis) });
        define (node, name, in[0]->type, shape);
    }

    void convertPad (const Value& node)
    {
        const auto in = inputsOf (node, 2);
        const auto& paddings = constantInts (node, *in[1], "paddings");
        const auto rank = in[0]->shape.size();
        if (in[1]->shape != Dims { static_cast<std::int64_t> (rank), 2 })
            refuse (where (node) + ": its paddings are not " + std::to_string (rank) + " pairs.");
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
            pads[i] = paddings[2 * i];
            pads[rank + i] = paddings[2 * i + 1];
            if (pads[i] < 0 || pads[rank + i] < 0)
                refuse (where (node) + ": a padding is negative.");
            if (shape[i] >= 0)
                shape[i] += pads[i] + pads[rank + i];
        }
        const auto& name = node.member ("name").stringOr();
        graph.node ("Pad", { use (*in[0]), intsInitializer (node, pads) }, { name }, { Attribute::of ("mode", mode) });
        define (node, name, in[0]->type, shape);
    }

    void convertStridedSlice (const Value& node)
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
        if (ellipsisAt < 0)
            ellipsisAt = sparse++; // an ellipsis after the last entry
        std::int64_t newAxesAfterEllipsis = 0;
        for (std::int64_t i = ellipsisAt + 1; i < sparse; ++i)
            if (bit (newAxisMask, i))
                ++newAxesAfterEllipsis;

        Dims starts, ends, steps, squeeze, outShape;
        std::vector<std::int64_t> finalDims; // a dense index, or -1 for a new axis
        std::int64_t full = 0;
        for (std::int64_t i = 0; i < sparse; ++i)
        {
            if (i == ellipsisAt)
            {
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
                    ends.push_back (b == -1 ? kEnd : b + 1);
                    steps.push_back (1);
                    squeeze.push_back (full);
                }
                else
                {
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

        Dims axes;
        Dims sliced;
        for (std::int64_t d = 0; d < rank; ++d)
        {
            axes.push_back (d);
            const auto u = static_cast<std::size_t> (d);
            sliced.push_back (sliceLength (in[0]->shape[u], starts[u], ends[u], steps[u]));
        }
        for (const auto d : squeeze)
            if (sliced[static_cast<std::size_t> (d)] == 0)
                refuse (where (node) + ": the single index it keeps of dimension " + std::to_string (d)
                        + " lies outside it.");
        Dims newAxes;
        for (std::size_t j = 0; j < finalDims.size(); ++j)
        {
            if (finalDims[j] < 0)
            {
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
            const auto out = (squeeze.empty() && newAxes.empty()) ? name : temporary (node);
            graph.node ("Slice", { current, intsInitializer (node, starts), intsInitializer (node, ends),
                                     intsInitializer (node, axes), intsInitializer (node, steps) },
                { out });
            current = out;
        }
        if (! squeeze.empty())
        {
            const auto out = newAxes.empty() ? name : temporary (node);
            graph.node ("Squeeze", { current, intsInitializer (node, squeeze) }, { out });
            current = out;
        }
        if (! newAxes.empty())
            graph.node ("Unsqueeze", { current, intsInitializer (node, newAxes) }, { name });
        if (current != name && newAxes.empty())
            graph.node ("Identity", { current }, { name });
        define (node, name, in[0]->type, outShape);
    }

    void convertConv (const Value& node)
    {
        const bool fused = node.member ("op").stringOr() == "_FusedConv2D";
        std::vector<std::string> fusedOps;
        bool relu = false;
        if (fused)
        {
            fusedOps = attrTexts (node, "fused_ops");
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
        graph.node ("Transpose", { use (w) }, { wFirst }, { Attribute::of ("perm", Dims { 3, 2, 0, 1 }) });
        std::vector<std::string> convInputs { xFirst, wFirst };
        if (fused)
        {
            requireFloat (node, *in[2]);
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
            shape[1 + k] = padding == "SAME" ? (size + s - 1) / s : std::max<std::int64_t> (0, (size - (kernel - 1) * d - 1) / s + 1);
        }
        define (node, name, DType::float32, shape);
    }

    /** A bank of fewer filters than a vector block (16) fills a block's
        lanes only partly, a single filter barely at all: most of the
        convolution's time goes on lanes that compute nothing. Where it pays,
        it runs instead as a convolution of r times the filters: copy j of the
        bank shifted by j output steps along one axis, the whole stepping r
        outputs at a time along it, with zeros after the input for a last step
        that runs past its end. The r outputs of each step are laid back in
        order and the axis cut to the convolution's own size, channels last,
        under the node's name. Each output sums the same products, though not
        always in the same order.
        Per axis, r is the largest power of two that keeps the filters within
        kWideFilters and the kernel's growth within kWideKernelGrowth times its
        size; the axis with the larger r is taken (the width on a tie), and r
        must fill a block. Only where the padding does not hang on the input's
        size, which the graph may leave open: VALID, or SAME with unit strides.
        False, having written nothing, where it does not apply. */
    bool widenConv (const Value& node, const Tensor& x, const Tensor& w, bool same, const Dims& strides,
        const Dims& dilations, std::vector<std::string> convInputs, bool relu)
    {
        const auto filters = w.shape[3];
        if (filters < 1 || filters >= kFilterBlock || w.shape[0] < 1 || w.shape[1] < 1
            || (same && (strides[1] != 1 || strides[2] != 1)))
            return false;
        // The widest r each axis allows; the kernel grows along the one taken.
        const auto widest = [&] (int axis)
        {
            std::int64_t r = 1;
            if (dilations[(std::size_t) axis] != 1)
                return r;
            while (2 * r * filters <= kWideFilters
                   && (2 * r - 1) * strides[(std::size_t) axis] <= kWideKernelGrowth * w.shape[(std::size_t) axis - 1])
                r *= 2;
            return r;
        };
        const auto rowsR = widest (1), colsR = widest (2);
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
            pads[(std::size_t) axis + 1] = j * step;
            pads[(std::size_t) axis + 5] = (r - 1 - j) * step;
            copies.push_back (temporary (node));
            graph.node ("Pad", { convInputs[1], intsInitializer (node, pads) }, { copies.back() });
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

        Dims pads { padRows / 2, padCols / 2, padRows - padRows / 2, padCols - padCols / 2 };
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
            graph.node ("Shape", { use (x) }, { size },
                { Attribute::of ("start", std::int64_t (a)), Attribute::of ("end", std::int64_t (a + 1)) });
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
        if (! alongRows)
            graph.node ("Reshape", { channelsLast, intsInitializer (node, { 0, 0, -1, filters }) }, { laid });
        else
        {
            const auto split = temporary (node), ordered = temporary (node), shape = temporary (node);
            graph.node ("Reshape", { channelsLast, intsInitializer (node, { 0, 0, 0, r, filters }) }, { split });
            graph.node ("Transpose", { split }, { ordered }, { Attribute::of ("perm", Dims { 0, 1, 3, 2, 4 }) });
            graph.node ("Concat", { intsInitializer (node, { 0, -1 }), ownSize (2), intsInitializer (node, { filters }) },
                { shape }, { Attribute::of ("axis", std::int64_t (0)) });
            graph.node ("Reshape", { ordered, shape }, { laid });
        }
        const auto& name = node.member ("name").stringOr();
        const auto cut = relu ? temporary (node) : name;
        graph.node ("Slice", { laid, intsInitializer (node, { 0 }), ownSize (axis), intsInitializer (node, { axis }) },
            { cut });
        if (relu)
            graph.node ("Relu", { cut }, { name });
        return true;
    }

    void convertReduction (const Value& node)
    {
        const auto in = inputsOf (node, 2);
        requireFloat (node, *in[0]);
        const auto& rawAxes = constantInts (node, *in[1], "reduction axes");
        const auto rank = in[0]->shape.size();
        std::set<std::int64_t> axes;
        for (const auto a : rawAxes)
            axes.insert (axisIn (node, a, rank));
        const bool keep = attrBool (node, "keep_dims");
        Dims shape;
        for (std::size_t i = 0; i < rank; ++i)
        {
            if (axes.count (static_cast<std::int64_t> (i)) == 0)
                shape.push_back (in[0]->shape[i]);
            else if (keep)
                shape.push_back (1);
        }
        const auto& op = node.member ("op").stringOr();
        const std::string onnxOp = op == "Sum" ? "ReduceSum" : op == "Min" ? "ReduceMin" : "ReduceMax";
        const auto& name = node.member ("name").stringOr();
        // An empty list reduces nothing in TensorFlow; ONNX is told the same.
        graph.node (onnxOp, { use (*in[0]), intsInitializer (node, Dims (axes.begin(), axes.end())) }, { name },
            { Attribute::of ("keepdims", std::int64_t (keep ? 1 : 0)),
                Attribute::of ("noop_with_empty_axes", std::int64_t (1)) });
        define (node, name, DType::float32, shape);
    }

    std::filesystem::path folder;
    const TfjsNames& names;
    Value model;
    std::map<std::string, Constant, std::less<>> constants;
    std::vector<const Value*> nodes;
    std::map<std::string, std::size_t, std::less<>> byName;
    std::map<std::string, Tensor, std::less<>> tensors;
    std::set<std::string, std::less<>> emitted;
    std::set<std::string, std::less<>> inputsSeen;
    test::OnnxGraph graph;
    int temporaries = 0;
};
} // namespace

TfjsConversion convertTfjsModel (const std::string& folder, const TfjsNames& names)
{
    TfjsConversion result;
    try
    {
        result.onnx = Converter (folder, names).convert();
    }
    catch (const Refusal& r)
    {
        result.onnx.clear();
        result.refusal = r.what();
    }
    return result;
}

std::string convertTfjsModelToOrt (const std::string& folder, const TfjsNames& names, const std::string& ortPath)
{
    const auto conversion = convertTfjsModel (folder, names);
    if (! conversion.refusal.empty())
        return conversion.refusal;
    try
    {
        saveOrtFormat (conversion.onnx.data(), conversion.onnx.size(), ortPath);
    }
    catch (const Exception& e)
    {
        return std::string ("the runtime refused the converted model: ") + e.what();
    }
    return {};
}
} // namespace kobu::ort
