#include "kobu/synth/SynthVoice.h"

#include "kobu/dsp/LogCosh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace kobu::synth;
namespace p = kobu::synth::param;

namespace
{
constexpr int kBlock = 256;

// A block of the default patch, values held steady, with overrides.
BlockParams steadyBlock (std::initializer_list<std::pair<int, float>> overrides = {})
{
    BlockParams b;
    b.frames = kBlock;
    b.sampleRate = 48000.0f;
    for (int id = 0; id < kParamCount; ++id)
    {
        b.now[id] = b.prev[id] = kParams[id].def;
        b.choices[id] = (int32_t) std::lround (kParams[id].def);
    }
    for (const auto& [id, v] : overrides)
    {
        b.now[id] = b.prev[id] = v;
        b.choices[id] = (int32_t) std::lround (v);
    }
    return b;
}

struct Played
{
    SynthVoice voice;
    std::vector<float> left, right;
};

// Plays one note for `frames` samples in blocks (the voice keeps sounding
// unless its envelope ends it).
Played play (const BlockParams& b, int note, float velocity, int frames)
{
    Played out;
    out.voice.start (note, velocity, false, 0x1234u, 0.0f, false, 0.0f, b, 1);
    out.left.assign ((size_t) frames, 0.0f);
    out.right.assign ((size_t) frames, 0.0f);
    for (int at = 0; at < frames; at += kBlock)
    {
        const int n = std::min (kBlock, frames - at);
        out.voice.render (b, wavetableBanks(), out.left.data() + at, out.right.data() + at, 0, n);
    }
    return out;
}

double referenceTanhMean (double a, double b)
{
    return (std::log (std::cosh (b)) - std::log (std::cosh (a))) / (b - a);
}
} // namespace

TEST (SynthVoice, ZeroSustainEndsTheHeldNoteByItself)
{
    const auto b = steadyBlock ({ { p::ampSus, 0.0f }, { p::ampDec, 100.0f } });
    SynthVoice v;
    v.start (0, 1.0f, false, 7u, 0.0f, false, 0.0f, b, 1);
    std::vector<float> l (kBlock), r (kBlock);
    int blocks = 0;
    while (v.render (b, wavetableBanks(), l.data(), r.data(), 0, kBlock) && blocks < 1000)
        ++blocks;
    EXPECT_TRUE (v.isOff());
    EXPECT_TRUE (v.held) << "the key was never released";
    // 1e-5 is about 2.5 decay times (each reaching 1%) after the attack.
    EXPECT_GT (blocks * kBlock, 48 * 200);
    EXPECT_LT (blocks * kBlock, 48 * 400);

    // With sustain the same note is still there long after.
    auto held = play (steadyBlock(), 0, 1.0f, 48000);
    EXPECT_FALSE (held.voice.isOff());
}

TEST (SynthVoice, ModulationEnvelopeFollowsTheAmpEnvelopeOnly)
{
    // The filter sweeps with the modulation envelope; the second envelope's
    // times and sustain are stored but never heard.
    const std::initializer_list<std::pair<int, float>> sweep = { { p::fltEnv, 1.0f }, { p::fltCutoff, 300.0f },
                                                                 { p::ampSus, 0.3f } };
    auto b = steadyBlock (sweep);
    const auto base = play (b, 0, 0.8f, 9000);
    for (const auto& [id, v] : { std::pair { p::e2Att, 900.0f }, std::pair { p::e2Dec, 3.0f },
                                 std::pair { p::e2Sus, 1.0f }, std::pair { p::e2Rel, 5000.0f } })
        b.now[id] = b.prev[id] = v;
    const auto changed = play (b, 0, 0.8f, 9000);
    EXPECT_EQ (base.left, changed.left);
    EXPECT_EQ (base.right, changed.right);

    auto slower = steadyBlock (sweep);
    slower.now[p::ampDec] = slower.prev[p::ampDec] = 2000.0f;
    EXPECT_NE (play (slower, 0, 0.8f, 9000).left, base.left) << "amp.dec moves the sweep";
}

TEST (SynthVoice, AccentStartsAtVelocityPointNine)
{
    const auto b = steadyBlock ({ { p::vVel, 0.0f }, { p::vAccent, 0.5f }, { p::ampSus, 0.0f } });
    const auto accented = play (b, 0, 0.9f, 1);
    const auto plain = play (b, 0, 0.89f, 1);
    EXPECT_TRUE (accented.voice.accent);
    EXPECT_FALSE (plain.voice.accent);
    EXPECT_FLOAT_EQ (accented.voice.gain / plain.voice.gain, 1.25f);

    // After the 1 ms attack (three control steps), the accented modulation
    // decay runs 4/3 as fast: its log falls 4/3 as far in the same time.
    const auto a = play (b, 0, 0.9f, 48 * 80);
    const auto n = play (b, 0, 0.89f, 48 * 80);
    EXPECT_NEAR (std::log (a.voice.modEnv) / std::log (n.voice.modEnv), 4.0 / 3.0, 1e-3);
}

TEST (SynthVoice, PitchEnvelopeStartsHighAndSettles)
{
    const auto b = steadyBlock ({ { p::peAmt, 24.0f }, { p::peDec, 100.0f } });
    const double note = 261.6255798339844 / 48000.0;
    const auto first = play (b, 0, 1.0f, 1);
    EXPECT_NEAR (first.voice.osc1.increment / note, 4.0, 1e-4) << "two octaves up";
    const auto later = play (b, 0, 1.0f, 4800 + 1);
    EXPECT_GT (later.voice.pitchEnv, 0.2f);
    EXPECT_LT (later.voice.pitchEnv, 0.26f);
    // The oscillator glides to each control step's pitch over 16 samples.
    EXPECT_NEAR (12.0 * std::log2 (later.voice.osc1.increment / note), later.voice.pitchEnv, 5e-3);
}

TEST (SynthVoice, GlideCoversTheIntervalInItsTime)
{
    const auto b = steadyBlock();
    SynthVoice v;
    v.start (12, 1.0f, false, 3u, 0.0f, true, 100.0f, b, 1);
    std::vector<float> l (4800), r (4800);
    v.render (b, wavetableBanks(), l.data(), r.data(), 0, 4800);
    EXPECT_NEAR (v.pitch, 12.0f * 0.99f, 0.05f);
}

TEST (SynthVoice, AntiAliasedTanh)
{
    for (const float x : { 0.0f, 0.3f, -1.7f, 4.0f, 8.95f, -8.95f })
    {
        float px = x, pf = kobu::dsp::logCosh (x);
        EXPECT_NEAR (tanhAdaa (x, px, pf), std::tanh (x), 2e-4f) << x;
        EXPECT_EQ (px, x);
    }
    for (const auto& [prev, x] : { std::pair { 9.5f, 12.0f }, std::pair { -20.0f, -9.0f } })
    {
        float px = prev, pf = 0.0f;
        EXPECT_EQ (tanhAdaa (x, px, pf), x > 0.0f ? 1.0f : -1.0f) << x;
        EXPECT_FLOAT_EQ (pf, std::abs (x) - std::log (2.0f));
    }
    // Apart, it is the mean of tanh between the two inputs.
    for (const auto& [prev, x] : { std::pair { -1.0f, 2.0f }, std::pair { 0.5f, 0.52f }, std::pair { 3.0f, -7.0f } })
    {
        float px = prev, pf = kobu::dsp::logCosh (prev);
        EXPECT_NEAR (tanhAdaa (x, px, pf), referenceTanhMean (prev, x), 2e-3) << prev << " " << x;
    }
}

TEST (SynthVoice, SilentOscillatorsStillRunTheEnvelopes)
{
    const auto b = steadyBlock ({ { p::o1Level, 0.0f }, { p::ampRel, 10.0f } });
    SynthVoice v;
    v.start (0, 1.0f, false, 3u, 0.0f, false, 0.0f, b, 1);
    std::vector<float> l (kBlock), r (kBlock);
    v.render (b, wavetableBanks(), l.data(), r.data(), 0, kBlock);
    EXPECT_GT (v.env, 0.9f);
    v.release();
    int blocks = 0;
    while (v.render (b, wavetableBanks(), l.data(), r.data(), 0, kBlock) && blocks < 100)
        ++blocks;
    EXPECT_TRUE (v.isOff());
    for (float s : l)
        EXPECT_EQ (s, 0.0f);
}

TEST (SynthVoice, FadeOutEndsAfterItsSamples)
{
    const auto b = steadyBlock();
    SynthVoice v;
    v.start (0, 1.0f, false, 3u, 0.0f, false, 0.0f, b, 1);
    std::vector<float> l (1000), r (1000);
    v.render (b, wavetableBanks(), l.data(), r.data(), 0, 100);
    v.fadeOut (240);
    EXPECT_TRUE (v.render (b, wavetableBanks(), l.data(), r.data(), 100, 339));
    EXPECT_FALSE (v.render (b, wavetableBanks(), l.data(), r.data(), 339, 1000));
    EXPECT_TRUE (v.isOff());
    EXPECT_NE (l[338], 0.0f);
    EXPECT_EQ (l[340], 0.0f);
}

// Two voices rendered as a pair must give the samples, to the bit, and the
// states that rendering one after the other gives, whether they take the
// shared path (both filters in one vector) or fall back to one by one part
// of the way: control steps apart, one in its attack and one releasing, one
// fading out or cross-fading its filter type, drive, other slopes and types.
TEST (SynthVoice, PairRendersExactlyAsOneAfterTheOther)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<int, float>> patch;
        int bDelay; // samples into the first block at which b starts
        // Between blocks: may release, fade out or retune a or b, or change the block.
        void (*between) (int block, SynthVoice& a, SynthVoice& b, BlockParams& params);
    };
    const auto nothing = [] (int, SynthVoice&, SynthVoice&, BlockParams&) {};
    const Case cases[] = {
        { "together from the start", { { p::o1Unison, 4.0f }, { p::fltCutoff, 3000.0f } }, 0, nothing },
        { "control steps apart", { { p::o1Unison, 3.0f }, { p::fltReso, 0.6f } }, 5, nothing },
        { "attack beside a release",
          { { p::ampAtt, 20.0f }, { p::ampRel, 15.0f } },
          0,
          [] (int block, SynthVoice& a, SynthVoice&, BlockParams&) {
              if (block == 1)
                  a.release();
          } },
        { "one fades out in a run",
          {},
          3,
          [] (int block, SynthVoice&, SynthVoice& b, BlockParams&) {
              if (block == 2)
                  b.fadeOut (100);
          } },
        { "drive at 12 dB band pass",
          { { p::fltDrive, 0.7f }, { p::fltSlope, 0.0f }, { p::fltType, 1.0f }, { p::noiseLevel, 0.2f } },
          9,
          nothing },
        { "a type change fades in one voice only",
          { { p::fltType, 0.0f }, { p::fltEnv, 0.5f } },
          0,
          [] (int block, SynthVoice&, SynthVoice& b, BlockParams& params) {
              if (block == 1)
              {
                  params.now[p::fltType] = params.prev[p::fltType] = 2.0f;
                  params.choices[p::fltType] = 2;
                  b.start (7, 0.5f, false, 0x777u, 0.0f, false, 0.0f, params, 3);
              }
          } },
        { "a slope change and a glide",
          { { p::fltSlope, 1.0f }, { p::o1Shape, 1.0f } },
          16,
          [] (int block, SynthVoice& a, SynthVoice&, BlockParams& params) {
              if (block == 1)
              {
                  params.now[p::fltSlope] = params.prev[p::fltSlope] = 0.0f;
                  params.choices[p::fltSlope] = 0;
                  a.setGlide (12, 30.0f);
              }
          } },
        { "one ends while the other plays",
          { { p::ampRel, 2.0f } },
          1,
          [] (int block, SynthVoice& a, SynthVoice&, BlockParams&) {
              if (block == 1)
                  a.release();
          } },
    };
    constexpr int kBlocks = 6;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        struct Run
        {
            std::vector<float> left, right;
            SynthVoice a, b;
        };
        auto play = [&] (bool paired) {
            Run run;
            auto params = steadyBlock (c.patch);
            // Voices before the pair have left sound in the buffers: the
            // sums must take their terms in the same order, not only the same terms.
            for (int i = 0; i < kBlock * kBlocks; ++i)
            {
                run.left.push_back (0.3f * std::sin (0.01f * (float) i));
                run.right.push_back (0.2f * std::cos (0.013f * (float) i));
            }
            run.a.start (0, 0.9f, false, 0x1234u, 0.0f, false, 0.0f, params, 1);
            for (int block = 0; block < kBlocks; ++block)
            {
                float* l = run.left.data() + block * kBlock;
                float* r = run.right.data() + block * kBlock;
                int from = 0;
                if (block == 0)
                {
                    run.a.render (params, wavetableBanks(), l, r, 0, c.bDelay);
                    run.b.start (5, 0.6f, false, 0x4321u, 0.0f, false, 0.0f, params, 2);
                    from = c.bDelay;
                }
                else
                    c.between (block, run.a, run.b, params);
                if (paired)
                    SynthVoice::renderPair (run.a, run.b, params, wavetableBanks(), l, r, from, kBlock);
                else
                {
                    run.a.render (params, wavetableBanks(), l, r, from, kBlock);
                    run.b.render (params, wavetableBanks(), l, r, from, kBlock);
                }
            }
            return run;
        };
        const Run alone = play (false), paired = play (true);
        ASSERT_EQ (alone.left.size(), paired.left.size());
        size_t differ = 0;
        for (size_t i = 0; i < alone.left.size(); ++i)
            differ += std::memcmp (&alone.left[i], &paired.left[i], sizeof (float)) != 0
                    || std::memcmp (&alone.right[i], &paired.right[i], sizeof (float)) != 0;
        EXPECT_EQ (differ, 0u);
        EXPECT_NE (alone.left[(size_t) kBlock + 7], 0.3f * std::sin (0.01f * (float) (kBlock + 7))); // it sounds
        for (const auto* v : { &alone.a, &alone.b })
        {
            const auto& w = v == &alone.a ? paired.a : paired.b;
            EXPECT_EQ (v->state, w.state);
            EXPECT_EQ (std::memcmp (&v->env, &w.env, sizeof (float)), 0);
            EXPECT_EQ (std::memcmp (v->stage1, w.stage1, sizeof (v->stage1)), 0);
            EXPECT_EQ (std::memcmp (v->stage2, w.stage2, sizeof (v->stage2)), 0);
            EXPECT_EQ (std::memcmp (&v->a1, &w.a1, sizeof (float)), 0);
            EXPECT_EQ (v->controlLeft, w.controlLeft);
        }
    }
}
