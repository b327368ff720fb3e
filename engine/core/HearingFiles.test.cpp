/*
 * Tests how samples find their hearing text and sample map on disk, and how a cache of maps
 * behaves across forgets and threads. A sample path gives a key, the key names the side files in
 * the hearing folder, and sampleMapFor reads the map through a SideFileCache while loadHearing
 * reads its file afresh on each call. Tests write side files directly, so the cache learns of a
 * change only when forget is called after the write. The two threaded tests use the cache's
 * afterLoadForTests hook to hold readers between their read and their store.
 */
#include "kobu/HearingFiles.h"

#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/library/TextFiles.h"

#include "FuzzText.h"
#include "ScopedAppDataFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using namespace kobu::harmony;
using kobu::SideFileCache;

// Every path the readers touch on disk, counted.
std::atomic<int> diskTouches { 0 };
void countTouch (const std::string&) { diskTouches.fetch_add (1); }

// The hook and the counter are global, so only one of these may live at a time: the end of an
// inner one would also unhook the outer. Work done before it is built, such as making a key, is
// not counted.
struct CountedDisk
{
    CountedDisk()
    {
        diskTouches = 0;
        setHearingDiskHookForTests (&countTouch);
    }
    ~CountedDisk() { setHearingDiskHookForTests (nullptr); }
};

std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

class HearingFiles : public ::testing::Test
{
protected:
    kobu::test::ScopedAppDataFolder data;
    // Initialised from data, so it must stay declared after it.
    juce::File samples = data.folder.getChildFile ("samples");

    void SetUp() override { ASSERT_TRUE (samples.createDirectory()); }

    /** A sample file of the given bytes; its key follows its size and time. */
    std::string sample (const std::string& name, const std::string& bytes = "RIFF....")
    {
        const auto file = samples.getChildFile (name);
        // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and
        // this method returns a string.
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return pathOf (file);
    }

    /** Writes a side file as a writer does: its folder first, then the bytes. */
    static void writeSide (const juce::File& file, const std::string& bytes)
    {
        // A failed ASSERT leaves only this helper; the test that called it runs on.
        ASSERT_TRUE (kobu::library::createFolders (pathOf (file.getParentDirectory())));
        ASSERT_TRUE (kobu::library::writeFileReplacing (pathOf (file), bytes));
    }

    // Only the name varies, so a test can tell by it which written map it got back.
    static SampleMap mapNamed (const std::string& name)
    {
        SampleMap m;
        m.name = name;
        m.instrument = "bass";
        m.sampleKind = "Loop";
        m.seconds = 2.5;
        m.notes = { { 0.0, 0.5, 45, 0.8, 0 } };
        return m;
    }
};

TEST_F (HearingFiles, NamesLieInTheHearingFolderAndNothingIsCreated)
{
    const std::string key = "446b28497e8e6025-v1";
    const auto hearing = data.folder.getChildFile ("hearing");
    EXPECT_EQ (hearingFile (key), hearing.getChildFile ("446b28497e8e6025-v1.txt"));
    EXPECT_EQ (sampleMapFile (key), hearing.getChildFile (sampleMapFileName (key)));
    EXPECT_EQ (sampleMapFile (key).getFileName(), "446b28497e8e6025-v1-map-v1.json");

    EXPECT_FALSE (hasSampleMapFile (""));
    EXPECT_FALSE (hasSampleMapFile (key));
    EXPECT_FALSE (loadHearing (key).has_value());
    SideFileCache<SampleMap> maps;
    // The sample goes into the samples folder, so it cannot be what creates the hearing folder
    // checked next.
    EXPECT_EQ (sampleMapFor (maps, sample ("a.wav")), nullptr);
    EXPECT_FALSE (hearing.exists()) << "only writers create the folder";

    // This creates the missing hearing folder as well, so it has to come after the check that
    // nothing created it.
    ASSERT_TRUE (sampleMapFile (key).createDirectory());
    EXPECT_FALSE (hasSampleMapFile (key)) << "a folder named like the map file";
    // A file that records "no map" still counts as a map file: the question is whether the file
    // exists, not whether it yields a map.
    writeSide (sampleMapFile ("0000000000000001-v1"), writeNoMap ("drums"));
    EXPECT_TRUE (hasSampleMapFile ("0000000000000001-v1"));
}

TEST_F (HearingFiles, LoadHearingReadsWhatWasWrittenWithCrLf)
{
    {
        CountedDisk disk;
        EXPECT_FALSE (loadHearing ("").has_value());
        EXPECT_EQ (diskTouches.load(), 0) << "the empty key opens nothing";
    }
    const std::string key = kobu::hearingKey (sample ("line.wav"));
    EXPECT_FALSE (loadHearing (key).has_value()) << "no file yet";

    Hearing h;
    h.tonal = true;
    h.voicing = 1;
    h.poly = 0.25f;
    h.length = 4.0;
    h.notes = { { 0.0, 0.5, 45, 0.8f }, { 0.5, 1.25, 52, 1.0f } };
    writeSide (hearingFile (key), kobu::library::withCrLf (hearingText (h)));
    // Makes sure the carriage returns really reached the disk; without them the round trip below
    // would pass without testing them.
    ASSERT_NE (kobu::library::readWholeFile (pathOf (hearingFile (key)), 1000)->find ("\r\n"), std::string::npos);

    const auto back = loadHearing (key);
    ASSERT_TRUE (back.has_value());
    // Exact comparison, floats included: the text must read back to the very same values. beats
    // was left at its default and has to survive too.
    EXPECT_EQ (back->tonal, h.tonal);
    EXPECT_EQ (back->voicing, h.voicing);
    EXPECT_EQ (back->poly, h.poly);
    EXPECT_EQ (back->beats, h.beats);
    EXPECT_EQ (back->length, h.length);
    // Must stop the test on a mismatch, as the loop indexes both lists by the size of one.
    ASSERT_EQ (back->notes.size(), h.notes.size());
    for (std::size_t i = 0; i < h.notes.size(); ++i)
    {
        EXPECT_EQ (back->notes[i].start, h.notes[i].start);
        EXPECT_EQ (back->notes[i].length, h.notes[i].length);
        EXPECT_EQ (back->notes[i].pitch, h.notes[i].pitch);
        EXPECT_EQ (back->notes[i].velocity, h.notes[i].velocity);
    }

    // Replaces the good file under the same key, so the empty result comes from the text and not
    // from an absent file.
    writeSide (hearingFile (key), "kobu-hearing 2\ntonal 1\n");
    EXPECT_FALSE (loadHearing (key).has_value()) << "text that does not parse";
    const std::string other = "00000000000000aa-v1";
    ASSERT_TRUE (hearingFile (other).createDirectory());
    EXPECT_FALSE (loadHearing (other).has_value()) << "a folder in the file's place";
}

TEST_F (HearingFiles, NoMapIsCachedUntilForgotten)
{
    const auto path = sample ("kick.wav");
    const auto key = kobu::hearingKey (path);
    writeSide (sampleMapFile (key), writeNoMap ("drums"));

    SideFileCache<SampleMap> maps;
    CountedDisk disk;
    EXPECT_EQ (sampleMapFor (maps, path), nullptr);
    const int firstRead = diskTouches.load();
    EXPECT_EQ (firstRead, 2) << "the key, then the map file";
    EXPECT_EQ (sampleMapFor (maps, path), nullptr);
    EXPECT_EQ (diskTouches.load(), firstRead) << "the cached null reads nothing";

    // Writing the file does not reach the cache. A writer has to call forget afterwards, or
    // readers keep the old answer.
    writeSide (sampleMapFile (key), writeSampleMap (mapNamed ("kick")));
    EXPECT_EQ (sampleMapFor (maps, path), nullptr) << "still the cached answer";
    const auto before = maps.generationNow();
    maps.forget (path);
    EXPECT_EQ (maps.generationNow(), before + 1);
    const auto map = sampleMapFor (maps, path);
    ASSERT_NE (map, nullptr);
    EXPECT_EQ (map->name, "kick");
    // Two touches for the first read, none for the cached answers, two more after the forget: 4 in
    // all.
    EXPECT_EQ (diskTouches.load(), 2 * firstRead);

    // This path never had an entry. Its forget still has to count, because a read under way has no
    // entry yet either.
    maps.forget (samples.getChildFile ("never asked.wav").getFullPathName().toStdString());
    EXPECT_EQ (maps.generationNow(), before + 2) << "every forget counts";
}

TEST_F (HearingFiles, MapsAreSharedPerPathText)
{
    const auto path = sample ("bass.wav");
    writeSide (sampleMapFile (kobu::hearingKey (path)), writeSampleMap (mapNamed ("bass")));

    SideFileCache<SampleMap> maps;
    const auto first = sampleMapFor (maps, path);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (sampleMapFor (maps, path), first) << "the same shared map on every call";

    // The same file under another spelling is another entry, with the same
    // key: the same bytes share their map.
    const auto spelledOtherwise = pathOf (samples) + "/./bass.wav";
    const auto spelled = sampleMapFor (maps, spelledOtherwise);
    ASSERT_NE (spelled, nullptr);
    EXPECT_EQ (spelled->name, "bass");
    // Entries go by the text of the path, so "bass.wav" and "./bass.wav" in one folder make two.
    EXPECT_EQ (maps.size(), 2u);
    EXPECT_EQ (sampleMapFor (maps, path), first);

    // Forgetting drops only the cache's own reference; the shared pointer held here keeps the map
    // alive.
    maps.forget (path);
    EXPECT_EQ (first->name, "bass") << "a forgotten map stays usable";
    const auto again = sampleMapFor (maps, path);
    ASSERT_NE (again, nullptr);
    // The comparison is sound because first still holds the old map, so a new one cannot land at
    // the same address.
    EXPECT_NE (again, first) << "read afresh";
}

TEST_F (HearingFiles, AnEditedSampleHasNoMapATouchedOneKeepsIt)
{
    const auto path = sample ("pad.wav");
    writeSide (sampleMapFile (kobu::hearingKey (path)), writeSampleMap (mapNamed ("pad")));
    SideFileCache<SampleMap> maps;
    ASSERT_NE (sampleMapFor (maps, path), nullptr);

    ASSERT_TRUE (juce::File (path).setLastModificationTime (juce::Time (1500000000000))) << "touched";
    // Without the forget the cached map would answer and the key would not be worked out again.
    maps.forget (path);
    EXPECT_NE (sampleMapFor (maps, path), nullptr) << "the same bytes keep their key";

    ASSERT_TRUE (juce::File (path).replaceWithText ("other bytes")) << "edited";
    maps.forget (path);
    EXPECT_EQ (sampleMapFor (maps, path), nullptr) << "its new key has no map file";

    // An empty cache, so each null below comes from its own lookup.
    SideFileCache<SampleMap> fresh;
    EXPECT_EQ (sampleMapFor (fresh, ""), nullptr);
    EXPECT_EQ (sampleMapFor (fresh, pathOf (samples)), nullptr) << "a folder has no key";
    EXPECT_EQ (sampleMapFor (fresh, pathOf (samples) + "/missing.wav"), nullptr);
}

TEST_F (HearingFiles, AForgetDuringTheReadKeepsTheOlderContentOut)
{
    const auto path = sample ("keys.wav");
    const auto mapPath = sampleMapFile (kobu::hearingKey (path));
    writeSide (mapPath, writeSampleMap (mapNamed ("old")));

    SideFileCache<SampleMap> maps;
    std::mutex m;
    std::condition_variable changed;
    bool reading = false, released = false;
    // Runs on the reader's thread once the file is read and before the result is stored. It must
    // run outside any lock that forget needs, or the reader and this test would wait for each
    // other.
    maps.afterLoadForTests = [&] (const std::string&) {
        std::unique_lock<std::mutex> held (m);
        reading = true;
        changed.notify_all();
        changed.wait (held, [&] { return released; });
    };

    std::shared_ptr<const SampleMap> seen;
    std::thread reader ([&] { seen = sampleMapFor (maps, path); });
    {
        std::unique_lock<std::mutex> held (m);
        // The condition is checked under the mutex, so it does not matter whether the reader gets
        // here first.
        changed.wait (held, [&] { return reading; });
    }
    // The hear pass writes a new map and forgets the path while the reader holds the old one.
    writeSide (mapPath, writeSampleMap (mapNamed ("new")));
    // The forget follows the write. The other way round, a read in between could store the old
    // content with nothing left to drop it.
    maps.forget (path);
    {
        const std::lock_guard<std::mutex> held (m);
        released = true;
    }
    changed.notify_all();
    // seen is written by the reader without a lock, so it may be read only after the join; the
    // hook is cleared after it for the same reason.
    reader.join();
    maps.afterLoadForTests = nullptr;

    ASSERT_NE (seen, nullptr);
    EXPECT_EQ (seen->name, "old") << "the reader returns what it read";
    EXPECT_EQ (maps.size(), 0u) << "and stores nothing";
    const auto next = sampleMapFor (maps, path);
    ASSERT_NE (next, nullptr);
    EXPECT_EQ (next->name, "new") << "the next call reads the file again";
}

TEST_F (HearingFiles, TwoMissesOnOnePathReturnTheFirstStored)
{
    const auto path = sample ("lead.wav");
    writeSide (sampleMapFile (kobu::hearingKey (path)), writeSampleMap (mapNamed ("lead")));

    SideFileCache<SampleMap> maps;
    std::mutex m;
    std::condition_variable changed;
    int loaded = 0;
    // Both readers finish their read before either inserts.
    maps.afterLoadForTests = [&] (const std::string&) {
        std::unique_lock<std::mutex> held (m);
        ++loaded;
        changed.notify_all();
        // Each reader waits for the other, and waiting releases the mutex so the second can get
        // in. A cache that let only one thread load at a time would hang here.
        changed.wait (held, [&] { return loaded == 2; });
    };
    std::shared_ptr<const SampleMap> a, b;
    std::thread first ([&] { a = sampleMapFor (maps, path); });
    std::thread second ([&] { b = sampleMapFor (maps, path); });
    first.join();
    second.join();
    maps.afterLoadForTests = nullptr;

    ASSERT_NE (a, nullptr);
    // The reader that comes second to the store drops its own copy and takes the entry already
    // there.
    EXPECT_EQ (a, b) << "both return the pointer stored first";
    EXPECT_EQ (sampleMapFor (maps, path), a);
    EXPECT_EQ (maps.size(), 1u);
}

TEST_F (HearingFiles, DamagedSideFilesGiveNothing)
{
    const auto path = sample ("damaged.wav");
    const auto key = kobu::hearingKey (path);
    // The same bytes go into both files, so each reader also meets damaged text in the other's
    // format.
    auto check = [&] (const std::string& bytes) {
        writeSide (sampleMapFile (key), bytes);
        writeSide (hearingFile (key), bytes);
        // A new cache for each text; a shared one would keep giving the first answer for this
        // path.
        SideFileCache<SampleMap> maps;
        // Whatever still parses cannot hold more notes than the text has bytes.
        if (const auto map = sampleMapFor (maps, path))
        {
            EXPECT_LE (map->notes.size(), bytes.size());
        }
        if (const auto hearing = loadHearing (key))
        {
            EXPECT_LE (hearing->notes.size(), bytes.size());
        }
    };
    Hearing h;
    h.tonal = true;
    h.voicing = 2;
    h.length = 8.0;
    h.notes = { { 0.0, 1.0, 60, 0.9f }, { 1.0, 1.0, 64, 0.7f } };
    // The alphabet mixes JSON punctuation and number characters with bytes that break UTF-8, so
    // edits hit structure, values and encoding.
    kobu::test::forEachFuzzedText (writeSampleMap (mapNamed ("fuzz")), "{}[]\":,-.0123456789eE \xff\xc3", 60, check,
                                   120, 7);
    kobu::test::forEachFuzzedText (kobu::library::withCrLf (hearingText (h)), "0123456789 -\r\n\xff", 61, check,
                                   120, 3);

    // Deep nesting, invalid UTF-8 and a file over the cap are refused.
    check (std::string (100000, '[') + std::string (100000, ']'));
    // The byte c3 opens a two-byte UTF-8 sequence that 28 cannot continue, and ff occurs nowhere
    // in UTF-8.
    check ("{\"kind\":\"kobu-meta\",\"v\":1,\"name\":\"\xc3\x28\xff\"}\n");
    std::string huge = writeSampleMap (mapNamed ("huge"));
    // The padding alone is as long as the cap, so the whole text is over it by the length of the
    // original map.
    huge.insert (huge.size() - 2, std::string (kMaxHearingFileBytes, ' '));
    writeSide (sampleMapFile (key), huge);
    SideFileCache<SampleMap> maps;
    EXPECT_EQ (sampleMapFor (maps, path), nullptr) << "over the size cap";
    // Valid text followed by padding: a reader that cut the file at the cap instead of refusing it
    // could still find the whole hearing.
    writeSide (hearingFile (key), kobu::library::withCrLf (hearingText (h)) + std::string (kMaxHearingFileBytes, ' '));
    EXPECT_FALSE (loadHearing (key).has_value()) << "over the size cap";
}
} // namespace
