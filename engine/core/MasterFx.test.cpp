#include "kobu/MasterState.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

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

void setValue (kobu::SmoothedValue& v, float x)
{
    v.value = x;
    v.snap();
}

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
    m.delayTimeNorm.value = 1.0f;
    EXPECT_NEAR (MasterFx::delaySettings (m, 120.0).timeMs, 4000.0f, 0.01f);
}

TEST (MasterFx, ReverbKnobsAndColourValues)
{
    struct Case
    {
        float decayKnob, dampKnob, decayMs, dampHz;
    };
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
    std::vector<float> sendL = std::vector<float> (kBlock), sendR = sendL, silence = sendL, outL = sendL,
                       outR = sendL, refL = sendL, refR = sendL;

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
            seed = seed * 1664525u + 1013904223u;
            sendL[(size_t) i] = loud ? (float) (seed >> 8) / 16777216.0f - 0.5f : 0.0f;
            sendR[(size_t) i] = -0.5f * sendL[(size_t) i];
        }
        std::fill (outL.begin(), outL.end(), 0.0f);
        std::fill (outR.begin(), outR.end(), 0.0f);
        fx.follow (master, kBlock, 120.0);
        const float* dl = toDelay ? sendL.data() : silence.data();
        const float* dr = toDelay ? sendR.data() : silence.data();
        const float* rl = toDelay ? silence.data() : sendL.data();
        const float* rr = toDelay ? silence.data() : sendR.data();
        fx.process (master, dl, dr, rl, rr, outL.data(), outR.data(), kBlock);

        delayRef.configure (MasterFx::delaySettings (master, 120.0));
        reverbRef.configure (MasterFx::reverbSettings (master));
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
        ASSERT_GE (sleptAt, 0);
        // Not before the echo or the pre-delayed sound came back and died.
        EXPECT_GT (sleptAt * Bus::kBlock, toDelay ? 33600 : 5760);

        // Asleep: the mix is untouched, while a copy of the unit run on
        // regardless has nothing audible left to give.
        MasterDelay delayCopy = bus->delayRef;
        MasterReverb reverbCopy = bus->reverbRef;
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
                ASSERT_EQ (bus->outL[(size_t) i], bus->refL[(size_t) i]) << "block " << awake;
                ASSERT_EQ (bus->outR[(size_t) i], bus->refR[(size_t) i]) << "block " << awake;
                peak = std::max (peak, std::abs (bus->outL[(size_t) i]));
            }
            if (idle())
                break;
        }
        EXPECT_GT (awake, 20);
        EXPECT_LT (awake, 2000);
        EXPECT_GT (peak, 0.01f);
    }
}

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
    kobu::test::ScopedAllocationCounter allocations;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 50 == 0)
        {
            bus->master.reverbSize.value = (float) (b % 100) / 100.0f;
            bus->master.delayColour.hpHz.value = b % 100 == 0 ? 200.0f : 20.0f;
        }
        bus->fx.follow (bus->master, Bus::kBlock, 100.0 + b * 0.1);
        bus->fx.process (bus->master, l.data(), r.data(), l.data(), r.data(), bus->outL.data(), bus->outR.data(),
                         Bus::kBlock);
    }
    EXPECT_EQ (allocations.count(), 0u);
    for (float v : bus->outL)
        ASSERT_TRUE (std::isfinite (v));
}
} // namespace
