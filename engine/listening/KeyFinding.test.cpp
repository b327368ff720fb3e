#include "kobu/listening/KeyFinding.h"

#include "kobu/harmony/HeardChords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>

using namespace kobu::harmony;

namespace
{
constexpr std::array<double, 12> kNoRoots {};

int candidateIndex (int tonic, int mode) { return tonic * 6 + mode; }

double sum (const std::vector<double>& v) { return std::accumulate (v.begin(), v.end(), 0.0); }

// A C major scale run up and back, one note per half second, at 120 BPM.
std::vector<KeyNote> cMajorRun()
{
    const int pitches[] = { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 60 };
    std::vector<KeyNote> notes;
    double t = 0.0;
    for (const int p : pitches)
    {
        notes.push_back ({ t, 0.5, p });
        t += 0.5;
    }
    // A C major triad held over a bass on C makes the home clear.
    for (const int p : { 36, 60, 64, 67 })
        notes.push_back ({ 0.0, 8.0, p });
    return notes;
}

// The run's features with every tracked beat's chord rooted on C.
KeyFeatures cMajorFeatures()
{
    std::array<double, 12> roots {};
    roots[0] = 16.0;
    return keyFeatures (cMajorRun(), 120.0, roots);
}

NameKey nameKey (int tonic, std::string modeWord)
{
    return { true, tonic, std::move (modeWord), "filename" };
}
} // namespace

TEST (KeyFinding, FeaturesSumLengthsAndFindTheBassOfEachBeat)
{
    // 120 BPM: half-second beats. Beat 0: C3 whole and E4 for 0.1 s (under a
    // quarter beat, so not heard as bass even though lower notes are absent);
    // beat 1: G2 from 0.5 to 0.9; beat 2: nothing below a quarter beat.
    const std::vector<KeyNote> notes = { { 0.0, 0.5, 48 }, { 0.0, 0.1, 40 }, { 0.5, 0.4, 43 }, { 1.0, 0.1, 50 } };
    std::array<double, 12> roots {};
    roots[7] = 2.0;
    const auto f = keyFeatures (notes, 120.0, roots);
    EXPECT_DOUBLE_EQ (f.total, 1.1);
    EXPECT_DOUBLE_EQ (f.duration[0], 0.5);
    EXPECT_DOUBLE_EQ (f.duration[4], 0.1);
    EXPECT_DOUBLE_EQ (f.duration[7], 0.4);
    EXPECT_EQ (f.bassBeats, 2);
    EXPECT_EQ (f.bass[0], 1.0);
    EXPECT_EQ (f.bass[7], 1.0);
    EXPECT_EQ (f.firstBass, 0);
    EXPECT_EQ (f.lastBass, 7);
    EXPECT_EQ (f.chordRoots, roots);

    // Without a tempo the beats are a quarter second long.
    const auto quarter = keyFeatures (std::vector<KeyNote> { { 0.0, 1.0, 45 } }, 0.0, kNoRoots);
    EXPECT_EQ (quarter.bassBeats, 4);
    EXPECT_EQ (quarter.firstBass, 9);
    const auto none = keyFeatures (std::vector<KeyNote> {}, 120.0, kNoRoots);
    EXPECT_EQ (none.bassBeats, 0);
    EXPECT_EQ (none.firstBass, -1);
    EXPECT_EQ (none.lastBass, -1);
}

TEST (KeyFinding, FeaturesReadAnyNoteListWithStartLengthAndPitch)
{
    struct SecondsNote
    {
        double start;
        double length;
        int pitch;
        float velocity;
    };
    const std::vector<SecondsNote> notes = { { 0.0, 1.0, 57, 0.5f } };
    const auto f = keyFeatures (notes, 60.0, kNoRoots);
    EXPECT_DOUBLE_EQ (f.duration[9], 1.0);
    EXPECT_EQ (f.bassBeats, 1);
}

TEST (KeyFinding, ModeScoreAddsTheWeightedTerms)
{
    // Every term is known: C for 3 s and G for 1 s, bass C on two beats of
    // three, first bass C, last bass G, chord roots all on C.
    KeyFeatures f;
    f.duration[0] = 3.0;
    f.duration[7] = 1.0;
    f.total = 4.0;
    f.bass[0] = 2.0;
    f.bass[7] = 1.0;
    f.bassBeats = 3;
    f.firstBass = 0;
    f.lastBass = 7;
    f.chordRoots[0] = 4.0;
    const auto& c = keyCandidates();
    const double dMajor = keyCorrelation (f.duration, kKeyProfiles[0], 0);
    const double dMinor = keyCorrelation (f.duration, kKeyProfiles[1], 0);
    const double common = 0.405 * 0.75 + 0.746 * 1.0 + 0.302 * (2.0 / 3.0) + 1.181 + 2.083;
    EXPECT_NEAR (modeScore (f, c[(size_t) candidateIndex (0, 0)]), common + 2.645 * dMajor, 1e-12);
    EXPECT_NEAR (modeScore (f, c[(size_t) candidateIndex (0, 1)]), common + 2.645 * dMinor + 0.649, 1e-12);
    EXPECT_NEAR (modeScore (f, c[(size_t) candidateIndex (0, 2)]), common + 2.645 * dMinor + 0.329, 1e-12);
    EXPECT_NEAR (modeScore (f, c[(size_t) candidateIndex (0, 3)]), common + 2.645 * dMinor - 1.0, 1e-12);
    EXPECT_NEAR (modeScore (f, c[(size_t) candidateIndex (0, 4)]), common + 2.645 * dMajor - 1.0, 1e-12);
    EXPECT_NEAR (modeScore (f, c[(size_t) candidateIndex (0, 5)]), common + 2.645 * dMinor, 1e-12);

    // G: the last bass is subtracted, first bass and chord roots give nothing.
    const double g = 0.405 * 0.25 + 0.746 * 0.25 + 0.302 * (1.0 / 3.0) - 0.095
                     + 2.645 * keyCorrelation (f.duration, kKeyProfiles[0], 7);
    EXPECT_NEAR (modeScore (f, c[(size_t) candidateIndex (7, 0)]), g, 1e-12);
}

TEST (KeyFinding, PosteriorIsEmptyWithoutSoundAndFullOtherwise)
{
    EXPECT_TRUE (keyPosterior (keyFeatures (std::vector<KeyNote> {}, 120.0, kNoRoots)).empty());
    EXPECT_TRUE (keyPosterior (keyFeatures (std::vector<KeyNote> { { 0.0, 0.0, 60 }, { 1.0, 0.0, 64 } }, 120.0, kNoRoots))
                     .empty());

    // One sustained note still ranks every set and gives all 72 values.
    const auto single = keyPosterior (keyFeatures (std::vector<KeyNote> { { 0.0, 4.0, 57 } }, 90.0, kNoRoots));
    ASSERT_EQ (single.size(), 72u);
    EXPECT_NEAR (sum (single), 1.0, 1e-12);
    for (const double p : single)
        EXPECT_GT (p, 0.0);

    // A harmonic set's single member takes the whole set's share.
    const auto run = keyPosterior (cMajorFeatures());
    ASSERT_EQ (run.size(), 72u);
    EXPECT_NEAR (sum (run), 1.0, 1e-12);
    const auto summary = summariseKey (run);
    EXPECT_EQ (summary.set.id, "D0");
    EXPECT_EQ (summary.home.pc, 0);
    EXPECT_EQ (summary.modeWord, "major");
    EXPECT_EQ (summary.tonic, 0);
}

TEST (KeyFinding, ANameSayingAMinorOverCMajorNotesMovesTowardsA)
{
    const auto notesOnly = keyPosterior (cMajorFeatures());
    const auto name = nameKey (9, "minor");
    const auto weighted = weighByNameKey (notesOnly, name);
    ASSERT_EQ (weighted.size(), 72u);
    EXPECT_NEAR (sum (weighted), 1.0, 1e-12);

    // The ratio of A minor to C major grows by the two weights' ratio.
    const int aMinor = candidateIndex (9, 1), cMajor = candidateIndex (0, 0);
    const double gain = (0.94 * 0.98) / ((1.0 - 0.94) / 11.0 * (1.0 - 0.98));
    EXPECT_NEAR ((weighted[(size_t) aMinor] / weighted[(size_t) cMajor])
                     / (notesOnly[(size_t) aMinor] / notesOnly[(size_t) cMajor]),
        gain, gain * 1e-9);
    EXPECT_GT (weighted[(size_t) aMinor], notesOnly[(size_t) aMinor]);
    EXPECT_LT (weighted[(size_t) cMajor], notesOnly[(size_t) cMajor]);

    // "notesGiveIt" is the notes-only share of A's minor-like candidates,
    // small enough here for the map to say the name and notes disagree.
    double expected = 0.0;
    for (const int mode : { 1, 2, 3, 5 })
        expected += notesOnly[(size_t) candidateIndex (9, mode)];
    EXPECT_DOUBLE_EQ (nameKeyShare (notesOnly, name), expected);
    EXPECT_LT (nameKeyShare (notesOnly, name), 0.1);
    EXPECT_GT (nameKeyShare (notesOnly, nameKey (0, "major")), 0.1);
    EXPECT_EQ (nameKeyShare ({}, name), 0.0);
}

TEST (KeyFinding, ANameWithoutAModeWordWeighsOnlyTheTonic)
{
    const auto notesOnly = keyPosterior (cMajorFeatures());
    const auto weighted = weighByNameKey (notesOnly, nameKey (9, ""));
    // Every candidate on A keeps its relative weight, major-like or minor-like.
    for (int mode = 1; mode < 6; ++mode)
        EXPECT_NEAR (weighted[(size_t) candidateIndex (9, mode)] / weighted[(size_t) candidateIndex (9, 0)],
            notesOnly[(size_t) candidateIndex (9, mode)] / notesOnly[(size_t) candidateIndex (9, 0)], 1e-9);
    // And every other tonic loses against A by the tonic weight alone.
    const double gain = 0.94 / ((1.0 - 0.94) / 11.0);
    EXPECT_NEAR ((weighted[(size_t) candidateIndex (9, 1)] / weighted[(size_t) candidateIndex (0, 0)])
                     / (notesOnly[(size_t) candidateIndex (9, 1)] / notesOnly[(size_t) candidateIndex (0, 0)]),
        gain, gain * 1e-9);
    double onA = 0.0;
    for (int mode = 0; mode < 6; ++mode)
        onA += notesOnly[(size_t) candidateIndex (9, mode)];
    EXPECT_DOUBLE_EQ (nameKeyShare (notesOnly, nameKey (9, "")), onA);
}

TEST (KeyFinding, NoStatedTonicLeavesThePosteriorAlone)
{
    const auto notesOnly = keyPosterior (cMajorFeatures());
    EXPECT_EQ (weighByNameKey (notesOnly, NameKey {}), notesOnly);
    EXPECT_EQ (weighByNameKey (notesOnly, NameKey { true, -1, "minor", "folder" }), notesOnly);
    EXPECT_TRUE (weighByNameKey ({}, nameKey (2, "minor")).empty());
}

TEST (KeyFinding, TiesGoToTheLowerCandidateSetAndTonic)
{
    EXPECT_EQ (probabilityOrder ({ 0.2, 0.5, 0.2, 0.5, 0.1 }), (std::vector<int32_t> { 1, 3, 0, 2, 4 }));
    // Values equal to the twelfth decimal tie.
    EXPECT_EQ (probabilityOrder ({ 0.3, 0.3 + 1e-14 }), (std::vector<int32_t> { 0, 1 }));
    EXPECT_EQ (probabilityOrder ({ std::nan (""), 0.1 }), (std::vector<int32_t> { 1, 0 }));

    const std::vector<double> flat (72, 1.0 / 72.0);
    const auto s = summariseKey (flat);
    EXPECT_EQ (s.set.id, "D0");
    ASSERT_EQ (s.setAlt.size(), 2u);
    EXPECT_EQ (s.setAlt[0].id, "D3");
    EXPECT_EQ (s.setAlt[1].id, "D10");
    EXPECT_EQ (s.home.pc, 0);
    ASSERT_EQ (s.homeAlt.size(), 2u);
    EXPECT_EQ (s.homeAlt[0].pc, 1);
    EXPECT_EQ (s.homeAlt[1].pc, 2);
    EXPECT_EQ (s.mode.name, "C major");
    ASSERT_EQ (s.modeAlt.size(), 2u);
    EXPECT_EQ (s.modeAlt[0].name, "C minor");
    EXPECT_EQ (s.modeAlt[1].name, "C dorian");
}

TEST (KeyFinding, SummaryChoosesSetHomeAndModeIndependently)
{
    // A harmonic minor is the single best candidate, but the A-tonic mass is
    // smaller than E's and the D0 set (C major / A minor) holds the most.
    std::vector<double> p (72, 0.0);
    p[(size_t) candidateIndex (9, 5)] = 0.30;   // H9 alone
    p[(size_t) candidateIndex (0, 0)] = 0.20;   // D0
    p[(size_t) candidateIndex (4, 3)] = 0.18;   // E phrygian, D0
    p[(size_t) candidateIndex (4, 0)] = 0.17;   // E major, D4
    p[(size_t) candidateIndex (7, 4)] = 0.15;   // G mixolydian, D0
    const auto s = summariseKey (p);

    EXPECT_EQ (s.set.id, "D0");
    EXPECT_EQ (s.set.pc, -1);
    EXPECT_EQ (s.set.name, "C major / A minor");
    EXPECT_DOUBLE_EQ (s.set.p, 0.53);
    EXPECT_EQ (s.setPcs, (std::array<int32_t, 7> { 0, 2, 4, 5, 7, 9, 11 }));
    ASSERT_EQ (s.setAlt.size(), 2u);
    EXPECT_EQ (s.setAlt[0].id, "H9");
    EXPECT_EQ (s.setAlt[0].name, "A harmonic minor");
    EXPECT_DOUBLE_EQ (s.setAlt[0].p, 0.3);
    EXPECT_EQ (s.setAlt[1].id, "D4");

    EXPECT_EQ (s.home.id, "");
    EXPECT_EQ (s.home.pc, 4);
    EXPECT_EQ (s.home.name, "E");
    EXPECT_DOUBLE_EQ (s.home.p, 0.35);
    EXPECT_EQ (s.homeAlt[0].pc, 9);
    EXPECT_EQ (s.homeAlt[1].pc, 0);

    EXPECT_EQ (s.mode.id, "harmonic");
    EXPECT_EQ (s.mode.pc, -1);
    EXPECT_EQ (s.mode.name, "A harmonic minor");
    EXPECT_DOUBLE_EQ (s.mode.p, 0.3);
    EXPECT_EQ (s.tonic, 9);
    EXPECT_EQ (s.modeWord, "harmonic");
    EXPECT_EQ (s.modePcs, (std::array<int32_t, 7> { 0, 2, 4, 5, 8, 9, 11 }));
    ASSERT_EQ (s.modeAlt.size(), 2u);
    EXPECT_EQ (s.modeAlt[0].id, "");
    EXPECT_EQ (s.modeAlt[0].name, "C major");
    EXPECT_EQ (s.modeAlt[1].name, "E phrygian");
    EXPECT_DOUBLE_EQ (s.modeAlt[1].p, 0.18);
    EXPECT_FALSE (s.name.has_value());

    EXPECT_EQ (summariseKey ({}).tonic, -1);
    EXPECT_EQ (summariseKey ({ 1.0 }).tonic, -1);
}

TEST (KeyFinding, ProbabilitiesRoundHalfUpToThreeDecimals)
{
    const std::pair<double, double> cases[] = {
        { 0.1234, 0.123 }, { 0.1236, 0.124 }, { 0.0005, 0.001 }, { 0.0, 0.0 }, { 1.0, 1.0 }, { 0.9996, 1.0 },
    };
    for (const auto& [in, out] : cases)
        EXPECT_DOUBLE_EQ (round3 (in), out) << in;

    std::vector<double> p (72, 0.0);
    p[0] = 0.12345;
    p[1] = 0.87655;
    const auto s = summariseKey (p);
    EXPECT_DOUBLE_EQ (s.mode.p, 0.877);
    EXPECT_DOUBLE_EQ (s.modeAlt[0].p, 0.123);
    EXPECT_DOUBLE_EQ (s.home.p, 1.0);
}

TEST (KeyFinding, SetPitchClassesAndListOfSets)
{
    EXPECT_EQ (setPitchClasses ("D7"), (std::array<int32_t, 7> { 0, 2, 4, 6, 7, 9, 11 }));
    EXPECT_EQ (setPitchClasses ("H2"), (std::array<int32_t, 7> { 1, 2, 4, 5, 7, 9, 10 }));
    EXPECT_EQ (setPitchClasses ("nothing"), keyCandidates()[0].pcs);
    const auto list = pitchSetList();
    ASSERT_EQ (list.size(), 24u);
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].id, pitchSets()[i].id);
        EXPECT_EQ (list[i].pcs, pitchSets()[i].pcs);
        EXPECT_TRUE (list[i].members.empty());
    }
}

TEST (KeyFinding, WildNotesNeitherHangNorBreakTheSums)
{
    std::mt19937 rng (7);
    const double wild[] = { std::nan (""), std::numeric_limits<double>::infinity(), -1e300, 1e300, -5.0, 0.0, 1e-300 };
    std::uniform_real_distribution<double> time (-2.0, 30.0);
    std::uniform_int_distribution<int> pick (0, 9), pitch (-200, 300);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<KeyNote> notes (std::uniform_int_distribution<size_t> (0, 20) (rng));
        for (auto& n : notes)
        {
            n.start = pick (rng) < 7 ? time (rng) : wild[(size_t) pick (rng) % 7];
            n.length = pick (rng) < 7 ? std::abs (time (rng)) / 4.0 : wild[(size_t) pick (rng) % 7];
            n.pitch = pick (rng) == 0 ? std::numeric_limits<int32_t>::min() : pitch (rng);
        }
        const double bpms[] = { 0.0, 120.0, 1e-300, 1e300, std::nan (""), -60.0, 300.0 };
        const auto f = keyFeatures (notes, bpms[(size_t) pick (rng) % 7], kNoRoots);
        const auto p = keyPosterior (f);
        if (! p.empty() && std::isfinite (f.total))
        {
            const auto s = summariseKey (weighByNameKey (p, nameKey (pick (rng), "minor")));
            EXPECT_GE (s.tonic, -1);
        }
    }
}
