// The measured groove of a loop and the measured shape of an FX sample, read
// from their side files in the hearing folder through one cache per owner.

#include "kobu/HearingFiles.h"

#include "kobu/analysis/FxShapeFile.h"
#include "kobu/analysis/GrooveFile.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/TextFiles.h"

#include "FuzzText.h"
#include "ScopedAppDataFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace
{
using kobu::SideFileCache;

// Guards touchesByPath, since the pool threads of one test call countTouch at the same time;
// diskTouches is atomic and needs no lock.
std::mutex touchLock;
std::map<std::string, int> touchesByPath;
std::atomic<int> diskTouches { 0 };
// Installed as a plain function, so its counts live at file scope.
void countTouch (const std::string& path)
{
    diskTouches.fetch_add (1);
    const std::lock_guard<std::mutex> held (touchLock);
    ++touchesByPath[path];
}

/** Counts every path the hearing-folder readers touch while it lives. */
struct CountedDisk
{
    CountedDisk ()
    {
        // The counts are cleared before the hook goes in and without touchLock, so build a
        // CountedDisk only while no other thread is reading.
        diskTouches = 0;
        touchesByPath.clear ();
        kobu::harmony::setHearingDiskHookForTests (&countTouch);
    }
    ~CountedDisk () { kobu::harmony::setHearingDiskHookForTests (nullptr); }
};

std::string pathOf (const juce::File& f) { return f.getFullPathName ().toStdString (); }

/** What differs between the two kinds of measurement. */
struct GrooveKind
{
    using Value = kobu::groove::Groove;
    static juce::File file (const std::string& key) { return kobu::groove::grooveFile (key); }
    static bool has (const std::string& key) { return kobu::groove::hasGrooveFile (key); }
    static std::optional<Value> measured (SideFileCache<Value>& c, const std::string& p)
    {
        return kobu::groove::measuredGroove (c, p);
    }
    // The mark goes into the one field that mark() reads back, so a test can tell which text an
    // answer came from.
    static std::string text (double mark)
    {
        Value g;
        g.bpm = 120.0;
        g.swing16 = mark;
        g.bars = 2;
        return kobu::groove::grooveJson (g);
    }
    static double mark (const Value& g) { return g.swing16; }
};

struct ShapeKind
{
    using Value = kobu::fx::FxShape;
    static juce::File file (const std::string& key) { return kobu::fx::shapeFile (key); }
    static bool has (const std::string& key) { return kobu::fx::hasShapeFile (key); }
    static std::optional<Value> measured (SideFileCache<Value>& c, const std::string& p)
    {
        return kobu::fx::measuredShape (c, p);
    }
    static std::string text (double mark)
    {
        Value s;
        s.shape = kobu::fx::ShapeKind::Rise;
        s.seconds = mark;
        // Half the length keeps the peak inside the sound: a mark of 57 gives a peak at 28.5
        // seconds.
        s.peakSeconds = mark / 2.0;
        s.confidence = 0.7;
        return kobu::fx::fxShapeJson (s);
    }
    static double mark (const Value& s) { return s.seconds; }
};

// Runs each test once per kind, with what differs behind the static functions of Kind. samples is
// built from data.folder, so data must stay declared first.
template <typename Kind> class MeasuredSideFiles : public ::testing::Test
{
protected:
    kobu::test::ScopedAppDataFolder data;
    juce::File samples = data.folder.getChildFile ("samples");

    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // folder.
    void SetUp () override { ASSERT_TRUE (samples.createDirectory ()); }

    std::string sample (const std::string& name)
    {
        const auto file = samples.getChildFile (name);
        // Bytes of its own: the side files are named by the bytes, so two
        // samples with the same bytes would share theirs.
        EXPECT_TRUE (file.replaceWithText ("RIFF...." + name));
        return pathOf (file);
    }

    // The side file's name comes from the sample's key, so the sample must be written first. The
    // assertions end only this helper, not the test that calls it.
    static void writeSide (const std::string& samplePath, const std::string& bytes)
    {
        const auto file = Kind::file (kobu::hearingKey (samplePath));
        ASSERT_TRUE (kobu::library::createFolders (pathOf (file.getParentDirectory ())));
        ASSERT_TRUE (kobu::library::writeFileReplacing (pathOf (file), bytes));
    }
};

using Kinds = ::testing::Types<GrooveKind, ShapeKind>;
TYPED_TEST_SUITE (MeasuredSideFiles, Kinds);

TEST (MeasuredSideFileNames, LieBesideTheHearingTextAndAnEmptyKeyTouchesNothing)
{
    kobu::test::ScopedAppDataFolder data;
    const auto hearing = data.folder.getChildFile ("hearing");
    EXPECT_EQ (kobu::groove::grooveFile ("0123456789abcdef"),
        hearing.getChildFile ("0123456789abcdef-groove-v1.json"));
    EXPECT_EQ (
        kobu::fx::shapeFile ("0123456789abcdef"), hearing.getChildFile ("0123456789abcdef-fxshape-v1.json"));
    EXPECT_EQ (
        kobu::fx::shapeFile ("0123456789abcdef-v1").getFileName (), "0123456789abcdef-v1-fxshape-v1.json");

    // Built after the name checks, so the count covers just the two calls with an empty key.
    CountedDisk disk;
    EXPECT_FALSE (kobu::groove::hasGrooveFile (""));
    EXPECT_FALSE (kobu::fx::hasShapeFile (""));
    EXPECT_EQ (diskTouches.load (), 0);
    EXPECT_FALSE (hearing.exists ()) << "readers create nothing";
}

TYPED_TEST (MeasuredSideFiles, HasFileWantsAFileNotAFolder)
{
    const std::string key = "00000000000000aa-v1";
    EXPECT_FALSE (TypeParam::has (key));
    // Puts a folder at the path the side file would have, where a plain test for existence would
    // say yes.
    ASSERT_TRUE (TypeParam::file (key).createDirectory ());
    EXPECT_FALSE (TypeParam::has (key)) << "a folder named like the side file";
    const auto path = this->sample ("a.wav");
    this->writeSide (path, TypeParam::text (55.0));
    EXPECT_TRUE (TypeParam::has (kobu::hearingKey (path)));
}

TYPED_TEST (MeasuredSideFiles, AMissingFileIsReadOnceUntilForgotten)
{
    const auto path = this->sample ("loop.wav");
    SideFileCache<typename TypeParam::Value> cache;
    CountedDisk disk;
    EXPECT_FALSE (TypeParam::measured (cache, path).has_value ());
    const int firstRead = diskTouches.load ();
    EXPECT_EQ (firstRead, 2) << "the sample's key, then its side file";
    EXPECT_FALSE (TypeParam::measured (cache, path).has_value ());
    EXPECT_EQ (diskTouches.load (), firstRead) << "the remembered absence reads nothing";

    // Measured after the first look: unseen until the writer forgets the path.
    this->writeSide (path, TypeParam::text (57.0));
    EXPECT_FALSE (TypeParam::measured (cache, path).has_value ());
    // Drops the stored absence, so the next call pays for the key and the side file again: 4
    // touches in all.
    cache.forget (path);
    const auto read = TypeParam::measured (cache, path);
    ASSERT_TRUE (read.has_value ());
    EXPECT_DOUBLE_EQ (TypeParam::mark (*read), 57.0);
    EXPECT_EQ (diskTouches.load (), 2 * firstRead);
    EXPECT_DOUBLE_EQ (TypeParam::mark (*TypeParam::measured (cache, path)), 57.0);
    EXPECT_EQ (diskTouches.load (), 2 * firstRead);

    EXPECT_FALSE (TypeParam::measured (cache, "").has_value ());
    EXPECT_FALSE (TypeParam::measured (cache, pathOf (this->samples)).has_value ()) << "a folder has no key";
}

TYPED_TEST (MeasuredSideFiles, AForgetDuringTheReadIsNotCachedOver)
{
    const auto path = this->sample ("keys.wav");
    this->writeSide (path, TypeParam::text (54.0));

    SideFileCache<typename TypeParam::Value> cache;
    std::mutex m;
    std::condition_variable changed;
    bool reading = false, released = false;
    // Runs on the reader thread once it has loaded and holds it there; the predicate keeps a
    // spurious wake-up from letting it go early.
    cache.afterLoadForTests = [&] (const std::string&)
    {
        std::unique_lock<std::mutex> held (m);
        reading = true;
        changed.notify_all ();
        changed.wait (held, [&] { return released; });
    };
    std::optional<typename TypeParam::Value> seen;
    std::thread reader ([&] { seen = TypeParam::measured (cache, path); });
    {
        std::unique_lock<std::mutex> held (m);
        // Waits until the reader has its old value in hand; replacing the file sooner could let it
        // read 60 and miss the case.
        changed.wait (held, [&] { return reading; });
    }
    this->writeSide (path, TypeParam::text (60.0));
    // The file is replaced before the forget, so a read that starts after the forget finds the new
    // text.
    cache.forget (path);
    {
        const std::lock_guard<std::mutex> held (m);
        released = true;
    }
    changed.notify_all ();
    // seen is written by the reader thread, so it may be read only after this join.
    reader.join ();
    cache.afterLoadForTests = nullptr;

    ASSERT_TRUE (seen.has_value ());
    EXPECT_DOUBLE_EQ (TypeParam::mark (*seen), 54.0) << "the reader returns what it read";
    EXPECT_EQ (cache.size (), 0u) << "and stores nothing";
    EXPECT_DOUBLE_EQ (TypeParam::mark (*TypeParam::measured (cache, path)), 60.0)
        << "the next call reads again";
}

TYPED_TEST (MeasuredSideFiles, SixThreadsOnTheSamePathsReadEachFileOnceItIsKnown)
{
    constexpr int kPaths = 1000, kThreads = 6;
    std::vector<std::string> paths;
    for (int i = 0; i < kPaths; ++i)
    {
        paths.push_back (this->sample ("s" + std::to_string (i) + ".wav"));
        // Even samples get a side file and odd ones none, so answers and remembered absences are
        // both exercised. Sample 26 gets the mark 56.
        if (i % 2 == 0)
            this->writeSide (paths.back (), TypeParam::text (50.0 + i % 20));
    }
    SideFileCache<typename TypeParam::Value> cache;
    CountedDisk disk;
    std::atomic<int> wrong { 0 };
    auto ask = [&] (int start)
    {
        for (int n = 0; n < kPaths; ++n)
        {
            // 7 shares no factor with 1000, so each walk meets every path exactly once whatever
            // its start. The last start, 1055, wraps to 55.
            const int i = (start + n * 7) % kPaths;
            const auto value = TypeParam::measured (cache, paths[(size_t)i]);
            if (value.has_value () != (i % 2 == 0) || (value && TypeParam::mark (*value) != 50.0 + i % 20))
                ++wrong;
        }
    };
    // Five pool threads and the message thread, each on its own walk.
    const auto allAsk = [&]
    {
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread is the sixth asker and takes start 0 itself.
        for (int t = 1; t < kThreads; ++t)
            pool.emplace_back (ask, t * 211);
        ask (0);
        for (auto& t : pool)
            t.join ();
    };
    allAsk ();
    EXPECT_EQ (wrong.load (), 0);
    // Absences take an entry too, so the cache ends with all 1000 paths and not just the 500 that
    // have a file.
    EXPECT_EQ (cache.size (), (size_t)kPaths);
    {
        // Two threads that miss one path at the same moment both read it; the
        // first answer stored is the one every caller gets.
        const std::lock_guard<std::mutex> held (touchLock);
        // A thread asks for each path once per walk, so even if all six miss it together it is
        // read at most six times.
        for (int i = 0; i < kPaths; i += 2)
            EXPECT_LE (touchesByPath[pathOf (TypeParam::file (kobu::hearingKey (paths[(size_t)i])))], kThreads);
    }

    const int afterFirst = diskTouches.load ();
    allAsk ();
    EXPECT_EQ (wrong.load (), 0);
    EXPECT_EQ (diskTouches.load (), afterFirst) << "once known, no thread reads a file again";
}

TYPED_TEST (MeasuredSideFiles, DamagedFilesGiveWhatTheParserGives)
{
    const auto path = this->sample ("fuzz.wav");
    int read = 0;
    kobu::test::forEachFuzzedText (
        TypeParam::text (56.0), "{}[]\":,-.0123456789eE \xff", 13,
        [&] (const std::string& bytes)
        {
            this->writeSide (path, bytes);
            // A new cache per text: a shared one would answer from the first look at this path and
            // never read the later texts.
            SideFileCache<typename TypeParam::Value> cache;
            read += TypeParam::measured (cache, path).has_value () ? 1 : 0;
        },
        40, 11);
    EXPECT_GT (read, 0) << "the whole text, at least, reads";

    std::string huge = TypeParam::text (56.0);
    // Blanks before the last character change nothing for a JSON parser, so only the added 71680
    // bytes can make this read fail.
    huge.insert (huge.size () - 1, std::string (70 * 1024, ' '));
    this->writeSide (path, huge);
    SideFileCache<typename TypeParam::Value> cache;
    EXPECT_FALSE (TypeParam::measured (cache, path).has_value ()) << "over the size cap";
}
} // namespace
