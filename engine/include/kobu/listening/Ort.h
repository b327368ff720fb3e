#pragma once

// A small C++ layer over ONNX Runtime's C interface: one process-wide
// environment, sessions made from model bytes held in memory, and runs over
// named float tensors, all on the CPU.
//
// This is the one place in the program where failures are exceptions: every
// failed runtime call becomes a kobu::ort::Exception carrying the runtime's own
// message. The model classes built on top catch it and report a plain failure.
//
//     kobu::ort::SessionSettings settings;
//     settings.intraOpThreads = 4;
//     kobu::ort::Session session (bytes.data(), bytes.size(), settings);
//     const float left[3] { 1, 2, 3 }, right[3] { 10, 20, 30 };
//     auto sums = session.run ({ { "a", left, { 3 } }, { "b", right, { 3 } } }, { "sum" });
//     // sums[0].values == { 11, 22, 33 }
//
//     // at process end, after the last session is gone:
//     kobu::ort::shutdown();

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kobu::ort
{
namespace capi
{
struct OrtSession;
}

/** A failed runtime call: what() is the runtime's message, code() its error
    code (the runtime's OrtErrorCode numbers; 1, "fail", for failures this layer
    detects itself). */
class Exception : public std::runtime_error
{
public:
    Exception (int code, const std::string& message);

    int code() const noexcept { return errorCode; }

private:
    int errorCode;
};

/** The runtime's version text, e.g. "1.30.0". Any thread. */
std::string versionString();

/** Releases the process-wide environment that the first session created.
    Returns false and releases nothing while any session is still alive, since
    sessions use the environment until they are gone. A session made afterwards
    creates a new environment. Called once on the way out; any thread. */
bool shutdown();

/** True while the process-wide environment exists. Any thread. */
bool environmentAlive();

/** The element types we tell apart, numbered as ONNX numbers them. */
enum class ElementType : int
{
    other = -1,
    undefined = 0,
    float32 = 1,
    int64 = 7,
};

/** One model input or output as the session reports it. A dimension the model
    leaves open (a symbolic dimension) is -1. */
struct TensorInfo
{
    std::string name;
    ElementType type = ElementType::undefined;
    std::vector<std::int64_t> shape;
};

/** How a session is made. The thread counts are taken as at least 1; the
    runtime's worker threads never spin while waiting for work. */
struct SessionSettings
{
    int intraOpThreads = 1;
    int interOpThreads = 1;

    /** Allocate every run's tensors from the system instead of a pool the
        runtime keeps, and plan no memory pattern from the first run: a large
        model then holds only what a run needs while it runs. */
    bool disableCpuMemArena = false;
    bool disableMemPattern = false;

    /** How far the runtime rewrites the graph when it makes the session, in
        the runtime's numbers: 0 not at all, 1 basic, 2 extended, 99 all;
        below 0 leaves the runtime's own choice (all). */
    int graphOptimization = -1;

    /** Further session configuration entries, applied after the fixed ones. */
    std::vector<std::pair<std::string, std::string>> configEntries;

    /** When not empty, the runtime writes the model it optimised while making
        the session to this file (its format chosen by the entry
        "session.save_model_format"). */
    std::string optimizedModelPath;
};

/** A float tensor given to a run; the caller owns the data, which must hold
    the product of the shape's dimensions. */
struct FloatInput
{
    std::string name;
    const float* data = nullptr;
    std::vector<std::int64_t> shape;
};

/** A caller-owned buffer that a run writes one output into directly. */
struct FloatOutput
{
    std::string name;
    float* data = nullptr;
    std::vector<std::int64_t> shape;
};

/** An output that a run allocated and copied out. */
struct FloatTensor
{
    std::vector<std::int64_t> shape;
    std::vector<float> values;
};

/** One loaded model, on the CPU.

    The bytes are read while the session is made and not kept, unless the
    settings ask the runtime to use ORT-format bytes in place
    ("session.use_ort_model_bytes_directly"): then they must outlive the
    session.

    A session is used by one thread at a time; different sessions may run at the
    same time. Every member throws kobu::ort::Exception on a runtime failure. */
class Session
{
public:
    Session (const void* modelBytes, std::size_t size, const SessionSettings& settings = {});
    ~Session();

    Session (const Session&) = delete;
    Session& operator= (const Session&) = delete;

    std::vector<TensorInfo> inputs() const;
    std::vector<TensorInfo> outputs() const;

    /** Runs the model once and returns the named outputs, in the order asked
        for. Every output must be a float tensor. */
    std::vector<FloatTensor> run (const std::vector<FloatInput>& inputs, const std::vector<std::string>& outputNames);

    /** Runs the model once with the runtime writing each output straight into
        the caller's buffer; the shapes must be the ones the model produces. */
    void runInto (const std::vector<FloatInput>& inputs, const std::vector<FloatOutput>& outputs);

private:
    capi::OrtSession* session = nullptr;
};

/** Loads ONNX (or ORT) model bytes with the runtime and saves the optimised
    model in ORT format to path, written to a temporary file beside it and then
    moved over it. Throws on failure, also when the written file lacks the ORT
    format marker. */
void saveOrtFormat (const void* modelBytes, std::size_t size, const std::string& path);

/** True when the bytes start like an ORT-format model: a FlatBuffer whose file
    identifier (bytes 4 to 7) reads "ORTM". */
bool hasOrtFormatMarker (const void* bytes, std::size_t size) noexcept;
} // namespace kobu::ort
