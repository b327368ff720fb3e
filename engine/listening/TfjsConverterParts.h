#pragma once

// What the converter's own files share, and nothing else includes: the
// bounds a graph is held to, the refusal, the tensors as the conversion
// tracks them and the converter itself. Its bodies: reading the graph and
// its weights, attributes and tensors in TfjsConverter.cpp, the operations
// in TfjsConverterNodes.cpp, the convolutions in TfjsConverterConv.cpp.

#include "kobu/library/Json.h"
#include "kobu/listening/TfjsConverter.h"

#include "OnnxModelWriter.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace kobu::ort::tfjs
{
using Dims = std::vector<std::int64_t>;
using Attribute = test::OnnxGraph::Attribute;
using json::Value;

inline constexpr std::uintmax_t kMaxGraphBytes = std::uintmax_t (16) << 20;
inline constexpr std::uint64_t kMaxWeightBytes = std::uint64_t (64) << 20;
inline constexpr std::size_t kMaxNodes = 100000;
inline constexpr int kOpset = 18;
// Bounds on what shapes and attributes may say, so that no arithmetic on them
// can overflow.
inline constexpr std::int64_t kMaxRank = 64;
inline constexpr std::int64_t kMaxDimension = std::int64_t (1) << 31;
inline constexpr std::int64_t kMaxStride = std::int64_t (1) << 20;
inline constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kBeforeStart = std::numeric_limits<std::int64_t>::min();
// Filters the runtime computes together in one vector block on wide vector
// units. A convolution with fewer is widened to at most kWideFilters, its
// kernel growing to at most kWideKernelGrowth + 1 times its size.
inline constexpr std::int64_t kFilterBlock = 16;
inline constexpr std::int64_t kWideFilters = 64;
inline constexpr std::int64_t kWideKernelGrowth = 3;

// A refusal on its way out of the conversion; caught at the two entry points.
struct Refusal : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void refuse (const std::string& sentence) { throw Refusal (sentence); }

std::string dimsText (const Dims& dims);

// A whole decimal integer, as the graph writes them ("-3"), or a JSON number
// that is an integer.
bool integerOf (const Value& v, std::int64_t& out);

std::string tensorKey (const std::string& input);

enum class DType
{
    float32,
    integer, // the graph's int32, carried as ONNX int64
};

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

class Converter
{
public:
    Converter (const std::filesystem::path& folderToRead, const TfjsNames& namesToUse)
        : folder (folderToRead), names (namesToUse)
    {
    }

    std::vector<std::uint8_t> convert();

private:
    // --- reading ---------------------------------------------------------
    void readGraph();
    static bool plainFileName (const std::string& name);
    void readWeights();
    void indexNodes();
    static std::string nodeOf (const std::string& input);

    // Depth first from every node, without recursion: a graph of any depth
    // cannot exhaust the stack, and a cycle is refused.
    std::vector<std::size_t> topologicalOrder() const;

    // --- attributes --------------------------------------------------------
    const Value& attr (const Value& node, const char* name) const { return node.member ("attr").member (name); }
    std::int64_t attrInt (const Value& node, const char* name, std::int64_t fallback) const;
    bool attrBool (const Value& node, const char* name) const;
    std::string attrText (const Value& node, const char* name, const std::string& fallback) const;
    Dims attrInts (const Value& node, const char* name) const;
    std::vector<std::string> attrTexts (const Value& node, const char* name) const;
    static std::string where (const Value& node);

    // --- tensors -------------------------------------------------------------
    static test::OnnxGraph::Type onnxType (DType t);

    // Data inputs of a node, control inputs ("^name") left out: they order
    // stateful work and carry no value.
    std::vector<const Tensor*> inputsOf (const Value& node) const;
    std::vector<const Tensor*> inputsOf (const Value& node, std::size_t count) const;

    // The ONNX name of a tensor; a constant becomes an initializer the first
    // time a node reads it.
    std::string use (const Tensor& t);
    const std::vector<std::int64_t>& constantInts (const Value& node, const Tensor& t, const char* what) const;
    std::string temporary (const Value& node);
    std::string intsInitializer (const Value& node, const Dims& values);
    void define (const Value& node, const std::string& onnxName, DType type, Dims shape);
    static std::int64_t axisIn (const Value& node, std::int64_t axis, std::size_t rank);
    void requireFloat (const Value& node, const Tensor& t) const;

    // --- conversion ----------------------------------------------------------
    void convertNode (const Value& node);
    void convertConst (const Value& node);
    void convertPlaceholder (const Value& node);
    void convertDivNoNan (const Value& node);
    void convertTranspose (const Value& node);
    void convertExpandDims (const Value& node);
    void convertSqueeze (const Value& node);
    void convertReshape (const Value& node);
    void convertPack (const Value& node);
    void convertConcat (const Value& node);
    void convertPad (const Value& node);
    void convertStridedSlice (const Value& node);
    void convertConv (const Value& node);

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
        const Dims& dilations, std::vector<std::string> convInputs, bool relu);
    void convertReduction (const Value& node);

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
} // namespace kobu::ort::tfjs
