// The share job: the package folder it cleans and fills, the level of each
// player's loops, the files as other programs read them, the ringing tails,
// every failure's sentence, and what reaches the message thread and when.

#include "render/ShareJob.h"

#include "common/UiTestKit.h"
#include "master/Mp3ReadBack.h"

#include "kobu/Diagnostics.h"
#include "kobu/PlayerState.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>

#include <unistd.h>

namespace
{
using kobu::share::SectionPlan;
using kobu::ui::ShareJob;
using kobu::test::runTool;

/** A stand-in render per player: frames, bars and the peak, or a refusal. */
struct Stub
{
    int frames = 96000;
    double bars = 4.0;
    float peak = 0.5f;
    std::string error;
};

kobu::OfflineRender stubPass (const Stub& s)
{
    kobu::OfflineRender r;
    if (! s.error.empty())
    {
        r.error = s.error;
        return r;
    }
    r.left.resize ((size_t) s.frames);
    r.right.resize ((size_t) s.frames);
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        r.left[i] = s.peak * (i % 2 == 0 ? 1.0f : -0.5f);
        r.right[i] = -r.left[i] * 0.5f;
    }
    r.peak = s.peak;
    r.bars = s.bars;
    r.ok = true;
    return r;
}

/** One section per name, player p a one-bar SYNTH roll in every one. */
std::vector<SectionPlan> sectionsFor (std::vector<std::string> names, std::vector<int> players)
{
    std::vector<SectionPlan> out;
    for (size_t i = 0; i < names.size(); ++i)
    {
        SectionPlan s;
        s.column = (int) i;
        s.name = names[i];
        s.session.bpm = 120.0;
        s.session.players.resize (kobu::SceneCell::kStrips);
        for (int p : players)
        {
            auto& pl = s.session.players[(size_t) p];
            pl.mode = kobu::ModeSynth;
            pl.seqLengthBarsX100 = 100;
            pl.notes = { { 0.0, 1.0, 0, 0.8f }, { 2.0, 1.0, 3, 0.8f } };
            pl.synth.params[2] = (float) i / 10.0f; // a loop of its own in every section
            pl.volume = 0.8f;
            s.plays[(size_t) p] = true;
        }
        out.push_back (std::move (s));
    }
    return out;
}

class ShareJobTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        packageFolder = folder.getChildFile ("Kobu Studio SHARE");
    }

    /** A job over the plan whose renders come from the stubs by player. */
    std::unique_ptr<ShareJob> makeJob (const kobu::share::Plan& plan, std::shared_ptr<ShareJob::Package> earlier = {})
    {
        ShareJob::Request request;
        request.plan = plan;
        request.texts.title = "Night Drive";
        request.folder = packageFolder;
        auto job = std::make_unique<ShareJob> (std::move (request), std::move (earlier), nullptr);
        job->renderOffline = [this] (const kobu::SessionData& session, int player, std::shared_ptr<const kobu::SampleData>,
                                 const kobu::OfflineRenderOptions& options, std::shared_ptr<const kobu::KitSet>)
        {
            EXPECT_TRUE (options.isolate);
            EXPECT_EQ (options.sampleRate, 48000.0);
            ++renders;
            if (onRender)
                onRender (session, player, options);
            const auto it = stubs.find (player);
            return stubPass (it != stubs.end() ? it->second : Stub {});
        };
        job->onProgress = [this] (ShareJob::Progress p) { progress.push_back (p); };
        job->onDone = [this] (ShareJob::Result r)
        {
            results.push_back (r);
        };
        return job;
    }

    /** Starts the job and runs the message loop until its result arrived. */
    ShareJob::Result runJob (ShareJob& job)
    {
        job.startThread();
        EXPECT_TRUE (kobu::test::dispatchUntil ([this] { return ! results.empty(); }));
        return results.empty() ? ShareJob::Result {} : results.back();
    }

    juce::File packageFolder;
    std::map<int, Stub> stubs;
    std::function<void (const kobu::SessionData&, int, const kobu::OfflineRenderOptions&)> onRender;
    std::atomic<int> renders { 0 };
    bool refuseLonger = false;
    std::vector<ShareJob::Progress> progress;
    std::vector<ShareJob::Result> results;
};

TEST_F (ShareJobTest, TheFolderKeepsOnlyWhatIsNotAPackageFileAndOneThatCannotBeMadeStopsTheShare)
{
    ASSERT_TRUE (packageFolder.createDirectory().wasOk());
    for (const char* name : { "p1-c0.wav", "p2-s1.mid", "notes.txt", "p1-c0.wav.bak" })
        ASSERT_TRUE (packageFolder.getChildFile (name).replaceWithText ("old"));
    auto plan = kobu::share::collectClips (sectionsFor ({ "Verse" }, { 0 }), {});
    plan.midis.clear();
    auto job = makeJob (plan);
    const auto result = runJob (*job);
    EXPECT_EQ (result.status, 1) << result.text;
    for (const char* gone : { "p1-c0.wav", "p2-s1.mid" })
        EXPECT_FALSE (packageFolder.getChildFile (gone).exists()) << gone;
    for (const char* kept : { "notes.txt", "p1-c0.wav.bak", "p0-c0.wav", "manifest.json" })
        EXPECT_TRUE (packageFolder.getChildFile (kept).existsAsFile()) << kept;

    results.clear();
    const auto blocker = folder.getChildFile ("a file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    packageFolder = blocker.getChildFile ("share");
    auto refused = makeJob (plan);
    const auto r = runJob (*refused);
    EXPECT_EQ (r.status, 5);
    EXPECT_EQ (r.text, "Could not make a folder for the files, so nothing was sent.");
    EXPECT_EQ (renders.load(), 1) << "the second job rendered nothing";
}

TEST_F (ShareJobTest, LoudPlayersAreBroughtDownAndTheFilesReadBackAsWritten)
{
    stubs[0] = { 96000, 4.0, 1.782f, {} };
    stubs[1] = { 48000, 2.0, 0.5f, {} };
    auto plan = kobu::share::collectClips (sectionsFor ({ "Verse", "Drop" }, { 0, 1 }), {});
    ASSERT_EQ (plan.clips.size(), 4u);
    auto job = makeJob (plan);
    const auto result = runJob (*job);
    ASSERT_EQ (result.status, 1) << result.text;
    ASSERT_NE (result.package, nullptr);
    const auto& rendered = result.package->plan;
    EXPECT_FLOAT_EQ (rendered.scale[0], 0.5f);
    EXPECT_FLOAT_EQ (rendered.scale[1], 1.0f);
    EXPECT_EQ (rendered.clips[0].frames, 96000.0);
    EXPECT_EQ (rendered.clips[0].bars, 4.0);

    const auto manifest = packageFolder.getChildFile ("manifest.json");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (manifest.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString().toStdString(), kobu::library::withCrLf (result.package->manifest));
    EXPECT_EQ (result.package->manifest, kobu::share::manifestJson (rendered, job->request.texts));
    EXPECT_NE (result.package->manifest.find ("\"gain\": 1.6,"), std::string::npos) << "0.8 / 0.5";
    EXPECT_NE (result.package->manifest.find ("\"gain\": 0.8,"), std::string::npos) << "the quiet one keeps its volume";
    EXPECT_NE ((unsigned char) bytes[0], 0xEF) << "no byte-order mark";

    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("share: p0-c0.wav 96000 frames, 4.000 bars, peak 0.891 (rendered 1.782, trim 0.5000), "
                               "384104 bytes"))
        << log;

    ASSERT_EQ (result.package->files.size(), 4u + 4u);
    for (const auto& f : result.package->files)
    {
        EXPECT_NE (f.name, "manifest.json");
        EXPECT_EQ (f.bytes, f.file.getSize()) << f.name;
    }
    for (const auto& clip : rendered.clips)
    {
        const auto path = packageFolder.getChildFile (clip.file).getFullPathName();
        EXPECT_EQ (runTool ({ "soxi", "-c", path }).trim(), "2") << path;
        EXPECT_EQ (runTool ({ "soxi", "-r", path }).trim(), "48000") << path;
        EXPECT_EQ (runTool ({ "soxi", "-b", path }).trim(), "16") << path;
        EXPECT_EQ (runTool ({ "soxi", "-s", path }).trim(), juce::String ((int) clip.frames)) << path;
    }
    // The loud loop as sox reads it: the levelled render within the writer's
    // 16-bit rounding (it scales by 32767, sox reads back by 32768).
    const auto decoded = kobu::test::decodeMp3 (packageFolder.getChildFile ("p0-c0.wav"));
    const auto left = kobu::test::channelOf (decoded.samples, 2, 0);
    ASSERT_EQ (left.size(), 96000u);
    for (size_t i : { (size_t) 0, (size_t) 1, (size_t) 5000, (size_t) 95999 })
        EXPECT_NEAR (left[i], 0.891f * (i % 2 == 0 ? 1.0f : -0.5f), 2.0f / 32768.0f) << i;

    for (const auto& midi : rendered.midis)
    {
        const auto csv = runTool ({ "midicsv", packageFolder.getChildFile (midi.file).getFullPathName() });
        const auto label = kobu::share::playerLabel (rendered.sections[(size_t) midi.section].session.players[(size_t) midi.player]);
        EXPECT_TRUE (csv.contains ("Title_t, \"" + juce::String (label) + "\"")) << csv;
        EXPECT_TRUE (csv.contains ("Note_on_c")) << csv;
    }
}

TEST_F (ShareJobTest, TailsExtendTheRollAndAddTheRingAtTheLoopsEnd)
{
    const struct
    {
        int length;
        double end;
        int want;
    } lengths[] = { { 400, 18.0, 500 }, { 400, 28.5, 800 }, { 0, 6.0, 200 }, { 400, 0.0, 500 }, { -5, 1.0, 200 } };
    for (const auto& c : lengths)
        EXPECT_EQ (kobu::ui::extendedSequenceLength (c.length, c.end), c.want) << c.length << " " << c.end;

    // Section 1 carries the ring of section 0: its longer render (twice the
    // loop) rings at 0.75 after the loop's end.
    auto sections = sectionsFor ({ "A", "B" }, { 4 });
    sections[0].session.players[4].notes = { { 0.0, 1.0, 0, 0.8f }, { 3.0, 2.0, 0, 0.8f } };
    auto plan = kobu::share::collectClips (sections, {});
    ASSERT_EQ (plan.clips.size(), 2u);
    plan.clips[1].tailFrom = 0;
    stubs[4] = { 1000, 1.0, 0.25f, {} };
    onRender = [this] (const kobu::SessionData& session, int p, const kobu::OfflineRenderOptions&)
    {
        const int length = session.players[(size_t) p].seqLengthBarsX100;
        stubs[4] = length == 200 ? Stub { 2000, 2.0, 0.75f, {} } : Stub { 1000, 1.0, 0.25f, {} };
        if (length == 200 && refuseLonger)
            stubs[4].error = "that loop has no length";
    };
    auto job = makeJob (plan);
    auto result = runJob (*job);
    ASSERT_EQ (result.status, 1) << result.text;
    EXPECT_EQ (renders.load(), 3);
    const auto log = kobu::readDiagnostics();
    EXPECT_TRUE (log.contains ("share: p4-c1.wav takes the tail of section 0: 2000 frames rendered, 2 notes, the ring "
                               "peaks 0.750"))
        << log;
    // 0.25 + 0.75 at the first frame of the loop, -0.125 - 0.375 at the second.
    auto decoded = kobu::test::decodeMp3 (packageFolder.getChildFile ("p4-c1.wav"));
    auto left = kobu::test::channelOf (decoded.samples, 2, 0);
    ASSERT_EQ (left.size(), 1000u);
    EXPECT_NEAR (left[0], 0.891f, 2.0f / 32768.0f) << "the ring raised the peak to 1: levelled";
    EXPECT_LT (result.package->plan.scale[4], 1.0f);

    results.clear();
    refuseLonger = true;
    auto refused = makeJob (plan);
    result = runJob (*refused);
    ASSERT_EQ (result.status, 1) << result.text;
    EXPECT_TRUE (kobu::readDiagnostics().contains (
        "share: p4-c1.wav takes the tail of section 0: the extended render failed (that loop has no length)"));
    decoded = kobu::test::decodeMp3 (packageFolder.getChildFile ("p4-c1.wav"));
    left = kobu::test::channelOf (decoded.samples, 2, 0);
    ASSERT_EQ (left.size(), 1000u);
    EXPECT_NEAR (left[0], 0.25f, 2.0f / 32768.0f) << "written without its tail";
}

TEST_F (ShareJobTest, EveryFailureNamesItsFileOrPlayerAndLeavesNoPartialFile)
{
    auto plan = kobu::share::collectClips (sectionsFor ({ "Intro", "Verse" }, { 2 }), {});
    stubs[2] = {};
    onRender = [this] (const kobu::SessionData& session, int p, const kobu::OfflineRenderOptions&)
    {
        if (session.players[(size_t) p].synth.params[2] > 0.05f) // the second section
            stubs[2].error = "the player is empty";
    };
    auto job = makeJob (plan);
    auto result = runJob (*job);
    EXPECT_EQ (result.status, 5);
    EXPECT_EQ (result.text, "Could not play player 3 in Verse: the player is empty. Nothing was sent.");
    EXPECT_NE (result.package, nullptr) << "a failure keeps what was rendered";

    // MIDI notes all outside the loop.
    onRender = nullptr;
    stubs[2] = {};
    results.clear();
    auto outside = kobu::share::collectClips (sectionsFor ({ "Intro" }, { 2 }), {});
    outside.sections[0].session.players[2].notes = { { 9.0, 1.0, 0, 0.8f } };
    result = runJob (*makeJob (outside));
    EXPECT_EQ (result.status, 5);
    EXPECT_EQ (result.text, "Could not write p2-s0.mid (no notes inside the loop), so nothing was sent.");

    // An empty render, then a stream that fails part-way.
    results.clear();
    auto single = kobu::share::collectClips (sectionsFor ({ "Intro" }, { 2 }), {});
    stubs[2] = { 0, 1.0, 0.5f, {} };
    result = runJob (*makeJob (single));
    EXPECT_EQ (result.text, "Could not write p2-c0.wav (nothing to write), so nothing was sent.");

    results.clear();
    stubs[2] = {};
    auto failing = makeJob (single);
    failing->openStream = [] (const juce::File& temporary) -> std::unique_ptr<juce::OutputStream>
    {
        struct Failing : juce::FileOutputStream
        {
            using juce::FileOutputStream::FileOutputStream;
            bool write (const void* d, size_t n) override
            {
                if (getPosition() > 4000)
                    return false;
                return juce::FileOutputStream::write (d, n);
            }
        };
        return std::make_unique<Failing> (temporary);
    };
    result = runJob (*failing);
    EXPECT_EQ (result.status, 5);
    EXPECT_EQ (result.text, "Could not write p2-c0.wav (could not write p2-c0.wav), so nothing was sent.");
    EXPECT_EQ (packageFolder.findChildFiles (juce::File::findFiles, false, "*.wav").size(), 0);
    EXPECT_EQ (packageFolder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*").size(),
        0)
        << "nothing left behind";
    EXPECT_EQ (packageFolder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file";
}

TEST_F (ShareJobTest, ALinkPlantedInThePackageFolderIsNotFollowed)
{
    ASSERT_TRUE (packageFolder.createDirectory().wasOk());
    const auto target = folder.getChildFile ("precious.txt");
    ASSERT_TRUE (target.replaceWithText ("keep me"));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(),
                   packageFolder.getChildFile ("p0-c0.wav").getFullPathName().toRawUTF8()),
        0);
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(),
                   packageFolder.getChildFile ("manifest.json").getFullPathName().toRawUTF8()),
        0);
    auto plan = kobu::share::collectClips (sectionsFor ({ "Intro" }, { 0 }), {});
    const auto result = runJob (*makeJob (plan));
    EXPECT_EQ (result.status, 1) << result.text;
    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_FALSE (packageFolder.getChildFile ("p0-c0.wav").isSymbolicLink());
    EXPECT_FALSE (packageFolder.getChildFile ("manifest.json").isSymbolicLink());
    EXPECT_EQ (runTool ({ "soxi", "-c", packageFolder.getChildFile ("p0-c0.wav").getFullPathName() }).trim(), "2");
}

TEST_F (ShareJobTest, ProgressCountsTheLoopsAndAStopEndsTheShareWithNoPackage)
{
    auto plan = kobu::share::collectClips (sectionsFor ({ "A", "B", "C", "D", "E" }, { 0 }), {});
    ASSERT_EQ (plan.clips.size(), 5u);
    auto job = makeJob (plan);
    auto result = runJob (*job);
    ASSERT_EQ (result.status, 1);
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return progress.size() >= 6; }));
    ASSERT_EQ (progress.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (progress[(size_t) i].stage, ShareJob::stageRendering);
        EXPECT_EQ (progress[(size_t) i].done, i);
        EXPECT_EQ (progress[(size_t) i].total, 5);
    }

    // A job given that package renders nothing and posts no RENDERING progress.
    const auto package = result.package;
    progress.clear();
    results.clear();
    renders = 0;
    auto again = makeJob (plan, package);
    result = runJob (*again);
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.package, package);
    EXPECT_EQ (renders.load(), 0);
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_TRUE (progress.empty());

    // Stopped during the third of five loops.
    progress.clear();
    results.clear();
    renders = 0;
    auto stopped = makeJob (plan);
    std::atomic<bool> inThird { false }, release { false };
    onRender = [&] (const kobu::SessionData&, int, const kobu::OfflineRenderOptions&)
    {
        if (renders.load() == 3)
        {
            inThird = true;
            while (! release.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    };
    stopped->startThread();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return inThird.load(); }));
    stopped->cancel();
    release = true;
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return ! results.empty(); }));
    EXPECT_EQ (results.back().status, 2);
    EXPECT_EQ (results.back().package, nullptr);
    EXPECT_EQ (renders.load(), 3);
}

TEST_F (ShareJobTest, DestroyingTheJobCutsItsPostsAndEndsARenderAtOnce)
{
    auto plan = kobu::share::collectClips (sectionsFor ({ "A" }, { 0 }), {});
    {
        auto job = makeJob (plan);
        job->startThread();
        job->waitForThreadToExit (10000); // the result is queued, not yet delivered
        job.reset();
    }
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_TRUE (results.empty()) << "onDone never runs once the job is gone";
    EXPECT_TRUE (progress.empty());

    std::atomic<bool> started { false }, endedByItsStop { false };
    auto job = makeJob (plan);
    onRender = [&] (const kobu::SessionData&, int, const kobu::OfflineRenderOptions& options)
    {
        started = true;
        while (options.stop == nullptr || ! options.stop->load()) // a render that ends only by its stop flag
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        endedByItsStop = true;
    };
    job->startThread();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return started.load(); }));
    job.reset();
    EXPECT_TRUE (endedByItsStop.load()) << "the render was stopped, not its thread killed";
    for (int i = 0; i < 10; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_TRUE (results.empty());
}
} // namespace
