// The scene sample cache without a window: the players' records, a grid and
// a kit port stand in for what the window holds.

#include "players/SceneSamples.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
class SceneSamplesTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // createTempFile only picks an unused name, so the directory has to be made before wavFile
        // can write into it.
        folder = juce::File::createTempFile ("scene-samples");
        folder.createDirectory();
        make();
    }

    void TearDown() override
    {
        // The cache goes first: destroying it joins the worker, so no read is still under way in
        // the folder when that is deleted.
        cache.reset();
        folder.deleteRecursively();
        UiTest::TearDown();
    }

    // Also called by a test that has reset the cache and wants a second one. The lambdas look into
    // the arrays when they are called, so a test may fill kitSets and kitPaths after SetUp.
    void make()
    {
        kobu::ui::SceneSamples::KitPads kits;
        kits.set = [this] (int player) { return kitSets[(size_t) player]; };
        // Without the spelled-out return type the lambda would deduce a value and return a copy of
        // the array, not a reference to the fixture's own.
        kits.paths = [this] (int player) -> const std::array<std::string, 8>& { return kitPaths[(size_t) player]; };
        cache = std::make_unique<kobu::ui::SceneSamples> (players, grid, [] { return 48000.0; }, std::move (kits));
    }

    std::string wavFile (const juce::String& name, int frames)
    {
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        // The writer owns the stream once it has been created, so the unique_ptr must let go or
        // the stream would be deleted twice.
        stream.release();
        juce::AudioBuffer<float> buffer (1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, 0.3f * std::sin ((float) i * 0.02f));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        // The writer's destructor completes the WAV header as the function returns, so the file is
        // whole by the time the caller has the path.
        return file.getFullPathName().toStdString();
    }

    /** A used cell at (row, col) whose player plays the path. */
    kobu::SceneCell& cellWith (int row, int col, int player, const std::string& path)
    {
        auto& cell = *grid.cell (row, col);
        // Clears what an earlier call left in this cell. The reference returned is to the grid's
        // own cell, so later edits by a test are seen by the cache.
        cell = {};
        cell.used = true;
        cell.session.players.resize (kobu::SceneCell::kStrips);
        cell.running[(size_t) player] = true;
        cell.session.players[(size_t) player].samplePath = path;
        return cell;
    }

    // A stereo sample held in memory, a constant 0.1 on both channels. The tests compare pointers,
    // so the signal itself does not matter.
    static std::shared_ptr<const kobu::SampleData> sine (const std::string& path, int frames)
    {
        std::vector<float> left ((size_t) frames, 0.1f);
        auto right = left;
        return std::make_shared<const kobu::SampleData> ("sine", path, std::move (left), std::move (right), 48000.0f);
    }

    juce::File folder;
    kobu::ui::Players players;
    kobu::SceneGrid grid;
    std::array<std::shared_ptr<const kobu::KitSet>, kobu::ui::Players::kPlayers> kitSets {};
    std::array<std::array<std::string, 8>, kobu::ui::Players::kPlayers> kitPaths {};
    // Declared last, so it would be destroyed before the players and the grid it works on.
    std::unique_ptr<kobu::ui::SceneSamples> cache;
};

TEST_F (SceneSamplesTest, ReadsWhatTheUsedCellsNeedOnceAndRemembersAFailedRead)
{
    const auto path = wavFile ("pad.wav", 4800);
    auto& cell = cellWith (1, 0, 0, path);
    cell.session.players[0].kit.paths[3] = "/dev/zero"; // not a regular file: an empty entry, never a stall
    EXPECT_FALSE (cache->cellIsReady (cell));
    EXPECT_FALSE (cache->partIsReady (cell, 0));
    EXPECT_TRUE (cache->partIsReady (cell, 1)) << "a player the cell does not run";

    cache->ensureSceneSamples();
    EXPECT_EQ (cache->pending().size(), 2u);
    cache->ensureSceneSamples(); // already under way: asked for once
    EXPECT_EQ (cache->pending().size(), 2u);
    // Results arrive through the message loop, so pending only empties while the test dispatches.
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return cache->pending().empty(); }));
    ASSERT_NE (cache->decoded().at (path), nullptr);
    EXPECT_EQ (cache->decoded().at (path)->frames, 4800);
    // The count is checked before at(), which throws on a missing key. A key with a null sample is
    // how a failed read is told from one never made.
    ASSERT_EQ (cache->decoded().count ("/dev/zero"), 1u);
    EXPECT_EQ (cache->decoded().at ("/dev/zero"), nullptr);
    // The cell is ready although one of its two paths gave no sample: readiness means every read
    // has settled, not that it succeeded.
    EXPECT_TRUE (cache->cellIsReady (cell));
    cache->ensureSceneSamples();
    EXPECT_TRUE (cache->pending().empty()) << "a failed read is not asked for again";
}

TEST_F (SceneSamplesTest, APlayersOwnSampleAndKitPadsAreLentNotRead)
{
    auto& record = players[4];
    record.path = "/lib/loops/groove.wav";
    record.stripSamples = sine ("/lib/loops/groove.wav", 100);
    auto set = std::make_shared<kobu::KitSet>();
    set->pads[2] = sine ("/lib/kit/snare.wav", 50);
    kitSets[4] = set;
    kitPaths[4][2] = "/lib/kit/snare.wav";
    kitPaths[4][3] = "/lib/kit/unread.wav"; // a path whose pad holds nothing is not lent

    auto& cell = cellWith (0, 0, 4, "/lib/loops/groove.wav");
    EXPECT_TRUE (cache->partIsReady (cell, 4)) << "the player holds the very path";
    EXPECT_EQ (cache->cellSample (4, "/lib/loops/groove.wav"), record.stripSamples);
    EXPECT_EQ (cache->cellSample (5, "/lib/loops/groove.wav"), nullptr) << "another player holds nothing of it";

    cache->shareStripSamples (4);
    EXPECT_EQ (cache->decoded().at ("/lib/loops/groove.wav"), record.stripSamples) << "the same sample, not a copy";
    EXPECT_EQ (cache->decoded().at ("/lib/kit/snare.wav"), set->pads[2]);
    EXPECT_EQ (cache->decoded().count ("/lib/kit/unread.wav"), 0u);
    EXPECT_EQ (cache->cellSample (5, "/lib/loops/groove.wav"), record.stripSamples) << "now from the cache";

    cache->ensureSceneSamples();
    EXPECT_TRUE (cache->pending().empty()) << "nothing left to read";
}

TEST_F (SceneSamplesTest, AReadThatFinishesAfterTheCacheWentIsDropped)
{
    // The column wraps at 5, so i = 5 returns to column 0 and replaces the cell made for i = 0;
    // five of the six paths remain in the grid.
    for (int i = 0; i < 6; ++i)
        cellWith (0, i % 5, i, "/nowhere/missing-" + std::to_string (i) + ".wav");
    cache->ensureSceneSamples();
    cache.reset(); // joins the worker; what it posted finds no cache
    // Five rounds of 10 ms let messages posted by the worker run while no cache exists.
    for (int i = 0; i < 5; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    make();
    EXPECT_TRUE (cache->pending().empty());
    EXPECT_TRUE (cache->decoded().empty());
}
} // namespace
