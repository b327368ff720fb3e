/*
 * Checks the master section at three levels: the pure mappings from knobs to settings, the
 * sleeping and waking of the delay and reverb returns, and the whole chain from follow() to
 * outputStage(). The Bus fixture runs reference units beside the real ones and compares samples,
 * while Chain drives the calls in their required order. Several tests run two chains side by side
 * and demand equal bits, so that a shortcut or a split across two states is held to the plain
 * path. Others cover latency, clamping, values that are not finite, clicks and allocation.
 */
#include "kobu/MasterState.h"

#include "AllocationCounter.h"
#include "../dsp/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using kobu::MasterFx;
using kobu::MasterDelay;
using kobu::MasterReverb;
using kobu::MasterState;

// Writes the value and snaps the smoother to it, so code that reads the follower sees it without
// an advance().
void setValue (kobu::SmoothedValue& v, float x)
{
    v.value = x;
    v.snap();
}

// Calls the static mapping directly, so neither a prepared MasterFx nor any audio is needed.
TEST (MasterFx, DelayTimeFromKnobFeelAndTempo)
{
    struct Case
    {
        const char* what;
        bool sync;
        float knob;
        int feel;
        double bpm;
        float ms;
    };
    // Worked out by hand: a triplet quarter is 500 * 2/3 = 333.333 ms, two bars at 30 BPM come to
    // 16000 ms and are held at 8000, and at a tempo of 0 the shortest division lasts 0.125 * 60000
    // = 7500 ms.
    const Case cases[] = {
        { "1/4 at 120", true, 0.5f, 0, 120.0, 500.0f },
        { "1/4 triplet", true, 0.5f, 1, 120.0, 333.333f },
        { "1/4 dotted", true, 0.5f, 2, 120.0, 750.0f },
        { "2 bars at 30 is held at 8 s", true, 1.0f, 0, 30.0, 8000.0f },
        { "feel 5 counts as dotted", true, 0.5f, 5, 120.0, 750.0f },
        { "feel -1 counts as straight", true, 0.5f, -1, 120.0, 500.0f },
        { "tempo 0 counts as 1 BPM", true, 0.0f, 0, 0.0, 7500.0f },
        { "free, knob at 0", false, 0.0f, 0, 120.0, 1.0f },
        { "free, knob at 1", false, 1.0f, 0, 120.0, 4000.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MasterState m;
        m.delaySync = c.sync;
        m.delayFeel = c.feel;
        setValue (m.delayTimeNorm, c.knob);
        EXPECT_NEAR (MasterFx::delaySettings (m, c.bpm).timeMs, c.ms, 0.01f);
    }

    // Synced, the division follows the written knob before it has settled.
    MasterState m;
    // Only the written value changes here, with no snap, so a mapping that read the follower would
    // fail. Knob 1 is the last division, 8 beats of 500 ms. The state's defaults have to be synced
    // and straight for this to hold.
    m.delayTimeNorm.value = 1.0f;
    EXPECT_NEAR (MasterFx::delaySettings (m, 120.0).timeMs, 4000.0f, 0.01f);
}

TEST (MasterFx, ReverbKnobsAndColourValues)
{
    struct Case
    {
        float decayKnob, dampKnob, decayMs, dampHz;
    };
    // The second row lands just above the 1000 Hz floor of the damping, and the third sits on its
    // 20000 Hz ceiling. A decay knob of 0.4 gives 200 * 40^0.4 = 874.7 ms.
    const Case cases[] = { { 0.0f, 0.3f, 200.0f, 9198.0f }, { 1.0f, 0.877f, 8000.0f, 1003.0f },
                           { 0.4f, 0.0f, 874.7f, 20000.0f } };
    for (const auto& c : cases)
    {
        MasterState m;
        setValue (m.reverbDecay, c.decayKnob);
        setValue (m.reverbDamp, c.dampKnob);
        const auto s = MasterFx::reverbSettings (m);
        EXPECT_NEAR (s.decayMs, c.decayMs, 0.1f);
        EXPECT_NEAR (s.dampHz, c.dampHz, 1.0f);
    }

    MasterState m;
    // One bad field must fall back alone: the gain reads 0 dB, the low-pass keeps the 5000 Hz just
    // set, and the untouched high-pass reads its 20 Hz default.
    setValue (m.reverbColour.bell1Db, std::numeric_limits<float>::quiet_NaN());
    setValue (m.reverbColour.lpHz, 5000.0f);
    const auto colour = MasterFx::colourSettings (m.reverbColour);
    EXPECT_EQ (colour.bell1Db, 0.0f);
    EXPECT_EQ (colour.lpHz, 5000.0f);
    EXPECT_EQ (colour.hpHz, 20.0f);
}

// The master bus against reference units fed the same sends: the returns
// match sample for sample until the unit sleeps; asleep, the mix is left
// alone while a copy run on regardless proves nothing audible was lost; a
// new send wakes it exactly where it left off.
struct Bus
{
    static constexpr int kBlock = 256;
    MasterState master;
    MasterFx fx;
    MasterDelay delayRef;
    MasterReverb reverbRef;
    // The other buffers are copied from sendL in their initialisers, so sendL has to stay the
    // first one declared.
    std::vector<float> sendL = std::vector<float> (kBlock), sendR = sendL, silence = sendL, outL = sendL,
                       outR = sendL, refL = sendL, refR = sendL;

    // Sync is switched off so that the delay time comes from the knob: log(700) / log(4000) undoes
    // the mapping 4000^knob. The references are prepared at the same rate as the real units,
    // without which no sample could match.
    Bus()
    {
        master.delaySync = false;
        setValue (master.delayTimeNorm, std::log (700.0f) / std::log (4000.0f)); // 700 ms
        setValue (master.delayFeedback, 0.3f);
        setValue (master.reverbSize, 0.8f);
        setValue (master.reverbDecay, 0.2f); // 418 ms
        setValue (master.reverbPreDelayMs, 120.0f);
        fx.prepare (48000.0, kBlock);
        delayRef.prepare (48000.0);
        reverbRef.prepare (48000.0);
    }

    // One block: a burst of noise on the chosen send when `loud`. The
    // references are configured every block but run only when `refRuns`.
    void block (bool toDelay, bool loud, unsigned& seed, bool refRuns = true)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // Unsigned arithmetic wraps by definition, so the noise is the same on every run. The
            // top 24 bits divided by 2^24 and shifted by 0.5 lie from -0.5 up to just under 0.5.
            seed = seed * 1664525u + 1013904223u;
            sendL[(size_t) i] = loud ? (float) (seed >> 8) / 16777216.0f - 0.5f : 0.0f;
            // In a quiet block this is -0.5 * 0, a negative zero, so the right send also checks
            // that zeros of either sign count as silence.
            sendR[(size_t) i] = -0.5f * sendL[(size_t) i];
        }
        // process() adds to its output, so it is cleared first and afterwards holds nothing but
        // the return.
        std::fill (outL.begin(), outL.end(), 0.0f);
        std::fill (outR.begin(), outR.end(), 0.0f);
        fx.follow (master, kBlock, 120.0);
        const float* dl = toDelay ? sendL.data() : silence.data();
        const float* dr = toDelay ? sendR.data() : silence.data();
        const float* rl = toDelay ? silence.data() : sendL.data();
        const float* rr = toDelay ? silence.data() : sendR.data();
        fx.process (master, dl, dr, rl, rr, outL.data(), outR.data(), kBlock);

        // Configured after follow() has advanced the state, so the references get the very values
        // the real units got in this block.
        delayRef.configure (MasterFx::delaySettings (master, 120.0));
        reverbRef.configure (MasterFx::reverbSettings (master));
        // When refRuns is false the references stand still, as the sleeping unit does, and are
        // ready to be compared with it when it wakes.
        for (int i = 0; i < kBlock && refRuns; ++i)
        {
            float l = 0, r = 0;
            if (toDelay)
                delayRef.process (sendL[(size_t) i], sendR[(size_t) i], l, r);
            else
                reverbRef.process (sendL[(size_t) i], sendR[(size_t) i], l, r);
            refL[(size_t) i] = l;
            refR[(size_t) i] = r;
        }
    }
};

// Takes each return through three phases: the tail until it sleeps, a stretch asleep, and a second
// burst that wakes it. The reference must be run or held in step with the unit in each phase, or
// the exact comparisons fail.
TEST (MasterFx, ReturnsSleepAfterTheirTailsAndWakeIntact)
{
    for (bool toDelay : { true, false })
    {
        SCOPED_TRACE (toDelay ? "delay" : "reverb");
        auto bus = std::make_unique<Bus>();
        unsigned seed = 77;
        auto idle = [&] { return toDelay ? bus->fx.isDelayIdle() : bus->fx.isReverbIdle(); };
        EXPECT_TRUE (bus->fx.isDelayIdle() && bus->fx.isReverbIdle());

        for (int b = 0; b < 4; ++b)
            bus->block (toDelay, true, seed);
        int blocks = 0, sleptAt = -1;
        // Feeds silence until the unit reports idle. The block in which it falls asleep was still
        // processed, so it is compared like the others.
        for (; blocks < 2000 && sleptAt < 0; ++blocks)
        {
            bus->block (toDelay, false, seed);
            for (int i = 0; i < Bus::kBlock; ++i)
            {
                ASSERT_EQ (bus->outL[(size_t) i], bus->refL[(size_t) i]) << "block " << blocks;
                ASSERT_EQ (bus->outR[(size_t) i], bus->refR[(size_t) i]) << "block " << blocks;
            }
            if (idle())
                sleptAt = blocks;
        }
        // A value of -1 means it never slept within 2000 blocks. The bounds that follow are the
        // 700 ms delay (0.7 * 48000 = 33600 frames) and the 120 ms pre-delay (0.12 * 48000 =
        // 5760).
        ASSERT_GE (sleptAt, 0);
        // Not before the echo or the pre-delayed sound came back and died.
        EXPECT_GT (sleptAt * Bus::kBlock, toDelay ? 33600 : 5760);

        // Asleep: the mix is untouched, while a copy of the unit run on
        // regardless has nothing audible left to give.
        MasterDelay delayCopy = bus->delayRef;
        // Copies are run on here, because the references themselves must keep the state they had
        // when the unit fell asleep; the wake phase needs them.
        MasterReverb reverbCopy = bus->reverbRef;
        // 200 blocks are 51200 frames, longer than the 33600 of the delay, so anything left in its
        // line would come round within them.
        for (int b = 0; b < 200; ++b)
        {
            bus->block (toDelay, false, seed, false);
            for (int i = 0; i < Bus::kBlock; ++i)
            {
                ASSERT_EQ (bus->outL[(size_t) i], 0.0f);
                float l = 0, r = 0;
                if (toDelay)
                    delayCopy.process (0.0f, 0.0f, l, r);
                else
                    reverbCopy.process (0.0f, 0.0f, l, r);
                // The bound is ten times the peak of 0.000001 at which a unit may sleep.
                ASSERT_LT (std::max (std::abs (l), std::abs (r)), 1e-5f);
            }
            ASSERT_TRUE (idle());
        }

        // A new send wakes it with its settings, lines and modulators as
        // they were when it fell asleep, until it sleeps again.
        float peak = 0.0f;
        int awake = 0;
        for (; awake < 2000; ++awake)
        {
            bus->block (toDelay, awake < 2, seed);
            for (int i = 0; i < Bus::kBlock; ++i)
            {
                // Exact equality proves that sleeping changed neither the lines nor the
                // modulators; a unit that was reset or kept running would drift from the
                // reference.
                ASSERT_EQ (bus->outL[(size_t) i], bus->refL[(size_t) i]) << "block " << awake;
                ASSERT_EQ (bus->outR[(size_t) i], bus->refR[(size_t) i]) << "block " << awake;
                peak = std::max (peak, std::abs (bus->outL[(size_t) i]));
            }
            if (idle())
                break;
        }
        // The two burst blocks and their tail must keep it awake for a while, and staying below
        // 2000 shows that the loop ended through sleep. The peak guards against having compared
        // silence with silence.
        EXPECT_GT (awake, 20);
        EXPECT_LT (awake, 2000);
        EXPECT_GT (peak, 0.01f);
    }
}

// The first part relies on both returns being idle from prepare(): with silent sends the mix must
// keep its exact values.
TEST (MasterFx, SilentSendsLeaveTheMixAloneAndNothingAllocates)
{
    auto bus = std::make_unique<Bus>();
    std::vector<float> l (Bus::kBlock, 0.25f), r (Bus::kBlock, -0.25f);
    bus->fx.follow (bus->master, Bus::kBlock, 120.0);
    bus->fx.process (bus->master, bus->silence.data(), bus->silence.data(), bus->silence.data(),
                     bus->silence.data(), l.data(), r.data(), Bus::kBlock);
    EXPECT_EQ (l, std::vector<float> (Bus::kBlock, 0.25f));
    EXPECT_EQ (r, std::vector<float> (Bus::kBlock, -0.25f));

    bus->master.delaySync = true;
    setValue (bus->master.delayWow, 0.5f);
    setValue (bus->master.delayDrive, 0.5f);
    bus->master.delayPingPong = true;
    setValue (bus->master.reverbColour.bell2Db, 4.0f);
    // Created after the buffers and the setup, so only the allocations of follow() and process()
    // in the loop count.
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 50 == 0)
        {
            // Written at blocks 0, 50, 100 and so on, alternating the size between 0 and 0.5 and
            // the high-pass between 200 and 20 Hz, so the units are reconfigured while they sound.
            bus->master.reverbSize.value = (float) (b % 100) / 100.0f;
            bus->master.delayColour.hpHz.value = b % 100 == 0 ? 200.0f : 20.0f;
        }
        // The tempo creeps from 100 to 139.9 BPM, which changes the synced delay time with each
        // block.
        bus->fx.follow (bus->master, Bus::kBlock, 100.0 + b * 0.1);
        bus->fx.process (bus->master, l.data(), r.data(), l.data(), r.data(), bus->outL.data(), bus->outR.data(),
                         Bus::kBlock);
    }
    EXPECT_EQ (allocations.count(), 0u);
    // outL is never cleared in the loop and so sums all 400 blocks: a single NaN along the way
    // would still be in it.
    for (float v : bus->outL)
        ASSERT_TRUE (std::isfinite (v));
}

// A master bus driven the way the engine drives it: follow, sends, output.
struct Chain
{
    MasterState master;
    std::unique_ptr<MasterFx> fx = std::make_unique<MasterFx>();
    std::vector<float> silence;
    double rate;
    int blockSize;

    // The volume is snapped to 1, not left at its default, so that tests can compare levels
    // directly.
    Chain (double sampleRate, int block) : silence ((size_t) block, 0.0f), rate (sampleRate), blockSize (block)
    {
        setValue (master.masterVolume, 1.0f);
        fx->prepare (rate, blockSize);
    }

    // Runs one block in the order the bus needs: follow, then the returns, then the output stage.
    // One send pair feeds both the delay and the reverb. n must not exceed the block size, as the
    // silent buffer is only that long.
    void run (float* l, float* r, int n, const float* al = nullptr, const float* ar = nullptr,
              float* takeL = nullptr, float* takeR = nullptr, const float* sendL = nullptr,
              const float* sendR = nullptr)
    {
        fx->follow (master, n, 120.0);
        fx->process (master, sendL ? sendL : silence.data(), sendR ? sendR : silence.data(),
                     sendL ? sendL : silence.data(), sendR ? sendR : silence.data(), l, r, n);
        fx->outputStage (master, l, r, al, ar, n, takeL, takeR);
    }
};

// The bus run on a thread of its own follows a master of its own that takes
// the written settings with each block; the ducker's half stays with the
// channels. Split so, the bus and the ducker give what follow() gives on one
// master, to the bit, while settings of every kind change on the way.
TEST (MasterChain, SplitFollowingGivesWhatWholeFollowingGives)
{
    constexpr int n = 256;
    Chain whole (48000.0, n), split (48000.0, n);
    // Starts as a copy of the split chain's state, so both sides begin from the same values and
    // ramps.
    MasterState bus = split.master;
    const auto write = [] (MasterState& m, int step)
    {
        switch (step)
        {
        case 1: m.reverbSize.value = 0.9f; m.delayFeedback.value = 0.6f; break;
        case 2: m.clipOn = true; m.clipDriveDb.value = 9.0f; break;
        case 3: m.compOn = true; m.compThresholdDb.value = -20.0f; m.limitCeilingDb.value = -6.0f; break;
        case 4: m.delayPingPong = true; m.delayFeel = 2; m.reverbColour.lpHz.value = 3000.0f; break;
        case 5: m.delaySync = false; m.filterPos.value = -0.5f; m.masterVolume.value = 0.5f; break;
        case 6: m.sidechainOn = true; m.scThresholdDb.value = -30.0f; m.limitOn = false; break;
        default: break;
        }
    };
    unsigned seed = 7;
    std::vector<float> send (n), wl (n), wr (n), sl (n), sr (n);
    // Seven steps of 60 blocks each, with step 0 leaving the defaults alone. Each change has 15360
    // frames to settle before the next one.
    for (int b = 0; b < 7 * 60; ++b)
    {
        if (b % 60 == 0)
        {
            write (whole.master, b / 60);
            write (split.master, b / 60);
        }
        for (int i = 0; i < n; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            // Only one block in four carries noise, so the returns and envelopes are compared in
            // decay as well as under drive.
            send[(size_t) i] = b % 4 == 0 ? (float) (seed >> 8) / 16777216.0f - 0.5f : 0.0f;
            wl[(size_t) i] = sl[(size_t) i] = 0.7f * send[(size_t) i];
            wr[(size_t) i] = sr[(size_t) i] = -0.3f * send[(size_t) i];
        }
        whole.fx->follow (whole.master, n, 120.0);
        split.fx->followKey (split.master, n);
        // The ducker is asked the same number of times with the same key on both sides, since its
        // gain follows an envelope carried from frame to frame.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (whole.fx->ducker.gain (send[(size_t) i], 0.0f), split.fx->ducker.gain (send[(size_t) i], 0.0f))
                << "block " << b << " frame " << i;
        whole.fx->process (whole.master, send.data(), send.data(), send.data(), send.data(), wl.data(), wr.data(), n);
        whole.fx->outputStage (whole.master, wl.data(), wr.data(), nullptr, nullptr, n, nullptr, nullptr);

        // The settings are taken before the bus follows, so both sides start a ramp in the same
        // block. Only written values cross over; the bus state does its own smoothing.
        bus.takeSettings (split.master);
        split.fx->followBus (bus, n, 120.0);
        split.fx->process (bus, send.data(), send.data(), send.data(), send.data(), sl.data(), sr.data(), n);
        split.fx->outputStage (bus, sl.data(), sr.data(), nullptr, nullptr, n, nullptr, nullptr);
        // memcmp compares bits, so it even tells 0 from -0, which a float comparison would let
        // pass.
        ASSERT_EQ (0, std::memcmp (wl.data(), sl.data(), sizeof (float) * n)) << "block " << b;
        ASSERT_EQ (0, std::memcmp (wr.data(), sr.data(), sizeof (float) * n)) << "block " << b;
    }
    // Guards against two equal but silent outputs. The last block, 419, has a silent send, so what
    // sounds there is tail.
    EXPECT_GT (std::abs (wl[10]) + std::abs (wr[10]), 0.0f) << "the bus sounded";
}

TEST (MasterChain, FilterSwitchesOnOnlyAwayFromTheCentre)
{
    Chain c (48000.0, 256);
    std::vector<float> l (256, 0.0f), r = l;
    // The two positions bracket the point where the filter switches on: 0.019 must still be off
    // and 0.02 must be on.
    setValue (c.master.filterPos, 0.019f);
    c.run (l.data(), r.data(), 256);
    EXPECT_FALSE (c.fx->masterFilter().isOn());
    setValue (c.master.filterPos, 0.02f);
    c.run (l.data(), r.data(), 256);
    ASSERT_TRUE (c.fx->masterFilter().isOn());
    EXPECT_NEAR (c.fx->masterFilter().spec().hpFreq, 22.55f, 0.01f) << "a high-pass at 20 x 400^0.02 Hz";
    EXPECT_EQ (c.fx->masterFilter().spec().lpFreq, 20000.0f);
    EXPECT_EQ (MasterState {}.filterPos.value.load(), 0.0f) << "a new bus starts with the filter off";
}

// Sends a single pulse through the music and another through the monitor at the same frame, and
// expects them to come out together.
TEST (MasterChain, AuditionLinesUpWithTheMixAfterTheChainsLatency)
{
    struct Case { double rate; int block, latency; };
    for (const auto c : { Case { 48000.0, 256, 114 }, Case { 48000.0, 64, 114 }, Case { 44100.0, 1024, 106 },
                          Case { 96000.0, 512, 210 } })
    {
        SCOPED_TRACE (c.rate);
        SCOPED_TRACE (c.block);
        Chain chain (c.rate, c.block);
        ASSERT_EQ (chain.fx->latency(), c.latency);
        std::vector<float> out, take;
        const int total = 3 * 1024;
        // 3072 is a multiple of each block size in the table, so the run ends on a whole block.
        // With blocks of 256 the pulse at frame 300 falls in the second one.
        for (int start = 0; start < total; start += c.block)
        {
            std::vector<float> l ((size_t) c.block), r, a ((size_t) c.block), tl ((size_t) c.block), tr;
            for (int i = 0; i < c.block; ++i)
            {
                l[(size_t) i] = start + i == 300 ? 0.4f : 0.0f;
                a[(size_t) i] = start + i == 300 ? 0.3f : 0.0f;
            }
            r = l;
            tr = tl;
            chain.run (l.data(), r.data(), c.block, a.data(), a.data(), tl.data(), tr.data());
            out.insert (out.end(), l.begin(), l.end());
            take.insert (take.end(), tl.begin(), tl.end());
        }
        // At 48 kHz both pulses must appear at 300 + 114 = 414, adding up to 0.4 + 0.3 = 0.7 in
        // the output. The take shows 0.4 there, as it is drawn before the monitor is mixed in.
        for (int i = 0; i < total; ++i)
        {
            ASSERT_NEAR (out[(size_t) i], i == 300 + c.latency ? 0.7f : 0.0f, 1e-6f) << i;
            ASSERT_NEAR (take[(size_t) i], i == 300 + c.latency ? 0.4f : 0.0f, 1e-6f) << "the take holds no audition";
        }
    }
}

// At rest the chain passes silence without running it. The chain beside it
// is kept running frame by frame by a click train on its monitor pair, which
// joins only after the chain: its music, meters and everything after the
// silence must come out the same, to the bit, with every unit in use and
// the volume and limiter gain moved while silent.
TEST (MasterChain, SilencePassedAtRestLeavesTheChainAsRunningItWould)
{
    const juce::ScopedNoDenormals flush; // as the audio threads run
    constexpr int n = 256;
    Chain passed (48000.0, n), ran (48000.0, n);
    for (auto* c : { &passed, &ran })
    {
        c->master.clipOn = true;
        setValue (c->master.clipDriveDb, 9.0f);
        c->master.compOn = true;
        setValue (c->master.compThresholdDb, -24.0f);
        setValue (c->master.compMakeupDb, 4.0f);
        setValue (c->master.limitCeilingDb, -3.0f);
    }
    const int latency = passed.fx->latency();
    // The limit is a minute of silence: 60 * 48000 / 256 = 11250 blocks after the first 200. Once
    // the chain rests, loudAgain is pulled in to 600 blocks later.
    constexpr int silentFrom = 200, restLimit = 200 + 60 * 48000 / n; // blocks
    int firstRest = -1, restingBlocks = 0, loudAgain = restLimit;
    std::vector<float> click (n, 0.0f), pl (n), pr (n), rl (n), rr (n), ptl (n), ptr (n), rtl (n), rtr (n);
    click[17] = 0.25f;
    for (int b = 0; b < loudAgain + 100; ++b)
    {
        const bool loud = b < silentFrom || b >= loudAgain;
        for (int i = 0; i < n; ++i)
        {
            // The phase runs on across blocks, and a peak of 1.5 with added drive puts the
            // clipper, compressor and limiter to work before the silence.
            const float x = loud ? 1.5f * (float) std::sin (0.013 * (b * n + i)) : 0.0f;
            pl[(size_t) i] = rl[(size_t) i] = x;
            pr[(size_t) i] = rr[(size_t) i] = -0.6f * x;
        }
        // Once at rest: a limiter gain ramp that wakes the chain, rest
        // again, then a volume ramp passed while resting, up to the music.
        if (firstRest >= 0 && b == firstRest + 100)
            for (auto* c : { &passed, &ran })
                c->master.limitGain.value = 2.0f;
        if (firstRest >= 0 && b == firstRest + 300)
            for (auto* c : { &passed, &ran })
                c->master.masterVolume.value = 0.5f;
        // The clicks stop before the music returns, so both monitor lines
        // are empty by then.
        const bool clicking = ! loud && b < loudAgain - 1 - latency / n;
        // Spelled out instead of calling run(), because outputRests() has to be asked between
        // process() and outputStage(), on the same state the output stage is about to see.
        passed.fx->follow (passed.master, n, 120.0);
        passed.fx->process (passed.master, passed.silence.data(), passed.silence.data(), passed.silence.data(),
                            passed.silence.data(), pl.data(), pr.data(), n);
        if (passed.fx->outputRests (passed.master, pl.data(), pr.data(), nullptr, nullptr, n))
        {
            ++restingBlocks;
            if (firstRest < 0)
            {
                firstRest = b;
                loudAgain = b + 600;
            }
        }
        passed.fx->outputStage (passed.master, pl.data(), pr.data(), nullptr, nullptr, n, ptl.data(), ptr.data());
        ran.run (rl.data(), rr.data(), n, clicking ? click.data() : nullptr, clicking ? click.data() : nullptr,
                 rtl.data(), rtr.data());
        // The take is compared in each block because it holds no monitor sound. The outputs differ
        // while the clicks play, so they are compared only once the music is back.
        ASSERT_EQ (0, std::memcmp (ptl.data(), rtl.data(), sizeof (float) * n)) << "block " << b;
        ASSERT_EQ (0, std::memcmp (ptr.data(), rtr.data(), sizeof (float) * n)) << "block " << b;
        if (b >= loudAgain)
        {
            ASSERT_EQ (0, std::memcmp (pl.data(), rl.data(), sizeof (float) * n)) << "block " << b;
            ASSERT_EQ (0, std::memcmp (pr.data(), rr.data(), sizeof (float) * n)) << "block " << b;
        }
        // The three reductions must agree in each block. The output peak is left out, since it
        // includes the clicks.
        ASSERT_EQ (passed.master.compReduction.load(), ran.master.compReduction.load()) << "block " << b;
        ASSERT_EQ (passed.master.limitReduction.load(), ran.master.limitReduction.load()) << "block " << b;
        ASSERT_EQ (passed.master.clipReduction.load(), ran.master.clipReduction.load()) << "block " << b;
    }
    // Without this the comparison would prove nothing: had the chain never rested, both sides
    // would have run frame by frame.
    ASSERT_GE (firstRest, 0) << "the chain came to rest within a minute of silence";
    EXPECT_GT (restingBlocks, 400) << "and rested again after the gain ramp";
    EXPECT_GT (std::abs (pl[5]), 0.01f) << "and sounds again";
}

// The left side is driven to 3 so that it has to clamp. The right stays at 0.1, where a limiter
// gain of 3.98 would show at once if it were applied while the limiter is off.
TEST (MasterChain, OutputAndTakeAreClampedAndTheLimiterGainOnlyActsWhileOn)
{
    Chain c (48000.0, 256);
    c.master.limitOn = false;
    setValue (c.master.limitGain, 3.98f);
    std::vector<float> l (256), r (256), tl (256), tr (256);
    float peak = 0.0f, takePeak = 0.0f, inner = 0.0f;
    for (int b = 0; b < 8; ++b)
    {
        for (int i = 0; i < 256; ++i)
        {
            l[(size_t) i] = 3.0f * (float) std::sin (0.05 * (b * 256 + i));
            r[(size_t) i] = 0.1f * (float) std::sin (0.05 * (b * 256 + i));
        }
        c.run (l.data(), r.data(), 256, nullptr, nullptr, tl.data(), tr.data());
        for (int i = 0; i < 256; ++i)
        {
            peak = std::max (peak, std::abs (l[(size_t) i]));
            takePeak = std::max (takePeak, std::abs (tl[(size_t) i]));
            inner = std::max (inner, std::abs (r[(size_t) i]));
        }
    }
    EXPECT_EQ (peak, 1.0f);
    EXPECT_EQ (takePeak, 1.0f);
    EXPECT_NEAR (inner, 0.1f, 1e-3f) << "the quiet side passes with the gain ignored";
    // A sine period is about 126 frames, so each block reaches the full level and the meter's
    // decay between blocks does not show.
    EXPECT_NEAR (c.master.outPeak.load(), 3.0f, 0.01f) << "the meter reads the level before the clamp";
}

TEST (MasterChain, ValuesThatAreNotFiniteNeverReachTheOutput)
{
    // Written values that are not finite act as the defaults: the bus sounds
    // exactly like one left at its defaults.
    Chain bad (48000.0, 256), good (48000.0, 256);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto* c : { &bad, &good })
    {
        c->master.clipOn = true;
        c->master.compOn = true;
    }
    // The written values are spoiled, not the followers, so this checks the fallback that
    // advance() hands to each setting.
    for (auto* v : { &bad.master.filterPos, &bad.master.compRatio, &bad.master.limitGain, &bad.master.masterVolume,
                     &bad.master.clipDriveDb, &bad.master.delayFeedback, &bad.master.delayTimeNorm,
                     &bad.master.reverbDecay, &bad.master.delayColour.lpHz })
        v->value = nan;
    bad.master.limitCeilingDb.value = std::numeric_limits<float>::infinity();
    // Chain snaps the volume to 1, so the good bus is sent to 0.85 to make the same ramp as the
    // bad one, whose NaN stands for that default.
    good.master.masterVolume.value = 0.85f; // the default
    const auto send = kobu::test::noise (256, 21, 0.3f);
    for (int b = 0; b < 20; ++b)
    {
        auto mix = kobu::test::noise (256, 30u + (unsigned) b, 0.8f);
        auto l1 = mix, r1 = mix, l2 = mix, r2 = mix;
        bad.run (l1.data(), r1.data(), 256, nullptr, nullptr, nullptr, nullptr, send.data(), send.data());
        good.run (l2.data(), r2.data(), 256, nullptr, nullptr, nullptr, nullptr, send.data(), send.data());
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_TRUE (std::isfinite (l1[(size_t) i])) << b << " " << i;
            ASSERT_EQ (l1[(size_t) i], l2[(size_t) i]) << b << " " << i;
        }
    }

    // A value that is not finite in the mix itself: the block it comes out
    // in is silent (take too), and the bus then plays on cleanly.
    Chain c (48000.0, 256);
    // The test does not fix which block falls silent: the chain delays by 114 frames, so a fault
    // at frame 200 can surface in the next block, at 314 - 256 = 58.
    bool silentBlock = false;
    for (int b = 0; b < 8; ++b)
    {
        auto l = kobu::test::noise (256, 40u + (unsigned) b, 0.5f), r = l, tl = l, tr = l;
        if (b == 2)
            l[200] = nan;
        // The mix buffers serve as the sends too. This works because process() reads frame i of
        // the sends before it adds to frame i of the output.
        c.run (l.data(), r.data(), 256, nullptr, nullptr, tl.data(), tr.data(), l.data(), r.data());
        bool allZero = true, finite = true;
        for (int i = 0; i < 256; ++i)
        {
            allZero = allZero && l[(size_t) i] == 0.0f && tl[(size_t) i] == 0.0f;
            finite = finite && std::isfinite (l[(size_t) i]) && std::isfinite (tl[(size_t) i]);
        }
        ASSERT_TRUE (finite) << b;
        silentBlock = silentBlock || allZero;
        if (b >= 5)
        {
            EXPECT_FALSE (allZero) << "plays on after the fault";
        }
    }
    EXPECT_TRUE (silentBlock);
}

TEST (MasterChain, FilterSweepThroughTheCentreDoesNotClick)
{
    Chain c (48000.0, 64);
    std::vector<float> in, out;
    for (int b = 0; b < 600; ++b)
    {
        const float t = (float) b / 599.0f;
        // Goes from -0.1 up to 0.1 and back, so the filter passes through its off range around the
        // centre twice.
        c.master.filterPos.value = -0.1f + 0.2f * (t < 0.5f ? 2.0f * t : 2.0f - 2.0f * t);
        std::vector<float> l (64), r;
        for (int i = 0; i < 64; ++i)
        {
            // The phase counts all frames so far, which keeps the sine unbroken across blocks; a
            // jump in the input would raise the allowed step and hide a click.
            l[(size_t) i] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 5000.0 * (double) in.size() / 48000.0);
            in.push_back (l[(size_t) i]);
        }
        r = l;
        c.run (l.data(), r.data(), 64);
        out.insert (out.end(), l.begin(), l.end());
    }
    float inStep = 0.0f, outStep = 0.0f;
    for (size_t i = 1; i < in.size(); ++i)
        inStep = std::max (inStep, std::abs (in[i] - in[i - 1]));
    // The first 2000 frames are skipped, so the start of the run is not judged. The steepest step
    // of this sine is about 0.32, which leaves the output a limit near 0.35.
    for (size_t i = 2000; i < out.size(); ++i)
        outStep = std::max (outStep, std::abs (out[i] - out[i - 1]));
    EXPECT_LE (outStep, 1.1f * inStep);
}

// Passes the monitor pair, the take and the sends together, so the optional branches of the output
// stage run while allocations are counted.
TEST (MasterChain, WholeChainDoesNotAllocate)
{
    Chain c (48000.0, 256);
    c.master.clipOn = true;
    c.master.compOn = true;
    setValue (c.master.filterPos, -0.4f);
    setValue (c.master.compThresholdDb, -20.0f);
    setValue (c.master.limitGain, 2.0f);
    const auto send = kobu::test::noise (256, 5, 0.3f);
    std::vector<float> l (256), r (256), a (256, 0.01f), tl (256), tr (256);
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 200; ++b)
    {
        // The filter changes sides every 20 blocks and the clipper toggles every 15, so switching
        // units on and off is covered too.
        c.master.filterPos.value = b % 40 < 20 ? -0.4f : 0.3f;
        c.master.clipOn = b % 30 < 15;
        std::copy (send.begin(), send.end(), l.begin());
        std::copy (send.begin(), send.end(), r.begin());
        c.run (l.data(), r.data(), 256, a.data(), a.data(), tl.data(), tr.data(), send.data(), send.data());
    }
    EXPECT_EQ (allocations.count(), 0u);
    // Shows that the compressor was really reducing in the last block, so the count was not taken
    // on an idle chain.
    EXPECT_LT (c.master.compReduction.load(), 0.0f);
    EXPECT_LE (c.master.limitReduction.load(), 0.0f);
}
} // namespace
