/*
 * Checks the canned replies in three ways: exact strings for the fixed grids, jq filters for the
 * shape of the JSON, and the producer's own parsers to show that notes come out of it. Small
 * builders put together prompts with the headings and line forms that the replies are read from,
 * along with lines that must be passed over. A test hands such a prompt to a reply function and
 * passes the result to jq() or to a parser with a Sheet set up for those strips. The jq program
 * must be installed, or each filter reads "INVALID".
 */
#include "dryrun/AiDryRun.h"

#include "kobu/library/Json.h"

#include "FuzzText.h"

#include <gtest/gtest.h>

using kobu::ui::AiDryRun;
using kobu::ui::AiProducer;

namespace
{
/** jq's reading of a reply: the value of the filter, or "INVALID" when jq
    refuses the text as JSON. */
juce::String jq (const juce::String& reply, const juce::String& filter)
{
    // The reply travels through a file and the filter as an argument of its own, so no shell gets
    // to reinterpret the quotes in either.
    const auto file = juce::File::createTempFile (".json");
    file.replaceWithText (reply);
    juce::ChildProcess process;
    juce::StringArray args { "jq", "-c", filter, file.getFullPathName() };
    // This value also stands when jq cannot be started, so a machine without it fails the
    // comparisons instead of passing them.
    juce::String out = "INVALID";
    if (process.start (args, juce::ChildProcess::wantStdOut))
    {
        // The output is read to its end before the wait. The other way round, a long output could
        // fill the pipe and leave jq and the test waiting for each other.
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (10000);
        if (process.getExitCode() == 0)
            out = text.trimEnd();
    }
    // Reached on each path, as nothing above returns early, so no temporary file stays behind.
    file.deleteFile();
    return out;
}

// The strips must end with a line break, so that the break added after them makes the empty line
// that closes the list. The library block behind it names a slot 9 as bait: a reader that runs on
// too far would answer it.
juce::String writerPrompt (const juce::String& strips, bool heading = true)
{
    return "THE SESSION SHEET\ntempo: 120 BPM\n\n" + juce::String (heading ? "YOUR STRIPS\n" : "") + strips
           + "\nWHAT THE LIBRARY HOLDS FOR YOUR INSTRUMENTS\nslot 9: kick\n";
}

// Spelled as UTF-8 bytes and decoded explicitly, because juce::String's plain constructor expects
// ASCII.
const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
} // namespace

// ---- the fixed grids ------------------------------------------------------------------------

TEST (FakeGrids, EnergyChangesLaneAndSpacedGridsAsTheSectionAsks)
{
    struct Case
    {
        const char* word;
        int energy;
        const char* grid;
    };
    // The cases cover each branch: thinning at 1 and 2, no change at 3, the accent at 4 and 5 for
    // lanes only, and words without a grid. In the bass at 2 each "@8" becomes "-" while "@5" and
    // "@>" stay.
    const Case cases[] = {
        { "hihat", 1, "x...x...x...x..." },
        { "kick", 5, "X...x...x...x..." },
        { "kick", 3, "x...x...x...x..." },
        { "shakers", 2, "x.x.x.x.x.x.x.x." },
        { "snare", 2, "....X..........." },
        { "bass", 4, "@B . @8 . @B . @8 . @B . @8 . @B . @5 . | @B . @8 . @B . @8 . @B . @8 . @B . @> ." },
        { "bass", 2, "@B . - . @B . - . @B . - . @B . @5 . | @B . - . @B . - . @B . - . @B . @> ." },
        { "leads", 5, ". . @5 - . . @5 - . . @6 - . @5 . @3 | . . @5 - . . @5 - . . @7 - @5 - - ." },
        { "vocals", 5, "" },
        { "nothing", 1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (AiDryRun::energyGrid (c.word, c.energy), c.grid) << c.word << " at " << c.energy;
}

TEST (FakeGrids, AVariantEmptiesTheLastFourStepsAndKeepsBarLines)
{
    EXPECT_EQ (AiDryRun::variantGrid (AiDryRun::fakeGrid ("kick")), "x...x...x.......");
    // Only the second bar is compared, since the change is confined to the last four tokens: "@5 -
    // - ." becomes ". . . .".
    EXPECT_EQ (AiDryRun::variantGrid (AiDryRun::fakeGrid ("leads")).fromFirstOccurrenceOf ("| ", false, false),
               ". . @5 - . . @5 - . . @7 - . . . .");
    // The bar line is one of the last four tokens here, so it uses up a place and only three steps
    // are emptied.
    EXPECT_EQ (AiDryRun::variantGrid ("@ - | -"), ". . | .");
    EXPECT_EQ (AiDryRun::variantGrid (""), "");
    EXPECT_EQ (AiDryRun::fakeGrid ("vocals"), "");
    EXPECT_EQ (AiDryRun::fakeGrid ("synth"), "");
}

TEST (FakeGrids, PlainNumbersAreABassLineOnlyForTheBassWords)
{
    const auto bass = AiDryRun::plainNumbersLine ("bass");
    EXPECT_EQ (AiDryRun::plainNumbersLine ("808"), bass);
    EXPECT_TRUE (bass.startsWith ("0 0 12 0 3"));
    for (const char* word : { "leads", "keys_piano", "", "KIT" })
        EXPECT_NE (AiDryRun::plainNumbersLine (word), bass) << word;
    // Words outside the bass pair share one line, even "ambient", which has a grid of its own in
    // fakeGrid.
    EXPECT_EQ (AiDryRun::plainNumbersLine ("leads"), AiDryRun::plainNumbersLine ("ambient"));
}

TEST (FakeGrids, KitLanesHoldTheClosedHatFromLevelThree)
{
    // keys_unsorted keeps the order in which the lanes were written; jq's plain keys would sort
    // them and hide a change of order.
    EXPECT_EQ (jq (AiDryRun::fakeKitLanes (3), "keys_unsorted"),
               "[\"kick\",\"snare\",\"clap\",\"chat\",\"ohat\",\"perc\",\"tom\",\"crash\"]");
    EXPECT_EQ (jq (AiDryRun::fakeKitLanes (2), "has(\"chat\")"), "false");
    EXPECT_EQ (jq (AiDryRun::fakeKitLanes (5), ".crash"), "\"x...............|................\"");
}

// ---- writers ---------------------------------------------------------------------------------

TEST (FakeWriterReply, AnswersEachListedStripByItsWordAndWhatTheLineAsks)
{
    // Each line tries one rule: a KIT, strum against no strum, plain numbers asked for in mid-line
    // and at the end, a strip that plays itself, and a word without a grid. The last line has no
    // slot and must add nothing.
    const auto prompt = writerPrompt ("slot 0: KIT" + dash + "a DRUM KIT on one strip; answer \"lanes\"\n"
                                      "slot 2: keys_piano" + dash + "held chords\n"
                                      "slot 3: chords" + dash + "stabs\n"
                                      "slot 4: bass" + dash + "THE MASTER, a BASS LINE: write the line itself in PLAIN "
                                      "NUMBERS (semitones from the root), exactly as it should sound\n"
                                      "slot 5: keys_piano" + dash + "THE MASTER, a POLY LOOP: a loop that plays itself; "
                                      "answer \"groove\" and write no grid\n"
                                      "slot 6: vocals\n"
                                      "slot 7: leads ends with PLAIN NUMBERS\n"
                                      "not a strip line\n");
    const auto reply = AiDryRun::fakeWriterReply (prompt);
    EXPECT_EQ (jq (reply, "[.slots[].slot]"), "[0,2,3,4,5,6,7]") << reply;
    // A KIT answers with lanes and must have no grid member at all, not even an empty one.
    EXPECT_EQ (jq (reply, ".slots[0]|[.bars,.mode,(.lanes|has(\"chat\")),has(\"grid\")]"), "[2,\"sequenced\",true,false]");
    EXPECT_EQ (jq (reply, ".slots[1]|[.style,.bars,.mode,.strum]"), "[[\"dark\"],2,\"sequenced\",true]");
    EXPECT_EQ (jq (reply, ".slots[2]|has(\"strum\")"), "false");
    // The two words share a grid, so strum is what sets the keys_piano strip apart from the chords
    // strip.
    EXPECT_EQ (jq (reply, ".slots[1].grid == .slots[2].grid"), "true");
    EXPECT_EQ (jq (reply, ".slots[3].grid"), "\"" + AiDryRun::plainNumbersLine ("bass") + "\"");
    EXPECT_EQ (jq (reply, ".slots[6].grid"), "\"" + AiDryRun::plainNumbersLine ("leads") + "\"");
    // Both strips come out as grooves, index 4 because its line says it plays itself and index 5
    // because "vocals" has no grid. The first still has strum, which follows the word and not the
    // mode.
    for (const int i : { 4, 5 })
        EXPECT_EQ (jq (reply, ".slots[" + juce::String (i) + "]|[.bars,.mode,.grid,has(\"strum\")]"),
                   i == 4 ? "[1,\"groove\",\"\",true]" : "[1,\"groove\",\"\",false]");
}

TEST (FakeWriterReply, OnlyTheStripLinesUpToTheFirstEmptyLineCount)
{
    // The strip line is there but the heading is not, so nothing may be answered.
    EXPECT_EQ (jq (AiDryRun::fakeWriterReply (writerPrompt ("slot 1: kick\n", false)), ".slots"), "[]");
    EXPECT_EQ (jq (AiDryRun::fakeWriterReply ("no strips at all"), ".slots"), "[]");
    // The library block after the empty line names "slot 9" and is no strip.
    EXPECT_EQ (jq (AiDryRun::fakeWriterReply (writerPrompt ("slot 1: kick\n")), "[.slots[].slot]"), "[1]");
}

TEST (FakeWriterReply, TheWritersReaderTakesEveryPart)
{
    AiProducer::Sheet plan;
    plan.request.root = "A";
    plan.slots[0].instrument = 0;
    plan.engines[0] = kobu::ui::KitEngine;
    plan.kits[0].padMask = 0xff;
    plan.slots[1].instrument = 0;
    plan.slots[2].instrument = 11;
    // Slots 0 and 1 belong to writer 0 and slot 2 to writer 1. The single reply covers all three
    // strips and is read once for each writer, and only that writer's parts are checked.
    plan.writers = { 0, 0, 1, -1, -1, -1, -1, -1 };
    const auto reply = AiDryRun::fakeWriterReply (writerPrompt ("slot 0: KIT\nslot 1: kick\nslot 2: bass\n"));
    const auto drums = AiProducer::parseSectionReply (0, reply, plan, nullptr);
    EXPECT_TRUE (drums.error.isEmpty()) << drums.error;
    EXPECT_FALSE (drums.parts[0].notes.empty());
    // One note for each hit in "x...x...x...x...".
    EXPECT_EQ (drums.parts[1].notes.size(), 4u);
    const auto bass = AiProducer::parseSectionReply (1, reply, plan, nullptr);
    EXPECT_TRUE (bass.parts[2].written);
    EXPECT_FALSE (bass.parts[2].notes.empty());
}

// ---- the arranger ---------------------------------------------------------------------------

namespace
{
/** An arranger prompt as the producer words it: the anchor, the other
    sections with this writer's strips, the order's repeats and the anchor parts. */
juce::String songPrompt (const juce::String& repeats)
{
    // CHORUS is the anchor, and DROP has the same type under another name, which lets the tests
    // tell matching by name from matching by type. VERSE leaves slot 2 out. The harmony line, THE
    // ORDER and the indented kick line are there to be ignored. The repeats text goes in before
    // the anchor's parts and needs its own line break.
    return "THE SESSION SHEET\n\nTHE SONG" + dash + "THE THIRD CALL. The anchor section is CHORUS (chorus), 16 bars, "
           "energy 4: your parts for it are written\n\n"
           "section VERSE (verse), 16 bars, energy 2. The band: 0 1 2\n"
           "  slot 0: KIT\n"
           "  slot 1: kick" + dash + "sparser\n"
           "  slot 2: bass" + dash + "OUT in this section: write nothing for it\n"
           "\nsection DROP (chorus), 8 bars, energy 5. The band: 0 1 2\n"
           "  slot 0: KIT\n"
           "  slot 1: kick\n"
           "  slot 2: bass\n"
           "  harmony: THIS section's own progression\n"
           "\nTHE ORDER: VERSE CHORUS VERSE DROP\n"
           + repeats
           + "\nYOUR ANCHOR PARTS (CHORUS, as written and playing):\n"
             "slot 0: KIT (2 bars): \n  kick: x...\n"
             "slot 1: kick (1 bar): x...x...x...x...\n"
             "slot 2: bass (2 bars): 0 . 7 .\n";
}
} // namespace

TEST (FakeSongReply, WithoutRepeatsEverySectionButTheAnchorAtItsEnergy)
{
    const auto reply = AiDryRun::fakeSongReply ({}, songPrompt (""));
    // The "chorus" here is DROP. The anchor is absent, because without a repeat it has nothing to
    // add.
    EXPECT_EQ (jq (reply, "[.sections[].type]"), "[\"verse\",\"chorus\"]") << reply;
    // The filter walks through every object at any depth, so a stray variant in any strip would be
    // counted.
    EXPECT_EQ (jq (reply, "[.. | objects | select(has(\"variant\") or has(\"variant_lanes\"))] | length"), "0");
    // The verse leaves out the strip that sits it out; its kit, at energy 2, has no closed hat.
    EXPECT_EQ (jq (reply, "[.sections[0].slots[].slot]"), "[0,1]");
    EXPECT_EQ (jq (reply, ".sections[0].slots[0].lanes | has(\"chat\")"), "false");
    // At energy 2 every second kick goes, which leaves hits on steps 1 and 9. DROP, at energy 5,
    // keeps all four and accents the first.
    EXPECT_EQ (jq (reply, ".sections[0].slots[1].grid"), "\"x.......x.......\"");
    EXPECT_EQ (jq (reply, ".sections[1].slots[1].grid"), "\"X...x...x...x...\"");
    EXPECT_EQ (jq (reply, ".sections[1].slots[0].lanes | has(\"chat\")"), "true");
}

TEST (FakeSongReply, ARepeatedSectionGetsVariantsAndARepeatedAnchorOnlyThem)
{
    const auto reply = AiDryRun::fakeSongReply ({}, songPrompt ("The order visits VERSE CHORUS more than once: for each, "
                                                                "also write a \"variant\"\n"));
    // The first "chorus" is DROP and the second the anchor, which comes last because its part
    // lines end the prompt.
    EXPECT_EQ (jq (reply, "[.sections[].type]"), "[\"verse\",\"chorus\",\"chorus\"]") << reply;
    EXPECT_EQ (jq (reply, ".sections[0].slots[0].variant_lanes | has(\"chat\")"), "false");
    // The same as the verse's own grid: thinning has already emptied the last four steps, so the
    // variant finds nothing more to take away.
    EXPECT_EQ (jq (reply, ".sections[0].slots[1].variant"), "\"x.......x.......\"");
    // DROP shares its type with the repeated CHORUS but is not named in the repeats line, so it
    // must get no variants.
    EXPECT_EQ (jq (reply, ".sections[1].slots[0] | has(\"variant\") or has(\"variant_lanes\")"), "false");
    // The anchor: no grid or lanes of its own, variants of the fixed grids.
    EXPECT_EQ (jq (reply, ".sections[2].slots | map(has(\"grid\") or has(\"lanes\")) | any"), "false");
    // Slot 2 is back: it sits out the verse, but the anchor's strips are read from its own part
    // lines.
    EXPECT_EQ (jq (reply, "[.sections[2].slots[].slot]"), "[0,1,2]");
    // Cut from the full kick grid, not from a thinned or accented one, since the anchor is treated
    // as energy 3.
    EXPECT_EQ (jq (reply, ".sections[2].slots[1].variant"), "\"x...x...x.......\"");
    EXPECT_EQ (jq (reply, ".sections[2].slots[0].variant_lanes | has(\"kick\")"), "true");
}

TEST (FakeSongReply, TheArrangersReaderTakesTheSectionsAndTheirVariants)
{
    AiProducer::Sheet plan;
    plan.slots[0].instrument = 0;
    plan.engines[0] = kobu::ui::KitEngine;
    plan.kits[0].padMask = 0xff;
    plan.slots[1].instrument = 0;
    plan.writers = { 0, 0, -1, -1, -1, -1, -1, -1 };
    kobu::library::SongSection verse, chorus, drop;
    verse.type = 1;
    verse.name = "verse";
    chorus.type = 3;
    chorus.name = "chorus";
    verse.plays = chorus.plays = { true, true };
    plan.song.sections = { verse, chorus };
    // The song has two sections, verse at index 0 and the anchor chorus at index 1. The order
    // visits the verse twice, in line with the repeats text passed below.
    plan.song.anchor = 1;
    plan.song.order = { 0, 1, 0 };
    const auto reply = AiDryRun::fakeSongReply ({}, songPrompt ("The order visits VERSE more than once\n"));
    const auto song = AiProducer::parseSongReply (0, reply, plan);
    // An error stops the test here, before the results are indexed.
    ASSERT_TRUE (song.error.isEmpty()) << song.error;
    EXPECT_TRUE (song.parts[0].written[0]);
    EXPECT_FALSE (song.parts[0].parts[0].notes.empty());
    EXPECT_FALSE (song.parts[0].parts[1].notes.empty());
    EXPECT_TRUE (song.variants[0].written[0]);
    EXPECT_TRUE (song.variants[0].written[1]);
    // The reply does hold a section of type chorus, from DROP, yet the reader must not take it as
    // a new part for the anchor.
    EXPECT_FALSE (song.parts[1].written[0]);
}

// ---- fills and transitions ------------------------------------------------------------------

namespace
{
juce::String bandPrompt (const juce::String& head)
{
    // Two strips must be left out for different reasons: slot 2 because its part begins with
    // "groove", slot 4 because its line ends with the word. The head stands before the band, and
    // the break after it closes any list it contains.
    return "THE SESSION SHEET\n" + head
           + "\nTHE FILL BAND the producer chose:\n"
             "slot 0: KIT: \n  kick: x...x...\n"
             "slot 1: kick: x...x...x...x...\n"
             "slot 2: top_loops: groove" + dash + "the sample plays itself; it takes NO fill, leave it out\n"
             "slot 3: bass: 0 . 7 .\n"
             "slot 4: leads ending groove\n";
}
} // namespace

TEST (FakeFillsReply, TheCountAskedForHeldToOneToSix)
{
    struct Case
    {
        const char* asked;
        const char* names;
    };
    // A 0 and a missing number both fall back to three, while 9 is held to the six fills in the
    // table.
    const Case cases[] = {
        { "0", "[\"SNARE ROLL\",\"KICK OUT\",\"THE CUT\"]" },
        { "", "[\"SNARE ROLL\",\"KICK OUT\",\"THE CUT\"]" },
        { "2", "[\"SNARE ROLL\",\"KICK OUT\"]" },
        { "9", "[\"SNARE ROLL\",\"KICK OUT\",\"THE CUT\",\"TOM RUN\",\"CRASH IN\",\"GHOST BAR\"]" },
    };
    for (const auto& c : cases)
    {
        const auto reply = AiDryRun::fakeFillsReply (bandPrompt ("THE FILLS" + dash + "THE FOURTH CALL. Write "
                                                                 + juce::String (c.asked) + " different fills\n"));
        EXPECT_EQ (jq (reply, "[.fills[].name]"), c.names) << c.asked;
    }
}

TEST (FakeFillsReply, GroovesSitOutAndKitsGetSnareKickAndCrash)
{
    const auto reply = AiDryRun::fakeFillsReply (bandPrompt ("THE FOURTH CALL. Write 2 fills\n"));
    // Slots 2 and 4 are missing as grooves. The KIT on slot 0 comes last because melodic strips
    // are written first, so it is index 2 in the checks below.
    EXPECT_EQ (jq (reply, "[.fills[0].slots[].slot]"), "[1,3,0]") << reply;
    EXPECT_EQ (jq (reply, ".fills[1].slots[0].grid"), "\"....X.......X...\"");
    // Compared as text, so the order of the three lanes counts as well. Only the snare changes
    // from fill to fill.
    EXPECT_EQ (jq (reply, ".fills[1].slots[2].lanes"),
               "{\"snare\":\"....X.......X...\",\"kick\":\"x.......x.......\",\"crash\":\"...............x\"}");

    AiProducer::Sheet plan;
    plan.slots[0].instrument = 0;
    plan.engines[0] = kobu::ui::KitEngine;
    plan.kits[0].padMask = 0xff;
    plan.slots[1].instrument = 0;
    // The entries not listed are false, so just slots 0 and 1 take part, although the reply also
    // has an object for slot 3.
    const std::array<bool, 8> band { true, true };
    const auto fills = AiProducer::parseFillsReply (band, reply, plan, 2);
    // The size is asserted before the fills are indexed, and the parser's error is printed if it
    // does not match.
    ASSERT_EQ (fills.fills.size(), 2u) << fills.error;
    EXPECT_TRUE (fills.fromProducer);
    EXPECT_EQ (fills.fills[0].name, "SNARE ROLL");
    EXPECT_FALSE (fills.fills[0].notes[0].empty());
    EXPECT_FALSE (fills.fills[0].notes[1].empty());
}

TEST (FakeTransitionsReply, OneTransitionPerSectionTheNamesComingRoundAgain)
{
    juce::String sections = "THE SECTIONS, each with the word to answer with and how long it runs:\n";
    // Eight names against six transitions, so the last two have to start the table again.
    const char* names[] = { "INTRO", "VERSE", "BUILD", "CHORUS", "POST", "BRIDGE", "OUTRO", "CODA" };
    for (const char* name : names)
        sections << "  " << name << " (verse), 8 bars, energy 3\n";
    const auto reply = AiDryRun::fakeTransitionsReply (bandPrompt (sections));
    EXPECT_EQ (jq (reply, "[.transitions[].section]"),
               "[\"INTRO\",\"VERSE\",\"BUILD\",\"CHORUS\",\"POST\",\"BRIDGE\",\"OUTRO\",\"CODA\"]") << reply;
    // Index 6 gives 6 % 6 = 0, "LIFT", and index 7 gives 1, "TURN".
    EXPECT_EQ (jq (reply, "[.transitions[6,7].name]"), "[\"LIFT\",\"TURN\"]");
    EXPECT_EQ (jq (reply, ".transitions[7].slots[2].lanes"), "{\"kick\":\"x.......x...xxxx\",\"ohat\":\"..x...x...x...x.\"}");
    EXPECT_EQ (jq (reply, ".transitions[7].slots[0].grid"), "\"x.......x...xxxx\"");

    AiProducer::Sheet plan;
    plan.slots[1].instrument = 0;
    // The plan knows only the first two of the eight sections in the reply, and the reader is
    // expected to return just those two.
    for (int i = 0; i < 2; ++i)
    {
        kobu::library::SongSection section;
        section.name = names[i];
        plan.song.sections.push_back (section);
    }
    // Only slot 1 is in the band, so the plan needs no kit set up here.
    const std::array<bool, 8> band { false, true };
    const auto read = AiProducer::parseTransReply (band, reply, plan);
    ASSERT_EQ (read.transitions.size(), 2u) << read.error;
    EXPECT_EQ (read.transitions[1].name, "TURN");
    EXPECT_EQ (read.transitions[1].section, 1);
}

TEST (FakeReplies, PromptTextIsQuotedSoEveryReplyStaysJson)
{
    // Quotes, backslashes and control characters in what the prompt names.
    const auto hostile = juce::String ("  VER\"SE\\ \x01\t (verse)\n");
    // The name keeps its quote, backslash and control character, which must come back escaped. The
    // tab before the bracket goes in the second trim, after the type is cut off.
    const auto trans = AiDryRun::fakeTransitionsReply ("THE SECTIONS\n" + hostile);
    EXPECT_EQ (jq (trans, ".transitions[0].section"), "\"VER\\\"SE\\\\ \\u0001\"") << trans;
    // The type is written for the anchor only if it repeats, so the last line is needed. It may
    // follow the strip line, because sections are written after the whole prompt is read.
    const auto song = AiDryRun::fakeSongReply ({}, "The anchor section is A (ch\"o\\rus), 8 bars\nslot 1: kick (1 bar): x\n"
                                                   "The order visits A more than once\n");
    EXPECT_EQ (jq (song, ".sections[0].type"), "\"ch\\\"o\\\\rus\"") << song;

    // Holds the headings and line forms of all four reply functions at once, so a damaged copy can
    // still reach deep into each of them.
    const std::string valid = "YOUR STRIPS\nslot 1: kick\nThe anchor section is A (verse)\nsection B (verse), 8 bars, "
                              "energy 2\n  slot 0: KIT\nThe order visits A B more than once\nslot 0: KIT (2 bars): \n"
                              "THE FOURTH CALL. Write 2\nslot 3: bass: 0 .\nTHE SECTIONS\n  A (verse)\n";
    // The inserted characters lean towards JSON punctuation, blanks, line breaks and the word
    // "slot", which are the ones most likely to upset the quoting or the line tests.
    kobu::test::forEachFuzzedText (valid, "\"\\{}[]:,() \n\x01slot", 199, [] (const std::string& bytes) {
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        // All four replies are built before the first is checked. A failed assertion leaves only
        // this lambda, so the replies after it for the same text go unchecked.
        for (const auto& reply : { AiDryRun::fakeWriterReply (text), AiDryRun::fakeSongReply ({}, text),
                                   AiDryRun::fakeFillsReply (text), AiDryRun::fakeTransitionsReply (text) })
            ASSERT_TRUE (kobu::json::parse (reply.toStdString()).has_value()) << reply;
    });
}
