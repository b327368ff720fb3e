/*
 * Runs ONNX models on the CPU through the ONNX Runtime C API, turning its statuses and raw handles
 * into exceptions and owned objects. Calls go through the function table from api(), and check()
 * throws for a failed status. A Session sets its options, joins a process-wide environment and
 * loads a model from memory; run() and runInto() then wrap caller buffers as tensors and pass them
 * by name. The environment is shared under a mutex with a count of live sessions, and shutdown()
 * releases it only at zero. saveOrtFormat() makes a Session just for the file its creation writes.
 */
#include "kobu/listening/Ort.h"

#include "kobu/listening/OrtApi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>

namespace kobu::ort
{
using namespace capi;

namespace
{
// The table is looked up once and kept for the process. A null result is kept too, so each later
// call throws again.
const OrtApi& api()
{
    static const OrtApi* const table = OrtGetApiBase()->GetApi (kApiVersion);
    if (table == nullptr)
        throw Exception (ORT_FAIL, "ONNX Runtime " + std::string (OrtGetApiBase()->GetVersionString())
                                       + " does not offer C API version " + std::to_string (kApiVersion));
    return *table;
}

// Takes ownership of the status: null means success, anything else is released here and becomes an
// Exception.
void check (OrtStatus* status)
{
    if (status == nullptr)
        return;
    const auto& ort = api();
    const int code = ort.GetErrorCode (status);
    // Copied before the release below, because the message belongs to the status.
    std::string message = ort.GetErrorMessage (status);
    ort.ReleaseStatus (status);
    throw Exception (code, message);
}

// One deleter type serves each kind of handle by overload. The operators can be noexcept although
// api() may throw: a handle to release came from the table, so the table was found.
struct Release
{
    void operator() (OrtSessionOptions* p) const noexcept { api().ReleaseSessionOptions (p); }
    void operator() (OrtTypeInfo* p) const noexcept { api().ReleaseTypeInfo (p); }
    void operator() (OrtTensorTypeAndShapeInfo* p) const noexcept { api().ReleaseTensorTypeAndShapeInfo (p); }
    void operator() (OrtMemoryInfo* p) const noexcept { api().ReleaseMemoryInfo (p); }
    void operator() (OrtValue* p) const noexcept { api().ReleaseValue (p); }
};

template <typename T>
using Owned = std::unique_ptr<T, Release>;

// The environment is a plain pointer on purpose: it is released by shutdown(),
// never by a static destructor, whose order against the runtime's own
// teardown at exit is not ours to choose.
struct Environment
{
    // Guards both fields below.
    std::mutex lock;
    OrtEnv* env = nullptr;
    int liveSessions = 0;
};

Environment& environment()
{
    static Environment shared;
    return shared;
}

// Counts the caller as a session user, creating the environment first when
// there is none.
OrtEnv* acquireEnvironment()
{
    auto& e = environment();
    // Held across the creation too, so two threads making their first sessions cannot both create
    // an environment.
    std::lock_guard<std::mutex> hold (e.lock);
    if (e.env == nullptr)
    {
        OrtEnv* made = nullptr;
        check (createEnv (api(), ORT_LOGGING_LEVEL_FATAL, "kobu", &made));
        // Stored only after check() passed. A failed creation throws with env still null and the
        // count unchanged, so the next caller tries again.
        e.env = made;
    }
    ++e.liveSessions;
    return e.env;
}

// Undoes one successful acquireEnvironment(). At zero the environment still stays up, ready for
// the next session, until shutdown() is called.
void releaseEnvironmentUse()
{
    auto& e = environment();
    std::lock_guard<std::mutex> hold (e.lock);
    --e.liveSessions;
}

// Multiplies the dimensions: {2, 3} goes 1, 2, 6. An empty shape is a scalar and gives 1; a zero
// dimension gives 0.
std::size_t elementCount (const std::vector<std::int64_t>& shape)
{
    std::size_t count = 1;
    for (const auto d : shape)
    {
        if (d < 0)
            throw Exception (ORT_INVALID_ARGUMENT, "a tensor shape holds a negative dimension");
        // Dividing keeps the test itself from overflowing, and the sizeof factor leaves room for
        // the byte count in floatTensorOver(). With a 64-bit size_t, {2^31, 2^31} fails at the
        // second dimension: the limit is 2^31 - 1 and count is already 2^31. Zero is left out
        // because it cannot be a divisor.
        if (d != 0 && count > std::numeric_limits<std::size_t>::max() / sizeof (float) / static_cast<std::size_t> (d))
            throw Exception (ORT_INVALID_ARGUMENT, "a tensor shape is too large");
        count *= static_cast<std::size_t> (d);
    }
    return count;
}

Owned<OrtMemoryInfo> cpuMemory()
{
    OrtMemoryInfo* info = nullptr;
    check (api().CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeDefault, &info));
    return Owned<OrtMemoryInfo> (info);
}

// Wraps the caller's buffer without a copy, so data must stay valid while the value is in use and
// hold the shape's whole element count. Null is accepted only for a shape with no elements.
Owned<OrtValue> floatTensorOver (const OrtMemoryInfo& memory, const float* data, const std::vector<std::int64_t>& shape)
{
    const auto count = elementCount (shape);
    if (data == nullptr && count != 0)
        throw Exception (ORT_INVALID_ARGUMENT, "a tensor has no data");
    OrtValue* value = nullptr;
    // The runtime takes a writable pointer for every tensor but only writes
    // into the ones bound as outputs.
    check (api().CreateTensorWithDataAsOrtValue (&memory, const_cast<float*> (data), count * sizeof (float),
                                                 shape.data(), shape.size(), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT,
                                                 &value));
    return Owned<OrtValue> (value);
}

ElementType elementTypeOf (ONNXTensorElementDataType type)
{
    switch (type)
    {
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED: return ElementType::undefined;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT: return ElementType::float32;
        case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64: return ElementType::int64;
        default: return ElementType::other;
    }
}

// Asks for the count first because the second call fills a buffer the caller must size. In a
// model's description an open dimension comes back as -1, which elementCount() would reject.
std::vector<std::int64_t> dimensionsOf (const OrtTensorTypeAndShapeInfo& info)
{
    std::size_t count = 0;
    check (api().GetDimensionsCount (&info, &count));
    std::vector<std::int64_t> dims (count);
    check (api().GetDimensions (&info, dims.data(), dims.size()));
    return dims;
}

ElementType elementTypeOf (const OrtTensorTypeAndShapeInfo& info)
{
    ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
    check (api().GetTensorElementType (&info, &type));
    return elementTypeOf (type);
}

using TypeInfoCall = OrtStatus* (*) (const OrtSession*, std::size_t, OrtTypeInfo**) noexcept;
using NameCall = OrtStatus* (*) (const OrtSession*, std::size_t, OrtAllocator*, char**) noexcept;
using CountCall = OrtStatus* (*) (const OrtSession*, std::size_t*) noexcept;

// Serves inputs and outputs alike. The three calls must belong to the same side, since they share
// the index i.
std::vector<TensorInfo> describe (const OrtSession* session, CountCall countCall, TypeInfoCall typeCall,
                                  NameCall nameCall)
{
    const auto& ort = api();
    OrtAllocator* allocator = nullptr;
    check (ort.GetAllocatorWithDefaultOptions (&allocator));

    std::size_t count = 0;
    check (countCall (session, &count));
    std::vector<TensorInfo> infos (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        OrtTypeInfo* rawType = nullptr;
        check (typeCall (session, i, &rawType));
        const Owned<OrtTypeInfo> typeInfo (rawType);

        const OrtTensorTypeAndShapeInfo* tensorInfo = nullptr; // borrowed from typeInfo
        check (ort.CastTypeInfoToTensorInfo (typeInfo.get(), &tensorInfo));
        if (tensorInfo != nullptr) // null for sequences and maps, which have no shape
        {
            infos[i].type = elementTypeOf (*tensorInfo);
            infos[i].shape = dimensionsOf (*tensorInfo);
        }
        else
        {
            infos[i].type = ElementType::other;
        }

        char* name = nullptr;
        check (nameCall (session, i, allocator, &name));
        // The runtime allocated the name, so it is copied first and then given back to the same
        // allocator.
        infos[i].name = name;
        check (ort.AllocatorFree (allocator, name));
    }
    return infos;
}

// The pointers borrow from names, which must outlive them and stay unchanged.
std::vector<const char*> namePointers (const std::vector<std::string>& names)
{
    std::vector<const char*> pointers;
    pointers.reserve (names.size());
    for (const auto& n : names)
        pointers.push_back (n.c_str());
    return pointers;
}
} // namespace

Exception::Exception (int code, const std::string& message) : std::runtime_error (message), errorCode (code) {}

std::string versionString() { return OrtGetApiBase()->GetVersionString(); }

// Returns false and changes nothing while a session lives; true means no environment is left, also
// when there was none. The lock covers the release, so a session being made meanwhile waits and
// then creates a fresh one.
bool shutdown()
{
    auto& e = environment();
    std::lock_guard<std::mutex> hold (e.lock);
    if (e.liveSessions > 0)
        return false;
    if (e.env != nullptr)
        api().ReleaseEnv (e.env);
    e.env = nullptr;
    return true;
}

bool environmentAlive()
{
    auto& e = environment();
    std::lock_guard<std::mutex> hold (e.lock);
    return e.env != nullptr;
}

// The options are set first because the runtime reads them when it creates the session. The
// environment is joined last, so a throw from an option call has no count to undo.
Session::Session (const void* modelBytes, std::size_t size, const SessionSettings& settings)
{
    const auto& ort = api();

    OrtSessionOptions* rawOptions = nullptr;
    check (ort.CreateSessionOptions (&rawOptions));
    const Owned<OrtSessionOptions> options (rawOptions);

    // Zero would let the runtime choose a thread count itself; zero and negative settings become 1
    // here.
    check (ort.SetIntraOpNumThreads (options.get(), std::max (1, settings.intraOpThreads)));
    check (ort.SetInterOpNumThreads (options.get(), std::max (1, settings.interOpThreads)));
    // Spinning workers would keep cores busy between runs, and the audio
    // thread needs those cores more than a model run needs its start-up time.
    check (ort.AddSessionConfigEntry (options.get(), "session.intra_op.allow_spinning", "0"));
    check (ort.AddSessionConfigEntry (options.get(), "session.inter_op.allow_spinning", "0"));
    if (settings.graphOptimization >= 0)
        check (ort.SetSessionGraphOptimizationLevel (options.get(), settings.graphOptimization));
    if (settings.disableCpuMemArena)
        check (ort.DisableCpuMemArena (options.get()));
    if (settings.disableMemPattern)
        check (ort.DisableMemPattern (options.get()));
    for (const auto& [key, value] : settings.configEntries)
        check (ort.AddSessionConfigEntry (options.get(), key.c_str(), value.c_str()));
    if (! settings.optimizedModelPath.empty())
        check (ort.SetOptimizedModelFilePath (options.get(), settings.optimizedModelPath.c_str()));

    OrtEnv* env = acquireEnvironment();
    OrtSession* made = nullptr;
    if (auto* status = ort.CreateSessionFromArray (env, modelBytes, size, options.get(), &made))
    {
        // The destructor does not run when a constructor throws, so the use counted above is taken
        // back here. The status is not null in this branch, so check() throws and the assignment
        // below is reached only on success.
        releaseEnvironmentUse();
        check (status);
    }
    session = made;
}

Session::~Session()
{
    // The session goes first. Were the count dropped before, shutdown() on another thread could
    // release the environment under a session still being torn down.
    api().ReleaseSession (session);
    releaseEnvironmentUse();
}

std::vector<TensorInfo> Session::inputs() const
{
    const auto& ort = api();
    return describe (session, ort.SessionGetInputCount, ort.SessionGetInputTypeInfo, ort.SessionGetInputName);
}

std::vector<TensorInfo> Session::outputs() const
{
    const auto& ort = api();
    return describe (session, ort.SessionGetOutputCount, ort.SessionGetOutputTypeInfo, ort.SessionGetOutputName);
}

// Input buffers are read in place during the call; results are copied out, one per requested name
// in the order of outputNames.
std::vector<FloatTensor> Session::run (const std::vector<FloatInput>& inputs,
                                       const std::vector<std::string>& outputNames)
{
    const auto& ort = api();
    const auto memory = cpuMemory();

    std::vector<Owned<OrtValue>> inputValues;
    std::vector<const OrtValue*> inputPointers;
    std::vector<std::string> inputNames;
    for (const auto& in : inputs)
    {
        inputValues.push_back (floatTensorOver (*memory, in.data, in.shape));
        inputPointers.push_back (inputValues.back().get());
        inputNames.push_back (in.name);
    }

    // Null entries ask the runtime to allocate the outputs, whose shapes may not be known before
    // the run.
    std::vector<OrtValue*> rawOutputs (outputNames.size(), nullptr);
    // Built only now that inputNames is complete; pointers taken inside the loop could dangle once
    // the vector grows.
    const auto inNames = namePointers (inputNames);
    const auto outNames = namePointers (outputNames);
    const auto status = ort.Run (session, nullptr, inNames.data(), inputPointers.data(), inputPointers.size(),
                                 outNames.data(), outNames.size(), rawOutputs.data());

    // Take ownership before checking: a failed run may still have made some.
    std::vector<Owned<OrtValue>> outputValues;
    for (auto* v : rawOutputs)
        outputValues.emplace_back (v);
    check (status);

    std::vector<FloatTensor> results (outputValues.size());
    for (std::size_t i = 0; i < outputValues.size(); ++i)
    {
        OrtTensorTypeAndShapeInfo* rawInfo = nullptr;
        check (ort.GetTensorTypeAndShape (outputValues[i].get(), &rawInfo));
        const Owned<OrtTensorTypeAndShapeInfo> info (rawInfo);
        // Must come before the data is read, since the cast to float below would misread another
        // element type.
        if (elementTypeOf (*info) != ElementType::float32)
            throw Exception (ORT_FAIL, "output " + outputNames[i] + " is not a float tensor");

        results[i].shape = dimensionsOf (*info);
        const auto count = elementCount (results[i].shape);
        void* data = nullptr;
        check (ort.GetTensorMutableData (outputValues[i].get(), &data));
        const auto* first = static_cast<const float*> (data);
        // The buffer belongs to the output value, which is released when this function returns,
        // hence the copy.
        results[i].values.assign (first, first + count);
    }
    return results;
}

// Binds the caller's output buffers, so the runtime writes into them and no result is copied. Each
// shape must be the one the model produces, and its buffer must hold that many floats.
void Session::runInto (const std::vector<FloatInput>& inputs, const std::vector<FloatOutput>& outputs)
{
    const auto& ort = api();
    const auto memory = cpuMemory();

    std::vector<Owned<OrtValue>> values;
    std::vector<const OrtValue*> inputPointers;
    std::vector<OrtValue*> outputPointers;
    std::vector<std::string> inputNames, outputNames;
    for (const auto& in : inputs)
    {
        values.push_back (floatTensorOver (*memory, in.data, in.shape));
        inputPointers.push_back (values.back().get());
        inputNames.push_back (in.name);
    }
    for (const auto& out : outputs)
    {
        values.push_back (floatTensorOver (*memory, out.data, out.shape));
        outputPointers.push_back (values.back().get());
        outputNames.push_back (out.name);
    }

    const auto inNames = namePointers (inputNames);
    const auto outNames = namePointers (outputNames);
    check (ort.Run (session, nullptr, inNames.data(), inputPointers.data(), inputPointers.size(), outNames.data(),
                    outNames.size(), outputPointers.data()));
}

// Writes to a temporary beside the target, checks it, then renames it over the target. A failure
// before the rename throws and leaves an existing target as it was.
void saveOrtFormat (const void* modelBytes, std::size_t size, const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path target (path);
    // The suffix goes after the full name: add.ort gives add.ort.partial in the same folder, so
    // the rename stays within one folder.
    fs::path temporary = target;
    temporary += ".partial";

    std::error_code ignored;
    // A leftover from an interrupted save must not pass the marker check below as this call's
    // output.
    fs::remove (temporary, ignored);

    SessionSettings settings;
    settings.configEntries.emplace_back ("session.save_model_format", "ORT");
    settings.optimizedModelPath = temporary.string();
    try
    {
        // Making the session writes the file; the session itself is not needed.
        Session written (modelBytes, size, settings);
    }
    catch (...)
    {
        fs::remove (temporary, ignored);
        throw;
    }

    char head[8] {};
    {
        std::ifstream in (temporary, std::ios::binary);
        in.read (head, sizeof (head));
        // read() sets the fail state when fewer than eight bytes arrive, so a missing or cut-off
        // file is caught along with one in another format.
        if (! in || ! hasOrtFormatMarker (head, sizeof (head)))
        {
            in.close();
            fs::remove (temporary, ignored);
            throw Exception (ORT_FAIL, "the runtime did not write an ORT-format model to " + path);
        }
    }

    std::error_code error;
    fs::rename (temporary, target, error);
    if (error)
    {
        fs::remove (temporary, ignored);
        throw Exception (ORT_FAIL, "cannot move the saved model to " + path + ": " + error.message());
    }
}

// Looks at bytes 4 to 7 only; the first four may hold anything. The size test comes before the
// comparison, so a shorter buffer is not read.
bool hasOrtFormatMarker (const void* bytes, std::size_t size) noexcept
{
    return bytes != nullptr && size >= 8 && std::memcmp (static_cast<const char*> (bytes) + 4, "ORTM", 4) == 0;
}
} // namespace kobu::ort
