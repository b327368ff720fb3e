// The tempo the hear pass keeps for a loop whose name gives none, over loops
// made for the test: drum loops of the genres, chords struck on the beat or
// held a bar each, a line, each with its instrument named or not (a file
// called "loop_004.wav" says nothing but that). Each must come out at its own
// tempo, not at its half, double or three halves.
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/library/PathTags.h"
#include "kobu/listening/HearSample.h"
#include "kobu/listening/NoteModel.h"

#include "SyntheticLoops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace
{
// The loops are generated and handed over at this one rate, so a second is 22050 samples and a
// beat at 120 BPM is 11025.
constexpr double kRate = 22050.0;

// Hats on the eighths, on the sixteenths, on the off-beats.
constexpr const char* kEighths = "x.x.x.x.x.x.x.x.";
// Each character is a sixteenth, so sixteen make one bar of four beats and an x is a hit.
constexpr const char* kSixteenths = "xxxxxxxxxxxxxxxx";
constexpr const char* kOffbeats = "..x...x...x...x.";
// Hits at places 4 and 12, counted from 0, are beats two and four of the bar.
constexpr const char* kBackbeat = "....x.......x...";

// Picks the instrument tag a named case gets and whether the drums are expected to be found by
// their sound.
enum class Family
{
    drums,
    chords,
    line,
};

// One loop to make and what must be heard in it: bpm and bars are both the input of make and the
// expected answer.
struct Case
{
    const char* what;
    double bpm;
    int bars;
    Family family;
    // Only the trace message reads this; how the notes really sound is up to make.
    bool held; ///< the notes ring on without a new attack
    bool named; ///< the name says the instrument
    // Called with the bpm and bars of its own row, so sound and expectation cannot drift apart.
    std::function<std::vector<float> (double bpm, int bars)> make;
};

// One chord a bar, going round the progression: 8 bars start it again once its chords are used up,
// 2 bars hold just its first two, C and G.
std::vector<std::vector<int>> bars (int count)
{
    const auto& four = kobu::test::popProgression ();
    std::vector<std::vector<int>> out;
    for (int b = 0; b < count; ++b)
        out.push_back (four[(std::size_t)b % four.size ()]);
    return out;
}

// Binds a pattern now and leaves tempo and length to the row, so each genre is one expression in
// the table.
std::function<std::vector<float> (double, int)> drums (const char* kick, const char* snare, const char* hat)
{
    // The capture copies the three pointers and not the characters, which is enough because the
    // patterns are string literals or constants that live as long as the program.
    return [=] (double bpm, int count) { return kobu::test::drumPattern (bpm, count, kRate, kick, snare, hat); };
}

TEST (HeardTempo, LoopsNamedWithoutATempoKeepTheirOwnNotAHalfOrDouble)
{
    const auto struck = [] (double bpm, int count) { return kobu::test::struckChords (bpm, bars (count), kRate); };
    // A maker of makers: swell is captured by value because it is gone once pad returns, while the
    // inner function is called much later.
    const auto pad = [] (double swell)
    {
        return [swell] (double bpm, int count)
        { return kobu::test::padProgression (bpm, bars (count), kRate, 0.6, swell); };
    };
    // Strings ring on well into the next chord, so their onsets are only
    // the flicker of two chords beating: the changes of chord keep the bars.
    const auto strings = [] (double bpm, int count)
    { return kobu::test::padProgression (bpm, bars (count), kRate, 1.5, 0.4); };
    // The line is made by its length in seconds: a bar is four beats of 60 / bpm, so 2 bars at 120
    // BPM last 4 s and 4 bars at 100 BPM last 9.6 s.
    const auto line = [] (double bpm, int count) { return kobu::test::legatoLine (bpm, count * 240.0 / bpm, kRate); };
    // The two flags in each row are held, then named. Several loops appear again with named false,
    // where the same sound has to give the same tempo without the help of a tag.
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
        { "a pad, a chord a bar", 80, 4, Family::chords, true, true, pad (0.08) },
        { "a pad, a chord a bar", 110, 4, Family::chords, true, true, pad (0.08) },
        { "a pad, a chord a bar", 128, 4, Family::chords, true, true, pad (0.08) },
        { "a pad of two chords", 110, 2, Family::chords, true, true, pad (0.08) },
        { "a pad of two chords", 128, 2, Family::chords, true, true, pad (0.08) },
        { "a pad of eight chords", 110, 8, Family::chords, true, true, pad (0.08) },
        { "a pad of two chords swelling in over 0.4 s", 100, 2, Family::chords, true, true, pad (0.4) },
        { "a pad of two chords swelling in over 0.4 s", 140, 2, Family::chords, true, true, pad (0.4) },
        { "strings", 110, 4, Family::chords, true, true, strings },
        { "strings", 128, 4, Family::chords, true, true, strings },
        { "strings", 100, 4, Family::chords, true, true, strings },
        { "strings of two chords", 110, 2, Family::chords, true, true, strings },
        { "strings of two chords", 128, 2, Family::chords, true, true, strings },
        { "strings of eight chords", 110, 8, Family::chords, true, true, strings },
        { "strings of eight chords", 128, 8, Family::chords, true, true, strings },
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
        { "a pad of two chords", 110, 2, Family::chords, true, false, pad (0.08) },
        { "strings", 128, 4, Family::chords, true, false, strings },
        { "strings of eight chords", 110, 8, Family::chords, true, false, strings },
        { "strings of eight chords", 132, 8, Family::chords, true, false, strings },
    };
    for (const auto& c : cases)
    {
        // The tempo is cut to a whole number for the message alone; the checks below use the
        // double.
        SCOPED_TRACE (std::string (c.what) + ", " + std::to_string ((int)c.bpm) + " BPM, " + std::to_string (c.bars)
            + " bars, " + (c.held ? "held" : "struck") + (c.named ? "" : ", no instrument named"));
        kobu::groove::TempoTags tags;
        // Kind 0 is a loop. It is set for the unnamed cases too, so these lack the instrument and
        // nothing else.
        tags.kind = 0;
        if (c.named)
            tags.instrument = c.family == Family::drums    ? kobu::library::kInstrumentDrumLoops
                              : c.family == Family::chords ? kobu::library::kInstrumentChords
                                                           : 11; // bass
        const auto audio = c.make (c.bpm, c.bars);
        const auto heard = kobu::groove::hearLoopTempo (
            kobu::test::asSample (audio, static_cast<float> (kRate)), tags, std::nullopt);
        // An assertion, since the next line dereferences the value. When it fails it leaves the
        // whole test, and the rows after this one are not heard.
        ASSERT_TRUE (heard.kept.has_value ()) << heard.groove.bpmFrom << " " << heard.groove.bpm;
        // One percent is far tighter than the mistakes it must catch: for 174 BPM it takes 172.26
        // to 175.74, while the half is 87 and three halves are 261.
        EXPECT_NEAR (*heard.kept, c.bpm, 0.01 * c.bpm) << heard.groove.bpmFrom;
        // Guards the tempo from another side: the length is fixed, so 4 bars at 174 BPM would be 2
        // bars if read at 87.
        EXPECT_EQ (heard.groove.bars, c.bars);
        // Checked in both directions: chords, lines and drums already named as such must leave the
        // flag false.
        EXPECT_EQ (heard.drumsBySound, c.family == Family::drums && !c.named) << "a drum loop's key is none";
    }
}

// A chord loop cut to start a beat or more before its first downbeat (its
// last bar's last beats first), as the hear pass hears it: the tempo its
// sound gives, then its map, whose bars start at that downbeat and so read
// the progression in its order, C G Am F, in the key the same loop cut on
// its downbeat gives.
TEST (HeardMap, BarsStartAtTheLoopsFirstDownbeatWhereverItWasCut)
{
    if (kobu::harmony::noteModelIsStandIn ())
        GTEST_SKIP () << "the build links the note-model stand-in (scripts/setup fetches the published weights)";
    // A loop and where it is cut; bpm, bars and pickup are also what the map must say.
    struct Cut
    {
        double bpm;
        int bars;
        bool held;
        int pickup; ///< beats of the last bar played first
    };
    // Pickups run from 0 to 3 beats, so a cut always falls inside the last bar, also in the loops
    // of two bars.
    const Cut cuts[] {
        { 100, 4, true, 0 },
        { 100, 4, true, 1 },
        { 120, 4, false, 0 },
        { 120, 4, false, 1 },
        { 90, 4, true, 2 },
        { 105, 4, false, 3 },
        { 110, 2, false, 1 },
        { 128, 4, false, 2 },
        { 110, 2, true, 0 },
        { 110, 2, true, 1 },
        { 128, 2, true, 1 },
        { 90, 2, true, 2 },
        { 128, 4, true, 1 },
    };
    const auto model = kobu::harmony::makeNoteModel (1);
    ASSERT_NE (model, nullptr);
    // Never raised, so each hearing runs to its end.
    const std::atomic<bool> stop { false };
    kobu::library::SampleTags row;
    // The name holds no number, so the tempo has to come from the sound.
    row.path = "/loops/keys loop.wav";
    row.kind = { 0, 0.6f, kobu::library::TagSource::audio };
    row.instrument = { kobu::library::kInstrumentChords, 0.8f, kobu::library::TagSource::filename };
    // The pickup is a parameter of its own, apart from c.pickup, so that the same loop can also be
    // heard cut on its downbeat.
    const auto hear = [&] (const Cut& c, int pickup)
    {
        auto audio = c.held ? kobu::test::padProgression (c.bpm, bars (c.bars), kRate, 0.6, 0.08)
                            : kobu::test::struckChords (c.bpm, bars (c.bars), kRate);
        // The pickup in samples: 1 beat at 120 BPM is 11025, and 2 beats at 128 BPM are 20671.875,
        // rounded to 20672.
        const auto lead = static_cast<std::ptrdiff_t> (std::llround (pickup * 60.0 / c.bpm * kRate));
        // Moves the last lead samples to the front and keeps the length, so the loop still closes
        // on itself. With no pickup the middle is the end and nothing moves.
        std::rotate (audio.begin (), audio.end () - lead, audio.end ());
        const auto sample = kobu::test::asSample (audio, static_cast<float> (kRate));
        const auto tempo = kobu::groove::hearLoopTempo (sample, kobu::groove::tempoTagsOf (row), std::nullopt);
        // Expectations and not assertions, because an assertion returns without a value and this
        // lambda must return one.
        EXPECT_TRUE (tempo.kept.has_value ()) << pickup << " beats of pickup: " << tempo.groove.bpmFrom << " "
                                              << tempo.groove.bpm;
        // A missing tempo counts as 0 here, which fails the check instead of reading an empty
        // optional.
        EXPECT_NEAR (tempo.kept.value_or (0), c.bpm, 0.01 * c.bpm) << pickup << " beats of pickup";
        // The map is built on the tempo just heard, not on the true one, so the two steps are
        // tested as a chain.
        return kobu::harmony::hearSample (sample, kobu::harmony::sampleIdentity (row, 0, 0, "test", {}),
            { (double)tempo.kept.value_or (0), "audio" }, *model, nullptr, {}, stop);
    };
    for (const auto& c : cuts)
    {
        SCOPED_TRACE (std::to_string ((int)c.bpm) + " BPM, " + std::to_string (c.bars) + " bars, "
            + (c.held ? "held" : "struck") + ", " + std::to_string (c.pickup) + " beats of pickup");
        const auto heard = hear (c, c.pickup);
        // Both are dereferenced below, so a missing map or key has to end the test here.
        ASSERT_TRUE (heard.map && heard.map->key);
        // The downbeat is counted in beats from the start of the file: with one beat of pickup the
        // first bar starts at beat 1.
        EXPECT_EQ (heard.map->tempo.downbeat, c.pickup);
        // The loop below indexes the bars, so their number must be right first.
        ASSERT_EQ ((int)heard.map->bars.size (), c.bars);
        // Roots in semitones above C: C is 0, G 7, A 9 and F 5. A loop of two bars is compared
        // with the first two only.
        const int roots[] { 0, 7, 9, 5 };
        for (int b = 0; b < c.bars; ++b)
            EXPECT_EQ (heard.map->bars[(size_t)b].root, roots[b]) << "bar " << b + 1 << ": " << heard.map->bars[(size_t)b].chord;
        // A loop without pickup is its own reference, which spares a second run of the model.
        const auto onTheOne = c.pickup == 0 ? heard : hear (c, 0);
        ASSERT_TRUE (onTheOne.map && onTheOne.map->key);
        // The key must not depend on the cut, so it is compared with the uncut loop's key and not
        // with a fixed one.
        EXPECT_EQ (heard.map->key->tonic, onTheOne.map->key->tonic);
        EXPECT_EQ (heard.map->key->modeWord, onTheOne.map->key->modeWord);
    }
}
} // namespace
