// The published note model as the build converts and links it in: its outputs
// against the original graph run by TensorFlow.js, and what the whole note
// path hears through it. A build that had only the stand-in skips these.

#include "kobu/listening/NoteDecoding.h"
#include "kobu/listening/NoteModel.h"
#include "kobu/listening/Ort.h"

#include "SourceRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

// POSIX leaves the declaration of environ to the program, so it is declared here, outside any
// namespace, to name the C library's variable.
extern char** environ;

namespace
{
namespace fs = std::filesystem;
using namespace kobu::harmony;

constexpr float kPi = 3.14159265358979f;
// Sizes of the flattened maps: one row of keys or contour bins for each frame of a window. The
// reference file and the session outputs are both cut by these counts.
constexpr std::size_t kMapValues = kNoteWindowFrames * kNoteKeys;
constexpr std::size_t kContourValues = kNoteWindowFrames * kNoteContourBins;

// A macro, because GTEST_SKIP returns from the function it stands in. Inside a helper function it
// would leave just the helper, and the test body would run on.
#define SKIP_WITHOUT_PUBLISHED_MODEL()                                                                     \
    if (noteModelIsStandIn())                                                                              \
    GTEST_SKIP() << "the build links the note-model stand-in (scripts/setup fetches the published weights)"

// The cases are kept apart because the caller treats them differently: noNode skips the test,
// failed makes it fail.
enum class Reference
{
    made,
    noNode, // node or the fetched TensorFlow.js packages are not there
    failed,
};

// Runs node on the reference script with the fetched TensorFlow.js packages.
// Its chatter on stdout goes nowhere.
Reference runReference (const fs::path& source, const fs::path& out)
{
    const auto script = (source / "engine/listening/reference/note-reference.js").string();
    const auto package = (source / "third_party/basic-pitch").string();
    const auto modules = "NODE_PATH=" + (source / "third_party/tfjs/node_modules").string();
    const auto outText = out.string();
    std::vector<std::string> env;
    // The child gets this process's environment with an inherited NODE_PATH taken out, so that the
    // one added below is the sole entry of that name.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view (*e).substr (0, 10) != "NODE_PATH=")
            env.emplace_back (*e);
    env.push_back (modules);
    // The pointers are taken once env is complete. A later push_back could reallocate it and move
    // the strings, leaving pointers to freed memory.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back (e.data());
    // The spawn call has no length argument; the null pointer ends the list, as it does in argv.
    envp.push_back (nullptr);
    std::string node = "node";
    std::vector<char*> argv { node.data(), const_cast<char*> (script.c_str()), const_cast<char*> (package.c_str()),
        const_cast<char*> (outText.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Descriptor 1 alone is redirected. Standard error is still inherited, so messages of a
    // failing script stay visible in the test output.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp (&pid, "node", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // An error returned here means that no program was started, for example because there is no
    // node on the PATH.
    if (spawned != 0)
        return Reference::noNode;
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR means waiting again.
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 ? Reference::made : Reference::failed;
}

// The reference outputs, made once per build folder (beside the test program:
// the TensorFlow.js run takes seconds) and again when the script or the
// package changes.
Reference makeReference (fs::path& out)
{
    const fs::path source = kobu::test::sourceRoot();
    std::error_code error;
    // The link names the running test program. If it can't be read the path is empty, and the
    // check below reports noNode.
    const auto build = fs::read_symlink ("/proc/self/exe", error).parent_path();
    if (source.empty() || build.empty() || ! fs::exists (source / "third_party/tfjs/node_modules")
        || ! fs::exists (source / "third_party/basic-pitch/model/model.json"))
        return Reference::noNode;
    out = build / "note-reference";
    const auto done = out / "done";
    // When there is no done file this sets error, and fresh is false without comparing times. The
    // test of error has to come first, since the later calls overwrite it.
    const auto made = fs::last_write_time (done, error);
    const bool fresh = ! error
        && made >= fs::last_write_time (source / "engine/listening/reference/note-reference.js", error)
        && made >= fs::last_write_time (source / "third_party/basic-pitch/model/model.json", error);
    if (fresh)
        return Reference::made;
    // The marker goes before the run starts, so a run that breaks off can't leave an old done
    // beside half-written outputs. Afterwards an exit status of 0 is not enough: the run must also
    // have put done back.
    fs::remove (done, error);
    const auto r = runReference (source, out);
    return r == Reference::made && ! fs::exists (done) ? Reference::failed : r;
}

// Reads one reference file: the input window, then the note, onset and contour maps, as raw floats
// without a header. A missing or short file gives an empty vector, which the caller must check
// before taking pointers into it.
std::vector<float> readFloats (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> values (kNoteWindow + 2 * kMapValues + kContourValues);
    in.read (reinterpret_cast<char*> (values.data()), static_cast<std::streamsize> (values.size() * sizeof (float)));
    if (in.gcount() != static_cast<std::streamsize> (values.size() * sizeof (float)))
        values.clear();
    return values;
}

float largestDifference (const float* a, const float* b, std::size_t count)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

TEST (PublishedNoteModel, MatchesTheOriginalGraphOnFixedWindows)
{
    SKIP_WITHOUT_PUBLISHED_MODEL();
    fs::path folder;
    const auto reference = makeReference (folder);
    if (reference == Reference::noNode)
        GTEST_SKIP() << "no reference run (node with the TensorFlow.js packages of scripts/setup is needed)";
    ASSERT_EQ (reference, Reference::made) << "the TensorFlow.js run of the original graph failed";

    // One session serves all three windows.
    kobu::ort::Session session (noteModelData(), noteModelSize());
    for (const char* name : { "silence", "sine", "noise" })
    {
        SCOPED_TRACE (name);
        const auto reference = readFloats (folder / (std::string (name) + ".f32"));
        ASSERT_FALSE (reference.empty());
        const float* window = reference.data();
        const float* note = window + kNoteWindow;
        const float* onset = note + kMapValues;
        const float* contour = onset + kMapValues;

        // The results are read in the order the names are asked for, so :1, :2, :0 lines up with
        // note, onset, contour in the file. Changing the order of the names means changing the
        // comparisons below too.
        const auto out = session.run ({ { "serving_default_input_2:0", window, { 1, std::int64_t (kNoteWindow), 1 } } },
            { "StatefulPartitionedCall:1", "StatefulPartitionedCall:2", "StatefulPartitionedCall:0" });
        // The sizes are asserted before comparing, because largestDifference reads the given count
        // from both pointers without a check.
        ASSERT_EQ (out.size(), 3u);
        ASSERT_EQ (out[0].values.size(), kMapValues);
        ASSERT_EQ (out[1].values.size(), kMapValues);
        ASSERT_EQ (out[2].values.size(), kContourValues);
        EXPECT_LE (largestDifference (out[0].values.data(), note, kMapValues), 1e-4f) << "note map";
        EXPECT_LE (largestDifference (out[1].values.data(), onset, kMapValues), 1e-4f) << "onset map";
        EXPECT_LE (largestDifference (out[2].values.data(), contour, kContourValues), 1e-4f) << "contour";
    }
}

// A piano-like tone from `onset` seconds on: six partials k f of strength
// 1 / k^3, each decaying, the higher ones faster, after an attack of 20 ms.
void addTone (std::vector<float>& audio, double midi, double onset, float level)
{
    // Key 69 is 440 Hz and twelve keys double it, so key 60 comes to about 261.6 Hz.
    const double f = 440.0 * std::pow (2.0, (midi - 69.0) / 12.0);
    const auto first = static_cast<std::size_t> (onset * 44100.0);
    for (std::size_t i = first; i < audio.size(); ++i)
    {
        const double t = double (i - first) / 44100.0;
        double v = 0.0;
        for (int k = 1; k <= 6; ++k)
            v += std::exp (-(1.0 + 0.5 * k) * t) * std::sin (2.0 * kPi * f * k * t) / (k * k * k);
        // Adding to what is there lets several calls build a chord. The ramp starts at zero, which
        // avoids a click at the onset. The partial strengths sum to about 1.19, so three tones at
        // level 0.25 stay below 0.9.
        audio[i] += static_cast<float> (level * std::min (1.0, t / 0.02) * v);
    }
}

Hearing hear (const std::vector<float>& audio)
{
    auto model = makeNoteModel (1);
    // ASSERT macros need a function returning void, so this records the failure with EXPECT and
    // then returns an empty Hearing by hand.
    EXPECT_NE (model, nullptr);
    if (model == nullptr)
        return {};
    const std::atomic<bool> cancel { false };
    return hearWithNoteModel (kobu::SampleData ("tone", "tone.wav", audio, audio, 44100.0f), *model, cancel);
}

TEST (PublishedNoteModel, HearsOnePianoToneAtItsPitchAndOnset)
{
    SKIP_WITHOUT_PUBLISHED_MODEL();
    std::vector<float> audio (44100 * 2);
    addTone (audio, 69, 0.25, 0.4f);
    const auto h = hear (audio);
    // Asserted, not expected, since the next lines index the first note.
    ASSERT_EQ (h.notes.size(), 1u);
    EXPECT_EQ (h.notes[0].pitch, 69);
    EXPECT_NEAR (h.notes[0].start, 0.25, 0.03);
}

TEST (PublishedNoteModel, HearsTheThreeNotesOfATriadAndNothingElse)
{
    SKIP_WITHOUT_PUBLISHED_MODEL();
    std::vector<float> audio (44100 * 2);
    for (const int midi : { 60, 64, 67 })
        addTone (audio, midi, 0.25, 0.25f);
    const auto h = hear (audio);
    // A set, so a pitch heard twice still passes, while an extra pitch, such as an octave made up
    // from the partials, fails.
    std::set<int> pitches;
    std::string heard;
    for (const auto& n : h.notes)
    {
        pitches.insert (n.pitch);
        heard += " " + std::to_string (n.pitch) + "@" + std::to_string (n.start);
    }
    EXPECT_EQ (pitches, (std::set<int> { 60, 64, 67 })) << "heard" << heard;
}

TEST (PublishedNoteModel, HearsNoNoteInSilence)
{
    SKIP_WITHOUT_PUBLISHED_MODEL();
    // A missing model also gives an empty Hearing, but it can't pass for silence here: hear has
    // then already recorded a failure.
    const auto h = hear (std::vector<float> (44100 * 2, 0.0f));
    EXPECT_TRUE (h.notes.empty());
}
} // namespace
