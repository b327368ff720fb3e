/*
 * Pins the mode table, pitch class names and key sets to literal values. The key sets fold 72
 * candidates, 12 tonics times 6 modes, into 24: twelve D sets hold five modes each and twelve H
 * sets hold one. Candidate numbers are tonic * 6 + mode, so the key set expectations lean on the
 * mode order of the first test.
 */
#include "kobu/harmony/ModeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;

TEST (ModeTable, WordsNamesStepsAndThirds)
{
    const std::vector<std::string> words = { "major", "minor", "dorian", "phrygian", "mixolydian", "harmonic" };
    for (int m = 0; m < 6; ++m)
    {
        EXPECT_EQ (modeIndex (words[(size_t) m]), m);
        EXPECT_EQ (modeWord (m), words[(size_t) m]);
        // A mode counts as minor when its third degree lies 3 semitones up, which takes in dorian,
        // phrygian and harmonic.
        EXPECT_EQ (modeIsMinor (m), modeSteps (m)[2] == 3) << m;
    }
    EXPECT_EQ (modeDisplayName (5), "harmonic minor");
    EXPECT_EQ (modeDisplayName (1), "minor");
    EXPECT_EQ (modeSteps (3), (std::array<int32_t, 7> { 0, 1, 3, 5, 7, 8, 10 }));
    // Lookup is exact: a display name, another case or a leading space finds nothing.
    for (const char* other : { "harmonic minor", "Major", "lydian", "", " minor" })
        EXPECT_EQ (modeIndex (other), -1) << other;
    EXPECT_FALSE (modeIsMinor (-1));
    EXPECT_FALSE (modeIsMinor (6));
}

TEST (ModeTable, PitchClassNamesWrap)
{
    EXPECT_EQ (pitchClassName (-1), "B");
    EXPECT_EQ (pitchClassName (14), "D");
    EXPECT_EQ (pitchClassName (1), "C#");
    EXPECT_EQ (pitchClassName (-13), "B");
    EXPECT_EQ (wrapPitchClass (-12), 0);
}

TEST (KeySets, TwentyFourSetsInTheOrderTheCandidatesReachThem)
{
    // Tonic 0 reaches D0, D3, D10, D8, D5 and H0 through its six modes; D minor later lands on D5
    // again and adds nothing.
    const std::vector<std::string> order = { "D0", "D3", "D10", "D8", "D5", "H0", "D1", "D4",
                                             "D11", "D9", "D6", "H1", "D2", "D7", "H2", "H3",
                                             "H4", "H5", "H6", "H7", "H8", "H9", "H10", "H11" };
    const auto& sets = keySets();
    ASSERT_EQ (sets.size(), order.size());
    for (size_t i = 0; i < sets.size(); ++i)
    {
        EXPECT_EQ (sets[i].id, order[i]);
        EXPECT_EQ (sets[i].harmonic, order[i][0] == 'H');
        EXPECT_EQ (sets[i].members.size(), sets[i].harmonic ? 1u : 5u) << order[i];
        // Sorted by pitch class, so the first entry need not be the tonic.
        EXPECT_TRUE (std::is_sorted (sets[i].pcs.begin(), sets[i].pcs.end()));
    }
    EXPECT_EQ (sets[0].pcs, (std::array<int32_t, 7> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (sets[5].pcs, (std::array<int32_t, 7> { 0, 2, 3, 5, 7, 8, 11 }));
    // A minor, D dorian, E phrygian and G mixolydian share C major's notes.
    EXPECT_EQ (sets[0].members, (std::vector<int32_t> { 0, 14, 27, 46, 55 }));
    EXPECT_EQ (keyCandidates().size(), 72u);
    EXPECT_EQ (keyCandidates()[9 * 6 + 1].setId, "D0");
    // Compares addresses: both names must return the same object.
    EXPECT_EQ (&pitchSets(), &keySets());
}

TEST (KeySets, Names)
{
    // The minor tonic lies 3 below the major one: for D7, 7 - 3 = 4 gives E.
    const std::vector<std::pair<const char*, const char*>> cases = {
        { "D0", "C major / A minor" }, { "D7", "G major / E minor" }, { "D3", "D# major / C minor" },
        { "H2", "D harmonic minor" },  { "H11", "B harmonic minor" }, { "D", "" },
        { "X3", "" },                  { "D3x", "" },                 { "", "" },
        { "Hx", "" },
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ (keySetName (id), name) << id;
    for (const auto& s : keySets())
        EXPECT_FALSE (setName (s.id).empty());
}
} // namespace
