/*
 * Checks the kit engine through its real block sequence: the fixture loads a kit, then each block
 * adopts kits, updates the pad mask and renders into buffers the test reads. Some tests call hit
 * or updatePadMask directly to control stamps and bar distances exactly, and the drive tests run
 * DriveState alone against formulas in double precision. Expected values are derived from hit
 * offsets, fade lengths and sample steps, so changing those constants in the engine changes the
 * numbers here. The last test runs the whole sequence for many blocks and counts allocations.
 */
#include "kobu/KitEngine.h"

#include "AllocationCounter.h"
#include "kobu/SincKernel.h"
#include "kobu/Transport.h"
#include "kobu/dsp/CubicInterpolate.h"
#include "kobu/dsp/LogCosh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using kobu::InstrumentEvent;
using kobu::KitEngine;
using SamplePtr = std::shared_ptr<const kobu::SampleData>;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// The right channel is the left times -0.5, so the two can be told apart and the left sets the
// peak. The rate applies only to the sample; output stays at kRate.
SamplePtr makeSample (int frames, const std::function<float (int)>& f, float rate = (float) kRate)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
    {
        l[(size_t) i] = f (i);
        r[(size_t) i] = -0.5f * f (i);
    }
    return std::make_shared<const kobu::SampleData> ("pad", "pad.wav", std::move (l), std::move (r), rate);
}

// With a constant sample the output is the constant times the gains, so fades can be read straight
// from the buffer.
SamplePtr constantSample (int frames, float v = 1.0f)
{
    return makeSample (frames, [v] (int) { return v; });
}

float sine (int i) { return 0.5f * (float) std::sin (0.05 * i) + 0.2f * (float) std::sin (0.31 * i); }

InstrumentEvent noteOn (int offset, int pad, float velocity = 1.0f)
{
    // The trailing 0 is the note slot, which makes the hit unlatched. Tests that need a latched
    // voice build the event by hand with 1.
    return { offset, InstrumentEvent::NoteOn, pad, velocity, 0 };
}

// A KIT strip with a kit of eight long pad samples (unless a test loads its
// own) rendered block by block, with the main, aux and key pairs kept.
class KitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ps.mode = kobu::ModeKit;
        transport.prepare (kRate);
        kit.prepare (kRate);
        kobu::KitSet set;
        // 48000 frames last one second, far more than the tests using this kit render, so these
        // voices end only by fades.
        for (auto& pad : set.pads)
            pad = constantSample (48000, 0.5f);
        load (set);
    }

    // Goes through the ring as a real kit change does, so a second load also pushes the displaced
    // kit to the return queue.
    void load (const kobu::KitSet& set)
    {
        ps.kit.kitRing.push (std::make_shared<const kobu::KitSet> (set));
        kit.adoptKits (ps);
    }

    void block (const std::vector<InstrumentEvent>& events, int n = kBlock, bool aux = false, bool key = false)
    {
        // The buffers are resized and overwritten for each block, so a test that compares two
        // blocks must copy L first.
        L.assign ((size_t) n, 0.0f);
        R = aL = aR = kL = kR = L;
        kit.adoptKits (ps);
        // The transport counts as stopped, so a pending pad change would switch at frame 0.
        kit.updatePadMask (ps, false, n + 1, n);
        kit.render (ps, transport, kRate, events.data(), (int) events.size(), L.data(), R.data(),
                    key ? kL.data() : nullptr, key ? kR.data() : nullptr, n, aux ? aL.data() : nullptr,
                    aux ? aR.data() : nullptr, nullptr);
    }

    // Counts occupied slots, fading voices included, so it can exceed the one full-level sound a
    // pad has.
    int voicesOn (int pad) const
    {
        int count = 0;
        for (const auto& v : kit.voices[pad])
            count += v.sample != nullptr ? 1 : 0;
        return count;
    }

    static float peak (const std::vector<float>& x)
    {
        float p = 0.0f;
        for (float v : x)
            p = std::max (p, std::abs (v));
        return p;
    }

    kobu::PlayerState ps;
    kobu::Transport transport;
    KitEngine kit;
    std::vector<float> L, R, aL, aR, kL, kR;
};

// --- hits and voices -------------------------------------------------------------------

using KitHits = KitFixture;

TEST_F (KitHits, TwoHitsOnOnePadInOneFrameMakeOneVoiceAtTheLargerVelocity)
{
    // Pads 1 and 2 get the louder hit last and first, so keeping simply the newer or the older
    // velocity would fail on one of them.
    block ({ noteOn (10, 1, 0.3f), noteOn (10, 1, 0.8f), noteOn (10, 2, 0.9f), noteOn (10, 2, 0.4f) });
    for (int pad : { 1, 2 })
    {
        ASSERT_EQ (voicesOn (pad), 1) << pad;
        EXPECT_EQ (ps.kit.padHits[pad].load(), 1u) << pad;
    }
    EXPECT_FLOAT_EQ (kit.voices[1][0].velocity, 0.8f);
    EXPECT_FLOAT_EQ (kit.voices[2][0].velocity, 0.9f);
    EXPECT_EQ (kit.voices[1][0].fadeOutLeft, 0);

    // Only 6 frames follow the hit in this 16-frame block, far short of the 240-frame fade, so the
    // old voice still holds its slot beside the new one.
    block ({ noteOn (10, 1, 0.5f) }, 16); // same offset, next block: a new stamp
    EXPECT_EQ (voicesOn (1), 2);
}

TEST_F (KitHits, ClosedHatChokesOnlyAnEarlierOpenHat)
{
    struct Case
    {
        uint64_t openStamp, closedStamp;
        bool choked;
    };
    // Covers an open hat struck earlier, in the same frame and later. The last case has a larger
    // offset but an earlier block, so it fails if stamps compare offsets alone.
    for (const Case c : { Case { 5, 6, true }, Case { 6, 6, false }, Case { 7, 6, false },
                          Case { (1u << 16) | 200, (2u << 16) | 0, true } })
    {
        // prepare empties the voices but keeps the kit, so the cases need no reload. Nothing is
        // rendered in between, so a choked voice still shows its full fade length.
        kit.prepare (kRate);
        kit.hit (ps, 4, 1.0f, false, c.openStamp);
        kit.hit (ps, 3, 1.0f, false, c.closedStamp);
        ASSERT_EQ (voicesOn (4), 1);
        EXPECT_EQ (kit.voices[4][0].fadeOutLeft, c.choked ? KitEngine::kFadeFrames : 0)
            << c.openStamp << " " << c.closedStamp;
        EXPECT_EQ (kit.voices[3][0].fadeOutLeft, 0);
    }
}

TEST_F (KitHits, AFourthHitFreesTheFadingVoiceNearestSilence)
{
    // Each hit fades the one before it. At the end of the 256-frame block the first voice has
    // faded for 206 frames and has 34 left, the second has 84 left, and the third is at full
    // level.
    block ({ noteOn (0, 5), noteOn (50, 5), noteOn (100, 5) });
    ASSERT_EQ (voicesOn (5), 3);
    // All three slots are taken, so the voice with 34 frames left makes way. The stamp belongs to
    // block 2, so the hit is not merged with an earlier one.
    kit.hit (ps, 5, 0.7f, false, 2u << 16); // within 240 frames of the last two
    ASSERT_EQ (voicesOn (5), 3);

    const uint64_t first = (1u << 16) | 0, second = (1u << 16) | 50, third = (1u << 16) | 100;
    int sounding = 0;
    for (const auto& v : kit.voices[5])
    {
        EXPECT_NE (v.stamp, first) << "the voice closest to silence goes";
        if (v.stamp == second)
        {
            EXPECT_EQ (v.fadeOutLeft, 240 - 156) << "fading since the hit at 100";
        }
        if (v.stamp == third)
        {
            EXPECT_EQ (v.fadeOutLeft, 240) << "fading since the fourth hit";
        }
        sounding += v.fadeOutLeft == 0 ? 1 : 0;
    }
    EXPECT_EQ (sounding, 1) << "one sound per pad";
    EXPECT_EQ (ps.kit.padHits[5].load(), 4u);
}

TEST_F (KitHits, HitsOnMutedEmptyAndOutOfRangePadsAreIgnored)
{
    kobu::KitSet set;
    // Pad 0 has a sample but is muted, pad 2 has a sample of no frames, and the other pads have
    // none. The events add the pad numbers -1 and 8, just outside the range.
    set.pads[0] = constantSample (1000);
    set.pads[2] = constantSample (0);
    load (set);
    ps.kit.padMuted[0] = true;
    block ({ noteOn (0, 0), noteOn (1, 1), noteOn (2, 2), noteOn (3, -1), noteOn (4, 8) });
    EXPECT_FALSE (kit.isSounding());
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ (ps.kit.padHits[p].load(), 0u) << p;
    EXPECT_EQ (peak (L), 0.0f);

    KitEngine empty; // no kit at all
    empty.prepare (kRate);
    empty.hit (ps, 0, 1.0f, false, 1);
    EXPECT_FALSE (empty.isSounding());
}

TEST_F (KitHits, MutingAPadFadesItsVoicesAndReleaseSparesLatchedOnes)
{
    // The second event has note slot 1, which latches the voice on pad 6.
    block ({ noteOn (0, 1), { 0, InstrumentEvent::NoteOn, 6, 1.0f, 1 } });
    ps.kit.padMuted[1] = true;
    // The mute acts at the start of the block, so pad 1 is already fading when Release arrives;
    // its 240 frames fit in the 256.
    block ({ { 0, InstrumentEvent::Release, 0, 0.0f, 0 } });
    EXPECT_EQ (voicesOn (1), 0) << "faded over 240 frames within the block";
    ASSERT_EQ (voicesOn (6), 1);
    EXPECT_EQ (kit.voices[6][0].fadeOutLeft, 0) << "a latched voice ignores Release";
    // Stop fades latched voices as well, and that fade also ends inside the block.
    block ({ { 0, InstrumentEvent::Stop, 0, 0.0f, 0 } });
    EXPECT_FALSE (kit.isSounding());
}

TEST_F (KitHits, NewKitsPlayNewHitsAndOldSamplesGoBack)
{
    block ({ noteOn (0, 0) });
    const auto* oldSample = kit.voices[0][0].sample.get();
    kobu::KitSet next;
    next.pads[0] = constantSample (2000, 0.25f);
    ps.kit.kitRing.push (std::make_shared<const kobu::KitSet> (next));
    // The kit is adopted before rendering, so this hit plays the new sample. The old voice starts
    // fading at frame 10 and is done by frame 250, but its slot was still taken at the hit, so the
    // new voice sits in slot 1.
    block ({ noteOn (10, 0) });
    std::shared_ptr<const kobu::KitSet> retired;
    // SetUp had no kit to displace, so the first kit in the queue is the one this test replaced.
    EXPECT_TRUE (ps.kit.retiredKits.pop (retired));
    // A sample freed while rendering is passed on by the next adoptKits, so at least one more
    // block is needed. The new voice has read about 1014 of its 2000 frames by then and is still
    // playing.
    for (int b = 0; b < 3; ++b)
        block ({});
    SamplePtr back;
    ASSERT_TRUE (ps.retiredSamples.pop (back)) << "the faded old voice's sample";
    EXPECT_EQ (back.get(), oldSample);
    EXPECT_EQ (kit.voices[0][1].sample.get(), next.pads[0].get());
}

// --- reading ------------------------------------------------------------------------------

using KitReading = KitFixture;

TEST_F (KitReading, PitchChoosesStepAndInterpolator)
{
    struct Case
    {
        float semitones;
        double step;
        bool sinc;
    };
    const auto sample = makeSample (48000, sine);
    // The steps are 2 to the power of semitones / 12. A step of about 1.122 must use the cubic
    // read and about 1.224 the sinc read, so the change of reader is pinned between those two.
    for (const Case c : { Case { 12.0f, 2.0, true }, Case { 2.0f, 1.122462048309373, false },
                          Case { 3.5f, 1.2240535433, true } })
    {
        ps.pitchSemitones.value = c.semitones;
        kit.prepare (kRate);
        kobu::KitSet set;
        set.pads[5] = sample;
        load (set);
        // Even at step 2 this reads only 1024 of 48000 frames, so the fade at the sample's end
        // stays out of the comparison.
        block ({ noteOn (0, 5) }, 512);
        ASSERT_NEAR (kit.padStep[5], c.step, 1e-9) << c.semitones;

        double position = 0.0;
        for (int i = 0; i < 512; ++i)
        {
            // Skipping these frames also leaves out the fade-in, since the expected value has no
            // gain applied.
            if (i >= 50) // the reference sinc window lies wholly inside the sample
            {
                float expected;
                if (c.sinc)
                {
                    expected = kobu::sincReadStereo (sample->left.data(), sample->right.data(), 0, position, c.step).left;
                }
                else
                {
                    const int k = (int) std::floor (position);
                    const auto at = [&] (int j) { return sample->left[(size_t) j]; };
                    expected = kobu::cubicInterpolate (at (k - 1), at (k), at (k + 1), at (k + 2), (float) (position - k));
                }
                ASSERT_NEAR (L[(size_t) i], expected, 1e-5) << c.semitones << " frame " << i;
            }
            // Adds the step frame by frame as the engine does, so rounding in the position builds
            // up the same way on both sides.
            position += c.step;
        }
        EXPECT_EQ (L[0], 0.0f) << "the first frame of a hit is silent";
    }
}

TEST_F (KitReading, EverySampleFadesLinearlyToSilenceAtItsEnd)
{
    struct Case
    {
        int frames;
        float semitones;
    };
    // The 100-frame sample is shorter than the fade, so it fades over its whole length. The
    // pitched cases check an end that falls between output frames.
    for (const Case c : { Case { 1000, 0.0f }, Case { 100, 0.0f }, Case { 3001, 12.0f }, Case { 5000, 7.0f } })
    {
        ps.pitchSemitones.value = c.semitones;
        kit.prepare (kRate);
        kobu::KitSet set;
        set.pads[6] = constantSample (c.frames);
        load (set);
        const double step = std::pow (2.0, c.semitones / 12.0);
        // 3001 frames at step 2 give 1500.5, rounded up to 1501: the last output frame reads
        // position 3000, which is still inside the sample.
        const int outFrames = (int) std::ceil (c.frames / step);
        block ({ noteOn (0, 6) }, outFrames + 16);
        EXPECT_FALSE (kit.isSounding()) << c.frames;
        EXPECT_EQ (L[(size_t) outFrames - 1] > 0.0f, true);
        for (int i = outFrames; i < outFrames + 16; ++i)
            ASSERT_EQ (L[(size_t) i], 0.0f) << "silent after the end, frame " << i;
        if (c.semitones == 0.0f)
        {
            // cubic reads of a constant are exact: the gain itself
            const int fade = std::min (240, c.frames);
            // The k-th frame from the end has gain k / fade, for example 1/240 on the last frame
            // of the long sample. Frames below 24 are left out because the fade-in would scale
            // them too.
            for (int k = 1; k <= fade && c.frames - k >= 24; ++k)
                ASSERT_NEAR (L[(size_t) (c.frames - k)], (float) k / (float) fade, 1e-5) << c.frames << " " << k;
        }
        else
        {
            // Starts above any possible level so that the first comparison passes.
            float last = 2.0f;
            for (int i = outFrames - 200; i < outFrames; ++i)
            {
                // Only roughly falling is required, since these reads go between sample frames and
                // ripple a little near the end.
                ASSERT_LE (std::abs (L[(size_t) i]), last + 0.02f) << "falling towards the end at " << i;
                last = std::abs (L[(size_t) i]);
            }
            EXPECT_LT (last, 0.03f);
        }
    }
}

// --- drive -------------------------------------------------------------------------------

TEST (KitDrive, FastTanhAndLogCoshMatchTheStandardFunctions)
{
    double worstTanh = 0.0, worstLogCosh = 0.0;
    // Covers -12 to 12 in steps of 0.00005, so the point at 9 where the drive switches to its
    // straight-line form lies inside the range tested.
    for (int i = -240000; i <= 240000; ++i)
    {
        const double x = i * 5e-5;
        worstTanh = std::max (worstTanh, std::abs (kobu::dsp::fastTanh ((float) x) - std::tanh (x)));
        worstLogCosh = std::max (worstLogCosh, std::abs (kobu::dsp::logCosh ((float) x) - std::log (std::cosh (x))));
    }
    EXPECT_LT (worstTanh, 1e-5);
    EXPECT_LT (worstLogCosh, 1e-5);
}

TEST (KitDrive, ConstantInputSettlesOnTheNormalisedTanh)
{
    struct Case
    {
        float drive, x, wet;
    };
    // Drive 0.02 lies below 0.05, so only 0.4 of the shaped signal is mixed in; the other two are
    // fully wet. The right channel gets the negated input to check that the curve is symmetric.
    for (const Case c : { Case { 1.0f, 0.5f, 1.0f }, Case { 0.02f, 0.3f, 0.4f }, Case { 0.5f, -0.8f, 1.0f } })
    {
        KitEngine::DriveState s;
        float l[8], r[8], d[8];
        for (int i = 0; i < 8; ++i)
        {
            l[i] = c.x;
            r[i] = -c.x;
            d[i] = c.drive;
        }
        s.process (l, r, d, 8);
        const double pre = 9.0 * c.drive + 1.0;
        EXPECT_NEAR (s.wet, c.wet, 1e-6);
        const double shaped = std::tanh (pre * c.x) / std::tanh (pre);
        const double expected = c.x + (shaped - c.x) * c.wet;
        // From the second frame the input no longer moves, so the average over the step is plain
        // tanh.
        for (int i = 1; i < 8; ++i)
        {
            EXPECT_NEAR (l[i], expected, 1e-5) << c.drive << " frame " << i;
            EXPECT_NEAR (r[i], -expected, 1e-5);
        }
        // the first frame averages the shape from the remembered input (0)
        const double first = std::log (std::cosh (pre * c.x)) / (pre * c.x) / std::tanh (pre);
        // For drive 1 and input 0.5 the step runs from 0 to 5, and the average of tanh over it is
        // about 0.861, against almost 1 once settled.
        EXPECT_NEAR (l[0], c.x + (first - c.x) * c.wet, 1e-5);
    }
}

TEST (KitDrive, ZeroDrivePassesAndRemembersTheLastFrame)
{
    KitEngine::DriveState s;
    float l[4] = { 0.1f, 0.2f, 0.3f, 0.4f }, r[4] = { -0.1f, -0.2f, -0.3f, -0.4f }, d[4] = { 0, 0, 0, 1.0f };
    // Drive is off for three frames and full on the fourth, so switching on in mid-buffer is
    // covered as well as passing through.
    s.process (l, r, d, 4);
    EXPECT_EQ (l[2], 0.3f);
    EXPECT_EQ (r[1], -0.2f);
    // the driven frame was primed from 0.3, not from silence
    const double u = 4.0, prev = 3.0;
    // At drive 1 the pre-gain is 10, so inputs 0.3 and 0.4 become 3 and 4. Starting from silence
    // would average from 0 to 4 and give a clearly lower value.
    const double y = (std::log (std::cosh (u)) - std::log (std::cosh (prev))) / (u - prev) / std::tanh (10.0);
    EXPECT_NEAR (l[3], y, 1e-5);
}

using KitSettings = KitFixture;

TEST_F (KitSettings, NonFiniteGainOrDriveActsAsTheDefault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    kobu::KitSet set;
    set.pads[1] = makeSample (4000, sine);
    load (set);
    block ({ noteOn (0, 1, 0.9f) }, 1024);
    const auto reference = L;
    // Guards against a silent reference, which would make the comparisons below pass without
    // proving anything.
    ASSERT_GT (peak (reference), 0.1f);

    // Gain must fall back to 1 and drive to 0, the settings of the reference block, so the output
    // is compared for exact equality.
    for (const float bad : { nan, inf, -inf })
    {
        kit.prepare (kRate);
        load (set);
        ps.kit.padGain[1].value = bad;
        ps.kit.padDrive[1].value = bad;
        block ({ noteOn (0, 1, 0.9f) }, 1024);
        for (size_t i = 0; i < L.size(); ++i)
            ASSERT_EQ (L[i], reference[i]) << bad << " frame " << i;
        EXPECT_TRUE (std::isfinite (ps.kit.padPeak[1].load()));
    }
}

TEST_F (KitSettings, DriveShapesThePadAndGainScalesIt)
{
    kobu::KitSet set;
    set.pads[5] = makeSample (4000, sine);
    load (set);
    block ({ noteOn (0, 5) }, 1024);
    const auto dry = L;
    kit.prepare (kRate);
    load (set);
    ps.kit.padDrive[5].value = 1.0f;
    ps.kit.padGain[5].value = 0.5f;
    // The engine only raises this value, so a louder reading from the dry block would otherwise
    // remain and hide the driven one.
    ps.kit.padPeak[5] = 0.0f;
    block ({ noteOn (0, 5) }, 1024);
    double diff = 0.0;
    // The dry signal is halved to cancel the pad gain; what remains is the effect of the drive
    // alone.
    for (size_t i = 0; i < L.size(); ++i)
        diff = std::max (diff, (double) std::abs (L[i] - 0.5f * dry[i]));
    EXPECT_GT (diff, 0.05) << "the drive changed the sound";
    EXPECT_LE (peak (L), 0.5f + 1e-4f) << "normalised: full scale stays at full scale";
    // The stored peak is taken after volume and gain and over both channels; the left one decides
    // it, as the right carries a weaker signal.
    EXPECT_NEAR (ps.kit.padPeak[5].load(), peak (L), 1e-6);
}

// --- routing and the pad mask ---------------------------------------------------------------

using KitRouting = KitFixture;

TEST_F (KitRouting, PadsReachMainAuxAndKeyByClassAndDuck)
{
    struct Case
    {
        int pad;
        bool duck, aux, toMain, toKey;
    };
    // Pad 0 ignores the duck flag, pads 1 and 2 follow it, and pad 5 always goes to main. Without
    // aux buffers everything lands in main, and only pad 0 reaches the key pair.
    for (const Case c : { Case { 0, true, true, false, true }, Case { 0, false, false, true, true },
                          Case { 1, false, true, false, false }, Case { 1, true, true, true, false },
                          Case { 2, false, true, false, false }, Case { 2, true, true, true, false },
                          Case { 5, false, true, true, false }, Case { 1, false, false, true, false } })
    {
        // Clears the previous case's voices, which would otherwise still sound in this block on
        // their old route.
        kit.prepare (kRate);
        for (auto& d : ps.kit.padDuck)
            d = c.duck;
        block ({ noteOn (0, c.pad) }, kBlock, c.aux, true);
        EXPECT_EQ (peak (L) > 0.0f, c.toMain) << c.pad << " duck " << c.duck << " aux " << c.aux;
        EXPECT_EQ (peak (aL) > 0.0f, c.aux && ! c.toMain) << c.pad;
        EXPECT_EQ (peak (kL) > 0.0f, c.toKey) << c.pad;
        EXPECT_EQ (kit.kickSounded, c.pad == 0);
        EXPECT_EQ (kit.auxSounded, c.aux && ! c.toMain);
        if (c.toKey)
        {
            // Only one of main and aux carries the pad, so the larger peak is that one. The key is
            // taken before pad gain, so they match only because the gain is 1 here.
            EXPECT_FLOAT_EQ (peak (kL), std::max (peak (L), peak (aL)));
        }
    }
}

TEST_F (KitRouting, PadSwitchesLandOneFrameBeforeTheBarOrAtOnce)
{
    struct Case
    {
        uint16_t playing;
        bool running;
        int toBar;
        int switchAt; // kBlock: no switch in this block
    };
    // 0xFB turns pad 2 off. A bar at kBlock + 1 would switch at frame 256, just past the block, so
    // nothing changes yet. 0x1FF asks for no other pads but must still go through, so that its
    // request bit is taken.
    for (const Case c : { Case { 0xFB, true, 100, 99 }, Case { 0xFB, true, 0, 0 }, Case { 0xFB, true, kBlock + 1, kBlock },
                          Case { 0xFB, false, 100, 0 }, Case { 0x1FB, true, 100, 0 }, Case { 0x1FF, true, 100, 0 },
                          Case { 0xFF, true, 100, kBlock } })
    {
        ps.kit.padsInEffect = 0xFF;
        ps.kit.padPlaying = c.playing;
        kit.updatePadMask (ps, c.running, c.toBar, kBlock);
        EXPECT_EQ (kit.maskSwitchAt, c.switchAt) << std::hex << c.playing << std::dec << " " << c.toBar;
        // Where the switch is at frame 0 this asks for frame -1, which must still give the mask
        // from before.
        EXPECT_EQ (kit.padMaskAt (c.switchAt - 1), 0xFF);
        const uint8_t after = c.switchAt < kBlock ? (uint8_t) (c.playing & 0xFF) : 0xFF;
        EXPECT_EQ (kit.padMaskAt (c.switchAt), after);
        EXPECT_EQ (ps.kit.padsInEffect.load(), after);
        EXPECT_EQ (ps.kit.padPlaying.load() & 0x100, 0) << "a snap request is taken";
    }
}

// --- real time ---------------------------------------------------------------------------

TEST_F (KitFixture, RenderingDoesNotAllocate)
{
    kobu::KitSet a, b;
    for (int p = 0; p < 8; ++p)
    {
        a.pads[(size_t) p] = makeSample (3000 + 500 * p, sine);
        // The second kit has another sample rate, so voices left over from one kit need a
        // different step from new hits on the other.
        b.pads[(size_t) p] = makeSample (2000, sine, 44100.0f);
    }
    auto kitA = std::make_shared<const kobu::KitSet> (a);
    auto kitB = std::make_shared<const kobu::KitSet> (b);
    std::vector<InstrumentEvent> events;
    // The offsets wrap at the block size and so are not sorted: k = 6 gives 222 and k = 7 gives 3.
    // k % 9 also yields pad 8, which is out of range, and some velocities are 0.
    for (int k = 0; k < 40; ++k)
        events.push_back (noteOn ((k * 37) % kBlock, k % 9, 0.1f * (float) (k % 10)));
    events.push_back ({ 200, InstrumentEvent::Release, 0, 0.0f, 0 });
    L.assign (kBlock, 0.0f);
    R = aL = aR = kL = kR = L;
    std::vector<float> weight (kBlock);
    ps.kit.padDrive[3].value = 0.7f;
    ps.pitchSemitones.value = 5.0f;
    std::shared_ptr<const kobu::KitSet> drained;
    SamplePtr sample;

    // Kits, events, buffers and the two drain pointers are all made before this point, so only
    // what happens in the loop is counted.
    kobu::test::ScopedAllocationCounter allocations;
    for (int blockIndex = 0; blockIndex < 200; ++blockIndex)
    {
        // Queues a kit at blocks 10, 60, 110 and 160, alternating between the two, while voices of
        // the previous one are still playing.
        if (blockIndex % 50 == 10)
            ps.kit.kitRing.push (std::shared_ptr<const kobu::KitSet> (blockIndex % 100 == 10 ? kitB : kitA));
        // Changing the version makes the next render fade every voice, latched ones included.
        if (blockIndex == 120)
            ps.heldNotesVersion.fetch_add (1);
        // The kit face's writes between blocks: levels, drives, mutes, ducks,
        // the sidechain source and one pad switch at a time.
        const int pad = blockIndex % 8;
        ps.kit.padVolume[pad].value = 0.25f * (float) (blockIndex % 7);
        ps.kit.padDrive[pad].value = 0.1f * (float) (blockIndex % 10);
        ps.kit.padMuted[pad] = blockIndex % 3 == 0;
        ps.kit.padDuck[pad] = blockIndex % 2 == 0;
        ps.kit.keySource = (uint8_t) (blockIndex % 3);
        ps.kit.padPlaying.fetchXor ((uint16_t) (1u << pad));
        kit.adoptKits (ps);
        // With the bar 100 frames away, each toggled pad switches at frame 99 of the same block,
        // so the mask changes in every pass.
        kit.updatePadMask (ps, true, 100, kBlock);
        kit.render (ps, transport, kRate, events.data(), (int) events.size(), L.data(), R.data(), kL.data(),
                    kR.data(), kBlock, aL.data(), aR.data(), weight.data());
    }
    EXPECT_EQ (allocations.count(), 0u);
    // Nothing is popped during the loop, so returned kits and samples wait until here. The loop
    // ends once both queues are empty.
    while (ps.kit.retiredKits.pop (drained) || ps.retiredSamples.pop (sample))
    {
    }
}
} // namespace
