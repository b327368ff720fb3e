#include "kobu/analysis/AuditionPlayer.h"
#include "kobu/Transport.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
std::shared_ptr<const kobu::SampleData> ramp (int frames, float rate)
{
    std::vector<float> l ((size_t)frames), r ((size_t)frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t)i] = r[(size_t)i] = (float)i;
    return std::make_shared<const kobu::SampleData> ("ramp", "/ramp.wav", std::move (l), std::move (r), rate);
}

struct Voice
{
    kobu::AuditionPlayer voice;
    kobu::Transport transport;
    std::vector<float> l = std::vector<float> (64), r = std::vector<float> (64);

    Voice () { voice.prepare (48000.0); }

    bool block ()
    {
        std::fill (l.begin (), l.end (), 0.0f);
        std::fill (r.begin (), r.end (), 0.0f);
        return voice.render (transport, l.data (), r.data (), (int)l.size ());
    }
};
} // namespace

TEST (AuditionPlayerTest, PlaysTheSampleAtItsGainThenFallsSilent)
{
    Voice v;
    EXPECT_TRUE (v.voice.isIdle ());
    EXPECT_LT (v.voice.position (), 0.0f);
    ASSERT_TRUE (v.voice.play (ramp (100, 48000.0f), 0.0f, false));
    EXPECT_FALSE (v.voice.isIdle ());
    ASSERT_TRUE (v.block ());
    EXPECT_FLOAT_EQ (v.l[10], 10.0f);
    EXPECT_FLOAT_EQ (v.r[63], 63.0f);
    EXPECT_GT (v.voice.position (), 0.0f);
    v.block (); // the last 36 frames, then silence
    EXPECT_FLOAT_EQ (v.l[35], 99.0f);
    EXPECT_FLOAT_EQ (v.l[36], 0.0f);
    EXPECT_LT (v.voice.position (), 0.0f);
    EXPECT_TRUE (v.voice.isIdle ());
    EXPECT_FALSE (v.block ());
}

TEST (AuditionPlayerTest, MovedAndOtherRateSamplesPlayAtTheirSpeed)
{
    Voice v;
    v.voice.playMoved (ramp (1000, 48000.0f), 0.0f, 12);
    v.block ();
    EXPECT_FLOAT_EQ (v.l[10], 20.0f) << "an octave up reads twice as fast";
    v.voice.play (ramp (1000, 24000.0f), -6.0f, true);
    v.block ();
    EXPECT_NEAR (v.l[10], 5.0f * 0.501187f, 1e-3f) << "half the rate, and -6 dB";
    v.voice.stop ();
    EXPECT_FALSE (v.block ());
    EXPECT_LT (v.voice.position (), 0.0f);
}

TEST (AuditionPlayerTest, TheAudioThreadNeitherAllocatesNorFrees)
{
    Voice v;
    std::weak_ptr<const kobu::SampleData> first;
    {
        auto s = ramp (100, 48000.0f);
        first = s;
        v.voice.play (std::move (s), 0.0f, false);
    }
    v.voice.play (ramp (100, 48000.0f), 0.0f, false);
    {
        kobu::test::ScopedAllocationCounter allocations;
        for (int i = 0; i < 4; ++i)
            v.block ();
        EXPECT_EQ (allocations.count (), 0u);
    }
    EXPECT_FALSE (first.expired ()) << "what the audio thread let go of waits for the message thread";
    v.voice.collectGarbage ();
    EXPECT_TRUE (first.expired ());
}
