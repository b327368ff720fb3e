/*
 * Checks how a loop gets its tempo, from the first decision to the later corrections. The first
 * tests pass an onset envelope, rendered from clicks or held constant, with a length and perhaps a
 * name's tempo to settleLoopTempo, which fills a Groove with tempo, confidence and the rule that
 * decided. Later tests fill a Groove by hand and let chooseTempoOfFamily or settleTempoByHarmony
 * change it in place, so its starting fields are part of the input. Most expected numbers rest on
 * one relation: n bars of four beats in s seconds are n * 240 / s BPM.
 */
#include "kobu/analysis/LoopTempo.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using kobu::groove::Groove;
using kobu::groove::settleLoopTempo;

kobu::OnsetEnvelope clickEnvelope (double bpm, double seconds, double rate = 48000.0)
{
    return kobu::onsetEnvelope (
        kobu::test::renderHits (kobu::test::beats (bpm, seconds, kobu::test::Drum::hat), rate, seconds), rate, {});
}

// A constant flux has no periodicity, so nothing in it favours one tempo over another and the
// length and the name must decide. The frame count follows onsetEnvelope with a hop of 128
// samples: 2 s at 48000 Hz give 96000 / 128 + 1 = 751 frames.
kobu::OnsetEnvelope flatEnvelope (double seconds, double rate = 48000.0)
{
    kobu::OnsetEnvelope env;
    const auto frames = static_cast<std::size_t> (seconds * rate / 128.0) + 1;
    env.flux.assign (frames, 0.5f);
    env.hopSeconds = 128.0 / rate;
    return env;
}

TEST (LoopTempo, RulesDecideInTheirOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        kobu::OnsetEnvelope env;
        double seconds;
        std::optional<double> name;
        double bpm, confidence;
        const char* from;
    };
    // In 4 s one bar is 60 BPM, so 120 is two bars: a name of 121 lies 0.8 % away and confirms it,
    // while 125 lies 4 % away and is passed over. In 2 s one bar is 120 BPM, but a flat envelope
    // does not choose it without a usable name, so the name below zero ends at 0 BPM with an empty
    // source.
    const Case cases[] = {
        { "a whole-bar tempo within 1 % of the name", clickEnvelope (120.0, 4.0), 4.0, 121.0, 120.0, 1.0, "length+name" },
        { "the name is 1 % off every whole-bar tempo", clickEnvelope (120.0, 4.0), 4.0, 125.0, 120.0, -1.0, "length" },
        { "2 s: 240 BPM is too fast to be a candidate", flatEnvelope (2.0), 2.0, 239.0, 239.0, 0.4, "name" },
        { "2 s: one bar at 120", flatEnvelope (2.0), 2.0, 119.0, 120.0, 1.0, "length+name" },
        { "4 s: 180 is three bars", flatEnvelope (4.0), 4.0, 179.0, 180.0, 1.0, "length+name" },
        { "a flat second with a name", flatEnvelope (1.0), 1.0, 100.0, 100.0, 0.4, "name" },
        { "a flat second without one", flatEnvelope (1.0), 1.0, std::nullopt, 0.0, 0.0, "" },
        { "a name that is not a number", flatEnvelope (1.0), 1.0, nan, 0.0, 0.0, "" },
        { "an infinite name", flatEnvelope (1.0), 1.0, inf, 0.0, 0.0, "" },
        { "a name below zero", flatEnvelope (2.0), 2.0, -120.0, 0.0, 0.0, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Groove g;
        settleLoopTempo (c.env, c.seconds, c.name, g);
        EXPECT_EQ (g.bpmFrom, c.from);
        EXPECT_NEAR (g.bpm, c.bpm, 1e-9);
        // A negative expected confidence leaves the value unchecked, because there it depends on
        // the rendered envelope and not on a fixed rule.
        if (c.confidence >= 0.0)
        {
            EXPECT_DOUBLE_EQ (g.bpmConfidence, c.confidence);
        }
    }
}

TEST (LoopTempo, LengthRuleHearsTheBeatInTheEnvelope)
{
    // 8 s holds 2 to 6 bars at 60, 90, 120, 150 and 180 BPM; beats at 90
    // repeat at 90's beat and bar but only at 120's bar, so 90 wins clearly.
    Groove g;
    // With no name given, only the envelope can choose among the five candidates. The exact
    // comparison below works because the tempo comes from the length, 3 * 240 / 8 = 90, and not
    // from a measured lag.
    settleLoopTempo (clickEnvelope (90.0, 8.0), 8.0, {}, g);
    EXPECT_EQ (g.bpmFrom, "length");
    EXPECT_DOUBLE_EQ (g.bpm, 90.0);
    EXPECT_GT (g.bpmConfidence, 0.5);
    EXPECT_LE (g.bpmConfidence, 1.0);
}

TEST (LoopTempo, FreeEstimateFindsAClickTrain)
{
    // A beat at 120 BPM is 187.5 frames at 48000 Hz and about 172.3 at 44100 Hz, so at neither
    // rate does it fall on a whole lag.
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto env = clickEnvelope (120.0, 8.0, rate);
        const auto t = kobu::groove::estimateTempo (env.flux, env.hopSeconds);
        // Near this lag one frame is worth about 0.64 BPM at 48000 Hz, so the tolerance is less
        // than one frame.
        EXPECT_NEAR (t.bpm, 120.0, 0.5);
        EXPECT_GT (t.confidence, 0.5);
        EXPECT_LE (t.confidence, 1.0);

        // 1.1 s has no whole-bar tempo and is too short for the estimate:
        // only the name is left.
        Groove g;
        // One bar in 1.1 s would be 240 / 1.1 = 218 BPM, too fast to be a candidate.
        settleLoopTempo (clickEnvelope (120.0, 1.1, rate), 1.1, 118.0, g);
        EXPECT_EQ (g.bpmFrom, "name");
    }
}

TEST (LoopTempo, AudioRuleDecidesWhenNoWholeBarTempoFits)
{
    // 330 s is more than 64 bars at 50 BPM: no whole-bar tempo exists.
    Groove g;
    // The length is passed apart from the envelope, so an 8 s click train can stand for a loop of
    // 330 s. The name says 100 and still loses: the free estimate is asked before the name alone.
    settleLoopTempo (clickEnvelope (120.0, 8.0), 330.0, 100.0, g);
    EXPECT_EQ (g.bpmFrom, "audio");
    EXPECT_NEAR (g.bpm, 120.0, 0.5);
}

TEST (EstimateTempo, NeedsTwoSecondsAndSpread)
{
    const double hop = 128.0 / 48000.0;
    // 1.9 s lies just under the two seconds the estimate needs, though the clicks themselves are
    // as regular as in the 8 s envelope.
    const auto shortEnv = clickEnvelope (120.0, 1.9);
    EXPECT_EQ (kobu::groove::estimateTempo (shortEnv.flux, hop).bpm, 0.0);
    const auto flat = flatEnvelope (8.0);
    // This envelope is long enough, so the zero result comes from its lack of spread alone.
    const auto t = kobu::groove::estimateTempo (flat.flux, hop);
    EXPECT_EQ (t.bpm, 0.0);
    EXPECT_EQ (t.confidence, 0.0);
    const auto env = clickEnvelope (120.0, 8.0);
    // A hop of 0.2 s is finite and above zero but is refused like the others. The envelope has
    // 3001 frames, so it is not the frame count that fails here.
    for (const double badHop : { 0.0, -hop, 0.2, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (kobu::groove::estimateTempo (env.flux, badHop).bpm, 0.0) << badHop;
}

TEST (EnvelopeAutocorrelation, IsNormalisedToLagZeroAndBounded)
{
    const auto env = clickEnvelope (120.0, 8.0);
    const auto a = kobu::groove::envelopeAutocorrelation (env.flux, env.hopSeconds, 4.8);
    // The lags run from 0 to ceil (maxLag / hop) + 2, and the last + 1 counts lag 0. For 4.8 s at
    // this hop that is about 1800 + 3 values.
    ASSERT_EQ (a.size(), static_cast<std::size_t> (std::ceil (4.8 / env.hopSeconds) + 2) + 1);
    EXPECT_DOUBLE_EQ (a[0], 1.0);
    // One beat is 187.5 frames: the autocorrelation peaks there.
    EXPECT_GT (a[187] + a[188], 2.0 * a[94] + 0.5);

    struct Case
    {
        std::vector<float> x;
        std::size_t size; // for lags up to 4.8 s at 10 ms frames
    };
    // 4.8 s at 10 ms would ask for 483 lags, but the result is never longer than the input here:
    // 100 frames give 100 lags. Empty input still gives one zero, so lag 0 can be read, and three
    // frames give zeros although their values differ.
    const Case zeros[] = {
        { {}, 1 },
        { { 1.0f, 2.0f, 3.0f }, 3 },
        { std::vector<float> (100, 0.5f), 100 },
    };
    for (const auto& c : zeros)
        EXPECT_EQ (kobu::groove::envelopeAutocorrelation (c.x, 0.01, 4.8), std::vector<double> (c.size, 0.0))
            << c.x.size();
    // Around the mean of 0.5 the values are +0.5 and -0.5. Lag 1 has five products of -0.25 and
    // lag 0 six of 0.25: plain sums would give -1.25 / 1.5 = -0.83, so the exact -1 shows that
    // each lag is averaged over its own pairs. A longest lag of 0 s still gives the three lags
    // read here.
    const auto alternating = kobu::groove::envelopeAutocorrelation ({ 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f }, 0.01, 0.0);
    EXPECT_DOUBLE_EQ (alternating[0], 1.0);
    EXPECT_DOUBLE_EQ (alternating[1], -1.0);
    EXPECT_DOUBLE_EQ (alternating[2], 1.0);

    // Without a usable hop the longest lag cannot be turned into frames, and the result covers as
    // many lags as there are frames.
    for (const double badHop : { 0.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (kobu::groove::envelopeAutocorrelation (env.flux, badHop, 4.8).size(), env.flux.size());
}
} // namespace

namespace
{
TEST (ChooseTempoOfFamily, OnlyAWholeBarRelativeReplacesTheTempoAndANamesTempoStays)
{
    using kobu::groove::LoopFamily;
    // Two bars of a drum loop at 174 whose envelope a half-time reading
    // would fit as well: the snare on two and four settles it.
    const auto loop = kobu::test::drumPattern (174.0, 2, 22050.0, "x.........x.....", "....x.......x...", "x.x.x.x.x.x.x.x.");
    const auto env = kobu::onsetEnvelope (loop, 22050.0, {});
    struct Case
    {
        const char* what;
        double bpm, seconds;
        const char* from;
        LoopFamily family;
        double expected;
    };
    // Two bars at 174 last about 2.76 s, so 87 is exactly one bar and 174 exactly two: the length
    // allows both and the onsets have to choose.
    const double seconds = 2.0 * 240.0 / 174.0;
    const Case cases[] {
        { "half time becomes the tempo", 87.0, seconds, "length", LoopFamily::drums, 174.0 },
        { "the tempo stays", 174.0, seconds, "length", LoopFamily::drums, 174.0 },
        { "a tempo from the name stays", 87.0, seconds, "length+name", LoopFamily::drums, 87.0 },
        { "nor the name alone", 87.0, seconds, "name", LoopFamily::drums, 87.0 },
        { "an unknown family stays as measured", 87.0, seconds, "length", LoopFamily::unknown, 87.0 },
        // 5.9 s is whole bars at none of 87's relatives: nothing fits better.
        { "no relative is whole bars", 87.0, 5.9, "length", LoopFamily::drums, 87.0 },
        // A drum loop's free estimate, or its double, near whole bars: those bars.
        { "a free estimate of a drum loop near whole bars", 87.0, seconds, "audio", LoopFamily::drums, 174.0 },
        { "a free estimate of a pitched loop stays", 87.0, seconds, "audio", LoopFamily::pitched, 87.0 },
        { "a free estimate far from whole bars stays", 87.0, 5.9, "audio", LoopFamily::drums, 87.0 },
    };
    for (const auto& c : cases)
    {
        Groove g;
        g.bpm = c.bpm;
        g.seconds = c.seconds;
        g.bpmFrom = c.from;
        // This starts below the 0.7 asked for after a change, so a replaced tempo must also have
        // its confidence raised.
        g.bpmConfidence = 0.6;
        kobu::groove::chooseTempoOfFamily (env, c.family, g);
        // The tight tolerance fits a tempo worked out from the length. One read from the envelope
        // would be off by more.
        EXPECT_NEAR (g.bpm, c.expected, 1e-6) << c.what;
        if (c.expected != c.bpm)
        {
            EXPECT_EQ (g.bpmFrom, "length") << c.what;
            EXPECT_GE (g.bpmConfidence, 0.7) << c.what << ": a clear win is kept";
        }
    }

    // A break at 170 trimmed 3 % short of its two bars (2.74 s, whole bars
    // at 175): its periodicity gives only a free estimate of its half, and
    // the onsets, not the length, say 170.
    auto cut = kobu::test::drumPattern (170.0, 2, 22050.0, "x.........x.....", "....x.......x...", "x.x.x.x.x.x.x.x.");
    cut.resize (static_cast<std::size_t> (0.97 * static_cast<double> (cut.size())));
    Groove g;
    // The length is taken after the cut, about 2.74 s. At 85.5 BPM that is 0.98 of a bar and at
    // twice that 1.95 bars, near whole bars but not on them.
    g.seconds = static_cast<double> (cut.size()) / 22050.0;
    g.bpm = 85.5;
    g.bpmFrom = "audio";
    kobu::groove::chooseTempoOfFamily (kobu::onsetEnvelope (cut, 22050.0, {}), LoopFamily::drums, g);
    // The tolerance keeps out 175.3, the tempo at which the trimmed length would be exactly two
    // bars.
    EXPECT_NEAR (g.bpm, 170.0, 1.5);
    EXPECT_EQ (g.bpmFrom, "length");
}
// Four bars at 110 whose chords change each bar (2.18 s): a held
// progression's chords say its bars over what its onsets gave; a struck
// loop's onsets, and a tempo from the name, stay.
TEST (SettleTempoByHarmony, AHeldProgressionsChordsGiveItsBarsOverItsOnsets)
{
    // The loop lasts about 8.73 s, in which 55, 110, 165 and 220 BPM are 2, 4, 6 and 8 whole bars.
    // The length alone therefore cannot rule out the wrong onset tempos below.
    const double seconds = 4.0 * 240.0 / 110.0, bar = 240.0 / 110.0;
    struct Case
    {
        const char* what;
        double bpm;
        const char* from;
        double spacing;
        bool held;
        double expected;
        bool byChords;
    };
    const Case cases[] {
        { "held, onsets at three halves", 165.0, "length", bar, true, 110.0, true },
        { "held, onsets at double", 220.0, "length", bar, true, 110.0, true },
        { "held, onsets at half", 55.0, "length", bar, true, 110.0, true },
        { "held, a free estimate", 178.0, "audio", bar, true, 110.0, true },
        { "held, onsets at the tempo", 110.0, "length", bar, true, 110.0, true },
        // A chord every two bars: a chord a bar would be 55, under a pitched loop's range.
        { "held, a chord every two bars", 165.0, "length", 2.0 * bar, true, 110.0, true },
        { "struck, onsets at three halves stay", 165.0, "length", bar, false, 165.0, false },
        { "struck, a free estimate", 178.0, "audio", bar, false, 110.0, true },
        { "struck, onsets at the tempo", 110.0, "length", bar, false, 110.0, true },
        { "a tempo from the name stays", 165.0, "length+name", bar, true, 165.0, false },
        { "no spacing", 165.0, "length", 0.0, true, 165.0, false },
        // A chord a bar at 125, half a bar at 62.5: neither is whole bars.
        { "a spacing that is no bar of a whole-bar tempo", 165.0, "length", 240.0 / 125.0, true, 165.0, false },
    };
    for (const auto& c : cases)
    {
        Groove g;
        g.bpm = c.bpm;
        g.seconds = seconds;
        g.bpmFrom = c.from;
        g.bpmConfidence = 0.5;
        // The bars start out matching the onset tempo, 6 at 165 BPM, so a change to 110 that left
        // them alone would fail the check for 4.
        g.bars = static_cast<int32_t> (std::lround (seconds * c.bpm / 240.0));
        // The result says whether the chords decided, not whether the number moved: it is true for
        // 110 confirmed as 110, and the confidence must rise then too.
        EXPECT_EQ (kobu::groove::settleTempoByHarmony (c.spacing, c.held, g), c.byChords) << c.what;
        EXPECT_NEAR (g.bpm, c.expected, 1e-6) << c.what;
        EXPECT_EQ (g.bars, std::lround (seconds * c.expected / 240.0)) << c.what << ": the bars go with the tempo";
        if (c.byChords)
            EXPECT_GE (g.bpmConfidence, 0.7) << c.what;
        else
            EXPECT_EQ (g.bpmFrom, c.from) << c.what;
    }
}

TEST (SpectralFlatness, DrumsAreNoiseAndNotesAndChordsAreNot)
{
    constexpr double rate = 22050.0;
    const auto& chords = kobu::test::popProgression();
    std::vector<float> noise (static_cast<std::size_t> (2.0 * rate));
    // A fixed seed gives the same noise on each run, so the flatness cannot drift across the
    // threshold by chance. The unsigned multiplication wraps by definition.
    uint32_t state = 3;
    for (auto& v : noise)
    {
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 and subtracting
        // 1 maps them to -1 up to just under 1, before the gain of 0.3.
        v = 0.3f * (static_cast<float> (state >> 8) / 8388608.0f - 1.0f);
    }
    auto quietStart = kobu::test::struckChords (120.0, chords, rate);
    // At this rate, rate samples are the first second.
    std::fill (quietStart.begin(), quietStart.begin() + static_cast<std::ptrdiff_t> (rate), 0.0f);
    struct Case
    {
        const char* what;
        std::vector<float> mono;
        bool drums;
    };
    const Case cases[] {
        { "white noise", noise, true },
        { "a rock beat", kobu::test::drumPattern (120.0, 2, rate, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x."), true },
        { "a trap beat of kicks and hats", kobu::test::drumPattern (140.0, 2, rate, "x......x..x.....", "................", "xxxxxxxxxxxxxxxx"), true },
        { "piano chords", kobu::test::struckChords (120.0, chords, rate), false },
        { "a pad", kobu::test::padProgression (90.0, chords, rate), false },
        { "a bass line", kobu::test::legatoLine (120.0, 4.0, rate), false },
        // The silence before the chords is no frame that sounds: no noise.
        { "chords after a second of silence", quietStart, false },
    };
    for (const auto& c : cases)
    {
        const double flatness = kobu::groove::spectralFlatness (c.mono, rate);
        EXPECT_EQ (flatness >= kobu::groove::kDrumFlatness, c.drums) << c.what << ": " << flatness;
        // The sound alone never says pitched in these cases: what is not noisy enough for drums
        // stays unknown, the family for which chooseTempoOfFamily keeps the measured tempo.
        EXPECT_EQ (kobu::groove::familyBySound (c.mono, rate),
                   c.drums ? kobu::groove::LoopFamily::drums : kobu::groove::LoopFamily::unknown) << c.what;
    }
    EXPECT_EQ (kobu::groove::spectralFlatness (std::vector<float> (static_cast<std::size_t> (rate), 0.0f), rate), 0.0)
        << "silence";
    EXPECT_EQ (kobu::groove::spectralFlatness (std::vector<float> (noise.begin(), noise.begin() + 1000), rate), 0.0)
        << "shorter than a frame";
    EXPECT_EQ (kobu::groove::spectralFlatness (noise, 0.0), 0.0);
    EXPECT_EQ (kobu::groove::spectralFlatness (noise, std::numeric_limits<double>::quiet_NaN()), 0.0);
    // The flag is set before the call, so noise that would otherwise count as drums gives 0, the
    // same answer as silence or an unusable rate.
    const std::atomic<bool> stopped { true };
    EXPECT_EQ (kobu::groove::spectralFlatness (noise, rate, &stopped), 0.0);
}
} // namespace
