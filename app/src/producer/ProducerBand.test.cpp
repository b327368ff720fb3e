#include "ProducerBand.h"

#include <gtest/gtest.h>

using namespace kobu::band;

TEST (ProducerBand, RoleWords)
{
    const struct
    {
        const char* word;
        int role;
    } table[] = {
        { "main-melody", 3 },
        { "Main Melody", 3 },
        { "MELODY", 3 },
        { "percussion", 9 },
        { "perc rhythm", 9 },
        { "second drum loop", 8 },
        { "drum_loop", 8 },
        { "long string", 7 },
        { "Top Loop", 6 },
        { "fx", 10 },
        { "", -1 },
        { " - ", -1 },
        { "guitar", -1 },
    };
    for (const auto& row : table)
    {
        const auto role = roleFromWord (row.word);
        EXPECT_EQ (role ? (int)*role : -1, row.role) << row.word;
    }
    EXPECT_EQ (roleName (3), "MAIN MELODY");
    EXPECT_EQ (roleName (0), "");
    EXPECT_EQ (roleName (11), "");
}

TEST (ProducerBand, TheBriefSaysWholeWordsInOrder)
{
    const struct
    {
        const char* brief;
        const char* words;
        bool says;
    } table[] = {
        { "Drums-only, please", "drums only", true },
        { "only drums", "drum", false },
        { "only drums", "drums only", false },
        { "go on", "on", false },
        { "track 99", "99", false },
        { "just piano and voice", "Piano and Voice!", true },
        { "drums\xe2\x80\x94only", "drums only", true },
        { "drums\xc2\xa0only", "drums only", true },
        { "caf\xc3\xa9 jazz", "caf\xc3\xa9", true },
        { "caf\xc3\xa9s", "caf\xc3\xa9", false },
        { "", "drums", false },
        { "drums", "", false },
    };
    for (const auto& row : table)
        EXPECT_EQ (briefSays (row.brief, row.words), row.says) << row.brief << " / " << row.words;
    EXPECT_EQ (briefKey ("  Drums-ONLY,  please "), "drums only please");
}

namespace
{
SlotPlan strip (
    int instrument, Role role, bool movable, uint8_t engine = kSampleEngine, std::string preset = {})
{
    return { instrument, engine, role, (uint8_t)(movable ? 1 : 0), std::move (preset) };
}
} // namespace

TEST (ProducerBand, RefitNotes)
{
    std::array<SlotPlan, 8> strips {};
    strips[1] = strip (0, 6, false, kKitEngine);
    strips[2] = strip (12, 2, false);
    strips[3] = strip (-1, 3, true);
    const auto plan = checkBand (strips, true, {});
    EXPECT_EQ (plan.slots[1].role, 5);
    EXPECT_EQ (plan.slots[2].role, 1);
    EXPECT_EQ (plan.slots[3].role, 0);
    EXPECT_EQ (plan.notes,
        (std::vector<std::string> { "strip 1: TOP LOOP does not fit a KIT, plays DRUM KIT",
            "strip 2: BASS does not fit keys/piano, plays CHORDS",
            "the brief asked for its own band: the default six are not enforced" }));
    for (bool added : plan.added)
        EXPECT_FALSE (added);
}

TEST (ProducerBand, MissingRolesAndWhereTheyGo)
{
    // Every default role held, some only on movable strips: nothing is added.
    std::array<SlotPlan, 8> held {};
    held[0] = strip (0, 5, true, kKitEngine);
    held[1] = strip (11, 2, true);
    held[2] = strip (12, 1, true);
    held[3] = strip (14, 3, true);
    held[4] = strip (8, 6, true);
    held[5] = strip (12, 4, true);
    held[6] = strip (16, 7, true);
    const auto full = checkBand (held, false, {});
    EXPECT_TRUE (full.notes.empty ());
    for (bool added : full.added)
        EXPECT_FALSE (added);

    // One movable strip, TOP LOOP and ARP missing.
    std::array<SlotPlan, 8> fixed {};
    fixed[0] = strip (0, 5, false, kKitEngine);
    fixed[1] = strip (11, 2, false);
    fixed[2] = strip (12, 1, false);
    fixed[3] = strip (14, 3, false);
    for (int i = 4; i < 7; ++i)
        fixed[(size_t)i] = strip (17, 10, false);
    fixed[7] = strip (-1, 0, true);
    StockTable stock;
    stock.loops[4] = 2;
    const auto one = checkBand (fixed, false, stock);
    EXPECT_EQ (one.notes,
        (std::vector<std::string> {
            "only 1 strips free: no ARP", "strip 7: TOP LOOP added (percussion, on an empty strip)" }));
    EXPECT_EQ (one.slots[7].instrument, 4);
    EXPECT_EQ (one.slots[7].role, 6);

    // Three extras and no empty strip: the ARP takes the third extra.
    std::array<SlotPlan, 8> extras {};
    extras[0] = strip (0, 5, false, kKitEngine);
    extras[1] = strip (11, 2, false);
    extras[2] = strip (12, 1, false);
    extras[3] = strip (14, 3, false);
    extras[4] = strip (8, 6, false);
    extras[5] = strip (16, 7, true);
    extras[6] = strip (6, 9, true);
    extras[7] = strip (17, 10, true);
    const auto arp = checkBand (extras, false, {});
    EXPECT_TRUE (arp.added[7]);
    EXPECT_EQ (arp.slots[7].role, 4);
    EXPECT_EQ (arp.slots[7].engine, kSynthEngine);
    EXPECT_EQ (arp.slots[7].preset, "TRANCE PLUCK");
    EXPECT_EQ (arp.notes,
        (std::vector<std::string> { "strip 7: ARP added (the SYNTH, TRANCE PLUCK, in place of FX)" }));

    // A doubled role gives its strip up, scanning from the top.
    std::array<SlotPlan, 8> doubled = extras;
    doubled[5] = strip (11, 2, true);
    doubled[6] = strip (11, 2, true);
    doubled[7] = strip (16, 7, true);
    const auto twice = checkBand (doubled, false, {});
    EXPECT_TRUE (twice.added[6]);
    EXPECT_EQ (twice.slots[6].role, 4);

    // A role held only on movable strips is counted as missing against the
    // free strips, though it is not added again.
    std::array<SlotPlan, 8> movableBass = extras;
    movableBass[1] = strip (11, 2, true);
    movableBass[5] = strip (16, 7, false);
    movableBass[6] = strip (6, 9, false);
    movableBass[7] = strip (17, 10, false);
    const auto cut = checkBand (movableBass, false, {});
    EXPECT_EQ (cut.notes, (std::vector<std::string> { "only 1 strips free: no ARP" }));
    EXPECT_EQ (cut.slots[1].role, 2);
}

TEST (ProducerBand, WhatCanPlayAMissingRole)
{
    std::array<SlotPlan, 8> none {};
    const auto of = [] (Role role, const StockTable& stock, const std::array<SlotPlan, 8>& strips)
    {
        const auto c = candidateFor (role, stock, strips);
        return c ? std::to_string (c->instrument) + "/" + std::to_string (c->engine) + "/" + c->preset
                 : std::string ("-");
    };
    StockTable empty;
    StockTable bass808;
    bass808.followers[10] = 1;
    StockTable basses = bass808;
    basses.followers[11] = 1;
    StockTable lines;
    lines.followers[14] = 3;
    lines.followers[12] = 3;
    lines.padsWithStock = 1;
    lines.loops[6] = 1;
    std::array<SlotPlan, 8> melody {};
    melody[2] = strip (14, 3, false);
    std::array<SlotPlan, 8> synthMelody {};
    synthMelody[2] = strip (14, 3, false, kSynthEngine, "SQUARE LEAD");
    EXPECT_EQ (of (2, basses, none), "11/0/");
    EXPECT_EQ (of (2, bass808, none), "10/0/");
    EXPECT_EQ (of (2, empty, none), "11/1/HOUSE BASS");
    EXPECT_EQ (of (3, lines, none), "14/0/");
    EXPECT_EQ (of (3, empty, none), "14/1/SQUARE LEAD");
    EXPECT_EQ (of (1, lines, none), "12/0/");
    EXPECT_EQ (of (1, empty, none), "12/1/POLY STAB");
    EXPECT_EQ (of (4, lines, melody), "14/0/");
    EXPECT_EQ (of (4, empty, melody), "12/1/TRANCE PLUCK");
    EXPECT_EQ (of (4, lines, synthMelody), "12/1/TRANCE PLUCK");
    EXPECT_EQ (of (5, lines, none), "0/2/");
    EXPECT_EQ (of (5, empty, none), "-");
    EXPECT_EQ (of (6, lines, none), "6/0/");
    EXPECT_EQ (of (6, empty, none), "-");
    EXPECT_EQ (of (7, lines, none), "-");
}

TEST (ProducerBand, RolesFitTheirStrips)
{
    EXPECT_TRUE (roleFits (5, -1, kKitEngine));
    EXPECT_FALSE (roleFits (6, 8, kKitEngine));
    EXPECT_TRUE (roleFits (4, 16, kSynthEngine));
    EXPECT_FALSE (roleFits (4, 16, kSampleEngine));
    EXPECT_TRUE (roleFits (7, 12, kSynthEngine));
    EXPECT_FALSE (roleFits (6, 8, kSynthEngine));
    EXPECT_FALSE (roleFits (1, 18, kSampleEngine));
    EXPECT_EQ (roleForInstrument (4, kSampleEngine), 9);
    EXPECT_EQ (roleForInstrument (15, kSampleEngine), 3);
    EXPECT_EQ (roleForInstrument (3, kKitEngine), 5);
    EXPECT_EQ (roleForInstrument (-1, kSampleEngine), 0);
    EXPECT_EQ (writerOfRole (4), 4);
    EXPECT_EQ (writerOfRole (6), 0);
    EXPECT_EQ (writerOfRole (0), -1);
    EXPECT_FALSE (isWrittenRole (10));
    EXPECT_TRUE (isWrittenRole (3));
    EXPECT_EQ (pitchRoleOfRole (4), 2);
}
