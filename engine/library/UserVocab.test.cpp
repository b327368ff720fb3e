/*
 * Checks a user's own vocabulary from both ends: first how entries are accepted, cleaned, found
 * and removed, then what accepted entries do to sample rows. Adding returns an empty string on
 * success and the refusal text otherwise, so the tests compare messages. Entries are stored in
 * cleaned form, which is why expectations read them back from the vocabulary's lists. The fixture
 * tests start from a row with a path, apply the vocabulary and compare value, confidence and
 * source together. Order matters: a new word is checked against entries already added, and rows
 * meet the entries in the order they were added.
 */
#include "TestRows.h"
#include "kobu/library/UserVocab.h"

#include <gtest/gtest.h>

using namespace kobu::library;
using Band = UserVocab::ConceptBand;

namespace
{
// The parent is an index, and 11 is the one written as "bass" in the text form. The braces fill
// the members by position, so the order name, parent, aliases has to match the struct.
UserVocab::Instrument own (const char* name, int parent, std::vector<std::string> aliases = {})
{
    return { name, parent, std::move (aliases) };
}

// Leaves out the second genre, the band and the aliases; a test that needs them sets them on the
// result. An omitted tempo stays unset, which is different from 0.
UserVocab::Concept makeConcept (const char* name, std::optional<std::string> genre, std::vector<std::string> style = {},
                            std::optional<int> lo = {}, std::optional<int> hi = {})
{
    UserVocab::Concept c;
    c.name = name;
    c.genre = std::move (genre);
    c.style = std::move (style);
    c.bpmLo = lo;
    c.bpmHi = hi;
    return c;
}

TEST (UserVocab, KeyForm)
{
    // Only ASCII letters and digits survive, lower-cased. Both bytes of the accented letter drop
    // out, so the key is "cafbass" and not "cafebass".
    EXPECT_EQ (vocabKey ("Caf\xC3\xA9 Bass"), "cafbass");
    EXPECT_EQ (vocabKey ("808 Kick!"), "808kick");
    EXPECT_EQ (vocabKey ("  "), "");
    // The three bytes are one dash character, none of them ASCII, so the key is as empty as that
    // of blanks.
    EXPECT_EQ (vocabKey ("\xE2\x80\x94"), "");
}

TEST (UserVocab, EveryRefusalVerbatim)
{
    UserVocab vocab;
    // The table below needs both entries: "MyBass", "mb" and "Sunset" are refused only because of
    // them.
    ASSERT_EQ (vocab.addInstrument (own ("mybass", 11, { "mb" })), "");
    ASSERT_EQ (vocab.addConcept (makeConcept ("sunset", std::string ("house"))), "");

    struct Case
    {
        const char* word;
        bool forConcept;
        const char* message;
    };
    // The flag matters for "dark": as a style word it is refused for a concept but free for an
    // instrument. Case and punctuation do not help a word through, as "Keys/Piano", "top-loops"
    // and "MyBass" show. An empty message means the word is accepted.
    const Case cases[] = {
        { "  ", false, "a word needs at least one letter or digit" },
        { "\xE2\x80\x94", true, "a word needs at least one letter or digit" },
        { "Keys/Piano", false, "that is one of the eighteen instruments" },
        { "top-loops", true, "that is one of the eighteen instruments" },
        { "808 Kick", false, "the parser already reads that word as an instrument" },
        { "rhodes", false, "the parser already reads that word as an instrument" },
        { "sax", false, "the parser already reads that word as an instrument" },
        { "vocal chop", true, "the parser already reads that word as an instrument" },
        // The chord words are also instrument words of "chords", and the
        // instrument test comes first.
        { "strummed", false, "the parser already reads that word as an instrument" },
        { "progression", true, "the parser already reads that word as an instrument" },
        { "Drum & Bass", false, "that is already a genre" },
        { "jungle", true, "that is already a genre" },
        { "dark", true, "that is already a style word" },
        { "dark", false, "" },
        { "Dorian", true, "that is a mood" },
        { "minor", false, "that is a mood" },
        { "MyBass", true, "that word is already yours" },
        { "mb", false, "that word is already yours" },
        { "Sunset", false, "that word is already yours" },
        { "moonrise", true, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vocab.checkWord (c.word, c.forConcept), c.message) << c.word;

    // Parents run from 0 to 17, so 18 is the first index past the end and -1 the first before the
    // start.
    EXPECT_EQ (vocab.addInstrument (own ("mypad", 18)), "an instrument of yours sits under one of the eighteen");
    EXPECT_EQ (vocab.addInstrument (own ("mypad", -1)), "an instrument of yours sits under one of the eighteen");
    // An unknown genre is not reported as such. It is dropped, and the entry is then refused
    // because nothing is left in it.
    EXPECT_EQ (vocab.addConcept (makeConcept ("weird", std::string ("nonsense"))),
               "a word of yours is made of at least one genre, style word or tempo");
    // The same happens here by another road: "kick" is no style word and both bounds are below 1,
    // so all three parts fall away.
    EXPECT_EQ (vocab.addConcept (makeConcept ("zero", {}, { "kick" }, 0, 0)),
               "a word of yours is made of at least one genre, style word or tempo");
    EXPECT_EQ (vocab.instruments.size(), 1u);
    EXPECT_EQ (vocab.concepts.size(), 1u) << "refused entries are not added";
}

TEST (UserVocab, ConceptsAreCanonicalAndBoundsOrdered)
{
    UserVocab vocab;
    // One entry carries several things to clean: "phat" becomes "fat", the second "dark" is a
    // repeat, "kick" is no style word and the bounds are the wrong way round.
    auto c = makeConcept ("Late Night", std::string ("House"), { "Dark", "phat", "dark", "kick" }, 130, 120);
    c.genre2 = "HOUSE";
    ASSERT_EQ (vocab.addConcept (c), "");
    // A reference into the list itself. It is read only before the next addConcept, because a
    // growing list can move its elements.
    const auto& stored = vocab.concepts.back();
    EXPECT_EQ (stored.name, "latenight");
    EXPECT_EQ (stored.genre, "house");
    EXPECT_FALSE (stored.genre2) << "a second genre equal to the first is dropped";
    EXPECT_EQ (stored.style, (std::vector<std::string> { "dark", "fat" }));
    EXPECT_EQ (stored.bpmLo, 120);
    EXPECT_EQ (stored.bpmHi, 130);

    // The swap gives -5 to 120 and then -5 is dropped. The other order would have kept 120 as the
    // lower bound, turning "up to 120" into "from 120".
    ASSERT_EQ (vocab.addConcept (makeConcept ("neg", {}, {}, 120, -5)), "");
    EXPECT_FALSE (vocab.concepts.back().bpmLo);
    EXPECT_EQ (vocab.concepts.back().bpmHi, 120) << "swapped first, then the bound below 1 dropped";
}

TEST (UserVocab, AliasesAreCleanedSilently)
{
    UserVocab vocab;
    ASSERT_EQ (vocab.addInstrument (own ("mybass", 11, { "mb" })), "");
    // Nine aliases go in and two stay. "fatsub" is the key of the entry's own name, "FS" is stored
    // as "fs" so the next one repeats it, "mybass" and "MB" belong to the first entry, and "" and
    // "!!" have empty keys. A bad alias never makes the add fail.
    ASSERT_EQ (vocab.addInstrument (own ("Fat Sub", 11, { "fatsub", "FS", "fs", "snare", "mybass", "MB", "", "!!", "dark" })),
               "");
    EXPECT_EQ (vocab.instruments.back().aliases, (std::vector<std::string> { "fs", "dark" }))
        << "own name, repeat, built-in word and another entry's words dropped; a style word stays";

    auto c = makeConcept ("glow", std::string ("trance"));
    // For a concept the style word "dark" is dropped too, matching the stricter check for concept
    // words. "mb" already belongs to the instrument.
    c.aliases = { "dark", "glowy", "mb" };
    ASSERT_EQ (vocab.addConcept (c), "");
    EXPECT_EQ (vocab.concepts.back().aliases, (std::vector<std::string> { "glowy" }));
}

TEST (UserVocab, FindRemoveAndInstrumentsUnder)
{
    UserVocab vocab;
    vocab.addInstrument (own ("mybass", 11, { "mb" }));
    vocab.addInstrument (own ("mypiano", 12));
    vocab.addInstrument (own ("growl", 11));
    vocab.addConcept (makeConcept ("sunset", std::string ("house")));

    // An assertion, because the next line reads through the pointer.
    ASSERT_NE (vocab.findInstrument ("mb"), nullptr);
    EXPECT_EQ (vocab.findInstrument ("mb")->name, "mybass");
    EXPECT_EQ (vocab.instrumentNamed ("mb"), nullptr) << "aliases are not names";
    // The word is taken, but by an instrument; the concept lookup does not cross over.
    EXPECT_EQ (vocab.findConcept ("mybass"), nullptr);
    ASSERT_NE (vocab.conceptNamed ("sunset"), nullptr);

    // The result holds references to the vocabulary's own entries, in the order added, so it must
    // not be used after a removal. "mypiano" is missing because its parent is 12.
    const auto under = vocab.instrumentsUnder (11);
    ASSERT_EQ (under.size(), 2u);
    EXPECT_EQ (under[0].get().name, "mybass");
    EXPECT_EQ (under[1].get().name, "growl");
    EXPECT_TRUE (vocab.instrumentsUnder (0).empty());

    // Removal goes by name, compared as a key: the alias "mb" removes nothing, while "My Bass"
    // does. The aliases go with their entry, so "mb" is unknown afterwards.
    EXPECT_FALSE (vocab.remove ("mb"));
    EXPECT_TRUE (vocab.remove ("My Bass"));
    EXPECT_EQ (vocab.findInstrument ("mb"), nullptr);
    EXPECT_TRUE (vocab.remove ("SUNSET"));
    EXPECT_FALSE (vocab.remove ("sunset"));
}

TEST (UserVocab, ConceptMatchesAndDescribes)
{
    // This concept never passes through addConcept, so nothing cleans it and its words must
    // already be in stored form.
    auto c = makeConcept ("x", std::string ("house"), { "dark", "warm" }, 120, 128);
    SampleTags row;
    // The genre may sit in either genre slot. The style words may stand in any order with others
    // between them, and 124 lies within 120 to 128.
    row.genre2 = tag ("house", 0.9f, TagSource::folder);
    row.style = tag ("warm deep dark", 0.7f, TagSource::folder);
    row.bpm = tag (124, 0.95f, TagSource::filename);
    EXPECT_TRUE (c.matches (row));
    EXPECT_EQ (c.describe(), "house + dark + warm, 120-128 bpm");

    row.bpm.value = 130;
    EXPECT_FALSE (c.matches (row));
    row.bpm.value.reset();
    EXPECT_FALSE (c.matches (row)) << "a bound needs a tempo";

    EXPECT_FALSE (UserVocab::Concept {}.matches (SampleTags {})) << "an empty concept matches nothing";
    EXPECT_EQ (makeConcept ("y", {}, {}, {}, 100).describe(), "up to 100 bpm");
    EXPECT_EQ (makeConcept ("y", {}, {}, 90, {}).describe(), "from 90 bpm");
    EXPECT_EQ (makeConcept ("y", std::string ("trap")).describe(), "trap");
    SampleTags at90;
    at90.bpm = tag (90, 0.6f, TagSource::filename);
    // The lower bound is inclusive: a row at exactly 90 matches "from 90".
    EXPECT_TRUE (makeConcept ("y", {}, {}, 90, {}).matches (at90));
}

TEST (UserVocab, WordListsAndMatching)
{
    const auto words = nameWords ("Dark Pad 01");
    // A word is found alone or joined to its direct neighbour, so "Dark Pad 01" answers to "dark",
    // "darkpad" and "pad01".
    EXPECT_TRUE (wordListHas (words, "dark"));
    EXPECT_TRUE (wordListHas (words, "darkpad"));
    EXPECT_TRUE (wordListHas (words, "pad01"));
    EXPECT_FALSE (wordListHas (words, "darkpad01")) << "never three words";
    // The word looked up is not folded to lower case; callers have to pass a key.
    EXPECT_FALSE (wordListHas (words, "Dark"));
    EXPECT_FALSE (wordListHas (words, ""));

    const auto path = pathWords ("D:\\Packs\\Sunset Vol\\Mybass 01.wav");
    // A word that matches nothing does not end the search; the second one is found in the file
    // name and earns 0.85.
    const auto file = matchWords (path, { "nothing", "mybass" });
    EXPECT_TRUE (file.matched);
    EXPECT_EQ (file.source, TagSource::filename);
    EXPECT_EQ (file.confidence, 0.85f);
    // "sunsetvol" is the folder "Sunset Vol" as a joined pair. A folder match is weaker evidence
    // and earns 0.7.
    const auto folder = matchWords (path, { "sunsetvol" });
    EXPECT_EQ (folder.source, TagSource::folder);
    EXPECT_EQ (folder.confidence, 0.7f);
    EXPECT_FALSE (matchWords (path, { "x" }).matched);
    EXPECT_EQ (matchWords (path, { "x" }).source, TagSource::default_);
    EXPECT_EQ (entryWords ("a", { "b", "c" }), (std::vector<std::string> { "a", "b", "c" }));
}

// Each test gets a fresh fixture, so entries added in one never reach another. A row from rowAt
// has a path and no tags.
class ApplyVocab : public ::testing::Test
{
protected:
    SampleTags rowAt (const char* path)
    {
        SampleTags r;
        r.path = path;
        return r;
    }
    UserVocab vocab;
};

TEST_F (ApplyVocab, OwnInstrumentGivesParentAndName)
{
    vocab.addInstrument (own ("mybass", 11));
    auto r = rowAt ("D:\\Packs\\Mybass 01.wav");
    EXPECT_TRUE (r.applyVocab (vocab));
    EXPECT_EQ (r.instrument, tag (11, 0.85f, TagSource::filename));
    EXPECT_EQ (r.userInstrument, tag ("mybass", 0.85f, TagSource::filename));
    // Bass has no voicing to set; parents 13 and 12 below give 1 and 0.
    EXPECT_FALSE (r.voicing.value);
    // The result tells whether the row changed, so a second run over the same row gives false.
    EXPECT_FALSE (r.applyVocab (vocab)) << "nothing left to change";

    UserVocab chords;
    chords.addInstrument (own ("mybass", 13));
    auto c = rowAt ("D:\\Packs\\Mybass 01.wav");
    EXPECT_TRUE (c.applyVocab (chords));
    EXPECT_EQ (c.instrument, tag (13, 0.85f, TagSource::filename));
    EXPECT_EQ (c.voicing, tag (1, 0.85f, TagSource::filename));

    UserVocab keys;
    keys.addInstrument (own ("mykeys", 12));
    auto k = rowAt ("/Packs/Mykeys/take.wav");
    EXPECT_TRUE (k.applyVocab (keys));
    EXPECT_EQ (k.voicing, tag (0, 0.7f, TagSource::folder));
}

TEST_F (ApplyVocab, OnlyTheFirstMatchingOwnInstrumentCounts)
{
    vocab.addInstrument (own ("growl", 11));
    vocab.addInstrument (own ("wub", 17));
    // The vocabulary's order decides, not the file name's: "wub" stands first in the name and its
    // parent 17 would fit the row, yet "growl" was added first.
    auto r = rowAt ("/lib/wub growl.wav");
    r.instrument = tag (17, 0.95f, TagSource::filename);
    EXPECT_FALSE (r.applyVocab (vocab)) << "growl matched first and its parent differs; wub is never tried";
    EXPECT_FALSE (r.userInstrument.value);

    auto user = rowAt ("/lib/growl.wav");
    // A tag from the user without a value is a decision to have none, and it is not filled in.
    user.instrument = TagValue<int> { std::nullopt, 1.0f, TagSource::user };
    EXPECT_FALSE (user.applyVocab (vocab));
    EXPECT_FALSE (user.instrument.value);
}

TEST_F (ApplyVocab, ConceptsAddGenresAndStyleWords)
{
    auto c = makeConcept ("sunset", std::string ("house"), { "warm" });
    c.genre2 = "disco";
    vocab.addConcept (c);
    vocab.addConcept (makeConcept ("haze", std::string ("disco"), { "dreamy" }));

    // The folder name matches both concepts. The first gives house and disco, so the disco of the
    // second adds nothing, but its style word is still appended.
    auto r = rowAt ("/lib/Sunset Haze/loop.wav");
    r.style = tag ("dark", 0.95f, TagSource::filename);
    EXPECT_TRUE (r.applyVocab (vocab));
    EXPECT_EQ (r.genre, tag ("house", 0.7f, TagSource::folder));
    EXPECT_EQ (r.genre2, tag ("disco", 0.7f, TagSource::folder));
    EXPECT_EQ (r.style, tag ("dark warm dreamy", 0.95f, TagSource::filename)) << "text grows, tag keeps its own";

    auto full = rowAt ("/lib/sunset.wav");
    // Two blocks at once: the style text already has five words, and the empty genre was set by
    // the user.
    full.style = tag ("dark cold hard soft deep", 0.7f, TagSource::folder);
    full.genre = TagValue<std::string> { std::nullopt, 1.0f, TagSource::user };
    EXPECT_TRUE (full.applyVocab (vocab)) << "only genre2 can change";
    EXPECT_EQ (*full.style.value, "dark cold hard soft deep") << "five style words gain none";
    EXPECT_FALSE (full.genre.value);
    EXPECT_EQ (full.genre2, tag ("disco", 0.85f, TagSource::filename));

    SampleTags noPath;
    EXPECT_FALSE (noPath.applyVocab (vocab));
    auto any = rowAt ("/lib/sunset.wav");
    EXPECT_FALSE (any.applyVocab (UserVocab {}));
}

TEST_F (ApplyVocab, StaleUserInstrumentsAreDropped)
{
    vocab.addInstrument (own ("mybass", 11));
    SampleTags r;
    EXPECT_FALSE (r.dropStaleUserInstrument (vocab));

    r.instrument = tag (11, 0.85f, TagSource::filename);
    r.userInstrument = tag ("mybass", 1.0f, TagSource::user);
    // The tag stays while the vocabulary knows the name and its parent equals the row's
    // instrument, 11 here.
    EXPECT_FALSE (r.dropStaleUserInstrument (vocab));
    r.instrument.value = 10;
    EXPECT_TRUE (r.dropStaleUserInstrument (vocab)) << "even a user's choice goes when the parent differs";
    EXPECT_EQ (r.userInstrument, TagValue<std::string> {});

    // Both tags are set again because the last drop cleared the name. This time the parent agrees
    // and the missing entry alone causes the drop.
    r.instrument.value = 11;
    r.userInstrument = tag ("mybass", 1.0f, TagSource::user);
    vocab.remove ("mybass");
    EXPECT_TRUE (r.dropStaleUserInstrument (vocab));
}
} // namespace
