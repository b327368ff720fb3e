/*
 * Drives a sample voice by hand, block by block, and compares its output and internal fields with
 * values worked out from frame positions and gain formulas. Samples, stretchers, stem sets and
 * commands go in through rings in the player state. A render call takes them, and what the voice
 * gives up comes back through return rings that the test empties. Most fixture tests run at
 * matching tempos, many on a pass-through stretcher, so a frame of output can be traced to a frame
 * of input. The later tests use the spectral stretcher, with a worker that runs only when the test
 * calls it, so the order of blocks and worker passes is exact.
 */
#include "kobu/SampleVoice.h"

#include "kobu/PhaseStretcher.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"

#include "AllocationCounter.h"
#include "PassThroughStretcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Several expected numbers depend on this size, such as the 17 blocks until a forced swap and the
// block 95744..96256 that holds a bar line. Changing it means working them out again.
constexpr int kBlock = 512;

// Both channels get the same data. With ramp, a frame's value is its own index, so an output value
// tells which frame was read. Floats hold these integers exactly at the lengths used here. Without
// ramp the sample is a constant 1, so the output shows the applied gain directly.
std::shared_ptr<const kobu::SampleData> makeSample (int frames, bool ramp)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = ramp ? (float) i : 1.0f;
    return std::make_shared<const kobu::SampleData> ("s", "s.wav", v, v, 48000.0f);
}

// One strip at 48 kHz and 120 BPM (24000 frames a beat) on the Pitch engine.
struct Voice : ::testing::Test
{
    // The sample tempo equals the transport tempo, so time runs one to one. A bar of four beats is
    // 96000 frames, which is the loop length wherever loopLengthBarsX100 is 100.
    Voice()
    {
        transport.prepare (48000.0);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        ps.pitchMode = true;
        ps.sampleBpm.value = 120.0f;
        voice.prepare (48000.0, kBlock);
    }

    // Hands over a sample and by default a pass-through stretcher, then renders one block so that
    // a silent voice has adopted them when this returns. Tests that pass false look at the voice's
    // bookkeeping or at a constant level, not at exact ramp frames.
    void give (std::shared_ptr<const kobu::SampleData> s, bool passThrough = true)
    {
        // A failed ASSERT leaves only this helper, not the calling test. The same holds for the
        // other helpers that assert.
        ASSERT_TRUE (ps.sampleRing.push (std::move (s)));
        if (passThrough)
        {
            ASSERT_TRUE (ps.stretcherRing.push (std::make_unique<kobu::test::PassThroughStretcher>()));
        }
        block();
    }

    // Only queues the command. It takes effect in the next rendered block, at the given frame
    // offset inside that block.
    void command (uint8_t kind, int offset = 0, float pitch = 0.0f, float velocity = 1.0f, float fraction = 0.0f)
    {
        kobu::StripCommand c;
        c.kind = kind;
        c.offset = offset;
        c.pitch = pitch;
        c.velocity = velocity;
        c.startFraction = fraction;
        c.fresh = 1;
        ASSERT_TRUE (ps.commands.tryPush (c));
    }

    // L and R hold only the latest block, so a test that needs a longer stretch must copy them
    // after each call. The frame count must not exceed kBlock, the size of both buffers.
    void block (int n = kBlock)
    {
        voice.render (ps, transport, L.data(), R.data(), n, true);
        // With the transport stopped the position stays where it is, though the voice is still
        // rendered and can sound.
        if (transport.isPlaying())
            transport.advance (n);
    }

    // The position is in frames: 84000 at 24000 frames a beat is beat 3.5.
    void play (int64_t at)
    {
        transport.setPlaying (true);
        transport.takePendingTempo();
        transport.setPosition (at);
    }

    // A voice of its own for table cases: adopts a DC sample of `frames` on a
    // pass-through stretcher and plays one block of a note from frame 0.
    void freshNote (kobu::PlayerState& p, kobu::SampleVoice& v, int frames)
    {
        v.prepare (48000.0, kBlock);
        ASSERT_TRUE (p.sampleRing.push (makeSample (frames, false)));
        ASSERT_TRUE (p.stretcherRing.push (std::make_unique<kobu::test::PassThroughStretcher>()));
        // This first render has no command queued, so it does nothing but adopt the sample and
        // stretcher. The note then starts in the second render, which leaves its frames 0 to 511
        // in L and R.
        v.render (p, transport, L.data(), R.data(), kBlock, true);
        kobu::StripCommand on;
        on.kind = kobu::StripCommand::NoteOn;
        on.velocity = 1.0f;
        on.fresh = 1;
        ASSERT_TRUE (p.commands.tryPush (on));
        v.render (p, transport, L.data(), R.data(), kBlock, true);
    }

    kobu::Transport transport;
    kobu::PlayerState ps;
    kobu::SampleVoice voice;
    std::vector<float> L = std::vector<float> (kBlock), R = std::vector<float> (kBlock);
};

TEST_F (Voice, ANoteOnKeepsTheOldSoundUpToItsOffsetThenCrossfadesUnderATail)
{
    ps.mode = kobu::ModeOneShot;
    give (makeSample (48000, false));
    command (kobu::StripCommand::NoteOn, 0, 0.0f, 1.0f);
    block();
    block();
    // The constant sample makes the old note 1.0 and the new one 0.5, so the two gains can be told
    // apart in the sum.
    command (kobu::StripCommand::NoteOn, 100, 0.0f, 0.5f);
    block();
    for (int k = 0; k < 100; ++k)
        ASSERT_NEAR (L[(size_t) k], 1.0f, 1e-6f) << k;
    for (int k = 0; k < kBlock - 100; ++k)
    {
        // The new note rises over 24 frames while the old one falls over 240, and the two are
        // added. At k = 12 this gives 0.5 * 0.5 + 0.95 = 1.2, so the sum may pass 1. From k = 240
        // only the new note's 0.5 is left.
        const float fadeIn = std::min (1.0f, (float) k / 24.0f);
        const float tail = k < 240 ? 1.0f - (float) k / 240.0f : 0.0f;
        ASSERT_NEAR (L[(size_t) (100 + k)], 0.5f * fadeIn + tail, 1e-5f) << k;
    }
}

TEST_F (Voice, AStartFractionOfOneStartsAtTheLastFrame)
{
    ps.mode = kobu::ModeOneShot;
    give (makeSample (1000, true));
    // A fraction of 1 taken literally would point at frame 1000, one past the end. The start is
    // held to frame 999, so exactly one frame is left to play.
    command (kobu::StripCommand::NoteOn, 0, 0.0f, 1.0f, 1.0f);
    block();
    EXPECT_FLOAT_EQ (L[0], 999.0f); // the one frame left, under a one-frame fade
    EXPECT_FLOAT_EQ (L[1], 0.0f);
    EXPECT_TRUE (voice.inputEnded);
    // The read position ends one past the last frame, the usual half-open end.
    EXPECT_EQ (voice.readPos, 1000);
    EXPECT_FALSE (voice.isSounding());
}

TEST_F (Voice, SlicePitchRoundsToASliceAndOutOfRangeNotesAreIgnored)
{
    ps.mode = kobu::ModeSlice;
    kobu::SliceSet set { { 0.0f, 0.25f, 0.5f, 0.75f } };
    // The voice keeps a plain pointer to the set, so the set has to live through every block
    // rendered with it.
    voice.slices = &set;
    give (makeSample (1000, true));

    // With four slices the valid pitches round to 0..3. A note below or above that neither sounds
    // nor changes the slice index from -1.
    for (float pitch : { -1.0f, 4.0f, 7.0f })
    {
        command (kobu::StripCommand::NoteOn, 0, pitch);
        block();
        EXPECT_FALSE (voice.isSounding()) << pitch;
        EXPECT_EQ (voice.sliceIndex, -1) << pitch;
    }

    // 2.4 rounds to slice 2, which on 1000 frames runs from 0.5 * 1000 = 500 up to the next
    // slice's start at 750.
    command (kobu::StripCommand::NoteOn, 0, 2.4f);
    block();
    EXPECT_EQ (voice.sliceIndex, 2);
    EXPECT_EQ (voice.sliceStart, 500);
    EXPECT_EQ (voice.regionEnd, 750);
    // 250 frames in the ring: the closing 240-frame fade begins at frame 10.
    EXPECT_NEAR (L[30], 530.0f * (220.0f / 240.0f), 1e-3f);
    // The first frame has the fade-in gain 0 / 24 and so counts as silent. The last, frame 749,
    // still has a gain of 1 / 240 and counts as heard.
    int heard = 0;
    for (float x : L)
        heard += x != 0.0f ? 1 : 0;
    EXPECT_EQ (heard, 249) << "frames 501..749; frame 500 is zero by its own value";

    command (kobu::StripCommand::NoteOn, 0, 3.0f);
    block();
    EXPECT_EQ (voice.regionEnd, 1000) << "the last slice runs to the region end";
}

TEST_F (Voice, AStartAnchoredInThePastStartsInPhase)
{
    ps.mode = kobu::ModeLoop;
    // One bar is 96000 frames, the same as the sample, so a position in the bar is also a frame
    // index in the sample.
    ps.loopLengthBarsX100 = 100;
    give (makeSample (96000, true));
    play (84000); // 3.5 beats after the anchor
    // Built by hand because command() has no argument for the anchor beat.
    kobu::StripCommand c;
    c.kind = kobu::StripCommand::Start;
    c.anchorBeat = 0.0;
    ASSERT_TRUE (ps.commands.tryPush (c));
    block();
    // The comparison starts at frame 24 because the fade-in scales the frames before it. After
    // that the output is the bare ramp, for example 84050 at k = 50.
    for (int k = 24; k < 100; ++k)
        ASSERT_FLOAT_EQ (L[(size_t) k], (float) (84000 + k)) << k;
}

TEST_F (Voice, ASwapThatFadesTheStripsPlayingLoopPlaysTheNewSampleInPhase)
{
    // The same sound handed again at the device's new rate, or another
    // sample loaded onto the playing strip: the strip still shows its loop
    // playing, so the loop plays on. A loop the strip stopped stays silent.
    struct Case { const char* what; uint8_t clipState; bool stopped; bool playsOn; };
    // Each case gets its own player and voice, while the transport is shared. It keeps running
    // from case to case, and play() sets it back to the same position.
    for (const auto c : { Case { "the strip's loop plays", 2, false, true },
                          Case { "the strip stopped, the voice let ring", 0, false, false },
                          Case { "stopped by its Stop", 2, true, false } })
    {
        SCOPED_TRACE (c.what);
        kobu::PlayerState p;
        p.pitchMode = true;
        p.sampleBpm.value = 120.0f;
        p.mode = kobu::ModeLoop;
        p.loopLengthBarsX100 = 100;
        kobu::SampleVoice v;
        v.prepare (48000.0, kBlock);
        const auto render = [&] {
            v.render (p, transport, L.data(), R.data(), kBlock, true);
            transport.advance (kBlock);
        };
        ASSERT_TRUE (p.sampleRing.push (makeSample (96000, true)));
        ASSERT_TRUE (p.stretcherRing.push (std::make_unique<kobu::test::PassThroughStretcher>()));
        render();
        // Set after the adopting block, because the render lambda advances the transport even when
        // it is stopped. The loop therefore starts at exactly 84000.
        play (84000);
        kobu::StripCommand start;
        start.kind = kobu::StripCommand::Start;
        ASSERT_TRUE (p.commands.tryPush (start));
        // The test writes the strip state itself, because the voice reads from it whether the loop
        // is still shown as playing.
        p.clipState = 2;
        render();
        ASSERT_FLOAT_EQ (L[100], (float) (84000 + 100));

        // Twice the frame index differs from the old ramp everywhere but at frame 0, so one output
        // value shows both which sample plays and where it is read.
        std::vector<float> doubled (96000);
        for (size_t i = 0; i < doubled.size(); ++i)
            doubled[i] = 2.0f * (float) i;
        const auto next = std::make_shared<const kobu::SampleData> ("s", "s.wav", doubled, doubled, 48000.0f);
        ASSERT_TRUE (p.sampleRing.push (next));
        if (c.stopped)
        {
            kobu::StripCommand stop;
            stop.kind = kobu::StripCommand::Stop;
            ASSERT_TRUE (p.commands.tryPush (stop));
        }
        p.clipState = c.clipState;
        int64_t at = 0;
        // A voice that still sounds delays the swap, so blocks are rendered until it happens. The
        // limit of 40 turns a swap that never comes into a failed assertion instead of an endless
        // loop.
        for (int k = 0; k < 40 && v.sample != next; ++k)
        {
            // Taken before the block, so when the loop ends it is the position of the first frame
            // of the block that adopted the sample, which is the block still in L.
            at = transport.getPosition();
            render();
        }
        ASSERT_EQ (v.sample, next);
        EXPECT_EQ (v.playing, c.playsOn);
        if (c.playsOn)
        {
            // In phase means the new sample is read where the transport stands in the bar. The
            // modulus is needed because adoption may come as late as 84512 + 39 * 512 = 104480,
            // past the loop's end at 96000.
            for (int k = 24; k < 100; ++k)
                ASSERT_FLOAT_EQ (L[(size_t) k], 2.0f * (float) ((at + k) % 96000)) << k;
        }
        else
        {
            // Silence is checked on the block after the adoption. The samples have no negative
            // values, so a maximum of 0 means the whole block is zero.
            render();
            EXPECT_EQ (*std::max_element (L.begin(), L.end()), 0.0f);
        }
    }
}

TEST_F (Voice, OnlyTheNewestOfQueuedSamplesIsAdoptedAfterTheForcedFade)
{
    ps.mode = kobu::ModeLoop;
    give (makeSample (48000, false), false);
    // Kept so the test can recognise this sample when the voice hands it back.
    const auto first = voice.sample;
    play (0);
    command (kobu::StripCommand::Start);
    block();
    auto a = makeSample (100, false), b = makeSample (100, false), c = makeSample (100, false);
    // All three are queued before the next block, so the voice meets them in a single pass.
    ASSERT_TRUE (ps.sampleRing.push (a) && ps.sampleRing.push (b) && ps.sampleRing.push (c));

    int blocks = 0;
    while (voice.sample != c && blocks < 40)
    {
        block();
        ++blocks;
        if (blocks == 1)
        {
            // Within one block the voice takes all three, keeps the newest as pending and returns
            // the two it replaced. The playing sample is not touched yet.
            EXPECT_EQ (voice.pendingSample, c);
            EXPECT_EQ (ps.retiredSamples.size(), 2);
        }
    }
    EXPECT_EQ (voice.sample, c);
    EXPECT_EQ (blocks, 17) << "16 blocks of waiting, the forced fade, then adoption";
    // The order shows when each one was let go: a and b as they were overtaken, the first sample
    // only once c replaced it.
    std::shared_ptr<const kobu::SampleData> back[3];
    for (auto& x : back)
        ASSERT_TRUE (ps.retiredSamples.pop (x));
    EXPECT_EQ (back[0], a);
    EXPECT_EQ (back[1], b);
    EXPECT_EQ (back[2], first);
}

TEST_F (Voice, AFullReturnRingParksTheSampleAndTakesNothingMore)
{
    give (makeSample (100, false), false);
    // With no free slot the voice cannot give anything back, and dropping a last reference itself
    // would free memory during a render.
    while (! ps.retiredSamples.full())
        ps.retiredSamples.push (makeSample (1, false));
    command (kobu::StripCommand::NoteOn);
    block(); // sounding: samples wait
    auto a = makeSample (100, false), b = makeSample (100, false), c = makeSample (100, false);
    // The samples are only 100 frames long. The voice has to be sounding still, or it would adopt
    // at once instead of holding a sample as pending.
    voice.startFadeOut (10000); // keep the voice sounding
    ASSERT_TRUE (ps.sampleRing.push (a) && ps.sampleRing.push (b) && ps.sampleRing.push (c));
    block();
    // Taking b overtakes a, which has nowhere to go and is parked. While something is parked the
    // voice takes no more, so c stays in the ring and nothing is lost.
    EXPECT_EQ (voice.retiringSample, a);
    EXPECT_EQ (voice.pendingSample, b);
    EXPECT_EQ (ps.sampleRing.size(), 1);
    // A voice with a parked sample must go on being rendered, since a later block is what hands
    // the sample over.
    EXPECT_TRUE (voice.needsRender (ps));
}

TEST_F (Voice, ALoopLengthChangeLandsAtTheNextBarUnderATail)
{
    ps.mode = kobu::ModeLoop;
    ps.loopLengthBarsX100 = 100;
    // 200000 frames cover the two bars (192000) of the longer setting, so the new loop does not
    // run past the sample's end.
    give (makeSample (200000, false), false);
    play (0);
    command (kobu::StripCommand::Start);
    block();
    // Stops at 59 * 512 = 30208, well inside the first bar, so the change is requested away from
    // any bar line.
    while (transport.getPosition() < 30000)
        block();
    ps.loopLengthBarsX100 = 200;
    // Bar 1 starts at 96000, inside the block 95744..96256.
    while (transport.getPosition() + kBlock <= 96000)
    {
        block();
        ASSERT_EQ (voice.latchedLoopLength, 100);
    }
    block();
    EXPECT_EQ (voice.latchedLoopLength, 200);
    // The jump to the new loop position is covered by 240 frames of the old sound fading out.
    EXPECT_EQ (voice.tailSize, 240);
    EXPECT_TRUE (voice.playing);
}

TEST_F (Voice, ALoopLengthChangeWhileStoppedLandsAtOnce)
{
    ps.mode = kobu::ModeLoop;
    ps.loopLengthBarsX100 = 100;
    give (makeSample (200000, false), false);
    // The transport is never started in this test, so there is no bar line ahead to wait for and
    // the next block takes the new length without a tail.
    command (kobu::StripCommand::Start);
    block();
    ps.loopLengthBarsX100 = 200;
    block();
    EXPECT_EQ (voice.latchedLoopLength, 200);
    EXPECT_EQ (voice.tailSize, 0);
}

TEST_F (Voice, TheFadeInIsCappedAtHalfTheSlice)
{
    struct Case
    {
        int frames, fade;
    };
    // 10 ms is 480 frames at 48 kHz. Half of 600 is 300, which caps the fade, while half of 2000
    // is 1000 and leaves it at 480.
    for (const Case c : { Case { 600, 300 }, Case { 2000, 480 } })
    {
        kobu::PlayerState p;
        p.pitchMode = true;
        p.mode = kobu::ModeSlice;
        p.fadeInMs.value = 10.0f;
        kobu::SampleVoice v;
        // A single slice from 0 spans the whole sample, so the sample's length is the slice's
        // length.
        kobu::SliceSet set { { 0.0f } };
        v.slices = &set;
        freshNote (p, v, c.frames);
        // At most 500 frames are checked, which fits the one block in L. For the 600-frame slice
        // the check ends at 320, before the closing fade starts at 600 - 240 = 360.
        for (int k = 0; k < c.fade + 20; ++k)
        {
            // Two fades multiply: the voice's own 24-frame ramp and the user's fade-in, whose gain
            // is the square of its progress. At k = 150 of 300 that gives 1 * 0.5 * 0.5 = 0.25.
            const float voiceFade = std::min (1.0f, (float) k / 24.0f);
            const float x = std::min (1.0f, (float) k / (float) c.fade);
            ASSERT_NEAR (L[(size_t) k], voiceFade * x * x, 1e-5f) << c.frames << " frame " << k;
        }
    }
}

TEST_F (Voice, ALoopEndPastTheSampleFadesWithARaisedCosineThenSilence)
{
    ps.mode = kobu::ModeLoop;
    ps.loopLengthBarsX100 = 100; // 96000 frames; the sample stops 10 ms short
    constexpr int kFrames = 96000 - 480;
    give (makeSample (kFrames, false));
    // The fade is placed to finish at the sample's end, frame 95520, and not at the loop's end,
    // because the last 480 frames of the loop have no material.
    EXPECT_EQ (voice.loopFadePoint, kFrames);
    EXPECT_EQ (voice.loopFadeLength, 240);
    // 480 frames before the sample runs out. The three blocks then reach position 96576 and so
    // take in the whole fade, the silence and the start of the next pass.
    play (95040);
    command (kobu::StripCommand::Start);
    std::vector<float> out;
    for (int b = 0; b < 3; ++b)
    {
        block();
        out.insert (out.end(), L.begin(), L.end());
    }
    for (int p = 95040 + 24; p < 96000; ++p)
    {
        // Frames left in the sample. At position 95400 there are 120 left, halfway through the
        // 240-frame fade, and the raised cosine gives 0.5.
        const int k = kFrames - p;
        float want = 1.0f;
        if (p >= kFrames)
            want = 0.0f;
        else if (k < 240)
            want = (float) (0.5 - 0.5 * std::cos (3.14159265358979323846 * k / 240.0));
        ASSERT_NEAR (out[(size_t) (p - 95040)], want, 1e-5f) << p;
    }
    // Index 960 is position 95040 + 960 = 96000. The gain is already 1 on that frame, so the wrap
    // brings no new fade-in.
    EXPECT_FLOAT_EQ (out[960], 1.0f) << "the next pass begins at the loop start";
}

TEST_F (Voice, AOneShotEndsOnAFadeThatReachesSilenceWithTheMaterial)
{
    // The last input chunk holds 200 frames (the fade takes exactly those) or
    // 1000 (the fade starts 240 frames before the ring runs out).
    struct Case
    {
        int last, fade;
    };
    // 4096 frames go before the last chunk. With 200 left the closing fade is shortened to 200,
    // with 1000 it has its full 240.
    for (const Case c : { Case { 200, 200 }, Case { 1000, 240 } })
    {
        kobu::PlayerState p;
        p.pitchMode = true;
        p.mode = kobu::ModeOneShot;
        kobu::SampleVoice v;
        const int frames = 4096 + c.last;
        freshNote (p, v, frames);
        // Starts with the block freshNote left in L. Eleven more make 12 * 512 = 6144 frames,
        // beyond the longer sample's 5096, so the end and the silence after it are both inside.
        std::vector<float> out (L);
        for (int b = 1; b < 12; ++b)
        {
            v.render (p, transport, L.data(), R.data(), kBlock, true);
            out.insert (out.end(), L.begin(), L.end());
        }
        int last = 0;
        for (int i = 0; i < (int) out.size(); ++i)
            if (out[(size_t) i] != 0.0f)
                last = i;
        ASSERT_EQ (last, frames - 1) << c.last;
        // Counts back from the last audible frame, whose gain is 1 / fade. Zero would fall on the
        // frame after the material, so no frame is cut or wasted.
        for (int k = 0; k < c.fade; ++k)
            ASSERT_NEAR (out[(size_t) (last - k)], (float) (k + 1) / (float) c.fade, 1e-5f) << c.last << " " << k;
        EXPECT_NEAR (out[(size_t) (last - c.fade)], 1.0f, 1e-6f) << c.last;
        EXPECT_FALSE (v.isSounding()) << c.last;
    }
}

TEST (StemGains, SelectionsGiveTheirMixingGains)
{
    struct Case
    {
        int mask;
        float mix, drums, bass, vocals;
    };
    // Bits 1, 2 and 4 pick drums, bass and vocals, and 8 is whatever the stems leave over. That
    // rest has no buffer of its own, so it is made by subtraction: 9 is the mix minus bass and
    // vocals. Without bit 8 the mix is off and the chosen stems are added, as in 5. Nothing
    // selected and everything selected both mean the plain mix.
    for (const Case c : { Case { 0, 1, 0, 0, 0 }, Case { 15, 1, 0, 0, 0 }, Case { 8, 1, -1, -1, -1 },
                          Case { 9, 1, 0, -1, -1 }, Case { 5, 0, 1, 0, 1 } })
    {
        const auto g = kobu::stems::stemGains (c.mask);
        EXPECT_EQ (g.mix, c.mix) << c.mask;
        EXPECT_EQ (g.drums, c.drums) << c.mask;
        EXPECT_EQ (g.bass, c.bass) << c.mask;
        EXPECT_EQ (g.vocals, c.vocals) << c.mask;
    }
}

TEST (StemGains, AFadeRunsItsLengthWhileASnapLandsAtOnce)
{
    kobu::StemGainFade f;
    f.snap (0);
    EXPECT_TRUE (f.isFullMix());
    f.retarget (1, 240);
    // Retargeting alone changes nothing audible. The gains move only with each advance(), one call
    // per frame.
    EXPECT_FLOAT_EQ (f.current().mix, 1.0f);
    for (int i = 0; i < 120; ++i)
        f.advance();
    // Halfway through, the gain leaving and the gain arriving are both 0.5, so the two sum to 1.
    EXPECT_NEAR (f.current().mix, 0.5f, 1e-6f);
    EXPECT_NEAR (f.current().drums, 0.5f, 1e-6f);
    for (int i = 0; i < 120; ++i)
        f.advance();
    EXPECT_FLOAT_EQ (f.current().mix, 0.0f);
    EXPECT_FLOAT_EQ (f.current().drums, 1.0f);
    f.snap (2);
    EXPECT_FLOAT_EQ (f.current().bass, 1.0f);
    EXPECT_FALSE (f.isFullMix());
}

TEST_F (Voice, WithoutAStemSetTheWholeSamplePlays)
{
    ps.mode = kobu::ModeLoop;
    // Drums are asked for but no stem set was ever delivered. The reported play state is what is
    // in effect, the full mix, and not what was requested.
    ps.stemMask = 1;
    give (makeSample (48000, false));
    command (kobu::StripCommand::Start);
    block();
    block();
    EXPECT_TRUE (voice.stemFade.isFullMix());
    EXPECT_EQ (ps.stemPlayState.load(), 0);
    EXPECT_FLOAT_EQ (L[100], 1.0f);
}

// A LOOP strip over a DC sample of two stem chunks (280800 frames each at
// 48 kHz) whose region lies in the second; the test stands in for the worker.
struct StemVoice : Voice
{
    // The first chunk covers frames 0..280799 and the second the rest, so a region starting at 0.7
    // * 480000 = 336000 needs the second chunk alone.
    static constexpr int kFrames = 480000;

    StemVoice()
    {
        ps.mode = kobu::ModeLoop;
        ps.loopLengthBarsX100 = 0;
        ps.markerL.value = 0.7f; // region 336000 .. 480000
        sample = makeSample (kFrames, false);
        // Against a mix of 1 the levels show in the output which gains are applied. They are exact
        // in binary, which suits the tight tolerance used below.
        set = stemsOf (sample, 0.25f, 0.5f, 0.125f);
    }

    static std::shared_ptr<kobu::stems::StemSet> stemsOf (std::shared_ptr<const kobu::SampleData> s, float drums,
                                                          float bass, float vocals)
    {
        auto made = std::make_shared<kobu::stems::StemSet> (std::move (s), true);
        // The order is the index order of the stem buffers. No chunk is marked ready here, so each
        // test decides when the voice may read them.
        const float level[3] = { drums, bass, vocals };
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 2; ++c)
                std::fill (made->stems[j][c].get(), made->stems[j][c].get() + made->frames, level[j]);
        return made;
    }

    // Blocks until the output has settled on `level` (the ring drains first).
    bool settlesOn (float level, int maxBlocks = 80)
    {
        for (int b = 0; b < maxBlocks; ++b)
        {
            block();
            // The first and last frame of the left channel and the middle of the right must all
            // match, so a block with a fade still running in it does not pass.
            if (std::abs (L[0] - level) < 1e-6f && std::abs (L[kBlock - 1] - level) < 1e-6f
                && std::abs (R[kBlock / 2] - level) < 1e-6f)
                return true;
        }
        return false;
    }

    std::shared_ptr<const kobu::SampleData> sample;
    std::shared_ptr<kobu::stems::StemSet> set;
};

TEST_F (StemVoice, PlaysTheWholeSampleUntilTheChunksUnderItsRegionAreReadyThenTheStem)
{
    ps.stemMask = 1;
    give (sample);
    ASSERT_TRUE (ps.stemRing.push (set));
    command (kobu::StripCommand::Start);
    block();
    EXPECT_EQ (voice.stemSet, set);

    set->markChunkReady (0);
    EXPECT_TRUE (settlesOn (1.0f)) << "chunk 1 under the region is not ready";
    EXPECT_EQ (ps.stemPlayState.load(), 0) << "the whole mix is in effect";
    EXPECT_TRUE (voice.stemFade.isFullMix());
    // The voice publishes its read position in the set, which lets a worker prepare the chunk
    // being played first. The second hint stays at its unset value of -1.
    EXPECT_GE (set->hints[0].load(), 336000) << "the worker learns where the voice reads";
    EXPECT_EQ (set->hints[1].load(), -1);

    set->markChunkReady (1);
    EXPECT_TRUE (settlesOn (0.25f)) << "drums alone";
    EXPECT_EQ (ps.stemPlayState.load(), 1);

    ps.stemMask = 8; // music: the mix minus the three stems
    EXPECT_TRUE (settlesOn (1.0f - 0.25f - 0.5f - 0.125f));
    EXPECT_EQ (ps.stemPlayState.load(), 8);
}

TEST_F (StemVoice, ASelectionChangeCrossfadesOver240Frames)
{
    set->markChunkReady (0);
    set->markChunkReady (1);
    ps.stemMask = 1;
    give (sample);
    ASSERT_TRUE (ps.stemRing.push (set));
    command (kobu::StripCommand::Start);
    block();
    ASSERT_TRUE (settlesOn (0.25f)) << "a silent voice takes the selection at once";

    ps.stemMask = 2;
    std::vector<float> out;
    // The new mix is not heard at once, because frames mixed with the old gains are still waiting
    // in the ring. 60 blocks leave room for that delay and the whole fade.
    for (int b = 0; b < 60; ++b)
    {
        block();
        out.insert (out.end(), L.begin(), L.end());
    }
    EXPECT_EQ (ps.stemPlayState.load(), 2);
    // Finds the first changed frame instead of assuming a delay. Step 1 of the fade lies about
    // 1.07e-5 above 0.25, well over the 1e-6 tolerance, so it is not missed.
    std::size_t first = 0;
    while (first < out.size() && std::abs (out[first] - 0.25f) < 1e-6f)
        ++first;
    ASSERT_LT (first + 240, out.size());
    const auto fadeAt = [&] (int k) { // step k of the raised cosine
        return 0.25f + 0.25f * (float) (0.5 - 0.5 * std::cos (3.14159265358979323846 * k / 240.0));
    };
    // Step 0 equals the old level and cannot be seen, so the first changed frame is step 1 and
    // index first + k is step k + 1. Step 120 is the midpoint, 0.375.
    EXPECT_NEAR (out[first], fadeAt (1), 1e-5f);
    EXPECT_NEAR (out[first + 119], fadeAt (120), 1e-5f);
    // Step 239 must still be just under the target, which shows the fade does not end early. Step
    // 240 then reaches it.
    EXPECT_LT (out[first + 238], 0.5f - 1e-7f);
    EXPECT_NEAR (out[first + 239], 0.5f, 1e-6f);
    EXPECT_NEAR (out[first + 400], 0.5f, 1e-6f);
}

TEST_F (StemVoice, AFailedSetOrASetOfAnotherSampleNeverPlaysItsStems)
{
    set->markChunkReady (0);
    set->markChunkReady (1);
    // The chunks are marked ready as well, so the failed flag alone has to keep these stems from
    // being played.
    set->failed = true;
    ps.stemMask = 1;
    give (sample);
    // Its stems are silent, so using them by mistake would take the output away from 1.
    auto stranger = stemsOf (makeSample (1000, false), 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE (ps.stemRing.push (stranger));
    ASSERT_TRUE (ps.stemRing.push (set));
    command (kobu::StripCommand::Start);
    EXPECT_TRUE (settlesOn (1.0f));
    std::shared_ptr<const kobu::stems::StemSet> back;
    ASSERT_TRUE (ps.retiredStems.pop (back));
    EXPECT_EQ (back, stranger) << "a set for another sample goes straight back";
    EXPECT_EQ (voice.stemSet, set);
}

TEST_F (StemVoice, ASetForTheNextSampleWaitsWithItAndTakesOverOnAdoption)
{
    set->markChunkReady (0);
    set->markChunkReady (1);
    ps.stemMask = 1;
    give (sample);
    ASSERT_TRUE (ps.stemRing.push (set));
    command (kobu::StripCommand::Start);
    ASSERT_TRUE (settlesOn (0.25f));

    // The new sample has the same names, length and contents as the playing one. Only the object
    // itself tells which sample a set belongs to.
    auto next = makeSample (kFrames, false);
    auto nextSet = stemsOf (next, 0.75f, 0.0f, 0.0f);
    nextSet->markChunkReady (0);
    nextSet->markChunkReady (1);
    ASSERT_TRUE (ps.sampleRing.push (next));
    ASSERT_TRUE (ps.stemRing.push (nextSet));
    block();
    EXPECT_EQ (voice.pendingSample, next) << "the voice still sounds";
    EXPECT_EQ (voice.pendingStemSet, nextSet);
    EXPECT_EQ (voice.stemSet, set);

    // Stopping lets the old sound end, so the waiting sample and its set can be adopted together.
    command (kobu::StripCommand::Stop);
    for (int k = 0; k < 40 && voice.sample != next; ++k)
        block();
    ASSERT_EQ (voice.sample, next);
    EXPECT_EQ (voice.stemSet, nextSet);
    // The set moves from pending to current along with its sample. If it stayed behind, the new
    // sample would have no stems or those of the old one.
    EXPECT_EQ (voice.pendingStemSet, nullptr);
    std::shared_ptr<const kobu::stems::StemSet> back;
    ASSERT_TRUE (ps.retiredStems.pop (back));
    EXPECT_EQ (back, set) << "the old sample's set left with it";
    command (kobu::StripCommand::Start);
    EXPECT_TRUE (settlesOn (0.75f));
}

TEST_F (StemVoice, AFullReturnRingParksOneSetAndTakesNoMore)
{
    give (sample);
    while (! ps.retiredStems.full())
        ps.retiredStems.push (stemsOf (makeSample (1, false), 0.0f, 0.0f, 0.0f));
    // Neither set belongs to the playing sample, so the voice wants to return both at once and
    // finds no free slot.
    auto strangers = { stemsOf (makeSample (10, false), 0.0f, 0.0f, 0.0f),
                       stemsOf (makeSample (10, false), 0.0f, 0.0f, 0.0f) };
    for (const auto& s : strangers)
        ASSERT_TRUE (ps.stemRing.push (s));
    block();
    EXPECT_EQ (voice.retiringStemSet, *strangers.begin());
    EXPECT_EQ (ps.stemRing.size(), 1) << "nothing more is taken while one is parked";
    EXPECT_TRUE (voice.needsRender (ps));

    std::shared_ptr<const kobu::stems::StemSet> back;
    // Emptying the ring makes room. The next block hands over the parked set first, then takes the
    // second one and returns it too, which gives the two counted below.
    while (ps.retiredStems.pop (back)) {}
    block();
    EXPECT_EQ (voice.retiringStemSet, nullptr);
    EXPECT_TRUE (ps.stemRing.empty());
    EXPECT_EQ (ps.retiredStems.size(), 2);
}

TEST_F (StemVoice, SetsArriveAndLeaveWithoutAllocatingOrFreeing)
{
    ps.stemMask = 5;
    give (sample);
    command (kobu::StripCommand::Start);
    auto other = makeSample (2000, false);
    // Holding a reference here means that neither the voice nor the pops below can be the last
    // owner of a set.
    std::vector<std::shared_ptr<kobu::stems::StemSet>> made; // every set outlives the audio thread's use
    std::size_t returned = 0;
    for (int round = 0; round < 6; ++round)
    {
        // Rounds 2 and 5 bring a set for another sample. The rest replace the set in play, so both
        // ways of returning one are run.
        made.push_back (stemsOf (round % 3 == 2 ? other : sample, 0.1f * (float) round, 0.2f, 0.3f));
        made.back()->markChunkReady (0);
        made.back()->markChunkReady (1);
        ASSERT_TRUE (ps.stemRing.push (made.back()));
        // Alternating the selection makes gain fades run in the counted blocks too.
        ps.stemMask = round % 2 == 0 ? 5 : 9;
        {
            // Only the rendering is counted. Building the sets and popping the returned ones
            // allocate or free and stay outside this scope.
            kobu::test::ScopedAllocationCounter allocations;
            for (int k = 0; k < 20; ++k)
                block();
            EXPECT_EQ (allocations.count(), 0u) << round;
        }
        std::shared_ptr<const kobu::stems::StemSet> back;
        while (ps.retiredStems.pop (back))
            ++returned;
        back = nullptr;
    }
    // Rounds 0, 1 and 3 were replaced and rounds 2 and 5 never fitted, so five of six come back.
    // The set of round 4 is still playing.
    EXPECT_EQ (returned, made.size() - 1) << "all but the one in play came back";
    EXPECT_EQ (voice.stemSet, made[4]) << "the newest set of the playing sample";
}

TEST_F (Voice, PlayingSwitchingSamplesAndNotesDoNotAllocate)
{
    ps.mode = kobu::ModeLoop;
    ps.loopLengthBarsX100 = 100;
    kobu::SliceSet set { { 0.0f, 0.5f } };
    auto a = makeSample (30000, false), b = makeSample (50000, true);
    give (a, false);
    play (0);
    std::shared_ptr<const kobu::SampleData> back;
    for (int round = 0; round < 6; ++round)
    {
        // Six rounds pair each of the three mode values with both loop lengths, since one follows
        // round % 3 and the other round % 2.
        ps.mode = round % 3;
        // The slice set is attached only in slice mode and lives for the whole test, as the voice
        // refers to it by pointer.
        voice.slices = ps.mode == kobu::ModeSlice ? &set : nullptr;
        ps.loopLengthBarsX100 = round % 2 == 0 ? 100 : 50;
        ps.sustainLoop = round == 4;
        command (kobu::StripCommand::Start);
        command (kobu::StripCommand::NoteOn, 200, (float) (round % 2), 0.8f, 0.25f);
        command (kobu::StripCommand::NoteOff, 400, (float) (round % 2));
        ps.sampleRing.push (round % 2 == 0 ? b : a);
        {
            kobu::test::ScopedAllocationCounter allocations;
            for (int k = 0; k < 40; ++k)
                block();
            EXPECT_EQ (allocations.count(), 0u) << round;
        }
        while (ps.retiredSamples.pop (back)) {}
        // The last popped reference is dropped here, outside the counted scope.
        back = nullptr;
    }
    EXPECT_EQ (voice.underruns, 0);
}
} // namespace

namespace
{
// A bar of 100 BPM material, tonal with a hit on every beat.
std::vector<float> barOf (double hz)
{
    // Four beats of 28800 frames, as 60 / 100 * 48000 = 28800. The hit is an 80 Hz burst that has
    // died away long before the next beat.
    std::vector<float> v (115200);
    for (size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        v[i] = (float) (0.25 * std::sin (2 * M_PI * hz * t)
                        + 0.3 * std::exp (-(double) (i % 28800) / 2000.0) * std::sin (2 * M_PI * 80.0 * t));
    }
    return v;
}

int channelsOf (const kobu::IStretcher* s)
{
    // A null pointer or a stretcher of another type gives 0, so a result of 1 or 2 also proves
    // that the stretcher is a spectral one.
    const auto* spectral = dynamic_cast<const kobu::SpectralStretcher*> (s);
    return spectral != nullptr ? spectral->channelCount() : 0;
}

// A LOOP strip on the spectral stretcher at 120 BPM, its spares built by a
// stretcher worker that the test drives, every output frame kept.
struct SpectralStrip
{
    // 100 BPM material against a 120 BPM transport makes the stretcher do real work: a bar of
    // 115200 frames has to fit into 96000.
    SpectralStrip()
    {
        transport.prepare (48000.0);
        transport.setTempo (120.0);
        transport.takePendingTempo();
        transport.setPlaying (true);
        ps.id = 4;
        ps.mode = kobu::ModeLoop;
        ps.sampleBpm.value = 100.0f;
        ps.sampleBpm.snap();
        ps.loopLengthBarsX100 = 100;
        ps.preRenderAllowed = false;
        worker.registerPlayer (&ps);
        voice.prepare (48000.0, kBlock);
        // Room for 1000 blocks. Growing past that would allocate inside block(), and the
        // allocation counters would charge it to the voice.
        outL.reserve (1000 * kBlock); // kept without allocating while blocks are counted
        outR.reserve (1000 * kBlock);
    }

    void block()
    {
        transport.takePendingTempo();
        voice.render (ps, transport, L.data(), R.data(), kBlock, true);
        transport.advance (kBlock);
        outL.insert (outL.end(), L.begin(), L.end());
        outR.insert (outR.end(), R.begin(), R.end());
    }

    void blocks (int n)
    {
        for (int i = 0; i < n; ++i)
            block();
    }

    void send (uint8_t kind)
    {
        kobu::StripCommand c;
        c.kind = kind;
        // Anchoring at the current beat makes a Start play from the loop's beginning now, not from
        // a phase left by an earlier beat.
        c.anchorBeat = transport.beatAt (transport.getPosition());
        EXPECT_TRUE (ps.commands.tryPush (c));
    }

    // Stops the strip, gives it s and plays blocks until the voice took it.
    bool swapTo (std::shared_ptr<const kobu::SampleData> s)
    {
        // The Stop is queued ahead of the sample so the old sound ends and the swap is not held
        // up. On success the last block rendered is the one that took the sample.
        send (kobu::StripCommand::Stop);
        EXPECT_TRUE (ps.sampleRing.push (s));
        for (int i = 0; i < 40 && voice.sample != s; ++i)
            block();
        return voice.sample == s;
    }

    kobu::Transport transport;
    kobu::PlayerState ps;
    // Declared after ps, so it is destroyed first and never outlives the player registered with
    // it. It builds only when provisionRound() is called.
    kobu::StretchWorker worker { 48000 };
    kobu::SampleVoice voice;
    std::vector<float> L = std::vector<float> (kBlock), R = std::vector<float> (kBlock);
    std::vector<float> outL, outR;
};
} // namespace

// A mono sample is stretched as one channel, and what it plays is the
// two-channel stretch of the same frames, bit for bit.
TEST (MonoVoice, AMonoSampleStretchesAsOneChannelAndPlaysTheTwoChannelFrames)
{
    const auto bar = barOf (196.0);
    const auto mono = std::make_shared<const kobu::SampleData> ("m", "m.wav", bar, bar, 48000.0f);
    ASSERT_TRUE (mono->mono);
    // Left non-const so that the flag can be changed. The data is identical to the mono sample's,
    // which leaves the number of stretched channels as the only difference.
    auto same = std::make_shared<kobu::SampleData> ("m", "m.wav", bar, bar, 48000.0f);
    same->mono = false; // the same frames, stretched as two channels

    SpectralStrip one, two;
    for (auto* strip : { &one, &two })
    {
        ASSERT_TRUE (strip->ps.sampleRing.push (strip == &one ? mono : std::shared_ptr<const kobu::SampleData> (same)));
        // The spares the adopted sample asks for (a mono one's stereo twin
        // first, then its own), and one for the start.
        for (int round = 0; round < 3; ++round)
        {
            // The block comes first because it publishes what the voice needs. The worker then
            // builds it, and the next block can pick it up.
            strip->block();
            strip->worker.provisionRound();
        }
        strip->send (kobu::StripCommand::Start);
        // 400 blocks are 204800 frames, a little over two bars, so the comparison also takes in
        // two loop wraps.
        strip->blocks (400);
    }
    EXPECT_EQ (one.ps.stretchChannels.load(), 1) << "the worker is told what to build";
    EXPECT_EQ (channelsOf (one.voice.active), 1);
    EXPECT_EQ (channelsOf (two.voice.active), 2);
    ASSERT_EQ (one.outL.size(), two.outL.size());
    int64_t differing = 0, heard = 0;
    for (size_t i = 0; i < one.outL.size(); ++i)
    {
        // Compares the bytes and not the values, so even a zero of the other sign counts as a
        // difference.
        differing += std::memcmp (&one.outL[i], &two.outL[i], sizeof (float)) != 0
                             || std::memcmp (&one.outR[i], &two.outR[i], sizeof (float)) != 0
                         ? 1
                         : 0;
        heard += std::fabs (one.outL[i]) > 1e-3f ? 1 : 0;
    }
    EXPECT_EQ (differing, 0);
    EXPECT_GT (heard, (int64_t) one.outL.size() / 2) << "the comparison is of sound, not of silence";
}

// Between mono and stereo samples: a stereo stretcher keeps playing a mono
// sample while it sounds (the same frames), the one-channel stretcher comes
// in while the strip is silent, and the change back to a stereo sample finds
// its stereo stretcher resting in the voice, without waiting for the worker
// or allocating.
TEST (MonoVoice, ChangesBetweenMonoAndStereoSamplesNeverCutASoundOrWait)
{
    const auto a = barOf (196.0), b = barOf (247.0);
    // The tones differ, 196 Hz on the left and 247 Hz on the right, so left minus right shows
    // later whether both channels are really played.
    const auto stereo = std::make_shared<const kobu::SampleData> ("s", "s.wav", a, b, 48000.0f);
    const auto mono = std::make_shared<const kobu::SampleData> ("m", "m.wav", a, a, 48000.0f);
    SpectralStrip strip;
    ASSERT_TRUE (strip.ps.sampleRing.push (stereo));
    strip.block();
    strip.worker.provisionRound();
    strip.block();
    strip.send (kobu::StripCommand::Start);
    strip.blocks (20);
    ASSERT_EQ (channelsOf (strip.voice.active), 2);

    // The mono sample starts before any one-channel spare exists.
    ASSERT_TRUE (strip.swapTo (mono));
    strip.send (kobu::StripCommand::Start);
    strip.blocks (10);
    // The pointer is kept because the channel count alone would not reveal a change to another
    // two-channel stretcher.
    const kobu::IStretcher* playing = strip.voice.active;
    EXPECT_EQ (channelsOf (playing), 2) << "a stereo stretcher plays the mono sample meanwhile";
    strip.worker.provisionRound(); // the one-channel spare arrives while the loop sounds
    const size_t from = strip.outL.size();
    strip.blocks (20);
    EXPECT_EQ (strip.voice.active, playing) << "never changed mid-sound";
    float peak = 0.0f;
    for (size_t i = from; i < strip.outL.size(); ++i)
        peak = std::max (peak, std::fabs (strip.outL[i]));
    EXPECT_GT (peak, 0.1f);

    // Silent: the one-channel stretcher comes in, the stereo one rests.
    strip.send (kobu::StripCommand::Stop);
    // The exchange waits for silence, so blocks are rendered until the sound has ended, and one
    // more gives the voice a silent block to make it in.
    for (int i = 0; i < 40 && strip.voice.isSounding(); ++i)
        strip.block();
    strip.block();
    EXPECT_EQ (channelsOf (strip.voice.active), 1);
    EXPECT_EQ (channelsOf (strip.voice.restingStretcher.get()), 2);

    // Back to stereo with no pass of the worker: the resting stretcher serves.
    size_t allocations = 0;
    strip.send (kobu::StripCommand::Stop);
    // Queued outside the counter, so only what the voice does while taking the sample is counted.
    ASSERT_TRUE (strip.ps.sampleRing.push (stereo));
    for (int i = 0; i < 40 && strip.voice.sample != stereo; ++i)
    {
        kobu::test::ScopedAllocationCounter counter;
        strip.block();
        // Frees count as well as allocations, since releasing the replaced stretcher during a
        // render would also be a cost on the audio thread.
        allocations += counter.count() + counter.freeCount();
    }
    ASSERT_EQ (strip.voice.sample, stereo);
    EXPECT_EQ (channelsOf (strip.voice.active), 2);
    // The two stretchers trade places: the one-channel one now rests and is ready for the next
    // mono sample.
    EXPECT_EQ (channelsOf (strip.voice.restingStretcher.get()), 1);
    strip.send (kobu::StripCommand::Start);
    const size_t started = strip.outL.size();
    {
        kobu::test::ScopedAllocationCounter counter;
        strip.blocks (20);
        allocations += counter.count() + counter.freeCount();
    }
    EXPECT_EQ (allocations, 0u);
    // A mono fold would make both outputs equal and this difference 0. With two tones of amplitude
    // 0.25 the difference soon goes well above 0.05.
    double apart = 0.0;
    for (size_t i = started; i < strip.outL.size(); ++i)
        apart = std::max (apart, (double) std::fabs (strip.outL[i] - strip.outR[i]));
    EXPECT_GT (apart, 0.05) << "both channels of the stereo sample are heard";
}

// A strip whose first sample is mono plays it on a stereo stretcher until the
// mono one comes, which the worker builds only after: the voice keeps the
// stereo one resting, and a stereo sample that comes next plays both its
// channels from its start without waiting for another pass of the worker.
TEST (MonoVoice, AStereoSampleAfterAFirstMonoOnePlaysStereoWithoutWaitingForTheWorker)
{
    const auto a = barOf (196.0), b = barOf (247.0);
    const auto mono = std::make_shared<const kobu::SampleData> ("m", "m.wav", a, a, 48000.0f);
    const auto stereo = std::make_shared<const kobu::SampleData> ("s", "s.wav", a, b, 48000.0f);
    SpectralStrip strip;
    ASSERT_TRUE (strip.ps.sampleRing.push (mono));
    // Each round lets the voice ask once and the worker build once, so two stretchers need two
    // rounds. The block after the loop takes the second one.
    for (int round = 0; round < 2; ++round) // the stereo twin, then the mono stretcher
    {
        strip.block();
        strip.worker.provisionRound();
    }
    strip.block();
    strip.send (kobu::StripCommand::Start);
    strip.blocks (20);
    ASSERT_EQ (channelsOf (strip.voice.active), 1) << "the strip's first spectral stretcher is mono";

    // No pass of the worker from here on.
    ASSERT_TRUE (strip.swapTo (stereo));
    strip.send (kobu::StripCommand::Start);
    const size_t started = strip.outL.size();
    size_t allocations = 0;
    {
        kobu::test::ScopedAllocationCounter counter;
        // The recording buffers were reserved up front, so storing these 20 blocks adds nothing to
        // the count.
        strip.blocks (20);
        allocations += counter.count() + counter.freeCount();
    }
    EXPECT_EQ (channelsOf (strip.voice.active), 2);
    EXPECT_EQ (allocations, 0u);
    double apart = 0.0;
    for (size_t i = started; i < strip.outL.size(); ++i)
        apart = std::max (apart, (double) std::fabs (strip.outL[i] - strip.outR[i]));
    EXPECT_GT (apart, 0.05) << "both channels are heard, not one folded onto both";
}

// What a stereo sample loaded right after a mono one plays, with no pass of
// the worker between: from the block that takes it on, a stereo spectral
// stretcher, both channels heard, nothing allocated, whatever the mono
// sample found before it (a strip whose first sample it was, or a strip
// whose stretch format changed under it).
TEST (MonoVoice, AStereoSampleLoadedRightAfterAMonoOnePlaysStereoFromItsFirstBlock)
{
    const auto a = barOf (196.0), b = barOf (247.0);
    const auto mono = std::make_shared<const kobu::SampleData> ("m", "m.wav", a, a, 48000.0f);
    const auto stereo = std::make_shared<const kobu::SampleData> ("s", "s.wav", a, b, 48000.0f);
    struct Case
    {
        const char* what;
        // Brings a new strip into the state under test. An ASSERT that fails inside it ends only
        // this function, and the checks that follow still run.
        std::function<void (SpectralStrip&)> before;
    };
    const Case cases[] = {
        { "the strip's first sample was the mono one",
          [&] (SpectralStrip& s) {
              s.worker.provisionRound(); // the spare a new strip gets
              ASSERT_TRUE (s.ps.sampleRing.push (mono));
              s.block();
              EXPECT_EQ (channelsOf (s.voice.active), 2) << "the mono sample plays spectral at once";
          } },
        { "the mono strip's stretch format changed",
          [&] (SpectralStrip& s) {
              ASSERT_TRUE (s.ps.sampleRing.push (mono));
              for (int i = 0; i < 3; ++i)
              {
                  // Three passes take the strip to its own one-channel stretcher, which is
                  // asserted below before the format is changed.
                  s.block();
                  s.worker.provisionRound();
              }
              s.send (kobu::StripCommand::Start);
              s.blocks (20);
              ASSERT_EQ (channelsOf (s.voice.active), 1);
              // The worker builds for the new setting in the next pass, and the two blocks after
              // it let the voice meet the change while the mono loop is playing.
              s.ps.sigInterval = 512; // another spectral stretcher
              s.worker.provisionRound();
              s.blocks (2);
          } },
    };
    for (const auto& c : cases)
    {
        SpectralStrip strip;
        c.before (strip);
        ASSERT_TRUE (strip.swapTo (stereo)) << c.what;
        // Checked before any further block, because a correct count one block later would not show
        // that the stereo stretcher was there from the start.
        EXPECT_EQ (channelsOf (strip.voice.active), 2) << c.what << ": on the block that took the sample";
        strip.send (kobu::StripCommand::Start);
        const size_t started = strip.outL.size();
        size_t allocations = 0;
        int stereoBlocks = 0;
        for (int i = 0; i < 20; ++i)
        {
            kobu::test::ScopedAllocationCounter counter;
            strip.block();
            allocations += counter.count() + counter.freeCount();
            // The count is taken after each block, so even a single block on another stretcher
            // would keep the total below 20.
            stereoBlocks += channelsOf (strip.voice.active) == 2 ? 1 : 0;
        }
        EXPECT_EQ (stereoBlocks, 20) << c.what;
        EXPECT_EQ (allocations, 0u) << c.what;
        double apart = 0.0;
        for (size_t i = started; i < strip.outL.size(); ++i)
            apart = std::max (apart, (double) std::fabs (strip.outL[i] - strip.outR[i]));
        EXPECT_GT (apart, 0.05) << c.what << ": both channels heard, not one folded onto both";
    }
}
