#include "TestRows.h"
#include "kobu/library/CommonFolders.h"
#include "kobu/library/TagLibrary.h"
#include "kobu/library/TextFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace kobu::library;
using kobu::ui::TagLibrary;

namespace
{
constexpr auto F = TagSource::filename;
constexpr auto AU = TagSource::audio;
constexpr auto U = TagSource::user;

SampleTags at (const std::string& path, std::optional<int> instrument = {})
{
    SampleTags r;
    r.path = path;
    if (instrument)
        r.instrument = tag (*instrument, 0.95f, F);
    return r;
}

std::vector<std::string> paths (const TagLibrary::RowPointers& rows)
{
    std::vector<std::string> out;
    for (const auto* r : rows)
        out.push_back (r->path);
    return out;
}

TEST (TagLibrary, PutAppendsNewPathsOnceAndSkipsEmptyOnes)
{
    TagLibrary lib;
    auto first = at ("/s/kick.wav", 0);
    auto second = at ("/s/kick.wav", 2);
    EXPECT_EQ (lib.put ({ first, at (""), second }), 1u);
    ASSERT_EQ (lib.size(), 1u);
    EXPECT_TRUE (lib.find ("/s/kick.wav")->instrument.is (2)) << "the second row is merged into the first";
    EXPECT_EQ (lib.put ({ at ("") }), 0u);
    EXPECT_EQ (lib.put ({ at ("/s/snare.wav"), at ("/s/kick.wav") }), 1u);
    EXPECT_EQ (lib.rows()[1].path, "/s/snare.wav");
}

TEST (TagLibrary, FindComparesBytes)
{
    TagLibrary lib;
    lib.put ({ at ("C:/Samples/Kick.wav") });
    EXPECT_NE (lib.find ("C:/Samples/Kick.wav"), nullptr);
    EXPECT_EQ (lib.find ("C:\\Samples\\Kick.wav"), nullptr);
    EXPECT_EQ (lib.find ("c:/samples/kick.wav"), nullptr);
    EXPECT_EQ (lib.find ("C:/Samples/Kick.wav "), nullptr);
}

TEST (TagLibrary, PutKeepsUserTagsMeasuredTraitsAndAudioTempo)
{
    struct Case
    {
        const char* what;
        TagValue<int> storedBpm, incomingBpm, result;
    };
    const Case cases[] = {
        { "audio tempo beats a name's", tag (124, 0.6f, AU), tag (120, 0.95f, F), tag (124, 0.6f, AU) },
        { "the user's tempo replaces it", tag (124, 0.6f, AU), tag (120, 1.0f, U), tag (120, 1.0f, U) },
        { "a new audio tempo replaces it", tag (124, 0.6f, AU), tag (126, 0.5f, AU), tag (126, 0.5f, AU) },
        { "absent incoming still keeps it", tag (124, 0.6f, AU), {}, tag (124, 0.6f, AU) },
        { "a name's tempo is replaced", tag (124, 0.95f, F), tag (120, 0.6f, F), tag (120, 0.6f, F) },
    };
    for (const auto& c : cases)
    {
        TagLibrary lib;
        auto stored = at ("/x.wav");
        stored.bpm = c.storedBpm;
        lib.put ({ stored });
        auto incoming = at ("/x.wav");
        incoming.bpm = c.incomingBpm;
        lib.put ({ incoming });
        EXPECT_EQ (lib.find ("/x.wav")->bpm, c.result) << c.what;
    }

    TagLibrary lib;
    auto stored = at ("/x.wav", 0);
    stored.bright = tag (0.3f, 1.0f, AU);
    stored.distorted = tag (0.1f, 1.0f, AU);
    stored.seconds = tag (2.0f, 1.0f, AU);
    stored.genre = tag ("house", 1.0f, U);
    stored.asked = 3;
    lib.put ({ stored });
    auto incoming = at ("/x.wav", 2);
    incoming.seconds = tag (2.5f, 1.0f, AU);
    incoming.genre = tag ("techno", 0.95f, F);
    incoming.asked = 1;
    lib.put ({ incoming });
    const auto& r = *lib.find ("/x.wav");
    EXPECT_EQ (r.bright, stored.bright);
    EXPECT_EQ (r.distorted, stored.distorted);
    EXPECT_EQ (r.seconds, incoming.seconds);
    EXPECT_EQ (r.genre, stored.genre);
    EXPECT_TRUE (r.instrument.is (2));
    EXPECT_EQ (r.asked, 1) << "counters are the incoming row's";
}

TEST (TagLibrary, RemoveUnderKeepsSiblingFolders)
{
    TagLibrary lib;
    lib.put ({ at ("/lib/Drums/kick.wav"), at ("/lib/Drums Extra/kick.wav"), at ("/lib/Drums"),
               at ("C:\\lib\\Drums\\snare.wav"), at ("/lib/Keys/rhodes.wav") });
    EXPECT_EQ (lib.removeUnder (""), 0u);
    EXPECT_EQ (lib.removeUnder ("/lib/Drums"), 2u);
    EXPECT_NE (lib.find ("/lib/Drums Extra/kick.wav"), nullptr) << "a sibling whose name starts alike stays";
    EXPECT_EQ (lib.find ("/lib/Drums/kick.wav"), nullptr);
    EXPECT_EQ (lib.removeUnder ("C:\\lib\\Drums"), 1u);
    EXPECT_EQ (lib.removeUnder ("/lib/"), 2u) << "a prefix ending in a separator matches plainly";
    EXPECT_EQ (lib.size(), 0u);
    lib.put ({ at ("/a.wav") });
    EXPECT_NE (lib.find ("/a.wav"), nullptr) << "the index was rebuilt";
    lib.clear();
    EXPECT_EQ (lib.find ("/a.wav"), nullptr);
}

TEST (TagLibrary, RebuildIndexKeepsTheFirstOfEqualPaths)
{
    TagLibrary lib;
    lib.put ({ at ("/a.wav", 1), at ("/b.wav", 2) });
    lib.rebuildIndex();
    EXPECT_TRUE (lib.find ("/b.wav")->instrument.is (2));
}

// The instrument and shelf queries answer from lists the library keeps as its
// rows change; after every kind of change they must name exactly the rows a
// scan of all rows would, in row order.
TEST (TagLibrary, QueriesFollowEveryChange)
{
    const auto scan = [] (const TagLibrary& lib, auto keep) {
        std::vector<std::string> out;
        for (const auto& r : lib.rows())
            if (keep (r) && ! r.playsAsTrack())
                out.push_back (r.path);
        return out;
    };
    const auto agree = [&] (const TagLibrary& lib, const char* step) {
        for (int i = -1; i <= 18; ++i)
        {
            EXPECT_EQ (paths (lib.rowsOfInstrument (i)), i < 0 || i > 17 ? std::vector<std::string> {}
                                                                          : scan (lib, [i] (const SampleTags& r) { return r.instrument.is (i); }))
                << step << ", instrument " << i;
            EXPECT_EQ (paths (lib.rowsOfUserInstrument (i, "growl")),
                       i < 0 || i > 17 ? std::vector<std::string> {} : scan (lib, [i] (const SampleTags& r) {
                           return r.instrument.is (i) && r.userInstrument.is ("growl");
                       }))
                << step << ", own instrument under " << i;
        }
        for (int shelf = -1; shelf <= 8; ++shelf)
            EXPECT_EQ (paths (lib.rowsInGroup (shelf)),
                       shelf < 0 || shelf > 7 ? std::vector<std::string> {}
                                              : scan (lib, [shelf] (const SampleTags& r) { return r.instrument.value && r.shelf() == shelf; }))
                << step << ", shelf " << shelf;
    };
    const auto row = [] (int n, std::optional<int> instrument, bool track = false, bool own = false) {
        auto r = at ("/lib/" + std::string (n % 2 ? "Keys" : "Drums") + "/s" + std::to_string (n) + ".wav", instrument);
        if (track)
            r.seconds = tag (90.0f, 1.0f, AU);
        if (own)
            r.userInstrument = tag ("growl", 1.0f, U);
        return r;
    };

    // Every change gives the rows a version never seen before.
    std::vector<std::uint64_t> versions { 0 };
    const auto changed = [&versions] (const TagLibrary& lib, const char* step) {
        EXPECT_EQ (std::count (versions.begin(), versions.end(), lib.rowsVersion()), 0) << step;
        versions.push_back (lib.rowsVersion());
    };

    TagLibrary lib;
    EXPECT_EQ (lib.rowsVersion(), 0u);
    std::vector<SampleTags> first;
    for (int n = 0; n < 60; ++n)
        first.push_back (row (n, n % 7 == 0 ? std::optional<int> {} : std::optional<int> (n % 20), n % 11 == 0, n % 5 == 0));
    lib.put (first);
    agree (lib, "first rows");
    changed (lib, "first rows");

    // Merges that move rows to other instruments, off every instrument, into
    // tracks and back out of them; new rows between them.
    lib.put ({ row (3, 12), row (4, std::nullopt), row (11, 11), row (22, 11, true), row (60, 0), row (6, 40), row (61, 13, false, true),
               row (14, 14, false, true), row (3, 5) });
    auto played = row (33, 11);
    played.playAs = tag (2, 1.0f, U);
    lib.put ({ played });
    agree (lib, "merged rows");
    changed (lib, "merged rows");

    lib.removeUnder ("/lib/Keys");
    agree (lib, "a folder removed");
    changed (lib, "a folder removed");
    lib.put ({ row (101, 11), row (102, 11, false, true) });
    agree (lib, "rows after a removal");
    changed (lib, "rows after a removal");

    lib.rebuildIndex();
    agree (lib, "index rebuilt");
    changed (lib, "index rebuilt");
    const auto copy = lib;
    agree (copy, "a copy");
    EXPECT_EQ (copy.rowsVersion(), lib.rowsVersion()) << "a copy holds the same rows";
    const auto reread = TagLibrary::fromCsv (lib.toCsv());
    agree (reread, "the table read back");
    changed (reread, "the table read back");
    EXPECT_EQ (paths (reread.rowsInGroup (4)), paths (lib.rowsInGroup (4)));

    // Loading replaces the rows held with the table's.
    const char* home = std::getenv ("KOBU_TEST_HOME");
    ASSERT_NE (home, nullptr);
    const std::string data = std::string (home) + "/tag-library-queries";
    ASSERT_TRUE (createFolders (data));
    ASSERT_TRUE (writeFileReplacing (data + "/tags.csv", lib.toCsv()));
    TagLibrary loaded (data, "");
    loaded.put ({ row (200, 11), row (201, 2) });
    EXPECT_EQ (loaded.load(), "");
    agree (loaded, "loaded");
    changed (loaded, "loaded");
    EXPECT_EQ (loaded.find ("/lib/Keys/s201.wav"), nullptr);

    lib.clear();
    agree (lib, "cleared");
    changed (lib, "cleared");
    lib.put ({ row (7, 11) });
    agree (lib, "a row after clearing");
    changed (lib, "a row after clearing");
    EXPECT_EQ (paths (lib.rowsOfInstrument (11)), (std::vector<std::string> { "/lib/Keys/s7.wav" }));
}

class Queries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto longLoop = at ("/lib/Loops/bass_loop_124bpm.wav", 11);
        longLoop.seconds = tag (90.0f, 1.0f, AU);
        auto longTake = at ("/lib/take.wav", 11);
        longTake.seconds = tag (90.0f, 1.0f, AU);
        auto sub = at ("/lib/sub.wav", 10);
        auto growl = at ("/lib/growl.wav", 11);
        growl.userInstrument = tag ("growl", 0.85f, F);
        lib.put ({ at ("/lib/kick.wav", 0), sub, longLoop, longTake, growl, at ("/lib/odd.wav", 40), at ("/lib/none.wav") });
    }
    TagLibrary lib;
};

TEST_F (Queries, ShelvesAndInstrumentsLeaveOutTracks)
{
    EXPECT_EQ (paths (lib.rowsInGroup (4)),
               (std::vector<std::string> { "/lib/sub.wav", "/lib/Loops/bass_loop_124bpm.wav", "/lib/growl.wav" }));
    EXPECT_EQ (paths (lib.rowsFor (4, -1, "")), paths (lib.rowsInGroup (4)));
    EXPECT_TRUE (lib.rowsInGroup (-1).empty()) << "an instrument off every shelf is in no group";
    EXPECT_TRUE (lib.rowsInGroup (8).empty());
    EXPECT_TRUE (lib.rowsOfInstrument (18).empty());
    EXPECT_TRUE (lib.rowsOfInstrument (-1).empty());
    EXPECT_EQ (paths (lib.rowsOfInstrument (0)), (std::vector<std::string> { "/lib/kick.wav" }));
    const auto* first = lib.rowsOfInstrument (0).front();
    EXPECT_EQ (first, &lib.rows()[0]) << "pointers into the rows";
}

TEST_F (Queries, OwnInstrumentFirstThenTheInstrument)
{
    EXPECT_EQ (paths (lib.rowsOfUserInstrument (11, "growl")), (std::vector<std::string> { "/lib/growl.wav" }));
    EXPECT_TRUE (lib.rowsOfUserInstrument (11, "").empty());
    EXPECT_TRUE (lib.rowsOfUserInstrument (10, "growl").empty());
    EXPECT_EQ (paths (lib.rowsFor (0, 11, "growl")), (std::vector<std::string> { "/lib/growl.wav" }));
    EXPECT_EQ (paths (lib.rowsFor (0, 11, "nobody")),
               (std::vector<std::string> { "/lib/Loops/bass_loop_124bpm.wav", "/lib/growl.wav" }));
    EXPECT_TRUE (lib.rowsFor (4, 18, "").empty());
}

TEST (PlaysAsTrack, LengthPlayAsAndSureLoops)
{
    struct Case
    {
        const char* path;
        std::optional<float> seconds;
        TagValue<int> kind;
        std::optional<int> playAs;
        bool track;
    };
    const Case cases[] = {
        { "/lib/take.wav", 90.0f, tag (0, 0.8f, TagSource::ai), {}, true },
        { "/lib/Loops/take.wav", 90.0f, tag (0, 0.8f, TagSource::ai), {}, false },
        { "/lib/take.wav", 90.0f, tag (0, 0.5f, U), {}, false },
        { "/lib/Loops/take.wav", 90.0f, tag (1, 1.0f, U), {}, true },
        { "/lib/take_120.wav", 90.0f, {}, {}, true },
        { "/lib/take.wav", 60.0f, {}, {}, false },
        { "/lib/take.wav", 60.01f, {}, {}, true },
        { "/lib/take.wav", {}, {}, {}, false },
        { "/lib/take.wav", 90.0f, {}, 2, false },
        { "/lib/kick.wav", 1.0f, {}, 1, true },
        { "/lib/take.wav", 90.0f, {}, 0, true },
    };
    for (const auto& c : cases)
    {
        SampleTags r;
        r.path = c.path;
        if (c.seconds)
            r.seconds = tag (*c.seconds, 1.0f, AU);
        r.kind = c.kind;
        if (c.playAs)
            r.playAs = tag (*c.playAs, 1.0f, U);
        const auto before = r;
        EXPECT_EQ (r.playsAsTrack(), c.track) << c.path << " " << c.seconds.value_or (-1);
        EXPECT_EQ (r, before);
    }
}
} // namespace
