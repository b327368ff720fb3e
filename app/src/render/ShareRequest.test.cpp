// What SHARE hands the share job: the samples found by exact path, the kit
// pads only where a player is a KIT, the texts, the render key that decides
// whether an earlier package goes up again, that reuse against a loopback
// server, and the package folder that is the user's own.

#include "render/ShareRequest.h"

#include "common/AiJson.h"
#include "common/UiTestKit.h"
#include "look/Theme.h"
#include "project/UpdateCheck.h"

#include "LoopbackHttpServer.h"
#include "kobu/Diagnostics.h"
#include "kobu/PlayerState.h"
#include "kobu/PrivateFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using kobu::share::LoadedSamples;
using kobu::share::SectionPlan;
using kobu::ui::ShareJob;

std::shared_ptr<const kobu::SampleData> sampleAt (const std::string& path)
{
    std::vector<float> channel (96000, 0.25f);
    return std::make_shared<const kobu::SampleData> ("s", path, channel, channel, 48000.0f);
}

/** The program's samples: "/lib/a.wav" in the scene cache, strip 3 loaded
    from "/lib/b.wav". */
struct Loaded
{
    std::map<std::string, std::shared_ptr<const kobu::SampleData>> scene { { "/lib/a.wav", sampleAt ("/lib/a.wav") } };
    std::array<std::shared_ptr<const kobu::SampleData>, kobu::SceneCell::kStrips> strips {};
    std::array<juce::String, kobu::SceneCell::kStrips> paths {};
    Loaded()
    {
        strips[3] = sampleAt ("/lib/b.wav");
        paths[3] = "/lib/b.wav";
    }
    LoadedSamples view() const { return { scene, strips, paths }; }
};

/** A section whose players are LOOP players of these paths (a kit where the
    path is "kit"). */
SectionPlan section (int column, std::map<int, std::string> players)
{
    SectionPlan s;
    s.column = column;
    s.name = "S" + std::to_string (column);
    s.session.bpm = 124.0;
    s.session.players.resize (kobu::SceneCell::kStrips);
    for (const auto& [p, path] : players)
    {
        auto& pl = s.session.players[(size_t) p];
        if (path == "kit")
        {
            pl.mode = kobu::ModeKit;
            pl.kit.paths[0] = "/lib/kick.wav";
            pl.notes = { { 0.0, 0.5, 0, 0.9f } };
        }
        else
        {
            pl.mode = kobu::ModeLoop;
            pl.samplePath = path;
        }
        pl.loopLengthBarsX100 = 100;
        pl.seqLengthBarsX100 = 100;
        s.plays[(size_t) p] = true;
    }
    return s;
}

TEST (ShareRequest, ASampleIsFoundInTheSceneCacheThenOnItsPlayersStripByExactPath)
{
    const Loaded loaded;
    struct Case
    {
        const char* path;
        int player;
        const char* found; ///< the path of the sample found, or null
    };
    const Case cases[] = {
        { "", 3, nullptr },
        { "/lib/a.wav", 7, "/lib/a.wav" },
        { "/lib/b.wav", 3, "/lib/b.wav" },
        { "/lib/b.wav", 4, nullptr },  // another player's strip
        { "/lib/B.wav", 3, nullptr },  // letter case
        { "/lib/b.wav/", 3, nullptr }, // a trailing slash
        { "/lib/A.wav", 3, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto sample = kobu::share::findShareSample (c.path, c.player, loaded.view());
        if (c.found == nullptr)
        {
            EXPECT_EQ (sample, nullptr) << c.path << " for " << c.player;
        }
        else
        {
            ASSERT_NE (sample, nullptr) << c.path;
            EXPECT_EQ (sample->path, c.found);
        }
    }

    // What is not found is missing for the planner.
    std::vector<SectionPlan> sections { section (0, { { 3, "/lib/B.wav" }, { 5, "/lib/a.wav" } }) };
    const auto plan = kobu::share::collectClips (sections, kobu::share::shareSampleLookup (sections, loaded.view()));
    ASSERT_EQ (plan.missing.size(), 1u);
    EXPECT_EQ (plan.missing[0].player, 3);
    ASSERT_EQ (plan.clips.size(), 1u);
    EXPECT_EQ (plan.clips[0].player, 5);
}

TEST (ShareRequest, EveryLoopGetsItsSampleAndOnlyAKitPlayersLoopsGetTheKit)
{
    const Loaded loaded;
    std::vector<SectionPlan> sections { section (0, { { 3, "/lib/b.wav" }, { 9, "kit" } }),
                                        section (1, { { 3, "/lib/a.wav" }, { 9, "/lib/a.wav" } }) };
    auto plan = kobu::share::collectClips (sections, kobu::share::shareSampleLookup (sections, loaded.view()));
    ASSERT_EQ (plan.clips.size(), 4u) << "each player sounds anew in each section";
    std::vector<std::string> kitsAsked;
    const auto kitSet = std::make_shared<const kobu::KitSet>();
    const auto request = kobu::share::makeShareRequest (
        plan, juce::File ("/work/package"), "  Night Drive \t", "\n Kobu  ", loaded.view(),
        [&] (const kobu::SessionData::Player::Kit& kit)
        {
            kitsAsked.push_back (kit.paths[0]);
            return kitSet;
        });

    ASSERT_EQ (request.clipSamples.size(), plan.clips.size());
    ASSERT_EQ (request.clipKits.size(), plan.clips.size());
    for (size_t i = 0; i < plan.clips.size(); ++i)
    {
        const auto& clip = plan.clips[i];
        SCOPED_TRACE (clip.file);
        const bool kit = clip.player == 9 && clip.section == 0;
        EXPECT_EQ (request.clipKits[i] != nullptr, kit);
        if (kit)
        {
            EXPECT_EQ (request.clipSamples[i], nullptr);
        }
        else
        {
            ASSERT_NE (request.clipSamples[i], nullptr);
            const auto& path = plan.sections[(size_t) clip.section].session.players[(size_t) clip.player].samplePath;
            EXPECT_EQ (request.clipSamples[i]->path, path);
        }
    }
    EXPECT_EQ (kitsAsked, (std::vector<std::string> { "/lib/kick.wav" }));
    EXPECT_EQ (request.plan.clips.size(), plan.clips.size());
    EXPECT_EQ (request.folder.getFullPathName(), "/work/package");
    EXPECT_EQ (request.texts.title, "Night Drive");
    EXPECT_EQ (request.texts.artist, "Kobu");
    EXPECT_EQ (request.texts.key, kobu::share::keyText (plan.sections[0].session));
    EXPECT_FALSE (request.texts.key.empty());
}

TEST (ShareRequest, TheTextsTakeThePublishedColoursWhateverTheThemeAndNoKeyWithoutSections)
{
    EXPECT_EQ (kobu::share::shareColourText (0xFFC07AF2), "#c07af2");
    EXPECT_EQ (kobu::share::shareColourText (0x00000001), "#000001");
    const std::array<const char*, 8> table { "#8b7cff", "#a97bff", "#c07af2", "#d579dc",
                                             "#e878c2", "#f478a4", "#ff8a8f", "#ff9e7a" };
    for (const bool light : { false, true })
    {
        theme::applyPalette (light ? theme::lightPalette() : theme::darkPalette());
        const auto texts = kobu::share::shareTexts ({}, "T", "A");
        for (size_t p = 0; p < texts.colours.size(); ++p)
            EXPECT_EQ (texts.colours[p], table[p % 8]) << "player " << p << (light ? " in LIGHT" : "");
        EXPECT_EQ (texts.colours[9], "#a97bff");
        EXPECT_EQ (texts.colours[23], "#ff9e7a");
        EXPECT_TRUE (texts.key.empty());
    }
    theme::applyPalette (theme::darkPalette());
}

TEST (ShareRequest, TheRenderKeyChangesWithWhatShapesTheFilesAndNothingElse)
{
    kobu::share::Plan plan;
    plan.tempo = 124.0;
    plan.sections = { SectionPlan {}, SectionPlan {} };
    plan.sections[0].row = 2;
    plan.sections[0].column = 0;
    plan.sections[0].bars = 8;
    plan.sections[1].row = 2;
    plan.sections[1].column = 1;
    plan.sections[1].bars = 4;
    plan.clipOf.resize (2);
    for (auto& row : plan.clipOf)
        row.fill (-1);
    plan.clipOf[0][0] = 0;
    plan.clipOf[1][0] = 1;
    plan.clips.resize (2);
    plan.clips[0].file = "p0-c0.wav";
    plan.clips[0].key = 18446744073709551615ull;
    plan.clips[1].file = "p0-c1.wav";
    plan.clips[1].key = 7;
    plan.midis.push_back ({ 0, 0, "p0-s0.mid", 3 });

    std::string rest;
    for (int p = 1; p < 24; ++p)
        rest += ",-1";
    EXPECT_EQ (kobu::share::shareRenderKey (plan, kobu::share::Song, -1),
               "0:-1|124.000000|2.0:8,0" + rest + "|2.1:4,1" + rest
                   + "|p0-c0.wav=18446744073709551615|p0-c1.wav=7|p0-s0.mid");

    const auto base = kobu::share::shareRenderKey (plan, kobu::share::Row, 2);
    EXPECT_EQ (kobu::share::shareRenderKey (plan, kobu::share::Row, 2), base);
    struct Change
    {
        const char* what;
        std::function<void (kobu::share::Plan&)> change;
        bool newKey;
    };
    const Change changes[] = {
        { "tempo", [] (auto& p) { p.tempo = 124.0000004; }, false }, // below the sixth decimal
        { "tempo", [] (auto& p) { p.tempo = 125.0; }, true },
        { "a section's bars", [] (auto& p) { p.sections[1].bars = 8; }, true },
        { "a loop assignment", [] (auto& p) { p.clipOf[1][5] = 0; }, true },
        { "a loop's render key", [] (auto& p) { p.clips[1].key = 8; }, true },
        { "a MIDI file added", [] (auto& p) { p.midis.push_back ({ 0, 1, "p0-s1.mid", 1 }); }, true },
        { "a MIDI file removed", [] (auto& p) { p.midis.clear(); }, true },
        { "a section's name", [] (auto& p) { p.sections[0].name = "Intro"; }, false },
        { "a section's key", [] (auto& p) { p.sections[0].session.root = 5; }, false },
        { "the missing list", [] (auto& p) { p.missing.push_back ({ 0, 4 }); }, false },
    };
    for (const auto& c : changes)
    {
        auto changed = plan;
        c.change (changed);
        EXPECT_EQ (kobu::share::shareRenderKey (changed, kobu::share::Row, 2) != base, c.newKey) << c.what;
    }
    EXPECT_NE (kobu::share::shareRenderKey (plan, kobu::share::Column, 2), base);
    EXPECT_NE (kobu::share::shareRenderKey (plan, kobu::share::Row, 3), base);
}

/** A package rendered into a private folder: two files and a manifest. */
class ShareReuseTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        makeKept ("package");
    }

    /** The kept package, written into a folder of that name. */
    void makeKept (const char* name)
    {
        kept = std::make_shared<ShareJob::Package>();
        kept->folder = folder.getChildFile (name);
        ASSERT_TRUE (kobu::makePrivateFolder (kept->folder));
        kept->plan.sections = { section (0, { { 3, "/lib/b.wav" } }) };
        kept->plan.tempo = 124.0;
        for (const char* file : { "p3-c0.wav", "p3-s0.mid" })
        {
            const auto f = kept->folder.getChildFile (file);
            ASSERT_TRUE (f.replaceWithText (std::string (100, 'w')));
            kept->files.push_back ({ file, f, 100 });
        }
        texts = {};
        texts.title = "Old Title";
        kept->manifest = kobu::share::manifestJson (kept->plan, texts);
        texts.title = "New Title";
        texts.artist = "New Artist";
    }

    std::shared_ptr<ShareJob::Package> kept;
    kobu::share::ShareTexts texts;
};

TEST_F (ShareReuseTest, AKeptPackageGoesUpAgainOnlyWithTheSameKeyAndEveryFileAsItWasWritten)
{
    const auto canary = folder.getChildFile ("canary");
    ASSERT_TRUE (canary.replaceWithText (std::string (100, 'c')));
    struct Case
    {
        const char* what;
        std::function<void()> change;
        std::string keptKey;
    };
    const Case cases[] = {
        { "another key", [] {}, "other" },
        { "the folder deleted", [this] { kept->folder.deleteRecursively(); }, "k" },
        { "a file deleted", [this] { kept->files[1].file.deleteFile(); }, "k" },
        { "a file grown", [this] { kept->files[0].file.appendText ("x"); }, "k" },
        { "a file cut", [this] { kept->files[0].file.replaceWithText ("x"); }, "k" },
        { "a link of the same size", [&]
          {
              kept->files[0].file.deleteFile();
              ::symlink (canary.getFullPathName().toRawUTF8(), kept->files[0].file.getFullPathName().toRawUTF8());
          }, "k" },
        { "the folder a link", [&]
          {
              const auto real = folder.getChildFile ("real");
              kept->folder.moveFileTo (real);
              ::symlink (real.getFullPathName().toRawUTF8(), kept->folder.getFullPathName().toRawUTF8());
          }, "k" },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        makeKept (("package " + std::to_string (n++)).c_str());
        c.change();
        const auto before = kept->manifest;
        EXPECT_EQ (kobu::share::reusePackage (kept, c.keptKey, "k", texts), nullptr) << c.what;
        EXPECT_EQ (kept->manifest, before) << c.what;
    }
    EXPECT_EQ (kobu::share::reusePackage (nullptr, "k", "k", texts), nullptr);
    EXPECT_EQ (canary.loadFileAsString(), juce::String (std::string (100, 'c')));
    EXPECT_FALSE (kobu::readDiagnostics().contains ("share: reusing"));
}

TEST_F (ShareReuseTest, AReusedPackageIsSentWithTheNewTextsAndNothingRendered)
{
    const auto reused = kobu::share::reusePackage (kept, "k", "k", texts);
    ASSERT_EQ (reused, kept);
    EXPECT_TRUE (kept->manifest.find ("New Title") != std::string::npos);
    const auto onDisk = kept->folder.getChildFile ("manifest.json").loadFileAsString();
    EXPECT_TRUE (onDisk.contains ("New Title"));
    EXPECT_TRUE (onDisk.contains ("\r\n"));
    EXPECT_FALSE (onDisk.replace ("\r\n", "").contains ("\n"));
    EXPECT_TRUE (kobu::readDiagnostics().contains ("share: reusing the render in " + kept->folder.getFullPathName()));

    std::string begin;
    kobu::test::LoopbackHttpServer server ([&] (const kobu::test::HttpRequest& r) -> kobu::test::HttpReply
    {
        if (r.method == "PUT")
            return { 200, {}, "{}" };
        if (r.body.find ("\"begin\"") != std::string::npos)
        {
            begin = r.body;
            return { 200, {}, "{\"work\":\"w1\",\"uploads\":[{\"name\":\"p3-c0.wav\",\"url\":\"" + server.baseUrl()
                                  + "/s/0\"},{\"name\":\"p3-s0.mid\",\"url\":\"" + server.baseUrl() + "/s/1\"}]}" };
        }
        return { 200, {}, "{\"url\":\"https://" + kobu::ui::UpdateCheck::siteHost().toStdString() + "/play/w1\"}" };
    });
    ASSERT_TRUE (ShareJob::setFunctionsBaseForTesting (server.baseUrl() + "/functions/v1/"));
    ShareJob::Request request;
    request.texts = texts;
    ShareJob job (std::move (request), reused, kobu::share::shareConnection (" New Title ", "New Artist\n"));
    job.renderOffline = [] (auto&&...) -> kobu::OfflineRender
    {
        ADD_FAILURE() << "a reused package is not rendered";
        return {};
    };
    std::vector<ShareJob::Progress> progress;
    std::optional<ShareJob::Result> result;
    job.onProgress = [&] (ShareJob::Progress p) { progress.push_back (p); };
    job.onDone = [&] (ShareJob::Result r) { result = r; };
    job.startThread();
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return result.has_value(); }));
    ShareJob::setFunctionsBaseForTesting ({});
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->status, 0) << result->text;
    EXPECT_EQ (result->package, kept);
    ASSERT_FALSE (progress.empty());
    EXPECT_EQ (progress.front().stage, ShareJob::stageSending);
    for (const auto& p : progress)
        EXPECT_NE (p.stage, ShareJob::stageRendering);
    juce::var body;
    ASSERT_TRUE (kobu::ai::parseJson (begin.data(), begin.size(), body));
    EXPECT_EQ (body["title"].toString(), "New Title");
    EXPECT_EQ (body["artist"].toString(), "New Artist");
    EXPECT_TRUE (kobu::ai::writeJson (body["manifest"]).contains ("New Title"));
    EXPECT_FALSE (kobu::ai::writeJson (body["manifest"]).contains ("Old Title"));
}

TEST_F (ShareReuseTest, ThePackageFolderIsTheUsersOwnAndAPlantedLinkIsNeverFollowed)
{
    const auto packageFolder = kobu::share::sharePackageFolder();
    EXPECT_EQ (packageFolder.getFileName(), "Kobu Studio SHARE");
    EXPECT_NE (packageFolder.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    const std::string cache = std::getenv ("XDG_CACHE_HOME");
    EXPECT_EQ (packageFolder.getFullPathName().toStdString(), cache + "/Kobu Studio/Kobu Studio SHARE");
    // Without a usable cache setting: the cache folder in the user's home.
    const std::string home = std::getenv ("HOME");
    for (const char* value : { "", "relative/cache" })
    {
        ::setenv ("XDG_CACHE_HOME", value, 1);
        EXPECT_EQ (kobu::share::sharePackageFolder().getFullPathName().toStdString(),
                   home + "/.cache/Kobu Studio/Kobu Studio SHARE") << value;
    }
    ::setenv ("XDG_CACHE_HOME", cache.c_str(), 1);

    // Someone plants a link where the first loop will be written.
    const auto canary = folder.getChildFile ("canary");
    ASSERT_TRUE (canary.replaceWithText ("private"));
    ASSERT_TRUE (packageFolder.getParentDirectory().createDirectory());
    ASSERT_TRUE (kobu::makePrivateFolder (packageFolder));
    ::chmod (packageFolder.getFullPathName().toRawUTF8(), 0777);
    const auto loop = packageFolder.getChildFile ("p3-c0.wav");
    ASSERT_EQ (::symlink (canary.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);

    ShareJob::Request request;
    request.plan.sections = { section (0, { { 3, "/lib/b.wav" } }) };
    request.plan = kobu::share::collectClips (request.plan.sections, [] (int, int) { return sampleAt ("/lib/b.wav"); });
    ASSERT_EQ (request.plan.clips.size(), 1u);
    ASSERT_EQ (request.plan.clips[0].file, "p3-c0.wav");
    request.folder = packageFolder;
    ShareJob job (std::move (request), nullptr, nullptr);
    job.renderOffline = [] (auto&&...)
    {
        kobu::OfflineRender r;
        r.left.assign (4800, 0.25f);
        r.right = r.left;
        r.peak = 0.25f;
        r.bars = 1.0;
        r.ok = true;
        return r;
    };
    std::optional<ShareJob::Result> result;
    job.onDone = [&] (ShareJob::Result r) { result = r; };
    job.startThread();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return result.has_value(); }));
    ASSERT_EQ (result->status, 1) << result->text;
    EXPECT_EQ (canary.loadFileAsString(), "private");
    struct stat info {};
    ASSERT_EQ (::lstat (packageFolder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u) << "the folder is made private again";
    EXPECT_EQ (info.st_uid, ::geteuid());
    ASSERT_EQ (::lstat (loop.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode)) << "the loop was written anew, not through the link";

    // A link planted after rendering is not sent on a retry.
    const auto package = result->package;
    ASSERT_NE (package, nullptr);
    const auto size = loop.getSize();
    const auto bigCanary = folder.getChildFile ("big canary");
    ASSERT_TRUE (bigCanary.replaceWithText (std::string ((size_t) size, 'c')));
    ASSERT_TRUE (loop.deleteFile());
    ASSERT_EQ (::symlink (bigCanary.getFullPathName().toRawUTF8(), loop.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (kobu::share::reusePackage (package, "k", "k", texts), nullptr);
    EXPECT_EQ (bigCanary.getSize(), size);
    packageFolder.deleteRecursively();
}
} // namespace
