/*
 * Checks the voice pool by rendering short blocks of synthetic samples and comparing the output,
 * the voices' fields and the retire list with values worked out by hand. Most samples are
 * constant, so an output value shows gain directly; a ramp and a sine reveal which frames were
 * read. The Pool fixture joins a PolyVoices with a PlayerState whose held-key bits the tests set
 * and clear. Those bits have no effect until a test calls applyHeldNotes.
 */
#include "kobu/PlayerState.h"
#include "kobu/PolyVoices.h"
#include "kobu/SampleData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using kobu::PolyVoices;
constexpr double kPi = 3.14159265358979323846;

// Both channels get the same values, so looking at the left output is enough.
std::shared_ptr<const kobu::SampleData> sampleOf (int frames, const std::function<float (int)>& value)
{
    std::vector<float> l ((size_t) frames), r ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        l[(size_t) i] = r[(size_t) i] = value (i);
    return std::make_shared<const kobu::SampleData> ("s", "/s.wav", std::move (l), std::move (r), 48000.0f);
}

std::shared_ptr<const kobu::SampleData> constant (int frames, float level = 1.0f)
{
    return sampleOf (frames, [level] (int) { return level; });
}

// A pool and the output of its blocks.
struct Pool
{
    std::vector<float> render (int frames)
    {
        // The pool adds to its output buffers, so they have to start at zero for each block.
        std::vector<float> l ((size_t) frames), r ((size_t) frames);
        pool.render (l.data(), r.data(), frames);
        return l;
    }

    int activeCount() const
    {
        int n = 0;
        // Dead voices still hold a sample, so a check for the pointer alone would count them as
        // playing.
        for (const auto& v : pool.voices)
            n += v.sample != nullptr && ! v.dead;
        return n;
    }

    /** Frames rendered until no voice is active, at most `limit`. */
    int framesUntilSilent (int limit)
    {
        int frames = 0;
        while (pool.isActive() && frames < limit)
        {
            render (1);
            ++frames;
        }
        return frames;
    }

    void hold (std::initializer_list<int> midi)
    {
        for (const int m : midi)
            player.heldNotes[m >> 6].fetch_or ((uint64_t) 1 << (m & 63));
    }

    void lift (std::initializer_list<int> midi)
    {
        for (const int m : midi)
            player.heldNotes[m >> 6].fetch_and (~((uint64_t) 1 << (m & 63)));
    }

    PolyVoices pool;
    kobu::PlayerState player;
};

TEST (PolyVoices, TheNinthNoteStealsTheOldestAndTheSameKeyRetriggers)
{
    Pool p;
    const auto s = constant (48000);
    for (int k = 0; k < 8; ++k)
        p.pool.startNote (s, k, 0, 48000, false, 0.5f, false, 0);
    p.render (100);
    EXPECT_EQ (p.activeCount(), 8);

    p.pool.startNote (s, 20, 0, 48000, false, 0.5f, false, 0);
    // The eight slots are taken and none plays key 20, so the lowest serial loses its voice. That
    // is voice 0, the first one started.
    EXPECT_EQ (p.pool.voices[0].key, 20) << "the voice of serial 1";
    EXPECT_EQ (p.pool.voices[0].position, 0.0);
    EXPECT_EQ (p.pool.retiredCount, 1) << "its old sample waits for the engine";

    p.pool.startNote (s, 20, 0, 48000, false, 0.5f, false, 0);
    // The ninth note had serial 9, so this retrigger makes 10. It takes voice 0 because that one
    // already plays key 20, although voice 1 is older by now.
    EXPECT_EQ (p.pool.voices[0].serial, 10u) << "a sounding key retriggers its own voice";
    p.pool.startNote (s, 30, 0, 48000, false, 0.5f, false, 0);
    EXPECT_EQ (p.pool.voices[1].key, 30) << "now the oldest is voice 1";
    EXPECT_EQ (p.activeCount(), 8);
}

TEST (PolyVoices, WithTheRetireListFullANoteIsDroppedAndItsVoiceWaitsSilentForTheEngine)
{
    Pool p;
    const auto s = constant (48000);
    for (int k = 0; k < 8; ++k)
        p.pool.startNote (s, k, 0, 48000, false, 1.0f, false, 0);
    p.render (100);
    // Filling the list by hand leaves retireVoice no room, which is the only way a voice becomes
    // dead.
    for (auto& slot : p.pool.retired)
        slot = s;
    p.pool.retiredCount = PolyVoices::kRetired;

    p.pool.startNote (s, 20, 0, 48000, false, 1.0f, false, 0);
    EXPECT_EQ (p.pool.voices[0].key, 0) << "the note is dropped";
    EXPECT_TRUE (p.pool.voices[0].dead);
    EXPECT_EQ (p.activeCount(), 7);
    // Eight voices at gain 1 on a constant 1 would sum to 8; seven remain audible.
    EXPECT_FLOAT_EQ (p.render (10)[5], 7.0f) << "the dead voice is silent";

    // The engine's return ring is full as well: nothing moves yet.
    PolyVoices::SampleReturnRing ring;
    while (ring.push (s)) {}
    p.pool.returnRetired (ring);
    EXPECT_TRUE (p.pool.voices[0].dead);
    EXPECT_FLOAT_EQ (p.render (10)[5], 7.0f);

    std::shared_ptr<const kobu::SampleData> out;
    // Emptying the ring lets the whole list move out, and voice 0 is then retired into the cleared
    // list. That explains the count of 1 below.
    while (ring.pop (out)) {}
    p.pool.returnRetired (ring);
    EXPECT_FALSE (p.pool.voices[0].dead);
    EXPECT_EQ (p.pool.voices[0].sample, nullptr) << "retired again once there was room";
    EXPECT_EQ (p.pool.retiredCount, 1);
    p.pool.startNote (s, 20, 0, 48000, false, 1.0f, false, 0);
    EXPECT_EQ (p.pool.voices[0].key, 20);
    EXPECT_EQ (p.activeCount(), 8);
}

TEST (PolyVoices, HeldKeysPlayTransposedFromMidi36AndNothingAbove72)
{
    struct Case { int midi; double rate; };
    // MIDI 36 is key 0 and plays at the base ratio of 0.5. MIDI 72 is three octaves up, 0.5 * 8 =
    // 4, and MIDI 0 three octaves down, 0.5 / 8.
    const Case cases[] = { { 36, 0.5 }, { 48, 1.0 }, { 24, 0.25 }, { 43, 0.5 * std::exp2 (7.0 / 12.0) },
                           { 72, 4.0 }, { 0, 0.5 / 8.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.midi);
        Pool p;
        p.pool.setBaseRatio (0.5);
        p.hold ({ c.midi });
        p.pool.applyHeldNotes (p.player, constant (48000), 0, 48000, false, 0.8f, 0, false, nullptr);
        ASSERT_EQ (p.activeCount(), 1);
        EXPECT_DOUBLE_EQ (p.pool.voices[0].rate, c.rate);
        p.render (100);
        // Position advances by the rate once per frame, so 100 frames at rate 4 end at 400.
        EXPECT_NEAR (p.pool.voices[0].position, 100.0 * c.rate, 1e-9);
    }

    Pool p;
    p.hold ({ 73, 100, 127 });
    p.pool.applyHeldNotes (p.player, constant (48000), 0, 48000, false, 0.8f, 0, false, nullptr);
    EXPECT_EQ (p.activeCount(), 0) << "MIDI 73 and above start nothing";
}

TEST (PolyVoices, TheMainVoicesKeyIsSkippedAndAReleasedKeyStopsBeingHeld)
{
    Pool p;
    p.hold ({ 36, 40, 43 });
    const auto s = constant (48000);
    // Skip key 4 is MIDI 40, so of the three held notes only 36 and 43 start.
    p.pool.applyHeldNotes (p.player, s, 0, 48000, false, 0.8f, 4, true, nullptr);
    ASSERT_EQ (p.activeCount(), 2);
    for (const auto& v : p.pool.voices)
        EXPECT_NE (v.sample != nullptr ? v.key : 0, 4) << "the key the sample voice plays";
    p.lift ({ 43 });
    p.pool.applyHeldNotes (p.player, s, 0, 48000, false, 0.8f, 4, true, nullptr);
    int held = 0;
    for (const auto& v : p.pool.voices)
        held += v.sample != nullptr && v.held;
    // Key 7 was lifted and key 0 is still down. The skipped key 4 never had a voice to count.
    EXPECT_EQ (held, 1);
    EXPECT_EQ (p.activeCount(), 2) << "without gate it plays on to its end";
}

TEST (PolyVoices, ANewBaseRatioMovesTheSoundingVoicesAndTheRatioIsClamped)
{
    Pool p;
    const auto s = constant (48000);
    p.pool.startNote (s, 12, 0, 48000, false, 1.0f, false, 0);
    p.pool.startNote (s, 3, 0, 1000, false, 1.0f, true, 0);
    p.pool.setBaseRatio (1.5);
    // Key 12 doubles the new base ratio of 1.5. The slice on key 3 stays at 1.5, since sliced
    // voices take their pitch from key 0.
    EXPECT_DOUBLE_EQ (p.pool.voices[0].rate, 3.0);
    EXPECT_DOUBLE_EQ (p.pool.voices[1].rate, 1.5) << "a slice is never transposed";
    p.pool.setBaseRatio (-2.0);
    // The negative ratio is refused, so the earlier one stands.
    EXPECT_DOUBLE_EQ (p.pool.baseRatio, 1.5);

    p.pool.setBaseRatio (40.0);
    // Unclamped this would be 40 * 8 = 320.
    EXPECT_DOUBLE_EQ (p.pool.pitchRatio (36), 64.0);
    p.pool.setBaseRatio (0.01);
    EXPECT_DOUBLE_EQ (p.pool.pitchRatio (-36), 1.0 / 64.0);
    // 0.01 lies below the lower limit even without transposition, and 0.015625 is that limit,
    // 1/64.
    EXPECT_DOUBLE_EQ (p.pool.pitchRatio (0), 0.015625);
}

TEST (PolyVoices, NotesOutsideTheKeysOrTheSampleStartNothing)
{
    const auto s = constant (1000);
    struct Case { int key, start, end; };
    // One step beyond the keys on either side, an empty region, an end one frame past the sample,
    // and a reversed region.
    for (const auto c : { Case { 37, 0, 1000 }, Case { -37, 0, 1000 }, Case { 0, 500, 500 }, Case { 0, 0, 1001 },
                          Case { 0, 600, 400 } })
    {
        Pool p;
        p.pool.startNote (s, c.key, c.start, c.end, false, 1.0f, false, 0);
        EXPECT_FALSE (p.pool.isActive()) << c.key << " " << c.start << " " << c.end;
    }
    Pool p;
    p.pool.startNote (nullptr, 0, 0, 10, false, 1.0f, false, 0);
    EXPECT_FALSE (p.pool.isActive());
}

TEST (PolyVoices, SliceKeysPlayTheirSliceToTheNextWithSquaredEdgeFades)
{
    // Frame i holds 1 + i / 4000, so a read shows where it came from.
    const auto s = sampleOf (4000, [] (int i) { return 1.0f + (float) i / 4000.0f; });
    kobu::SliceSet slices;
    slices.positions = { 0.0f, 0.25f, 0.5f, 0.75f };
    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        Pool p;
        p.pool.fadeInMs = 1.0f; // 48 frames
        p.pool.fadeOutMs = 2.0f; // 96 frames
        p.hold ({ 36 + k });
        // The region ends at 3900, not 4000, so the last slice shows that it stops at the region
        // and not at the sample's end.
        p.pool.applyHeldNotes (p.player, s, 0, 3900, false, 1.0f, 0, false, &slices);
        ASSERT_EQ (p.activeCount(), 1);
        const auto& v = p.pool.voices[0];
        EXPECT_TRUE (v.sliced);
        EXPECT_EQ (v.start, 1000 * k);
        EXPECT_EQ (v.end, k < 3 ? 1000 * (k + 1) : 3900) << "the last slice ends with the region";
        EXPECT_DOUBLE_EQ (v.rate, 1.0);

        const auto out = p.render (v.end - v.start);
        const auto x = [&] (int i) { return 1.0f + (float) (v.start + i) / 4000.0f; };
        // 30 frames into a fade of 48 is 0.625, squared about 0.39. The output is compared with
        // the bare fade, so the note's attack must be over by then.
        const float in30 = 30.0f / 48.0f, out10 = 10.0f / 96.0f;
        EXPECT_NEAR (out[30], x (30) * in30 * in30, 1e-5f);
        EXPECT_NEAR (out[500], x (500), 1e-5f);
        // Ten frames before the slice end the fade-out has 10 of its 96 frames left.
        const int last = v.end - v.start - 10;
        EXPECT_NEAR (out[(size_t) last], x (last) * out10 * out10, 1e-5f);
        // The block above played the slice to its end, so only the short fade at the last frame
        // remains.
        EXPECT_LE (p.framesUntilSilent (1000), PolyVoices::kFadeFrames + 1) << "it stops at its end";
    }
    Pool p;
    p.hold ({ 40 });
    p.pool.applyHeldNotes (p.player, s, 0, 3900, false, 1.0f, 0, false, &slices);
    // MIDI 40 is key 4, and the set has slices for keys 0 to 3 only.
    EXPECT_FALSE (p.pool.isActive()) << "no fifth slice";
}

TEST (PolyVoices, ReleasesLeaveTheSustainLoopOrFadeAsTheGateSays)
{
    const auto s = constant (8000);
    struct Case
    {
        const char* name;
        bool gate;
        bool fadeAll;
        int heldFrames;
        int lo, hi; ///< frames from the release until the voice is free
    };
    // Held, the voice loops in 1000..2000; let go without gate it plays on
    // through the loop end to the region end, then fades over 240 frames.
    const Case cases[] = {
        { "no gate: on to the end", false, false, 2600, 6400 + 240 - 2, 6400 + 240 + 2 },
        { "gate: the release frames", true, false, 2600, 480, 481 },
        { "fading everything: 240 frames", false, true, 2600, 240, 241 },
        { "gate, fading everything: 240 frames", true, true, 2600, 240, 241 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Pool p;
        p.pool.gate = c.gate;
        p.pool.releaseFrames = 480;
        p.pool.sustainStart = 1000;
        p.pool.sustainEnd = 2000;
        p.hold ({ 36 });
        p.pool.applyHeldNotes (p.player, s, 0, 8000, false, 1.0f, 0, false, nullptr);
        p.render (c.heldFrames);
        const auto& v = p.pool.voices[0];
        ASSERT_TRUE (p.pool.isActive());
        EXPECT_GE (v.position, 1000.0);
        EXPECT_LT (v.position, 2000.0) << "held in the sustain loop";
        if (c.fadeAll)
            p.pool.fadeOutAll();
        else
        {
            p.lift ({ 36 });
            p.pool.applyHeldNotes (p.player, s, 0, 8000, false, 1.0f, 0, false, nullptr);
        }
        const int frames = p.framesUntilSilent (20000);
        EXPECT_GE (frames, c.lo);
        EXPECT_LE (frames, c.hi);
        EXPECT_EQ (p.pool.retiredCount, 1) << "its sample waits for the engine";
    }
}

TEST (PolyVoices, AStemChangeWhileSoundingCrossfadesAndOneWhileSilentAppliesAtOnce)
{
    const auto s = constant (48000);
    auto set = std::make_shared<kobu::stems::StemSet> (s, false);
    const float level[3] = { 0.25f, 0.5f, 0.125f };
    // Each stem is a different constant, so the output level tells which source is being heard.
    for (int j = 0; j < 3; ++j)
        for (int c = 0; c < 2; ++c)
            std::fill (set->stems[j][c].get(), set->stems[j][c].get() + set->frames, level[j]);

    Pool p;
    p.pool.stemSet = set.get();
    p.pool.stemMask = 1; // drums
    p.pool.startNote (s, 0, 0, 48000, false, 1.0f, false, 0);
    auto out = p.render (200);
    EXPECT_FLOAT_EQ (out[100], 1.0f) << "the chunks are not ready: the whole sample";

    // A single chunk covers the 48000 frames, so marking it completes the set.
    set->markChunkReady (0);
    ASSERT_TRUE (set->isComplete());
    out = p.render (400);
    for (const int i : { 0, 60, 120, 180, 239 })
    {
        // The fade follows a raised cosine over 240 frames. At frame 120 the weight is 0.5, and
        // the output lies midway between 1 and 0.25, at 0.625.
        const float w = (float) (0.5 - 0.5 * std::cos (kPi * i / 240.0));
        EXPECT_NEAR (out[(size_t) i], 1.0f + (0.25f - 1.0f) * w, 1e-5f) << i;
    }
    EXPECT_FLOAT_EQ (out[300], 0.25f);

    // Nothing sounds: the next selection is there from the first frame.
    p.pool.reset();
    p.pool.stemMask = 2; // bass
    // This block without voices records that the pool was silent. Without it the next render would
    // still treat the previous block as sounding and crossfade to the bass.
    p.render (10);
    p.pool.startNote (s, 0, 0, 48000, false, 1.0f, false, 0);
    out = p.render (100);
    EXPECT_FLOAT_EQ (out[50], 0.5f);
}

TEST (PolyVoices, ASineLoopReadAtAnyRateCrossesTheSustainSeamWithoutAJump)
{
    // Twenty whole periods of 100 frames, then silence a faulty seam would reach.
    const auto s = sampleOf (8000, [] (int i) { return i < 3000 ? 0.5f * (float) std::sin (2.0 * kPi * i / 100.0) : 0.0f; });
    // Rate 1 takes the linear read, while 2 and 3.3 are above the threshold for the windowed sinc,
    // so both ways of crossing the seam are covered.
    for (const double rate : { 1.0, 2.0, 3.3 })
    {
        SCOPED_TRACE (rate);
        Pool p;
        p.pool.setBaseRatio (rate);
        p.pool.sustainStart = 1000;
        p.pool.sustainEnd = 3000;
        p.pool.startNote (s, 0, 0, 8000, false, 1.0f, false, 0);
        // Renders past the attack first, since its rising gain would disturb the measured steps.
        p.render (100);
        const auto out = p.render (20000);
        // A sine of 0.5 at rate/100 cycles per frame moves at most this much a frame.
        const double slope = 0.5 * 2.0 * kPi * rate / 100.0;
        double worst = 0.0;
        for (size_t i = 1; i < out.size(); ++i)
            worst = std::max (worst, (double) std::abs (out[i] - out[i - 1]));
        // A jump at the seam or a read of the silence after frame 3000 would give a step larger
        // than the sine can make. The lower bound keeps silent output from passing.
        EXPECT_LT (worst, slope * 1.02);
        EXPECT_GT (worst, slope * 0.9) << "it plays";
    }
}

TEST (PolyVoices, ResetLetsGoOfEverySampleAndClearsTheHeldKeys)
{
    Pool p;
    p.hold ({ 36, 38 });
    const auto s = constant (8000);
    p.pool.applyHeldNotes (p.player, s, 0, 8000, false, 1.0f, 0, false, nullptr);
    p.render (50);
    p.pool.reset();
    EXPECT_FALSE (p.pool.isActive());
    EXPECT_EQ (p.pool.retiredCount, 2);
    // A cleared voice is back at its default values, not merely without a sample.
    EXPECT_EQ (p.pool.voices[0].position, 0.0);
    EXPECT_EQ (p.pool.voices[0].rate, 1.0);
    // The player's bits never changed. The keys start again only because reset also forgot which
    // ones had been applied.
    p.pool.applyHeldNotes (p.player, s, 0, 8000, false, 1.0f, 0, false, nullptr);
    EXPECT_EQ (p.activeCount(), 2) << "the held keys play again";
}
} // namespace
