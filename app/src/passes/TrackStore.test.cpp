/*
 * Checks content keys, index lines and TrackStore against real files, in temporary folders that
 * are removed when a test ends. Tests place raw text in the store's folder or save through the
 * store, then compare the bytes on disk or read them back, often through a second store, because
 * rows held in memory would hide a write that never landed. The Faults tests block writes or race
 * threads on one store, and the fuzz test feeds damaged text to the index, user, analysis and grid
 * readers. Expected times rest on bars of 240 / bpm seconds, so 2 s at 120 BPM.
 */
#include "passes/TrackStore.h"

#include "FuzzText.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace kobu;
using namespace kobu::tracks;

// Has the shape isContentKey accepts; with any other, the store would refuse the call. The store
// never compares a key with a song's bytes, so an invented one will do.
constexpr const char* kKey = "0123456789abcdef-42";

/** A sandbox folder holding the Tracks folder, so a test can see whether
    anything was written beside it. */
struct Sandbox
{
    Sandbox ()
        : root (juce::File::createTempFile ("kobu-tracks"))
        , tracks (root.getChildFile ("Tracks"))
    {
        // createTempFile only picks an unused name, so the folder is made here. Tracks is left for
        // the store's constructor or for write to create.
        root.createDirectory ();
    }
    ~Sandbox ()
    {
        // A test that fails while the folder is read-only leaves it so, and its files could then
        // not be deleted. When Tracks does not exist the call fails without effect.
        chmod (tracks.getFullPathName ().toRawUTF8 (), 0700);
        root.deleteRecursively ();
    }

    void write (const juce::File& file, std::string_view bytes) const
    {
        // Not through a juce stream: its flush syncs to disk, and fuzz rounds write thousands of times.
        file.getParentDirectory ().createDirectory ();
        std::ofstream out (file.getFullPathName ().toStdString (), std::ios::binary | std::ios::trunc);
        out.write (bytes.data (), (std::streamsize)bytes.size ());
    }

    std::string read (const juce::File& file) const
    {
        // A missing file reads as "", just like an empty one, so tests that must tell them apart
        // ask exists instead.
        return library::readWholeFile (file.getFullPathName ().toStdString (), 1u << 24).value_or ("");
    }

    /** Every file and folder under the sandbox, as paths below it. */
    std::set<std::string> contents () const
    {
        std::set<std::string> names;
        // Hidden entries are listed too, so a leftover temporary of the store, whose name starts
        // with a dot, shows up here.
        for (const auto& entry :
            juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            names.insert (entry.getFile ().getRelativePathFrom (root).toStdString ());
        return names;
    }

    const juce::File root;
    const juce::File tracks;
};

/** An analysis with a tempo, three bars from bar −1 and two cues. */
TrackAnalysis analysisAt (double bpm, double firstDownbeatSec, int32_t phraseBar = 0)
{
    // No key is set, and the JSON then has no "key" member, which the test of
    // loadAnalysisNotingKey relies on. At 120 BPM from 0.5 s the three bars start at -1.5, 0.5 and
    // 2.5 s.
    TrackAnalysis a;
    a.seconds = 180.0;
    a.sampleRate = 44100.0;
    a.bpm = bpm;
    a.firstDownbeatSec = firstDownbeatSec;
    a.firstBar = -1;
    a.phraseBar = phraseBar;
    for (int i = 0; i < 3; ++i)
    {
        TrackAnalysis::Bar b;
        b.startSec = a.barTime (a.firstBar + i);
        a.bars.push_back (b);
    }
    a.cues.push_back ({ 2, a.barTime (2), 4, 0, -1, 1.0f });
    a.cues.push_back ({ 6, a.barTime (6), 4, 1, 0, 0.5f });
    // Also serves as a marker: a grid file saved with another value shows which of the two
    // loadEffective returned.
    a.tempoConfidence = 0.5;
    return a;
}

// Size and time are the same for every row, so two rows of one path that differ only in the key
// count as the same unchanged file to upsertRow.
TrackIndexRow rowOf (std::string path, std::string key = {})
{
    TrackIndexRow row;
    row.path = std::move (path);
    row.size = 1000;
    row.modifiedMs = 1700000000000;
    row.seconds = 182.5;
    row.key = std::move (key);
    return row;
}

/** A stream that counts the bytes it hands out. */
class CountingStream : public juce::MemoryInputStream
{
public:
    using juce::MemoryInputStream::MemoryInputStream;
    int read (void* dest, int bytes) override
    {
        const int got = juce::MemoryInputStream::read (dest, bytes);
        // Adds what was delivered, not what was asked for. Seeking costs nothing here, so only the
        // windows really read are counted.
        bytesRead += got;
        return got;
    }
    int64_t bytesRead = 0;
};

// The i / 977 term breaks a pattern that would otherwise repeat every 256 bytes. Without it the
// windows at 0 and 65536 would hold the same bytes, and mixing them up would go unnoticed.
std::string bytesOfSize (std::size_t size)
{
    std::string bytes (size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (char)((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// The expected key of a file hashed in one piece: the hash of all its bytes, then the size.
std::string wholeKey (std::string_view bytes)
{
    return contentKeyText (fnv1a (kFnv1aBasis, bytes), bytes.size ());
}

TEST (ContentKey, HashesSmallFilesWholeAndLongOnesInThreeWindows)
{
    Sandbox box;
    const auto abc = box.root.getChildFile ("abc.wav");
    box.write (abc, "abc");
    // A literal, because the other expected keys are built with the same hash functions as the
    // code and would follow a change in them. Stored files are named by these keys, so a changed
    // hash would orphan them.
    EXPECT_EQ (contentKey (abc), "e71fa2190541574b-3");

    const auto empty = box.root.getChildFile ("empty.wav");
    box.write (empty, "");
    EXPECT_EQ (contentKey (empty), "");
    EXPECT_EQ (contentKey (box.root), "") << "a folder has no key";
    EXPECT_EQ (contentKey (box.root.getChildFile ("missing.wav")), "");

    // 196608 is three windows of 65536, the largest size that is still hashed whole.
    const auto whole = bytesOfSize (196608);
    const auto wholeFile = box.root.getChildFile ("whole.wav");
    box.write (wholeFile, whole);
    EXPECT_EQ (contentKey (wholeFile), wholeKey (whole));

    // One byte more: start, middle and end windows of 64 KiB.
    auto longer = bytesOfSize (196609);
    // 98304 - 32768 = 65536, so the middle window starts right where the first one ends and covers
    // bytes 65536 to 131071. The end window starts at 131073, which leaves only byte 131072 out.
    const std::size_t middle = 196609 / 2 - 32768;
    const auto windowed = fnv1a (fnv1a (fnv1a (kFnv1aBasis, std::string_view (longer).substr (0, 65536)),
                                     std::string_view (longer).substr (middle, 65536)),
        std::string_view (longer).substr (196609 - 65536, 65536));
    const auto longFile = box.root.getChildFile ("long.wav");
    box.write (longFile, longer);
    const auto key = contentKey (longFile);
    EXPECT_EQ (key, contentKeyText (windowed, 196609));

    // The size stays the same and no window covers the byte, so the key cannot change: two files
    // that differ only between the windows share a key.
    longer[131072] ^= 0x5A; // the one byte between the middle and the end window
    box.write (longFile, longer);
    EXPECT_EQ (contentKey (longFile), key);
    // Byte 65546 lies inside the middle window, so this change must reach the hash.
    longer[middle + 10] ^= 0x5A;
    box.write (longFile, longer);
    EXPECT_NE (contentKey (longFile), key);
}

TEST (ContentKey, NeverReadsMoreThanTheWholeFileLimit)
{
    for (const std::size_t size : { (std::size_t)1, (std::size_t)65536, (std::size_t)196608,
             (std::size_t)196609, (std::size_t)262144, (std::size_t)5000000 })
    {
        const auto bytes = bytesOfSize (size);
        // The last argument makes the stream read the caller's memory without copying it, so bytes
        // has to outlive it.
        CountingStream in (bytes.data (), bytes.size (), false);
        EXPECT_FALSE (contentKey (in).empty ()) << size;
        EXPECT_LE (in.bytesRead, kContentKeyWhole) << size;
        // The equality also rules out reading too little: 5,000,000 bytes must cost exactly three
        // windows, and a single byte must be read once.
        EXPECT_EQ (in.bytesRead, std::min<int64_t> ((int64_t)size, kContentKeyWhole)) << size;
    }
}

TEST (IndexLines, WriteAndReadEveryField)
{
    // The TAB in the path is deliberate. Only the first four TABs separate fields and the rest of
    // the line is the path, which is why the path comes last.
    auto row = rowOf ("/music/a\tb/song.wav", "e71fa2190541574b-3");
    row.modifiedMs = -1500;
    // The largest uint64_t; one more is refused in the table below. The negative time stands for a
    // file dated before 1970.
    row.size = 18446744073709551615ull;
    row.seconds = 182.125;
    EXPECT_EQ (
        indexLine (row), "182.125\t18446744073709551615\t-1500\te71fa2190541574b-3\t/music/a\tb/song.wav");
    EXPECT_EQ (parseIndexLine (indexLine (row)), row);

    // Every length reads back as the number written, so a row read and
    // written again is the row that was written.
    for (const double seconds : { 182.123456789, 1.0 / 3.0, 0.1, 1.5e-6, 5e-324, 1e-7, 1e15 + 0.125,
             123456789.98765432, 1.7976931348623157e308, -0.0 })
    {
        row.seconds = seconds;
        const auto line = indexLine (row);
        const auto back = parseIndexLine (line);
        ASSERT_TRUE (back.has_value ()) << line;
        EXPECT_EQ (back->seconds, seconds) << line;
        // Comparing the text catches what the comparison of numbers cannot: -0.0 equals 0.0, so a
        // sign lost in reading would show only here.
        EXPECT_EQ (indexLine (*back), line);
        // The first character outside the set must be the first TAB, so even 5e-324 is written out
        // in full, without an exponent.
        EXPECT_EQ (line.find_first_not_of ("-.0123456789"), line.find ('\t')) << "plain decimal digits";
    }

    struct Case
    {
        const char* line;
        bool valid;
    };
    const Case cases[] = {
        { "1\t2\t3\t\t/p", true }, // no key
        { " 1.5\t +2\t-3x\tk\t/p",
            true }, // white space, signs and trailing characters as the C library reads them
        { "1\t2\t3\t/p", false }, // three TABs
        { "1\t2\t3\tkey\t", false }, // nothing after the fourth TAB
        { "x\t2\t3\tkey\t/p", false }, // seconds are not a number
        { "\"1\"\t2\t3\tkey\t/p", false }, // a string is not a number
        { "1e400\t2\t3\tkey\t/p", false }, // overflowed seconds
        { "1\t\t3\tkey\t/p", false }, // no digits
        { "1\t18446744073709551616\t3\tkey\t/p", false }, // 2^64
        { "1\t2\t9223372036854775808\tkey\t/p", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseIndexLine (c.line).has_value (), c.valid) << c.line;
    // strtoll stops at the x and keeps -3. The bad key in the same line costs only the key, not
    // the row, so the song is merely keyed again.
    EXPECT_EQ (parseIndexLine (" 1.5\t +2\t-3x\tk\t/p")->modifiedMs, -3);
    EXPECT_EQ (parseIndexLine (" 1.5\t +2\t-3x\tk\t/p")->key, "") << "not a content key";
}

TEST (TrackStore, IndexFileSkipsBadLinesLaterLinesWinAndLinesEndWithCrLf)
{
    Sandbox box;
    // Mixes the three kinds of line end and gives /m/a.wav twice. The broken line has no TAB, the
    // line starting with 12 has no path and the one starting with x has no number.
    box.write (box.tracks.getChildFile ("index.tsv"),
        "10\t1\t2\t0123456789abcdef-1\t/m/a.wav\r\n"
        "broken line\n"
        "11\t1\t2\t\t/m/with\ttab.wav\r"
        "12\t1\t2\t\t\n"
        "x\t1\t2\t\t/m/c.wav\r\n"
        "13\t5\t6\t\t/m/a.wav\n");
    TrackStore store (box.tracks);
    EXPECT_EQ (store.rowCount (), 2);
    // Loading does not mark the rows as changed, so opening a store never rewrites its index by
    // itself, even when lines were skipped.
    EXPECT_FALSE (store.isDirty ());
    const auto a = store.findRow ("/m/a.wav");
    ASSERT_TRUE (a);
    EXPECT_EQ (a->seconds, 13.0);
    EXPECT_EQ (a->size, 5u);
    // The later line replaces the whole row. Unlike upsertRow, loading carries no key over from
    // the earlier line.
    EXPECT_EQ (a->key, "");
    ASSERT_TRUE (store.findRow ("/m/with\ttab.wav"));
    EXPECT_FALSE (store.findRow ("/m/c.wav"));
    EXPECT_TRUE (store.findFreshRow ("/m/a.wav", 5, 6));
    EXPECT_FALSE (store.findFreshRow ("/m/a.wav", 5, 7));
    EXPECT_FALSE (store.findFreshRow ("/m/a.wav", 4, 6));

    store.upsertRow (rowOf ("/m/b.wav", kKey));
    EXPECT_TRUE (store.isDirty ());
    ASSERT_TRUE (store.saveIndex ());
    EXPECT_FALSE (store.isDirty ());
    // The rows come out in byte order of their paths, as the map holds them, and the skipped lines
    // are gone. Each line end is a single CR LF although the text passes through withCrLf after
    // the ends were added.
    EXPECT_EQ (box.read (box.tracks.getChildFile ("index.tsv")),
        "13\t5\t6\t\t/m/a.wav\r\n"
        "182.5\t1000\t1700000000000\t0123456789abcdef-42\t/m/b.wav\r\n"
        "11\t1\t2\t\t/m/with\ttab.wav\r\n");

    TrackStore again (box.tracks);
    EXPECT_EQ (again.rowCount (), 3);
    EXPECT_EQ (again.findRow ("/m/b.wav"), rowOf ("/m/b.wav", kKey));
}

TEST (TrackStore, SavesTheIndexOnlyAfterAChange)
{
    Sandbox box;
    TrackStore store (box.tracks);
    const auto index = box.tracks.getChildFile ("index.tsv");
    EXPECT_TRUE (store.saveIndex ());
    EXPECT_FALSE (index.exists ()) << "nothing to write";

    store.upsertRow (rowOf ("/m/a.wav", kKey));
    ASSERT_TRUE (store.saveIndex ());
    // With the file gone, a needless second write would be visible because it would bring the file
    // back.
    ASSERT_TRUE (index.deleteFile ());
    EXPECT_TRUE (store.saveIndex ());
    EXPECT_FALSE (index.exists ()) << "no change since the last write";

    // The same file stored again without its key keeps the key and is no change.
    store.upsertRow (rowOf ("/m/a.wav"));
    EXPECT_FALSE (store.isDirty ());
    EXPECT_EQ (store.findRow ("/m/a.wav")->key, kKey);

    // A changed file stored without a key loses it.
    auto changed = rowOf ("/m/a.wav");
    // One byte more than the stored 1000 means the content may differ, so the old key must not be
    // carried over.
    changed.size = 1001;
    store.upsertRow (changed);
    EXPECT_TRUE (store.isDirty ());
    EXPECT_EQ (store.findRow ("/m/a.wav")->key, "");
}

TEST (TrackStore, EmptyOrForeignKeysTouchNoDisk)
{
    Sandbox box;
    TrackStore store (box.tracks);
    // Removes the folder the constructor made. writeText creates it again before writing, so any
    // write that slips through shows up in contents.
    ASSERT_TRUE (box.tracks.deleteRecursively ());
    auto user = TrackUser {};
    // Makes the record non-empty; an empty one would ask for a deletion and never test the write.
    user.playAs = 1;
    // No key, a path that climbs out, a valid start with a path behind it, and upper-case digits.
    // Each must be refused before it becomes part of a file name.
    for (const std::string key : { "", "../escape", "0123456789abcdef-1/../../x", "0123456789ABCDEF-1" })
    {
        EXPECT_FALSE (store.storeAnalysis (key, analysisAt (120, 0.5))) << key;
        EXPECT_FALSE (store.saveGrid (key, analysisAt (120, 0.5))) << key;
        EXPECT_FALSE (store.saveUser (key, user)) << key;
        EXPECT_TRUE (store.loadUser (key).isEmpty ()) << key;
        EXPECT_FALSE (store.loadAnalysis (key)) << key;
        EXPECT_FALSE (store.loadGrid (key)) << key;
        EXPECT_FALSE (store.loadEffective (key)) << key;
        // Starts as true to prove that the call resets it even when no file is read.
        bool hasKey = true;
        EXPECT_FALSE (store.loadAnalysisNotingKey (key, hasKey)) << key;
        EXPECT_FALSE (hasKey);
        EXPECT_EQ (store.userFile (key), juce::File ()) << key;
    }
    EXPECT_EQ (box.contents (), std::set<std::string> {});
}

TEST (TrackStore, StoresAnalysesGridsAndNotesWhetherTheKeyWasStored)
{
    Sandbox box;
    TrackStore store (box.tracks);
    auto analysis = analysisAt (124, 0.25);
    // Not the content key that names the file, but the analysis's own member, whose tonic is read
    // back below.
    analysis.key = { 9, true, 0.5f };
    ASSERT_TRUE (store.storeAnalysis (kKey, analysis));
    ASSERT_TRUE (store.saveGrid (kKey, analysisAt (125, 0.3)));
    EXPECT_EQ (store.analysisFile (kKey), box.tracks.getChildFile ("0123456789abcdef-42.json"));
    EXPECT_EQ (store.loadAnalysis (kKey)->bpm, 124.0);
    EXPECT_EQ (store.loadGrid (kKey)->bpm, 125.0);
    bool hasKey = false;
    EXPECT_EQ (store.loadAnalysisNotingKey (kKey, hasKey)->key.tonic, 9);
    EXPECT_TRUE (hasKey);

    // An analysis written before it carried a key.
    ASSERT_TRUE (store.storeAnalysis (kKey, analysisAt (124, 0.25)));
    // Confirms the premise: without the member in the text, the false below comes from the search
    // of the stored text.
    ASSERT_EQ (box.read (store.analysisFile (kKey)).find ("\"key\":"), std::string::npos);
    EXPECT_TRUE (store.loadAnalysisNotingKey (kKey, hasKey));
    EXPECT_FALSE (hasKey);

    // A folder in the analysis file's place reads as none.
    const std::string other = "fedcba9876543210-7";
    store.analysisFile (other).createDirectory ();
    EXPECT_FALSE (store.loadAnalysisNotingKey (other, hasKey));
    EXPECT_FALSE (hasKey);
    EXPECT_FALSE (store.loadEffective (other));
}

TEST (TrackStore, SavingAnEmptyUserRecordDeletesItsFile)
{
    Sandbox box;
    TrackStore store (box.tracks);
    // Deleting a file that is not there counts as success, so clearing a record twice is no error.
    EXPECT_TRUE (store.saveUser (kKey, TrackUser {})) << "nothing to delete";
    TrackUser user;
    user.playAs = 2;
    ASSERT_TRUE (store.saveUser (kKey, user));
    EXPECT_EQ (
        box.read (store.userFile (kKey)), "{\"kind\":\"kobu-track-user\",\"v\":1,\"playAs\":\"sample\"}");
    EXPECT_EQ (store.loadUser (kKey).playAs, 2);
    EXPECT_TRUE (store.saveUser (kKey, TrackUser {}));
    EXPECT_FALSE (store.userFile (kKey).exists ());
    EXPECT_TRUE (store.loadUser (kKey).isEmpty ());
}

TEST (TrackStore, LoadingAnOldUserFileRenumbersAndRewritesIt)
{
    Sandbox box;
    TrackStore store (box.tracks);
    const std::string old
        = "{\"kind\":\"kobu-track-user\",\"v\":1,\"cues\":[4,null,null,null,null,null,null,-1]}";
    box.write (store.userFile (kKey), old);
    EXPECT_EQ (store.loadUser (kKey).cues[0], 4) << "no analysis yet: kept as it is";
    // Without an analysis there is no grid to renumber on, so the file must stay untouched and
    // wait for a later load.
    EXPECT_EQ (box.read (store.userFile (kKey)), old);

    box.write (store.analysisFile (kKey), trackAnalysisJson (analysisAt (120, 0.5, 4)));
    const auto user = store.loadUser (kKey);
    EXPECT_EQ (user.numbering, 2);
    // Bar 4 moves by the analysis's phraseBar of 4 to bar 8, while the -1 in the last slot must
    // come through unchanged.
    EXPECT_EQ (user.cues[0], 8);
    EXPECT_EQ (user.cues[7], -1);
    const auto back = parseTrackUser (box.read (store.userFile (kKey)));
    ASSERT_TRUE (back);
    EXPECT_EQ (back->numbering, 2);
    EXPECT_EQ (back->cues[0], 8);
    // A second migration would give 12. The numbering of 2 written to the file is what stops it.
    EXPECT_EQ (store.loadUser (kKey).cues[0], 8) << "migrated once only";
}

TEST (TrackStore, StoringANewAnalysisRenumbersAnOldUserFileOnTheOldGrid)
{
    Sandbox box;
    TrackStore store (box.tracks);
    box.write (store.userFile (kKey), "{\"kind\":\"kobu-track-user\",\"v\":1,\"cues\":[4,1]}");
    box.write (
        store.analysisFile (kKey), "{\"kind\":\"kobu-track\",\"v\":1,\"bpm\":120,\"firstDownbeatSec\":0.5}");

    // Bar 4 of the old grid (0.5 s + 4 bars of 2 s) is bar 3 from 2.5 s; bar 1 falls before bar 1.
    ASSERT_TRUE (store.storeAnalysis (kKey, analysisAt (120, 2.5, 7)));
    // Parsed straight from the file, because loadUser would migrate an old record itself and hide
    // that storeAnalysis had not.
    const auto user = parseTrackUser (box.read (store.userFile (kKey)));
    ASSERT_TRUE (user);
    EXPECT_EQ (user->numbering, 2);
    EXPECT_EQ (user->cues[0], 3);
    // Bar 1 of the old grid lies at 0.5 + 2 = 2.5 s, which is bar 0 of the new one. The phraseBar
    // of 7 has no part in these results: with an old grid to go by, the cues keep their time.
    EXPECT_EQ (user->cues[1], 0);
    EXPECT_EQ (store.loadAnalysis (kKey)->firstDownbeatSec, 2.5);
}

TEST (TrackStore, TheEffectiveAnalysisFollowsTheUsersGrid)
{
    Sandbox box;
    TrackStore store (box.tracks);
    const auto stored = analysisAt (120, 0.5);
    ASSERT_TRUE (store.storeAnalysis (kKey, stored));
    EXPECT_EQ (trackAnalysisJson (*store.loadEffective (kKey)), trackAnalysisJson (stored)) << "no grid edit";

    TrackUser user;
    user.bpm = 125.0;
    user.firstDownbeatSec = 0.3;
    ASSERT_TRUE (store.saveUser (kKey, user));
    const auto expectRetimed = [&] (const char* what)
    {
        const auto effective = store.loadEffective (kKey);
        ASSERT_TRUE (effective) << what;
        // 1.92 s, so bar -1 starts at -1.62 s and the cues at bars 2 and 6 fall at 4.14 s and
        // 11.82 s.
        const double bar = 240.0 / 125.0;
        EXPECT_EQ (effective->bpm, 125.0) << what;
        EXPECT_EQ (effective->firstDownbeatSec, 0.3) << what;
        ASSERT_EQ (effective->bars.size (), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (effective->bars[(std::size_t)i].startSec, 0.3 + (-1 + i) * bar, 1e-9) << what;
        ASSERT_EQ (effective->cues.size (), 2u);
        EXPECT_NEAR (effective->cues[0].timeSec, 0.3 + 2 * bar, 1e-9) << what;
        EXPECT_NEAR (effective->cues[1].timeSec, 0.3 + 6 * bar, 1e-9) << what;
        // Carried over from the stored analysis: an edited grid moves the times but leaves this
        // value as it was.
        EXPECT_EQ (effective->tempoConfidence, 0.5) << what;
    };
    expectRetimed ("no grid file");
    ASSERT_TRUE (store.saveGrid (kKey, analysisAt (130, 0.3)));
    expectRetimed ("a grid file made for another tempo");

    // The downbeat lies three whole bars after the edit's, at 6.06 s. That is still the same grid,
    // so gridMatches must accept it; the confidence of 0.875 then proves the grid file was used.
    auto grid = analysisAt (125, 0.3 + 3 * 240.0 / 125.0);
    grid.tempoConfidence = 0.875;
    ASSERT_TRUE (store.saveGrid (kKey, grid));
    EXPECT_EQ (store.loadEffective (kKey)->tempoConfidence, 0.875) << "the grid analysis fits the edit";
}

TEST (TrackStoreFaults, AFailedIndexWriteIsTriedAgain)
{
    Sandbox box;
    TrackStore store (box.tracks);
    store.upsertRow (rowOf ("/m/a.wav", kKey));
    const auto index = box.tracks.getChildFile ("index.tsv");
    // As root the folder's mode does not stop a write; a folder in the
    // index's place does, for everyone.
    const bool root = ::geteuid () == 0;
    if (root)
        index.getChildFile ("in the way").createDirectory ();
    // Without write permission on the folder, neither the temporary can be created nor the index
    // replaced.
    ASSERT_EQ (chmod (box.tracks.getFullPathName ().toRawUTF8 (), 0500), 0);

    EXPECT_FALSE (store.saveIndex ());
    EXPECT_TRUE (store.isDirty ());
    // saveIndex clears dirty before it writes. Were it not set again after the failure, this call
    // would take the early exit and return true.
    EXPECT_FALSE (store.saveIndex ()) << "a stale index is not reported as saved";

    ASSERT_EQ (chmod (box.tracks.getFullPathName ().toRawUTF8 (), 0700), 0);
    if (root)
    {
        ASSERT_TRUE (index.deleteRecursively ());
    }
    // No row was stored in between, so this write happens only because the failed ones left the
    // rows marked unsaved.
    EXPECT_TRUE (store.saveIndex ());
    EXPECT_FALSE (store.isDirty ());
    EXPECT_EQ (TrackStore (box.tracks).findRow ("/m/a.wav"), rowOf ("/m/a.wav", kKey));
    EXPECT_EQ (box.contents (), (std::set<std::string> { "Tracks", "Tracks/index.tsv" }))
        << "no temporary left";
}

TEST (TrackStoreFaults, ADecksEditIsNeverLostToAMigrationOfTheSameSong)
{
    Sandbox box;
    TrackStore store (box.tracks);
    // Gives loadUser a tempo to renumber with; without it the loads below would never write and
    // there would be no race.
    ASSERT_TRUE (store.storeAnalysis (kKey, analysisAt (120, 0.5, 4)));
    TrackUser edit;
    // The old file holds neither this cue nor playAs, so migrated old text written over the edit
    // would lose both.
    edit.cues[1] = 99;
    edit.playAs = 1;

    for (int round = 0; round < 40; ++round)
    {
        box.write (store.userFile (kKey), "{\"kind\":\"kobu-track-user\",\"v\":1,\"cues\":[4]}");
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back (
                [&, t]
                {
                    ready.fetch_add (1);
                    // Holds the threads until all four have started, so that the save and the
                    // three loads overlap as much as possible.
                    while (ready.load () < 4)
                        std::this_thread::yield ();
                    if (t == 0)
                        EXPECT_TRUE (store.saveUser (kKey, edit));
                    else
                        store.loadUser (kKey);
                });
        for (auto& t : threads)
            t.join ();
        // Either order must end with the edit: a migration that ran first is overwritten by it,
        // and a load that came later reads it.
        const auto after = store.loadUser (kKey);
        ASSERT_EQ (after.cues[1], 99) << "round " << round;
        ASSERT_EQ (after.playAs, 1) << "round " << round;
    }
}

TEST (TrackStoreFaults, IndexWritesFromSeveralThreadsEndWithTheNewestRows)
{
    Sandbox box;
    TrackStore store (box.tracks);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int i = 0; i < 25; ++i)
                {
                    store.upsertRow (
                        rowOf ("/m/" + std::to_string (t) + "-" + std::to_string (i) + ".wav", kKey));
                    // The result may come from the early exit, when another thread's write already
                    // held this row.
                    store.saveIndex ();
                }
            });
    for (auto& t : threads)
        t.join ();
    EXPECT_TRUE (store.saveIndex ());
    // Counted from disk: 4 threads with 25 paths each. Had an older text landed over a newer one,
    // rows would be missing here, and the save above would not have repaired it because dirty was
    // already false.
    EXPECT_EQ (TrackStore (box.tracks).rowCount (), 100);
}

TEST (TrackStoreFuzz, DamagedFilesNeitherCrashNorLeadOutsideTheFolder)
{
    Sandbox box;
    using namespace std::string_literals;
    // Besides one good row, it holds numbers just out of range, keys that climb out of the folder
    // and a NUL inside a path. The s suffix keeps the text from ending at that NUL.
    const std::string validIndex = "182.5\t1000\t1700000000000\t0123456789abcdef-42\t/m/b.wav\r\n"
                                   "1e400\t18446744073709551616\t-9223372036854775809\t../../x\t/m/c.wav\n"
                                   "3\t1\t2\t0123456789abcdef-1/../../y\t/m/\0d.wav\r"
                                   "4\t1\t2\t\t/m/e\r\r\n"s;
    // The length is given because the characters include a NUL, at which a plain C string would
    // end.
    test::forEachFuzzedText (
        validIndex, std::string_view ("\t\r\n\0./-e0123456789abcdef", 24), 11,
        [&] (const std::string& text)
        {
            box.write (box.tracks.getChildFile ("index.tsv"), text);
            TrackStore store (box.tracks);
            for (const auto& path : { "/m/b.wav", "/m/c.wav", "/m/e", "/m/d.wav" })
                if (const auto row = store.findRow (path))
                {
                    // Whatever the damage, parseIndexLine keeps a key only when it is a content
                    // key, so the calls below never build a path from foreign text.
                    EXPECT_TRUE (row->key.empty () || isContentKey (row->key));
                    store.loadUser (row->key);
                    store.loadEffective (row->key);
                }
        },
        80);

    TrackStore store (box.tracks);
    // Fills many members at once, with an unset cue and a -1 among the cues, so that damage can
    // strike each kind of value.
    const auto validUser = trackUserJson (
        []
        {
            TrackUser u;
            u.bpm = 120;
            u.firstDownbeatSec = 0.5;
            u.cues = { 1, 2, 3, 4, -1, TrackUser::kUnset, 7, 8 };
            u.cueLoops = { 1, 2, 4, 8, 16, 32, 0, 0 };
            u.cueBeat = 4;
            u.numbering = 1;
            return u;
        }());
    const auto validAnalysis = trackAnalysisJson (analysisAt (120, 0.5, 4));
    test::forEachFuzzedText (
        validUser, "{}[]\":,-.0123456789e1e400null", 12,
        [&] (const std::string& text)
        {
            box.write (store.userFile (kKey), text);
            store.loadUser (kKey);
            store.loadEffective (kKey);
        },
        100, 7);
    test::forEachFuzzedText (
        validAnalysis, std::string_view ("{}[]\":,-.0123456789e\0", 21), 13,
        [&] (const std::string& text)
        {
            // Both files get the same text. The grid is opened only if the analysis still parses
            // and the user file left by the loop before holds a tempo or a downbeat.
            box.write (store.analysisFile (kKey), text);
            box.write (store.gridFile (kKey), text);
            store.loadEffective (kKey);
            bool hasKey = false;
            store.loadAnalysisNotingKey (kKey, hasKey);
        },
        100, 97);

    // Anything a damaged key had placed beside Tracks in the sandbox would appear here under
    // another name.
    for (const auto& name : box.contents ())
        EXPECT_TRUE (name == "Tracks" || name.rfind ("Tracks/", 0) == 0) << name;
}
} // namespace
