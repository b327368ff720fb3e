/*
 * Pins down the numbers that PlayerState derives from its settings. Each test sets fields on a
 * fresh player, calls a query and compares the result with values worked out by hand, often from a
 * table of cases. Regions and slices come first, then the tempo rule and the ratios built on it,
 * and last the stretch request, the packed sound name and the defaults. Several tests lean on
 * untouched defaults, such as loop mode, so changing a default can fail them too.
 */
#include "kobu/PlayerState.h"

#include "kobu/SampleData.h"
#include "kobu/listening/SlicePoints.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// One bar at 120 BPM lasts two seconds, 96000 frames, but the sample has 60000. The playable end
// stops at the sample while the unclamped end keeps the musical length. The sustain loop fields
// stay at -1 because loop mode returns without reading those markers.
TEST (PlayRegion, LoopWithALengthLongerThanTheSample)
{
    kobu::PlayerState ps;
    ps.sampleBpm.value = 120.0f;
    const auto r = ps.playRegion (60000, 48000.0f, 100);
    EXPECT_EQ (r.start, 0);
    EXPECT_EQ (r.end, 60000);
    EXPECT_EQ (r.loopEndUnclamped, 96000);
    EXPECT_DOUBLE_EQ (r.exactLoopLength, 96000.0);
    EXPECT_EQ (r.loopStart, -1);
}

TEST (PlayRegion, Cases)
{
    // The value s goes to markerL for a loop and to markerS otherwise, matching the marker that
    // playRegion reads in that mode. An expected -1 marks a field which the branch taken leaves
    // alone.
    struct Case
    {
        const char* what;
        int mode, frames, lengthX100;
        float s, e, ls, le;
        bool sustain;
        int start, end, loopStart, loopEnd, loopEndUnclamped;
    };
    // For the markers one frame apart, both fall on frame 500; the loop end is pushed to 501, and
    // a length of 1 isn't more than 1, so no loop is set. The empty sample returns the default
    // region, 0 to 1.
    const Case cases[] = {
        { "empty sample", 1, 0, 0, 0, 1, 0, 1, false, 0, 1, -1, -1, -1 },
        { "start marker at the end", 1, 1000, 0, 1.0f, 1.0f, 0, 1, false, 1000, 1001, -1, -1, -1 },
        { "one-shot sustain loop", 1, 1000, 0, 0.1f, 0.9f, 0.2f, 0.8f, true, 100, 900, 200, 800, -1 },
        { "sustain markers one frame apart", 1, 1000, 0, 0, 1, 0.5f, 0.5f, true, 0, 1000, -1, -1, -1 },
        { "sustain off in slice mode", 2, 1000, 0, 0, 1, 0.2f, 0.8f, true, 0, 1000, -1, -1, -1 },
        { "loop by markers", 0, 1000, 0, 0.25f, 0.5f, 0, 1, false, 250, 500, -1, -1, 500 },
        { "loop to the end", 0, 1000, -1, 0.25f, 0.5f, 0, 1, false, 250, 1000, -1, -1, 1000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kobu::PlayerState ps;
        ps.mode = c.mode;
        (c.mode == 0 ? ps.markerL : ps.markerS).value = c.s;
        ps.markerE.value = c.e;
        ps.markerLS.value = c.ls;
        ps.markerLE.value = c.le;
        ps.sustainLoop = c.sustain;
        const auto r = ps.playRegion (c.frames, 48000.0f, c.lengthX100);
        EXPECT_EQ (r.start, c.start);
        EXPECT_EQ (r.end, c.end);
        EXPECT_EQ (r.loopStart, c.loopStart);
        EXPECT_EQ (r.loopEnd, c.loopEnd);
        EXPECT_EQ (r.loopEndUnclamped, c.loopEndUnclamped);
    }
}

// The source tempo and the tempo-free query follow one rule: a player that
// is free of a tempo of its own plays at the given one.
TEST (PlayerSlicePoints, CutThePlayedRegionByTheStripsSliceSettings)
{
    // Two bars at 120 BPM and 48 kHz, played from its middle.
    const kobu::SampleData sample ("s", "/s.wav", std::vector<float> (192000, 0.1f), std::vector<float> (192000, 0.1f),
        48000.0f);
    kobu::PlayerState p;
    // Outside loop mode the region starts at markerS, here frame 96000.
    p.mode = kobu::ModeSlice;
    p.markerS.value = 0.5f;
    p.markerL.value = 0.5f;
    p.sampleBpm.value = 120.0f;
    p.sliceType = kobu::sliceByBeat;
    p.sliceGridDiv32 = 8; // a quarter bar: 24000 frames
    // The remaining 96000 frames hold four steps of 24000. Points are fractions of the whole
    // sample, not of the region, so a step is 24000 / 192000 = 0.125.
    const auto grid = p.slicePoints (sample, {}, nullptr);
    ASSERT_EQ (grid.size(), 4u);
    EXPECT_FLOAT_EQ (grid[0], 0.5f);
    EXPECT_FLOAT_EQ (grid[1], 0.625f);

    p.sliceType = kobu::sliceManual;
    // The cut at 0.25 lies before the region's start at 0.5 and drops out; the others come back
    // unchanged.
    EXPECT_EQ (p.slicePoints (sample, { 0.25f, 0.6f, 0.7f }, nullptr), (std::vector<float> { 0.6f, 0.7f }))
        << "the musician's cuts inside the region";

    p.sliceType = kobu::sliceByTransients;
    EXPECT_TRUE (p.slicePoints (sample, {}, nullptr).empty()) << "no onsets, no transient slices";
    kobu::library::OnsetMap onsets;
    onsets.frames = 192000;
    // The onset at 1000 is as strong as the last one but lies before frame 96000. Of the two
    // inside the region, the stronger one at 150000 is left when the amount is 0.
    onsets.positions = { 1000, 120000, 150000 };
    onsets.strengths = { 1.0f, 0.5f, 1.0f };
    p.transientAmount = 0.0f; // one slice
    EXPECT_EQ (p.slicePoints (sample, {}, &onsets), (std::vector<float> { 150000.0f / 192000.0f }));
}

// The player's own tempo is 100 and the given one 130, so the expected value tells which was used.
// Modes 2 and 3 share the default branch of isTempoFree, where bpmManual plays no part.
TEST (SourceTempo, WhoFollowsTheGivenTempo)
{
    struct Case { int mode; bool pitchMode, poly, manual; double expected; };
    const Case cases[] = {
        { 0, true, true, true, 100 },   // a loop always keeps its own tempo
        { 0, false, false, false, 100 },
        { 4, false, false, false, 130 }, // a kit always follows
        { 4, false, false, true, 130 },
        { 1, false, false, false, 130 }, // a one-shot without a set tempo follows
        { 1, false, false, true, 100 },
        { 1, true, false, true, 130 },   // PITCH
        { 1, false, true, true, 130 },   // on the turntable
        { 2, false, false, true, 100 },
        { 2, false, false, false, 100 }, // only a one-shot follows for want of a tempo
        { 2, true, false, false, 130 },
        { 2, false, true, true, 130 },
        { 3, false, true, false, 130 },
        { 3, true, false, true, 130 },
        { 3, false, false, false, 100 },
    };
    for (const auto& c : cases)
    {
        kobu::PlayerState ps;
        ps.mode = c.mode;
        ps.pitchMode = c.pitchMode;
        ps.poly = c.poly;
        ps.bpmManual = c.manual;
        ps.sampleBpm.value = 100.0f;
        EXPECT_DOUBLE_EQ (ps.sourceBpm (130.0), c.expected) << "mode " << c.mode;
        // The expected flag is derived from the same column, which ties isTempoFree to sourceBpm:
        // a row can't pass with the two disagreeing.
        EXPECT_EQ (ps.isTempoFree(), c.expected == 130) << "mode " << c.mode << " pitch " << c.pitchMode
                                                        << " poly " << c.poly << " manual " << c.manual;
    }
    // Following the given tempo still respects the floor, so 5 BPM becomes 20.
    kobu::PlayerState kit;
    kit.mode = 4;
    EXPECT_DOUBLE_EQ (kit.sourceBpm (5.0), 20.0);
}

TEST (RateAndPitch, RatioClampAndTransposition)
{
    kobu::PlayerState ps; // a loop at its own 124 BPM
    ps.sampleBpm.value = 120.0f;
    // With equal rates only the tempos count: 120 / 124 is about 0.968, a shorter result for a
    // faster target.
    auto rp = ps.rateAndPitch (124.0, 48000.0, 48000.0, 0.0f);
    EXPECT_DOUBLE_EQ (rp.timeRatio, 120.0 / 124.0);
    EXPECT_DOUBLE_EQ (rp.pitchFactor, 1.0);

    rp = ps.rateAndPitch (120.0, 0.0, 44100.0, 0.0f);
    EXPECT_DOUBLE_EQ (rp.timeRatio, 1.0) << "a rate of 0 uses the device rate";

    // At equal tempos the raw ratios are 48000 / 1000 = 48 and, below, 48000 / 1e7 = 0.0048, so
    // they hit the upper and lower limits.
    rp = ps.rateAndPitch (120.0, 1000.0, 48000.0, 0.0f);
    EXPECT_DOUBLE_EQ (rp.timeRatio, 20.0);
    rp = ps.rateAndPitch (120.0, 1e7, 48000.0, 0.0f);
    EXPECT_DOUBLE_EQ (rp.timeRatio, 0.05);

    ps.pitchSemitones.value = 5.0f;
    ps.detuneCents.value = 100.0f;
    // 5 semitones, 100 cents and a transposition of 6 add up to 12 semitones, one octave, hence a
    // factor of 2.
    rp = ps.rateAndPitch (120.0, 48000.0, 48000.0, 6.0f);
    EXPECT_NEAR (rp.pitchFactor, 2.0, 1e-12);
}

TEST (StretchRequest, EngineRatiosAndTuningFromThePlayer)
{
    kobu::PlayerState ps;
    ps.id = 7;
    ps.sampleBpm.value = 90.0f;
    ps.engine = 0;
    ps.pitchSemitones.value = 12.0f;
    ps.sigBlock = 2048;
    ps.sigInterval = 256;
    ps.sigTonality = 5000.0f;
    ps.sigFormant = -3.0f;
    ps.sigFormantComp = true;
    ps.sigFormantBase = 120.0f;
    ps.bungeeHop = 2;
    ps.rbWindow = 2;
    ps.rbFormantScale = 0.5f;

    // The player stays in loop mode, so its 90 BPM counts. The transposition of -12 cancels the 12
    // semitones set above, and engine 0 passes through because neither pitchMode nor poly is on.
    auto r = ps.stretchRequest (120.0, 44100.0, 48000.0, -12.0f);
    EXPECT_EQ (r.engine, 0);
    EXPECT_DOUBLE_EQ (r.timeRatio, 90.0 / 120.0 * 48000.0 / 44100.0);
    EXPECT_NEAR (r.pitchFactor, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ (r.rateRatio, 44100.0 / 48000.0);
    EXPECT_EQ (r.playerIndex, 7);
    EXPECT_EQ (r.sigBlock, 2048);
    EXPECT_EQ (r.sigInterval, 256);
    EXPECT_EQ (r.sigTonality, 5000.0f);
    EXPECT_EQ (r.sigFormant, -3.0f);
    EXPECT_TRUE (r.sigFormantComp);
    EXPECT_EQ (r.sigFormantBase, 120.0f);
    EXPECT_EQ (r.bungeeHop, 2);
    EXPECT_EQ (r.rbWindow, 2);
    EXPECT_EQ (r.rbFormantScale, 0.5f);

    EXPECT_DOUBLE_EQ (ps.stretchRequest (120.0, 0.0, 48000.0, 0.0f).rateRatio, 1.0) << "no rate: ratio 1";

    ps.pitchMode = true;
    EXPECT_EQ (ps.stretchRequest (120.0, 48000.0, 48000.0, 0.0f).engine, kobu::EnginePitch);
    // Cleared first so that poly alone has to force the pitch engine.
    ps.pitchMode = false;
    ps.poly = true;
    EXPECT_EQ (ps.stretchRequest (120.0, 48000.0, 48000.0, 0.0f).engine, kobu::EnginePitch);
}

// Sixteen characters survive, so the twenty-letter name is cut after P. One patch serves all cases
// in turn, which means that a shorter name must also clear what the longer one before it left
// behind. An empty name reads back empty and doesn't return to INIT.
TEST (SoundName, PackedIntoTwoWords)
{
    kobu::synth::Patch patch;
    EXPECT_EQ (patch.nameText(), "INIT");
    struct Case { const char* set; const char* read; };
    for (const auto c : { Case { "BASS", "BASS" }, Case { "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP" },
                          Case { "EIGHTCHR", "EIGHTCHR" }, Case { "", "" } })
    {
        patch.setNameText (c.set);
        EXPECT_EQ (patch.nameText(), c.read);
    }
}

TEST (PlayerStateRecord, DefaultsTheEngineReliesOn)
{
    kobu::PlayerState ps;
    // The packed number and its unpacked form are checked together: by default each of the six
    // positions holds the unit of the same index.
    EXPECT_EQ (ps.fx.order.load(), 181896u);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ (ps.fx.unitAt (p), p);
    EXPECT_EQ (ps.kit.padPlaying.load(), 0x00FF);
    EXPECT_EQ (ps.volume.value.load(), 0.85f);
    EXPECT_EQ (ps.engine.load(), 3);
    EXPECT_TRUE (ps.preRenderAllowed);
    EXPECT_EQ (ps.fillBar.load(), -1);
}
} // namespace
