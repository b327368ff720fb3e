#include "kobu/analysis/KindOnsets.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{
using kobu::library::SampleTags;
using kobu::library::TagSource;

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

struct Noise
{
    uint32_t state = 12345;
    float operator() ()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }
};

// A quarter-sine fade in over `in` s and out over the last `out` s of `seconds`.
double quarterFade (double t, double seconds, double in, double out)
{
    double g = 1.0;
    if (in > 0.0 && t < in)
        g *= std::sin (kPi / 2.0 * t / in);
    if (out > 0.0 && t > seconds - out)
        g *= std::sin (kPi / 2.0 * std::max (0.0, seconds - t) / out);
    return g;
}

// A 6 s cymbal: white noise, in over 2 ms and out over 5.9 s.
std::vector<float> crash (double seconds = 6.0)
{
    Noise noise;
    std::vector<float> s ((size_t) (seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = 0.9f * noise() * (float) quarterFade ((double) i / kRate, seconds, 0.002, seconds - 0.1);
    return s;
}

// Eight dry hits, one every half second: 50 ms of noise fading out over 45 ms,
// then 450 ms of silence (two bars at 120 BPM, 4.0 s).
std::vector<float> dryDrumLoop()
{
    Noise noise;
    std::vector<float> s ((size_t) (4.0 * kRate), 0.0f);
    for (int hit = 0; hit < 8; ++hit)
        for (size_t i = 0; i < (size_t) (0.05 * kRate); ++i)
            s[(size_t) (hit * 0.5 * kRate) + i] = 0.9f * noise() * (float) quarterFade ((double) i / kRate, 0.05, 0.0, 0.045);
    return s;
}

// A 2 s kick: a sine falling from 150 to 50 Hz, decaying over 0.25 s.
std::vector<float> kick()
{
    std::vector<float> s ((size_t) (2.0 * kRate));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / kRate;
        phase += 2.0 * kPi * (50.0 + 100.0 * std::exp (-t / 0.05)) / kRate;
        s[i] = (float) (0.9 * std::sin (phase) * std::exp (-t / 0.25));
    }
    return s;
}

// Sixteen snare hits over 3 s (sixteenths of one bar at 80 BPM).
std::vector<float> snareRoll()
{
    Noise noise;
    std::vector<float> s ((size_t) (3.0 * kRate), 0.0f);
    for (int hit = 0; hit < 16; ++hit)
        for (size_t i = 0; i < (size_t) (0.15 * kRate); ++i)
        {
            const double t = (double) i / kRate;
            const auto at = (size_t) (hit * 0.1875 * kRate) + i;
            if (at < s.size())
                s[at] += (float) ((0.5 * std::sin (2.0 * kPi * 190.0 * t) + 0.5 * noise()) * std::exp (-t / 0.03)
                                  * (hit % 4 == 0 ? 0.9 : 0.6));
        }
    return s;
}

// A chord held at full level, in over 0.3 s.
std::vector<float> pad (double seconds)
{
    std::vector<float> s ((size_t) (seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / kRate;
        s[i] = (float) (0.25 * quarterFade (t, seconds, 0.3, 0.0)
                        * (std::sin (2.0 * kPi * 220.0 * t) + std::sin (2.0 * kPi * 277.18 * t)
                           + std::sin (2.0 * kPi * 329.63 * t)));
    }
    return s;
}

std::vector<float> hit (double seconds)
{
    auto s = kick();
    s.resize ((size_t) (seconds * kRate));
    return s;
}

TEST (KindOnsets, LoopOrOneShotFollowsTheOnsetsNotTheLengthOrTheEnd)
{
    struct Case
    {
        const char* label;
        std::vector<float> sound;
        int kind;
        TagSource source;
    };
    const Case cases[] = {
        { "a 6 s crash is one hit", crash(), 1, TagSource::audio },
        { "a dry two-bar drum loop, silent at its end", dryDrumLoop(), 0, TagSource::audio },
        { "a 2 s kick", kick(), 1, TagSource::audio },
        { "a 3 s snare roll of 16 hits", snareRoll(), 0, TagSource::audio },
        { "a 0.5 s hit", hit (0.5), 1, TagSource::duration },
        { "a 6 s pad held on, one chord", pad (6.0), 1, TagSource::audio },
        { "a 2 s pad held on, one chord", pad (2.0), 1, TagSource::audio },
    };
    for (const auto& c : cases)
    {
        const auto levels = kobu::groove::measureKindLevels (c.sound, kRate);
        SampleTags row;
        row.kindFromLevels (levels);
        EXPECT_EQ (row.kind.value, c.kind) << c.label;
        EXPECT_EQ (row.kind.source, c.source) << c.label;
        EXPECT_FLOAT_EQ (row.kind.confidence, c.source == TagSource::audio ? 0.6f : 0.65f) << c.label;
    }
}

TEST (KindOnsets, TwoBarDrumLoopsAtEveryTempoAreLoops)
{
    for (const double bpm : { 70.0, 85.0, 90.0, 100.0, 110.0, 120.0, 128.0, 140.0, 160.0, 174.0 })
        for (const bool dry : { false, true })
        {
            const double seconds = 2.0 * 4.0 * 60.0 / bpm;
            std::vector<kobu::test::Hit> hits;
            for (int beat = 0; beat < 8; ++beat)
            {
                const double t = beat * 60.0 / bpm;
                hits.push_back ({ t, beat % 2 == 0 ? kobu::test::Drum::kick : kobu::test::Drum::hat, 0.8f });
                if (! dry)
                    hits.push_back ({ t + 30.0 / bpm, kobu::test::Drum::hat, 0.3f });
            }
            const auto levels = kobu::groove::measureKindLevels (kobu::test::renderHits (hits, kRate, seconds), kRate);
            EXPECT_TRUE (levels.evenOnsets) << bpm << " BPM" << (dry ? ", quarters only" : "");
            SampleTags row;
            row.kindFromLevels (levels);
            EXPECT_EQ (row.kind.value, 0) << bpm << " BPM";
        }
}

TEST (KindOnsets, SoundsOutsideTheMeasuredLengthsAndStoppedRunsMeasureNoOnsets)
{
    std::atomic<bool> stop { true };
    const auto stopped = kobu::groove::measureKindLevels (dryDrumLoop(), kRate, &stop);
    EXPECT_FALSE (stopped.onsetsMeasured || stopped.evenOnsets || stopped.attacks > 0);
    EXPECT_NEAR (stopped.seconds, 4.0, 1e-9) << "the levels are still measured";

    const auto long_ = kobu::groove::measureKindLevels (crash (13.0), kRate);
    EXPECT_FALSE (long_.onsetsMeasured) << "longer than the onsets are measured";
    SampleTags row;
    row.kindFromLevels (long_);
    EXPECT_EQ (row.kind.value, 0);
    EXPECT_EQ (row.kind.source, TagSource::duration);

    const auto silent = kobu::groove::measureKindLevels (std::vector<float> ((size_t) (2 * kRate), 0.0f), kRate);
    EXPECT_FALSE (silent.onsetsMeasured);
    std::vector<float> broken = dryDrumLoop();
    for (size_t i = 0; i < broken.size(); i += 7)
        broken[i] = std::numeric_limits<float>::quiet_NaN();
    kobu::groove::measureKindLevels (broken, kRate); // ends, whatever it says
}
// What sox's synth makes for the repros, written here: `seconds` of white
// noise or a sine, shaped by sox's tremolo (a sine of `tremoloHz` taking
// `depth` of the level away at its lowest) and a linear fade in over `in` s
// and out over the last `out` s.
std::vector<float> soxLike (double seconds, double sineHz, double tremoloHz, double depth, double in, double out)
{
    Noise noise;
    std::vector<float> s ((size_t) (seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / kRate;
        const double source = sineHz > 0.0 ? std::sin (2.0 * kPi * sineHz * t) : noise();
        const double tremolo = 1.0 - depth * 0.5 * (1.0 + std::sin (2.0 * kPi * tremoloHz * t));
        const double fade = std::min ({ 1.0, t / in, std::max (0.0, seconds - t) / out });
        s[i] = (float) (0.9 * source * tremolo * fade);
    }
    return s;
}

TEST (KindOnsets, OneAttackWithoutALaterOneIsAOneShotWhateverItsLengthOrShimmer)
{
    struct Case
    {
        const char* label;
        std::vector<float> sound;
    };
    const Case cases[] = {
        // synth 8 whitenoise tremolo 6 60 fade t 0.002 8 7.99
        { "a ride's shimmer over 8 s", soxLike (8.0, 0.0, 6.0, 0.6, 0.002, 7.99) },
        // synth 6 sine 220 fade t 0.01 6 0.05
        { "an organ note held 6 s", soxLike (6.0, 220.0, 0.0, 0.0, 0.01, 0.05) },
        { "a held note wobbling 14 times a second", soxLike (2.0, 110.0, 14.0, 0.35, 0.005, 0.05) },
        { "a decaying bass hit", kick() },
        { "a 12 s crash", crash (12.0) },
    };
    for (const auto& c : cases)
    {
        const auto levels = kobu::groove::measureKindLevels (c.sound, kRate);
        EXPECT_TRUE (levels.onsetsMeasured) << c.label;
        EXPECT_EQ (levels.attacks, 0) << c.label;
        EXPECT_FALSE (kobu::library::onsetsRepeat (levels)) << c.label;
        SampleTags row;
        row.kindFromLevels (levels);
        EXPECT_EQ (row.kind, (kobu::library::TagValue<int> { 1, 0.6f, TagSource::audio })) << c.label;
    }
}

TEST (KindOnsets, DrumLoopsAtNinetyToOneSeventyFourBpmRepeatTheirAttacks)
{
    for (const double bpm : { 90.0, 120.0, 174.0 })
    {
        const double seconds = 2.0 * 4.0 * 60.0 / bpm;
        std::vector<kobu::test::Hit> hits;
        for (int eighth = 0; eighth < 16; ++eighth)
        {
            const double t = eighth * 30.0 / bpm;
            hits.push_back ({ t, eighth % 4 == 0 ? kobu::test::Drum::kick : kobu::test::Drum::hat, eighth % 2 ? 0.3f : 0.8f });
        }
        const auto levels = kobu::groove::measureKindLevels (kobu::test::renderHits (hits, kRate, seconds), kRate);
        EXPECT_TRUE (levels.evenOnsets) << bpm;
        EXPECT_GE (levels.attacks, 8) << bpm;
        EXPECT_GT (levels.attackSpan, 0.8 * seconds) << bpm;
        SampleTags row;
        row.kindFromLevels (levels);
        EXPECT_EQ (row.kind.value, 0) << bpm;
    }
}
} // namespace

namespace
{
// A sine gliding up an octave from 220 Hz over `seconds`, in over 10 ms.
std::vector<float> glide (double seconds)
{
    std::vector<float> s ((size_t) (seconds * kRate));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / kRate;
        phase += 2.0 * kPi * 220.0 * std::pow (2.0, t / seconds) / kRate;
        s[i] = (float) (0.5 * std::sin (phase) * std::min (1.0, t / 0.01));
    }
    return s;
}

TEST (KindOnsets, AChangeOfHarmonyIsAnEventSoALegatoProgressionIsALoop)
{
    const auto& progression = kobu::test::popProgression();
    // The loop cut one beat early: the last beat of its F first, then C G Am F.
    const auto pickup = [] (std::vector<float> sound, double bpm)
    {
        const auto beat = static_cast<std::ptrdiff_t> (std::llround (60.0 / bpm * kRate));
        std::rotate (sound.begin(), sound.end() - beat, sound.end());
        return sound;
    };
    struct Case
    {
        std::string label;
        std::vector<float> sound;
        int kind;
        int changes;
    };
    const Case cases[] = {
        { "C G Am F, 4 bars at 100 BPM", kobu::test::padProgression (100.0, progression, kRate), 0, 3 },
        { "C G Am F, 4 bars at 120 BPM", kobu::test::padProgression (120.0, progression, kRate), 0, 3 },
        { "C G Am F ringing 1.5 s into the next, 90 BPM", kobu::test::padProgression (90.0, progression, kRate, 1.5), 0, 3 },
        { "C G Am F twice, 8 bars at 174 BPM",
          kobu::test::padProgression (174.0, { progression[0], progression[1], progression[2], progression[3],
                                               progression[0], progression[1], progression[2], progression[3] }, kRate), 0, 7 },
        { "C G Am F from a pickup beat, 100 BPM", pickup (kobu::test::padProgression (100.0, progression, kRate), 100.0), 0, 4 },
        { "C G Am F from a pickup beat, 120 BPM", pickup (kobu::test::padProgression (120.0, progression, kRate), 120.0), 0, 4 },
        { "one chord held 8 s", kobu::test::padProgression (30.0, { progression[0] }, kRate), 1, 0 },
        { "one note held 8 s", kobu::test::padProgression (30.0, { { 60 } }, kRate), 1, 0 },
        { "a note gliding up an octave over 8 s", glide (8.0), 1, 0 },
    };
    for (const auto& c : cases)
    {
        const auto levels = kobu::groove::measureKindLevels (c.sound, kRate);
        EXPECT_EQ (levels.harmonyChanges, c.changes) << c.label;
        SampleTags row;
        row.kindFromLevels (levels);
        EXPECT_EQ (row.kind.value, c.kind) << c.label;
        EXPECT_EQ (row.kind.source, TagSource::audio) << c.label;
    }

    // A pad swelling into each chord over a second: no pitch class rises
    // quickly, the change of the notes sounding marks the bars.
    const auto swelling = kobu::groove::measureKindLevels (kobu::test::padProgression (120.0, progression, kRate, 0.6, 1.0), kRate);
    EXPECT_GE (swelling.harmonyChanges, 2);
    SampleTags pad;
    pad.kindFromLevels (swelling);
    EXPECT_EQ (pad.kind.value, 0) << "a held progression is a loop";

    // Changes that wander (here 1, 3.1 and 3.5 s into a 6 s sound) are no progression.
    std::vector<float> wandering;
    for (const auto& [notes, seconds] : std::vector<std::pair<std::vector<int>, double>> {
             { progression[0], 1.0 }, { progression[1], 2.1 }, { progression[2], 0.4 }, { progression[3], 2.5 } })
    {
        const auto part = kobu::test::padProgression (240.0 / seconds, { notes }, kRate, 0.01);
        wandering.insert (wandering.end(), part.begin(), part.end());
    }
    EXPECT_EQ (kobu::groove::measureKindLevels (wandering, kRate).harmonyChanges, 0);
}

// What a loop's chords say of its tempo, over the whole loop: a held
// progression's spacing is its bar, even of two chords (the end wrapping to
// the first is a change) or longer than the kind pass measures.
TEST (LoopHarmony, AHeldProgressionsChangesKeepItsBarsWhateverItsLength)
{
    const auto& four = kobu::test::popProgression();
    const auto chords = [&four] (int count)
    {
        std::vector<std::vector<int>> out;
        for (int b = 0; b < count; ++b)
            out.push_back (four[(std::size_t) b % four.size()]);
        return out;
    };
    // The loop cut a beat early: the last beat of its last chord first.
    const auto early = [] (std::vector<float> sound, double bpm)
    {
        const auto beat = static_cast<std::ptrdiff_t> (std::llround (60.0 / bpm * kRate));
        std::rotate (sound.begin(), sound.end() - beat, sound.end());
        return sound;
    };
    // Its one change at a third of the loop: no grid of two chords holds it.
    auto uneven = kobu::test::padProgression (160.0, { four[0] }, kRate, 0.01);
    const auto longer = kobu::test::padProgression (80.0, { four[1] }, kRate, 0.01);
    uneven.insert (uneven.end(), longer.begin(), longer.end());
    struct Case
    {
        std::string label;
        std::vector<float> sound;
        double bar; ///< the spacing wanted; 0 for none
        bool held;
    };
    const Case cases[] = {
        { "a pad of two chords at 110", kobu::test::padProgression (110.0, chords (2), kRate), 240.0 / 110.0, true },
        { "a pad of two chords at 128", kobu::test::padProgression (128.0, chords (2), kRate), 240.0 / 128.0, true },
        { "strings of four ringing into each other at 128", kobu::test::padProgression (128.0, chords (4), kRate, 1.5, 0.4),
          240.0 / 128.0, true },
        { "eight chords at 110, 17 s", kobu::test::padProgression (110.0, chords (8), kRate), 240.0 / 110.0, true },
        { "a pad of two chords swelling in over 0.4 s at 140", kobu::test::padProgression (140.0, chords (2), kRate, 0.6, 0.4),
          240.0 / 140.0, true },
        { "a pad of two chords at 110 cut a beat early", early (kobu::test::padProgression (110.0, chords (2), kRate), 110.0),
          240.0 / 110.0, true },
        { "the same chord twice", kobu::test::padProgression (110.0, { four[0], four[0] }, kRate), 0.0, false },
        { "two chords of 1.5 and 3 s", uneven, 0.0, false },
        { "one chord held", kobu::test::padProgression (60.0, { four[0] }, kRate), 0.0, false },
    };
    for (const auto& c : cases)
    {
        const auto harmony = kobu::groove::loopHarmony (c.sound, kRate);
        EXPECT_NEAR (harmony.spacing, c.bar, 0.08 * c.bar + 1e-9) << c.label;
        EXPECT_EQ (harmony.held, c.held) << c.label;
    }
    // Struck on every beat: the chords change each bar, the strikes are attacks.
    const auto struck = kobu::groove::loopHarmony (kobu::test::struckChords (120.0, chords (4), kRate), kRate);
    EXPECT_FALSE (struck.held);
}
} // namespace
