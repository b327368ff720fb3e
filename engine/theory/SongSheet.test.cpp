/*
 * Checks how a sheet is made from a reply, a form, pins and the strips that may play, and then how
 * a finished sheet answers its queries. The making tests go through sheetOf, which fills in
 * harmless defaults so that each test names just the inputs it is about. Expected orders and
 * anchors are indices into the sheet's own sections, not types, so they depend on the sequence in
 * which the sections were added. The query tests set up a sheet by hand to reach states that
 * makeSongSheet does not produce, such as an order entry past the sections.
 */
#include "kobu/harmony/SongSheet.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu::library;

// These mirror the type numbers that parseSectionType returns for the words used in the replies
// below.
constexpr SectionType kIntro = 0, kVerse = 1, kBuild = 2, kChorus = 3, kBridge = 5;

using Lit = std::array<bool, kSectionTypeCount>;
using Energies = std::array<int32_t, kSectionTypeCount>;
using Strips = std::array<bool, kSongStrips>;

const Strips allStrips { true, true, true, true, true, true, true, true };

Lit lit (std::initializer_list<SectionType> types)
{
    Lit out {};
    for (const auto t : types)
        out[static_cast<std::size_t> (t)] = true;
    return out;
}

// The defaults for bars and energy are valid values, so they win over the form. Tests pass 0 to
// reach the fallbacks. An empty plays list leads to all strips that may play.
SongReplySection section (const char* type, int bars = 8, int energy = 3, std::vector<int> plays = {})
{
    SongReplySection s;
    s.type = type;
    s.bars = bars;
    s.energy = energy;
    s.plays = std::move (plays);
    return s;
}

// The pins default to zeros, which count as no pin, and the default form has no sections, so names
// and bars come from the reply or the type.
SongSheet sheetOf (const SongReply& reply, const Lit& which, const Energies& pins = {},
    const SongForm& form = {}, const Strips& mayPlay = allStrips)
{
    return makeSongSheet (reply, which, pins, form, mayPlay);
}

TEST (MakeSongSheet, NothingLitIsTheEmptySheetWhateverTheReply)
{
    // The reply is filled in every part, so an empty result can come only from the missing lit
    // types.
    SongReply reply;
    reply.anchor = "chorus";
    reply.sections = { section ("intro"), section ("chorus") };
    reply.order = { "intro", "chorus" };
    reply.fillBand = { 0, 1 };
    const auto sheet = sheetOf (reply, {});
    EXPECT_EQ (sheet.anchor, -1);
    EXPECT_TRUE (sheet.sections.empty());
    EXPECT_TRUE (sheet.order.empty());
    EXPECT_EQ (sheet.fillBand, Strips {});
    EXPECT_FALSE (anySectionLit ({}));
    EXPECT_TRUE (anySectionLit (lit ({ kBridge })));
}

TEST (MakeSongSheet, ReplySectionsOfLitTypesTheFirstOfEachWins)
{
    SongReply reply;
    // Two of the five remain. The bridge is not lit, "chorus" repeats the type that "Drop" already
    // took, and "nonsense" names no type. The intro passes zeros to fall back to 8 bars and energy
    // 1.
    reply.sections = { section ("Drop", 32, 4), section ("bridge"), section ("chorus", 4),
        section ("nonsense"), section ("intro", 0, 0) };
    reply.sections[0].name = "the drop";
    const auto sheet = sheetOf (reply, lit ({ kIntro, kChorus }));
    ASSERT_EQ (sheet.sections.size(), 2u);
    EXPECT_EQ (sheet.sections[0].type, kChorus);
    EXPECT_EQ (sheet.sections[0].name, "the drop") << "without a form the reply's name stands";
    EXPECT_EQ (sheet.sections[0].bars, 32);
    EXPECT_EQ (sheet.sections[0].energy, 4);
    EXPECT_EQ (sheet.sections[1].type, kIntro);
    EXPECT_EQ (sheet.sections[1].name, "intro");
    EXPECT_EQ (sheet.sections[1].bars, 8) << "bars 0 take the form's, 8 for an intro without one";
    EXPECT_EQ (sheet.sections[1].energy, 1) << "no pin, no energy: the type's default";
}

TEST (MakeSongSheet, NumbersAreKeptSane)
{
    SongReply reply;
    // The verse's 200 bars and the bridge's energy 9 test the limits on replied values. The chorus
    // replies no energy, so its pin of 9 is what gets capped.
    reply.sections = { section ("verse", 200, 2), section ("chorus", 8, 0), section ("bridge", 8, 9) };
    Energies pins {};
    pins[kVerse] = 4;
    pins[kChorus] = 9;
    const auto sheet = sheetOf (reply, lit ({ kVerse, kChorus, kBridge }), pins);
    ASSERT_EQ (sheet.sections.size(), 3u);
    EXPECT_EQ (sheet.sections[0].bars, 128);
    EXPECT_EQ (sheet.sections[0].energy, 4) << "a pin beats the reply";
    EXPECT_EQ (sheet.sections[1].energy, 5) << "a pinned 9 becomes 5";
    EXPECT_EQ (sheet.sections[2].energy, 5) << "a replied 9 becomes 5";
}

TEST (MakeSongSheet, FormNamesAndBarsAndMissingTypes)
{
    SongForm form;
    // The chorus has a name in the form and the build-up has an empty one, so one must come out as
    // "drop" and the other as its type's word. The intro is missing from the form and takes the
    // defaults.
    form.sections = { { kChorus, 16, "drop" }, { kBuild, 4, "" } };
    form.order = { kBuild, kChorus, kChorus };
    SongReply reply;
    reply.sections = { section ("chorus", 0, 0) };
    reply.sections[0].name = "hook";
    // The build-up's default energy is 4, so getting 2 back proves that a pin also reaches
    // sections the reply left out.
    Energies pins {};
    pins[kBuild] = 2;
    Strips some {};
    some[1] = some[4] = true;
    const auto sheet = sheetOf (reply, lit ({ kIntro, kBuild, kChorus }), pins, form, some);
    ASSERT_EQ (sheet.sections.size(), 3u);
    EXPECT_EQ (sheet.sections[0].name, "drop") << "the form's name wins over the reply's";
    EXPECT_EQ (sheet.sections[0].bars, 16);
    EXPECT_EQ (sheet.sections[0].energy, 5);
    // Appended in type order, from the form.
    EXPECT_EQ (sheet.sections[1].type, kIntro);
    EXPECT_EQ (sheet.sections[1].bars, 8);
    EXPECT_EQ (sheet.sections[1].energy, 1);
    EXPECT_EQ (sheet.sections[1].plays, some);
    EXPECT_EQ (sheet.sections[2].type, kBuild);
    EXPECT_EQ (sheet.sections[2].name, "build-up");
    EXPECT_EQ (sheet.sections[2].bars, 4);
    EXPECT_EQ (sheet.sections[2].energy, 2);
    // No order in the reply: the form's, then every section not yet in it.
    EXPECT_EQ (sheet.order, (std::vector<int32_t> { 2, 0, 0, 1 }));
}

TEST (MakeSongSheet, PlaysIntentsAndChords)
{
    Strips filled = allStrips;
    filled[3] = false;
    SongReply reply;
    // Three ways to ask for strips: numbers out of range, just the one strip that may not play,
    // and a mix in which 3 is dropped and 2 and 5 stay.
    reply.sections = { section ("intro", 8, 1, { 9, 12 }), section ("verse", 8, 2, { 3 }),
        section ("chorus", 8, 5, { 2, 5, 3 }) };
    // Strip 2 plays, so its intent is kept but cut from 250 to 200 bytes. Strip 3 was asked for
    // but may not play, and strip 0 was never asked for, so both lose theirs.
    reply.sections[2].intents[2] = std::string (250, 'x');
    reply.sections[2].intents[3] = "not playing";
    reply.sections[2].intents[0] = "not asked";
    // Each root equals its position, so root 7 in the last kept chord shows that the first eight
    // of the ten were taken in sequence.
    for (int i = 0; i < 10; ++i)
        reply.sections[2].progression.push_back ({ i, "m", 4, -1 });
    const auto sheet = sheetOf (reply, lit ({ kIntro, kVerse, kChorus }), {}, {}, filled);
    EXPECT_EQ (sheet.sections[0].plays, filled) << "no usable strip number: every filled strip";
    EXPECT_EQ (sheet.sections[1].plays, filled) << "strip 3 is empty";
    Strips two {};
    two[2] = two[5] = true;
    EXPECT_EQ (sheet.sections[2].plays, two);
    EXPECT_EQ (sheet.sections[2].intents[2], std::string (200, 'x'));
    EXPECT_TRUE (sheet.sections[2].intents[3].empty());
    EXPECT_TRUE (sheet.sections[2].intents[0].empty());
    ASSERT_EQ (sheet.sections[2].progression.size(), 8u);
    EXPECT_EQ (sheet.sections[2].progression[7].root, 7);
}

TEST (MakeSongSheet, FillBandAnchorAndOrder)
{
    SongReply reply;
    reply.sections = { section ("intro"), section ("verse"), section ("chorus"), section ("bridge") };
    // The second 0 does not use up a place; strips 5 and 6 are left out because five are already
    // set.
    reply.fillBand = { 0, 0, 1, 2, 3, 4, 5, 6 };
    reply.anchor = "hook";
    // The repeated verse must stay in the order as a second visit, while the unknown word vanishes
    // without leaving a gap.
    reply.order = { "intro", "verse", "verse", "outro", "chorus" };
    const auto sheet = sheetOf (reply, lit ({ kIntro, kVerse, kChorus, kBridge }));
    EXPECT_EQ (sheet.fillBand, (Strips { true, true, true, true, true, false, false, false }));
    EXPECT_EQ (sheet.anchor, 2) << "hook names the chorus";
    EXPECT_EQ (sheet.order, (std::vector<int32_t> { 0, 1, 1, 2, 3 }))
        << "outro names no type; bridge comes last";

    // No type matches now, so the anchor falls back to the chorus at index 2 and, when the chorus
    // is not lit, to section 0.
    reply.anchor = "outro";
    EXPECT_EQ (sheetOf (reply, lit ({ kIntro, kVerse, kChorus, kBridge })).anchor, 2) << "the first chorus";
    EXPECT_EQ (sheetOf (reply, lit ({ kIntro, kVerse })).anchor, 0) << "section 0 without a chorus";

    // Neither the reply nor the empty form gives an order, so the sections are visited in the
    // sequence they were added.
    reply.order.clear();
    EXPECT_EQ (sheetOf (reply, lit ({ kIntro, kVerse, kChorus })).order, (std::vector<int32_t> { 0, 1, 2 }));
}

// With no strip allowed the sections are still built, including the chorus the reply lacks, but
// the work stops before fill band, anchor and order. The anchor of -1 then keeps the play list
// empty even though rows are given.
TEST (MakeSongSheet, NobodyFilledLeavesTheSongUnsettled)
{
    SongReply reply;
    reply.sections = { section ("verse", 8, 2, { 1 }) };
    reply.anchor = "verse";
    reply.order = { "verse" };
    reply.fillBand = { 1 };
    const auto sheet = sheetOf (reply, lit ({ kVerse, kChorus }), {}, {}, Strips {});
    ASSERT_EQ (sheet.sections.size(), 2u);
    EXPECT_EQ (sheet.sections[0].plays, Strips {});
    EXPECT_EQ (sheet.anchor, -1);
    EXPECT_TRUE (sheet.order.empty());
    EXPECT_EQ (sheet.fillBand, Strips {});
    EXPECT_TRUE (sheet.playList ({ 0, 1 }).empty());
}

TEST (SongSheetQueries, VisitsRepeatsAndThePlayList)
{
    SongSheet sheet;
    sheet.anchor = 0;
    sheet.sections.resize (2);
    sheet.sections[0].type = kVerse;
    sheet.sections[0].bars = 300;
    sheet.sections[1].type = kChorus;
    // Section 1 is visited twice, and 7 points past the two sections, so the queries have to skip
    // it.
    sheet.order = { 1, 0, 1, 7 };
    EXPECT_FALSE (sheet.isRepeatVisit (0));
    EXPECT_FALSE (sheet.isRepeatVisit (1));
    EXPECT_TRUE (sheet.isRepeatVisit (2));
    // Position 4 equals the length of the order, the first value past its end; it and -1 must
    // answer false without reading the list.
    EXPECT_FALSE (sheet.isRepeatVisit (4));
    EXPECT_FALSE (sheet.isRepeatVisit (-1));
    EXPECT_EQ (sheet.sectionsInOrder(), (std::vector<int> { 1, 0 }));
    EXPECT_EQ (sheet.sectionIndex (kChorus), 1);
    EXPECT_EQ (sheet.sectionIndex (kBridge), -1);

    // Section 0 has row 5 and section 1 has row 6, so the order 1, 0, 1 gives rows 6, 5, 6. The
    // stored 300 bars become 128 in the step only.
    const auto steps = sheet.playList ({ 5, 6 });
    ASSERT_EQ (steps.size(), 3u);
    EXPECT_EQ (steps[0].row, 6);
    EXPECT_EQ (steps[0].type, kChorus);
    EXPECT_FALSE (steps[0].repeat);
    EXPECT_EQ (steps[1].row, 5);
    EXPECT_EQ (steps[1].bars, 128);
    EXPECT_TRUE (steps[2].repeat);
    // Section 0 has no row here, which leaves both visits of section 1.
    EXPECT_EQ (sheet.playList ({ -1, 6 }).size(), 2u) << "a section without a row is skipped";
    // The list ends before section 1, which counts as having no row, so the single visit of
    // section 0 remains.
    EXPECT_EQ (sheet.playList ({ 5 }).size(), 1u);
    sheet.anchor = -1;
    EXPECT_TRUE (sheet.playList ({ 5, 6 }).empty());
}

TEST (SongSheetEnergy, VelocityScaleAndScaling)
{
    // Energies 0 and 7 lie outside the range and must give the same scale as 1 and 5.
    const std::pair<int, float> cases[] { { 0, 0.6f }, { 1, 0.6f }, { 2, 0.7f }, { 3, 0.8f }, { 4, 0.9f },
        { 5, 1.0f }, { 7, 1.0f } };
    for (const auto& [energy, scale] : cases)
        EXPECT_FLOAT_EQ (energyVelocityScale (energy), scale) << energy;

    std::vector<kobu::Note> notes { { 0, 1, 60, 0.9f }, { 0, 1, 62, 0.5f } };
    // 0.9 times 1.2 is 1.08 and is clamped to exactly 1, while 0.5 becomes 0.6 and is not clamped,
    // hence the looser comparison.
    scaleVelocities (notes, 1.2f);
    EXPECT_EQ (notes[0].velocity, 1.0f);
    EXPECT_FLOAT_EQ (notes[1].velocity, 0.6f);
    // A negative factor would turn 0.6 into -0.6; the lower clamp makes it 0.
    scaleVelocities (notes, -1.0f);
    EXPECT_EQ (notes[1].velocity, 0.0f);
}
} // namespace
