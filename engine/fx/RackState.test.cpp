/*
 * Checks the chain's fades, reorders, smoothing, readouts, tails, instance sharing and allocation
 * by running blocks of sine, noise or constant input through it. Several tests compare against a
 * twin: a copy of the Rack and RackState taken at a chosen moment and fed the same input, so the
 * expected output comes from the code itself and not from stored samples. The fixture prepares the
 * state and the pool at one rate and block size and keeps a clock so that successive sine blocks
 * join up. Sample counts such as 240 hold for a 5 ms fade at 48 kHz.
 */
#include "kobu/fx/RackState.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using kobu::fx::Rack;
using kobu::fx::RackState;

namespace
{
constexpr double kTwoPi = 6.28318530717958647692;

struct Stereo
{
    std::vector<float> l, r;
};

// The right channel is a quarter period ahead of the left, so swapped or duplicated channels would
// show. start is the index of the first sample, which lets blocks continue one another's phase.
Stereo sine (int n, int start, double hz, float amp, double rate)
{
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.l[(size_t) i] = amp * (float) std::sin (kTwoPi * hz * (start + i) / rate);
        s.r[(size_t) i] = amp * (float) std::cos (kTwoPi * hz * (start + i) / rate);
    }
    return s;
}

Stereo constant (int n, float v)
{
    return { std::vector<float> ((size_t) n, v), std::vector<float> ((size_t) n, v) };
}

// The same seed gives the same samples within a build, so a test can repeat an input without
// storing it.
Stereo noise (int n, uint32_t seed, float amp = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-amp, amp);
    Stereo s { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        s.l[(size_t) i] = d (rng);
        s.r[(size_t) i] = d (rng);
    }
    return s;
}

// One channel's chain with the engine's pool of TUNE instances.
class Chain : public ::testing::Test
{
protected:
    void prepare (double rate, int block)
    {
        sampleRate = rate;
        blockSize = block;
        state.prepare (rate, block);
        pool.prepare (rate, block);
    }

    // Sends the whole buffer in one request, which may be longer than the prepared block size.
    bool run (Stereo& s) { return state.process (rack, s.l.data(), s.r.data(), (int) s.l.size(), &pool); }

    // Runs a sine for `blocks` blocks, continuing its phase across calls.
    Stereo runSine (int blocks, double hz = 440.0, float amp = 0.5f)
    {
        Stereo all;
        for (int b = 0; b < blocks; ++b)
        {
            auto s = sine (blockSize, clock, hz, amp, sampleRate);
            clock += blockSize;
            run (s);
            all.l.insert (all.l.end(), s.l.begin(), s.l.end());
            all.r.insert (all.r.end(), s.r.begin(), s.r.end());
        }
        return all;
    }

    // Runs one block of the sine here and on a twin chain at full gain, and
    // checks that this chain's output is the dry input cross-faded with the
    // twin's over 240 samples, falling or rising.
    void expectChainFade (Rack& twinRack, RackState& twin, bool rising)
    {
        auto a = sine (blockSize, clock, 440.0, 0.5f, sampleRate);
        const auto dry = a;
        auto b = a;
        clock += blockSize;
        run (a);
        // The twins get no pool, which suits them because no rack compared this way holds a tune.
        twin.process (twinRack, b.l.data(), b.r.data(), blockSize, nullptr);
        for (int i = 0; i < blockSize; ++i)
        {
            // The gain moves before it is applied, so sample 0 already has 1/240 and sample 239
            // reaches the end. The figure 240 ties this helper to 48 kHz.
            const double ramp = std::min (1.0, (i + 1) / 240.0);
            const auto g = (float) (rising ? ramp : 1.0 - ramp);
            const auto k = (size_t) i;
            ASSERT_NEAR (a.l[k], dry.l[k] + g * (b.l[k] - dry.l[k]), 2e-5) << i;
            ASSERT_NEAR (a.r[k], dry.r[k] + g * (b.r[k] - dry.r[k]), 2e-5) << i;
        }
    }

    // Runs one block of the sine here and on a twin chain: equal to the bit.
    void expectSameAsTwin (Rack& twinRack, RackState& twin)
    {
        auto a = sine (blockSize, clock, 440.0, 0.5f, sampleRate);
        auto b = a;
        clock += blockSize;
        run (a);
        twin.process (twinRack, b.l.data(), b.r.data(), blockSize, nullptr);
        ASSERT_EQ (a.l, b.l);
        ASSERT_EQ (a.r, b.r);
    }

    Rack rack;
    RackState state;
    kobu::fx::TunePool pool;
    double sampleRate = 48000.0;
    int blockSize = 256;
    int clock = 0;
};

using RackHost = Chain;
} // namespace

TEST_F (RackHost, EmptyRackReturnsFalseWithBuffersUntouched)
{
    prepare (48000.0, 256);
    // Any value but 0 would do: it shows that an empty rack clears the latency itself.
    rack.latency = 7;
    auto s = noise (256, 1);
    const auto before = s;
    EXPECT_FALSE (run (s));
    EXPECT_EQ (s.l, before.l);
    EXPECT_EQ (s.r, before.r);
    EXPECT_EQ (rack.latency.load(), 0);
    EXPECT_EQ (state.tail, 0);

    // An effect removed while playing keeps the chain running until it has
    // faded out and been dropped; then the rack is empty again.
    rack.setKind (0, kobu::FxComp);
    // 1024 samples, well past the 240-sample fade-in, so the removal starts from a full fade.
    runSine (4);
    rack.setKind (0, kobu::FxNone);
    // Block one falls from 1 to 0 within 240 of its 256 samples. Block two still counts as active
    // because the unit holds the compressor on entry, and there it changes to none. From block
    // three on, the slot and the unit are both empty and run returns false.
    int trueBlocks = 0;
    for (int b = 0; b < 4; ++b)
    {
        auto t = noise (256, 2 + (uint32_t) b);
        trueBlocks += run (t) ? 1 : 0;
    }
    EXPECT_EQ (trueBlocks, 2) << "one block fading out, one in which the unit is emptied";
    EXPECT_EQ (state.units[0].kind, kobu::FxNone);
}

TEST_F (RackHost, KindOnEmptySlotFadesInOverFiveMilliseconds)
{
    prepare (48000.0, 512);
    rack.setKind (0, kobu::FxCrusher);
    rack.slots[0].params[0].value = 1.0f; // BITS 1: 0.3 crushes to 0, so the output shows the fade itself
    auto s = constant (512, 0.3f);
    ASSERT_TRUE (run (s));
    for (int i = 0; i < 512; ++i)
    {
        // With a wet signal of 0 the blend leaves 0.3 times (1 - fade); sample 0 gives 0.3 *
        // 239/240, about 0.2988.
        const double fade = std::min (1.0, (i + 1) / 240.0);
        ASSERT_NEAR (s.l[(size_t) i], 0.3 * (1.0 - fade), 1e-5) << i;
        ASSERT_EQ (s.l[(size_t) i], s.r[(size_t) i]);
    }
    EXPECT_EQ (s.l[241], 0.0f) << "fully wet after 240 samples";
    EXPECT_GT (s.l[0], 0.29f) << "the first sample is still nearly dry";
}

TEST_F (RackHost, KindChangeFadesOutFrozenThenStartsFresh)
{
    prepare (48000.0, 256);
    rack.setKind (0, kobu::FxComp);
    rack.slots[0].params[0].value = -40.0f; // THRESH: heavy reduction of a -6 dB sine
    rack.slots[0].params[1].value = 20.0f;
    // 10240 samples bring the fade to 1 and give the compressor's envelope time to act before the
    // copy is taken.
    runSine (40);

    // The twin is bypassed instead: it fades out the same compressor with
    // the same settings, so the fade-out must match it sample for sample
    // although the slot already holds the flanger's defaults.
    Rack twinRack = rack;
    RackState twin = state;
    twinRack.slots[0].bypass = true;
    rack.setKind (0, kobu::FxFlanger);
    // The slot holds the new kind's defaults before the old unit has faded, which is what makes
    // the comparison below telling.
    ASSERT_EQ (rack.slots[0].params[0].value.load(), 0.25f);

    expectSameAsTwin (twinRack, twin);
    // Exactly 0, not merely close: the change of kind waits for a fade that is no longer above 0.
    EXPECT_EQ (state.units[0].fade, 0.0f);
    EXPECT_EQ (state.units[0].kind, kobu::FxComp) << "the kind changes only at the next block";

    // From here on it is a flanger from fresh state, like one set on a new chain.
    Rack freshRack;
    RackState fresh;
    fresh.prepare (sampleRate, 256);
    freshRack.setKind (0, kobu::FxFlanger);
    // Both chains change kind in the first of these blocks at a fade of 0, so their rises line up
    // sample for sample; four blocks cover the rise and some time at full fade.
    for (int blk = 0; blk < 4; ++blk)
        expectSameAsTwin (freshRack, fresh);
    EXPECT_EQ (state.units[0].kind, kobu::FxFlanger);
    EXPECT_EQ (state.units[0].fade, 1.0f);
}

TEST_F (RackHost, MoveFadesToDryThenBackInTheNewOrderKeepingState)
{
    prepare (48000.0, 256);
    rack.setKind (0, kobu::FxFlanger);
    rack.setKind (1, kobu::FxCrusher);
    rack.slots[1].params[0].value = 3.0f; // coarse enough that the order is audible
    rack.slots[1].params[1].value = 4.0f;
    runSine (20);
    const auto& flanger = state.units[0];
    const std::vector<float> lineBefore = flanger.delayLeft;
    const int32_t writeBefore = flanger.writeIndex;

    // The old order, unmoved, is the twin that the fade to dry blends with.
    Rack oldRack = rack;
    RackState old = state;
    rack.moveSlot (0, 1);
    EXPECT_EQ (rack.unitAt (0), 1);

    expectChainFade (oldRack, old, false);
    EXPECT_EQ (state.chainGain, 0.0f);
    EXPECT_EQ (state.activeOrder, Rack::kIdentityOrder) << "the swap waits for the next block";

    // The flanger went on writing its line through the fade; nothing was cleared.
    const int32_t length = (int32_t) flanger.delayLeft.size();
    EXPECT_EQ (flanger.writeIndex, (writeBefore + 256) % length);
    int kept = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        // Distance ahead of the old write position, wrapped around the line; the second modulo
        // keeps it from being negative. With writeBefore at 5120, index 5130 gives 10 and was
        // rewritten in the last block, whereas index 5119 gives length - 1 and has to be
        // unchanged.
        const int32_t since = ((i - writeBefore) % length + length) % length;
        // Zeros are left out because a part of the line not yet written would match without
        // proving anything.
        if (since >= 256 && lineBefore[(size_t) i] != 0.0f)
        {
            ++kept;
            ASSERT_EQ (flanger.delayLeft[(size_t) i], lineBefore[(size_t) i]) << i;
        }
    }
    // Makes sure the loop really compared stored sound and did not pass by skipping it all.
    EXPECT_GT (kept, 1000);

    // The next block runs the new order, fading in from dry: the same as a
    // copy of the chain in the new order at full gain.
    Rack newRack = rack;
    RackState now = state;
    // Setting the order and gain by hand skips the fade, so this twin plays the new order at full
    // level from its first sample.
    now.activeOrder = rack.order;
    now.chainGain = 1.0f;
    expectChainFade (newRack, now, true);
    EXPECT_EQ (state.activeOrder, rack.order.load());
    EXPECT_EQ (state.chainGain, 1.0f);
}

TEST_F (RackHost, ParameterJumpsAreSmoothedByBlockLength)
{
    struct Case { int block; int blocksToLand; };
    const Case cases[] = { { 512, 1 }, { 1024, 1 }, { 128, -1 }, { 256, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.block);
        Rack r;
        RackState st;
        st.prepare (48000.0, c.block);
        r.setKind (0, kobu::FxComp);
        auto s = constant (c.block, 0.1f);
        // The first block seats the smoothed makeup at its stored 0; set before it, the 12 would
        // be taken over at once with no glide to measure.
        st.process (r, s.l.data(), s.r.data(), c.block, nullptr);
        auto& makeup = r.slots[0].params[4];
        ASSERT_EQ (makeup.smoothed.load(), 0.0f);
        makeup.value = 12.0f;
        const float share = std::min (1.0f, (float) c.block / 512.0f);
        float before = 0.0f;
        int blocks = 0;
        // The cap ends the loop if the value should fail to land. At 256 samples the distance
        // halves per block, and 12 * 0.5^14 is about 0.0007, inside the snap range of 0.0012, so
        // it lands on block 14.
        while (makeup.smoothed.load() != 12.0f && blocks < 200)
        {
            st.process (r, s.l.data(), s.r.data(), c.block, nullptr);
            ++blocks;
            const float now = makeup.smoothed.load();
            // What remains after a block, as a share of what remained before it: 0.75 at 128
            // samples, 0.5 at 256.
            if (now != 12.0f)
                ASSERT_NEAR ((12.0f - now) / (12.0f - before), 1.0f - share, 5e-3) << blocks;
            else
                EXPECT_LE ((1.0f - share) * (12.0f - before), 12.0f * 1e-4f + 2e-6f) << "lands only when close";
            before = now;
        }
        EXPECT_EQ (makeup.smoothed.load(), 12.0f);
        if (c.blocksToLand > 0)
            EXPECT_EQ (blocks, c.blocksToLand);
        else
            EXPECT_GT (blocks, 10);
        if (c.block == 128)
        {
            // The first 128-sample block covers a quarter of the distance.
            Rack r2;
            RackState st2;
            st2.prepare (48000.0, 128);
            r2.setKind (0, kobu::FxComp);
            st2.process (r2, s.l.data(), s.r.data(), 128, nullptr);
            r2.slots[0].params[4].value = 12.0f;
            st2.process (r2, s.l.data(), s.r.data(), 128, nullptr);
            EXPECT_FLOAT_EQ (r2.slots[0].params[4].smoothed.load(), 3.0f);
        }
    }
}

TEST_F (RackHost, StoredValuesAreClampedForProcessingOnly)
{
    struct Case { int param; float stored; float runs; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 0, -80.0f, -60.0f },  // THRESH below its range
        { 0, 6.0f, 0.0f },      // THRESH above
        { 1, nan, 4.0f },       // RATIO not finite: its default
        { 5, 3.0f, 1.0f },      // MIX
        { 2, 55.0f, 55.0f },    // ATTACK in range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        prepare (48000.0, 256);
        rack = Rack {};
        rack.setKind (0, kobu::FxComp);
        rack.slots[0].params[c.param].value = c.stored;
        auto s = constant (256, 0.2f);
        run (s);
        run (s);
        EXPECT_EQ (state.units[0].params[c.param], c.runs);
        const float kept = rack.slots[0].params[c.param].value.load();
        // A NaN is not equal to itself, so it needs a check of its own.
        if (std::isnan (c.stored))
            EXPECT_TRUE (std::isnan (kept));
        else
            EXPECT_EQ (kept, c.stored) << "the stored value is left as written";
        EXPECT_TRUE (std::isfinite (s.l[255]));
    }
}

TEST_F (RackHost, CompMeterLandsAtItsDisplayPosition)
{
    prepare (48000.0, 480);
    rack.setKind (4, kobu::FxComp); // physical slot 4
    rack.moveSlot (4, 1);           // now shown at position 1
    rack.setKind (0, kobu::FxEq8);
    const float level = std::pow (10.0f, -8.0f / 20.0f); // 10 dB over the default -18 dB threshold
    // One second in all, long enough for the chain's fade down and up to finish and the gain
    // reduction to settle.
    for (int b = 0; b < 100; ++b)
    {
        auto s = constant (480, level);
        run (s);
        if (b == 99)
        {
            EXPECT_NEAR (s.l[479], level * std::pow (10.0f, -7.5f / 20.0f), 1e-4);
        }
    }
    // At the default ratio of 4, 10 dB over the threshold leaves 2.5 dB over, a reduction of 7.5
    // dB.
    EXPECT_NEAR (rack.meter[1].load(), -7.5f, 1e-3);
    // Position 4 is the telling one: a reading filed by physical slot would turn up there.
    for (int p : { 0, 2, 3, 4, 5 })
    {
        EXPECT_EQ (rack.meter[p].load(), 0.0f) << p;
        EXPECT_EQ (rack.note[p].load(), -1) << p;
    }
}

TEST_F (RackHost, Eq8AtZeroDbIsBitExactThroughTheHost)
{
    prepare (48000.0, 256);
    rack.setKind (2, kobu::FxEq8);
    // The first block includes the fade-in; with wet equal to dry, a blend at any fade gives back
    // the input.
    for (int b = 0; b < 6; ++b)
    {
        auto s = noise (256, 10 + (uint32_t) b);
        const auto in = s;
        ASSERT_TRUE (run (s));
        ASSERT_EQ (s.l, in.l) << b;
        ASSERT_EQ (s.r, in.r) << b;
    }
}

TEST_F (RackHost, FlangerTailIsSetByAudibleBlocksAndCountsDownInSilence)
{
    prepare (44100.0, 441);
    rack.setKind (0, kobu::FxFlanger);
    int counter = 0; // what the engine keeps per strip
    // Takes its buffer by value, as the chain writes into it. An audible block sets the countdown
    // to the full tail, a silent one takes a block off.
    auto step = [&] (Stereo s) {
        if (state.process (rack, s.l.data(), s.r.data(), 441, &pool))
            counter = state.hasSignal ? state.tail : std::max (0, counter - 441);
        else
            counter = 0;
    };
    step (noise (441, 3));
    EXPECT_TRUE (state.hasSignal);
    EXPECT_EQ (state.tail, 5292);
    EXPECT_EQ (counter, 5292);

    int silentBlocks = 0, ringing = 0, sinceAudible = 0;
    // An audible block in mid-count starts the twelve over, so the count of silent ones is kept
    // apart from the total; 1000 blocks is a stop in case the ringing does not die away.
    while (counter > 0 && silentBlocks < 1000)
    {
        step (constant (441, 0.0f));
        ++silentBlocks;
        if (state.hasSignal)
        {
            ++ringing;
            sinceAudible = 0;
            EXPECT_EQ (counter, 5292);
        }
        else
        {
            ++sinceAudible;
            EXPECT_EQ (counter, 5292 - 441 * sinceAudible);
        }
        EXPECT_EQ (state.tail, 5292) << "the tail length stays; the engine counts it down";
    }
    EXPECT_EQ (counter, 0);
    EXPECT_GE (ringing, 1) << "the echoes ring on after the input stops";
    EXPECT_EQ (sinceAudible, 12) << "5292 samples in 441-sample blocks";
}

TEST_F (RackHost, ClearIdleEmptiesDelayLinesButKeepsTune)
{
    prepare (48000.0, 256);
    rack.setKind (0, kobu::FxFlanger);
    rack.setKind (1, kobu::FxTune);
    rack.setKind (2, kobu::FxComp);
    runSine (10);
    ASSERT_NE (state.units[1].tune, nullptr);
    const auto* tune = state.units[1].tune;
    const float tuneFade = state.units[1].fade;
    // Both must hold something before the clear, or the zeros checked afterwards would mean
    // nothing.
    EXPECT_NE (state.units[2].comp.envDb, 0.0f);
    EXPECT_NE (*std::max_element (state.units[0].delayLeft.begin(), state.units[0].delayLeft.end()), 0.0f);

    state.clearIdle();
    for (float v : state.units[0].delayLeft)
        ASSERT_EQ (v, 0.0f);
    EXPECT_EQ (state.units[0].writeIndex, 0);
    EXPECT_EQ (state.units[2].comp.envDb, 0.0f);
    EXPECT_EQ (state.units[1].tune, tune);
    EXPECT_EQ (state.units[1].kind, kobu::FxTune);
    EXPECT_EQ (state.units[1].fade, tuneFade);
    EXPECT_EQ (state.units[0].kind, kobu::FxFlanger) << "kinds and fades stay; only state is cleared";
    EXPECT_EQ (state.units[0].fade, 1.0f);
}

TEST_F (RackHost, AFifthTuneRunsDryUntilAnInstanceIsFree)
{
    // Five chains share the pool of four.
    prepare (48000.0, 256);
    Rack racks[5];
    RackState states[5];
    for (int k = 0; k < 5; ++k)
    {
        states[k].prepare (48000.0, 256);
        racks[k].setKind (0, kobu::FxTune);
        auto s = noise (256, 20 + (uint32_t) k);
        EXPECT_TRUE (states[k].process (racks[k], s.l.data(), s.r.data(), 256, &pool));
        EXPECT_EQ (states[k].units[0].tune != nullptr, k < 4) << k;
    }
    racks[0].setKind (0, kobu::FxNone);
    // In the first pass chain 0 fades out but still holds its instance. In the second it releases
    // it on its turn, and chain 4, which comes later in the same pass, takes it.
    for (int b = 0; b < 2; ++b)
        for (int k = 0; k < 5; ++k)
        {
            auto s = noise (256, 30 + (uint32_t) k);
            states[k].process (racks[k], s.l.data(), s.r.data(), 256, &pool);
        }
    EXPECT_EQ (states[0].units[0].tune, nullptr);
    EXPECT_NE (states[4].units[0].tune, nullptr) << "the freed instance is taken on a later block";
}

TEST_F (RackHost, AFifthTunePassesItsInputBitExactAndSaysItHasNoInstance)
{
    prepare (48000.0, 256);
    Rack racks[5];
    RackState states[5];
    for (int k = 0; k < 5; ++k)
    {
        states[k].prepare (48000.0, 256);
        racks[k].setKind (2, kobu::FxTune);
    }
    for (int b = 0; b < 40; ++b) // past the 5 ms fade-in of every slot
        for (int k = 0; k < 5; ++k)
        {
            // The start comes from b, as five chains have to hear the same stretch of sine.
            auto s = sine (256, b * 256, 452.0, 0.5f, 48000.0);
            const auto in = s;
            states[k].process (racks[k], s.l.data(), s.r.data(), 256, &pool);
            if (k == 4)
            {
                // Exact equality holds even during the fade-in, because the wet buffer is then a
                // copy of the input.
                ASSERT_EQ (s.l, in.l) << b;
                ASSERT_EQ (s.r, in.r) << b;
            }
        }
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_FALSE (racks[k].noInstance[2].load()) << k;
        // 452 Hz lies at 69 + 12 * log2(452 / 440), about 69.47, which rounds to 69.
        EXPECT_EQ (racks[k].note[2].load(), 69) << k;
    }
    EXPECT_TRUE (racks[4].noInstance[2].load());
    EXPECT_EQ (racks[4].note[2].load(), -1);
    EXPECT_EQ (racks[4].meter[2].load(), 0.0f);
    EXPECT_EQ (racks[4].latency.load(), 0) << "a TUNE without an instance adds no latency";

    racks[1].setKind (2, kobu::FxNone);
    // One block for chain 1 to fade out, one in which it releases and chain 4 acquires, and one
    // more with the instance in use.
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 5; ++k)
        {
            auto s = sine (256, 0, 452.0, 0.5f, 48000.0);
            states[k].process (racks[k], s.l.data(), s.r.data(), 256, &pool);
        }
    EXPECT_FALSE (racks[4].noInstance[2].load()) << "it takes the freed instance";
    EXPECT_FALSE (racks[1].noInstance[2].load()) << "an empty slot waits for nothing";
    EXPECT_NE (states[4].units[2].tune, nullptr);
}

TEST_F (RackHost, TuneFollowsItsSlotsSettingsAndReportsItsLatency)
{
    prepare (48000.0, 256);
    rack.setKind (0, kobu::FxTune);
    auto& p = rack.slots[0].params;
    p[0].value = 9.0f; // A
    p[1].value = 2.0f; // minor
    p[2].value = 0.0f; // SPEED
    for (const auto& [voice, latency] : { std::pair { 0, 77 }, std::pair { 2, 222 }, std::pair { 1, 126 } })
    {
        p[4].value = (float) voice;
        runSine (2);
        EXPECT_EQ (rack.latency.load(), latency) << voice;
        EXPECT_EQ (state.units[0].tune->currentSettings().voice, voice) << "a choice acts at once";
    }
    for (int b = 0; b < 100; ++b)
    {
        auto s = sine (256, b * 256, 452.0, 0.5f, 48000.0);
        run (s);
    }
    EXPECT_EQ (rack.note[0].load(), 69);
    EXPECT_NEAR (rack.meter[0].load(), 46.6f, 1.0f);
    EXPECT_NEAR (state.units[0].tune->targetRatio(), 440.0 / 452.0, 0.002);

    // NOTES OFF switching A off: of A minor's G and B, B is nearer to 69.47.
    p[7].value = (float) (1 << 9);
    // Four blocks are given for the new choice to show in the note. B at 71 lies 1.53 semitones
    // above 69.47, G at 67 lies 2.47 below it.
    for (int b = 0; b < 4; ++b)
    {
        auto s = sine (256, (100 + b) * 256, 452.0, 0.5f, 48000.0);
        run (s);
    }
    EXPECT_EQ (rack.note[0].load(), 71);

    // The first of the ten blocks brings the fade to 0, and processBlock counts a tune only above
    // 0. An instance is released on a change of kind, not on bypass.
    rack.slots[0].bypass = true;
    runSine (10);
    EXPECT_EQ (rack.latency.load(), 0) << "a bypassed TUNE has faded out of the sound";
    EXPECT_NE (state.units[0].tune, nullptr) << "and keeps its instance";
}

TEST_F (RackHost, FourTunesOverManyBlocksNeverAllocate)
{
    prepare (48000.0, 256);
    Rack racks[4];
    RackState states[4];
    for (int k = 0; k < 4; ++k)
    {
        states[k].prepare (48000.0, 256);
        racks[k].setKind (k, kobu::FxTune);
        racks[k].slots[k].params[4].value = (float) (k % 3);
    }
    const auto s = sine (256, 0, 330.0, 0.5f, 48000.0);
    auto block = s;
    // Starts after the buffers exist and before the first block, so taking an instance from the
    // pool is counted as well.
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 400; ++b)
        for (int k = 0; k < 4; ++k)
        {
            if (b == 200)
                racks[k].slots[k].params[0].value = 4.0f;
            // Copied into storage that exists already, so the loop itself adds nothing to the
            // count.
            std::copy (s.l.begin(), s.l.end(), block.l.begin());
            std::copy (s.r.begin(), s.r.end(), block.r.begin());
            states[k].process (racks[k], block.l.data(), block.r.data(), 256, &pool);
        }
    EXPECT_EQ (allocations.count(), 0u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NE (states[k].units[k].tune, nullptr);
}

TEST_F (RackHost, LongRequestsRunInPiecesOfTheBlockSize)
{
    prepare (48000.0, 64);
    rack.setKind (0, kobu::FxCrusher);
    rack.slots[0].params[0].value = 2.0f;
    rack.setKind (1, kobu::FxFlanger);
    Rack twinRack = rack;
    RackState twin = state;

    auto whole = noise (200, 5);
    const auto in = whole;
    auto pieces = whole;
    EXPECT_TRUE (run (whole));
    // The cuts process makes of 200 samples by itself: 64, 64, 64 and 8.
    for (int at : { 0, 64, 128, 192 })
    {
        const int n = std::min (64, 200 - at);
        twin.process (twinRack, pieces.l.data() + at, pieces.r.data() + at, n, nullptr);
    }
    EXPECT_EQ (whole.l, pieces.l);
    EXPECT_EQ (whole.r, pieces.r);
    int changed = 0;
    for (int i = 64; i < 200; ++i)
        changed += whole.l[(size_t) i] != in.l[(size_t) i] ? 1 : 0;
    // 136 samples follow the first block; a few may come out equal to the input by chance, so not
    // all have to differ.
    EXPECT_GT (changed, 120) << "nothing past the first block is left dry";
}

TEST_F (RackHost, AnOrderWordThatIsNoPermutationRunsAsIdentity)
{
    prepare (48000.0, 256);
    rack.setKind (0, kobu::FxCrusher);
    rack.setKind (1, kobu::FxDoubler);
    Rack twinRack = rack;
    RackState twin = state;
    rack.order = 0u; // every position on slot 0
    auto a = noise (256, 8);
    auto b = a;
    run (a);
    twin.process (twinRack, b.l.data(), b.r.data(), 256, nullptr);
    // Bit equality also shows that no chain fade began, since the identity order was already
    // active.
    EXPECT_EQ (a.l, b.l);
}

TEST_F (RackHost, EditsKindChangesMovesAndIdleClearsNeverAllocate)
{
    prepare (48000.0, 256);
    for (int k = 1; k <= 6; ++k)
        rack.setKind (k - 1, k);
    auto s = noise (256, 9);
    auto longer = noise (1000, 4);
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 60; ++b)
    {
        // The edits come ten blocks apart, 2560 samples, so a fade and its swap are over before
        // the next edit.
        if (b == 10)
            rack.moveSlot (0, 5);
        if (b == 20)
            rack.setKind (2, kobu::FxTune);
        if (b == 30)
            rack.slots[3].bypass = true;
        if (b == 40)
            state.clearIdle();
        if (b == 50)
            rack.setKind (1, kobu::FxNone);
        run (s);
    }
    run (longer);
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (RackSmoke, EveryKindAtEveryRateAndBlockStaysFiniteAndBounded)
{
    std::mt19937 rng (1234);
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 512 })
            for (int kind = 1; kind <= 7; ++kind)
                for (int setting = 0; setting < 3; ++setting) // minimum, maximum, random
                {
                    SCOPED_TRACE (testing::Message() << rate << " " << block << " " << kind << " " << setting);
                    Rack rack;
                    RackState st;
                    kobu::fx::TunePool pool;
                    st.prepare (rate, block);
                    pool.prepare (rate, block);
                    rack.setKind (0, kind);
                    const auto specs = kobu::fxParamSpecs (kind);
                    for (int i = 0; i < specs.count; ++i)
                    {
                        const auto& p = specs.specs[i];
                        std::uniform_real_distribution<float> d (p.min, p.max);
                        rack.slots[0].params[i].value = setting == 0 ? p.min : setting == 1 ? p.max : d (rng);
                    }
                    float peak = 0.0f;
                    bool finite = true;
                    const int blocks = (int) (rate / block) + 1; // about a second
                    for (int b = 0; b < blocks; ++b)
                    {
                        auto s = noise (block, (uint32_t) b);
                        st.process (rack, s.l.data(), s.r.data(), block, &pool);
                        for (int i = 0; i < block; ++i)
                        {
                            finite = finite && std::isfinite (s.l[(size_t) i]) && std::isfinite (s.r[(size_t) i]);
                            // Comparisons with NaN are false, so a NaN would slip past the peak;
                            // that is why finite is tracked on its own.
                            peak = std::max ({ peak, std::abs (s.l[(size_t) i]), std::abs (s.r[(size_t) i]) });
                        }
                    }
                    EXPECT_TRUE (finite);
                    // A loose bound against input of at most 0.5: it catches runaway feedback, not
                    // wrong levels.
                    EXPECT_LT (peak, 100.0f);
                }
}
