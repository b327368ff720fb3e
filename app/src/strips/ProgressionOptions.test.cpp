// Progression options from the chord loops of a crate, and what a project
// file keeps of the options.

#include "strips/ProgressionOptions.h"

#include "kobu/harmony/Hearing.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using kobu::HeardLoop;
using kobu::SessionData;
using kobu::harmony::ChordSpan;
using kobu::harmony::ChordTrack;

/** A heard loop of block triads, one bar each: C, F, G, C. */
HeardLoop chordLoop (int i)
{
    std::vector<kobu::Note> notes;
    const int roots[4] = { 60, 65, 67, 60 };
    for (int bar = 0; bar < 4; ++bar)
        for (const int step : { 0, 4, 7 })
            notes.push_back ({ 4.0 * bar, 4.0, roots[bar] + step, 0.8f });
    HeardLoop loop;
    loop.path = "/crate/chords " + std::to_string (i) + ".wav";
    loop.name = "chords " + std::to_string (i);
    loop.hearing = kobu::harmony::hearingFromNotes (notes, 0);
    loop.pitch = (float) i - 3.5f;
    return loop;
}

TEST (ChordLoopOptions, TwelveFittingLoopsGiveTheFirstNineInOrder)
{
    std::vector<HeardLoop> loops;
    for (int i = 0; i < 12; ++i)
        loops.push_back (chordLoop (i));
    ASSERT_EQ (loops[0].hearing.voicing, 2) << "block triads are heard as chords";

    const auto built = kobu::chordLoopOptions (loops);
    ASSERT_EQ (built.options.size(), 9u);
    ASSERT_EQ (built.picks.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
    {
        const auto& o = built.options[i];
        EXPECT_EQ (o.id, loops[i].path);
        EXPECT_EQ (o.name, loops[i].name);
        EXPECT_GE (o.fit, 0.7f);
        EXPECT_EQ (o.why, kobu::chordLoopWhy (o.fit));
        EXPECT_EQ (built.picks[i].path, loops[i].path);
        EXPECT_FLOAT_EQ (built.picks[i].pitch, loops[i].pitch);
    }
    const auto& first = built.options[0].track;
    ASSERT_FALSE (first.spans.empty());
    EXPECT_EQ (first.spans[0].root, 0);
    EXPECT_EQ (first.key.tonic, 0) << "the progression carries the loop's key";
}

TEST (ChordLoopOptions, MonoAndUnheardLoopsNeverBecomeOptions)
{
    auto mono = chordLoop (0);
    mono.hearing.voicing = 1;
    HeardLoop unheard = chordLoop (1);
    unheard.hearing = {};
    auto silent = chordLoop (2);
    silent.hearing.notes.clear();
    const auto built = kobu::chordLoopOptions ({ mono, unheard, silent, chordLoop (3) });
    ASSERT_EQ (built.options.size(), 1u);
    EXPECT_EQ (built.options[0].id, chordLoop (3).path);
    EXPECT_TRUE (kobu::chordLoopOptions ({}).options.empty());
}

TEST (ChordLoopOptions, TheFitDecidesAndIsWrittenWithSixDecimals)
{
    const ChordTrack chords { 4, { ChordSpan { 0, 4, 9, "m", -1 } }, { 9, 1, 0.5f, 3 } };
    const ChordTrack noChords { 4, { ChordSpan { 0, 4, -1, "", -1 } }, {} };
    struct Case
    {
        float fit;
        const ChordTrack* track;
        bool kept;
    };
    const Case cases[] = {
        { 0.7f, &chords, true },  { 0.6999f, &chords, false }, { 1.0f, &chords, true },
        { 0.0f, &chords, false }, { 0.9f, &noChords, false },  { std::numeric_limits<float>::quiet_NaN(), &chords, false },
    };
    const auto loop = chordLoop (4);
    for (const auto& c : cases)
    {
        const auto option = kobu::chordLoopOption (loop, *c.track, c.fit);
        ASSERT_EQ (option.has_value(), c.kept) << c.fit;
        if (! option)
            continue;
        EXPECT_EQ (option->id, loop.path);
        EXPECT_EQ (option->name, loop.name);
        EXPECT_TRUE (kobu::harmony::sameProgression (option->track, chords));
        EXPECT_FLOAT_EQ (option->fit, c.fit);
    }
    EXPECT_EQ (kobu::chordLoopWhy (0.5f), "a chord loop, heard at 0.500000");
    EXPECT_EQ (kobu::chordLoopWhy (0.7f), "a chord loop, heard at 0.700000");
    EXPECT_EQ (kobu::chordLoopWhy (1.0f), "a chord loop, heard at 1.000000");
}

SessionData::McpOption option (const char* id) { return { id, id, {}, 0.8f, "" }; }

SessionData::Mcp threeOptions (int chosen)
{
    SessionData::Mcp m;
    m.source = 1;
    m.options = { option ("a"), option ("b"), option ("c") };
    m.loopPick = { { { "a.wav", 0 } }, { { "b.wav", 1 } }, { { "c.wav", 2 } } };
    m.chosen = chosen;
    return m;
}

TEST (KeepChosenOptions, OneOptionAndItsPicksOrNone)
{
    struct Case
    {
        int chosen;
        const char* kept; // nullptr: none
    };
    for (const auto& c : { Case { 2, "c" }, Case { 0, "a" }, Case { -1, nullptr }, Case { 3, nullptr } })
    {
        auto m = threeOptions (c.chosen);
        m.keepChosenOnly();
        EXPECT_EQ (m.chosen, c.chosen);
        EXPECT_EQ (m.source, 1);
        if (c.kept == nullptr)
        {
            EXPECT_TRUE (m.options.empty()) << c.chosen;
            EXPECT_TRUE (m.loopPick.empty()) << c.chosen;
            continue;
        }
        ASSERT_EQ (m.options.size(), 1u);
        EXPECT_EQ (m.options[0].id, c.kept);
        ASSERT_EQ (m.loopPick.size(), 1u);
        EXPECT_EQ (m.loopPick[0][0].path, std::string (c.kept) + ".wav");
    }
    // Fewer pick lists than options: the options are trimmed, the picks emptied.
    auto m = threeOptions (2);
    m.loopPick.resize (2);
    m.keepChosenOnly();
    EXPECT_EQ (m.options.size(), 1u);
    EXPECT_TRUE (m.loopPick.empty());
}

TEST (KeepChosenOptions, ANestedSlotSessionSharedWithTheLiveSlotsStaysWhole)
{
    auto nested = std::make_shared<SessionData>();
    nested->mcp = threeOptions (1);
    SessionData live;
    live.mcp = threeOptions (2);
    SessionData::OptionSlot slot;
    slot.state = SessionData::OptionSlot::Ready;
    slot.session = nested;
    live.options.slots = { slot, SessionData::OptionSlot {} };

    auto captured = live;
    captured.keepChosenOptionsOnly();
    ASSERT_EQ (captured.mcp.options.size(), 1u);
    EXPECT_EQ (captured.mcp.options[0].id, "c");
    ASSERT_NE (captured.options.slots[0].session, nullptr);
    EXPECT_NE (captured.options.slots[0].session, nested) << "the capture holds its own copy";
    ASSERT_EQ (captured.options.slots[0].session->mcp.options.size(), 1u);
    EXPECT_EQ (captured.options.slots[0].session->mcp.options[0].id, "b");
    EXPECT_EQ (captured.options.slots[1].session, nullptr);

    EXPECT_EQ (nested->mcp.options.size(), 3u);
    EXPECT_EQ (live.options.slots[0].session, nested);
    EXPECT_EQ (live.mcp.options.size(), 3u);
}
} // namespace
