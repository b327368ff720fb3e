/*
 * Runs the stamp index against real files: what is settled comes back after a save, damaged
 * indexes are refused whole, the old form still reads, and a failed save can be repeated. The
 * fixture gives each test its own temporary folder and removes it afterwards. The tests often open
 * a second PassStamps on the same file, because only a fresh object shows what reached the disk.
 */
#include "kobu/library/PassStamps.h"

#include "kobu/library/FileKey.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using kobu::library::PassStamps;

namespace
{
namespace fs = std::filesystem;

struct StampsFolder : ::testing::Test
{
    fs::path folder;
    std::string file;
    void SetUp() override
    {
        // mkdtemp writes the folder's unique name over the X's, so this has to be a writable array
        // and not a string literal.
        char name[] = "/tmp/kobu-pass-stamps-XXXXXX";
        ASSERT_NE (::mkdtemp (name), nullptr);
        folder = name;
        file = (folder / PassStamps::kFileName).string();
    }
    void TearDown() override { fs::remove_all (folder); }
};

const std::string kKeyA = kobu::fileKeyFrom ("/s/a.wav", 10, 1000);
// The comma and the quotes in this path call for a quoted field with doubled inner quotes, in
// writing and in reading back.
const std::string kKeyB = kobu::fileKeyFrom ("/s/b, \"quoted\".wav", 20, 2000);
const std::string kHeardA = kobu::contentKeyText (0x0123456789abcdefull, 10);

TEST_F (StampsFolder, WhatWasSettledComesBackUnderTheSameStampOnly)
{
    {
        PassStamps stamps (file);
        EXPECT_EQ (stamps.load(), "") << "no file yet is nothing known, and nothing to say";
        stamps.settle ("/s/a.wav", kKeyA, kHeardA, PassStamps::map);
        stamps.settle ("/s/a.wav", kKeyA, {}, PassStamps::groove); // adds, keeps the hearing key
        stamps.settle ("/s/b, \"quoted\".wav", kKeyB, {}, PassStamps::traitsNone);
        stamps.settle ("/s/line\nend.wav", kKeyA, {}, PassStamps::map); // a path no line can hold
        stamps.settle ("/s/c.wav", {}, {}, PassStamps::map);            // no stamp: nothing to hold it against
        ASSERT_TRUE (stamps.save());
    }
    PassStamps read (file);
    EXPECT_EQ (read.load(), "");
    // Five calls to settle leave two entries: two went to one path, and the last two were turned
    // away.
    ASSERT_EQ (read.size(), 2u);
    const auto* a = read.find ("/s/a.wav", kKeyA);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->hearingKey, kHeardA);
    EXPECT_EQ (a->settled, PassStamps::map | PassStamps::groove);
    const auto* b = read.find ("/s/b, \"quoted\".wav", kKeyB);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->settled, (unsigned) PassStamps::traitsNone);

    // A file whose size or time changed has another stamp: nothing is known of it.
    EXPECT_EQ (read.find ("/s/a.wav", kobu::fileKeyFrom ("/s/a.wav", 11, 1000)), nullptr);
    EXPECT_EQ (read.find ("/s/a.wav", ""), nullptr) << "a row whose file was never stamped";
    EXPECT_EQ (read.find ("/s/other.wav", kKeyA), nullptr);

    // Settled again under the new stamp, the old answers go.
    const auto changed = kobu::fileKeyFrom ("/s/a.wav", 11, 1000);
    // No hearing key is passed, and the one held under the former stamp must not live on, since it
    // belonged to the file as it was.
    read.settle ("/s/a.wav", changed, {}, PassStamps::shape);
    const auto* again = read.find ("/s/a.wav", changed);
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->settled, (unsigned) PassStamps::shape);
    EXPECT_EQ (again->hearingKey, "");

    // A removed row's entry goes with it.
    read.keepOnly ([] (const std::string& path) { return path == "/s/a.wav"; });
    EXPECT_EQ (read.size(), 1u);
}

TEST_F (StampsFolder, ABrokenOrCutFileIsNothingKnownAndSaysSo)
{
    // Built without a file, as only its text is wanted: the good index that the cut cases below
    // are taken from.
    PassStamps good;
    good.settle ("/s/a.wav", kKeyA, kHeardA, PassStamps::map | PassStamps::shape);
    good.settle ("/s/b, \"quoted\".wav", kKeyB, {}, PassStamps::givenUp);
    const auto text = good.toText();
    std::unordered_map<std::string, PassStamps::Entry> entries;
    ASSERT_TRUE (PassStamps::fromText (text, entries));
    ASSERT_EQ (entries.size(), 2u);

    const std::string header = std::string (PassStamps::kHeader) + "\r\n";
    // Fields in order: file key, hearing key, settled bits, analysis, path. The single-field cases
    // below keep this form and spoil one field of it.
    const std::string line = kKeyA + "," + kHeardA + ",1,1,/s/a.wav\r\n";
    struct Case
    {
        const char* what;
        std::string text;
    };
    // A line of the old form has three commas, so the fourth is not found under the new header.
    // The path written twice comes with a matching count, so it fails on the duplicate alone.
    const Case cases[] = {
        { "empty", "" },
        { "cut before its end line", text.substr (0, text.rfind ("end,")) },
        { "cut inside a line", text.substr (0, text.size() / 2) },
        { "a count that does not match", header + line + "end,2\r\n" },
        { "another header", "path,file_key\r\n" + line + "end,1\r\n" },
        { "a file key of another form", header + "123-v1," + kHeardA + ",1,1,/s/a.wav\r\nend,1\r\n" },
        { "a hearing key that names no file", header + kKeyA + ",../../etc,1,1,/s/a.wav\r\nend,1\r\n" },
        { "settled bits out of range", header + kKeyA + ",,4096,1,/s/a.wav\r\nend,1\r\n" },
        { "no analysis", header + kKeyA + ",,1,,/s/a.wav\r\nend,1\r\n" },
        { "an analysis that is no number", header + kKeyA + ",,1,-1,/s/a.wav\r\nend,1\r\n" },
        { "an analysis out of range", header + kKeyA + ",,1,99999999999,/s/a.wav\r\nend,1\r\n" },
        { "a line of the old form under the new header", header + kKeyA + ",,1,/s/a.wav\r\nend,1\r\n" },
        { "no path", header + kKeyA + ",,1,1,\r\nend,1\r\n" },
        { "an open quote", header + kKeyA + ",,1,1,\"/s/a.wav\r\nend,1\r\n" },
        { "one path twice", header + line + line + "end,2\r\n" },
        { "binary", std::string ("\0\xff\x01,\n,,", 8) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (kobu::library::writeFileReplacing (file, c.text));
        PassStamps stamps (file);
        const auto problem = stamps.load();
        EXPECT_NE (problem.find ("pass-stamps.csv could not be read"), std::string::npos) << problem;
        // A broken index gives no entries at all, not even the good lines before the fault.
        EXPECT_EQ (stamps.size(), 0u);
        EXPECT_EQ (stamps.find ("/s/a.wav", kKeyA), nullptr);
        // The next save writes a whole index over the broken one.
        stamps.settle ("/s/a.wav", kKeyA, {}, PassStamps::map);
        ASSERT_TRUE (stamps.save());
        PassStamps after (file);
        EXPECT_EQ (after.load(), "");
        EXPECT_NE (after.find ("/s/a.wav", kKeyA), nullptr);
    }

    // Random bytes and every cut of a good text: no crash, and a cut text is never half read.
    std::mt19937 random (7);
    for (int round = 0; round < 300; ++round)
    {
        std::string noise (random() % 200, '\0');
        // The literal has 26 characters and its terminating zero, so the remainder by 27 also puts
        // zero bytes into the noise.
        for (auto& c : noise)
            c = "0123456789abcdef-v,\r\n\"/end"[random() % 27];
        PassStamps::fromText (std::string (PassStamps::kHeader) + "\r\n" + noise, entries);
    }
    // The longest cut tried still loses the number after end, at the close of the text. A cut that
    // loses only the final line break holds the whole end line, so it is not among those that must
    // fail.
    for (std::size_t cut = 0; cut + 2 < text.size(); ++cut)
    {
        std::unordered_map<std::string, PassStamps::Entry> read;
        EXPECT_FALSE (PassStamps::fromText (text.substr (0, cut), read)) << cut;
        EXPECT_TRUE (read.empty());
    }
}

// An index written before entries carried their analysis still reads: its
// entries were settled by analysis 0, so this program takes none of them as
// settled and hears their files again once; what it settles then is its own.
TEST_F (StampsFolder, AnIndexOfTheOldFormReadsAsAnOlderAnalysis)
{
    // Four fields to a line, with no analysis between the settled bits and the path. The 3 is map
    // and groove together.
    const std::string old = std::string (PassStamps::kOldHeader) + "\r\n" + kKeyA + "," + kHeardA + ",3,/s/a.wav\r\n"
        + kKeyB + ",,16,\"/s/b, \"\"quoted\"\".wav\"\r\nend,2\r\n";
    ASSERT_TRUE (kobu::library::writeFileReplacing (file, old));
    PassStamps stamps (file);
    EXPECT_EQ (stamps.load(), "");
    ASSERT_EQ (stamps.size(), 2u);
    // find compares only the file key, so an older entry is still found; current is what holds its
    // bits back.
    const auto* a = stamps.find ("/s/a.wav", kKeyA);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->analysis, 0u);
    EXPECT_TRUE (a->older());
    EXPECT_EQ (a->settled, PassStamps::map | PassStamps::groove) << "kept as read";
    EXPECT_EQ (a->current(), 0u) << "but nothing of it is taken as settled";
    EXPECT_EQ (a->hearingKey, kHeardA);
    ASSERT_NE (stamps.find ("/s/b, \"quoted\".wav", kKeyB), nullptr);

    // Settled again by this analysis: the old bits go, the hearing key of the same bytes stays.
    stamps.settle ("/s/a.wav", kKeyA, {}, PassStamps::shape);
    a = stamps.find ("/s/a.wav", kKeyA);
    EXPECT_FALSE (a->older());
    EXPECT_EQ (a->current(), (unsigned) PassStamps::shape);
    EXPECT_EQ (a->hearingKey, kHeardA);
    ASSERT_TRUE (stamps.save());

    // value_or makes a failed read an empty text, which then fails the header comparison.
    const auto text = kobu::library::readWholeFile (file, PassStamps::kMaxBytes).value_or ("");
    EXPECT_EQ (text.substr (0, PassStamps::kHeader.size()), PassStamps::kHeader) << "written in the new form";
    PassStamps read (file);
    EXPECT_EQ (read.load(), "");
    EXPECT_EQ (read.find ("/s/a.wav", kKeyA)->current(), (unsigned) PassStamps::shape);
    EXPECT_EQ (read.find ("/s/a.wav", kKeyA)->analysis, PassStamps::kAnalysis);
    // save wrote the untouched entry with its analysis 0, so it must come back just as old.
    EXPECT_TRUE (read.find ("/s/b, \"quoted\".wav", kKeyB)->older()) << "a file not heard again stays older";

    // An entry settled by a later analysis than this program's is kept as settled.
    std::unordered_map<std::string, PassStamps::Entry> later;
    // fromText takes a number larger than kAnalysis and refuses only those above kMaxAnalysis; the
    // settled value 1 is map.
    ASSERT_TRUE (PassStamps::fromText (std::string (PassStamps::kHeader) + "\r\n" + kKeyA + ",,1,"
            + std::to_string (PassStamps::kAnalysis + 1) + ",/s/a.wav\r\nend,1\r\n",
        later));
    EXPECT_EQ (later.at ("/s/a.wav").current(), (unsigned) PassStamps::map);
}

TEST_F (StampsFolder, AFailedSaveKeepsTheOldFileAndTriesAgain)
{
    PassStamps stamps (file);
    stamps.settle ("/s/a.wav", kKeyA, {}, PassStamps::map);
    ASSERT_TRUE (stamps.save());
    // The temporary's name taken by a folder: the save fails, the file stays whole.
    fs::create_directory (file + ".writing");
    stamps.settle ("/s/b.wav", kKeyB, {}, PassStamps::map);
    EXPECT_FALSE (stamps.save());
    fs::remove (file + ".writing");
    {
        // Read by a second object while stamps still holds the unsaved entry: the disk has the
        // single entry of the first save.
        PassStamps old (file);
        EXPECT_EQ (old.load(), "");
        EXPECT_EQ (old.size(), 1u);
    }
    // Nothing was settled since the failure, so this writes only because the change was still
    // marked, and both entries reach the file.
    EXPECT_TRUE (stamps.save()) << "what changed is still to be written";
    PassStamps now (file);
    EXPECT_EQ (now.load(), "");
    EXPECT_EQ (now.size(), 2u);
}
} // namespace
