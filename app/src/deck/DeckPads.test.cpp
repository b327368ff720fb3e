/*
 * Feeds hand-made analysis cues and musician's records to cuePads and checks bars, links and
 * spans, then checks that the two reset functions undo records filled with other values. Expected
 * spans follow from the bars in each case, so changing one cue's bar shifts the span of the pad
 * below it too.
 */
#include "deck/DeckPads.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu;
using namespace kobu::ui::deck;
using Cue = TrackAnalysis::Cue;

// Only the bar and repeatOf reach cuePads; the other values are there to fill the record.
Cue cueOn (int32_t bar, int32_t repeatOf = -1) { return { bar, bar * 2.0, 4, 0, repeatOf, 1.0f }; }

TEST (CuePads, SpansRunToTheNextPadOrTheEndBar)
{
    // Each span is the next higher bar less the pad's own: 24 - 8 = 16, then 32 - 24 = 8, where
    // the end bar comes before the pad on 40.
    const auto pads = cuePads ({ cueOn (8), cueOn (24), cueOn (40) }, {}, 32);
    EXPECT_EQ (pads[0].bar, 8);
    EXPECT_EQ (pads[0].span, 16);
    EXPECT_EQ (pads[1].span, 8);
    EXPECT_EQ (pads[2].bar, 40);
    EXPECT_EQ (pads[2].span, 0) << "the end bar lies below the pad";
    for (std::size_t i = 3; i < 8; ++i)
    {
        EXPECT_EQ (pads[i].bar, -1);
        EXPECT_EQ (pads[i].span, 0);
    }

    // Spans follow the bars, not the pad order.
    const auto unordered = cuePads ({ cueOn (24), cueOn (8) }, {}, 32);
    EXPECT_EQ (unordered[0].span, 8);
    EXPECT_EQ (unordered[1].span, 16);
}

TEST (CuePads, TheMusiciansCuesComeFirstAndAClearedOneHidesTheAnalysis)
{
    tracks::TrackUser user;
    user.cues[1] = 12;
    user.cueLoops[1] = 4.0;
    user.cues[2] = -1; // cleared
    // A loop length left behind on a cleared cue must not show up on the empty pad.
    user.cueLoops[2] = 8.0;
    const auto pads = cuePads ({ cueOn (0), cueOn (16, 0), cueOn (20, 0), cueOn (28, 1) }, user, 40);

    EXPECT_EQ (pads[0].bar, 0);
    EXPECT_TRUE (pads[0].isStart);
    EXPECT_FALSE (pads[0].mine);

    EXPECT_EQ (pads[1].bar, 12);
    EXPECT_TRUE (pads[1].mine);
    EXPECT_EQ (pads[1].loopBars, 4.0);
    EXPECT_EQ (pads[1].link, -1) << "a cue of the musician's carries no link";

    EXPECT_EQ (pads[2].bar, -1) << "cleared: empty, and the analysis cue on bar 20 stays hidden";
    EXPECT_FALSE (pads[2].mine);
    EXPECT_EQ (pads[2].loopBars, 0.0);
    EXPECT_EQ (pads[2].span, 0);

    EXPECT_EQ (pads[3].bar, 28);
    EXPECT_EQ (pads[3].link, -1) << "it linked to a pad the musician set";
    // The filled pads sit on bars 0, 12 and 28 with the end at 40, so the spans are 12, 16 and 12;
    // the hidden cue on bar 20 cuts none of them.
    EXPECT_EQ (pads[0].span, 12);
    EXPECT_EQ (pads[1].span, 16);
    EXPECT_EQ (pads[3].span, 12);
}

TEST (CuePads, OnlyPadOneOnBarZeroIsTheStartAndBadLinksAreDropped)
{
    const auto second = cuePads ({ cueOn (4), cueOn (0) }, {}, 16);
    EXPECT_FALSE (second[0].isStart);
    EXPECT_FALSE (second[1].isStart) << "pad 2 on bar 0 is never the start";

    const auto links
        = cuePads ({ cueOn (0, 8), cueOn (4, 0), cueOn (8, 5), cueOn (12, -3), cueOn (-2) }, {}, 16);
    EXPECT_EQ (links[0].link, -1) << "index 8 or more";
    EXPECT_EQ (links[1].link, 0);
    EXPECT_EQ (links[2].link, -1) << "an empty pad";
    EXPECT_EQ (links[3].link, -1);
    EXPECT_EQ (links[4].bar, -1) << "an analysis cue before bar 0 fills no pad";
}

TEST (CuePoints, ResetGivesEveryRecordTheUnsetCue)
{
    Cues points;
    points[3] = { 7, 2, true, 12.5, 4.0, true };
    resetCuePoints (points);
    for (const auto& p : points)
    {
        EXPECT_EQ (p, kobu::ui::deck::Cue {});
        EXPECT_EQ (p.bar, -1);
        EXPECT_EQ (p.seconds, -1.0);
        EXPECT_EQ (p.loopBars, 0.0);
        EXPECT_FALSE (p.userSet || p.start);
    }
}

TEST (DeckState, TheFirstStateOfAFaceHoldsNoTrackNoGridAndNoCue)
{
    kobu::ui::TrackFaceState state;
    const auto frames = (size_t)48000;
    state.sample = std::make_shared<const SampleData> (
        "t", "/t.wav", std::vector<float> (frames, 0.0f), std::vector<float> (frames, 0.0f), 48000.0f);
    // Every field moves away from its first value, so a field the reset forgets makes the test
    // fail.
    state.tempo = 128.0;
    state.firstBeat = 0.4;
    state.gridKnown = state.reading = state.edited = true;
    state.readProgress = 0.5f;
    state.fallbackTempo = 90.0;
    for (auto& cue : state.cues)
        cue = { 4, 1, true, 2.0, 4.0, true };
    state.spans.fill (7);
    // The state holds the only strong reference, so this expires just when the reset lets the
    // sample go.
    const std::weak_ptr<const SampleData> held = state.sample;

    initDeckState (state);
    EXPECT_TRUE (held.expired ()) << "the face no longer keeps the track alive";
    EXPECT_TRUE (state == kobu::ui::TrackFaceState {});
    // The comparison above would still hold if the struct's defaults changed; these lines pin the
    // values themselves.
    EXPECT_EQ (state.tempo, 0.0);
    EXPECT_EQ (state.readProgress, -1.0f);
    EXPECT_EQ (state.fallbackTempo, 124.0);
    EXPECT_FALSE (state.gridKnown || state.reading || state.edited);
    for (std::size_t i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (state.cues[i] == kobu::ui::deck::Cue {}) << i;
        EXPECT_EQ (state.spans[i], 0) << i;
    }
}
} // namespace
