#include "TestRows.h"
#include "kobu/library/SampleTags.h"

#include <gtest/gtest.h>

using namespace kobu::library;

namespace
{
TEST (SampleTags, EveryInstrumentSitsOnItsShelf)
{
    const int expected[kInstrumentCount] = { 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7 };
    for (int i = 0; i < kInstrumentCount; ++i)
    {
        EXPECT_EQ (shelfOfInstrument (i), expected[i]) << instrumentWord (i);
        const auto& shelf = kShelves[static_cast<std::size_t> (expected[i])];
        EXPECT_LE (shelf.first, i);
        EXPECT_GE (shelf.last, i);
    }
    for (int outside : { -1, 18, 1000, -1000 })
        EXPECT_EQ (shelfOfInstrument (outside), -1) << outside;

    EXPECT_EQ (kShelves[4].name, "Bass");
    EXPECT_EQ (kShelves[4].representative, 11);
    for (const auto& shelf : kShelves)
        EXPECT_EQ (shelfOfInstrument (shelf.representative), &shelf - kShelves.data()) << shelf.name;

    SampleTags row;
    EXPECT_EQ (row.shelf(), -1);
    row.instrument.value = 17;
    EXPECT_EQ (row.shelf(), 7);
    row.instrument.value = 18;
    EXPECT_EQ (row.shelf(), -1);
}

TEST (SampleTags, InstrumentWordsRoundTrip)
{
    EXPECT_EQ (instrumentWord (0), "kick");
    EXPECT_EQ (instrumentWord (12), "keys/piano");
    EXPECT_EQ (instrumentWord (17), "fx");
    EXPECT_EQ (instrumentWord (18), "");
    EXPECT_EQ (instrumentWord (-1), "");
    for (int i = 0; i < kInstrumentCount; ++i)
        EXPECT_EQ (instrumentOfWord (instrumentWord (i)), i);
    EXPECT_EQ (instrumentOfWord ("Kick"), -1);
    EXPECT_EQ (instrumentOfWord (""), -1);
}

TEST (SampleTags, SourceNamesAndCaseSensitiveParsing)
{
    const char* names[] = { "default", "folder", "filename", "duration", "ai", "user", "audio" };
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_STREQ (tagSourceName (static_cast<TagSource> (i)), names[i]);
        TagSource s = TagSource::default_;
        EXPECT_TRUE (parseTagSource (names[i], s));
        EXPECT_EQ (static_cast<int> (s), i);
    }
    EXPECT_STREQ (tagSourceName (static_cast<TagSource> (7)), "?");
    EXPECT_STREQ (tagSourceName (static_cast<TagSource> (-1)), "?");

    for (const char* bad : { "User", "USER", "user ", " user", "", "us", "users", "0" })
    {
        TagSource s = TagSource::audio;
        EXPECT_FALSE (parseTagSource (bad, s)) << '"' << bad << '"';
        EXPECT_EQ (s, TagSource::audio) << "a failed parse leaves the source alone";
    }
}

TEST (SampleTags, NewRowIsUntagged)
{
    SampleTags row;
    EXPECT_TRUE (row.path.empty());
    EXPECT_FALSE (row.kind.value);
    EXPECT_EQ (row.kind.confidence, 0.0f);
    EXPECT_EQ (row.genre.source, TagSource::default_);
    EXPECT_EQ (row.asked, 0);
    EXPECT_EQ (row.heard, 0);
}

TEST (SampleTags, StyleWordsSplitOnlyAtBlanks)
{
    SampleTags row;
    EXPECT_TRUE (row.styleWords().empty());
    row.style.value = " dark  lo-fi ";
    EXPECT_EQ (row.styleWords(), (std::vector<std::string> { "dark", "lo-fi" }));
    row.style.value = "a\tb";
    EXPECT_EQ (row.styleWords(), (std::vector<std::string> { "a\tb" }));
}

class UserTags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous.path = fresh.path = "/s/House/kick.wav";
        previous.genre = tag<std::string> ("house", 0.8f, TagSource::user);
        previous.bpm = tag (124, 1.0f, TagSource::user);
        previous.instrument = tag (3, 0.95f, TagSource::filename);
        previous.bright = tag (0.3f, 0.9f, TagSource::audio);
        previous.asked = 4;

        fresh.genre = tag<std::string> ("techno", 0.95f, TagSource::filename);
        fresh.instrument = tag (0, 0.95f, TagSource::filename);
    }
    SampleTags previous, fresh;
};

TEST_F (UserTags, KeepUserTagsTakesOverUserFieldsWhole)
{
    fresh.keepUserTags (previous);
    EXPECT_EQ (fresh.genre, tag<std::string> ("house", 0.8f, TagSource::user));
    EXPECT_EQ (fresh.bpm, tag (124, 1.0f, TagSource::user));
    EXPECT_EQ (fresh.instrument, tag (0, 0.95f, TagSource::filename))
        << "not a user tag: the new row's stays";
    EXPECT_FALSE (fresh.bright.value) << "measured fields are not touched here";
    EXPECT_EQ (fresh.asked, 0);
}

TEST_F (UserTags, UserClearedGenreStaysAbsent)
{
    previous.genre = TagValue<std::string> { std::nullopt, 1.0f, TagSource::user };
    fresh.genre = tag<std::string> ("house", 0.7f, TagSource::folder);
    fresh.keepUserTags (previous);
    EXPECT_FALSE (fresh.genre.value);
    EXPECT_EQ (fresh.genre.source, TagSource::user);
}

TEST_F (UserTags, KeepUserTagsLeavesTheNewRowsOwnUserValue)
{
    fresh.genre = tag<std::string> ("disco", 1.0f, TagSource::user);
    fresh.keepUserTags (previous);
    EXPECT_EQ (*fresh.genre.value, "disco");
}

TEST_F (UserTags, EveryUserFieldIsCarried)
{
    SampleTags user;
    user.kind = tag (1, 1.0f, TagSource::user);
    user.bpm = tag (90, 1.0f, TagSource::user);
    user.root = tag<std::string> ("A", 1.0f, TagSource::user);
    user.scale = tag<std::string> ("minor", 1.0f, TagSource::user);
    user.voicing = tag (1, 1.0f, TagSource::user);
    user.instrument = tag (14, 1.0f, TagSource::user);
    user.userInstrument = tag<std::string> ("flute", 1.0f, TagSource::user);
    user.genre = tag<std::string> ("pop", 1.0f, TagSource::user);
    user.genre2 = tag<std::string> ("rock", 1.0f, TagSource::user);
    user.style = tag<std::string> ("dark", 1.0f, TagSource::user);
    user.notes = tag<std::string> ("airy", 1.0f, TagSource::user);
    user.playAs = tag (2, 1.0f, TagSource::user);
    user.seconds = tag (3.0f, 1.0f, TagSource::user);

    SampleTags kept;
    kept.keepUserTags (user);
    SampleTags copied;
    EXPECT_TRUE (copied.copyUserTags (user));
    for (const auto* row : { &kept, &copied })
    {
        SampleTags expected = user;
        expected.seconds = {};
        EXPECT_EQ (*row, expected);
    }
}

TEST_F (UserTags, CopyUserTagsOverwritesEvenUserTags)
{
    fresh.genre = tag<std::string> ("disco", 1.0f, TagSource::user);
    EXPECT_TRUE (fresh.copyUserTags (previous));
    EXPECT_EQ (fresh.genre, previous.genre);
    EXPECT_EQ (fresh.asked, 4);
}

TEST_F (UserTags, CopyWithoutUserTagsIsFalseButRaisesAsked)
{
    SampleTags plain = fresh;
    plain.asked = 7;
    SampleTags row = previous; // has user tags, but the other row has none
    row.asked = 2;
    EXPECT_FALSE (row.copyUserTags (plain));
    EXPECT_EQ (row.asked, 7);
    EXPECT_EQ (row.genre, previous.genre);

    plain.asked = 1;
    EXPECT_FALSE (row.copyUserTags (plain));
    EXPECT_EQ (row.asked, 7) << "asked never drops";
}

// A loaded sample takes the root its heard library row got from the audio,
// only from a single-voiced one-shot and only when it names none itself.
TEST (SampleTags, AdoptHeardRootOnlyFromAHeardMonoOneShot)
{
    SampleTags heard;
    heard.kind = { 1, 0.7f, TagSource::audio };
    heard.root = { "D", 0.8f, TagSource::audio };
    heard.scale = { "minor", 0.8f, TagSource::audio };
    heard.voicing = { 0, 0.8f, TagSource::audio };
    heard.instrument = { 11, 0.7f, TagSource::filename };

    struct Case
    {
        const char* what;
        void (*change) (SampleTags& heard, SampleTags& row);
        bool adopted;
    };
    const Case cases[] = {
        { "a heard mono one-shot", [] (SampleTags&, SampleTags&) {}, true },
        { "root from the file name", [] (SampleTags& h, SampleTags&) { h.root.source = TagSource::filename; }, false },
        { "a loop", [] (SampleTags& h, SampleTags&) { h.kind.value = 0; }, false },
        { "kind unknown", [] (SampleTags& h, SampleTags&) { h.kind.value.reset(); }, false },
        { "voiced poly", [] (SampleTags& h, SampleTags&) { h.voicing.value = 1; }, false },
        { "chords", [] (SampleTags& h, SampleTags&) { h.instrument.value = 13; }, false },
        { "no heard root", [] (SampleTags& h, SampleTags&) { h.root.value.reset(); }, false },
        { "the row names a root", [] (SampleTags&, SampleTags& r) { r.root = { "A", 0.6f, TagSource::filename }; }, false },
        { "voicing unknown", [] (SampleTags& h, SampleTags&) { h.voicing.value.reset(); }, true },
    };
    for (const auto& c : cases)
    {
        SampleTags h = heard, row;
        c.change (h, row);
        const SampleTags before = row;
        EXPECT_EQ (row.adoptHeardRoot (h), c.adopted) << c.what;
        if (! c.adopted)
        {
            EXPECT_EQ (row, before) << c.what;
            continue;
        }
        EXPECT_EQ (row.root, h.root) << c.what;
        EXPECT_EQ (row.scale, h.scale) << c.what;
        if (h.voicing.value)
            EXPECT_EQ (row.voicing, h.voicing) << c.what;
        else
            EXPECT_FALSE (row.voicing.value) << c.what;
    }

    // Scale and voicing the row already has stay.
    SampleTags row;
    row.scale = { "dorian", 1.0f, TagSource::user };
    row.voicing = { 1, 0.85f, TagSource::filename };
    ASSERT_TRUE (row.adoptHeardRoot (heard));
    EXPECT_EQ (*row.scale.value, "dorian");
    EXPECT_EQ (*row.voicing.value, 1);
    EXPECT_EQ (*row.root.value, "D");
}
} // namespace
