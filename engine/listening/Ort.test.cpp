/*
 * Checks the wrapper against the real runtime, with small models built in memory and results
 * simple enough to work out by hand. Where the wrapper's own results cannot prove a point, the
 * tests look from outside: at the runtime's log on stderr, the process's thread count, heap growth
 * and the files left on disk. Several tests also call the C API directly and then release those
 * handles themselves. The environment is shared by the whole process, so the tests that replace it
 * begin by shutting it down and need each session gone before they do so again.
 */
#include "kobu/listening/Ort.h"
#include "kobu/listening/OrtApi.h"

#include "HeapInUse.h"
#include "OnnxModelWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{
namespace fs = std::filesystem;
namespace ort = kobu::ort;
namespace capi = kobu::ort::capi;
using kobu::test::heapGrowth;
using kobu::test::OnnxGraph;
using ::testing::HasSubstr;

// Built once and kept for the process, so pointers into the bytes stay valid for a session made
// from them. The model adds a and b, three floats each, into sum.
const std::vector<std::uint8_t>& addModel()
{
    static const auto bytes = kobu::test::addModelBytes();
    return bytes;
}

ort::SessionSettings threads (int intra, int inter = 1)
{
    ort::SessionSettings settings;
    settings.intraOpThreads = intra;
    settings.interOpThreads = inter;
    return settings;
}

// Reaches the runtime past the wrapper; handles and statuses obtained through it are not owned by
// anything and must be released by hand.
const capi::OrtApi& rawApi() { return *capi::OrtGetApiBase()->GetApi (capi::kApiVersion); }

// Each test runs in a process of its own with a private home folder.
fs::path scratch (const std::string& name) { return fs::path (std::getenv ("KOBU_TEST_HOME")) / name; }

// A missing file gives an empty string, not an error, so callers have to check the content.
std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

// Linux lists one directory per thread there. Names that start with a dot are the folder's own
// entries and add 0; if the folder cannot be opened the result is 0.
int threadCount()
{
    int n = 0;
    if (DIR* d = opendir ("/proc/self/task"))
    {
        while (const dirent* e = readdir (d))
            n += e->d_name[0] != '.';
        closedir (d);
    }
    return n;
}

// "name type [dims]" for each tensor, so that whole lists compare at once.
std::vector<std::string> described (const std::vector<ort::TensorInfo>& tensors)
{
    std::vector<std::string> lines;
    for (const auto& t : tensors)
    {
        std::string line = t.name;
        line += t.type == ort::ElementType::float32 ? " float [" : t.type == ort::ElementType::int64 ? " int64 [" : " other [";
        for (std::size_t i = 0; i < t.shape.size(); ++i)
            line += (i > 0 ? "," : "") + std::to_string (t.shape[i]);
        lines.push_back (line + "]");
    }
    return lines;
}

// Other tests here match the runtime's exact messages and log text, so a change of library version
// should also show up under this name.
TEST (OrtRuntime, IsVersionOneThirtyAndOffersTableThirty)
{
    EXPECT_EQ (ort::versionString(), "1.30.0");
    EXPECT_NE (capi::OrtGetApiBase()->GetApi (capi::kApiVersion), nullptr);
}

TEST (OrtSession, RunsModelBytesHeldInMemory)
{
    // The three values of b are added to each row of a, so the 4 that starts the second row
    // becomes 104.
    const auto broadcast = OnnxGraph()
                               .input ("a", { 2, 3 })
                               .input ("b", { 3 })
                               .node ("Add", { "a", "b" }, { "sum" })
                               .output ("sum", { 2, 3 })
                               .modelBytes();
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> model;
        std::vector<float> a;
        std::vector<std::int64_t> aShape;
        std::vector<float> b;
        std::vector<float> sum;
        std::vector<std::int64_t> sumShape;
    };
    // The fractions are powers of two or sums of them, which floats hold exactly, so plain
    // equality works: 0.5 + 0.25 is 0.75.
    const Case cases[] {
        { "three plus three", addModel(), { 1, -2, 0.5f }, { 3 }, { 10, 20, 0.25f }, { 11, 18, 0.75f }, { 3 } },
        { "rows plus one row", broadcast, { 1, 2, 3, 4, 5, 6 }, { 2, 3 }, { 100, 200, 300 },
          { 101, 202, 303, 104, 205, 306 }, { 2, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ort::Session session (c.model.data(), c.model.size(), threads (2));
        EXPECT_TRUE (ort::environmentAlive());

        auto out = session.run ({ { "a", c.a.data(), c.aShape }, { "b", c.b.data(), { 3 } } }, { "sum" });
        ASSERT_EQ (out.size(), 1u);
        EXPECT_EQ (out[0].shape, c.sumShape);
        EXPECT_EQ (out[0].values, c.sum);

        // A second run on the same session sees the new inputs, not the old result.
        std::vector<float> zeros (c.b.size(), 0.0f);
        out = session.run ({ { "a", c.a.data(), c.aShape }, { "b", zeros.data(), { 3 } } }, { "sum" });
        EXPECT_EQ (out[0].values, c.a);
    }
}

TEST (OrtSession, RunIntoWritesStraightIntoCallerBuffers)
{
    ort::Session session (addModel().data(), addModel().size());
    const float a[3] { 1, 2, 3 }, b[3] { 0.5f, 0.25f, -8 };
    // The outputs start at -1, which is none of the expected sums, so an element left unwritten
    // would show.
    float sum[4] { -1, -1, -1, 42 }; // one guard value after the output
    session.runInto ({ { "a", a, { 3 } }, { "b", b, { 3 } } }, { { "sum", sum, { 3 } } });
    EXPECT_THAT (sum, ::testing::ElementsAre (1.5f, 2.25f, -5, 42));
}

TEST (OrtSession, DescribesInputsAndOutputsWithTypesAndShapes)
{
    // An open length, a second input of another shape, and an int64 output.
    const auto model = OnnxGraph()
                           .input ("audio", { 1, -1 })
                           .input ("gain", { 1 })
                           .node ("Mul", { "audio", "gain" }, { "louder" })
                           .node ("Shape", { "audio" }, { "size" })
                           .output ("louder", { 1, -1 })
                           .output ("size", { 2 }, OnnxGraph::Type::int64)
                           .modelBytes();
    ort::Session session (model.data(), model.size());

    // Open dimensions are reported as -1. Shape yields one number per dimension of audio, hence
    // the length 2 of size.
    EXPECT_EQ (described (session.inputs()), (std::vector<std::string> { "audio float [1,-1]", "gain float [1]" }));
    EXPECT_EQ (described (session.outputs()),
               (std::vector<std::string> { "louder float [1,-1]", "size int64 [2]" }));

    // The open length takes whatever the run gives it.
    const float audio[5] { 1, 2, 3, 4, 5 }, gain[1] { -2 };
    // Only louder is requested: run() throws for an output that is not float, and size is int64.
    const auto out = session.run ({ { "audio", audio, { 1, 5 } }, { "gain", gain, { 1 } } }, { "louder" });
    EXPECT_EQ (out[0].shape, (std::vector<std::int64_t> { 1, 5 }));
    EXPECT_EQ (out[0].values, (std::vector<float> { -2, -4, -6, -8, -10 }));
}

TEST (OrtErrors, EveryFailureIsAnExceptionWithTheRuntimesMessage)
{
    const auto shapeModel = OnnxGraph()
                                .input ("a", { 3 })
                                .node ("Shape", { "a" }, { "size" })
                                .output ("size", { 1 }, OnnxGraph::Type::int64)
                                .modelBytes();
    ort::Session add (addModel().data(), addModel().size());
    ort::Session shape (shapeModel.data(), shapeModel.size());
    const float v[3] { 1, 2, 3 };
    const char garbage[] = "certainly not a model";

    struct Case
    {
        const char* what;
        std::function<void()> call;
        int code;
        const char* message;
    };
    // The last two rows are thrown by the wrapper itself: the type test after a successful run,
    // and elementCount() before the runtime sees the shape. In the wrong-shape row the shape is
    // shorter than the buffer, so nothing past v could be read.
    const Case cases[] {
        { "garbage bytes", [&] { ort::Session s (garbage, sizeof (garbage)); }, capi::ORT_INVALID_PROTOBUF,
          "protobuf parsing failed" },
        { "no bytes", [&] { ort::Session s (addModel().data(), 0); }, capi::ORT_INVALID_ARGUMENT, "No graph" },
        { "wrong input name", [&] { add.run ({ { "x", v, { 3 } }, { "b", v, { 3 } } }, { "sum" }); },
          capi::ORT_INVALID_ARGUMENT, "Invalid input name: x" },
        { "wrong output name", [&] { add.run ({ { "a", v, { 3 } }, { "b", v, { 3 } } }, { "total" }); },
          capi::ORT_INVALID_ARGUMENT, "Invalid output name: total" },
        { "wrong input shape", [&] { add.run ({ { "a", v, { 2 } }, { "b", v, { 3 } } }, { "sum" }); },
          capi::ORT_INVALID_ARGUMENT, "invalid dimensions for input: a" },
        { "missing input", [&] { add.run ({ { "a", v, { 3 } } }, { "sum" }); }, capi::ORT_FAIL, "Missing Input: b" },
        { "output not float", [&] { shape.run ({ { "a", v, { 3 } } }, { "size" }); }, capi::ORT_FAIL,
          "output size is not a float tensor" },
        { "negative dimension", [&] { add.run ({ { "a", v, { -3 } }, { "b", v, { 3 } } }, { "sum" }); },
          capi::ORT_INVALID_ARGUMENT, "negative dimension" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        try
        {
            c.call();
            // Reached only when the call returned normally. An exception of another type is not
            // caught below and fails the test as well.
            ADD_FAILURE() << "no exception";
        }
        catch (const ort::Exception& e)
        {
            EXPECT_EQ (e.code(), c.code);
            EXPECT_THAT (e.what(), HasSubstr (c.message));
        }
    }

    // A failed run leaves the session usable.
    EXPECT_EQ (add.run ({ { "a", v, { 3 } }, { "b", v, { 3 } } }, { "sum" })[0].values,
               (std::vector<float> { 2, 4, 6 }));
}

// With an environment of our own that logs everything, the runtime prints the
// options each session was made with: the settings must arrive there intact.
// This also proves that shutdown releases the environment: were the quiet one
// still alive, the runtime would hand it back instead of making the loud one.
TEST (OrtSettings, ReachTheRuntimeAsGiven)
{
    ASSERT_TRUE (ort::shutdown());
    capi::OrtEnv* loud = nullptr;
    // The runtime keeps one environment per process and counts its users, so the wrapper's own
    // createEnv call below gets this loud one back, although it asks for fatal messages only.
    ASSERT_EQ (capi::createEnv (rawApi(), capi::ORT_LOGGING_LEVEL_VERBOSE, "kobu-test", &loud), nullptr);

    struct Case
    {
        // The logged fields are what the runtime must report. In the second row 0 and -4 threads
        // both become 1, and level -1 makes no call, so the runtime's default level shows.
        int intra, inter, loggedIntra, loggedInter, graph;
        const char* loggedGraph;
    };
    // The runtime's own graph level, all of it, is its fourth.
    const Case cases[] { { 3, 2, 3, 2, 1, "graph_optimization_level:1 " },
                         { 0, -4, 1, 1, -1, "graph_optimization_level:4 " } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.intra) + " and " + std::to_string (c.inter) + " threads");
        auto settings = threads (c.intra, c.inter);
        settings.configEntries = { { "kobu.test.entry", "on" } };
        settings.optimizedModelPath = scratch ("optimised.onnx").string();
        settings.graphOptimization = c.graph;

        ::testing::internal::CaptureStderr();
        {
            ort::Session session (addModel().data(), addModel().size(), settings);
        }
        const auto log = ::testing::internal::GetCapturedStderr();

        // The space after the number matters: without it an expected pool of 3 would also match
        // 30.
        EXPECT_THAT (log, HasSubstr ("intra_op_param:OrtThreadPoolParams { thread_pool_size: "
                                     + std::to_string (c.loggedIntra) + " "));
        EXPECT_THAT (log, HasSubstr ("inter_op_param:OrtThreadPoolParams { thread_pool_size: "
                                     + std::to_string (c.loggedInter) + " "));
        EXPECT_THAT (log, HasSubstr ("session.intra_op.allow_spinning: 0"));
        EXPECT_THAT (log, HasSubstr ("session.inter_op.allow_spinning: 0"));
        EXPECT_THAT (log, HasSubstr ("kobu.test.entry: on"));
        EXPECT_THAT (log, HasSubstr (c.loggedGraph));
        EXPECT_THAT (log, HasSubstr ("optimized_model_filepath:\"" + settings.optimizedModelPath + "\""));
        // Creating the session is what writes this file; no run is needed.
        EXPECT_TRUE (fs::is_regular_file (settings.optimizedModelPath));
    }

    // The wrapper gives up its use of the environment first, then the test returns its own handle.
    // A true result also shows that no session was left counted.
    EXPECT_TRUE (ort::shutdown());
    rawApi().ReleaseEnv (loud);
}

TEST (OrtSettings, TheMemoryOptionsReachTheRuntimeOnlyWhenAskedAndChangeNoResult)
{
    ASSERT_TRUE (ort::shutdown());
    capi::OrtEnv* loud = nullptr;
    ASSERT_EQ (capi::createEnv (rawApi(), capi::ORT_LOGGING_LEVEL_VERBOSE, "kobu-test", &loud), nullptr);

    struct Case
    {
        // True switches the feature off, so the expected log value is the inverse: arena true must
        // print enable_cpu_mem_arena:0.
        bool arena, pattern;
    };
    // All four combinations are tried, so a setting that acted on the other option would be caught
    // by the mixed rows.
    for (const auto c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
    {
        SCOPED_TRACE (std::string (c.arena ? "no arena" : "arena") + (c.pattern ? ", no pattern" : ", pattern"));
        auto settings = threads (1);
        settings.disableCpuMemArena = c.arena;
        settings.disableMemPattern = c.pattern;
        std::vector<float> sum;
        ::testing::internal::CaptureStderr();
        {
            ort::Session session (addModel().data(), addModel().size(), settings);
            const float a[3] { 1, 2, 3 }, b[3] { 4, 5, 6 };
            sum = session.run ({ { "a", a, { 3 } }, { "b", b, { 3 } } }, { "sum" })[0].values;
        }
        const auto log = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT (log, HasSubstr (std::string ("enable_cpu_mem_arena:") + (c.arena ? "0" : "1")));
        EXPECT_THAT (log, HasSubstr (std::string ("enable_mem_pattern:") + (c.pattern ? "0" : "1")));
        EXPECT_EQ (sum, (std::vector<float> { 5, 7, 9 }));
    }

    EXPECT_TRUE (ort::shutdown());
    rawApi().ReleaseEnv (loud);
}

TEST (OrtEnvironment, ShutdownWaitsForTheLastSession)
{
    const float v[3] { 1, 2, 3 };
    {
        ort::Session session (addModel().data(), addModel().size());
        EXPECT_TRUE (ort::environmentAlive());
        // A refusal must leave the environment in place; the run that follows shows the session
        // still works.
        EXPECT_FALSE (ort::shutdown()) << "a live session still uses the environment";
        EXPECT_TRUE (ort::environmentAlive());
        EXPECT_EQ (session.run ({ { "a", v, { 3 } }, { "b", v, { 3 } } }, { "sum" })[0].values.size(), 3u);
    }
    EXPECT_TRUE (ort::shutdown());
    EXPECT_FALSE (ort::environmentAlive());
    EXPECT_TRUE (ort::shutdown()) << "a second shutdown has nothing left to do";

    // A session after shutdown brings up a new environment.
    ort::Session again (addModel().data(), addModel().size());
    EXPECT_TRUE (ort::environmentAlive());
    EXPECT_EQ (again.run ({ { "a", v, { 3 } }, { "b", v, { 3 } } }, { "sum" })[0].values,
               (std::vector<float> { 2, 4, 6 }));

}

TEST (OrtEnvironment, AFailedSessionDoesNotKeepShutdownWaiting)
{
    const char garbage[] = "garbage";
    // No destructor runs for a session whose constructor threw, so the constructor has to take
    // back its own count; otherwise shutdown() would return false below.
    EXPECT_THROW (ort::Session (garbage, sizeof (garbage)), ort::Exception);
    EXPECT_TRUE (ort::shutdown());
    EXPECT_FALSE (ort::environmentAlive());
}

// The thread count once it has stopped changing: threads of the runtime
// start and end a little after the calls that ask for them, and later on a
// loaded machine.
int settledThreadCount (int expected)
{
    int n = threadCount();
    // Polls at most 200 times, 10 ms apart, for about two seconds. It stops at the first match and
    // otherwise returns the last count, so a failing comparison prints the real number.
    for (int tries = 0; tries < 200 && n != expected; ++tries)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        n = threadCount();
    }
    return n;
}

TEST (OrtResources, ASessionTakesItsWorkerThreadsAlong)
{
    ort::Session first (addModel().data(), addModel().size()); // brings up the environment
    // No target count is known yet, so a fixed pause lets the threads settle before the baseline
    // is taken. The first session lives to the end of the test, which keeps its threads in both
    // counts.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const int before = threadCount();
    {
        ort::Session session (addModel().data(), addModel().size(), threads (4));
        // The calling thread is one of the four.
        EXPECT_EQ (settledThreadCount (before + 3), before + 3);
    }
    EXPECT_EQ (settledThreadCount (before), before);
}

TEST (OrtResources, RepeatedCallsHoldNoMemory)
{
    // Each leaked handle would cost at least tens of bytes per repetition.
    constexpr std::size_t kSlack = 4096;
    // Made outside the measured calls, so what a session allocates for its own life does not count
    // as growth.
    ort::Session session (addModel().data(), addModel().size());
    const float v[3] { 1, 2, 3 };
    float sum[3] {};

    EXPECT_LT (heapGrowth ([&] { session.run ({ { "a", v, { 3 } }, { "b", v, { 3 } } }, { "sum" }); }), kSlack);
    EXPECT_LT (heapGrowth ([&] { session.runInto ({ { "a", v, { 3 } }, { "b", v, { 3 } } }, { { "sum", sum, { 3 } } }); }),
               kSlack);
    // Each description receives type infos and names that the runtime allocated, so a forgotten
    // release would add up here.
    EXPECT_LT (heapGrowth ([&] {
                   session.inputs();
                   session.outputs();
               }),
               kSlack);

    // The failures of a session's own calls are cheap to provoke and make no
    // other allocations, so they show that statuses are given back.
    const auto& api = rawApi();
    capi::OrtEnv* env = nullptr;
    capi::OrtSessionOptions* options = nullptr;
    capi::OrtSession* raw = nullptr;
    ASSERT_EQ (capi::createEnv (api, capi::ORT_LOGGING_LEVEL_FATAL, "kobu-test", &env), nullptr);
    ASSERT_EQ (api.CreateSessionOptions (&options), nullptr);
    ASSERT_EQ (api.CreateSessionFromArray (env, addModel().data(), addModel().size(), options, &raw), nullptr);
    api.ReleaseSessionOptions (options);
    EXPECT_LT (heapGrowth ([&] {
                   capi::OrtTypeInfo* info = nullptr;
                   // The model has two inputs, so index 99 fails. The call then hands out a status
                   // and no type info, which leaves just the status to release.
                   auto* status = api.SessionGetInputTypeInfo (raw, 99, &info);
                   EXPECT_NE (status, nullptr);
                   api.ReleaseStatus (status);
               }),
               kSlack);
    // Session before environment, the same order the wrapper keeps between its destructor and
    // shutdown().
    api.ReleaseSession (raw);
    api.ReleaseEnv (env);

    EXPECT_LT (heapGrowth ([&] {
                   capi::OrtSessionOptions* o = nullptr;
                   api.CreateSessionOptions (&o);
                   // The value is too long for a string's usual inline buffer, so an entry that
                   // outlived its options would show as heap growth.
                   api.AddSessionConfigEntry (o, "kobu.test.entry", "a value long enough to be seen");
                   api.ReleaseSessionOptions (o);
               }),
               kSlack);
}

TEST (OrtFormat, SavedModelCarriesTheMarkerAndRunsAgain)
{
    const auto path = scratch ("add.ort");
    ort::saveOrtFormat (addModel().data(), addModel().size(), path.string());

    const auto bytes = readFile (path);
    EXPECT_TRUE (ort::hasOrtFormatMarker (bytes.data(), bytes.size()));
    // The source bytes are plain ONNX, which shows that the marker comes from the save and not
    // from the input.
    EXPECT_FALSE (ort::hasOrtFormatMarker (addModel().data(), addModel().size()));
    EXPECT_FALSE (fs::exists (path.string() + ".partial"));

    // Loaded the way large models are: the runtime reads the bytes in place.
    ort::SessionSettings inPlace;
    // With these entries the session goes on using the caller's bytes, so they must outlive it.
    // Here bytes is declared before the session and is therefore destroyed after it.
    inPlace.configEntries = { { "session.use_ort_model_bytes_directly", "1" },
                              { "session.use_ort_model_bytes_for_initializers", "1" } };
    ort::Session session (bytes.data(), bytes.size(), inPlace);
    const float a[3] { 1, 2, 3 }, b[3] { 4, 5, 6 };
    EXPECT_EQ (session.run ({ { "a", a, { 3 } }, { "b", b, { 3 } } }, { "sum" })[0].values,
               (std::vector<float> { 5, 7, 9 }));
}

TEST (OrtFormat, TheSaveFormatEntryAloneDecidesTheFormat)
{
    // The file name ends in neither .ort nor .onnx, so only the entry can choose.
    const std::pair<const char*, bool> cases[] { { "ORT", true }, { "ONNX", false } };
    // The binding ort hides the namespace alias of that name, yet ort::SessionSettings still
    // compiles, because a name before :: is looked up among namespaces, types and templates only.
    for (const auto& [format, ort] : cases)
    {
        SCOPED_TRACE (format);
        const auto path = scratch (std::string ("add-") + format + ".model");
        ort::SessionSettings settings;
        settings.configEntries = { { "session.save_model_format", format } };
        settings.optimizedModelPath = path.string();
        // Made directly and not through saveOrtFormat(), which sets the format entry itself and
        // rejects a file without the marker.
        ort::Session session (addModel().data(), addModel().size(), settings);

        const auto bytes = readFile (path);
        // readFile() gives an empty string for a missing file, and the ONNX row expects no marker,
        // so without this check that row would pass with no file written.
        EXPECT_FALSE (bytes.empty());
        EXPECT_EQ (ort::hasOrtFormatMarker (bytes.data(), bytes.size()), ort);
    }
}

TEST (OrtFormat, AFailedSaveLeavesNothingBehind)
{
    const auto path = scratch ("broken.ort");
    const char garbage[] = "certainly not a model";
    // Fails while the session is being created; saveOrtFormat() then removes the temporary and
    // rethrows before it gets to the rename.
    EXPECT_THROW (ort::saveOrtFormat (garbage, sizeof (garbage), path.string()), ort::Exception);
    EXPECT_FALSE (fs::exists (path));
    EXPECT_FALSE (fs::exists (path.string() + ".partial"));

    // The parent folder does not exist, so the temporary cannot be written, and the caller must
    // hear of it as an Exception.
    EXPECT_THROW (ort::saveOrtFormat (addModel().data(), addModel().size(), scratch ("no/such/folder/add.ort").string()),
                  ort::Exception);
}

TEST (OrtFormat, MarkerSitsInBytesFourToSeven)
{
    // The lengths are given because the strings hold zero bytes; built from the literal alone, the
    // first would stop after one byte. The rows cover the exact minimum of 8 bytes, trailing data,
    // one byte too few, the marker at the front, and lower case.
    const std::pair<std::string, bool> cases[] {
        { std::string ("\x10\0\0\0ORTM", 8), true },
        { std::string ("\x10\0\0\0ORTM\0\0\0\0more", 16), true },
        { std::string ("\x10\0\0\0ORT", 7), false },
        { std::string ("ORTM\0\0\0\0", 8), false },
        { std::string ("\x10\0\0\0ortm", 8), false },
        { std::string(), false },
    };
    for (const auto& [bytes, marked] : cases)
        EXPECT_EQ (ort::hasOrtFormatMarker (bytes.data(), bytes.size()), marked) << bytes.size() << " bytes";
    // The size alone would pass here, so only the null test keeps the comparison from reading
    // through the pointer.
    EXPECT_FALSE (ort::hasOrtFormatMarker (nullptr, 8));
}
} // namespace
