// The output chain passes silence without running it while every unit rests.
// That is only sound if a unit that says it rests would have given silence
// and ended where it started: a passed block and a block run frame by frame
// must be indistinguishable by anything that follows.

#include "kobu/dsp/Dynamics.h"
#include "kobu/dsp/MasterClipper.h"
#include "kobu/dsp/MasterLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
constexpr double kRate = 48000.0;

/** Flush-to-zero and denormals-are-zero, as the audio threads run. */
class FlushDenormals
{
public:
    FlushDenormals()
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u);
#endif
    }
    ~FlushDenormals()
    {
#if defined(__SSE__)
        _mm_setcsr (saved);
#endif
    }
    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
    unsigned saved = 0;
};

/** One unit behind the few calls the test needs: a frame, the rest
    predicate, what its owner does for a passed block, and what it shows. */
struct Unit
{
    std::function<void (float&, float&)> frame;
    std::function<bool()> rests;
    std::function<void()> pass;
    std::function<std::vector<float>()> shown; // meters and envelopes
};

/** A copyable unit of type T with its adapter bound to that copy. */
template <typename T>
struct Held
{
    T unit;
    std::function<Unit (T&)> adapt;
    Unit bind() { return adapt (unit); }
};

float burst (int i) { return 1.6f * (float) std::sin (0.031 * i) * (i % 4000 < 2500 ? 1.0f : 0.2f); }

template <typename T>
void checkRestIsExact (const std::string& name, Held<T> held, bool restsUntouched, bool restsAfterSound)
{
    SCOPED_TRACE (name);
    FlushDenormals flush;
    Unit u = held.bind();
    EXPECT_EQ (u.rests(), restsUntouched) << "before any sound";

    for (int i = 0; i < 12000; ++i)
    {
        float l = burst (i), r = -0.5f * burst (i + 7);
        u.frame (l, r);
    }
    EXPECT_EQ (u.rests(), restsAfterSound) << "right after a loud burst";

    // Silence until the unit rests; the meters and envelopes decay to zero
    // under flush-to-zero well within a minute.
    int waited = 0;
    for (; waited < 60 * (int) kRate && ! u.rests(); ++waited)
    {
        float l = 0.0f, r = 0.0f;
        u.frame (l, r);
    }
    ASSERT_TRUE (u.rests()) << "never came to rest on silence";

    Held<T> ran = held, passed = held;
    Unit a = ran.bind(), b = passed.bind();
    for (int i = 0; i < 5000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        a.frame (l, r);
        ASSERT_TRUE (l == 0.0f && r == 0.0f) << "a resting unit sounded at frame " << i;
    }
    EXPECT_TRUE (a.rests());
    b.pass();
    EXPECT_EQ (a.shown(), b.shown());

    // What follows sounds the same, to the bit, and shows the same.
    for (int i = 0; i < 6000; ++i)
    {
        float la = burst (i + 99), ra = burst (i + 5), lb = la, rb = ra;
        a.frame (la, ra);
        b.frame (lb, rb);
        ASSERT_EQ (la, lb) << "frame " << i;
        ASSERT_EQ (ra, rb) << "frame " << i;
    }
    EXPECT_EQ (a.shown(), b.shown());
}

Held<kobu::MasterLimiter> limiter (bool on, float gain, float ceilingDb)
{
    Held<kobu::MasterLimiter> h;
    h.unit.prepare (kRate);
    h.unit.configure ({ on, ceilingDb, 120.0f }, kRate);
    h.adapt = [gain] (kobu::MasterLimiter& m) {
        return Unit { [&m, gain] (float& l, float& r) { m.process (l, r, gain); },
                      [&m, gain] { return m.restsOnSilence (gain); }, [&m] { m.passSilence(); },
                      [&m] { return std::vector<float> { m.reductionDb, m.heldReductionDb }; } };
    };
    return h;
}

Held<kobu::MasterClipper> clipper (bool on, float driveDb)
{
    Held<kobu::MasterClipper> h;
    h.unit.configure ({ on, driveDb, -3.0f, 0.35f }, kRate);
    h.adapt = [] (kobu::MasterClipper& c) {
        return Unit { [&c] (float& l, float& r) { c.process (l, r); }, [&c] { return c.restsOnSilence(); }, [] {},
                      [&c] { return std::vector<float> { c.overDb, c.fade }; } };
    };
    return h;
}

Held<kobu::dsp::Dynamics> compressor (bool on, float thresholdDb)
{
    Held<kobu::dsp::Dynamics> h;
    h.unit.configure ({ on, thresholdDb, 4.0f, 5.0f, 150.0f, 6.0f, 0.7f }, kRate);
    h.adapt = [] (kobu::dsp::Dynamics& d) {
        return Unit { [&d] (float& l, float& r) { d.compress (l, r); },
                      [&d] { return d.compressorRestsOnSilence(); }, [] {},
                      [&d] { return std::vector<float> { d.envDb, d.onGain }; } };
    };
    return h;
}

// The ducker's output is its gain: a resting ducker gives restingGain() on
// every silent key frame, which is what its owner fills a passed block with.
Held<kobu::dsp::Dynamics> ducker (bool on, float thresholdDb)
{
    Held<kobu::dsp::Dynamics> h;
    h.unit.configure ({ on, thresholdDb, 8.0f, 2.0f, 200.0f, 0.0f, 1.0f }, kRate);
    h.adapt = [] (kobu::dsp::Dynamics& d) {
        return Unit { [&d] (float& l, float& r) {
                         const bool silent = l == 0.0f && r == 0.0f;
                         const bool rested = d.restsOnSilence();
                         const float g = d.gain (l, r);
                         // Silent output stands for "the gain a passed block is filled with".
                         l = r = silent && rested ? g - d.restingGain() : g;
                     },
                      [&d] { return d.restsOnSilence(); }, [] {},
                      [&d] { return std::vector<float> { d.envDb }; } };
    };
    return h;
}

TEST (RestOnSilence, AUnitThatRestsGivesSilenceAndEndsWhereItStarted)
{
    // name, unit, rests before any sound, rests right after one
    // A new limiter has an empty minimum: its first frame fills it.
    checkRestIsExact ("limiter on", limiter (true, 1.0f, -1.0f), false, false);
    checkRestIsExact ("limiter on, input gain 2", limiter (true, 2.0f, -0.3f), false, false);
    checkRestIsExact ("limiter off", limiter (false, 1.0f, -1.0f), false, false);
    checkRestIsExact ("clipper on", clipper (true, 12.0f), false, false);
    checkRestIsExact ("clipper off", clipper (false, 12.0f), true, false);
    checkRestIsExact ("compressor on", compressor (true, -20.0f), true, false);
    checkRestIsExact ("compressor off", compressor (false, -20.0f), true, true);
    checkRestIsExact ("ducker on", ducker (true, -17.0f), true, false);
    checkRestIsExact ("ducker off", ducker (false, -17.0f), true, true);
}

TEST (RestOnSilence, NoRestWhileSomethingWouldStillMove)
{
    FlushDenormals flush;
    auto l = limiter (true, 1.0f, -1.0f);
    float zl = 0.0f, zr = 0.0f;
    l.unit.process (zl, zr, 1.0f);
    EXPECT_TRUE (l.unit.restsOnSilence (1.0f));
    // Its line holds the gain of each frame: another gain would write other values.
    EXPECT_FALSE (l.unit.restsOnSilence (0.5f));
    EXPECT_FALSE (l.unit.restsOnSilence (std::nanf ("")));

    // Switched off, the limiter fades out over its next frames.
    l.unit.configure ({ false, -1.0f, 120.0f }, kRate);
    EXPECT_FALSE (l.unit.restsOnSilence (1.0f));

    // A clipper just switched on fades in and starts from clean histories.
    auto c = clipper (false, 6.0f);
    EXPECT_TRUE (c.unit.restsOnSilence());
    c.unit.configure ({ true, 6.0f, -3.0f, 0.35f }, kRate);
    EXPECT_FALSE (c.unit.restsOnSilence());

    // A threshold under the floor a silent frame reads keeps reducing silence.
    auto d = compressor (true, -119.0f);
    d.unit.onGain = 1.0f;
    EXPECT_FALSE (d.unit.compressorRestsOnSilence());
    auto k = ducker (true, -119.0f);
    EXPECT_FALSE (k.unit.restsOnSilence());
}
} // namespace
