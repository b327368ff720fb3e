/*
 * Checks moveToKey against a table of source and project keys, then the degree names and the small
 * helpers it is built on. Each move is compared by its semitones, shared notes, home flag and full
 * text, and the lists of differing notes are held to the shared count. Degree names are checked
 * for all twelve pitch classes in six modes, on C and again on G.
 */
#include "kobu/calculator/Calculator.h"
#include "kobu/harmony/ModeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::harmony;
using namespace kobu::calculator;

// The optional is dereferenced at once, so the mode must be a word makeScale knows.
Scale scaleOf (int tonic, const char* mode) { return *makeScale (tonic, mode); }

TEST (KeyMoves, IntoTheProjectKey)
{
    struct Case
    {
        int tonic;
        const char* mode;
        int projectTonic;
        const char* projectMode;
        int semitones, shared;
        bool home;
        const char* text;
    };
    // A dorian into C major shows shared notes beating the target: the relative key asks for 0,
    // which shares six notes, but up 5 shares seven. G phrygian into C minor stays within the
    // minor family, so it goes to the tonic, 7 + 5 = 12, although shift 0 would share all seven.
    const std::vector<Case> cases = {
        { 9, "minor", 0, "major", 0, 7, false, "A minor: not moved \xe2\x80\x94 the same seven notes, its home elsewhere" },
        { 0, "major", 0, "major", 0, 7, true, "C major: home already on the project's \xe2\x80\x94 the same seven notes" },
        { 9, "minor", 7, "major", -5, 7, false, "A minor: down 5 \xe2\x80\x94 the same seven notes, its home elsewhere" },
        { 9, "dorian", 0, "major", 5, 7, false, "A dorian: up 5 \xe2\x80\x94 the same seven notes, its home elsewhere" },
        { 0, "minor", 0, "major", -3, 7, false, "C minor: down 3 \xe2\x80\x94 the same seven notes, its home elsewhere" },
        { 0, "major", 6, "major", -6, 7, true, "C major: down 6 \xe2\x80\x94 the same seven notes" },
        { 9, "harmonic", 0, "major", 0, 6, false,
          "A harmonic minor: not moved \xe2\x80\x94 its colour: G# (b6) where the project plays G (5)" },
        { 0, "mixolydian", 0, "major", 0, 6, true,
          "C mixolydian: home already on the project's \xe2\x80\x94 its colour: A# (b7) where the project plays B (7)" },
        { 7, "phrygian", 0, "minor", 5, 6, true,
          "G phrygian: up 5 \xe2\x80\x94 its colour: C# (b2) where the project plays D (2)" },
    };
    for (const auto& c : cases)
    {
        // moveToKey reads only the tonic and the mode, so the last two values do not affect the
        // result.
        const auto move = moveToKey (KeyReading { c.tonic, modeIndex (c.mode), 0.9, "x" }, scaleOf (c.projectTonic, c.projectMode));
        EXPECT_EQ (move.semitones, c.semitones) << c.text;
        EXPECT_EQ (move.sharedNotes, c.shared) << c.text;
        EXPECT_EQ (move.homeOnProject, c.home) << c.text;
        EXPECT_EQ (move.text, c.text);
        // Each foreign note stands against one project note left out, so 7 minus the shared count
        // gives both sizes.
        EXPECT_EQ (move.colour.size(), move.missing.size());
        EXPECT_EQ ((int) move.colour.size(), 7 - c.shared);
    }
    const auto none = moveToKey (std::nullopt, scaleOf (0, "major"));
    EXPECT_EQ (none.semitones, 0);
    EXPECT_EQ (none.sharedNotes, 0);
    EXPECT_FALSE (none.homeOnProject);
    EXPECT_TRUE (none.colour.empty());
    EXPECT_TRUE (none.missing.empty());
    EXPECT_EQ (none.text, "no key \xe2\x80\x94 not moved");
}

TEST (KeyMoves, DegreeNamesOfTheSixModesOnC)
{
    // In harmonic, 10 has no scale tone at 9 below it, so it is named from the seventh above as
    // b7, while minor holds 10 as its own 7.
    const std::vector<std::pair<const char*, std::vector<std::string>>> table = {
        { "major", { "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7" } },
        { "minor", { "1", "b2", "2", "3", "#3", "4", "#4", "5", "6", "#6", "7", "#7" } },
        { "dorian", { "1", "b2", "2", "3", "#3", "4", "#4", "5", "b6", "6", "7", "#7" } },
        { "phrygian", { "1", "2", "b3", "3", "#3", "4", "#4", "5", "6", "#6", "7", "#7" } },
        { "mixolydian", { "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "7", "#7" } },
        { "harmonic", { "1", "b2", "2", "3", "#3", "4", "#4", "5", "6", "#6", "b7", "7" } },
    };
    for (const auto& [mode, names] : table)
        for (int pc = 0; pc < 12; ++pc)
        {
            EXPECT_EQ (degreeName (pc, scaleOf (0, mode)), names[(size_t) pc]) << mode << " " << pc;
            // pc + 7 - 24 starts at -17, a G below zero, so names must not depend on octave or
            // tonic.
            EXPECT_EQ (degreeName (pc + 7 - 24, scaleOf (7, mode)), names[(size_t) pc]) << "on G, any octave";
        }
}

TEST (KeyMoves, SmallHelpers)
{
    EXPECT_EQ (nearestMove (6), -6);
    EXPECT_EQ (nearestMove (-6), -6);
    EXPECT_EQ (nearestMove (5), 5);
    EXPECT_EQ (nearestMove (-7), 5);
    EXPECT_EQ (nearestMove (12), 0);
    EXPECT_EQ (scalePitchClasses (9, 1), (PitchClasses { 9, 11, 0, 2, 4, 5, 7 }));
    EXPECT_TRUE (isScaleTone (scalePitchClasses (0, 0), -1));
    EXPECT_FALSE (isScaleTone (scalePitchClasses (0, 0), 13));
    EXPECT_EQ (sharedNoteCount (scalePitchClasses (9, 2), scalePitchClasses (0, 0), 5), 7);
    EXPECT_EQ (joinTexts ({}, ", "), "");
    EXPECT_EQ (joinTexts ({ "a", "b" }, " \xc2\xb7 "), "a \xc2\xb7 b");
    // Note names use sharps even where the degree is a flat.
    EXPECT_EQ (noteNameList ({ { 8, "b6" }, { 6, "#4" } }), "G# (b6), F# (#4)");

    const auto dorian = keyOfScale (scaleOf (2, "dorian"));
    EXPECT_EQ (dorian.tonic, 2);
    EXPECT_EQ (dorian.minor, 1);
    EXPECT_EQ (dorian.confidence, 1.0f);
    EXPECT_EQ (dorian.source, 1);
    EXPECT_EQ (keyOfScale (scaleOf (7, "mixolydian")).minor, 0);
}
} // namespace
