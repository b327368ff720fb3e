/*
 * Fixes the text format of drum lanes, number grids and kit lanes by parsing short grids, writing
 * note lists and sending text through both ways. A step is a quarter of a beat and a bar has 16
 * steps, so most inputs are padded to 16 with dots() or spacedDots(). The parse tests check notes,
 * bars and ok separately, because a grid can fail and still yield notes and a bar count.
 */
#include "kobu/harmony/Grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kobu::Note;
using namespace kobu::library;

std::string dots (int n) { return std::string ((size_t) n, '.'); }

std::string spacedDots (int n)
{
    // Spaces go between the dots only, which lets the result be compared whole with what the
    // writer returns.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += i == 0 ? "." : " .";
    return out;
}

TEST (DrumLanes, FourOnTheFloor)
{
    const auto part = parseDrumLane ("x...x...x...x...");
    ASSERT_EQ (part.notes.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (part.notes[i].start, (double) i);
        EXPECT_EQ (part.notes[i].length, 0.25);
        EXPECT_EQ (part.notes[i].pitch, 0);
        EXPECT_FLOAT_EQ (part.notes[i].velocity, 0.8f);
    }
    EXPECT_EQ (part.bars, 1);
    EXPECT_TRUE (part.ok);
}

TEST (DrumLanes, AccentsBarLinesAndTheBarRule)
{
    struct Case
    {
        std::string text;
        size_t notes;
        int bars;
        bool ok;
    };
    // The bar count rounds up, so 17 steps make 2 bars, but ok also needs an accepted length: 16,
    // 64 and 128 steps pass, while 20, 48 and 256 do not. The accented letter is two bytes and
    // takes two steps, filling the bar with 14 dots. A vertical tab is no separator, so it counts
    // as a bad step, while spaces, tabs, line ends and bar lines take none.
    const std::vector<Case> cases = {
        { "X.g.|x.x." + dots (8), 4, 1, true },
        { "x.y." + dots (12), 1, 1, false },
        { dots (17), 0, 2, false },
        { dots (20), 0, 2, false },
        { dots (48), 0, 3, false },
        { dots (128), 0, 8, true },
        { dots (64), 0, 4, true },
        { dots (256), 0, 16, false },
        { "", 0, 0, false },
        { " \t\r\n|", 0, 0, false },
        { "----____........", 0, 1, true },
        { "\xc3\xa9" + dots (14), 0, 1, false },
        { "\v" + dots (15), 0, 1, false },
        { "x x x x x x x x \n x x x x x x x x", 16, 1, true },
    };
    for (const auto& c : cases)
    {
        const auto part = parseDrumLane (c.text);
        EXPECT_EQ (part.notes.size(), c.notes) << c.text;
        EXPECT_EQ (part.bars, c.bars) << c.text;
        EXPECT_EQ (part.ok, c.ok) << c.text;
    }
    const auto accents = parseDrumLane ("X.g.|x.x." + dots (8));
    // The bar line after the fourth step takes no time, so the next hit falls on beat 1.
    const std::vector<std::pair<double, float>> expected = { { 0, 1.0f }, { 0.5, 0.4f }, { 1, 0.8f }, { 1.5, 0.8f } };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (accents.notes[i].start, expected[i].first);
        EXPECT_FLOAT_EQ (accents.notes[i].velocity, expected[i].second);
    }
}

TEST (DrumLanes, WriterAccentsAndBars)
{
    EXPECT_EQ (drumLaneText ({}, 0), dots (16));
    EXPECT_EQ (drumLaneText ({}, 2), dots (16) + "|" + dots (16));
    // The notes probe the edges: 0.95 is already 'X' and 0.55 still 'g'; 0.56 and 0.3 share step 4
    // and show as 'x'; starts at 4.2 and -0.25 fall outside the bar; and a start a hair before
    // 3.75 still lands on step 15. Pitch 5 changes nothing, and the note of length 1 leaves no
    // hold marks.
    const std::vector<Note> notes = {
        { 0, 0.25, 5, 0.95f }, { 0.5, 0.25, 0, 0.55f }, { 1, 1, 0, 0.56f }, { 1, 0.25, 0, 0.3f },
        { 4.2, 0.25, 0, 1.0f }, { -0.25, 0.25, 0, 1.0f }, { 3.75 - 1e-7, 0.25, 0, 0.8f },
    };
    EXPECT_EQ (drumLaneText (notes, 1), "X.g.x..........x");
}

TEST (DrumLanes, WriterReadsBack)
{
    // The velocities the parser gives, 1.0, 0.8 and 0.4, each lie inside the writer's band for the
    // same letter, so the text survives the round trip.
    const std::string text = "X.g.x...x.x.xxxX|g...............";
    EXPECT_EQ (drumLaneText (parseDrumLane (text).notes, 2), text);
}

TEST (NumberGrids, HeldNoteAndAccent)
{
    // The note and its three holds make four steps, or one beat, which puts the 7 on beat 1.
    const auto part = parsePlainGrid ("0 - - - 7! . . . . . . . . . . .", true);
    ASSERT_EQ (part.notes.size(), 2u);
    EXPECT_EQ (part.notes[0].pitch, 0);
    EXPECT_EQ (part.notes[0].start, 0.0);
    EXPECT_EQ (part.notes[0].length, 1.0);
    EXPECT_FLOAT_EQ (part.notes[0].velocity, 0.8f);
    EXPECT_EQ (part.notes[1].pitch, 7);
    EXPECT_EQ (part.notes[1].start, 1.0);
    EXPECT_EQ (part.notes[1].length, 0.25);
    EXPECT_FLOAT_EQ (part.notes[1].velocity, 1.0f);
    EXPECT_EQ (part.bars, 1);
    EXPECT_TRUE (part.ok);
}

TEST (NumberGrids, Tokens)
{
    struct Case
    {
        const char* first;
        bool polyphonic;
        std::vector<int> pitches;
        bool ok;
    };
    // A quality spreads into chord tones only when polyphonic is set; otherwise just the root is
    // kept, and ok stays true. Repeated pitches are not merged. Numbers reach 9999 and -999, while
    // 12345 and -1000 are refused. A stack with one bad part gives no notes at all.
    const std::vector<Case> cases = {
        { "0:m7", true, { 0, 3, 7, 10 }, true },
        { "0:m7", false, { 0 }, true },
        { "0:M9", true, { 0, 4, 7, 11, 14 }, true },
        { "0:maj7", true, { 0 }, false },
        { "0:", true, { 0 }, true },
        { "0+4+7", true, { 0, 4, 7 }, true },
        { "7+7", true, { 7, 7 }, true },
        { "-12~", true, { -12 }, true },
        { "9999+-999", true, { 9999, -999 }, true },
        { "3+", true, {}, false },
        { "+3", true, {}, false },
        { "3++4", true, {}, false },
        { "!", true, {}, false },
        { "12345", true, {}, false },
        { "-!", true, {}, false },
        { "3!!", true, {}, false },
        { "x", true, {}, false },
        { "3:m7+q", true, {}, false },
        { "-1000", true, {}, false },
    };
    for (const auto& c : cases)
    {
        // Fifteen rests fill the bar, so a false ok can only come from the token under test.
        const auto part = parsePlainGrid (std::string (c.first) + " " + spacedDots (15), c.polyphonic);
        std::vector<int> pitches;
        for (const auto& n : part.notes)
        {
            pitches.push_back (n.pitch);
            EXPECT_EQ (n.start, 0.0);
        }
        EXPECT_EQ (pitches, c.pitches) << c.first;
        EXPECT_EQ (part.ok, c.ok) << c.first;
        EXPECT_EQ (part.bars, 1) << c.first << ": a bad token still counts its step";
    }
}

TEST (NumberGrids, HoldsFollowTheLastSoundingStep)
{
    // The hold after a rest has nothing to lengthen, so the 5 keeps its single step and starts at
    // step 2, beat 0.5.
    const auto afterRest = parsePlainGrid (". - 5", true);
    ASSERT_EQ (afterRest.notes.size(), 1u);
    EXPECT_EQ (afterRest.notes[0].start, 0.5);
    EXPECT_EQ (afterRest.notes[0].length, 0.25);

    const auto first = parsePlainGrid ("- 2", true);
    ASSERT_EQ (first.notes.size(), 1u);
    EXPECT_EQ (first.notes[0].length, 0.25);

    // Both stacked notes are lengthened, and the hold carries on over the bar line: three steps
    // make 0.75.
    const auto stack = parsePlainGrid ("0+4 - | - 7", true);
    ASSERT_EQ (stack.notes.size(), 3u);
    EXPECT_EQ (stack.notes[0].length, 0.75);
    EXPECT_EQ (stack.notes[1].length, 0.75);
    EXPECT_EQ (stack.notes[2].start, 0.75);

    const auto afterBad = parsePlainGrid ("0 x -", true);
    ASSERT_EQ (afterBad.notes.size(), 1u);
    EXPECT_EQ (afterBad.notes[0].length, 0.25) << "a hold after a dropped token lengthens nothing";
}

TEST (NumberGrids, Writers)
{
    EXPECT_EQ (plainGridText ({}, 0, 0), spacedDots (16));
    const std::vector<Note> cg = { { 0, 1, 0, 0.8f }, { 1, 0.25, 7, 1.0f } };
    EXPECT_EQ (plainGridText (cg, 1, 0), "0 - - - 7! . . . . . . . . . . .");

    // Tonic 9 has its zero at pitch -3, so 4 and 9 print as 7 and 12. The stack takes its one
    // accent from the louder note, 0.5, hence the "~".
    const std::vector<Note> am = { { 0, 0.25, -3, 0.8f }, { 0.25, 0.25, 4, 0.5f }, { 0.25, 0.25, 9, 0.2f } };
    EXPECT_EQ (plainGridText (am, 1, 9).substr (0, 9), "0 7+12~ .");
    // The tonics 14 and -1 lie outside 0 to 11 and shift nothing, so pitch 2 prints as 2.
    EXPECT_EQ (plainGridText ({ { 0, 0.25, 2, 0.8f } }, 1, 14).substr (0, 2), "2 ");
    EXPECT_EQ (plainGridText ({ { 0, 0.25, 2, 0.8f } }, 1, -1).substr (0, 2), "2 ");

    // The note starts on the last step of bar 1 and lasts two steps, so its hold is written after
    // the bar line.
    const auto two = plainGridText ({ { 3.75, 0.5, 12, 0.8f } }, 2, 0);
    EXPECT_EQ (two, spacedDots (15) + " 12 | - " + spacedDots (15));
}

TEST (NumberGrids, WriterReadsBack)
{
    const std::string text = "0 - 3+7! . -5~ - - . 12 . . . . . . . | 24 - . . . . . . . . . . . . . .";
    const auto part = parsePlainGrid (text, true);
    EXPECT_TRUE (part.ok) << "32 tokens";
    EXPECT_EQ (plainGridText (part.notes, part.bars, 0), text);
}

TEST (KitLanes, PairsToPads)
{
    const std::vector<std::pair<std::string, std::string>> pairs = {
        { "kick", "x...x...x...x..." }, { "cowbell", "x..............." }, { "snare", "" } };
    // The unknown cowbell is only listed. It is the empty snare text that clears ok, as the next
    // parse without it shows.
    const auto kit = parseKitLanes (pairs);
    EXPECT_EQ (kit.lanes[0].size(), 4u);
    EXPECT_TRUE (kit.lanes[1].empty());
    EXPECT_EQ (kit.unmatchedLanes, (std::vector<std::string> { "cowbell" }));
    EXPECT_EQ (kit.bars, 1);
    EXPECT_FALSE (kit.ok);

    const auto withoutSnare = parseKitLanes ({ pairs[0], pairs[1] });
    EXPECT_TRUE (withoutSnare.ok);
    EXPECT_EQ (withoutSnare.bars, 1);

    // Lane words match whatever their case or outer spaces. The rim lane has no hits, yet its 32
    // steps raise the kit to 2 bars.
    const auto later = parseKitLanes ({ { "Kick", "x..............." }, { "rim", dots (32) }, { " KICK ", "X...X..........." } });
    ASSERT_EQ (later.lanes[0].size(), 2u);
    EXPECT_FLOAT_EQ (later.lanes[0][0].velocity, 1.0f) << "a later pair replaces the lane";
    EXPECT_EQ (later.bars, 2);
    EXPECT_TRUE (later.ok);
    EXPECT_TRUE (parseKitLanes ({}).ok);
}

TEST (KitLanes, WriterShowsPlayedPadsOnly)
{
    // Pitches 9 and -1 name no pad and are left out.
    const std::vector<Note> notes = { { 0, 0.25, 0, 0.8f }, { 1, 0.25, 1, 1.0f }, { 2, 0.25, 9, 0.8f }, { 3, 0.25, -1, 0.8f } };
    EXPECT_EQ (kitLanesText (notes, 1), "kick: x...............\nsnare: ....X...........");
    EXPECT_EQ (kitLanesText ({ { 0, 0.25, 7, 0.8f } }, 1), "crash: x...............");
    EXPECT_EQ (kitLanesText ({}, 1), "");
}
} // namespace
