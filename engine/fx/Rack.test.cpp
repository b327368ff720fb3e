/*
 * Checks the effect catalogue, the scale masks and the rack edits against values written out by
 * hand. The catalogue tests tie names, counts, mix indices and flags to the parameter tables, so a
 * change to a table has to be repeated here. The rack tests unpack the order word with positions()
 * and build one with pack(), independently of the code that moves slots.
 */
#include "kobu/fx/Rack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using kobu::fx::Rack;

namespace
{
// Unpacks the word into the slot number at each position, lowest three bits first. The identity
// order 181896 is octal 543210 and reads back as 0 1 2 3 4 5.
std::vector<int> positions (uint32_t order)
{
    std::vector<int> p;
    for (int i = 0; i < 6; ++i)
        p.push_back ((int) ((order >> (3 * i)) & 7u));
    return p;
}

// Does no checking, so a test can also build words that are not valid orders. The list must hold
// at least six entries, each below 8 to stay within its own field.
uint32_t pack (const std::vector<int>& p)
{
    uint32_t w = 0;
    for (int i = 0; i < 6; ++i)
        w |= (uint32_t) p[(size_t) i] << (3 * i);
    return w;
}
} // namespace

TEST (FxCatalogue, NamesCountsAndMixKnobs)
{
    struct Case { int kind; const char* name; int count; int mix; };
    // The kinds 0, 8 and -1 lie just outside the catalogue and must give an empty name, no table
    // and no mix index.
    const Case cases[] = {
        { 0, "", 0, -1 },         { 1, "COMP", 6, 5 },    { 2, "EQ8", 8, -1 },     { 3, "FLANGER", 5, 3 },
        { 4, "PHASER", 4, 3 },    { 5, "CRUSHER", 3, 2 }, { 6, "DOUBLER", 4, 3 },  { 7, "TUNE", 8, -1 },
        { 8, "", 0, -1 },         { -1, "", 0, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        EXPECT_STREQ (kobu::fxKindName (c.kind), c.name);
        const auto specs = kobu::fxParamSpecs (c.kind);
        EXPECT_EQ (specs.count, c.count);
        EXPECT_EQ (specs.specs == nullptr, c.count == 0);
        EXPECT_EQ (kobu::fxMixIndex (c.kind), c.mix);
        if (c.mix >= 0)
        {
            // Catches a parameter inserted ahead of MIX without a matching change to fxMixIndex().
            EXPECT_STREQ (specs.specs[c.mix].label, "MIX");
        }
    }
}

TEST (FxCatalogue, TuneScalesNameTheirPitchClassesOnAnyRoot)
{
    struct Case { int root; int scale; uint32_t mask; };
    // Each mask adds up one bit per pitch class: C major is 1 + 4 + 16 + 32 + 128 + 512 + 2048 =
    // 2741.
    const Case cases[] = {
        { 0, 1, 2741 },  // C major
        { 2, 1, 2774 },  // D major
        { 9, 2, 2741 },  // A minor: the same keys as C major
        { 9, 11, 661 },  // A minor pentatonic: A C D E G
        { 0, 0, 4095 },  // chromatic
        { 0, 13, 4095 }, // beyond the list: every key
        { 0, -1, 4095 },
        { -3, 2, 2741 }, // a root below 0 wraps like A
        { 21, 2, 2741 }, // and one above 11
        { 0, 12, (1u << 0) | (1u << 3) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 10) }, // blues
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::tuneScaleMask (c.root, c.scale), c.mask) << c.root << " " << c.scale;
    EXPECT_STREQ (kobu::tuneScaleName (0), "chromatic");
    EXPECT_STREQ (kobu::tuneScaleName (11), "minor pentatonic");
    EXPECT_STREQ (kobu::tuneScaleName (12), "blues");
    EXPECT_STREQ (kobu::tuneScaleName (13), "");
    EXPECT_STREQ (kobu::tuneScaleName (-1), "");
}

TEST (FxCatalogue, EveryDefaultInRangeAndFlagsWhereTheEditorNeedsThem)
{
    std::vector<std::string> skewed, stepped;
    for (int kind = 1; kind <= 7; ++kind)
    {
        const auto specs = kobu::fxParamSpecs (kind);
        for (int i = 0; i < specs.count; ++i)
        {
            const auto& s = specs.specs[i];
            // The label is printed on failure because the loop covers every parameter of every
            // kind.
            EXPECT_LT (s.min, s.max) << s.label;
            EXPECT_GE (s.def, s.min) << s.label;
            EXPECT_LE (s.def, s.max) << s.label;
            const std::string name = std::string (kobu::fxKindName (kind)) + " " + s.label;
            if (s.skewed)
                skewed.push_back (name);
            if (s.step == 1.0f)
                stepped.push_back (name);
        }
    }
    // The lists compare in table order, kind by kind, so a flag that is missing, added or moved to
    // another parameter fails.
    EXPECT_EQ (skewed, (std::vector<std::string> { "COMP RATIO", "COMP ATTACK", "COMP RELEASE", "FLANGER RATE",
                                                   "FLANGER DELAY", "PHASER RATE", "CRUSHER DOWNSAMPLE" }));
    EXPECT_EQ (stepped, (std::vector<std::string> { "CRUSHER BITS", "TUNE KEY", "TUNE SCALE", "TUNE VOICE",
                                                    "TUNE NOTES OFF" }));
}

TEST (RackEdits, NewRackIsEmptyIdentityWithQuietReports)
{
    const Rack rack;
    // The literal pins the packed layout itself, which a comparison with kIdentityOrder would not
    // do.
    EXPECT_EQ (rack.order.load(), 181896u);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (rack.slots[i].kind.load(), 0);
        EXPECT_FALSE (rack.slots[i].bypass.load());
        EXPECT_EQ (rack.meter[i].load(), 0.0f);
        // Note 0 is a real pitch, so -1 stands for no note.
        EXPECT_EQ (rack.note[i].load(), -1);
        for (const auto& p : rack.slots[i].params)
            EXPECT_EQ (p.value.load(), 0.0f);
    }
    EXPECT_EQ (rack.latency.load(), 0);
}

TEST (RackEdits, SetKindResetsTheSlotToTheKindsDefaults)
{
    struct Case { int kind; std::vector<float> params; };
    // CRUSHER has three parameters and COMP six, so their trailing zeros show that unused values
    // are cleared. FxNone has no table and clears all eight.
    const Case cases[] = {
        { kobu::FxEq8, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { kobu::FxCrusher, { 8, 1, 1, 0, 0, 0, 0, 0 } },
        { kobu::FxComp, { -18, 4, 10, 150, 0, 1, 0, 0 } },
        { kobu::FxNone, { 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        Rack rack;
        rack.moveSlot (0, 3); // position 2 now holds physical slot 3
        auto& slot = rack.slots[3];
        // Starts from a slot in use, with every value at 9, so anything setKind() fails to
        // overwrite shows up. A fresh rack would hide it, being zero already.
        slot.kind = kobu::FxFlanger;
        slot.bypass = true;
        for (auto& p : slot.params)
            p.value = 9.0f;
        rack.setKind (2, c.kind);
        EXPECT_EQ (slot.kind.load(), c.kind);
        EXPECT_FALSE (slot.bypass.load());
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (slot.params[i].value.load(), c.params[(size_t) i]) << i;
        // Slot 2 is what position 2 would mean if the order were ignored.
        EXPECT_EQ (rack.slots[2].kind.load(), 0) << "only the slot at that position changes";
    }
}

TEST (RackEdits, OutOfRangeEditsChangeNothing)
{
    Rack rack;
    rack.setKind (6, kobu::FxComp);
    rack.setKind (-1, kobu::FxComp);
    // Covers an end just past the last position, one below zero, and moves onto the same place at
    // both valid and later positions.
    for (const auto& [from, to] : { std::pair { 2, 2 }, { 6, 0 }, { 0, 6 }, { -1, 3 }, { 5, 5 } })
        rack.moveSlot (from, to);
    EXPECT_EQ (rack.order.load(), Rack::kIdentityOrder);
    for (const auto& s : rack.slots)
        EXPECT_EQ (s.kind.load(), 0);
}

TEST (RackEdits, MoveSlotMatchesAnEraseAndInsertOnEveryPair)
{
    Rack rack;
    rack.moveSlot (0, 5);
    EXPECT_EQ (rack.order.load(), 22737u); // octal 054321
    EXPECT_EQ (positions (rack.order), (std::vector<int> { 1, 2, 3, 4, 5, 0 }));

    // A shuffled start keeps positions and slot numbers apart, so code that confuses the two
    // cannot pass by luck.
    const uint32_t start = pack ({ 3, 0, 5, 1, 4, 2 });
    for (int from = 0; from < 6; ++from)
        for (int to = 0; to < 6; ++to)
        {
            if (from == to)
                continue;
            rack.order = start;
            rack.moveSlot (from, to);
            // Erasing and inserting in a vector serves as the reference. From 3 0 5 1 4 2, moving
            // 1 to 4 takes out the 0 and gives 3 5 1 4 0 2.
            auto expected = positions (start);
            const int moving = expected[(size_t) from];
            expected.erase (expected.begin() + from);
            expected.insert (expected.begin() + to, moving);
            EXPECT_EQ (positions (rack.order), expected) << from << " -> " << to;
            EXPECT_TRUE (kobu::fx::isValidOrder (rack.order));
            // unitAt() has to agree with the unpacked word, since setKind() finds its slot through
            // it.
            for (int p = 0; p < 6; ++p)
                EXPECT_EQ (rack.unitAt (p), expected[(size_t) p]);
        }
}

TEST (RackEdits, ValidOrdersArePermutationsOfTheSixSlots)
{
    EXPECT_TRUE (kobu::fx::isValidOrder (Rack::kIdentityOrder));
    EXPECT_TRUE (kobu::fx::isValidOrder (22737u));
    EXPECT_FALSE (kobu::fx::isValidOrder (0u)) << "every position on slot 0";
    // Slot 6 fits in three bits and repeats nothing, so only the range check can reject it.
    EXPECT_FALSE (kobu::fx::isValidOrder (pack ({ 0, 1, 2, 3, 4, 6 })));
    // Bit 18 is the first above the six 3-bit fields. The fields below it are still a valid
    // permutation, so this tests the check on the high bits alone.
    EXPECT_FALSE (kobu::fx::isValidOrder (Rack::kIdentityOrder | (1u << 18)));
}
