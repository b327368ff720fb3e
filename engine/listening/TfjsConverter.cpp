/*
 * Turns a TensorFlow.js graph model, a folder holding model.json and its weights files, into the
 * bytes of an ONNX model and, on request, into a model file of the runtime. convert() drives the
 * work: it reads and checks the graph, loads the weights into constants, indexes the nodes and
 * converts them so that a node comes after those it reads. Nodes meet through the tensors map,
 * where define() enters a result and inputsOf() finds it, while use() writes a constant into the
 * model when it is first needed. An unknown or malformed part ends the conversion through
 * refuse(), and convertTfjsModel() hands that refusal to its caller as text.
 */
#include "kobu/listening/TfjsConverter.h"

#include "TfjsConverterParts.h"

#include "kobu/listening/Ort.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace kobu::ort::tfjs
{
namespace
{
// A result of true does not mean that bytes was filled: a file over the cap also gives true, with
// bytes untouched. Callers have to compare size as well.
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
    // The size was taken before the file was opened, so a file that shrank in between delivers
    // fewer bytes and counts as unreadable.
    return in.gcount() == static_cast<std::streamsize> (size);
}

// Collects six bits per digit and writes a byte whenever eight are there. "TWE=" gives the digits
// 19, 22 and 4: after the second, 12 bits are held and 'M' goes out, after the third 'a', and the
// last 2 bits are dropped. Both the standard and the URL alphabet are taken, and padding may be
// missing.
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
        // Padding may only stand at the end, so a digit after '=' makes the text invalid.
        if (padding > 0)
            return false;
        // Bits already written are not cleared. They move up and off the top of the unsigned
        // value, and the 0xff mask below keeps them out of the next byte.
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

// The attributes each operation kind may carry. Attributes that only name
// element types (T, Tidx, ...) are checked by the inputs they describe.
const std::map<std::string, std::set<std::string>, std::less<>>& knownOperations()
{
    // indexNodes() checks each node against this table, so a new operation or attribute needs an
    // entry here before a node that has it gets as far as convertNode(). Listing an attribute only
    // lets it through; its value still has to be looked at where the node is converted.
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
} // namespace

// Gives "[2,3]" for two dimensions and "[]" for a scalar.
std::string dimsText (const Dims& dims)
{
    std::string t = "[";
    for (std::size_t i = 0; i < dims.size(); ++i)
        t += (i ? "," : "") + std::to_string (dims[i]);
    return t + "]";
}

// Takes an integer as a JSON number or as text, because the JSON form of protocol buffers writes
// 64-bit integers as strings. After a result of false, out may still have changed ("12x" leaves 12
// in it), so it must not be used then.
bool integerOf (const Value& v, std::int64_t& out)
{
    if (v.type == Value::Type::Number)
    {
        // The range is tested before the cast, since casting a double beyond the 64-bit range is
        // undefined. The test is negated so that NaN fails it too. A fraction such as 2.5 comes
        // back from the cast as 2 and is turned down as unequal.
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
    // The whole text has to be a number: "12x" stops before its end, and from_chars takes neither
    // leading blanks nor a plus sign.
    return error == std::errc() && end == last;
}

// A bare node name means its first output, so "m" and "m:0" give the same key. Lookups in tensors
// go through this form, which is also the one define() writes.
std::string tensorKey (const std::string& input)
{
    const auto colon = input.rfind (':');
    if (colon == std::string::npos)
        return input + ":0";
    return input;
}

// ---- the converter: reading, attributes, tensors ------------------------------------

std::vector<std::uint8_t> Converter::convert()
{
    // The order is fixed: readGraph() fills model, which the next two steps read, and indexNodes()
    // stores pointers into model, which therefore must not be changed or moved afterwards.
    readGraph();
    readWeights();
    indexNodes();
    // A node finds its inputs in tensors only once the nodes that make them have been converted,
    // hence the sorted order rather than that of the file.
    for (const auto index : topologicalOrder())
        convertNode (*nodes[index]);
    if (names.outputs.empty())
        refuse ("no model output is named.");
    for (const auto& [tfName, onnxName] : names.outputs)
    {
        const auto found = tensors.find (tensorKey (tfName));
        if (found == tensors.end())
            refuse ("the output \"" + tfName + "\" is not made by any node of the graph.");
        // use() matters here for an output that is itself a constant: it may not have been written
        // to the model yet. The Identity gives the tensor the caller's name and leaves its inner
        // name alone, which other nodes may be reading.
        const auto source = use (found->second);
        graph.node ("Identity", { source }, { onnxName });
        graph.output (onnxName, found->second.shape, onnxType (found->second.type));
    }
    // Reading and indexing leave inputsSeen alone, so this check has to follow the node loop. An
    // input that was asked for but matched nothing is an error and is not passed over.
    for (const auto& [tfName, onnxName] : names.inputs)
        if (inputsSeen.count (tensorKey (tfName)) == 0)
            refuse ("the input \"" + tfName + "\" is not a graph input (a Placeholder) of the graph.");
    return graph.modelBytes (kOpset);
}

void Converter::readGraph()
{
    const auto path = folder / "model.json";
    std::string text;
    std::uintmax_t size = 0;
    if (! readFile (path, kMaxGraphBytes, text, size))
        refuse ("cannot read the graph " + path.string() + ".");
    // An oversized file arrives here with text still empty. Without this test the empty text would
    // go to the parser and the real reason would be lost.
    if (size > kMaxGraphBytes)
        refuse ("the graph " + path.string() + " holds " + std::to_string (size)
                + " bytes, more than the 16 MiB a graph may hold.");
    auto parsed = json::parse (text);
    if (! parsed || parsed->type != Value::Type::Object)
        refuse ("the graph " + path.string() + " is not a JSON object.");
    // The parsed tree is kept in the member because nodes will point into it for the rest of the
    // conversion.
    model = std::move (*parsed);
    const auto& format = model.member ("format");
    // A format that is left out is accepted; one that is given has to match.
    if (format.type != Value::Type::Null && format.stringOr() != "graph-model")
        refuse ("the graph is of the format \"" + format.stringOr() + "\", not a \"graph-model\".");
    const auto& nodeList = model.member ("modelTopology").member ("node");
    if (nodeList.type != Value::Type::Array || nodeList.size() == 0)
        refuse ("the graph has no list of nodes (modelTopology.node).");
    if (nodeList.size() > kMaxNodes)
        refuse ("the graph has " + std::to_string (nodeList.size()) + " nodes, more than "
                + std::to_string (kMaxNodes) + ".");
    const auto& library = model.member ("modelTopology").member ("library");
    // A library without functions does no harm and passes; only a function list with entries is
    // refused.
    if (library.member ("function").size() > 0)
        refuse ("the graph holds functions (modelTopology.library), which are not known.");
}

// Accepts a single path component only. "weights.bin" passes and "../weights.bin" fails on its
// slash. The backslash is refused on every platform, and so is a zero byte, because system calls
// would end the name there.
bool Converter::plainFileName (const std::string& name)
{
    return ! name.empty() && name != "." && name != ".." && name.find ('/') == std::string::npos
        && name.find ('\\') == std::string::npos && name.find ('\0') == std::string::npos;
}

// Works group by group in four passes: add up the sizes the manifest claims, compare them with the
// sizes on disk, read the files, then cut the bytes into weights. Claims are therefore refused
// before memory is reserved for them. The total runs across the groups, so the cap holds for the
// model as a whole.
void Converter::readWeights()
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
            // The sizes below rest on 4 bytes per element, which quantized data does not keep to.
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
            // Starting at 1 gives a scalar, whose shape is empty, its one element.
            e.count = 1;
            for (std::size_t d = 0; d < shape.size(); ++d)
            {
                std::int64_t dim = 0;
                if (! integerOf (shape.item (d), dim) || dim < 0)
                    refuse ("the weight " + e.name + " has a shape that is not a list of sizes.");
                e.shape.push_back (dim);
                // Divides rather than multiplies so that the product cannot overflow. With the 64
                // MiB cap, 16777216 elements are allowed: for the shape [26214400] the quotient is
                // 0, 1 is greater, and count is set to the cap. A later dimension of 0 still
                // brings the count to 0, as such a tensor holds nothing.
                if (dim != 0 && e.count > kMaxWeightBytes / 4 / static_cast<std::uint64_t> (dim))
                    e.count = kMaxWeightBytes; // past the cap; refused below
                else
                    e.count *= static_cast<std::uint64_t> (dim);
            }
            // count is at most the cap here, so neither this product nor the sums below can
            // overflow 64 bits.
            const std::uint64_t bytes = e.count * 4;
            if (e.count > kMaxWeightBytes / 4 || groupBytes + bytes > kMaxWeightBytes
                || total + groupBytes + bytes > kMaxWeightBytes)
                refuse ("the weight " + e.name + " of shape " + dimsText (e.shape)
                        + " would take the weights past the 64 MiB a model may hold.");
            groupBytes += bytes;
            // constants is shared by the groups, so a name repeated in a later group is caught as
            // well.
            if (constants.count (e.name) > 0)
                refuse ("the weight " + e.name + " is named twice in the manifest.");
            // Enters an empty constant now, so that a second weight of this name is noticed before
            // any file of the group is read. Its type, shape and values follow at the end of the
            // group.
            constants[e.name];
            entries.push_back (std::move (e));
        }
        total += groupBytes;

        const auto& paths = group.member ("paths");
        // A group may go without files only if its weights hold no bytes at all.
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
            // Only sizes are asked for at first, so that files which do not fit the manifest are
            // refused without loading them.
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
            // readFile() also returns true for a file that has grown past the cap, but without
            // reading it. The second test catches that.
            if (! readFile (file, kMaxWeightBytes, bytes, size) || bytes.size() != size)
                refuse ("cannot read the weights file " + file.string() + ".");
            // The files of a group form one run of bytes, so a weight may begin in one file and
            // end in the next.
            data += bytes;
        }
        // The files were measured earlier and read later. The loop below copies without checking
        // bounds, so the length has to be confirmed on the bytes actually held.
        if (data.size() != groupBytes)
            refuse ("the weights files of " + groupName + " changed while they were read.");

        // Weights lie back to back in manifest order. After a weight of shape [4] the next one
        // starts at byte 16.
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
                // Copied with memcpy because the text buffer promises no alignment for floats. An
                // empty vector may have a null data pointer, which memcpy must not be given, hence
                // the test for count.
                if (count > 0)
                    std::memcpy (c.floats.data(), data.data() + offset, count * 4);
            }
            else
            {
                c.ints.resize (count);
                for (std::size_t i = 0; i < count; ++i)
                {
                    // The file holds 32-bit integers, which are widened here: constants keep
                    // 64-bit ones, the type onnxType() declares for integers.
                    std::int32_t v;
                    std::memcpy (&v, data.data() + offset + i * 4, 4);
                    c.ints[i] = v;
                }
            }
            offset += count * 4;
        }
    }
}

// Checks the outer form of each node before the first one is converted, so a bad node is refused
// even if no output depends on it. nodes and byName are filled in step: byName gives the position
// in nodes.
void Converter::indexNodes()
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
        // An unknown attribute is refused rather than skipped, since it could change what the node
        // computes.
        for (const auto& [attr, value] : attrs.members())
            if (known->second.count (attr) == 0)
                refuse ("node " + name + ": the attribute \"" + attr + "\" of a " + op + " is not known.");
        const auto& inputs = node.member ("input");
        if (inputs.type != Value::Type::Null && inputs.type != Value::Type::Array)
            refuse ("node " + name + ": its inputs are not a list.");
        for (std::size_t k = 0; k < inputs.size(); ++k)
            if (inputs.item (k).type != Value::Type::String)
                refuse ("node " + name + ": input " + std::to_string (k + 1) + " is not a name.");
        // Runs before the push_back below, so nodes.size() is the very index this node is about to
        // get.
        if (! byName.emplace (name, nodes.size()).second)
            refuse ("node " + name + " is in the graph twice.");
        nodes.push_back (&node);
    }
}

// "split:1" gives "split". A leading '^' is not removed here; the caller has to take it off first.
std::string Converter::nodeOf (const std::string& input)
{
    const auto colon = input.rfind (':');
    return colon == std::string::npos ? input : input.substr (0, colon);
}

std::vector<std::size_t> Converter::topologicalOrder() const
{
    // A depth-first walk with its own stack, so a long chain of nodes cannot exhaust the call
    // stack. Each entry pairs a node with the next input to look at, and a node joins the order
    // once its inputs are done. If y reads x and w and is listed first, the order is still x, w,
    // y.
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
            // Both names refer into the top of the stack. The emplace_back below may move the
            // stack's storage, so they must not be used after it within the same round.
            auto& [index, next] = stack.back();
            const auto& inputs = nodes[index]->member ("input");
            if (next < inputs.size())
            {
                auto input = inputs.item (next++).stringOr();
                // '^' marks a control input. It carries no tensor, yet its node still has to come
                // first, so it counts for the order.
                if (! input.empty() && input[0] == '^')
                    input = input.substr (1);
                const auto found = byName.find (nodeOf (input));
                if (found == byName.end())
                    refuse ("node " + nodes[index]->member ("name").stringOr() + " reads \"" + input
                            + "\", which no node of the graph makes.");
                // An open node is still on the stack, which means that the current node was
                // reached through it. Reading it again closes a circle, and a node that reads
                // itself is caught in the same way.
                if (state[found->second] == 1)
                    refuse ("node " + nodes[index]->member ("name").stringOr()
                            + " depends on itself through a cycle of the graph.");
                if (state[found->second] == 0)
                {
                    // Marked when pushed, not when finished, so that a node is on the stack at
                    // most once.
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

// Only an absent attribute gives the fallback. One that is present but holds no integer under "i"
// is refused, so a damaged value is not mistaken for a default.
std::int64_t Converter::attrInt (const Value& node, const char* name, std::int64_t fallback) const
{
    const auto& a = attr (node, name);
    if (a.type == Value::Type::Null)
        return fallback;
    std::int64_t v = 0;
    if (! integerOf (a.member ("i"), v))
        refuse (where (node) + ": the attribute \"" + name + "\" is not an integer.");
    return v;
}

// An absent flag reads as false, whatever the operation's own default may be, as there is no
// fallback to pass.
bool Converter::attrBool (const Value& node, const char* name) const
{
    const auto& a = attr (node, name);
    if (a.type == Value::Type::Null)
        return false;
    if (a.member ("b").type != Value::Type::Bool)
        refuse (where (node) + ": the attribute \"" + name + "\" is not a truth value.");
    return a.member ("b").flag;
}

// Texts are byte fields and so stand in the JSON as base64: "VkFMSUQ=" is returned as "VALID". The
// fallback is given as plain text.
std::string Converter::attrText (const Value& node, const char* name, const std::string& fallback) const
{
    const auto& a = attr (node, name);
    if (a.type == Value::Type::Null)
        return fallback;
    std::string decoded;
    if (a.member ("s").type != Value::Type::String || ! base64Decode (a.member ("s").stringOr(), decoded))
        refuse (where (node) + ": the attribute \"" + name + "\" is not a text.");
    return decoded;
}

// An absent attribute and an empty list both give an empty result, so a caller cannot tell the two
// apart.
Dims Converter::attrInts (const Value& node, const char* name) const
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

// An absent attribute gives an empty list here and no refusal. A caller that needs entries has to
// check for them.
std::vector<std::string> Converter::attrTexts (const Value& node, const char* name) const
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

std::string Converter::where (const Value& node)
{
    return "node " + node.member ("name").stringOr() + " (" + node.member ("op").stringOr() + ")";
}

// Integers are declared as int64 although the graph calls them int32, matching the widening in
// readWeights().
test::OnnxGraph::Type Converter::onnxType (DType t)
{
    return t == DType::float32 ? test::OnnxGraph::Type::float32 : test::OnnxGraph::Type::int64;
}

// Returns the data inputs in the order of the graph and leaves out control inputs, so positions in
// the result may differ from those in the node's own list.
std::vector<const Tensor*> Converter::inputsOf (const Value& node) const
{
    std::vector<const Tensor*> out;
    const auto& inputs = node.member ("input");
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& input = inputs.item (i).stringOr();
        if (! input.empty() && input[0] == '^')
            continue;
        const auto found = tensors.find (tensorKey (input));
        // The order of conversion has already shown that the node exists. What is missing here is
        // the output number, such as "m:1" on a node that defined only "m:0".
        if (found == tensors.end())
            refuse (where (node) + " reads \"" + input + "\", an output its node does not have.");
        out.push_back (&found->second);
    }
    return out;
}

std::vector<const Tensor*> Converter::inputsOf (const Value& node, std::size_t count) const
{
    auto in = inputsOf (node);
    if (in.size() != count)
        refuse (where (node) + " has " + std::to_string (in.size()) + " inputs, not "
                + std::to_string (count) + ".");
    return in;
}

// Code that hands a tensor to a graph node should take the name from here and not from the onnx
// field, or a constant might be named without being in the model. The emitted set makes a
// constant's values go in once, however many nodes read it. Constants read only through
// constantInts() are not written at all.
std::string Converter::use (const Tensor& t)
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

// For values that must be known during conversion. A tensor that the graph computes at run time is
// refused, even if it would hold integers.
const std::vector<std::int64_t>& Converter::constantInts (const Value& node, const Tensor& t, const char* what) const
{
    if (t.constant == nullptr || t.type != DType::integer)
        refuse (where (node) + ": its " + what + " must be a constant list of integers.");
    return t.constant->ints;
}

// The counter runs on across the nodes and is not reset, so two temporaries of one node differ:
// "y/kobu:0", then "y/kobu:1".
std::string Converter::temporary (const Value& node)
{
    return node.member ("name").stringOr() + "/kobu:" + std::to_string (temporaries++);
}

// Writes a one-dimensional tensor; its single dimension is the number of values.
std::string Converter::intsInitializer (const Value& node, const Dims& values)
{
    const auto name = temporary (node);
    graph.initializer (name, { static_cast<std::int64_t> (values.size()) }, values);
    return name;
}

// Enters the node's first output, the only one this can define. The null pointer marks it as
// computed, which keeps use() from writing an initializer and makes constantInts() refuse it.
void Converter::define (const Value& node, const std::string& onnxName, DType type, Dims shape)
{
    tensors[node.member ("name").stringOr() + ":0"] = Tensor { onnxName, type, std::move (shape), nullptr };
}

// Counts a negative axis from the end: with rank 3, -1 becomes 2, while 3 and -4 are refused. Rank
// 0 leaves no valid axis. For an operation that adds a dimension, the rank to pass is that of the
// result.
std::int64_t Converter::axisIn (const Value& node, std::int64_t axis, std::size_t rank)
{
    const auto r = static_cast<std::int64_t> (rank);
    if (axis < -r || axis >= r)
        refuse (where (node) + ": the axis " + std::to_string (axis) + " lies outside a tensor of "
                + std::to_string (rank) + " dimensions.");
    return axis < 0 ? axis + r : axis;
}

void Converter::requireFloat (const Value& node, const Tensor& t) const
{
    if (t.type != DType::float32)
        refuse (where (node) + " is given integers, where only float32 is known.");
}
} // namespace kobu::ort::tfjs

namespace kobu::ort
{
// Reports a refusal as text with no model bytes beside it. Only Refusal is caught, so other
// exceptions, such as running out of memory, pass on to the caller.
TfjsConversion convertTfjsModel (const std::string& folder, const TfjsNames& names)
{
    TfjsConversion result;
    try
    {
        result.onnx = tfjs::Converter (folder, names).convert();
    }
    catch (const tfjs::Refusal& r)
    {
        result.onnx.clear();
        result.refusal = r.what();
    }
    return result;
}

// Returns an empty text on success. The file is written only after the conversion has succeeded,
// and a model that converts but that the runtime will not take is reported with a prefix of its
// own.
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
