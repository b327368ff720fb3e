#pragma once

// The part of ONNX Runtime's C interface that this program calls, declared here
// because the runtime comes to us as a bare shared library without headers.
//
// The runtime hands out one table of function pointers per API version
// (OrtApiBase::GetApi). The table only ever grows at its end, so a slot keeps
// its position in every later release: we declare the table up to the last slot
// we call, name the slots we call and leave the others as anonymous pointers.
// Each named slot's position is pinned by a static_assert below, and every one
// of them is exercised by the tests in engine/listening/Ort.test.cpp.
//
// Handles are opaque: we only ever pass pointers to them back to the runtime.

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kobu::ort::capi
{
/** The table version we ask for: the one that ONNX Runtime 1.30 introduced. */
constexpr std::uint32_t kApiVersion = 30;

struct OrtEnv;
struct OrtStatus;
struct OrtMemoryInfo;
struct OrtSession;
struct OrtValue;
struct OrtRunOptions;
struct OrtTypeInfo;
struct OrtTensorTypeAndShapeInfo;
struct OrtSessionOptions;
struct OrtAllocator;

/** The least severe message an environment logs; only those we name. */
enum OrtLoggingLevel : int
{
    ORT_LOGGING_LEVEL_VERBOSE = 0,
    ORT_LOGGING_LEVEL_FATAL = 4,
};

enum OrtErrorCode : int
{
    ORT_OK = 0,
    ORT_FAIL = 1,
    ORT_INVALID_ARGUMENT = 2,
    ORT_NO_SUCHFILE = 3,
    ORT_NO_MODEL = 4,
    ORT_ENGINE_ERROR = 5,
    ORT_RUNTIME_EXCEPTION = 6,
    ORT_INVALID_PROTOBUF = 7,
    ORT_MODEL_LOADED = 8,
    ORT_NOT_IMPLEMENTED = 9,
    ORT_INVALID_GRAPH = 10,
    ORT_EP_FAIL = 11,
};

/** Tensor element types, numbered as ONNX numbers them; only those we name. */
enum ONNXTensorElementDataType : int
{
    ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1,
    ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64 = 7,
};

enum OrtAllocatorType : int
{
    OrtInvalidAllocator = -1,
    OrtDeviceAllocator = 0,
    OrtArenaAllocator = 1,
};

enum OrtMemType : int
{
    OrtMemTypeDefault = 0,
};

/** A slot we never call. */
using UnusedSlot = void (*)();

struct OrtApi;

struct OrtApiBase
{
    const OrtApi* (*GetApi) (std::uint32_t version) noexcept;
    const char* (*GetVersionString)() noexcept;
};

// Every call that can fail returns null on success, else a status that the
// caller owns and frees with ReleaseStatus.
struct OrtApi
{
    /* 0 */ UnusedSlot slot0;
    /* 1 */ OrtErrorCode (*GetErrorCode) (const OrtStatus* status) noexcept;
    /* 2 */ const char* (*GetErrorMessage) (const OrtStatus* status) noexcept;
    /* 3 */ OrtStatus* (*CreateEnv) (OrtLoggingLevel level, const char* logId, OrtEnv** out) noexcept;
    /* 4 */ UnusedSlot slots4To7[4];
    /* 8 */ OrtStatus* (*CreateSessionFromArray) (const OrtEnv* env, const void* modelData, std::size_t modelDataLength,
                                                  const OrtSessionOptions* options, OrtSession** out) noexcept;
    /* 9 */ OrtStatus* (*Run) (OrtSession* session, const OrtRunOptions* runOptions, const char* const* inputNames,
                               const OrtValue* const* inputs, std::size_t inputCount, const char* const* outputNames,
                               std::size_t outputCount, OrtValue** outputs) noexcept;
    /* 10 */ OrtStatus* (*CreateSessionOptions) (OrtSessionOptions** out) noexcept;
    /* 11 */ OrtStatus* (*SetOptimizedModelFilePath) (OrtSessionOptions* options, const char* path) noexcept;
    /* 12 */ UnusedSlot slots12To16[5];
    /* 17 */ OrtStatus* (*DisableMemPattern) (OrtSessionOptions* options) noexcept;
    /* 18 */ UnusedSlot slot18;
    /* 19 */ OrtStatus* (*DisableCpuMemArena) (OrtSessionOptions* options) noexcept;
    /* 20 */ UnusedSlot slots20To22[3];
    /* 23 */ OrtStatus* (*SetSessionGraphOptimizationLevel) (OrtSessionOptions* options, int level) noexcept;
    /* 24 */ OrtStatus* (*SetIntraOpNumThreads) (OrtSessionOptions* options, int threads) noexcept;
    /* 25 */ OrtStatus* (*SetInterOpNumThreads) (OrtSessionOptions* options, int threads) noexcept;
    /* 26 */ UnusedSlot slots26To29[4];
    /* 30 */ OrtStatus* (*SessionGetInputCount) (const OrtSession* session, std::size_t* out) noexcept;
    /* 31 */ OrtStatus* (*SessionGetOutputCount) (const OrtSession* session, std::size_t* out) noexcept;
    /* 32 */ UnusedSlot slot32;
    /* 33 */ OrtStatus* (*SessionGetInputTypeInfo) (const OrtSession* session, std::size_t index,
                                                    OrtTypeInfo** out) noexcept;
    /* 34 */ OrtStatus* (*SessionGetOutputTypeInfo) (const OrtSession* session, std::size_t index,
                                                     OrtTypeInfo** out) noexcept;
    /* 35 */ UnusedSlot slot35;
    /* 36 */ OrtStatus* (*SessionGetInputName) (const OrtSession* session, std::size_t index, OrtAllocator* allocator,
                                                char** out) noexcept;
    /* 37 */ OrtStatus* (*SessionGetOutputName) (const OrtSession* session, std::size_t index,
                                                 OrtAllocator* allocator, char** out) noexcept;
    /* 38 */ UnusedSlot slots38To48[11];
    /* 49 */ OrtStatus* (*CreateTensorWithDataAsOrtValue) (const OrtMemoryInfo* info, void* data, std::size_t dataBytes,
                                                           const std::int64_t* shape, std::size_t shapeLength,
                                                           ONNXTensorElementDataType type, OrtValue** out) noexcept;
    /* 50 */ UnusedSlot slot50;
    /* 51 */ OrtStatus* (*GetTensorMutableData) (OrtValue* value, void** out) noexcept;
    /* 52 */ UnusedSlot slots52To54[3];
    /* 55 */ OrtStatus* (*CastTypeInfoToTensorInfo) (const OrtTypeInfo* typeInfo,
                                                     const OrtTensorTypeAndShapeInfo** out) noexcept;
    /* 56 */ UnusedSlot slots56To59[4];
    /* 60 */ OrtStatus* (*GetTensorElementType) (const OrtTensorTypeAndShapeInfo* info,
                                                 ONNXTensorElementDataType* out) noexcept;
    /* 61 */ OrtStatus* (*GetDimensionsCount) (const OrtTensorTypeAndShapeInfo* info, std::size_t* out) noexcept;
    /* 62 */ OrtStatus* (*GetDimensions) (const OrtTensorTypeAndShapeInfo* info, std::int64_t* dims,
                                          std::size_t dimsLength) noexcept;
    /* 63 */ UnusedSlot slots63To64[2];
    /* 65 */ OrtStatus* (*GetTensorTypeAndShape) (const OrtValue* value, OrtTensorTypeAndShapeInfo** out) noexcept;
    /* 66 */ UnusedSlot slots66To68[3];
    /* 69 */ OrtStatus* (*CreateCpuMemoryInfo) (OrtAllocatorType type, OrtMemType memType,
                                                OrtMemoryInfo** out) noexcept;
    /* 70 */ UnusedSlot slots70To75[6];
    /* 76 */ OrtStatus* (*AllocatorFree) (OrtAllocator* allocator, void* p) noexcept;
    /* 77 */ UnusedSlot slot77;
    /* 78 */ OrtStatus* (*GetAllocatorWithDefaultOptions) (OrtAllocator** out) noexcept;
    /* 79 */ UnusedSlot slots79To91[13];
    /* 92 */ void (*ReleaseEnv) (OrtEnv* env) noexcept;
    /* 93 */ void (*ReleaseStatus) (OrtStatus* status) noexcept;
    /* 94 */ void (*ReleaseMemoryInfo) (OrtMemoryInfo* info) noexcept;
    /* 95 */ void (*ReleaseSession) (OrtSession* session) noexcept;
    /* 96 */ void (*ReleaseValue) (OrtValue* value) noexcept;
    /* 97 */ UnusedSlot slot97;
    /* 98 */ void (*ReleaseTypeInfo) (OrtTypeInfo* info) noexcept;
    /* 99 */ void (*ReleaseTensorTypeAndShapeInfo) (OrtTensorTypeAndShapeInfo* info) noexcept;
    /* 100 */ void (*ReleaseSessionOptions) (OrtSessionOptions* options) noexcept;
    /* 101 */ UnusedSlot slots101To129[29];
    /* 130 */ OrtStatus* (*AddSessionConfigEntry) (OrtSessionOptions* options, const char* key,
                                                   const char* value) noexcept;
};

#define KOBU_ORT_SLOT(member, index) \
    static_assert (offsetof (OrtApi, member) == (index) * sizeof (void*), #member " must sit in slot " #index)
KOBU_ORT_SLOT (GetErrorCode, 1);
KOBU_ORT_SLOT (GetErrorMessage, 2);
KOBU_ORT_SLOT (CreateEnv, 3);
KOBU_ORT_SLOT (CreateSessionFromArray, 8);
KOBU_ORT_SLOT (Run, 9);
KOBU_ORT_SLOT (CreateSessionOptions, 10);
KOBU_ORT_SLOT (SetOptimizedModelFilePath, 11);
KOBU_ORT_SLOT (DisableMemPattern, 17);
KOBU_ORT_SLOT (DisableCpuMemArena, 19);
KOBU_ORT_SLOT (SetSessionGraphOptimizationLevel, 23);
KOBU_ORT_SLOT (SetIntraOpNumThreads, 24);
KOBU_ORT_SLOT (SetInterOpNumThreads, 25);
KOBU_ORT_SLOT (SessionGetInputCount, 30);
KOBU_ORT_SLOT (SessionGetOutputCount, 31);
KOBU_ORT_SLOT (SessionGetInputTypeInfo, 33);
KOBU_ORT_SLOT (SessionGetOutputTypeInfo, 34);
KOBU_ORT_SLOT (SessionGetInputName, 36);
KOBU_ORT_SLOT (SessionGetOutputName, 37);
KOBU_ORT_SLOT (CreateTensorWithDataAsOrtValue, 49);
KOBU_ORT_SLOT (GetTensorMutableData, 51);
KOBU_ORT_SLOT (CastTypeInfoToTensorInfo, 55);
KOBU_ORT_SLOT (GetTensorElementType, 60);
KOBU_ORT_SLOT (GetDimensionsCount, 61);
KOBU_ORT_SLOT (GetDimensions, 62);
KOBU_ORT_SLOT (GetTensorTypeAndShape, 65);
KOBU_ORT_SLOT (CreateCpuMemoryInfo, 69);
KOBU_ORT_SLOT (AllocatorFree, 76);
KOBU_ORT_SLOT (GetAllocatorWithDefaultOptions, 78);
KOBU_ORT_SLOT (ReleaseEnv, 92);
KOBU_ORT_SLOT (ReleaseStatus, 93);
KOBU_ORT_SLOT (ReleaseMemoryInfo, 94);
KOBU_ORT_SLOT (ReleaseSession, 95);
KOBU_ORT_SLOT (ReleaseValue, 96);
KOBU_ORT_SLOT (ReleaseTypeInfo, 98);
KOBU_ORT_SLOT (ReleaseTensorTypeAndShapeInfo, 99);
KOBU_ORT_SLOT (ReleaseSessionOptions, 100);
KOBU_ORT_SLOT (AddSessionConfigEntry, 130);
#undef KOBU_ORT_SLOT

/** The runtime's one exported entry point. */
extern "C" const OrtApiBase* OrtGetApiBase() noexcept;

/** api.CreateEnv. The runtime keeps one small allocation of every
    environment past the end of the process, released or not: only what this
    call allocates is kept from the leak checker, so a session or a value the
    runtime is never given back is still reported. */
inline OrtStatus* createEnv (const OrtApi& api, OrtLoggingLevel level, const char* logId, OrtEnv** out) noexcept
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
    OrtStatus* status = api.CreateEnv (level, logId, out);
    __lsan_enable();
    return status;
#else
    return api.CreateEnv (level, logId, out);
#endif
}
} // namespace kobu::ort::capi
