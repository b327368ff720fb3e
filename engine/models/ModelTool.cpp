// The build's model tool. It makes the stand-in models, converts the published
// note model, and turns a model file into a source file that links its bytes
// into the program:
//
//   kobu_model_tool stand-in note|crepe OUT.ort
//   kobu_model_tool convert-note MODEL_FOLDER OUT.ort
//   kobu_model_tool embed MODEL.ort OUT.cpp HEADER NAMESPACE DATA_FUNCTION SIZE_FUNCTION [STAND_IN_FUNCTION yes|no]

#include "kobu/listening/Ort.h"
#include "kobu/listening/TfjsConverter.h"

#include "StandInModels.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A bound on what a mistyped path can make the build read into memory.
constexpr std::uintmax_t kMaxModelBytes = std::uintmax_t (1) << 30;

int fail (const std::string& sentence)
{
    std::cerr << "kobu_model_tool: " << sentence << "\n";
    return 1;
}

int makeStandIn (const std::string& kind, const std::string& out)
{
    std::vector<std::uint8_t> bytes;
    if (kind == "note")
        bytes = kobu::test::noteModelStandIn();
    else if (kind == "crepe")
        bytes = kobu::test::crepeModelStandIn();
    else
        return fail ("there is no stand-in for a \"" + kind + "\" model.");

    try
    {
        kobu::ort::saveOrtFormat (bytes.data(), bytes.size(), out);
    }
    catch (const kobu::ort::Exception& e)
    {
        kobu::ort::shutdown();
        return fail ("cannot save the " + kind + " stand-in to " + out + ": " + e.what());
    }
    kobu::ort::shutdown();
    return 0;
}

// The published note model (a TensorFlow.js graph) with the tensor names the
// program asks for. Its serving signature orders the outputs by their keys,
// "contour", "note", "onset"; the package's own inference code reads the note
// map ("frames") from Identity_1 and the onset map from Identity_2.
int convertNote (const std::string& folder, const std::string& out)
{
    kobu::ort::TfjsNames names;
    names.inputs = { { "input_2:0", "serving_default_input_2:0" } };
    names.outputs = { { "Identity:0", "StatefulPartitionedCall:0" }, { "Identity_1:0", "StatefulPartitionedCall:1" },
        { "Identity_2:0", "StatefulPartitionedCall:2" } };
    const auto refusal = kobu::ort::convertTfjsModelToOrt (folder, names, out);
    kobu::ort::shutdown();
    if (! refusal.empty())
        return fail ("cannot convert the note model in " + folder + ": " + refusal);
    return 0;
}

bool readModel (const std::string& path, std::vector<char>& bytes)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (path, error);
    if (error || size == 0 || size > kMaxModelBytes)
        return false;
    std::ifstream in (path, std::ios::binary);
    bytes.assign (std::istreambuf_iterator<char> (in), {});
    return bytes.size() == size;
}

int embed (const std::string& model, const std::string& out, const std::string& header,
    const std::string& space, const std::string& dataFunction, const std::string& sizeFunction,
    const std::string& standInFunction, bool standIn)
{
    std::vector<char> bytes;
    if (! readModel (model, bytes))
        return fail ("cannot read the model " + model + " (missing, empty or larger than 1 GiB).");
    if (! kobu::ort::hasOrtFormatMarker (bytes.data(), bytes.size()))
        return fail (model + " is not an ORT-format model (bytes 4 to 7 must read \"ORTM\").");

    std::string text;
    text.reserve (bytes.size() * 5 + 1024);
    text += "// Made by the build from " + std::filesystem::path (model).filename().string()
        + ": the model's bytes, linked into the program.\n";
    text += "#include \"" + header + "\"\n\nnamespace " + space + "\n{\nnamespace\n{\n";
    text += "alignas (64) const unsigned char kBytes[] = {\n";
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const auto b = static_cast<unsigned char> (bytes[i]);
        text += "0x";
        text += digits[b >> 4];
        text += digits[b & 15];
        text += (i % 24 == 23) ? ",\n" : ",";
    }
    text += "\n};\n} // namespace\n\n";
    text += "const unsigned char* " + dataFunction + "() noexcept { return kBytes; }\n";
    text += "std::size_t " + sizeFunction + "() noexcept { return sizeof (kBytes); }\n";
    if (! standInFunction.empty())
        text += "bool " + standInFunction + "() noexcept { return " + (standIn ? "true" : "false") + "; }\n";
    text += "} // namespace " + space + "\n";

    const std::string partial = out + ".partial";
    {
        std::ofstream file (partial, std::ios::binary | std::ios::trunc);
        file.write (text.data(), static_cast<std::streamsize> (text.size()));
        if (! file.good())
            return fail ("cannot write " + partial + ".");
    }
    std::error_code error;
    std::filesystem::rename (partial, out, error);
    if (error)
        return fail ("cannot move " + partial + " to " + out + ": " + error.message());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "stand-in")
        return makeStandIn (args[1], args[2]);
    if (args.size() == 3 && args[0] == "convert-note")
        return convertNote (args[1], args[2]);
    if (args.size() == 7 && args[0] == "embed")
        return embed (args[1], args[2], args[3], args[4], args[5], args[6], {}, false);
    if (args.size() == 9 && args[0] == "embed" && (args[8] == "yes" || args[8] == "no"))
        return embed (args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8] == "yes");
    return fail ("usage: stand-in KIND OUT.ort | convert-note MODEL_FOLDER OUT.ort | embed MODEL OUT.cpp HEADER "
                 "NAMESPACE DATA_FUNCTION SIZE_FUNCTION [STAND_IN_FUNCTION yes|no]");
}
