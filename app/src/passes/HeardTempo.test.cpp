// The tempo the hear pass keeps for a loop whose name gives none, over loops
// made for the test: drum loops of the genres, chords struck on the beat or
// held a bar each, a line, each with its instrument named or not (a file
// called "loop_004.wav" says nothing but that). Each must come out at its own
// tempo, not at its half, double or three halves.
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/library/PathTags.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace
{
constexpr double kRate = 22050.0;

// Hats on the eighths, on the sixteenths, on the off-beats.
constexpr const char* kEighths = "x.x.x.x.x.x.x.x.";
constexpr const char* kSixteenths = "xxxxxxxxxxxxxxxx";
constexpr const char* kOffbeats = "..x...x...x...x.";
constexpr const char* kBackbeat = "....x.......x...";

enum class Family
{
    drums,
    chords,
    line,
};

struct Case
{
    const char* what;
    double bpm;
    int bars;
    Family family;
    bool held; ///< the notes ring on without a new attack
    bool named; ///< the name says the instrument
    std::function<std::vector<float> (double bpm, int bars)> make;
};

std::vector<std::vector<int>> bars (int count)
{
    const auto& four = kobu::test::popProgression ();
    std::vector<std::vector<int>> out;
    for (int b = 0; b < count; ++b)
        out.push_back (four[(std::size_t)b % four.size ()]);
    return out;
}

std::function<std::vector<float> (double, int)> drums (const char* kick, const char* snare, const char* hat)
{
    return [=] (double bpm, int count) { return kobu::test::drumPattern (bpm, count, kRate, kick, snare, hat); };
}

TEST (HeardTempo, LoopsNamedWithoutATempoKeepTheirOwnNotAHalfOrDouble)
{
    const auto struck = [] (double bpm, int count) { return kobu::test::struckChords (bpm, bars (count), kRate); };
    const auto pad = [] (double swell)
    {
        return [swell] (double bpm, int count)
        { return kobu::test::padProgression (bpm, bars (count), kRate, 0.6, swell); };
    };
    const auto line = [] (double bpm, int count) { return kobu::test::legatoLine (bpm, count * 240.0 / bpm, kRate); };
    const Case cases[] {
        { "drum and bass, two-step", 174, 4, Family::drums, false, true, drums ("x.........x.....", kBackbeat, kEighths) },
        { "drum and bass, two-step", 170, 2, Family::drums, false, true, drums ("x.........x.....", kBackbeat, kEighths) },
        { "rock", 120, 4, Family::drums, false, true, drums ("x.......x.x.....", kBackbeat, kEighths) },
        { "rock", 110, 4, Family::drums, false, true, drums ("x.......x.x.....", kBackbeat, kEighths) },
        { "hip-hop", 90, 2, Family::drums, false, true, drums ("x.....x...x.....", kBackbeat, kEighths) },
        { "hip-hop", 90, 4, Family::drums, false, true, drums ("x.....x...x.....", kBackbeat, kSixteenths) },
        { "lo-fi", 75, 2, Family::drums, false, true, drums ("x.....x...x.....", kBackbeat, kEighths) },
        { "house", 124, 4, Family::drums, false, true, drums ("x...x...x...x...", kBackbeat, kOffbeats) },
        { "techno", 130, 8, Family::drums, false, true, drums ("x...x...x...x...", kBackbeat, kSixteenths) },
        { "hyperpop", 140, 4, Family::drums, false, true, drums ("x.....x...x.....", kBackbeat, kSixteenths) },
        { "piano chords on every beat", 120, 4, Family::chords, false, true, struck },
        { "piano chords on every beat", 105, 4, Family::chords, false, true, struck },
        { "piano chords on every beat", 128, 2, Family::chords, false, true, struck },
        { "a pad, a chord a bar", 100, 4, Family::chords, true, true, pad (0.08) },
        { "a pad swelling in over 0.4 s", 90, 4, Family::chords, true, true, pad (0.4) },
        { "a pad swelling in over 0.4 s", 120, 4, Family::chords, true, true, pad (0.4) },
        { "a legato bass line", 120, 2, Family::line, true, true, line },
        { "a legato bass line", 100, 4, Family::line, true, true, line },
        // Named for nothing: the drums' noise says what they are.
        { "drum and bass, two-step", 174, 4, Family::drums, false, false, drums ("x.........x.....", kBackbeat, kEighths) },
        { "rock", 120, 4, Family::drums, false, false, drums ("x.......x.x.....", kBackbeat, kEighths) },
        { "rock", 110, 4, Family::drums, false, false, drums ("x.......x.x.....", kBackbeat, kEighths) },
        { "trap", 140, 4, Family::drums, false, false, drums ("x......x..x.....", "........x.......", kSixteenths) },
        { "hip-hop", 90, 2, Family::drums, false, false, drums ("x.....x...x.....", kBackbeat, kEighths) },
        { "house", 124, 4, Family::drums, false, false, drums ("x...x...x...x...", kBackbeat, kOffbeats) },
        { "piano chords on every beat", 120, 4, Family::chords, false, false, struck },
        { "a pad swelling in over 0.4 s", 90, 4, Family::chords, true, false, pad (0.4) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.what) + ", " + std::to_string ((int)c.bpm) + " BPM, " + std::to_string (c.bars)
            + " bars, " + (c.held ? "held" : "struck") + (c.named ? "" : ", no instrument named"));
        kobu::groove::TempoTags tags;
        tags.kind = 0;
        if (c.named)
            tags.instrument = c.family == Family::drums    ? kobu::library::kInstrumentDrumLoops
                              : c.family == Family::chords ? kobu::library::kInstrumentChords
                                                           : 11; // bass
        const auto audio = c.make (c.bpm, c.bars);
        const auto heard = kobu::groove::hearLoopTempo (
            kobu::test::asSample (audio, static_cast<float> (kRate)), tags, std::nullopt);
        ASSERT_TRUE (heard.kept.has_value ()) << heard.groove.bpmFrom << " " << heard.groove.bpm;
        EXPECT_NEAR (*heard.kept, c.bpm, 0.01 * c.bpm) << heard.groove.bpmFrom;
        EXPECT_EQ (heard.groove.bars, c.bars);
    }
}
} // namespace
