/*
 * Renders short blocks through a whole engine and checks audio, buses, meters and strip state
 * after each one. A test sets values on a strip or pushes commands, samples and mode changes into
 * its queues, then calls Harness::block(), which feeds a 1 kHz sine to the chosen strips and
 * renders. Most checks use the left output or the send and key buses of that latest block. Tests
 * usually render a block without input first, so smoothed values settle before anything is
 * measured. Several tests also count heap allocations around the render calls.
 */
#include "kobu/Engine.h"
#include "kobu/KitSet.h"
#include "kobu/SampleData.h"
#include "kobu/Transport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// At 48 kHz the engine's gain ramps last 240 frames, so a block of 512 holds a whole fade and
// leaves 272 frames after it. Several tests rely on this to see a fade start and finish within one
// block; a block of 240 or less would break them.
constexpr int kBlock = 512;

// An engine at 48 kHz with 512-frame blocks, unity master volume, and a sine
// that tests can feed into any channel as its live input. Given a device's
// block, it is prepared as the device host prepares it (buffers of four
// blocks, 2048 frames at least) and renders blocks of that size.
struct Harness
{
    explicit Harness (int deviceBlock = 0) : frames (deviceBlock > 0 ? deviceBlock : kBlock)
    {
        transport.prepare (48000.0);
        // Comes before prepare(), so the engine already knows the device's block when it is
        // prepared. A device block of 512 or of 64 both give a prepared size of 2048.
        if (deviceBlock > 0)
            engine.setDeviceBlockSize (deviceBlock);
        engine.prepare (48000.0, deviceBlock > 0 ? std::max (4 * deviceBlock, 2048) : kBlock);
        // With unity gains and the ducker off, the output level follows from the sine alone:
        // amplitude 0.25, so about 0.177 RMS at centre pan.
        engine.master.masterVolume.value = 1.0f;
        engine.master.masterVolume.snap();
        engine.master.sidechainOn = false;
        // The strips' volumes are set but not snapped, which is one reason tests render an idle
        // block before they feed a strip.
        for (int i = 0; i < 24; ++i)
            engine.strip (i).volume.value = 1.0f;
        sine.resize (48000 * 4);
        for (size_t i = 0; i < sine.size(); ++i)
            sine[i] = (float) (0.25 * std::sin (2.0 * kPi * 1000.0 * (double) i / 48000.0));
        silence.assign (sine.size(), 0.0f);
    }

    // One block; `fed` lists strips that get live input (the sine, or silence
    // for the strips in `quiet`).
    void block (std::initializer_list<int> fed = {}, std::initializer_list<int> quiet = {})
    {
        // Feeds last for one block only: a strip left out of both lists gets an empty feed, which
        // is how tests stop its input.
        for (auto& f : feeds)
            f = {};
        for (int i : fed)
            feeds[i] = { sine.data() + offset, sine.data() + offset, 1.0f };
        // Silence needs no offset, since it is the same everywhere. A strip fed this way has an
        // input but adds nothing to the mix, unlike a strip with no feed at all.
        for (int i : quiet)
            feeds[i] = { silence.data(), silence.data(), 1.0f };
        engine.render (transport, outL.data(), outR.data(), frames, nullptr, nullptr, feeds, nullptr, nullptr,
                       nullptr);
        // Wraps at 3 s while the sine is 4 s long, so a block starting just before the wrap still
        // reads inside the buffer. 144000 frames are exactly 3000 cycles of 48 samples, so the
        // wrap makes no jump in phase. The offset moves on in idle blocks too.
        offset = (offset + (size_t) frames) % (48000 * 3);
    }

    // The default range is kBlock frames, not `frames`, so a harness with another device block
    // must pass `to` itself. The range must not be empty, as its length is the divisor.
    double rms (const std::vector<float>& v, int from = 0, int to = kBlock) const
    {
        double s = 0;
        for (int i = from; i < to; ++i)
            s += (double) v[(size_t) i] * v[(size_t) i];
        return std::sqrt (s / (to - from));
    }

    int frames = kBlock;
    kobu::Transport transport;
    kobu::Engine engine;
    kobu::InputFeed feeds[24] {};
    std::vector<float> sine, silence;
    // Large enough for the engine's biggest block, 8192 frames.
    std::vector<float> outL = std::vector<float> (8192), outR = std::vector<float> (8192);
    size_t offset = 0;
};

// Inheriting the harness lets tests name its members directly. GoogleTest builds a new fixture for
// each test, so no engine state passes from one to the next.
class EngineTest : public ::testing::Test, public Harness
{
};

TEST (EnginePrepare, BlockSizeAndRampStep)
{
    struct Case { double rate; int block; int expected; float rampStep; };
    // The block size is held between 1 and 8192, and the ramp step spreads a full change over 5
    // ms: 48000 * 0.005 gives 240 steps, 44100 * 0.005 gives 220.5.
    for (const auto c : { Case { 44100, 0, 1, 1.0f / 220.5f }, Case { 48000, 20000, 8192, 1.0f / 240.0f },
                          Case { 96000, 256, 256, 1.0f / 480.0f } })
    {
        kobu::Engine e;
        e.prepare (c.rate, c.block);
        EXPECT_EQ (e.getBlockSize(), c.expected);
        EXPECT_FLOAT_EQ (e.getRampStep(), c.rampStep);
    }
}

TEST (EnginePrepare, FramesBeyondTheBlockAreSilent)
{
    kobu::Engine e;
    kobu::Transport t;
    e.prepare (48000.0, 64);
    // Filled with 7 so that a frame the engine leaves unwritten shows up. Asked for 128 frames
    // after preparing 64, it must clear the remainder of all four buffers.
    std::vector<float> l (128, 7.0f), r (128, 7.0f), tl (128, 7.0f), tr (128, 7.0f);
    e.render (t, l.data(), r.data(), 128, nullptr, nullptr, nullptr, tl.data(), tr.data(), nullptr);
    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (l[(size_t) i], 0.0f) << i;
        ASSERT_EQ (r[(size_t) i], 0.0f) << i;
        ASSERT_EQ (tl[(size_t) i], 0.0f) << i;
        ASSERT_EQ (tr[(size_t) i], 0.0f) << i;
    }
}

TEST_F (EngineTest, IdleStripsAreNotMixedAndTheirMetersFall)
{
    auto& ps = engine.strip (4);
    ps.levelPre = 1.0f;
    ps.levelPost = 1.0f;
    block();
    EXPECT_FALSE (engine.isStripLive (4));
    EXPECT_FALSE (ps.sounding.load());
    EXPECT_FLOAT_EQ (ps.levelPre.load(), 0.92f);
    EXPECT_FLOAT_EQ (ps.levelPost.load(), 0.92f);
    // Meters fall by a factor of 0.92 per idle block. This brings the total to 56 blocks, the
    // first count at which 0.92^n is below 0.01 (about 0.0094; 55 blocks give about 0.0102).
    for (int b = 1; b < 56; ++b)
        block();
    EXPECT_LT (ps.levelPre.load(), 0.01f);
    EXPECT_EQ (rms (outL), 0.0);
}

TEST_F (EngineTest, AStripThatWentIdleStartsFromClearedFilters)
{
    // A resonant low-pass rings long after its input stops.
    auto setUp = [] (kobu::PlayerState& ps) {
        ps.volume.value = 1.0f;
        ps.eqLpFreq.value = 800.0f;
        ps.eqLpRes.value = 1.0f;
        for (auto* v : { &ps.eqLpFreq, &ps.eqLpRes })
            v->snap();
    };
    setUp (engine.strip (0));
    block(); // idle: settles the smoothers
    for (int b = 0; b < 4; ++b)
        block ({ 0 });
    int idleBlocks = 0;
    // The cap keeps a strip that never goes idle from hanging the test; the assertion after the
    // loop then reports it.
    while (engine.isStripLive (0) && idleBlocks < 2000)
    {
        block();
        ++idleBlocks;
    }
    ASSERT_FALSE (engine.isStripLive (0)) << "the ringing must end";
    // Both engines must hear the same stretch of sine for a sample by sample comparison, so each
    // offset is put back to 0 right before the compared block; idle blocks have moved it.
    offset = 0;
    block ({ 0 });
    const std::vector<float> returned (outL.begin(), outL.begin() + kBlock);

    Harness fresh;
    setUp (fresh.engine.strip (0));
    fresh.block();
    fresh.offset = 0;
    fresh.block ({ 0 });
    for (int i = 0; i < kBlock; ++i)
        ASSERT_FLOAT_EQ (returned[(size_t) i], fresh.outL[(size_t) i]) << i;
}

TEST_F (EngineTest, EqualPowerPan)
{
    struct Case { float pan; double left, right; };
    // The gains satisfy left² + right² = 2, so centre is unity on both sides and a hard pan gives
    // √2 on one. A pan of 2 lands where 1 does, showing the clamp.
    for (const auto c : { Case { 0.0f, 1.0, 1.0 }, Case { -1.0f, std::sqrt (2.0), 0.0 },
                          Case { 1.0f, 0.0, std::sqrt (2.0) }, Case { 2.0f, 0.0, std::sqrt (2.0) } })
    {
        SCOPED_TRACE (c.pan);
        engine.strip (0).pan.value = c.pan;
        block(); // idle: the pan snaps
        block ({ 0 });
        // Only this second fed block is measured, so the strip's start and the master chain's
        // latency are already past.
        block ({ 0 });
        const double in = 0.25 / std::sqrt (2.0);
        EXPECT_NEAR (rms (outL, 0, 480) / in, c.left, 0.005); // ten whole cycles
        EXPECT_NEAR (rms (outR, 0, 480) / in, c.right, 0.005);
        // Waits until the strip is idle again, so the next pan value snaps instead of ramping
        // during the measurement.
        for (int b = 0; b < 400 && engine.isStripLive (0); ++b)
            block();
    }
}

TEST_F (EngineTest, SoloFadesTheOthersAndTheirSendsIn240Samples)
{
    // The returns' tails would outlast the fade; only the dry mix is watched.
    for (auto* level : { &engine.master.delayReturn, &engine.master.reverbReturn })
    {
        level->value = 0.0f;
        level->snap();
    }
    engine.strip (0).delaySend.value = 1.0f;
    engine.strip (0).reverbSend.value = 1.0f;
    block();
    // Strip 1 is fed silence, so all that is heard comes from strip 0, and soloing strip 1 should
    // leave nothing.
    block ({ 0 }, { 1 });
    block ({ 0 }, { 1 });
    ASSERT_GT (rms (outL), 0.1);

    // The master chain delays the mix by its latency; the buses are not.
    const int late = engine.masterFx.latency();
    engine.strip (1).solo = true;
    block ({ 0 }, { 1 });
    // Frame 100 cannot fall on a zero crossing: this block starts at sine sample 1536, a whole
    // number of cycles, so the frame lies 4/48 into a cycle, where the sine is at half its peak.
    EXPECT_GT (std::abs (outL[(size_t) (100 + late)]), 0.0f) << "still fading";
    for (int f = 240; f < kBlock; ++f)
    {
        if (f + late < kBlock)
        {
            ASSERT_EQ (outL[(size_t) (f + late)], 0.0f) << f;
        }
        // The bus index is the channel, 0 for left and 1 for right. The buses are read at f
        // itself, the mix at f + late.
        ASSERT_EQ (engine.delaySendBus (0)[f], 0.0f) << f;
        ASSERT_EQ (engine.reverbSendBus (1)[f], 0.0f) << f;
    }

    engine.strip (1).solo = false;
    block ({ 0 }, { 1 });
    // This window starts after the fade and need not hold whole cycles, hence the wider tolerance
    // than in the pan test.
    EXPECT_NEAR (rms (outL, 240 + late, kBlock), 0.25 / std::sqrt (2.0), 0.01) << "back after 240 samples";
}

TEST_F (EngineTest, MuteTakesTheChannelOffTheKeyBus)
{
    engine.strip (0).isSidechainSource = true;
    block();
    block ({ 0 });
    // Shows the key bus carries signal before the mute, so the zeros below mean something. Frame
    // 100 is sine sample 612, which is 36/48 into a cycle: the negative peak.
    EXPECT_GT (std::abs (engine.keyBus (0)[100]), 0.0f);
    engine.strip (0).mute = true;
    block ({ 0 });
    const int late = engine.masterFx.latency(); // the mix comes out this much later
    for (int f = 240; f < kBlock; ++f)
    {
        ASSERT_EQ (engine.keyBus (0)[f], 0.0f) << f;
        if (f + late < kBlock)
        {
            ASSERT_EQ (outL[(size_t) (f + late)], 0.0f) << f;
        }
    }
}

TEST_F (EngineTest, HardLeftSendsOnlyToTheLeftOfBothBuses)
{
    auto& ps = engine.strip (3);
    ps.pan.value = -1.0f;
    ps.delaySend.value = 1.0f;
    ps.reverbSend.value = 0.5f;
    block();
    block ({ 3 });
    block ({ 3 });
    double left = 0;
    for (int f = 0; f < kBlock; ++f)
    {
        ASSERT_EQ (engine.delaySendBus (1)[f], 0.0f);
        ASSERT_EQ (engine.reverbSendBus (1)[f], 0.0f);
        // Sums magnitudes, since the plain sum of a sine would nearly cancel out.
        left += std::abs (engine.delaySendBus (0)[f]);
        EXPECT_FLOAT_EQ (engine.reverbSendBus (0)[f], 0.5f * engine.delaySendBus (0)[f]);
    }
    EXPECT_GT (left, 1.0);
}

TEST_F (EngineTest, DuckerFollowsTheKeyBusAndStaysOffWhenSwitchedOff)
{
    engine.strip (0).isSidechainSource = true;
    block();
    block ({ 0 });
    EXPECT_EQ (engine.master.duckMin.load(), 1.0f);
    EXPECT_EQ (engine.master.duckGain.load(), 1.0f);
    // The key peak is still measured while the ducker is off, and the gain stays at exactly 1.
    EXPECT_GT (engine.master.keyPeak.load(), 0.2f);

    engine.master.sidechainOn = true;
    // The sine peaks at 0.25, about -12 dB, so the key is some 18 dB over this threshold. Ten
    // blocks, about 107 ms, give the ducker time to pull the gain below half.
    engine.master.scThresholdDb.value = -30.0f;
    engine.master.scThresholdDb.snap();
    for (int b = 0; b < 10; ++b)
        block ({ 0 });
    EXPECT_LT (engine.master.duckMin.load(), 0.5f);
}

TEST_F (EngineTest, CommandsReachAnInstrumentSortedAndTheQueueEmpties)
{
    auto& ps = engine.strip (2);
    ps.mode = kobu::ModeSynth;
    for (int k = 0; k < kobu::EventQueue::kCells; ++k)
    {
        kobu::StripCommand c;
        c.kind = k % 4 == 0 ? kobu::StripCommand::NoteOff : kobu::StripCommand::NoteOn;
        // Scatters the offsets out of order. Commands 14 to 18 get 518 to 666 and all clamp to
        // frame 511; number 16 is a NoteOff among NoteOns, so the order by kind at equal offsets
        // is tested too.
        c.offset = (k * 37) % 700; // some beyond the block: clamped to its last frame
        c.pitch = (float) k;
        c.velocity = 1.0f;
        ASSERT_TRUE (ps.commands.tryPush (c));
    }
    kobu::StripCommand start;
    start.kind = kobu::StripCommand::Start;
    EXPECT_FALSE (ps.commands.tryPush (start)) << "the queue is full";
    block();

    const auto& events = engine.stripAudioOf (2).instrumentEvents;
    ASSERT_EQ (events.count, 64);
    kobu::StripCommand left;
    // Nothing may stay behind in the queue for the next block.
    EXPECT_FALSE (ps.commands.tryPop (left));
    for (int e = 1; e < events.count; ++e)
    {
        const auto& a = events.events[e - 1];
        const auto& b = events.events[e];
        ASSERT_TRUE (a.offset < b.offset || (a.offset == b.offset && a.kind <= b.kind)) << e;
        ASSERT_LE (b.offset, kBlock - 1);
    }
}

TEST_F (EngineTest, PitchModeAndTranspositionLandWhileStopped)
{
    kobu::Engine::PitchModeChange change;
    change.strip = 5;
    // Bar 40 and bar 12 lie far ahead, yet with the transport stopped neither change waits for its
    // bar.
    change.bar = 40;
    change.pitchMode = true;
    ASSERT_TRUE (engine.pitchModeRing.push (change));
    kobu::Engine::TransposeEntry entry;
    entry.bar = 12;
    entry.semitones[5] = -3.0f;
    ASSERT_TRUE (engine.transposeRing.push (entry));
    block();
    EXPECT_TRUE (engine.strip (5).pitchMode.load()) << "a strip that is not playing switches at once";
    EXPECT_FALSE (engine.strip (5).stretcherWanted.load());
    EXPECT_EQ (engine.strip (5).pitchSemitones.value.load(), -3.0f);
}

TEST_F (EngineTest, AnInsertEffectKeepsItsStripLiveThroughItsTail)
{
    // Blocks a strip stays live after its input stops.
    auto liveAfterInput = [] (bool flanger) {
        Harness h;
        if (flanger)
            h.engine.strip (0).fx.setKind (0, kobu::FxFlanger);
        // Both runs get the same input, so the blocks that a plain strip needs to go idle cancel
        // out in wet - dry, leaving the effect's tail. 5760 / 512 rounds down to 11 blocks.
        for (int b = 0; b < 8; ++b)
            h.block ({ 0 });
        int blocks = 0;
        while (h.engine.isStripLive (0) && blocks < 200)
        {
            h.block();
            ++blocks;
        }
        return blocks;
    };
    const int dry = liveAfterInput (false);
    const int wet = liveAfterInput (true);
    EXPECT_LT (wet, 200) << "the strip goes idle once the tail has passed";
    EXPECT_GE (wet - dry, 5760 / kBlock) << "0.12 s of tail at 48 kHz";

    // The effect is heard: the flanger's delayed copy changes the sine.
    Harness a, b;
    a.engine.strip (0).fx.setKind (0, kobu::FxFlanger);
    for (int k = 0; k < 4; ++k)
    {
        a.block ({ 0 });
        b.block ({ 0 });
    }
    double diff = 0;
    for (int i = 0; i < kBlock; ++i)
        diff = std::max (diff, (double) std::abs (a.outL[(size_t) i] - b.outL[(size_t) i]));
    EXPECT_GT (diff, 0.01);
}

std::shared_ptr<const kobu::KitSet> sineKit (const std::vector<float>& sine)
{
    kobu::KitSet set;
    // Each pad holds 20000 frames, about 39 blocks, so a tapped pad does not run out during the
    // test and an ending sound can only come from the fade.
    for (auto& pad : set.pads)
        pad = std::make_shared<const kobu::SampleData> ("pad", "pad.wav", std::vector<float> (sine.begin(), sine.begin() + 20000),
                                                        std::vector<float> (sine.begin(), sine.begin() + 20000), 48000.0f);
    return std::make_shared<const kobu::KitSet> (set);
}

TEST_F (EngineTest, KitStripPlaysATappedPadAndFadesWhenItLeavesKitMode)
{
    auto& ps = engine.strip (4);
    ps.mode = kobu::ModeKit;
    ASSERT_TRUE (ps.kit.kitRing.push (sineKit (sine)));
    // Lets the engine take the kit from its ring before the tap arrives. In kit mode the command's
    // pitch is the pad's index, so 5 hits pad 5.
    block();
    kobu::StripCommand c;
    c.kind = kobu::StripCommand::NoteOn;
    c.pitch = 5.0f;
    c.velocity = 1.0f;
    ps.commands.tryPush (c);
    block();
    EXPECT_EQ (ps.kit.padHits[5].load(), 1u);
    const double playing = rms (outL);
    EXPECT_GT (playing, 0.05);
    EXPECT_GT (ps.kit.padPeak[5].load(), 0.1f);

    ps.mode = kobu::ModeLoop;
    block();
    // The master chain delays everything by its own latency.
    const int late = engine.masterFx.latency();
    // Guarantees that the last window below, which starts at late + 250, is not empty and has more
    // than 50 frames.
    ASSERT_LT (late + 300, kBlock);
    EXPECT_GT (rms (outL, late, late + 100), 0.1 * playing) << "a tail, not a cut";
    // What is left after the 240-frame fade is the master chain settling,
    // some 55 dB down; a kit that kept playing would be 0 dB.
    EXPECT_LT (rms (outL, late + 250, kBlock), 3e-3 * playing) << "the kit faded out over 240 frames";
}

// At the 512-frame blocks a device starts with and at the 64-frame blocks of
// live playing, with sidechains, a synth, a kit, a full insert chain and the
// mixer moving.
TEST (EngineRender, NeverAllocatesAtLargeOrSmallDeviceBlocks)
{
    for (const int device : { 512, 64 })
    {
        SCOPED_TRACE (device);
        Harness h (device);
        auto& engine = h.engine;
        EXPECT_EQ (engine.getDeviceBlockSize(), device);
        EXPECT_EQ (engine.getBlockSize(), 2048);
        engine.strip (0).isSidechainSource = true;
        engine.strip (2).mode = kobu::ModeSynth;
        engine.strip (4).mode = kobu::ModeKit;
        engine.strip (4).isSidechainSource = true;
        engine.strip (4).kit.kitRing.push (sineKit (h.sine));
        engine.master.sidechainOn = true;
        // Fills slots 0 to 6 with kinds 1 to 6 and then FxTune, as k = 7 is the one value with k %
        // 7 == 0.
        for (int k = 1; k <= 7; ++k)
            engine.strip (1).fx.setKind (k - 1, k % 7 == 0 ? kobu::FxTune : k);
        // Rendered before counting starts, so the first block's setup, such as taking in the kit,
        // is not counted.
        h.block ({ 0, 1 });

        kobu::test::ScopedAllocationCounter allocations;
        for (int b = 0; b < 600; ++b)
        {
            if (b % 100 == 50)
                engine.strip (1).fx.moveSlot (0, 5);
            // Solo flips every 50 blocks and mute every 70, so the two drift against each other
            // and the run meets all four combinations.
            engine.strip (1).solo = (b / 50) % 2 == 1;
            engine.strip (0).mute = (b / 70) % 2 == 1;
            engine.strip (1).pan.value = (float) ((b % 20) - 10) / 10.0f;
            engine.strip (1).eqLpFreq.value = 500.0f + 50.0f * (float) (b % 30);
            engine.strip (1).drive.value = (b % 2) * 0.5f;
            kobu::StripCommand c;
            c.kind = kobu::StripCommand::NoteOn;
            // The result is ignored on purpose here: a full queue would only drop a note, and this
            // test is about allocation.
            engine.strip (2).commands.tryPush (c);
            c.pitch = (float) (b % 8);
            engine.strip (4).commands.tryPush (c);
            c.pitch = 0.0f;
            if (b % 3 == 0)
                h.block ({ 0, 1 });
            else
                h.block ({ 1 });
        }
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_GT (h.rms (h.outL, 0, device), 0.0) << "the strips sound";
    }
}
TEST_F (EngineTest, SynthStripsPlayLiveNotesWithoutAllocating)
{
    for (int i = 0; i < 24; ++i)
    {
        engine.strip (i).mode = kobu::ModeSynth;
        engine.strip (i).poly = i % 2 == 0;
    }
    auto note = [&] (int strip, uint8_t kind, float pitch) {
        kobu::StripCommand c;
        c.kind = kind;
        c.pitch = pitch;
        c.velocity = 0.8f;
        c.offset = 17;
        // A failed ASSERT returns from this lambda only, not from the test.
        ASSERT_TRUE (engine.strip (strip).commands.tryPush (c));
    };
    block();

    double heard = 0.0;
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 1000; ++b)
    {
        for (int i = 0; i < 24; ++i)
        {
            // Chords start every 40 blocks and are released 20 blocks later with the same pitches.
            // The last release comes at b = 980, so no note is held when the loop ends.
            if (b % 40 == 0)
                for (int k = 0; k < 3; ++k)
                    note (i, kobu::StripCommand::NoteOn, (float) (i + 4 * k - 24));
            if (b % 40 == 20)
                for (int k = 0; k < 3; ++k)
                    note (i, kobu::StripCommand::NoteOff, (float) (i + 4 * k - 24));
        }
        block();
        heard += rms (outL);
    }
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_GT (heard, 10.0) << "the strips sound";

    for (int b = 0; b < 20; ++b)
        block();
    EXPECT_LT (rms (outL), 1e-6) << "released notes end";
}

TEST_F (EngineTest, LeavingSynthModeFadesTheVoicesOut)
{
    auto& ps = engine.strip (3);
    ps.mode = kobu::ModeSynth;
    kobu::StripCommand c;
    c.kind = kobu::StripCommand::NoteOn;
    c.velocity = 1.0f;
    ASSERT_TRUE (ps.commands.tryPush (c));
    block();
    block();
    EXPECT_GT (rms (outL), 1e-3);
    ps.mode = kobu::ModeLoop;
    block();
    // One block of 512 frames holds the whole fade, so the strip is already silent by the flag at
    // its end.
    EXPECT_FALSE (ps.sounding.load()) << "the synth tail lasts 240 frames";
}
// --- poly voices ------------------------------------------------------------------

std::shared_ptr<const kobu::SampleData> polySample (const std::vector<float>& wave, int frames)
{
    // `frames` must not exceed the wave's length. The same data serves as left and right.
    std::vector<float> part (wave.begin(), wave.begin() + frames);
    return std::make_shared<const kobu::SampleData> ("poly", "/poly.wav", part, part, 48000.0f);
}

void holdKeys (kobu::PlayerState& ps, std::initializer_list<int> midi)
{
    // One bit per key, 64 keys to a word: key 36 is bit 36 of word 0, key 67 is bit 3 of word 1.
    // OR-ing keeps keys that are already held.
    for (const int m : midi)
        ps.heldNotes[m >> 6].fetch_or ((uint64_t) 1 << (m & 63));
}

TEST_F (EngineTest, APolyStripTurnedIntoAPlainOneEndsItsVoicesAndHandsBackTheirSamples)
{
    auto& ps = engine.strip (0);
    ps.mode = kobu::ModeOneShot;
    ps.poly = true;
    const auto sample = polySample (sine, 96000);
    ASSERT_TRUE (ps.sampleRing.push (sample));
    block();
    holdKeys (ps, { 36, 43 });
    block();
    block();
    auto& pool = engine.stripAudioOf (0).polyVoices;
    ASSERT_TRUE (pool.isActive());
    EXPECT_GT (rms (outL), 0.05) << "the held keys sound";
    const auto cleared = ps.heldNotesVersion.load();

    ps.poly = false;
    {
        kobu::test::ScopedAllocationCounter allocations;
        block();
        EXPECT_EQ (allocations.count(), 0u);
        EXPECT_EQ (allocations.freeCount(), 0u) << "nothing is freed on the audio thread";
    }
    EXPECT_FALSE (pool.isActive());
    EXPECT_EQ (ps.heldNotes[0].load() | ps.heldNotes[1].load(), 0u);
    // Clearing the keys raises the version once, not once per key, though two were held.
    EXPECT_EQ (ps.heldNotesVersion.load(), cleared + 1);
    int returned = 0;
    std::shared_ptr<const kobu::SampleData> back;
    // Compares pointers, so only references to this very sample count. Each of the two voices had
    // its own.
    while (ps.retiredSamples.pop (back))
        returned += back == sample;
    EXPECT_EQ (returned, 2) << "both voices' samples reach the return ring";
}

TEST_F (EngineTest, APolyStripSetsItsVoicesFromTheStripsTempoPitchAndSustainLoop)
{
    auto& ps = engine.strip (3);
    ps.mode = kobu::ModeLoop;
    ps.poly = true;
    ps.sampleBpm.value = 93.0f;
    ps.pitchSemitones.value = 2.0f;
    ps.detuneCents.value = 50.0f;
    ASSERT_TRUE (ps.sampleRing.push (polySample (sine, 96000)));
    transport.setTempo (124.0);
    // Harness::block() does not take the pending tempo, so the test does it before rendering.
    transport.takePendingTempo();
    block();
    holdKeys (ps, { 36 });
    block();
    auto& pool = engine.stripAudioOf (3).polyVoices;
    ASSERT_TRUE (pool.isActive());
    // The loop plays at the transport's tempo, raised by 2.5 semitones.
    EXPECT_NEAR (pool.baseRatio, std::exp2 (2.5 / 12.0) * 124.0 / 93.0, 1e-9);
    // Key 36 plays the sample at the base ratio with no shift of its own. Here that is 2^(2.5/12)
    // * 124/93, about 1.155 * 1.333 = 1.540.
    EXPECT_DOUBLE_EQ (pool.voices[0].rate, pool.baseRatio);
    EXPECT_TRUE (pool.voices[0].loop);

    // Another engine: the voices fade out as a tail over 240 frames, which a
    // 512-frame block holds whole.
    ps.mode = kobu::ModeSynth;
    block();
    EXPECT_GT (rms (outL, 0, 120), 1e-3) << "the voices fade as a tail";
    EXPECT_FALSE (pool.isActive()) << "over 240 frames";
    EXPECT_FALSE (pool.voices[0].held);
}

TEST_F (EngineTest, TwentyFourPolyStripsPlayHeldKeysAndChordsWithoutAllocating)
{
    transport.setTempo (120.0);
    const auto sample = polySample (sine, 30000);
    for (int i = 0; i < 24; ++i)
    {
        auto& ps = engine.strip (i);
        // The remainders by 3, 2 and 4 mix slice and one-shot strips with and without gate and
        // sustain loop.
        ps.mode = i % 3 == 2 ? kobu::ModeSlice : kobu::ModeOneShot;
        ps.poly = true;
        ps.gateOn = i % 2 == 0;
        ps.sustainLoop = i % 4 == 1;
        ASSERT_TRUE (ps.sampleRing.push (sample));
        auto slices = std::make_shared<kobu::SliceSet>();
        slices->positions = { 0.0f, 0.25f, 0.5f, 0.75f };
        ASSERT_TRUE (ps.sliceRing.push (std::move (slices)));
        auto part = std::make_shared<kobu::Pattern>();
        // Four chords of four notes, one per beat. Slice strips use the pitch as a slice number, 0
        // to 3; the others get 0, 3, 6 and 9.
        for (int beat = 0; beat < 4; ++beat)
            for (int k = 0; k < 4; ++k)
                part->notes.push_back ({ (double) beat, 0.5, ps.mode == kobu::ModeSlice ? k : 3 * k, 0.8f });
        part->lengthBeats = 4.0;
        ASSERT_TRUE (ps.partRing.push (std::move (part)));
        ps.launchRequest.store (1);
    }
    transport.setPlaying (true);
    auto run = [&] {
        transport.takePendingTempo();
        block();
        // Advances after rendering, so the next block starts where this one ended. At 120 bpm a
        // beat is 24000 frames, so 800 blocks play the four-beat part a little over four times.
        transport.advance (kBlock);
        for (int i = 0; i < 24; ++i)
        {
            std::shared_ptr<const kobu::SampleData> back;
            // Empties the return ring after every block so that it cannot fill up. The test's own
            // `sample` keeps the data alive meanwhile.
            while (engine.strip (i).retiredSamples.pop (back)) {}
        }
    };
    // Takes in the samples, slices and parts before the allocation count begins.
    run();

    double heard = 0.0;
    int sounding = 0;
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 800; ++b)
    {
        for (int i = 0; i < 24; ++i)
        {
            auto& ps = engine.strip (i);
            if (b % 50 == 0)
                holdKeys (ps, { 36 + i % 3, 40, 45, 52 });
            // All the held keys are below 64, so clearing word 0 releases every one of them.
            if (b % 50 == 30)
                ps.heldNotes[0].store (0);
        }
        run();
        heard += rms (outL);
        for (int i = 0; i < 24; ++i)
            sounding += engine.stripAudioOf (i).polyVoices.isActive();
    }
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_GT (heard, 10.0);
    // Of 24 * 800 strip-blocks, more than half must have an active pool.
    EXPECT_GT (sounding, 24 * 400) << "the pools play";
}

} // namespace
