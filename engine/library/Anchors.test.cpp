/*
 * Pins the word, name and number tables of the anchors and the shape of the style word text. The
 * tables are walked entry by entry, with the input streamed into the failure message where the
 * loop alone would not show it.
 */
#include "kobu/library/Anchors.h"

#include "kobu/library/GenreStyleWords.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kobu::library;

TEST (Anchors, ReadFromWords)
{
    // Spacing, case and punctuation vary while the anchor stays the same. In the last entry the
    // two non-ASCII bytes are dropped in the default locale, which leaves BSS and no match.
    const std::pair<const char*, std::optional<Anchor>> cases[] = {
        { "Poly Loop", Anchor::PolyLoop },
        { "poly-loop", Anchor::PolyLoop },
        { "POLY_LOOP", Anchor::PolyLoop },
        { "mono loop", Anchor::MonoLoop },
        { "bass line", Anchor::BassMelody },
        { "bass", Anchor::BassMelody },
        { "BASSLINE", Anchor::BassMelody },
        { "Bass Melody", Anchor::BassMelody },
        { "melody", Anchor::MainMelody },
        { "main_melody", Anchor::MainMelody },
        { "chord progression.", Anchor::ChordProgression },
        { "Chords", Anchor::ChordProgression },
        { "auto", Anchor::Auto },
        { "lead", std::nullopt },
        { "", std::nullopt },
        { "poly loops", std::nullopt },
        { "b\xc3\xa4ss", std::nullopt },
    };
    for (const auto& [word, anchor] : cases)
        EXPECT_EQ (anchorFromWord (word), anchor) << word;
}

TEST (Anchors, NamesRolesAndWriters)
{
    const char* names[] = { "AUTO", "POLY LOOP", "MONO LOOP", "BASS MELODY", "MAIN MELODY", "CHORD PROGRESSION" };
    for (int a = 0; a < 6; ++a)
        EXPECT_EQ (anchorName (a), names[a]);
    for (const int other : { -1, 0, 6, 7, 9 })
        EXPECT_EQ (anchorName (other), "AUTO");
    EXPECT_EQ (anchorName (Anchor::MonoLoop), "MONO LOOP");

    const int roles[] = { 2, 2, 2, 2, 0, 1, 2, 2 }; // Drums ×4, Bass, Harmony, Melodies, Others
    for (int shelf = 0; shelf < 8; ++shelf)
        EXPECT_EQ (shelfPitchRole (shelf), roles[shelf]) << shelf;
    EXPECT_EQ (shelfPitchRole (9), 2);
    EXPECT_EQ (shelfPitchRole (-1), 2);

    // The pairs sit on both sides of each step, such as 9 and 10, so a shifted boundary fails.
    const std::pair<int, int> writers[] = { { -1, -1 }, { 0, 0 }, { 9, 0 }, { 10, 1 }, { 11, 1 }, { 12, 2 },
        { 13, 2 }, { 14, 3 }, { 15, 3 }, { 16, 4 }, { 17, 4 }, { 18, -1 } };
    for (const auto& [instrument, writer] : writers)
        EXPECT_EQ (writerOfInstrument (instrument), writer) << instrument;
}

TEST (Anchors, StyleWordsText)
{
    const auto text = styleWordsText();
    EXPECT_EQ (text.rfind ("dark,bright,warm,", 0), 0u);
    // The size check comes first because size() - 6 would wrap around on a shorter text.
    EXPECT_TRUE (text.size() >= 6 && text.compare (text.size() - 6, 6, ",ghost") == 0);
    // 137 commas separate 138 entries, so adding or removing a style word has to change this
    // number.
    EXPECT_EQ (std::count (text.begin(), text.end(), ','), 137);
    EXPECT_EQ (text.find (' '), std::string::npos);
}
