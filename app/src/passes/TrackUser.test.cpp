/*
 * Checks the track user record from text to re-timed analysis. The JSON tests compare exact
 * strings and then read them back, the parsing tests feed in wrong types and extreme numbers, and
 * the grid tests use tempos whose bars are easy to work out by hand, such as 2 s at 120 BPM. A
 * last test mutates a valid record and checks the ranges that any accepted text must respect.
 */
#include "passes/TrackUser.h"

#include "FuzzText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace kobu;
using namespace kobu::tracks;

constexpr int32_t kUnset = TrackUser::kUnset;

// The expected strings fix the order of the members as well as their values, so reordering the
// writer's calls fails here.
TEST (TrackUserJson, WritesOnlyWhatIsSet)
{
    TrackUser track;
    track.playAs = 1;
    EXPECT_EQ (trackUserJson (track), "{\"kind\":\"kobu-track-user\",\"v\":1,\"playAs\":\"track\"}");
    track.playAs = 2;
    EXPECT_EQ (trackUserJson (track), "{\"kind\":\"kobu-track-user\",\"v\":1,\"playAs\":\"sample\"}");

    TrackUser cue;
    cue.cues[3] = 16;
    // One cue brings out all eight pads and the numbering, but no cueLoops, since no loop is above
    // 0.
    EXPECT_EQ (trackUserJson (cue),
        "{\"kind\":\"kobu-track-user\",\"v\":1,\"numbering\":2,\"cues\":[null,null,null,16,null,null,null,"
        "null]}");
    EXPECT_FALSE (cue.isEmpty ());
    EXPECT_TRUE (TrackUser {}.isEmpty ());

    TrackUser full;
    full.bpm = 123.5;
    full.firstDownbeatSec = 0.25;
    // Pad 2 holds -1 and must be written as a number, unlike the free pads, which become null.
    full.cues = { 0, -1, kUnset, 8, kUnset, kUnset, kUnset, 40 };
    full.cueLoops = { 4, 0, 0, 0.5, 0, 0, 0, 0 };
    full.cueBeat = 6.5;
    full.cueLoopBars = 2;
    full.numbering = 1;
    EXPECT_EQ (trackUserJson (full),
        "{\"kind\":\"kobu-track-user\",\"v\":1,\"numbering\":1,\"bpm\":123.5,"
        "\"firstDownbeatSec\":0.25,\"cues\":[0,-1,null,8,null,null,null,40],"
        "\"cueLoops\":[4,0,0,0.5,0,0,0,0],\"cueBeat\":6.5,\"cueLoopBars\":2}");
    // The loops survive the round trip because they sit on pads 1 and 4, whose cues are 0 and 8.
    // Numbering 1 survives because there are cues to number.
    const auto back = parseTrackUser (trackUserJson (full));
    ASSERT_TRUE (back);
    EXPECT_EQ (back->bpm, full.bpm);
    EXPECT_EQ (back->firstDownbeatSec, full.firstDownbeatSec);
    EXPECT_EQ (back->cues, full.cues);
    EXPECT_EQ (back->cueLoops, full.cueLoops);
    EXPECT_EQ (back->cueBeat, full.cueBeat);
    EXPECT_EQ (back->cueLoopBars, 2.0);
    EXPECT_EQ (back->numbering, 1);
}

TEST (ParseTrackUser, ReadsCuesLoopsAndNumberingAsTheirRulesSay)
{
    // Completes an object that already holds the kind, so each argument has to start with a comma.
    const auto read = [] (const std::string& members)
    { return parseTrackUser ("{\"kind\":\"kobu-track-user\"" + members + "}"); };
    // Five entries for eight pads: the pads past the end stay unset, as do those given a string or
    // null. 2.7 is floored to 2 and 1e9 is cut to 1000000.
    const auto cues = read (",\"cues\":[-3,2.7,\"x\",1e9,null],\"cueLoops\":[4,64,5]");
    ASSERT_TRUE (cues);
    EXPECT_EQ (
        cues->cues, (std::array<int32_t, 8> { -1, 2, kUnset, 1000000, kUnset, kUnset, kUnset, kUnset }));
    EXPECT_EQ (cues->cueLoops[0], 0.0) << "pad 1's cue is -1: no loop";
    EXPECT_EQ (cues->cueLoops[1], 32.0) << "capped at 32";
    EXPECT_EQ (cues->cueLoops[2], 0.0) << "pad 3 has no cue";
    EXPECT_EQ (cues->numbering, 1) << "cues without numbering were set under the older one";

    const auto plain = read (",\"numbering\":1,\"playAs\":\"sample\",\"bpm\":-5");
    ASSERT_TRUE (plain);
    EXPECT_EQ (plain->numbering, 2) << "nothing numbered: the current numbering";
    EXPECT_EQ (plain->playAs, 2);
    EXPECT_FALSE (plain->bpm);

    // Without a cueBeat, the loop length beside it is not read.
    const auto loopWithoutBeat = read (",\"cueLoopBars\":4");
    ASSERT_TRUE (loopWithoutBeat);
    EXPECT_EQ (loopWithoutBeat->cueLoopBars, 0.0);
    // The unreadable cueBeat still counts as a CUE point, which is why cueLoopBars is read and
    // capped and why the given numbering is used instead of 2.
    const auto beat
        = read (",\"cueBeat\":\"x\",\"cueLoopBars\":40,\"firstDownbeatSec\":1e400,\"numbering\":3.9");
    ASSERT_TRUE (beat);
    EXPECT_EQ (beat->cueBeat, 0.0) << "a CUE point that is not a number reads as 0";
    EXPECT_EQ (beat->cueLoopBars, 32.0);
    EXPECT_FALSE (beat->firstDownbeatSec) << "an infinite downbeat is not kept";
    EXPECT_EQ (beat->numbering, 3) << "truncated toward zero";

    EXPECT_FALSE (parseTrackUser ("{\"kind\":\"kobu-track\"}"));
    EXPECT_FALSE (parseTrackUser ("[1]"));
    // The closing brace is missing, so the text is not valid JSON.
    EXPECT_FALSE (parseTrackUser ("{\"kind\":\"kobu-track-user\""));
    EXPECT_TRUE (parseTrackUser ("{\"kind\":\"kobu-track-user\",\"v\":\"any\"}")) << "v is not read";
}

TEST (TrackUserGrid, RenumberingMovesCuesWithTheMusic)
{
    // A user downbeat at 10.3 s at 120 BPM over an analysis downbeat of 0.5 s.
    TrackUser u;
    u.numbering = 1;
    u.bpm = 120.0;
    u.firstDownbeatSec = 10.3;
    u.cues = { 0, 3, -1, kUnset, kUnset, kUnset, kUnset, kUnset };
    u.cueBeat = 2.0;
    // The downbeat lies 4.9 bars of 2 s after 0.5 s, rounded to 5, so cues gain 5 bars and the CUE
    // point 20 beats. The 118 BPM and phrase bar 7 are there to be ignored: the record has its own
    // tempo, and its downbeat is tried before the phrase bar.
    ASSERT_TRUE (u.renumberCues (0.5, 118.0, std::nullopt, 7));
    EXPECT_NEAR (*u.firstDownbeatSec, 0.3, 1e-12);
    EXPECT_EQ (u.cues[0], 5);
    EXPECT_EQ (u.cues[1], 8);
    EXPECT_EQ (u.cues[2], -1) << "negative cues never move";
    EXPECT_EQ (u.cues[3], kUnset);
    EXPECT_EQ (*u.cueBeat, 22.0);
    EXPECT_EQ (u.numbering, 2);
    const auto before = u.cues;
    EXPECT_FALSE (u.renumberCues (0.5, 120.0, std::nullopt, 4)) << "numbered 2 already";
    EXPECT_EQ (u.cues, before);

    // With neither a user downbeat nor an old grid, the phrase bar is the shift. 4 takes the cue
    // from 2 to 6 and the CUE point from 1 to 17 beats; -2 is held at 0 and moves nothing.
    for (const auto& [phrase, moved] : { std::pair { 4, 4 }, std::pair { -2, 0 } })
    {
        TrackUser p;
        p.numbering = 1;
        p.cues[0] = 2;
        p.cueBeat = 1.0;
        ASSERT_TRUE (p.renumberCues (0.5, 120.0, std::nullopt, phrase));
        EXPECT_EQ (p.cues[0], 2 + moved) << phrase;
        EXPECT_EQ (*p.cueBeat, 1.0 + 4 * moved) << phrase;
    }

    // Over an old grid at 100 BPM from 1.0 s, now 120 BPM from 0.5 s: bar 10
    // sat at 25.0 s, which is bar 12.25 of the new grid.
    TrackUser old;
    old.numbering = 1;
    old.cues = { 10, 0, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset };
    // Phrase bar 3 would give 13 and 3, so the expected 12 and 0 show that the old grid was used.
    // Bar 0 sat at 1.0 s, a quarter of a bar into the new grid.
    ASSERT_TRUE (old.renumberCues (0.5, 120.0, OldGrid { 1.0, 100.0 }, 3));
    EXPECT_EQ (old.cues[0], 12);
    EXPECT_EQ (old.cues[1], 0) << "a bar before 1 becomes 0";
}

TEST (TrackUserGrid, OldGridsMatchesAndTheUserGridApplied)
{
    EXPECT_TRUE (oldGridOf ("{\"kind\":\"kobu-track\",\"v\":1,\"bpm\":120,\"firstDownbeatSec\":0.5}"));
    // The absent downbeat reads as 0, which is a valid grid start.
    EXPECT_TRUE (oldGridOf ("{\"kind\":\"kobu-track\",\"bpm\":120}")) << "no version reads as -1";
    EXPECT_FALSE (oldGridOf ("{\"kind\":\"kobu-track\",\"v\":2,\"bpm\":120}"));
    EXPECT_FALSE (oldGridOf ("{\"kind\":\"kobu-track\",\"v\":1,\"bpm\":0}"));
    EXPECT_FALSE (oldGridOf ("{\"kind\":\"kobu-track\",\"v\":1,\"bpm\":120,\"firstDownbeatSec\":1e999}"));
    EXPECT_FALSE (oldGridOf ("{\"kind\":\"kobu-groove\",\"v\":1,\"bpm\":120}"));

    TrackAnalysis stored, grid;
    // The stored values differ from the user's, so a match would fail if they were used where the
    // edit sets its own.
    stored.bpm = 121.0;
    stored.firstDownbeatSec = 0.4;
    // Off by a ten-millionth of a BPM, inside the tolerance of a millionth.
    grid.bpm = 120.0000001;
    grid.firstDownbeatSec = 0.5 + 3 * 2.0;
    TrackUser user;
    EXPECT_FALSE (gridMatches (grid, stored, user)) << "no grid edit";
    user.bpm = 120.0;
    user.firstDownbeatSec = 0.5;
    EXPECT_TRUE (gridMatches (grid, stored, user)) << "three bars on";
    grid.firstDownbeatSec = 0.5 + 1.5 * 2.0;
    EXPECT_FALSE (gridMatches (grid, stored, user)) << "one and a half bars on";
    grid.firstDownbeatSec = 0.5;
    grid.bpm = 120.01;
    EXPECT_FALSE (gridMatches (grid, stored, user)) << "another tempo";

    TrackAnalysis a;
    a.bpm = 124.0;
    a.firstDownbeatSec = 0.2;
    // A negative first bar puts bars[0] one bar before the downbeat, at 0.5 - 2 = -1.5 s.
    a.firstBar = -1;
    a.bars.resize (3);
    a.cues.push_back ({ 2, 99.0, 1, 0, -1, 1.0f });
    a.key = { 5, false, 0.5f };
    EXPECT_EQ (applyUserGrid (a, TrackUser {}).bars[0].startSec, 0.0) << "no grid edit: unchanged";
    const auto moved = applyUserGrid (a, user);
    EXPECT_EQ (moved.bpm, 120.0);
    EXPECT_DOUBLE_EQ (moved.bars[0].startSec, -1.5);
    EXPECT_DOUBLE_EQ (moved.bars[2].startSec, 2.5);
    // The time is worked out anew from the cue's bar: 0.5 + 2 * 2 = 4.5 s.
    EXPECT_DOUBLE_EQ (moved.cues[0].timeSec, 4.5);
    EXPECT_EQ (moved.cues[0].bar, 2);
    EXPECT_EQ (moved.key.tonic, 5);

    // A step of 0 or below returns t as it came, with no division.
    EXPECT_EQ (nearestOnGrid (10.3, 0.5, 0.0), 10.3);
    EXPECT_EQ (nearestOnGrid (10.3, 0.5, -2.0), 10.3);
    EXPECT_NEAR (nearestOnGrid (10.3, 0.5, 2.0), 0.3, 1e-12);
    EXPECT_NEAR (nearestOnGrid (-3.0, 0.0, 2.0), 1.0, 1e-12) << "halves go away from zero: k = -2";
}

// Starts from a record with every member set, so that mutations can reach each branch of the
// parser.
TEST (ParseTrackUser, SurvivesRandomAndTruncatedText)
{
    TrackUser u;
    u.playAs = 1;
    u.bpm = 99.5;
    u.firstDownbeatSec = 0.75;
    u.cues = { 0, 4, kUnset, 12, -1, kUnset, 20, kUnset };
    u.cueLoops[1] = 8;
    u.cueBeat = 3;
    u.cueLoopBars = 1;
    test::forEachFuzzedText (trackUserJson (u), "{}[]\",:0123456789.-eEnul1e400", 113,
        [] (const std::string& text)
        {
            const auto read = parseTrackUser (text);
            // Rejecting a damaged text is a correct outcome; only accepted records have ranges to
            // keep.
            if (!read)
                return;
            for (std::size_t i = 0; i < 8; ++i)
            {
                // The lower bound is -1 because the parser folds all negative bars into it, which
                // leaves kUnset as the one value below.
                EXPECT_TRUE (read->cues[i] == kUnset || (read->cues[i] >= -1 && read->cues[i] <= 1000000));
                EXPECT_TRUE (read->cueLoops[i] >= 0.0 && read->cueLoops[i] <= 32.0);
            }
            EXPECT_TRUE (!read->bpm || (std::isfinite (*read->bpm) && *read->bpm > 0.0));
            EXPECT_TRUE (read->cueLoopBars >= 0.0 && read->cueLoopBars <= 32.0);
            auto copy = *read;
            // The result is not checked, only that the call copes with whatever was parsed. It
            // moves cues only when a mutation left the numbering below 2, as the record starts at
            // 2.
            copy.renumberCues (0.5, 120.0, std::nullopt, 2);
        });
}
} // namespace
