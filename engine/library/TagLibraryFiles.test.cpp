/*
 * Runs TagLibrary against real files and checks what loading, saving, importing and adopting
 * folders leave in memory and on disk; the folder-grouping functions are checked on plain paths
 * alone. Each fixture test has a folder named after it, with the library's data folder inside. A
 * test puts bytes there, builds a library over them and compares its rows, folders and words with
 * the files afterwards. Another library over the same data folder stands for the next start, so a
 * change that was never saved shows up as a difference. Linux calls supply the awkward cases: file
 * times, permissions, pipes and thread affinity.
 */
#include "TestRows.h"
#include "kobu/library/CommonFolders.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/TagTable.h"
#include "kobu/library/TextFiles.h"
#include "kobu/threads/EveryCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sched.h>
#include <thread>

#include <cstdlib>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kobu::library;
using kobu::ui::TagLibrary;

namespace
{
constexpr auto F = TagSource::filename;
constexpr auto U = TagSource::user;

using Texts = std::vector<std::string>;

// Only root is created in SetUp. The data folder inside it is left to write() or to the library's
// own save, so a test can also see the library create it.
class LibraryFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* home = std::getenv ("KOBU_TEST_HOME");
        ASSERT_NE (home, nullptr);
        root = std::string (home) + "/library-files/"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        data = root + "/Kobu Studio";
        ASSERT_TRUE (createFolders (root));
    }
    // The read-only test leaves the data folder without write permission, also when it skips or
    // stops early. The result is ignored because some tests never create the folder.
    void TearDown() override { ::chmod (data.c_str(), 0700); }

    // Nothing is read until the test calls load(). The default home has two segments, so rows
    // below it adopt folders at least four deep.
    TagLibrary library (const std::string& home = "/home/u") const { return TagLibrary (data, home); }
    // The bytes go down exactly as given, so a test decides about byte-order marks and line ends
    // itself. A failed ASSERT here leaves only this helper; the test goes on.
    void write (const std::string& name, std::string_view bytes) const
    {
        ASSERT_TRUE (createFolders (data));
        ASSERT_TRUE (writeFileReplacing (data + "/" + name, bytes));
    }
    std::optional<std::string> read (const std::string& name) const
    {
        return readWholeFile (data + "/" + name, std::size_t (64) << 20);
    }
    // The file lies beside the data folder, not in it. EXPECT is used because a GoogleTest ASSERT
    // cannot stand in a function that returns a value.
    std::string outside (const std::string& name, std::string_view bytes) const
    {
        const auto path = root + "/" + name;
        EXPECT_TRUE (writeFileReplacing (path, bytes));
        return path;
    }

    std::string root, data;
};

// While it lives, this thread obeys file permissions even when running as
// root: the override of folder and file modes is dropped from its effective
// capabilities and given back afterwards.
class ObeyingPermissions
{
public:
    ObeyingPermissions()
    {
        // When the capabilities cannot be read, lowered_ stays false and the destructor has
        // nothing to give back.
        if (::syscall (SYS_capget, &header_, saved_) != 0)
            return;
        // Version 3 of the capability call splits each set into two 32-bit words, hence two
        // structs. Both capabilities dropped here have numbers below 32, so they sit in the first.
        // Only the effective set is lowered: the permitted set keeps them, and that is what lets
        // the destructor raise them again.
        __user_cap_data_struct lowered[2] = { saved_[0], saved_[1] };
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered_ = ::syscall (SYS_capset, &header_, lowered) == 0;
    }
    ~ObeyingPermissions()
    {
        if (lowered_)
            ::syscall (SYS_capset, &header_, saved_);
    }
    // A copy would restore the capabilities when the first of the two objects ends, while the
    // other still counts on them being dropped.
    ObeyingPermissions (const ObeyingPermissions&) = delete;
    ObeyingPermissions& operator= (const ObeyingPermissions&) = delete;

private:
    // Process id 0 means the calling thread, so the object must be destroyed on the thread that
    // made it.
    __user_cap_header_struct header_ { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved_[2] {};
    bool lowered_ = false;
};

SampleTags at (const std::string& path)
{
    SampleTags r;
    r.path = path;
    return r;
}

// The library's own writer makes the text, so the tests need not spell out columns. Callers add
// withCrLf where the file should look like a saved one.
std::string tableText (const std::vector<SampleTags>& rows)
{
    TagLibrary lib;
    lib.put (rows);
    return lib.toCsv();
}

// Takes one row through the outcomes of checkFiles: no stored key, the same key, another key, and
// no file to take a key from.
TEST_F (LibraryFiles, ARowWhoseFileChangedInPlaceIsMeasuredAgain)
{
    constexpr auto AU = TagSource::audio;
    const auto path = outside ("loop.wav", "RIFF....WAVEdata");
    // Sets the access and modification times together. The bytes are never rewritten, so time is
    // the only thing that can tell the two states of the file apart.
    const auto stampAt = [&path] (long seconds) {
        const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
        ASSERT_EQ (::utimensat (AT_FDCWD, path.c_str(), times, 0), 0);
    };
    stampAt (1700000000);
    SampleTags measured;
    measured.path = path;
    measured.instrument = tag (11, 0.95f, F);
    measured.genre = tag (std::string ("techno"), 1.0f, U);
    measured.kind = tag (0, 0.6f, AU);
    measured.bpm = tag (128, 0.9f, AU);
    measured.root = tag ("A", 0.6f, AU);
    measured.scale = tag ("minor", 0.6f, AU);
    measured.voicing = tag (0, 0.8f, AU); // the table reads a voicing back at 0.8
    measured.bright = tag (0.4f, 0.8f, AU);
    measured.distorted = tag (0.2f, 0.8f, AU);
    measured.seconds = tag (3.75f, 1.0f, AU);
    measured.heard = 1;
    // Has the same measures but a path that is never created. Its key comes back empty, and
    // checkFiles passes over such a row before it could forget anything.
    SampleTags gone = measured;
    gone.path = root + "/unplugged/gone.wav";
    {
        auto lib = library();
        lib.put (std::vector<SampleTags> { measured, gone });
        ASSERT_TRUE (lib.saveTags());
    }

    // The first start holds each row against its file: nothing measured goes.
    auto first = library();
    EXPECT_EQ (first.load(), "");
    ASSERT_NE (first.find (path), nullptr);
    // The saved row had no key. checkFiles then stores the file's key without calling
    // forgetMeasures, since there is no earlier key to differ from.
    EXPECT_EQ (first.find (path)->fileKey, kobu::fileKey (path));
    const auto keepsMeasures = [&measured] (const SampleTags& r) {
        EXPECT_EQ (r.heard, measured.heard);
        EXPECT_EQ (r.kind, measured.kind);
        EXPECT_EQ (r.bpm, measured.bpm);
        EXPECT_EQ (r.root, measured.root);
        EXPECT_EQ (r.scale, measured.scale);
        EXPECT_EQ (r.voicing, measured.voicing);
        EXPECT_EQ (r.bright, measured.bright);
        EXPECT_EQ (r.distorted, measured.distorted);
        EXPECT_EQ (r.seconds, measured.seconds);
    };
    keepsMeasures (*first.find (path));
    // Gaining a key counts as a change in checkFiles, and that alone makes load() save, even if
    // re-tagging alters no row.
    EXPECT_EQ (TagLibrary::fromCsv (*read ("tags.csv")).rows(), first.rows()) << "the key is in tags.csv";

    // Unchanged, the next start keeps it all.
    auto again = library();
    EXPECT_EQ (again.load(), "");
    keepsMeasures (*again.find (path));
    EXPECT_EQ (again.find (path)->fileKey, first.find (path)->fileKey);

    // The same bytes count, at another time: changed in place.
    stampAt (1700000100);
    auto changed = library();
    EXPECT_EQ (changed.load(), "");
    const auto& row = *changed.find (path);
    EXPECT_EQ (row.fileKey, kobu::fileKey (path));
    EXPECT_NE (row.fileKey, first.find (path)->fileKey);
    EXPECT_EQ (row.heard, 0) << "the hear pass listens again";
    EXPECT_FALSE (row.kind.value) << "the kind pass decides again";
    EXPECT_FALSE (row.bpm.value);
    EXPECT_FALSE (row.root.value);
    EXPECT_FALSE (row.scale.value);
    EXPECT_FALSE (row.voicing.value);
    EXPECT_FALSE (row.bright.value) << "the traits pass measures again";
    EXPECT_FALSE (row.distorted.value);
    EXPECT_FALSE (row.seconds.value);
    // Tags from the file name or the user do not depend on the sound, so forgetting the measures
    // must leave them alone.
    EXPECT_EQ (row.instrument, measured.instrument) << "the name's tags stay";
    EXPECT_EQ (row.genre, measured.genre) << "the user's tags stay";
    EXPECT_EQ (TagLibrary::fromCsv (*read ("tags.csv")).rows(), changed.rows()) << "and tags.csv says so";

    // A file that is not there keeps its row as it was: the drive may be unplugged.
    ASSERT_NE (changed.find (gone.path), nullptr);
    keepsMeasures (*changed.find (gone.path));
    EXPECT_TRUE (changed.find (gone.path)->fileKey.empty());
}

TEST_F (LibraryFiles, SaveTagsMovesTheTemporaryOverTheTable)
{
    auto lib = library();
    auto kick = at ("/lib/Kick 01.wav");
    kick.instrument = tag (0, 0.95f, F);
    lib.put ({ kick, at ("/lib/Loops/") });
    ASSERT_TRUE (lib.saveTags()) << "the data folder is created first";
    EXPECT_EQ (lib.tagsFile(), data + "/tags.csv");

    const auto bytes = read ("tags.csv");
    ASSERT_TRUE (bytes);
    EXPECT_EQ (*bytes, withCrLf (lib.toCsv()));
    EXPECT_EQ (bytes->compare (0, 5, "name,"), 0) << "no byte-order mark";
    // The first LF must sit one place after the start of the first CR LF, so no bare LF comes
    // before it.
    EXPECT_EQ (bytes->find ("\n"), bytes->find ("\r\n") + 1) << "CR LF line ends";
    EXPECT_FALSE (isFile (data + "/tags.csv.writing"));
    EXPECT_EQ (TagLibrary::fromCsv (*bytes).rows(), lib.rows());

    // The table goes through "tags.csv.writing": with that name taken the save
    // fails and the old table stays.
    ASSERT_TRUE (createFolders (data + "/tags.csv.writing"));
    // The new row is needed: with the rows unchanged and the file in place, saveTags would return
    // true without trying to write.
    lib.put ({ at ("/lib/new.wav") });
    EXPECT_FALSE (lib.saveTags());
    EXPECT_EQ (read ("tags.csv"), bytes);
    EXPECT_FALSE (TagLibrary().saveTags()) << "a library without a data folder saves nothing";
}

TEST_F (LibraryFiles, ReadOnlyFolderKeepsTheOldTable)
{
    auto lib = library();
    lib.put ({ at ("/lib/a.wav") });
    ASSERT_TRUE (lib.saveTags());
    const auto old = read ("tags.csv");
    ASSERT_EQ (::chmod (data.c_str(), 0500), 0);
    {
        // Lives only in this block, so the permission override is back before the old table is
        // read again below.
        const ObeyingPermissions obeying;
        // AT_EACCESS asks with the effective rights, the ones a write would use. If the folder is
        // still writable the test could prove nothing, so it skips.
        if (::faccessat (AT_FDCWD, data.c_str(), W_OK, AT_EACCESS) == 0)
            GTEST_SKIP() << "this user writes into read-only folders";
        lib.put ({ at ("/lib/b.wav") });
        EXPECT_FALSE (lib.saveTags());
        // saveFolders has no shortcut for an unchanged list, so it tries to write and fails even
        // with no folders.
        EXPECT_FALSE (lib.saveFolders());
        EXPECT_FALSE (isFile (data + "/tags.csv.writing"));
    }
    EXPECT_EQ (read ("tags.csv"), old);
}

TEST_F (LibraryFiles, StartUpWithoutATableLoadsWordsAndFolders)
{
    write ("vocabulary.txt", "\xEF\xBB\xBF# own words\r\ninstrument thud parent=kick\r\n");
    // Either CR or LF ends an entry: "/music/Loops\r/music/Packs" gives two folders, and CR LF
    // leaves an empty piece that is dropped. Trimming takes the outer blanks only, so "/x y/"
    // keeps its inner space and its last slash.
    write ("library-folders.txt", "\xEF\xBB\xBF  /music/Packs  \r\n\r\n   \r\n/music/Loops\r/music/Packs\n\t/x y/\t");
    auto lib = library();
    // A missing tags.csv is no problem to report; one that is there but cannot be read would be.
    EXPECT_EQ (lib.load(), "");
    EXPECT_EQ (lib.size(), 0u);
    ASSERT_EQ (lib.vocabulary.instruments.size(), 1u);
    EXPECT_EQ (lib.vocabulary.instruments[0].name, "thud");
    EXPECT_EQ (lib.folders, (Texts { "/music/Packs", "/music/Loops", "/music/Packs", "/x y/" }))
        << "blank lines dropped, entries trimmed, repeats kept";
    EXPECT_FALSE (isFile (data + "/tags.csv")) << "no rows: nothing to save";

    // One added folder rewrites the whole list, so the mixed line ends and blanks of the old file
    // are gone afterwards.
    ASSERT_TRUE (lib.addFolder ("/music/New"));
    EXPECT_EQ (read ("library-folders.txt"), "/music/Packs\r\n/music/Loops\r\n/music/Packs\r\n/x y/\r\n/music/New\r\n");
}

TEST_F (LibraryFiles, EmptyListsDeleteTheirFilesAndNoChangeWritesNothing)
{
    auto lib = library();
    ASSERT_EQ (lib.vocabulary.addInstrument ({ "thud", 0, {} }), "");
    lib.served.remember ("/lib/a.wav");
    ASSERT_TRUE (lib.saveVocabulary());
    ASSERT_TRUE (lib.saveServed());
    EXPECT_EQ (read ("samples-served.txt"), "/lib/a.wav\r\n");
    EXPECT_TRUE (isFile (data + "/vocabulary.txt"));

    lib.vocabulary = {};
    lib.served = {};
    EXPECT_TRUE (lib.saveVocabulary());
    EXPECT_TRUE (lib.saveServed());
    EXPECT_FALSE (isFile (data + "/vocabulary.txt"));
    EXPECT_FALSE (isFile (data + "/samples-served.txt"));
    EXPECT_TRUE (lib.saveServed()) << "deleting what is not there succeeds";

    // Unlike the vocabulary and the served list, an empty folder list is written as an empty file,
    // not deleted.
    ASSERT_TRUE (lib.saveFolders());
    EXPECT_EQ (read ("library-folders.txt"), "") << "an empty list leaves an empty file";

    ASSERT_TRUE (lib.addFolder ("/music/A"));
    // With the file deleted, a needless write would bring it back. The next three calls change
    // nothing in the list, so they must return true and leave the file absent.
    ASSERT_EQ (::unlink ((data + "/library-folders.txt").c_str()), 0);
    EXPECT_TRUE (lib.addFolder ("/music/A"));
    EXPECT_TRUE (lib.addFolder (""));
    EXPECT_TRUE (lib.removeFolder ("/music/B"));
    EXPECT_FALSE (isFile (data + "/library-folders.txt")) << "no change, nothing written";
    EXPECT_TRUE (lib.removeFolder ("/music/A"));
    EXPECT_EQ (read ("library-folders.txt"), "");
    EXPECT_EQ (lib.folders, Texts {});

    // folderPaths turns the slashes in a copy; the list itself keeps the text as it was entered.
    lib.folders = { "C:\\Samples\\Drums", "/music/A" };
    EXPECT_EQ (lib.folderPaths(), (Texts { "C:/Samples/Drums", "/music/A" }));
}

TEST_F (LibraryFiles, ServedPathsLoseEveryCrAtTheLineEnd)
{
    for (const char* text : { "a\r", "a\r\r\n", "a\r\n", "a" })
    {
        write ("samples-served.txt", text);
        auto lib = library();
        lib.loadServed();
        ASSERT_EQ (lib.served.size(), 1u) << text;
        EXPECT_EQ (lib.served.paths().front(), "a");
        // Saving writes "a" with CR LF, so the second load meets a CR again. A CR kept in the path
        // would have gone into the file as part of the name.
        ASSERT_TRUE (lib.saveServed());
        lib.loadServed();
        EXPECT_EQ (lib.served.paths().front(), "a") << "and again after a save";
    }
}

TEST_F (LibraryFiles, AdoptsTheDeepestSharedFolderBelowHomeAndRoot)
{
    // Written on Windows: the home folder has three segments, so folders below
    // it are adopted at least five deep, others at least three.
    auto win = library ("C:\\Users\\u");
    // The first two rows share C:/Users/u/Music/Packs, exactly five segments, so that one folder
    // covers both. D:/Loops has only two, fewer than the three asked for, but its sample lies
    // directly in it and there is nothing deeper to choose.
    win.put ({ at ("C:/Users/u/Music/Packs/A/k.wav"), at ("C:/Users/u/Music/Packs/B/s.wav"), at ("D:/Loops/x.wav"),
               at ("E:/Sets/One/y.wav") });
    ASSERT_TRUE (win.adoptRowFolders());
    EXPECT_EQ (win.folders, (Texts { "C:/Users/u/Music/Packs", "D:/Loops", "E:/Sets/One" }));
    EXPECT_EQ (read ("library-folders.txt"), "C:/Users/u/Music/Packs\r\nD:/Loops\r\nE:/Sets/One\r\n");

    // The last slash of the home folder is cut before the prefix is built; otherwise the prefix
    // would end in two slashes and match no row.
    auto lib = library ("/home/u/");
    lib.folders = { "/music/Held" };
    lib.put ({
        at ("/home/u/Music/Packs/A/k.wav"),
        at ("/home/u/Music/Packs/B/s.wav"),
        at ("/home/u/Downloads/kick.wav"),
        at ("/mnt/lib/Drums/Kicks/k.wav"),
        at ("/mnt/lib/Keys/p.wav"),
        at ("/music/Held/Sub/h.wav"), // a listed folder holds it
        at ("/top.wav"),              // directly under the root
        at ("k.wav"),                 // no folder at all
        at ("relative/Pack/Sub/x.wav"),
        at ("/mnt/../x/y.wav"),
        at ("C:/z.wav"), // directly on a drive
    });
    ASSERT_TRUE (lib.adoptRowFolders());
    // Folders below home are appended before the others. /mnt/lib is shared by two rows but is
    // only two deep, under the least depth of three, so Drums/Kicks and Keys are adopted apart.
    // Home needs four: /home/u/Music/Packs just reaches it.
    EXPECT_EQ (lib.folders, (Texts { "/music/Held", "/home/u/Downloads", "/home/u/Music/Packs", "/mnt/lib/Drums/Kicks",
                                     "/mnt/lib/Keys" }));
    const auto saved = read ("library-folders.txt");

    // A write would bring the file back. /top.wav and C:/z.wav are still under no listed folder
    // and are looked at again, but they yield nothing to adopt, so the list does not grow and is
    // not saved.
    ASSERT_EQ (::unlink ((data + "/library-folders.txt").c_str()), 0);
    EXPECT_TRUE (lib.adoptRowFolders());
    EXPECT_EQ (lib.folders.size(), 5u) << "every row is held now";
    EXPECT_FALSE (isFile (data + "/library-folders.txt"));

    // An empty home gives an empty prefix, which every path would start with, so adoptRowFolders
    // then counts no row as below home.
    TagLibrary rooted (data, "");
    rooted.put ({ at ("/top.wav"), at ("/a.wav"), at ("\\b.wav") });
    EXPECT_TRUE (rooted.adoptRowFolders());
    EXPECT_EQ (rooted.folders, Texts {}) << "the root \"/\" is never adopted";
}

TEST (CommonFolders, JoinAndGroup)
{
    EXPECT_EQ (pathSegments ("C:\\a//b/"), (Texts { "C:", "a", "b" }));
    // The second argument is how many segments to join. A drive stands first without a slash,
    // other paths get one in front, and no segments at all give the root.
    EXPECT_EQ (joinFolder ({ "C:", "a" }, 2), "C:/a");
    EXPECT_EQ (joinFolder ({ "C:" }, 1), "C:");
    EXPECT_EQ (joinFolder ({ "home", "u" }, 2), "/home/u");
    EXPECT_EQ (joinFolder ({ "home" }, 0), "/");
    // The two paths share only the root, less than the three segments asked for, so the group
    // splits into one folder each.
    EXPECT_EQ (commonFolders ({ "/a/x.wav", "/b/y.wav" }, 3), (Texts { "/a", "/b" }));
    EXPECT_EQ (commonFolders ({ "/p/q/r/s/x.wav", "/p/q/r/t/y.wav" }, 3), (Texts { "/p/q/r" }));
    EXPECT_EQ (commonFolders ({ "/p/x.wav", "/p/q/r/y.wav" }, 3), (Texts { "/p" })) << "a sample directly in /p";
    EXPECT_EQ (commonFolders ({ "x.wav", "/y.wav" }, 3), Texts {});
    EXPECT_EQ (groupFolders ({}, 3), Texts {});
}

TEST_F (LibraryFiles, ImportMergesKeepingTheUsersTags)
{
    auto lib = library();
    EXPECT_EQ (lib.importCsv (root + "/missing.csv"), -1);
    EXPECT_EQ (lib.importCsv (""), -1);
    EXPECT_EQ (lib.importCsv (root), -1) << "a folder";
    // Opening a pipe to read waits until someone writes to it, so the import has to check for a
    // regular file before opening.
    const auto pipe = root + "/pipe.csv";
    ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);
    EXPECT_EQ (lib.importCsv (pipe), -1) << "a pipe is never opened";

    auto mine = at ("/music/Packs/A/k.wav");
    mine.genre = tag ("house", 1.0f, U);
    mine.instrument = tag (0, 0.95f, F);
    lib.put ({ mine });

    auto theirs = at ("/music/Packs/A/k.wav");
    theirs.genre = tag ("techno", 1.0f, U);
    theirs.instrument = tag (2, 1.0f, U);
    theirs.bpm = tag (120, 0.95f, F);
    const auto file = outside ("other.csv", "\xEF\xBB\xBF" + withCrLf (tableText ({ theirs, at ("/music/Packs/B/s.wav"),
                                                                                  at ("relative/Pack/x.wav"), at ("/t.wav") })));
    std::string problem;
    // Four rows come in and one path is already in the library, so three are new. A return of 0
    // means nothing new, while -1 is kept for a file that could not be read.
    EXPECT_EQ (lib.importCsv (file, &problem), 3);
    EXPECT_EQ (problem, "");
    EXPECT_EQ (lib.size(), 4u);
    const auto* k = lib.find ("/music/Packs/A/k.wav");
    ASSERT_NE (k, nullptr);
    // importCsv copies the stored user tags onto the incoming row before put merges it. So "house"
    // replaces the imported "techno", while the stored instrument came from the file name and
    // gives way to the imported user tag.
    EXPECT_EQ (k->genre, tag ("house", 1.0f, U)) << "the stored user tag wins over the imported one";
    EXPECT_EQ (k->instrument, tag (2, 1.0f, U)) << "a user tag the library did not have comes in";
    EXPECT_EQ (k->bpm, tag (120, 0.95f, F));
    EXPECT_EQ (lib.folders, (Texts { "/music/Packs/A", "/music/Packs/B" }))
        << "three segments deep at least; relative paths and the root adopt nothing";
    EXPECT_EQ (TagLibrary::fromCsv (*read ("tags.csv")).rows(), lib.rows()) << "the table was saved";

    EXPECT_EQ (lib.importCsv (file), 0) << "the same rows again are not new";
    EXPECT_EQ (lib.size(), 4u);
    EXPECT_EQ (lib.find ("/music/Packs/A/k.wav")->genre, tag ("house", 1.0f, U));

    ASSERT_TRUE (createFolders (data + "/tags.csv.writing"));
    // The new row still counts although the table could not be saved; the failure shows only in
    // problem, which keeps the first sentence set.
    EXPECT_EQ (lib.importCsv (outside ("more.csv", tableText ({ at ("/music/Packs/C/n.wav") })), &problem), 1);
    EXPECT_EQ (problem, TagLibrary::kTagsNotWritten);
}

TEST_F (LibraryFiles, UnreadableVocabularyKeepsTheOwnInstruments)
{
    auto thud = at ("/music/Packs/A/Thud.wav");
    thud.instrument = tag (0, 0.95f, F);
    // The tag comes from the file name, not the user, and only the vocabulary backs it. Dropping
    // it at this start would be saved to the table too.
    thud.userInstrument = tag ("thud", 0.95f, F);
    write ("tags.csv", withCrLf (tableText ({ thud })));
    // Listing the folder means the row is already held, so adoption has nothing to add or write.
    write ("library-folders.txt", "/music/Packs\r\n");

    // Over the reader's cap: the file is there but cannot be read.
    write ("vocabulary.txt", std::string (TagLibrary::kMaxListFileBytes + 1, '#'));
    auto lib = library();
    EXPECT_EQ (lib.load(), TagLibrary::kVocabularyNotRead);
    ASSERT_EQ (lib.size(), 1u);
    EXPECT_EQ (lib.rows()[0].userInstrument.value, "thud");
    // The vocabulary in memory is empty here, yet importing the same row must not take its own
    // instrument away.
    EXPECT_EQ (lib.importCsv (outside ("again.csv", tableText ({ thud }))), 0);
    EXPECT_EQ (lib.find (thud.path)->userInstrument.value, "thud");
    EXPECT_EQ (TagLibrary::fromCsv (*read ("tags.csv")).rows()[0].userInstrument.value, "thud");

    // Nor does a folder where the file should be.
    ASSERT_EQ (::unlink ((data + "/vocabulary.txt").c_str()), 0);
    ASSERT_TRUE (createFolders (data + "/vocabulary.txt"));
    auto foldered = library();
    EXPECT_EQ (foldered.load(), TagLibrary::kVocabularyNotRead);
    EXPECT_EQ (foldered.rows()[0].userInstrument.value, "thud");
    EXPECT_TRUE (foldered.vocabulary.empty());
    ASSERT_EQ (::rmdir ((data + "/vocabulary.txt").c_str()), 0);

    // A vocabulary that was read and no longer names it drops it.
    write ("vocabulary.txt", "instrument other parent=kick\r\n");
    auto fresh = library();
    EXPECT_EQ (fresh.load(), "");
    EXPECT_FALSE (fresh.rows()[0].userInstrument.value);
    EXPECT_FALSE (TagLibrary::fromCsv (*read ("tags.csv")).rows()[0].userInstrument.value) << "and saves";
}

TEST_F (LibraryFiles, StartUpReadsTheTableAndTopsRowsUp)
{
    auto plain = at ("/music/Packs/A/Snare02.wav");
    write ("tags.csv", "\xEF\xBB\xBF" + withCrLf (tableText ({ plain })));
    write ("samples-served.txt", "/music/Packs/A/Snare02.wav\r\n");
    auto lib = library();
    EXPECT_EQ (lib.load(), "");
    ASSERT_EQ (lib.size(), 1u) << "the byte-order mark does not turn the header into a row";
    // The table held no instrument for this row; load() took it from "Snare02" in the path.
    EXPECT_TRUE (lib.rows()[0].instrument.is (2)) << "topped up from the path";
    EXPECT_TRUE (lib.served.contains (plain.path));
    EXPECT_EQ (lib.folders, (Texts { "/music/Packs/A" }));
    EXPECT_EQ (TagLibrary::fromCsv (*read ("tags.csv")).rows(), lib.rows()) << "the topped-up rows were saved";

    ASSERT_EQ (lib.vocabulary.addInstrument ({ "rattle", 2, { "snare02" } }), "");
    std::string problem;
    EXPECT_EQ (lib.reapplyVocabulary (&problem), 1u);
    EXPECT_EQ (problem, "");
    EXPECT_EQ (TagLibrary::fromCsv (*read ("tags.csv")).rows()[0].userInstrument.value, "rattle");
    // The row already carries the tag, so its re-tagged copy shows no change, nothing is merged
    // and the table is not written.
    EXPECT_EQ (lib.reapplyVocabulary(), 0u) << "nothing more to change";

    // A table that is not a regular file is never opened.
    ASSERT_EQ (::unlink ((data + "/tags.csv").c_str()), 0);
    // As the name exists but is no regular file, load() reports it instead of taking it for a
    // first start. No row changes, so nothing is saved over it.
    ASSERT_EQ (::mkfifo ((data + "/tags.csv").c_str(), 0600), 0);
    auto piped = library();
    EXPECT_EQ (piped.load(), TagLibrary::kTagsNotRead);
    EXPECT_EQ (piped.size(), 0u);
}

TEST_F (LibraryFiles, RandomAndCutListFilesNeverBreakTheLoad)
{
    // The fixed seed gives the same files on every run, so a failing round can be repeated.
    std::mt19937 rng (7);
    const std::string alphabet = "/\\ \r\n\t,\"abc.wav#=instrument parent=kick aliases concept";
    auto kick = at ("/music/Packs/A/Kick 01.wav");
    kick.userInstrument = tag ("thud", 1.0f, U);
    const std::pair<const char*, std::string> good[] = {
        { "tags.csv", withCrLf (tableText ({ kick, at ("/music/B/s.wav") })) },
        { "library-folders.txt", "/music/Packs\r\n/music/B\r\n" },
        { "samples-served.txt", "/music/B/s.wav\r\n" },
        { "vocabulary.txt", "instrument thud parent=kick aliases=th\r\nconcept dusty band=style style=warm bpm=80-90\r\n" },
    };
    for (int round = 0; round < 80; ++round)
    {
        for (const auto& [name, valid] : good)
        {
            // Odd rounds cut a good file short; even ones write random bytes.
            std::string text;
            // The remainder runs from 0 to the full size, so both an empty file and an uncut one
            // can come up.
            if (round % 2 == 1)
                text = valid.substr (0, rng() % (valid.size() + 1));
            else
                for (auto n = rng() % 400; n > 0; --n)
                    text += rng() % 5 == 0 ? static_cast<char> (rng() % 256) : alphabet[rng() % alphabet.size()];
            write (name, text);
        }
        auto lib = library();
        // The returned problem is ignored: damaged files may well report one. What counts is that
        // the load ends and that a second one finds the same table and folders.
        lib.load();
        ASSERT_LE (lib.served.size(), ServedMemory::kMaxServed);
        for (const auto& f : lib.folders)
            ASSERT_FALSE (f.empty());
        auto again = library();
        again.load();
        ASSERT_EQ (again.toCsv(), lib.toCsv()) << "a load saves what it changes";
        ASSERT_EQ (again.folders, lib.folders);
    }
}
} // namespace

// A big library's start shares the looks at the files and the re-tagging
// over the cores: the rows, their order, keys and tags, and the table saved,
// are the same as on one core.
TEST_F (LibraryFiles, ABigTableLoadsOnEveryCoreAsOnOne)
{
    constexpr auto AU = TagSource::audio;
    constexpr int kRows = 3000;
    const char* folders[] = { "Kicks", "Snares", "Bassloops", "Hats", "FX" };
    const char* names[] = { "kick_hard", "snare02", "techno_synth02", "hat_open", "riser" };
    std::vector<SampleTags> rows;
    for (int i = 0; i < kRows; ++i)
    {
        const int f = i % 5;
        // 40 is even, so i % 40 and i are odd or even together, and each pack number goes with one
        // ending only.
        const auto pack = "pack_" + std::to_string (i % 40) + (i % 2 ? "_deep_house" : "_acoustic_kit");
        auto r = at (root + "/packs/" + pack + "/" + folders[f] + "/" + names[f] + "_" + std::to_string (i) + ".wav");
        // Every third row's file is there; the rest are on a drive unplugged.
        if (i % 3 == 0)
            r.path = outside ("file_" + std::to_string (i) + ".wav", "RIFF" + std::to_string (i));
        if (i % 4 == 0)
        {
            r.kind = tag (0, 0.6f, AU);
            r.bpm = tag (120 + i % 9, 0.9f, AU);
            r.heard = 1;
            // Row 0 has its file and its true key, so it keeps its measures. Row 12 has its file
            // but a foreign key, so they go. Row 4 has a foreign key and no file, so it stays as
            // it is.
            r.fileKey = i % 8 == 0 ? kobu::fileKey (r.path) : "0123456789abcdef-v1"; // kept, or changed since
        }
        // Rows 0, 14, 28 and so on get "rattle", which the vocabulary names; rows 7, 21, 35 get
        // "gone", which it does not and which the load must drop.
        if (i % 7 == 0)
            r.userInstrument = tag (i % 14 == 0 ? "rattle" : "gone", 0.95f, U);
        rows.push_back (std::move (r));
    }
    {
        auto lib = library();
        ASSERT_EQ (lib.vocabulary.addInstrument ({ "rattle", 2, { "snare02" } }), "");
        ASSERT_TRUE (lib.saveVocabulary());
    }
    write ("tags.csv", tableText (rows));
    const auto stored = *read ("tags.csv");
    const auto vocabulary = *read ("vocabulary.txt");

    // Each run starts from its own copy of the same bytes; in a shared folder the second would
    // find the table the first had already topped up.
    const auto loadIn = [&] (const std::string& folder) {
        EXPECT_TRUE (createFolders (folder));
        EXPECT_TRUE (writeFileReplacing (folder + "/tags.csv", stored));
        EXPECT_TRUE (writeFileReplacing (folder + "/vocabulary.txt", vocabulary));
        TagLibrary lib (folder, "/home/u");
        EXPECT_EQ (lib.load(), "");
        return std::make_pair (lib.rows(), readWholeFile (folder + "/tags.csv", std::size_t (64) << 20));
    };
    const auto many = loadIn (root + "/many");
    std::pair<std::vector<SampleTags>, std::optional<std::string>> one;
    // The affinity is set on a thread of its own, so it ends with that thread and later tests keep
    // every core. Threads started from it inherit the limit on Linux.
    std::thread ([&] {
        // This thread alone, on the processor it runs on now.
        cpu_set_t here;
        CPU_ZERO (&here);
        // sched_getcpu returns -1 on failure, and processor 0 is taken then.
        CPU_SET (std::max (0, sched_getcpu()), &here);
        ASSERT_EQ (sched_setaffinity (0, sizeof (here), &here), 0);
        // Without this check the comparison could quietly be between two runs on many cores. A
        // failed ASSERT leaves only this thread's function, but "one" then stays empty and the
        // size check below fails.
        ASSERT_EQ (kobu::EveryCore::usableThreads(), 1);
        one = loadIn (root + "/one");
    }).join();

    ASSERT_EQ (many.first.size(), (std::size_t) kRows);
    ASSERT_EQ (one.first.size(), many.first.size());
    for (std::size_t i = 0; i < many.first.size(); ++i)
        ASSERT_EQ (many.first[i], one.first[i]) << "row " << i;
    EXPECT_EQ (many.second, one.second) << "the same table saved";
    // load() writes the table only after a key or tag changed, so text that differs from the
    // stored one shows that it did.
    EXPECT_NE (many.second, stored) << "the load changed rows, so the test shares real work";

    // What the load did, so that equal results are not equally empty.
    const auto* kept = &many.first[0];
    for (const auto& r : many.first)
        if (r.path == rows[0].path)
            kept = &r;
    EXPECT_EQ (kept->fileKey, kobu::fileKey (rows[0].path));
    EXPECT_EQ (kept->heard, 1) << "the file did not change: its measures stay";
    int forgotten = 0, rattles = 0, gone = 0;
    for (const auto& r : many.first)
    {
        forgotten += (r.fileKey == kobu::fileKey (r.path) && ! r.fileKey.empty() && r.heard == 0) ? 1 : 0;
        rattles += r.userInstrument.value == std::string ("rattle") ? 1 : 0;
        gone += r.userInstrument.value == std::string ("gone") ? 1 : 0;
    }
    EXPECT_GT (forgotten, 0) << "rows whose file changed forget what was heard";
    EXPECT_GT (rattles, 0);
    EXPECT_EQ (gone, 0) << "an own instrument the vocabulary no longer names goes";
}
