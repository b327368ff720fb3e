#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kobu::test
{
/** Writes small ONNX models (the ModelProto protobuf) for tests, so that stand-in
    models can be made in the test itself and then, if wanted, turned into ORT
    format by the runtime (kobu::ort::saveOrtFormat).

    Float and int64 tensors, graph inputs and outputs with fixed or open
    dimensions, initializers, and nodes with integer, float, text and
    integer-list attributes, from the default ONNX operator set. The note-model
    converter writes the published weights with it too.

        const auto bytes = kobu::test::OnnxGraph()
                               .input ("x", { 1, 3 })
                               .initializer ("bias", { 1, 3 }, std::vector<float> { 1, 2, 3 })
                               .node ("Add", { "x", "bias" }, { "y" })
                               .output ("y", { 1, 3 })
                               .modelBytes(); */
class OnnxGraph
{
public:
    /** Element types, numbered as ONNX numbers them. */
    enum class Type : int
    {
        float32 = 1,
        int64 = 7,
    };

    /** A dimension below 0 is written as an open (symbolic) dimension. */
    OnnxGraph& input (const std::string& name, const std::vector<std::int64_t>& shape, Type type = Type::float32);
    OnnxGraph& output (const std::string& name, const std::vector<std::int64_t>& shape, Type type = Type::float32);

    OnnxGraph& initializer (const std::string& name, const std::vector<std::int64_t>& shape,
                            const std::vector<float>& values);
    OnnxGraph& initializer (const std::string& name, const std::vector<std::int64_t>& shape,
                            const std::vector<std::int64_t>& values);

    /** One attribute of a node. */
    struct Attribute
    {
        enum class Kind
        {
            integer,
            real,
            text,
            integers,
        };

        std::string name;
        Kind kind = Kind::integer;
        std::int64_t integerValue = 0;
        float realValue = 0.0f;
        std::string textValue;
        std::vector<std::int64_t> integersValue;

        static Attribute of (const std::string& name, std::int64_t value);
        static Attribute of (const std::string& name, float value);
        static Attribute of (const std::string& name, const std::string& value);
        static Attribute of (const std::string& name, const std::vector<std::int64_t>& values);
    };

    OnnxGraph& node (const std::string& opType, const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs, const std::vector<Attribute>& attributes = {});

    /** The whole model: the default operator set at the given version, this
        graph, in IR version 7 (8 from operator set 14 on, which IR 7 does not
        cover). */
    std::vector<std::uint8_t> modelBytes (int opsetVersion = 13) const;

private:
    std::string nodes, initializers, inputs, outputs; // encoded fields of GraphProto
    int nodeCount = 0;
};

/** The smallest useful model: sum = a + b over float[3]. */
std::vector<std::uint8_t> addModelBytes();
} // namespace kobu::test
