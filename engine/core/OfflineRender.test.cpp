#include "kobu/OfflineRender.h"

#include "kobu/Engine.h"
#include "kobu/KitSet.h"
#include "kobu/PlayerState.h"
#include "kobu/SampleData.h"
#include "kobu/StemSet.h"
#include "kobu/StretchWorker.h"
#include "kobu/Transport.h"
#include "kobu/listening/Onsets.h"
#include "kobu/listening/SlicePoints.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

using Shape = std::function<float (int frame, double seconds)>;

std::shared_ptr<const kobu::SampleData> makeSample (
    int frames, float rate, const Shape& shape, const char* name = "loop")
{
    std::vector<float> l ((size_t)frames), r ((size_t)frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t)i] = r[(size_t)i] = shape (i, i / (double)rate);
    return std::make_shared<const kobu::SampleData> (
        name, std::string ("/samples/") + name + ".wav", std::move (l), std::move (r), rate);
}

/** A session of 24 default players at 120 BPM; player 2 is the one rendered. */
struct Bounce
{
    Bounce ()
    {
        session.bpm = 120.0;
        session.players.resize (24);
    }

    kobu::SessionData::Player& player () { return session.players[2]; }

    /** Player 2 as a 2-bar LOOP of a 4-second sample at its own tempo of 120. */
    void twoBarLoop (const Shape& shape)
    {
        auto& p = player ();
        p.mode = kobu::ModeLoop;
        p.loopLengthBarsX100 = 200;
        p.sampleBpm = 120.0f;
        p.bpmManual = true;
        sample = makeSample (192000, (float)kRate, shape);
    }

    kobu::OfflineRender run (kobu::OfflineRenderOptions o = {})
    {
        return kobu::renderPlayerOffline (session, 2, sample, o, kit);
    }

    kobu::SessionData session;
    std::shared_ptr<const kobu::SampleData> sample;
    std::shared_ptr<const kobu::KitSet> kit;
};

struct OfflineRenderTest : ::testing::Test, Bounce
{
};

/** The floating-point control bits of this thread: flush-to-zero,
    denormals-are-zero, rounding and exception masks, without the exception
    flags that any arithmetic may raise. */
unsigned fpMode () { return _mm_getcsr () & ~0x3Fu; }

struct Refusal
{
    const char* what;
    std::function<void (Bounce&, kobu::OfflineRenderOptions&, int& player)> setup;
    const char* error;
};

TEST_F (OfflineRenderTest, RefusesInOrderWithTheMusiciansWords)
{
    const auto tone = [] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 220.0 * t); };
    const auto soundingKit = []
    {
        auto k = std::make_shared<kobu::KitSet> ();
        k->pads[3] = makeSample (
            4800, 48000.0f, [] (int i, double) { return i < 100 ? 0.9f : 0.0f; }, "hat");
        return k;
    };
    const Refusal cases[] = {
        { "a player below 0", [] (auto&, auto&, int& i) { i = -1; }, "no such player" },
        { "a player past the strips", [] (auto&, auto&, int& i) { i = 24; }, "no such player" },
        { "a player past the session's list",
            [] (auto& t, auto&, int& i)
            {
                t.session.players.resize (2);
                i = 2;
            },
            "no such player" },
        { "a KIT without a kit, even with notes",
            [] (auto& t, auto&, int&)
            {
                t.player ().mode = kobu::ModeKit;
                t.player ().notes = { kobu::Note { 0, 0.25, 0 } };
            },
            "the kit is empty" },
        { "a KIT whose eight pads are all empty",
            [] (auto& t, auto&, int&)
            {
                t.player ().mode = kobu::ModeKit;
                t.player ().notes = { kobu::Note { 0, 0.25, 0 } };
                auto k = std::make_shared<kobu::KitSet> ();
                k->pads[0] = makeSample (0, 48000.0f, {}, "kick");
                t.kit = k;
            },
            "the kit is empty" },
        { "an empty kit before an empty roll",
            [] (auto& t, auto&, int&) { t.player ().mode = kobu::ModeKit; }, "the kit is empty" },
        { "a KIT with sound and no notes",
            [&] (auto& t, auto&, int&)
            {
                t.player ().mode = kobu::ModeKit;
                t.kit = soundingKit ();
            },
            "nothing written in the roll" },
        { "a LOOP without a sample", [] (auto& t, auto&, int&) { t.player ().mode = kobu::ModeLoop; },
            "the player is empty" },
        { "a 1-SHOT whose sample has no frames",
            [] (auto& t, auto&, int&)
            {
                t.player ().mode = kobu::ModeOneShot;
                t.sample = makeSample (0, 48000.0f, {});
            },
            "the player is empty" },
        { "drums and bass without a stem set",
            [&] (auto& t, auto&, int&)
            {
                t.twoBarLoop (tone);
                t.player ().stems = 3;
            },
            "stems not separated yet" },
        { "a stem set of another sample",
            [&] (auto& t, auto& o, int&)
            {
                t.twoBarLoop (tone);
                t.player ().stems = 1;
                auto other = makeSample (192000, 48000.0f, tone, "other");
                auto set = std::make_shared<kobu::stems::StemSet> (other, true);
                for (int c = 0; c < set->chunkCount; ++c)
                    set->markChunkReady (c);
                o.stems = set;
            },
            "stems not separated yet" },
        { "a stem set still being separated",
            [&] (auto& t, auto& o, int&)
            {
                t.twoBarLoop (tone);
                t.player ().stems = 4;
                o.stems = std::make_shared<kobu::stems::StemSet> (t.sample, true);
            },
            "stems not separated yet" },
        { "a TRACK with nothing to load",
            [] (auto& t, auto& o, int&)
            {
                t.player ().mode = kobu::ModeSynth;
                o.track = true;
            },
            "the track did not load" },
        { "a SYNTH with no roll", [] (auto& t, auto&, int&) { t.player ().mode = kobu::ModeSynth; },
            "that loop has no length" },
    };
    for (const auto& c : cases)
    {
        Bounce t;
        kobu::OfflineRenderOptions o;
        int index = 2;
        c.setup (t, o, index);
        const auto r = kobu::renderPlayerOffline (t.session, index, t.sample, o, t.kit);
        EXPECT_FALSE (r.ok) << c.what;
        EXPECT_EQ (r.error, c.error) << c.what;
        EXPECT_TRUE (r.left.empty () && r.right.empty ()) << c.what;
        EXPECT_EQ (r.bars, 0.0) << c.what;
        EXPECT_EQ (r.peak, 0.0f) << c.what;
    }
}

TEST_F (OfflineRenderTest, StemsPlayWhenTheirSetIsCompleteAndTheWholeMixNeedsNone)
{
    twoBarLoop ([] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 220.0 * t); });
    player ().stems = 15;
    const auto whole = run ();
    ASSERT_TRUE (whole.ok) << whole.error;
    EXPECT_GT (whole.peak, 0.3f);

    // The stems of this set are silent: the drums alone must be too, which
    // only happens when the set reached the player.
    auto set = std::make_shared<kobu::stems::StemSet> (sample, true);
    for (int c = 0; c < set->chunkCount; ++c)
        set->markChunkReady (c);
    player ().stems = 1;
    kobu::OfflineRenderOptions o;
    o.stems = set;
    const auto drums = run (o);
    ASSERT_TRUE (drums.ok) << drums.error;
    EXPECT_EQ (drums.left.size (), 192000u);
    EXPECT_LT (drums.peak, 1e-3f);
}

TEST_F (OfflineRenderTest, ATwoBarLoopIsExactlyTwoBarsAndJoinsSeamlessly)
{
    // A 100 Hz tone is periodic in the 4 s loop, so the captured pass should
    // run on from its last sample into its first as if it went on playing.
    twoBarLoop ([] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 100.0 * t); });
    for (int block : { 512, 64 }) // 64: a bar is a whole number of blocks
    {
        kobu::OfflineRenderOptions o;
        o.blockSize = block;
        const auto r = run (o);
        ASSERT_TRUE (r.ok) << r.error;
        ASSERT_EQ (r.left.size (), 192000u);
        ASSERT_EQ (r.right.size (), 192000u);
        EXPECT_DOUBLE_EQ (r.bars, 2.0);
        float step = 0.0f, peak = 0.0f;
        for (size_t i = 1; i < r.left.size (); ++i)
        {
            step = std::max (step, std::abs (r.left[i] - r.left[i - 1]));
            peak = std::max ({ peak, std::abs (r.left[i]), std::abs (r.right[i]) });
        }
        EXPECT_GT (peak, 0.3f) << "the tone plays at the strip's fader";
        EXPECT_EQ (r.peak, std::max (peak, std::max (std::abs (r.left[0]), std::abs (r.right[0]))));
        EXPECT_LE (std::abs (r.left.front () - r.left.back ()), step * 1.01f)
            << "no jump at the seam, block " << block;
    }
}

TEST_F (OfflineRenderTest, ThePassStartsWithTheTailOfThePassBefore)
{
    // The sample is silent but for a burst at its very end; the reverb it
    // feeds rings on across the seam into the start of the pass.
    twoBarLoop ([] (int i, double t)
        { return i >= 190000 && i < 191000 ? 0.8f * (float)std::sin (kTwoPi * 880.0 * t) : 0.0f; });
    player ().reverbSend = 1.0f;
    session.reverbDecay = 0.8f;
    const auto r = run ();
    ASSERT_TRUE (r.ok) << r.error;
    ASSERT_EQ (r.left.size (), 192000u);
    double head = 0.0;
    for (size_t i = 0; i < 4800; ++i)
        head += (double)r.left[i] * r.left[i] + (double)r.right[i] * r.right[i];
    EXPECT_GT (std::sqrt (head / 9600.0), 1e-3) << "the first 100 ms carry the reverb of the burst";
}

TEST_F (OfflineRenderTest, RateAndBlockFollowTheirLimits)
{
    struct Case
    {
        double rate;
        int32_t block;
        double renderRate;
        int32_t renderBlock;
    };
    const Case cases[] = {
        { 0.0, 10, 48000.0, 64 },
        { -44100.0, 20000, 48000.0, 8192 },
        { 44100.0, 64, 44100.0, 64 },
        { 96000.0, 8192, 96000.0, 8192 },
        { std::nan (""), 512, 48000.0, 512 },
    };
    for (const auto& c : cases)
    {
        kobu::OfflineRenderOptions o;
        o.sampleRate = c.rate;
        o.blockSize = c.block;
        EXPECT_EQ (o.renderRate (), c.renderRate) << c.rate;
        EXPECT_EQ (o.renderBlock (), c.renderBlock) << c.block;
    }

    twoBarLoop ([] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 100.0 * t); });
    kobu::OfflineRenderOptions atZero;
    atZero.sampleRate = 0.0;
    atZero.blockSize = 10;
    kobu::OfflineRenderOptions at48;
    at48.blockSize = 64;
    const auto a = run (atZero);
    const auto b = run (at48);
    ASSERT_TRUE (a.ok) << a.error;
    EXPECT_EQ (a.left, b.left) << "rate 0 renders at 48 kHz";
    EXPECT_EQ (a.right, b.right);

    kobu::OfflineRenderOptions at441;
    at441.sampleRate = 44100.0;
    EXPECT_EQ (run (at441).left.size (), 176400u) << "two bars at 120 BPM and 44.1 kHz";
}

struct TrackTest : OfflineRenderTest
{
    TrackTest ()
    {
        // 40 s of silence with two 100 ms bursts, at 19.7 s and at 29.7 s.
        sample = makeSample (
            40 * 48000, (float)kRate,
            [] (int i, double t)
            {
                const bool first = i >= 945600 && i < 945600 + 4800;
                const bool second = i >= 1425600 && i < 1425600 + 4800;
                return first || second ? 0.8f * (float)std::sin (kTwoPi * 440.0 * t) : 0.0f;
            },
            "track");
        options.track = true;
        options.bpm = 100.0;
        options.firstBeatSec = 0.5;
        options.startBar = 8; // 0.5 s + 8 bars of 2.4 s: 19.7 s
    }

    static int64_t firstLoud (const kobu::OfflineRender& r, size_t from = 0)
    {
        for (size_t i = from; i < r.left.size (); ++i)
            if (std::abs (r.left[i]) > 0.05f)
                return (int64_t)i;
        return -1;
    }

    kobu::OfflineRenderOptions options;
};

TEST_F (TrackTest, StartsAtItsStartBarAndRunsToTheEndOrTheSpan)
{
    // At the track's own tempo the pass is the 20.3 s left after 19.7 s,
    // which a 30 s span does not shorten; 100 BPM at 48 kHz also makes a bar
    // a whole number of blocks.
    session.bpm = 100.0;
    options.spanSeconds = 30.0;
    const auto same = run (options);
    ASSERT_TRUE (same.ok) << same.error;
    EXPECT_EQ (same.left.size (), 974400u);
    EXPECT_NEAR (same.bars, 974400.0 / 115200.0, 1e-12);
    EXPECT_LE (firstLoud (same), 48) << "the burst at 19.7 s opens the pass";
    EXPECT_NEAR ((double)firstLoud (same, 240000), 480000.0, 48.0) << "the second burst 10 s later";

    // At 120 BPM the same 20.3 s of song go by 1.2 times faster.
    session.bpm = 120.0;
    const auto faster = run (options);
    ASSERT_TRUE (faster.ok) << faster.error;
    EXPECT_EQ (faster.left.size (), 812000u);
    EXPECT_LE (firstLoud (faster), 48);
    // Stretched, the spectral engine places an onset within a few ms.
    EXPECT_NEAR ((double)firstLoud (faster, 240000), 400000.0, 240.0);

    // A span shorter than what is left ends the pass.
    options.spanSeconds = 6.0;
    EXPECT_EQ (run (options).left.size (), 240000u);

    // Without a grid the start is given in seconds.
    options.bpm = 0.0;
    options.startSec = 29.7;
    options.spanSeconds = 0.0;
    session.bpm = 100.0;
    const auto free = run (options);
    ASSERT_TRUE (free.ok) << free.error;
    EXPECT_EQ (free.left.size (), (size_t)std::llround (10.3 * kRate));
    EXPECT_LE (firstLoud (free), 48);
}

TEST_F (OfflineRenderTest, APassTooLongForMemoryIsRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP () << "a sanitizer's allocator ends the program on a request this large instead of throwing";
#endif
    // A track whose rate says it lasts three years: its pass cannot be held.
    sample = makeSample (
        100, 1e-6f, [] (int, double) { return 0.1f; }, "forever");
    kobu::OfflineRenderOptions o;
    o.track = true;
    const auto r = run (o);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.error, "not enough memory to render it");
    EXPECT_TRUE (r.left.empty ());
}

TEST_F (OfflineRenderTest, RollsSetTheLengthOfSynthKitAndSlicePlayers)
{
    {
        Bounce t;
        t.player ().mode = kobu::ModeSynth;
        t.player ().seqLengthBarsX100 = 300;
        t.player ().notes = { kobu::Note { 0, 1, 0 }, kobu::Note { 4, 1, 7 } };
        const auto r = kobu::renderPlayerOffline (t.session, 2, nullptr, {}, nullptr);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.left.size (), 288000u) << "three bars of the roll";
        EXPECT_GT (r.peak, 0.01f);
    }
    {
        Bounce t;
        t.player ().mode = kobu::ModeKit;
        t.player ().notes
            = { kobu::Note { 0, 0.25, 0 }, kobu::Note { 9.5, 0.25, 0 } }; // ends at 9.75: a 4-bar roll
        auto k = std::make_shared<kobu::KitSet> ();
        k->pads[0] = makeSample (
            4800, 48000.0f, [] (int i, double) { return 0.9f * std::exp (-i / 400.0f); }, "kick");
        t.kit = k;
        const auto r = t.run ();
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.left.size (), 384000u);
        EXPECT_DOUBLE_EQ (r.bars, 4.0);
        EXPECT_GT (r.peak, 0.1f);
    }
    {
        Bounce t;
        t.player ().mode = kobu::ModeSlice;
        t.player ().sliceType = kobu::sliceByBeat;
        t.player ().sliceGridDiv32 = 8;
        t.player ().sampleBpm = 120.0f;
        t.player ().seqLengthBarsX100 = 100;
        t.player ().notes = { kobu::Note { 1, 0.5, 1 } };
        // A quarter of silence, then a tone: only a cut at beat 1 makes slice 1 sound.
        t.sample = makeSample (96000, 48000.0f,
            [] (int i, double s)
            { return i >= 24000 && i < 48000 ? 0.6f * (float)std::sin (kTwoPi * 330.0 * s) : 0.0f; });
        const auto r = t.run ();
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.left.size (), 96000u);
        EXPECT_GT (r.peak, 0.1f) << "slice 1 sounds";
    }
}

TEST_F (OfflineRenderTest, TheRestOfTheSessionIsSilentAndIsolationResetsTheMix)
{
    twoBarLoop ([] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 100.0 * t); });
    session.players[5].mode = kobu::ModeSynth;
    session.players[5].notes = { kobu::Note { 0, 4, 0 } };
    session.players[5].solo = true; // a solo elsewhere must not silence the bounce
    session.masterVolume = 0.2f;
    session.limitOn = true;
    const auto mixed = run ();
    ASSERT_TRUE (mixed.ok) << mixed.error;
    EXPECT_GT (mixed.peak, 0.3f);

    player ().volume = 0.3f;
    player ().delaySend = 1.0f;
    kobu::OfflineRenderOptions alone;
    alone.isolate = true;
    const auto isolated = run (alone);
    ASSERT_TRUE (isolated.ok) << isolated.error;
    EXPECT_NEAR (isolated.peak / mixed.peak, 1.0f / 0.85f, 0.02f) << "isolated: full volume, no delay";
}

TEST_F (OfflineRenderTest, AStopEndsTheRenderWithNothing)
{
    twoBarLoop ([] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 100.0 * t); });
    std::atomic<bool> stop { true };
    kobu::OfflineRenderOptions o;
    o.stop = &stop;
    const auto before = run (o);
    EXPECT_FALSE (before.ok);
    EXPECT_EQ (before.error, "stopped");
    EXPECT_TRUE (before.left.empty ());

    // A stop during a long render is taken there: a render that looked only
    // before its first block would run its minutes and end with the pass.
    player ().loopLengthBarsX100 = 12800; // 128 bars: minutes of rendering
    stop = false;
    std::thread stopper (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            stop = true;
        });
    const auto during = run (o);
    stopper.join ();
    EXPECT_EQ (during.error, "stopped");
    EXPECT_TRUE (during.left.empty () && during.right.empty ());
}

TEST_F (OfflineRenderTest, TheCallersFloatingPointModeIsRestoredOnEveryReturn)
{
    const auto tone = [] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 100.0 * t); };
    std::atomic<bool> stopNow { true };
    const std::function<void (Bounce&, kobu::OfflineRenderOptions&)> paths[] = {
        [] (auto&, auto&) {}, // the player is empty
        [] (auto& t, auto& o)
        {
            t.player ().mode = kobu::ModeSynth;
            o.track = true; // the track did not load
        },
        [] (auto& t, auto&) { t.player ().mode = kobu::ModeSynth; }, // no length
        [&] (auto& t, auto& o)
        {
            t.twoBarLoop (tone);
            o.stop = &stopNow;
        },
        [&] (auto& t, auto&) { t.twoBarLoop (tone); }, // a whole render
    };
    for (bool flushing : { false, true })
        for (size_t k = 0; k < std::size (paths); ++k)
        {
            std::optional<juce::ScopedNoDenormals> outer;
            if (flushing)
                outer.emplace ();
            Bounce t;
            kobu::OfflineRenderOptions o;
            paths[k](t, o);
            const auto before = fpMode ();
            (void)t.run (o);
            EXPECT_EQ (fpMode (), before) << k << " " << flushing;
        }
}

/** Player 2 of `session` as a device would play it: a stopped block, the
    transport started, one bar and a little more, then the launch, then
    blocks until the same span the offline render keeps (its warm-up when
    the pass repeats, then the pass) has gone by: a LOOP playing its sample
    is launched to start two bars before its loop's end and warms for those
    two bars, a roll for whole passes lasting two bars. The session plays as
    it stands: nothing else is silenced. */
std::vector<float> liveSpan (const Bounce& t, size_t passFrames, bool warmed)
{
    const auto& stored = t.session.players[2];
    kobu::Transport transport;
    transport.prepare (kRate);
    kobu::Engine engine;
    engine.prepare (kRate, 512);
    engine.applySession (t.session, transport);
    auto& p = engine.strip (2);
    if (t.sample != nullptr)
        p.sampleRing.push (t.sample);
    if (t.kit != nullptr)
        p.kit.kitRing.push (t.kit);
    if (stored.mode == kobu::ModeSlice)
    {
        kobu::library::OnsetMap onsets;
        if (stored.sliceType == kobu::sliceByTransients)
            onsets = kobu::library::measureOnsets (*t.sample);
        auto set = std::make_shared<kobu::SliceSet> ();
        set->positions = p.slicePoints (*t.sample, stored.sliceManual, &onsets);
        p.sliceRing.push (std::move (set));
    }
    kobu::StretchWorker provisioner { (int)kRate };
    provisioner.registerPlayer (&p);
    std::vector<float> l (512), r (512), out;
    const auto block = [&] { kobu::renderBlockOffline (provisioner, transport, engine, l.data (), r.data (), 512); };
    block ();
    const double v = transport.samplesPerBar ();
    transport.setPlaying (true);
    for (double rolled = 0.0; rolled <= v; rolled += 512)
        block ();
    const int64_t H = transport.getPosition ();
    const bool leads = warmed && stored.mode == kobu::ModeLoop && (stored.notes.empty () || !stored.loopFollowsRoll);
    if (leads)
        p.launchLeadBeats = 8.0;
    p.launchRequest = 1;
    const double F = (double)passFrames;
    auto D = warmed && !leads ? (int64_t)std::llround (F * std::max (1.0, std::ceil (2.0 * v / F))) : 0;
    int64_t from = -1;
    std::vector<float> left;
    while (from < 0 || (int64_t)left.size () < from + (int64_t)passFrames)
    {
        block ();
        left.insert (left.end (), l.begin (), l.end ());
        if (from < 0 && p.clipState == 2)
        {
            if (leads)
                D = transport.sampleAtBeat (p.clipStartBeat + 8.0) - transport.sampleAtBeat (p.clipStartBeat);
            from = transport.sampleAtBeat (p.clipStartBeat) - H + engine.masterFx.latency () + D;
        }
        if (left.size () > 60 * (size_t)kRate)
            return {};
    }
    return { left.begin () + from, left.begin () + from + (int64_t)passFrames };
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float most = 0.0f;
    for (size_t i = 0; i < std::min (a.size (), b.size ()); ++i)
        most = std::max (most, std::abs (a[i] - b[i]));
    return most;
}

/** How much of `b` there is in `a`: their normalised correlation. */
double likeness (const float* a, const float* b, size_t n)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (double)a[i] * b[i];
        aa += (double)a[i] * a[i];
        bb += (double)b[i] * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

/** A one-bar phrase at 120 BPM: a decaying tone on every beat, each higher
    than the one before, all well above where the channel's filters turn
    the phase. */
float beatHits (int i, double)
{
    const int at = i % 24000;
    return 0.7f * std::exp (-at / 2500.0f) * (float)std::sin (kTwoPi * (440.0 + 110.0 * (i / 24000)) * at / kRate);
}

/** Player 2 as a SLICE of a one-bar break at its own tempo, cut by `type`
    (on the grid: every beat). */
void slicedBreak (Bounce& t, int type)
{
    auto& p = t.player ();
    p.mode = kobu::ModeSlice;
    p.sliceType = type;
    p.sliceGridDiv32 = 8;
    p.sampleBpm = 120.0f;
    t.sample = makeSample (96000, (float)kRate, beatHits, "break");
}

struct KindCase
{
    const char* what;
    std::function<void (Bounce&)> setup;
    size_t frames; ///< one pass
};

TEST_F (OfflineRenderTest, EveryKindWithAPartRendersWhatTheLiveEnginePlays)
{
    const KindCase cases[] = {
        { "a SLICE playing its slices in a new order",
            [] (Bounce& t)
            {
                slicedBreak (t, kobu::sliceByBeat);
                t.player ().notes = { { 0, 0.5, 3 }, { 1, 0.5, 1 }, { 2, 0.5, 2 }, { 3, 0.5, 0 } };
            },
            96000 },
        { "a 1-SHOT hit on the beats of a two-bar part",
            [] (Bounce& t)
            {
                auto& p = t.player ();
                p.mode = kobu::ModeOneShot;
                p.seqLengthBarsX100 = 200;
                p.notes = { { 0, 0.25, 0 }, { 2, 0.25, 0 }, { 4, 0.25, 0 }, { 6.5, 0.25, 0 } };
                t.sample = makeSample (12000, (float)kRate, beatHits, "snare");
            },
            192000 },
        { "a SYNTH playing a written bar",
            [] (Bounce& t)
            {
                auto& p = t.player ();
                p.mode = kobu::ModeSynth;
                p.reverbSend = 0.3f;
                p.notes = { { 0, 1, 0 }, { 1, 1, 3 }, { 2, 2, 7 } };
            },
            96000 },
    };
    for (const auto& c : cases)
    {
        Bounce t;
        // The master as the offline render sets it, so the live engine plays the same mix.
        t.session.masterVolume = 1.0f;
        t.session.sidechainOn = t.session.limitOn = false;
        c.setup (t);
        const auto r = t.run ();
        ASSERT_TRUE (r.ok) << c.what << ": " << r.error;
        ASSERT_EQ (r.left.size (), c.frames) << c.what << ": one loop";
        EXPECT_GT (r.peak, 0.05f) << c.what;
        const auto live = liveSpan (t, r.left.size (), true);
        ASSERT_EQ (live.size (), r.left.size ()) << c.what;
        EXPECT_LT (largestDifference (r.left, live), 1e-4f) << c.what << ": the pass is what the live engine plays";
    }
}

TEST_F (OfflineRenderTest, AStretchedLoopIsThePassTheLiveEnginePlaysAfterItsWrap)
{
    // A loop recorded at 110 BPM, stretched to 120: each bar a tone of its
    // own, struck and decaying, so the pass begins with the loop's end
    // ringing through the stretcher and the delay.
    struct Case
    {
        const char* what;
        int barsX100;
    };
    // Three bars start a bar in; three beats start a beat before their end,
    // two passes and a bit before the captured one.
    for (const auto c : { Case { "three bars", 300 }, Case { "three beats, shorter than the warm-up", 75 } })
    {
        Bounce t;
        t.session.masterVolume = 1.0f;
        t.session.sidechainOn = t.session.limitOn = false;
        auto& p = t.player ();
        p.mode = kobu::ModeLoop;
        p.loopLengthBarsX100 = c.barsX100;
        p.sampleBpm = 110.0f;
        p.bpmManual = true;
        p.delaySend = 0.4f;
        const int bar = (int)std::lround (4 * 60.0 / 110.0 * kRate);
        t.sample = makeSample (bar * c.barsX100 / 100, (float)kRate,
            [bar] (int i, double s)
            {
                const double hz = (i / bar) % 2 == 0 ? 330.0 : 392.0;
                return 0.4f * std::exp (-(float)(i % bar) / 20000.0f) * (float)std::sin (kTwoPi * hz * s);
            });
        const auto r = t.run ();
        ASSERT_TRUE (r.ok) << c.what << ": " << r.error;
        ASSERT_EQ (r.left.size (), (size_t)(96000 * c.barsX100 / 100)) << c.what << ": one loop at 120 BPM";
        EXPECT_GT (r.peak, 0.05f) << c.what;
        const auto live = liveSpan (t, r.left.size (), true);
        ASSERT_EQ (live.size (), r.left.size ()) << c.what;
        EXPECT_LT (largestDifference (r.left, live), 1e-4f) << c.what << ": the pass is what the live engine plays";
    }
}

// A LOOP stretched ahead on a thread of its own renders the very samples
// the stretch in line renders, through the take-over from the stretcher
// in the callback, the loop's wraps and the sends' tails, at any block size:
// so the files are what they were, to the bit.
TEST_F (OfflineRenderTest, AStretchAheadRendersTheSamplesOfTheStretchInLine)
{
    struct Case
    {
        const char* what;
        int barsX100, block;
        float sampleBpm, pitch;
        bool mono;
    };
    const Case cases[] = {
        { "two bars from 110 BPM, 512-frame blocks", 200, 512, 110.0f, 0.0f, false },
        { "three beats from 110 BPM, 64-frame blocks", 75, 64, 110.0f, 0.0f, false },
        { "four bars from 128 BPM, up 3 semitones", 400, 512, 128.0f, 3.0f, false },
        { "one bar, mono, 2048-frame blocks", 100, 2048, 100.0f, 0.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bounce t;
        auto& p = t.player ();
        p.mode = kobu::ModeLoop;
        p.loopLengthBarsX100 = c.barsX100;
        p.sampleBpm = c.sampleBpm;
        p.bpmManual = true;
        p.pitchMode = false; // the spectral stretcher, not the resampler
        p.pitchSemitones = c.pitch;
        p.delaySend = 0.3f;
        p.reverbSend = 0.3f;
        const int bar = (int)std::lround (4 * 60.0 / c.sampleBpm * kRate);
        auto shape = [bar] (int i, double s)
        {
            const double hz = (i / (bar / 4)) % 3 == 0 ? 330.0 : 523.0;
            return 0.4f * std::exp (-(float)(i % (bar / 4)) / 8000.0f) * (float)std::sin (kTwoPi * hz * s);
        };
        t.sample = makeSample (bar * c.barsX100 / 100, (float)kRate, shape);
        if (!c.mono)
        {
            auto right = t.sample->left;
            for (size_t i = 0; i < right.size (); ++i)
                right[i] *= 0.5f + 0.5f * (float)(i % 1000) / 1000.0f;
            t.sample = std::make_shared<const kobu::SampleData> (
                "loop", "/samples/loop.wav", t.sample->left, std::move (right), (float)kRate);
        }
        kobu::OfflineRenderOptions o;
        o.blockSize = c.block;
        o.stretchAhead = false;
        const auto inLine = t.run (o);
        o.stretchAhead = true;
        const auto ahead = t.run (o);
        ASSERT_TRUE (inLine.ok) << inLine.error;
        ASSERT_TRUE (ahead.ok) << ahead.error;
        EXPECT_GT (inLine.peak, 0.05f);
        ASSERT_EQ (ahead.left.size (), inLine.left.size ());
        EXPECT_EQ (std::memcmp (ahead.left.data (), inLine.left.data (), sizeof (float) * inLine.left.size ()), 0);
        EXPECT_EQ (std::memcmp (ahead.right.data (), inLine.right.data (), sizeof (float) * inLine.right.size ()), 0);
        EXPECT_EQ (ahead.peak, inLine.peak);
        EXPECT_EQ (inLine.stretchedAhead, 0);
        EXPECT_GT (ahead.stretchedAhead, (int64_t)ahead.left.size ()) << "the pass and its lead came from the stream";
    }
}

TEST_F (OfflineRenderTest, AOneShotOrASliceWithoutAPartPlaysItsSampleOnce)
{
    // No part: a launch alone would start neither, yet each plays its
    // sample once from the launch, a SLICE slice after slice.
    const KindCase cases[] = {
        { "a 1-SHOT, its one hit",
            [] (Bounce& t)
            {
                t.player ().mode = kobu::ModeOneShot;
                t.sample = makeSample (30000, (float)kRate, beatHits, "snare");
            },
            30000 },
        { "a SLICE on the beat grid",
            [] (Bounce& t) { slicedBreak (t, kobu::sliceByBeat); },
            96000 },
        { "a SLICE cut at its transients",
            [] (Bounce& t) { slicedBreak (t, kobu::sliceByTransients); },
            96000 },
    };
    for (const auto& c : cases)
    {
        Bounce t;
        c.setup (t);
        const auto r = t.run ();
        ASSERT_TRUE (r.ok) << c.what << ": " << r.error;
        ASSERT_EQ (r.left.size (), c.frames) << c.what;
        EXPECT_GT (r.peak, 0.3f) << c.what;
        // From where the first slice starts, the sample plays on as it is:
        // every hit where the sample has it.
        size_t from = 0;
        while (from < c.frames && std::abs (r.left[from]) < 1e-3f)
            ++from;
        EXPECT_LT (from, c.frames / 20) << c.what;
        EXPECT_GT (likeness (r.left.data () + from, t.sample->left.data () + from, c.frames - from), 0.95)
            << c.what;
    }
}

/** A small live engine playing a synth and a sample loop, as the device would. */
std::vector<float> renderLive (const std::shared_ptr<const kobu::SampleData>& sample, int blocks)
{
    kobu::SessionData d;
    d.bpm = 120.0;
    d.players.resize (24);
    d.players[0].mode = kobu::ModeSynth;
    d.players[0].notes = { kobu::Note { 0, 1, 0 }, kobu::Note { 1, 1, 3 }, kobu::Note { 2, 2, 7 } };
    d.players[0].reverbSend = 0.4f;
    d.players[1].mode = kobu::ModeLoop;
    d.players[1].loopLengthBarsX100 = 200;
    d.players[1].sampleBpm = 120.0f;
    d.players[1].bpmManual = true;
    d.players[1].delaySend = 0.5f;

    kobu::Transport transport;
    kobu::Engine engine;
    transport.prepare (kRate);
    engine.prepare (kRate, 512);
    engine.applySession (d, transport);
    engine.strip (1).sampleRing.push (sample);
    engine.strip (0).launchRequest = 1;
    engine.strip (1).launchRequest = 1;
    transport.setPlaying (true);
    std::vector<float> out, l (512), r (512);
    for (int b = 0; b < blocks; ++b)
    {
        transport.takePendingTempo ();
        engine.render (
            transport, l.data (), r.data (), 512, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        transport.advance (512);
        out.insert (out.end (), l.begin (), l.end ());
        out.insert (out.end (), r.begin (), r.end ());
    }
    return out;
}

TEST_F (OfflineRenderTest, TheLiveEngineSoundsTheSameWhileARenderRuns)
{
    twoBarLoop ([] (int, double t) { return 0.5f * (float)std::sin (kTwoPi * 100.0 * t); });
    const auto quiet = renderLive (sample, 600);

    std::atomic<bool> done { false };
    std::atomic<int> renders { 0 };
    std::thread offline (
        [&]
        {
            Bounce t;
            t.twoBarLoop ([] (int, double s) { return 0.5f * (float)std::sin (kTwoPi * 100.0 * s); });
            t.sample = sample; // the very sample the live engine plays
            t.player ().reverbSend = 0.5f;
            t.player ().delaySend = 0.5f;
            while (!done)
            {
                (void)t.run ();
                renders.fetch_add (1);
            }
        });
    const auto busy = renderLive (sample, 600);
    done = true;
    offline.join ();
    EXPECT_GE (renders.load (), 1);
    ASSERT_EQ (quiet.size (), busy.size ());
    EXPECT_TRUE (quiet == busy) << "bit-identical output";
    EXPECT_GT (*std::max_element (quiet.begin (), quiet.end ()), 0.05f) << "the live engine played";
}
} // namespace
