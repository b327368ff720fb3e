#include "common/SharedRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using kobu::foldShift;
using kobu::ui::faderDb;
using kobu::ui::knobFilter;

TEST (SharedRoutines, FaderLaw)
{
    struct Case
    {
        float position, db;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto c : { Case { 0.25f, -20.0f }, Case { 0.75f, 3.0f }, Case { -1.0f, -40.0f }, Case { 2.0f, 6.0f },
                          Case { 0.5f, 0.0f }, Case { 0.0f, -40.0f }, Case { 1.0f, 6.0f }, Case { 0.375f, -10.0f },
                          Case { 0.625f, 1.5f }, Case { nan, -40.0f } })
        EXPECT_NEAR (faderDb (c.position), c.db, 1e-5f) << c.position;
}

TEST (SharedRoutines, OneKnobFilterLaw)
{
    struct Case
    {
        float knob, resonance;
        float hpFreq, hpRes, lpFreq, lpRes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { -0.5f, 0.7f, 20.0f, 0.0f, 20000.0f * std::sqrt (0.004f), 0.7f }, // about 1,265 Hz
        { 0.5f, 0.3f, 400.0f, 0.3f, 20000.0f, 0.0f },
        { 1.0f, 0.0f, 8000.0f, 0.0f, 20000.0f, 0.0f },
        { -1.0f, 1.0f, 20.0f, 0.0f, 80.0f, 1.0f },
        { 0.0f, 0.9f, 20.0f, 0.0f, 20000.0f, 0.0f }, // both stay open, no resonance
        { 3.0f, 2.0f, 8000.0f, 1.0f, 20000.0f, 0.0f }, // clamped
        { -3.0f, -1.0f, 20.0f, 0.0f, 80.0f, 0.0f },
        { nan, 0.5f, 20.0f, 0.0f, 20000.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        const auto f = knobFilter (c.knob, c.resonance);
        EXPECT_NEAR (f.hpFreq, c.hpFreq, c.hpFreq * 1e-5f);
        EXPECT_FLOAT_EQ (f.hpRes, c.hpRes);
        EXPECT_NEAR (f.lpFreq, c.lpFreq, c.lpFreq * 1e-5f);
        EXPECT_FLOAT_EQ (f.lpRes, c.lpRes);
    }
    EXPECT_NEAR (knobFilter (-0.5f, 0.0f).lpFreq, 1265.0f, 0.5f);
}

TEST (SharedRoutines, FoldShiftStaysNearTheOctaveOfThePitch)
{
    struct Case
    {
        float pitch;
        int shift, base;
        float result;
    };
    const Case cases[] = {
        { 7.0f, 0, 0, 7.0f },     // o = 12, d = -5
        { 5.0f, 1, 0, 6.0f },
        { 5.0f, 2, 0, -5.0f },    // 7 folded down: the octave nearest to 5 is 0
        { 6.25f, 0, 0, 6.25f },   // n = 6 rounds towards the octave 0
        { 7.3f, 0, 0, 7.3f },     // the detune is kept
        { 4.8f, 3, 0, -4.2f },    // n = 5 and 8 lies past six: d = -4, the -0.2 stays
        { -7.0f, 0, 0, -7.0f },
        { -5.0f, -2, 0, 5.0f },   // mirror of (5, 2)
        { 30.0f, 0, 0, 30.0f },   // o = 24, d = 6
        { 31.0f, 0, 0, 31.0f },   // o = 36, d = -5
        { 60.0f, 5, 60, 65.0f },  // a base moves the octaves
        { 60.0f, 7, 60, 55.0f },
        { 65.0f, 2, 60, 55.0f },
        { 0.0f, 12, 0, 0.0f },    // a whole octave is no move
        { 0.0f, -13, 0, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (foldShift (c.pitch, c.shift, c.base), c.result, 1e-4f)
            << c.pitch << " " << c.shift << " " << c.base;

    // Whatever the shift, the result keeps pitch + shift's class and its fraction.
    for (int shift = -30; shift <= 30; ++shift)
        for (float pitch = -40.0f; pitch <= 40.0f; pitch += 0.75f)
        {
            const float r = foldShift (pitch, shift, 0);
            const double cls = std::fmod ((double) r - pitch - shift, 12.0);
            EXPECT_NEAR (std::min (std::abs (cls), 12.0 - std::abs (cls)), 0.0, 1e-3) << pitch << " " << shift;
            const double n = std::round ((double) pitch);
            const double octave = 12.0 * std::floor ((std::abs (n) + 5.0) / 12.0) * (n < 0 ? -1.0 : 1.0);
            EXPECT_LE (std::abs ((double) r - octave), 6.5) << pitch << " " << shift;
        }
}
} // namespace
