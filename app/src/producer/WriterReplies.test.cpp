/*
 * Checks how writers' replies become parts, styles and lanes, using one fixed eight-strip plan.
 * Most tests change a copy of that plan or a small JSON entry, then call parseSectionReply through
 * a short helper, or slotHarmony, parsePart and parseLanes directly. The harmony from slotHarmony
 * is what parsePart needs to read degree grids, so several tests call the two in that order. The
 * last test feeds cut and scrambled text to the same readers and checks only that the results stay
 * bounded.
 */
#include "ReplyReading.h"
#include "producer/AiProducer.h"

#include <gtest/gtest.h>

#include <random>

using kobu::library::Anchor;
using kobu::ui::AiProducer;

namespace
{
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Entries go through the same parser as whole replies, so the direct tests see the values that
// parseSectionReply would.
juce::var json (const std::string& text) { return kobu::ui::parseReplyValue (juce::String::fromUTF8 (text.c_str ())); }

/** A band in A minor over Am7 | D: kick, bass, keys, chords, lead, a kit
    with kick and snare lit, an ARP and an FX strip. */
AiProducer::Sheet band ()
{
    AiProducer::Sheet plan;
    plan.request.root = "A";
    // Roots are semitones above the key: 5 above A (9) is 14, which wraps to 2, or D.
    plan.progression = { { 0, "m7", 4, -1 }, { 5, "", 4, -1 } };
    const struct
    {
        // Each row below is instrument, writer, role, engine, and its position is the strip number
        // the tests use. Writer 2 has two strips and writer 3 has strips 4 and 6, so ownership can
        // be tested apart from position.
        int instrument, writer;
        uint8_t role;
        int engine;
    } strips[] = { { 0, 0, 0, 0 }, { 11, 1, 2, 0 }, { 12, 2, 1, 0 }, { 13, 2, 1, 0 }, { 14, 3, 3, 0 },
        { 0, 0, 5, kobu::ui::KitEngine }, { 14, 3, 4, 0 }, { 17, 4, 10, 0 } };
    for (size_t s = 0; s < 8; ++s)
    {
        plan.slots[s].instrument = strips[s].instrument;
        plan.writers[s] = strips[s].writer;
        plan.roles[s] = strips[s].role;
        plan.engines[s] = strips[s].engine;
    }
    // Bits 0 and 1 light the kick and the snare; a lane for any other pad must come out silent.
    plan.kits[5].padMask = 0x03;
    return plan;
}

AiProducer::SectionResult read (int writer, const std::string& reply, const AiProducer::Sheet& plan)
{
    // The null means no held styles, so style words depend on the reply and plan alone.
    return AiProducer::parseSectionReply (writer, juce::String::fromUTF8 (reply.c_str ()), plan, nullptr);
}

// One bar of sixteenths: a hit on the first step, then fifteen rests.
const std::string kSixteen = "@ . . . . . . . . . . . . . . .";
} // namespace

TEST (WriterReplies, RepliesOfAnotherShapeLeaveEveryPartEmpty)
{
    const auto plan = band ();
    // In turn: an array around the object, "slots" as an object instead of an array, text that is
    // no JSON, and nothing at all.
    for (const char* reply : { R"([{"slots":[{"slot":1,"grid":"0 . . . . . . . . . . . . . . ."}]}])",
             R"({"slots":{"slot":1,"grid":"0 . . ."}})", "not json", "" })
    {
        const auto result = read (1, reply, plan);
        EXPECT_EQ (result.error, kobu::ui::kUnreadableReply) << reply;
        EXPECT_EQ (result.writer, 1);
        // The writer's strips are marked even though the reply failed.
        EXPECT_TRUE (result.slots[1]);
        EXPECT_FALSE (result.slots[0]);
        for (const auto& part : result.parts)
        {
            EXPECT_TRUE (part.notes.empty ()) << reply;
            // 16 beats is what a part holds before a reader touches it, so this shows that none
            // ran.
            EXPECT_EQ (part.lengthBeats, 16.0) << reply;
        }
    }
}

TEST (WriterReplies, OnlyTheWritersOwnWritableStripsAreRead)
{
    auto plan = band ();
    const std::string grid = R"("grid":"0 . . . 0 . . . 0 . . . 0 . . .")";
    // A fractional slot is cut to 1, while a slot given as text counts as missing. Slot 9 is
    // skipped as a single bad entry and does not make the whole reply an error.
    EXPECT_FALSE (read (1, "{\"slots\":[{\"slot\":1.7," + grid + "}]}", plan).parts[1].notes.empty ());
    EXPECT_TRUE (read (1, "{\"slots\":[{\"slot\":\"1\"," + grid + "}]}", plan).parts[1].notes.empty ());
    EXPECT_TRUE (read (1, "{\"slots\":[{\"slot\":9," + grid + "}]}", plan).error.isEmpty ());

    // Another writer's strip, the ARP and the FX strip stay as they were.
    for (const auto& [writer, slot] : { std::pair { 3, 1 }, std::pair { 3, 6 }, std::pair { 4, 7 } })
    {
        const auto result
            = read (writer, "{\"slots\":[{\"slot\":" + std::to_string (slot) + ",\"style\":[\"dark\"]," + grid + "}]}", plan);
        EXPECT_TRUE (result.parts[(size_t)slot].notes.empty ()) << slot;
        EXPECT_FALSE (result.parts[(size_t)slot].written) << slot;
        EXPECT_TRUE (result.styles[(size_t)slot].empty ()) << slot;
    }

    // A later entry for the strip wins.
    const auto twice = read (1, "{\"slots\":[{\"slot\":1," + grid + R"(},{"slot":1,"mode":"groove"}]})", plan);
    EXPECT_TRUE (twice.parts[1].notes.empty ());
    EXPECT_TRUE (twice.parts[1].written) << "answered as a groove";
    EXPECT_FALSE (twice.parts[0].written);

    // A loop master keeps its style words and gets no part.
    plan.master = 4;
    plan.anchor = Anchor::MonoLoop;
    const auto loop = read (3, "{\"slots\":[{\"slot\":4,\"style\":[\"Dark\",\"banana\"]," + grid + "}]}", plan);
    // "Dark" is kept in lower case and the unknown word is dropped.
    EXPECT_EQ (loop.styles[4], (std::vector<std::string> { "dark" }));
    EXPECT_TRUE (loop.parts[4].notes.empty ());
    plan.anchor = Anchor::MainMelody;
    // The same strip as master of a written melody is read as usual; only loop anchors withhold
    // the part.
    EXPECT_FALSE (read (3, "{\"slots\":[{\"slot\":4," + grid + "}]}", plan).parts[4].notes.empty ());
}

TEST (WriterReplies, WhichReaderAPartGets)
{
    const auto plan = band ();
    // The bass strip's harmony serves every row that asks for one, including the drum row, where
    // parsePart has to ignore it.
    const auto harmony = *AiProducer::slotHarmony (plan, 1);
    const std::string lane32 (32, '.');
    const struct
    {
        const char* what;
        std::string entry;
        int instrument;
        bool withHarmony;
        size_t notes;
        // Expected length in beats, at four to the bar. It is checked for rows without notes too,
        // since the length is set before a groove is turned away.
        double beats;
    } table[] = {
        { "bars 3 is two bars", R"({"bars":3,"notes":[{"beat":0}]})", 11, false, 1, 8.0 },
        { "bars 5 is four bars", R"({"bars":5,"notes":[{"beat":0}]})", 11, false, 1, 16.0 },
        { "bars 16 is eight bars", R"({"bars":16,"notes":[{"beat":0}]})", 11, false, 1, 32.0 },
        { "a lane that reads sets the bars", R"({"bars":8,"grid":"x...x...x...x...x...x...x...x..."})", 0, false, 8,
            8.0 },
        { "top loops are grooves", R"({"mode":"sequenced","grid":"x...x...x...x..."})", 8, false, 0, 4.0 },
        { "drum loops are grooves", R"({"mode":"sequenced","grid":"x...x...x...x..."})", 9, false, 0, 4.0 },
        { "a blank-padded Groove is a groove", R"({"mode":" Groove ","grid":"0 . . . 0 . . . 0 . . . 0 . . ."})", 11,
            true, 0, 4.0 },
        { "a drum strip never reads degrees", R"({"grid":"@1 . . . @1 . . . @1 . . . @1 . . ."})", 0, true, 0, 4.0 },
        { "a drum lane on a pitched strip", R"({"grid":"x...x...x...x..."})", 11, false, 4, 4.0 },
        { "a note before the part is dropped", R"({"notes":[{"beat":-1},{"beat":1,"semi":3}]})", 11, false, 1, 4.0 },
    };
    for (const auto& row : table)
    {
        AiProducer::SlotPart part;
        // The 9 is the pitch class of A, the band's root.
        const bool has = AiProducer::parsePart (json (row.entry), row.instrument, 9, "grid", part,
            row.withHarmony ? &harmony : nullptr);
        EXPECT_EQ (has, row.notes > 0) << row.what;
        EXPECT_EQ (part.notes.size (), row.notes) << row.what;
        EXPECT_EQ (part.lengthBeats, row.beats) << row.what;
    }

    // Explicit notes serve only the writers' own member.
    AiProducer::SlotPart variant;
    // The member asked for is "variant", so the "notes" beside it are ignored and the part stays
    // empty.
    EXPECT_FALSE (AiProducer::parsePart (json (R"({"notes":[{"beat":0}]})"), 11, 9, "variant", variant, nullptr));
    // Degrees are kept as written.
    AiProducer::SlotPart written;
    ASSERT_TRUE (AiProducer::parsePart (
        json (R"({"grid":"@B . . . @5 . . . @B . . . @5 . . ."})"), 11, 9, "grid", written, &harmony));
    // Four written tokens give four degrees, counted apart from the notes they were rendered to.
    EXPECT_EQ (written.degrees.notes.size (), 4u);
}

TEST (WriterReplies, StrumSpreadsKeysAndLeadsOnly)
{
    const auto plan = band ();
    // Collects only starts in the first 0.2 beats, enough to hold one strummed chord without later
    // hits.
    const auto onsets = [] (const AiProducer::SlotPart& part)
    {
        std::vector<double> starts;
        for (const auto& n : part.notes)
            if (n.start < 0.2)
                starts.push_back (n.start);
        return starts;
    };
    const std::string strummed = "{\"strum\":true,\"grid\":\"" + kSixteen + "\"}";

    const auto keysHarmony = AiProducer::slotHarmony (plan, 2);
    const auto chordsHarmony = AiProducer::slotHarmony (plan, 3);
    ASSERT_TRUE (keysHarmony && chordsHarmony);
    AiProducer::SlotPart keys;
    ASSERT_TRUE (AiProducer::parsePart (json (strummed), 12, 9, "grid", keys, &*keysHarmony));
    EXPECT_TRUE (keys.strum);
    const auto spread = onsets (keys);
    // Without at least three notes the spacing check below could pass on a single start at 0.
    ASSERT_GE (spread.size (), 3u);
    for (size_t k = 0; k < spread.size (); ++k)
        EXPECT_NEAR (spread[k], 0.035 * (double)k, 1e-9);

    AiProducer::SlotPart chords;
    // Instrument 13 is outside the two that strum, so the flag in the entry has no effect.
    ASSERT_TRUE (AiProducer::parsePart (json (strummed), 13, 9, "grid", chords, &*chordsHarmony));
    EXPECT_FALSE (chords.strum);
    for (const double start : onsets (chords))
        EXPECT_EQ (start, 0.0);

    // Plain numbers strum too, without the flag.
    AiProducer::SlotPart plain;
    // "TRUE" as text counts as a set flag. With no harmony the grid is read as plain semitones,
    // and the third note of 0+3+7 starts at 2 x 0.035 = 0.07.
    ASSERT_TRUE (AiProducer::parsePart (
        json (R"({"strum":"TRUE","grid":"0+3+7 . . . . . . . . . . . . . . ."})"), 14, 9, "grid", plain, nullptr));
    EXPECT_FALSE (plain.strum);
    EXPECT_EQ (onsets (plain).size (), 3u);
    EXPECT_NEAR (onsets (plain).back (), 0.07, 1e-9);
}

TEST (WriterReplies, TheHarmonyAStripIsWrittenOver)
{
    auto plan = band ();
    for (const int strip : { 8, -1, 0, 5 }) // out of range, a drum, a kit
        EXPECT_FALSE (AiProducer::slotHarmony (plan, strip).has_value ()) << strip;
    const auto bass = AiProducer::slotHarmony (plan, 1);
    ASSERT_TRUE (bass.has_value ());
    EXPECT_EQ (bass->pitchRole, 0);
    EXPECT_FALSE (bass->keyOnly);
    // One span for each of the two chords in the progression.
    EXPECT_EQ (bass->chords.spans.size (), 2u);
    EXPECT_EQ (AiProducer::slotHarmony (plan, 2)->pitchRole, 1);
    // The ARP strip still has a harmony, though parseSectionReply does not take its part from a
    // writer.
    EXPECT_EQ (AiProducer::slotHarmony (plan, 6)->pitchRole, 2);

    plan.master = 1;
    plan.anchor = Anchor::BassMelody;
    const auto master = AiProducer::slotHarmony (plan, 1);
    ASSERT_TRUE (master.has_value ());
    EXPECT_TRUE (master->keyOnly);
    // The key is known, A being 9, but no chords are given, because they are fitted to this line
    // afterwards.
    EXPECT_TRUE (master->chords.spans.empty ());
    EXPECT_EQ (master->chords.key.tonic, 9);
}

// A part the plan gives the melody is marked so, whatever instrument plays
// it, so that it renders as a melody over any later chords.
TEST (WriterReplies, APartWrittenForTheMelodyIsMarkedAMelody)
{
    struct Case
    {
        const char* what;
        int strip;
        uint8_t role;
        bool melody;
    };
    const Case cases[] = {
        { "keys playing the chords", 2, 1, false },
        { "keys playing the main melody", 2, 3, true },
        { "a lead playing the ARP", 6, 4, true },
        { "the bass", 1, 2, false },
        { "keys with no role: its shelf decides", 2, 0, false },
    };
    for (const auto& c : cases)
    {
        // A fresh plan for each case keeps one case's role from leaking into the next.
        auto plan = band ();
        plan.roles[(size_t)c.strip] = c.role;
        const auto harmony = AiProducer::slotHarmony (plan, c.strip);
        ASSERT_TRUE (harmony.has_value ()) << c.what;
        AiProducer::SlotPart part;
        // The grid has to render for the check to mean anything: parsePart keeps the degrees, and
        // the melody mark with them, only when notes come out.
        ASSERT_TRUE (AiProducer::parsePart (json ("{\"grid\":\"@ . @3 . . . . . . . . . . . . .\"}"),
            plan.slots[(size_t)c.strip].instrument, 9, "grid", part, &*harmony))
            << c.what;
        EXPECT_EQ (part.degrees.melody, c.melody) << c.what;
    }
}

TEST (WriterReplies, KitLanes)
{
    // The name is trimmed and lowered, the grid trimmed, and the lane with a number for a grid
    // skipped.
    EXPECT_EQ (AiProducer::parseLanes (json (R"({"lanes":{"Kick ":" x... ","snare":5}})"), "lanes"),
        (Pairs { { "kick", "x..." } }));
    EXPECT_EQ (AiProducer::parseLanes (json (R"({"grid":"kick: x...;SNARE : ..x."})"), "lanes"),
        (Pairs { { "kick", "x..." }, { "snare", "..x." } }));
    // The same kind of grid that served "lanes" above gives nothing for another member.
    EXPECT_TRUE (AiProducer::parseLanes (json (R"({"grid":"kick: x..."})"), "variant_lanes").empty ());
    // Four of the six items are passed over: a colon in first place, no colon, a lane without a
    // grid, and a bare number.
    EXPECT_EQ (AiProducer::parseLanes (
                   json (R"({"lanes":["kick: x...", ":x...", "no colon", {"pad":"Snare","grid":"..x."}, {"lane":"tom"}, 5]})"),
                   "lanes"),
        (Pairs { { "kick", "x..." }, { "snare", "..x." } }));
    // The CR LF pair and the closing semicolon each leave an empty piece, and neither becomes a
    // lane.
    EXPECT_EQ (AiProducer::parseLanes (json (R"({"lanes":"kick: x...\r\nclap: ..x.;"})"), "lanes"),
        (Pairs { { "kick", "x..." }, { "clap", "..x." } }));
    EXPECT_TRUE (AiProducer::parseLanes (json ("[1]"), "lanes").empty ());

    // Through a writer's reply: lit pads play, dark ones never reach the engine.
    const auto plan = band ();
    const auto lit = read (0, R"({"slots":[{"slot":5,"grid":"kick: x...x...x...x...;snare: ....x.......x..."}]})", plan);
    // Four kicks and two snares over 16 steps, which is one bar or 4 beats. The lanes arrive in
    // "grid", so this covers the fallback as well.
    EXPECT_EQ (lit.parts[5].notes.size (), 6u);
    EXPECT_EQ (lit.parts[5].lengthBeats, 4.0);
    const auto dark
        = read (0, R"({"slots":[{"slot":5,"lanes":{"clap":"x...x...x...x...","tom":"x..............."}}]})", plan);
    EXPECT_TRUE (dark.parts[5].notes.empty ());
    AiProducer::SlotPart none;
    EXPECT_FALSE (AiProducer::parseKitPart (json (R"({"lanes":{"clap":"x..............."}})"), "lanes", 0x03, none));
}

TEST (WriterReplies, RandomAndCutRepliesNeverBreakTheReaders)
{
    const auto plan = band ();
    const std::string whole = R"({"slots":[{"slot":1,"bars":2,"grid":"@B . . . @5 - . . @> . . . @B . @8 ."},)"
                              R"({"slot":5,"lanes":{"kick":"x...x...","snare":"....x..."},"bars":4},)"
                              R"({"slot":4,"style":["dark"],"strum":true,"notes":[{"beat":0.5,"len":1,"semi":-7}]}]})";
    // The fixed seed repeats the same sequence of draws, so a failing round can be reproduced.
    std::mt19937 random (23);
    // Mostly JSON marks, grid signs and letters of the member names, so that many damaged texts
    // still get past the first checks. The last two bytes form one UTF-8 letter but are inserted
    // singly, which also yields broken UTF-8.
    const std::string alphabet = "{}[]\":,;@B.-x+!~=0123456789 \nslotgridlanesnotesbeat\\\xc3\xa9";
    for (int i = 0; i < 2000; ++i)
    {
        // Even rounds only cut the reply at a random length, from nothing to all of it. Odd rounds
        // also insert up to 79 random bytes.
        std::string text = whole.substr (0, random () % (whole.size () + 1));
        if (i % 2 == 1)
            for (int c = (int)(random () % 80); c > 0; --c)
                text.insert (random () % (text.size () + 1), 1, alphabet[random () % alphabet.size ()]);
        // Each of the band's five writers reads every text, so the drum, pitched and kit paths all
        // meet it.
        for (int writer = 0; writer < 5; ++writer)
        {
            const auto result = read (writer, text, plan);
            for (const auto& part : result.parts)
                EXPECT_LE (part.notes.size (), 512u);
        }
        (void)AiProducer::parseLanes (json (text), "lanes");
    }
    // A huge grid is cut before it is read and still gives a bounded part.
    const auto huge = read (1, "{\"slots\":[{\"slot\":1,\"grid\":\"" + std::string (200000, 'x') + "\"}]}", plan);
    EXPECT_LE (huge.parts[1].notes.size (), 256u);
    // The limit applies to each lane's grid after splitting, not to the whole text, so a lane
    // behind 200000 semicolons is still found.
    const auto lanes = AiProducer::parseLanes (json ("{\"lanes\":\"" + std::string (200000, ';') + "kick:x\"}"), "lanes");
    EXPECT_EQ (lanes, (Pairs { { "kick", "x" } }));
}
