/*
 * Checks what the producer asks a writer for in the song call and how it reads the answer back.
 * The Song fixture fills the producer's sheet by hand, with no library and no model; the prompt
 * tests call songPrompt on it, and the reply tests pass JSON to parseSongReply along with the same
 * sheet. Results are indexed twice, first by the section's place on the sheet and then by strip,
 * whatever order the reply lists them in. The last tests feed in damaged replies and replies
 * written in chord degrees.
 */
#include "ReplyReading.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

#include <random>

using kobu::ui::AiProducer;

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

kobu::library::SongSection section (int type, const char* name, int energy, std::array<bool, 8> plays)
{
    kobu::library::SongSection s;
    s.type = type;
    s.name = name;
    s.energy = energy;
    s.plays = plays;
    return s;
}

/** The bass writer's strips 1 (bass) and 2 (bass), the drums' kit on 0 with
    kick and snare lit, an ARP of the bass writer on 3; a song of intro,
    verse, chorus (the anchor) and bridge, the bridge without strip 2. */
struct Song
{
    AiProducer producer;
    // A reference into the producer, so a change a test makes through plan is what songPrompt
    // reads. It is declared after producer because members are initialised in that order.
    AiProducer::Sheet& plan = producer.sheet;

    Song ()
    {
        plan.request.root = "A";
        // Strips 1 to 3 share instrument 11 and writer 1 and differ only in role, so the role
        // alone sets the ARP strip apart from the two basses.
        const struct
        {
            int instrument, writer;
            uint8_t role;
            int engine;
        } strips[] = { { 0, 0, 5, kobu::ui::KitEngine }, { 11, 1, 2, 0 }, { 11, 1, 0, 0 }, { 11, 1, 4, 0 } };
        for (size_t s = 0; s < 4; ++s)
        {
            plan.slots[s].instrument = strips[s].instrument;
            plan.writers[s] = strips[s].writer;
            plan.roles[s] = strips[s].role;
            plan.engines[s] = strips[s].engine;
        }
        plan.kits[0].padMask = 0x03;
        // Four values for eight strips: the rest are value-initialised to false, so strips 4 to 7
        // play in no section.
        const std::array<bool, 8> all { true, true, true, true };
        auto& song = plan.song;
        song.sections = { section (0, "intro", 1, all), section (1, "verse", 3, all), section (3, "chorus", 5, all),
            section (5, "bridge", 2, { true, true, false, true }) };
        song.sections[1].intents[1] = "walk it down";
        // The anchor and the order are indexes into sections, not types. The order 0 1 2 1 2 3
        // therefore reads INTRO VERSE CHORUS VERSE CHORUS BRIDGE, as the prompt test expects.
        song.anchor = 2;
        song.order = { 0, 1, 2, 1, 2, 3 };
    }

    AiProducer::SongResult read (int writer, const std::string& reply) const
    {
        return AiProducer::parseSongReply (writer, juce::String::fromUTF8 (reply.c_str ()), plan);
    }
};

// Sixteen steps with a 0 on every fourth, so one bar of four notes.
const std::string kLine = "0 . . . 0 . . . 0 . . . 0 . . .";
} // namespace

TEST (SongCall, ThePromptShowsTheOtherSectionsTheOrderAndTheAnchorParts)
{
    Song song;
    const auto text = song.producer.songPrompt (1);
    EXPECT_TRUE (text.startsWith (song.producer.sessionSheetText ()));
    EXPECT_TRUE (text.contains (utf8 ("\nTHE SONG \xe2\x80\x94 THE THIRD CALL. The anchor section is CHORUS (chorus), 8 "
                                      "bars, energy 5: your parts")));
    for (const char* block : { "\nsection INTRO (intro), 8 bars, energy 1. The band: 0 1 2 3\n",
             "\nsection VERSE (verse), 8 bars, energy 3. The band: 0 1 2 3\n",
             "\nsection BRIDGE (bridge), 8 bars, energy 2. The band: 0 1 3\n" })
        EXPECT_TRUE (text.contains (block)) << block;
    // The anchor gets no section block of its own: its parts are already shown under the heading,
    // and the writer is asked about the other sections.
    EXPECT_FALSE (text.contains ("\nsection CHORUS"));
    EXPECT_TRUE (text.contains (utf8 ("  slot 1: bass \xe2\x80\x94 walk it down\n")));
    EXPECT_TRUE (text.contains (utf8 ("  slot 2: bass \xe2\x80\x94 OUT in this section: write nothing for it\n")));
    EXPECT_FALSE (text.contains ("  slot 0:")) << "the drums' strip is not the bass writer's";
    EXPECT_TRUE (text.contains ("\nTHE ORDER: INTRO VERSE CHORUS VERSE CHORUS BRIDGE\nThe order visits VERSE CHORUS more "
                                "than once"));
    EXPECT_TRUE (text.contains (utf8 ("slot 1: bass (4 bars): groove \xe2\x80\x94 the sample plays itself")));

    {
        // The mutex guards writtenParts. The block releases it before songPrompt runs, since a
        // std::mutex cannot be taken twice by one thread.
        std::lock_guard<std::mutex> hold (song.producer.partsLock);
        // Lengths are shown in whole bars, rounded up: 6 beats are 1.5 bars and show as 2, while
        // the 2 beats of strip 2 are half a bar and show as 1.
        song.producer.writtenParts[1].lengthBeats = 6.0;
        song.producer.writtenParts[1].notes = { { 0.0, 0.5, 9, 0.8f } };
        song.producer.writtenParts[2].lengthBeats = 2.0;
        song.producer.writtenParts[2].notes = { { 0.0, 0.5, 9, 0.8f } };
    }
    const auto written = song.producer.songPrompt (1);
    EXPECT_TRUE (written.contains ("slot 1: bass (2 bars): ")) << written;
    EXPECT_TRUE (written.contains ("slot 2: bass (1 bar): ")) << written;

    // A section's own chords, named in the key only with a root.
    song.plan.song.sections[1].progression = { { 0, "m7", 4, -1 }, { 5, "", 4, -1 } };
    EXPECT_TRUE (song.producer.songPrompt (1).contains (
        "  harmony: THIS section's own progression (semitones from the root, beats): 0:m7(4) 5(4)  = Am7 D\n"));
    // Without a root there is no tonic to name chords from, so the numbers stay and the "= Am7 D"
    // tail goes.
    song.plan.request.root.reset ();
    EXPECT_TRUE (song.producer.songPrompt (1).contains ("beats): 0:m7(4) 5(4)\n"));
    EXPECT_EQ (AiProducer::upperText ("lift off"), "LIFT OFF");
}

// Each row sends a single entry for writer 1 and names the section and strip it points at. The
// flags tell whether the entry is kept there as a main part, as a variant, or not at all.
TEST (SongCall, WhichSectionAndStripAnEntryFills)
{
    Song song;
    // Sections 0 and 3 now share a name but for case. The reply's " LIFT " must match regardless
    // of case and outer spaces, and land in section 3, the later one.
    song.plan.song.sections[3].name = "Lift";
    song.plan.song.sections[0].name = "lift";
    // The slot is pasted in as raw JSON, which lets a row send 7.9 or -0.5. Both grid and variant
    // are present, so a flag that is false means the entry was refused, not that the field was
    // absent.
    const auto entry = [] (const std::string& slot)
    { return "{\"slot\":" + slot + ",\"grid\":\"" + kLine + "\",\"variant\":\"" + kLine + "\"}"; };
    const struct
    {
        const char* what;
        std::string element;
        int section;
        int strip;
        bool part, variant;
    } table[] = {
        { "a type alias finds the first of its type: the anchor keeps only its variant",
            R"({"type":"drop","slots":[)" + entry ("1") + "]}", 2, 1, false, true },
        { "a name finds the last section of that name", R"({"name":" LIFT ","slots":[)" + entry ("1") + "]}", 3, 1,
            true, true },
        { "7.9 is strip 7, not the writer's", R"({"type":"verse","slots":[)" + entry ("7.9") + "]}", 1, 7, false,
            false },
        { "-0.5 is strip 0, the drums'", R"({"type":"verse","slots":[)" + entry ("-0.5") + "]}", 1, 0, false, false },
        { "a strip out of the section", R"({"type":"bridge","slots":[)" + entry ("2") + "]}", 3, 2, false, false },
        { "the ARP", R"({"type":"verse","slots":[)" + entry ("3") + "]}", 1, 3, false, false },
        { "a strip that plays", R"({"type":"verse","slots":[)" + entry ("2") + "]}", 1, 2, true, true },
    };
    const auto count = [] (const std::vector<AiProducer::SongSectionParts>& sections)
    {
        int n = 0;
        for (const auto& parts : sections)
            n += (int)std::count (parts.written.begin (), parts.written.end (), true);
        return n;
    };
    for (const auto& row : table)
    {
        const auto result = song.read (1, "{\"sections\":[" + row.element + "]}");
        ASSERT_EQ (result.parts.size (), 4u) << row.what;
        EXPECT_EQ (result.parts[(size_t)row.section].written[(size_t)row.strip], row.part) << row.what;
        EXPECT_EQ (result.variants[(size_t)row.section].written[(size_t)row.strip], row.variant) << row.what;
        // Counting over all sections and strips shows that the entry did not also land somewhere
        // else.
        EXPECT_EQ (count (result.parts), row.part ? 1 : 0) << row.what;
        EXPECT_EQ (count (result.variants), row.variant ? 1 : 0) << row.what;
    }
    // Slot 8 is one past the last strip, and the second entry has no slot. The loop binds to a
    // member of the returned temporary, which keeps the whole result alive until the loop ends.
    for (const char* skipped : { R"({"type":"verse","slots":[{"slot":8,"grid":"0"},{"grid":"0"}]})",
             R"({"type":"no such section","slots":[{"slot":1,"grid":"0"}]})" })
        for (const auto& parts : song.read (1, std::string ("{\"sections\":[") + skipped + "]}").parts)
            EXPECT_EQ (std::count (parts.written.begin (), parts.written.end (), true), 0) << skipped;
}

TEST (SongCall, PartsVariantsAndEnergy)
{
    Song song;
    // The reply lists intro, chorus, verse, while the sheet has the verse before the chorus, so
    // the checks below also show that results follow the sheet. In the verse, strip 2 has an
    // unreadable grid and strip 1 an unreadable variant.
    const auto reply = "{\"sections\":[{\"type\":\"intro\",\"slots\":[{\"slot\":1,\"grid\":\"" + kLine
        + "\"}]},{\"type\":\"chorus\",\"slots\":[{\"slot\":1,\"grid\":\"" + kLine + "\",\"variant\":\"" + kLine
        + "\"}]},{\"type\":\"verse\",\"slots\":[{\"slot\":2,\"grid\":\"zz\"},{\"slot\":1,\"grid\":\"" + kLine
        + "\",\"variant\":\"zz\"}]}]}";
    const auto result = song.read (1, reply);
    EXPECT_TRUE (result.error.isEmpty ());
    // Ownership goes by writer alone, so the ARP on strip 3 is marked here even though an entry
    // for it is not taken.
    EXPECT_EQ (result.mySlots, (std::array<bool, 8> { false, true, true, true }));
    // Energy 1 plays at 0.6 of the velocity, energy 5 as written.
    AiProducer::SlotPart asWritten;
    // The same line read outside any section gives the unscaled velocity v to compare with: the
    // intro must return 0.6 v and the chorus variant v itself.
    ASSERT_TRUE (AiProducer::parsePart (kobu::ui::parseReplyValue ("{\"grid\":\"" + juce::String (kLine) + "\"}"),
        11, 9, "grid", asWritten, nullptr));
    ASSERT_FALSE (result.parts[0].parts[1].notes.empty ());
    EXPECT_NEAR (result.parts[0].parts[1].notes[0].velocity, asWritten.notes[0].velocity * 0.6f, 1e-4);
    ASSERT_FALSE (result.variants[2].parts[1].notes.empty ());
    EXPECT_NEAR (result.variants[2].parts[1].notes[0].velocity, asWritten.notes[0].velocity, 1e-4);
    // The anchor keeps its variant; its main part is the strip as it is.
    EXPECT_TRUE (result.variants[2].written[1]);
    EXPECT_FALSE (result.parts[2].written[1]);
    EXPECT_TRUE (result.parts[2].parts[1].notes.empty ());
    // A grid no reader takes is an empty part written as a groove; such a
    // variant is not kept.
    EXPECT_TRUE (result.parts[1].written[2]);
    // The flag set with no notes is what marks a groove; a strip that got no answer has no notes
    // either, but its flag is false.
    EXPECT_TRUE (result.parts[1].parts[2].notes.empty ());
    EXPECT_FALSE (result.variants[1].written[1]);

    // The kit: its lanes, and no variant from a null.
    const auto kit = song.read (0, R"({"sections":[{"type":"verse","slots":[{"slot":0,"lanes":{"kick":"x...x...x...x...","clap":"x..............."},"variant_lanes":null}]}]})");
    // The four notes are the kick's hits. The clap hit adds none, because the fixture lights only
    // kick and snare on the kit.
    EXPECT_EQ (kit.parts[1].parts[0].notes.size (), 4u);
    EXPECT_FALSE (kit.variants[1].written[0]);
}

TEST (SongCall, FailuresAndHostileReplies)
{
    Song song;
    // A bare array, a sections value that is not a list, and an empty text. Each still returns one
    // entry per section, so a caller may index the result without looking at the error first.
    for (const char* reply : { "[]", R"({"sections":{"type":"verse"}})", "" })
    {
        const auto result = song.read (1, reply);
        EXPECT_EQ (result.error, kobu::ui::kUnreadableReply) << reply;
        EXPECT_EQ (result.parts.size (), 4u);
    }
    song.plan.song.anchor = -1;
    const auto none = song.read (1, R"({"sections":[]})");
    EXPECT_EQ (none.error, "no song on the sheet");
    EXPECT_EQ (none.parts.size (), 4u);
    EXPECT_EQ (none.variants.size (), 4u);
    // The anchor has to be back, or the replies below would stop at the missing song instead of
    // reaching the reader.
    song.plan.song.anchor = 2;

    // One reply that holds the shapes both writers use: a grid, a degree variant, lanes as text
    // and as a list, and a list of notes.
    const std::string whole = "{\"sections\":[{\"type\":\"verse\",\"slots\":[{\"slot\":1,\"bars\":2,\"grid\":\"" + kLine
        + "\",\"variant\":\"@B . . .\"},{\"slot\":0,\"lanes\":\"kick: x...;snare: ..x.\",\"variant_lanes\":[\"kick: x\"]}]},"
          "{\"name\":\"bridge\",\"slots\":[{\"slot\":1,\"notes\":[{\"beat\":1}]}]}]}";
    // The fixed seed makes a failing reply come up again on the next run of the same build.
    std::mt19937 random (5);
    // JSON punctuation, digits, letters from the field names, a backslash and the two bytes of one
    // UTF-8 character, which an insertion can place apart and so make invalid text.
    const std::string alphabet = "{}[]\":,;.-x0123456789 slotgridvariantlanesnametype\\\xc3\xa9";
    for (int i = 0; i < 2000; ++i)
    {
        std::string text = whole.substr (0, random () % (whole.size () + 1));
        // Even rounds only cut the reply short; odd rounds also insert up to 59 characters at
        // random places.
        if (i % 2 == 1)
            for (int c = (int)(random () % 60); c > 0; --c)
                text.insert (random () % (text.size () + 1), 1, alphabet[random () % alphabet.size ()]);
        for (const int writer : { 0, 1 })
        {
            const auto result = song.read (writer, text);
            ASSERT_EQ (result.parts.size (), 4u);
            for (const auto& parts : result.parts)
                for (const auto& part : parts.parts)
                    EXPECT_LE (part.notes.size (), 512u);
        }
    }
}

TEST (SongCall, APartWrittenInDegreesComesBackInDegreesAndIsReadOverItsSectionsChords)
{
    // The anchor parts are shown as written, so a bass written in degrees
    // is answered in degrees: read over the session's Am | D, and over the
    // bridge's own C, as plain numbers still are read as plain numbers.
    Song song;
    // The verse has no progression of its own and falls back on this one: four beats on the tonic,
    // then four on the chord 5 semitones above.
    song.plan.progression = { { 0, "m", 4, -1 }, { 5, "", 4, -1 } };
    song.plan.song.sections[3].progression = { { 3, "", 8, -1 } };
    // Two bars with a note on each beat. Notes 1 to 4 fall on the session's first chord and 5 to 8
    // on its second, hence shifts of 0 and then 5 in the verse.
    const std::string degrees = "@1 . . . @1 . . . @1 . . . @1 . . . @1 . . . @1 . . . @1 . . . @1 . . .";
    const std::string plain = "0 . . . 0 . . . 0 . . . 0 . . . 0 . . . 0 . . . 0 . . . 0 . . .";
    const auto reply = [] (const char* type, const std::string& grid)
    {
        return std::string ("{\"sections\":[{\"type\":\"") + type + "\",\"slots\":[{\"slot\":1,\"bars\":2,\"grid\":\""
               + grid + "\",\"variant\":\"" + grid + "\"}]}]}";
    };
    const auto classes = [] (const std::vector<kobu::Note>& notes)
    {
        // Adding 12 before the second remainder keeps a negative pitch in 0 to 11: -3 becomes 9.
        std::vector<int> out;
        for (const auto& n : notes)
            out.push_back (((int) std::lround (n.pitch) % 12 + 12) % 12);
        return out;
    };
    const auto plainRead = song.read (1, reply ("verse", plain));
    const auto& plainPart = plainRead.parts[1].parts[1];
    ASSERT_EQ (plainPart.notes.size (), 8u);
    EXPECT_TRUE (plainPart.degrees.notes.empty ()) << "plain numbers keep the plain reading";
    // The reference pitch comes from reading a plain 0, so the table needs only shifts and does
    // not depend on which pitch that 0 stands for.
    const int root = classes (plainPart.notes)[0];

    const struct
    {
        const char* type;
        int section;
        std::vector<int> shifts; // each note's pitch class above the root's
    } table[] = {
        { "verse", 1, { 0, 0, 0, 0, 5, 5, 5, 5 } },
        { "bridge", 3, { 3, 3, 3, 3, 3, 3, 3, 3 } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.type);
        const auto result = song.read (1, reply (row.type, degrees));
        const auto& part = result.parts[(size_t) row.section].parts[1];
        ASSERT_TRUE (result.parts[(size_t) row.section].written[1]);
        std::vector<int> expected;
        for (const int shift : row.shifts)
            expected.push_back ((root + shift) % 12);
        EXPECT_EQ (classes (part.notes), expected);
        EXPECT_FALSE (part.degrees.notes.empty ());
        ASSERT_TRUE (result.variants[(size_t) row.section].written[1]) << "the variant is read the same way";
        EXPECT_EQ (classes (result.variants[(size_t) row.section].parts[1].notes), expected);
    }
}
