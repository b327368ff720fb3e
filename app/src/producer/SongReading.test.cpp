/*
 * Feeds small JSON texts through parseReplyValue into parseChords and parseSongSheet and compares
 * the results field by field. The cases mix good values with wrong types, out-of-range numbers and
 * duplicates, to pin down what is skipped, what is clamped and which of two entries wins.
 */
#include "ReplyReading.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

using kobu::harmony::Chord;
using kobu::ui::AiProducer;

namespace
{
juce::var value (const char* text) { return kobu::ui::parseReplyValue (juce::String::fromUTF8 (text)); }

// The default key of -1 leaves a named root at its own pitch class, so "Am" gives 9.
std::vector<Chord> chords (const char* list, int key = -1)
{
    return AiProducer::parseChords (value (list), key);
}
} // namespace

TEST (SongReading, ChordsFromTokensAndNames)
{
    const struct
    {
        const char* list;
        int key;
        // In order: root, quality, beats and bass, where -1 means no separate bass. Over key 2,
        // "Am7" has root 9 - 2 = 7; a length of 0 is raised to 1 and 64 is lowered to 32.
        Chord chord;
    } table[] = {
        { R"([{"chord":"0:m7","beats":4}])", -1, { 0, "m7", 4, -1 } },
        { R"(["8:M7"])", -1, { 8, "M7", 4, -1 } },
        { R"(["5/0"])", -1, { 5, "", 4, 0 } },
        { R"(["Am7"])", 0, { 9, "m7", 4, -1 } },
        { R"(["Am7"])", 2, { 7, "m7", 4, -1 } },
        { R"(["Am7"])", -1, { 9, "m7", 4, -1 } },
        { R"(["F#"])", 7, { 11, "", 4, -1 } },
        { R"(["Bbm"])", 0, { 10, "m", 4, -1 } },
        { R"([{"chord":"Am","beats":0}])", -1, { 9, "m", 1, -1 } },
        { R"([{"chord":"Am","beats":64}])", -1, { 9, "m", 32, -1 } },
        { R"([{"chord":"Am","beats":"4"}])", -1, { 9, "m", 4, -1 } },
        { R"([{"chord":"Am","beats":2.9}])", -1, { 9, "m", 2, -1 } },
    };
    for (const auto& row : table)
    {
        const auto read = chords (row.list, row.key);
        ASSERT_EQ (read.size (), 1u) << row.list;
        EXPECT_EQ (read[0], row.chord) << row.list << " in " << row.key;
    }

    // Ten valid chords keep eight; an unreadable one takes no place.
    const auto ten = chords (R"(["H7",3,null,{"beats":4},"","0","1","2","3","4","5","6","7","8","9"])");
    // The five leading elements give no chord, so the eight kept are "0" to "7" and the last two
    // are cut.
    ASSERT_EQ (ten.size (), 8u);
    EXPECT_EQ (ten.front ().root, 0);
    EXPECT_EQ (ten.back ().root, 7);
    // Only an array is read as a progression; a bare string or a single chord object gives
    // nothing.
    EXPECT_TRUE (chords (R"("Am F")").empty ());
    EXPECT_TRUE (chords (R"({"chord":"Am"})").empty ());
}

TEST (SongReading, TheSongObject)
{
    const auto song = AiProducer::parseSongSheet (value (R"({"anchor":"chorus","sections":[
        {"type":"Chorus","name":"CHORUS","bars":8,"energy":5,"fill":"TRUE","plays":[0,2.7,"5",null],
         "intents":{"0":"full","3":"up","8":"no","3a":"no","-1":"no","03":"later"},
         "progression":["Am","0:m7"]},
        "not a section",
        {"type":"verse","intents":[{"slot":1,"intent":"soft"},{"slot":9,"intent":"no"},{"slot":1,"intent":"softer"}]}],
        "order":["verse",3,"chorus"],"fill_band":[0,"1",1.5]})"),
        0);
    EXPECT_EQ (song.anchor, "chorus");
    ASSERT_EQ (song.sections.size (), 2u);
    const auto& chorus = song.sections[0];
    EXPECT_EQ (chorus.type, "Chorus");
    EXPECT_EQ (chorus.name, "chorus");
    EXPECT_EQ (chorus.bars, 8);
    EXPECT_EQ (chorus.energy, 5);
    EXPECT_TRUE (chorus.fill);
    // 2.7 is cut to 2, while the text "5" and the null are left out rather than converted.
    EXPECT_EQ (chorus.plays, (std::vector<int> { 0, 2 }));
    EXPECT_EQ (chorus.intents[0], "full");
    // Both "3" and "03" name strip 3, and the later one wins.
    EXPECT_EQ (chorus.intents[3], "later");
    for (int i : { 1, 2, 4, 5, 6, 7 })
        EXPECT_TRUE (chorus.intents[i].empty ()) << i;
    ASSERT_EQ (chorus.progression.size (), 2u);
    // The song's key reaches the section chords: Am over key 0 has root 9.
    EXPECT_EQ (chorus.progression[0].root, 9);

    const auto& verse = song.sections[1];
    EXPECT_EQ (verse.bars, 0);
    EXPECT_EQ (verse.energy, 0);
    EXPECT_FALSE (verse.fill);
    EXPECT_EQ (verse.intents[1], "softer");
    EXPECT_EQ (song.order, (std::vector<std::string> { "verse", "chorus" }));
    // The 1 comes from 1.5; the text "1" is skipped.
    EXPECT_EQ (song.fillBand, (std::vector<int> { 0, 1 }));

    EXPECT_TRUE (AiProducer::parseSongSheet (value ("[1]"), 0).sections.empty ());
    EXPECT_TRUE (AiProducer::parseSongSheet (juce::var (), 0).anchor.empty ());
}
