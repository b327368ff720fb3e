/*
 * Checks the form block reader and writer through their public functions, from single words up to
 * whole documents. Most cases build a document around a body with block, parse it and look at the
 * resulting form. The skipping cases pack many bad entries into one body, so the counts they
 * expect depend on every entry in it. Formatting is checked by exact text and by parsing the
 * result once more.
 */
#include "kobu/harmony/SongForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace kobu::library;

// The prose on both sides makes the reader find the opening fence inside a document and stop at
// the closing one.
std::string block (const std::string& body) { return "# House\n\nSome prose.\n```form\n" + body + "\n```\nMore prose.\n"; }

// The literal is split before "chorus" because a hex escape takes every hex digit that follows,
// and the c would become part of \x92. No split is needed before "verse", as v is not a hex digit.
// The last seam uses "->" to cover the other arrow.
const std::string kHouse = "sections: intro 16, verse 16, build-up 8, chorus 16, bridge 8\n"
                           "order: intro, verse, build-up, chorus, bridge, build-up, chorus\n"
                           "names: chorus=drop, build-up=build, bridge=breakdown\n"
                           "transitions: intro\xe2\x86\x92verse fill, build-up\xe2\x86\x92" "chorus crash, chorus->bridge cut";

// In the table -1 stands for no type. " - _ " ends up empty once its separators are removed, and
// "pre-hook" shows that an alias must match as a whole word.
TEST (SectionTypes, WordsAndAliases)
{
    const std::vector<std::pair<const char*, int>> cases = {
        { "intro", 0 },       { "Verse", 1 },      { "build-up", 2 },  { "BUILD_UP", 2 },  { "Pre-Chorus", 2 },
        { "pre chorus", 2 },  { "rise", 2 },       { "chorus", 3 },    { "Drop", 3 },      { "hook", 3 },
        { "refrain", 3 },     { "post-chorus", 4 }, { "after-chorus", 4 }, { "groove", 4 }, { "post", 4 },
        { "bridge", 5 },      { "middle 8", 5 },   { "Break-Down", 5 }, { "switch", 5 },   { " break ", 5 },
        { "pre-hook", -1 },   { "perreo", -1 },    { "solo", -1 },     { "", -1 },        { " - _ ", -1 },
    };
    for (const auto& [word, type] : cases)
    {
        const auto got = parseSectionType (word);
        EXPECT_EQ (got.value_or (-1), type) << word;
    }
    EXPECT_EQ (sectionTypeName (2), "build-up");
    EXPECT_EQ (sectionTypeName (6), "?");
    EXPECT_EQ (sectionTypeName (-1), "?");
    const std::vector<int> energies = { 1, 2, 4, 5, 3, 2, 3, 3 };
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ (defaultEnergy (t), energies[(size_t) t]);
    EXPECT_EQ (defaultEnergy (9), 3);
    EXPECT_EQ (defaultEnergy (-1), 3);
}

// The names are listed chorus first on purpose: the expected text has build-up first, since the
// writer follows the sections. The "->" seam likewise comes back with the Unicode arrow.
TEST (FormBlocks, ReadsAHouseSheet)
{
    const auto form = parseFormBlock (block (kHouse));
    ASSERT_EQ (form.sections.size(), 5u);
    EXPECT_EQ (form.sections[2].type, 2);
    EXPECT_EQ (form.sections[2].bars, 8);
    EXPECT_EQ (form.sections[2].name, "build");
    EXPECT_EQ (form.nameFor (3), "drop");
    EXPECT_EQ (form.nameFor (0), "intro");
    EXPECT_EQ (form.nameFor (4), "post-chorus") << "a type the form lacks";
    EXPECT_EQ (form.order, (std::vector<SectionType> { 0, 1, 2, 3, 5, 2, 3 }));
    ASSERT_EQ (form.transitions.size(), 3u);
    EXPECT_EQ (form.transitionKind (0, 1).value_or (-1), 0);
    EXPECT_EQ (form.transitionKind (2, 3).value_or (-1), 2);
    EXPECT_EQ (form.transitionKind (3, 5).value_or (-1), 1);
    EXPECT_FALSE (form.transitionKind (1, 0).has_value());

    EXPECT_EQ (formatFormBlock (form),
               "sections: intro 16, verse 16, build-up 8, chorus 16, bridge 8\n"
               "order: intro, verse, build-up, chorus, bridge, build-up, chorus\n"
               "names: build-up=build, chorus=drop, bridge=breakdown\n"
               "transitions: intro\xe2\x86\x92verse fill, build-up\xe2\x86\x92" "chorus crash, chorus\xe2\x86\x92" "bridge cut");
    // Put back between fences, the text reads as the same form.
    const auto again = parseFormBlock ("```form\n" + formatFormBlock (form) + "\n```");
    // Comparing the two texts covers order, names and transitions at once, as the writer prints
    // them all.
    EXPECT_EQ (formatFormBlock (again), formatFormBlock (form));
}

TEST (FormBlocks, EntriesThatAreSkipped)
{
    // From the first line just "intro 4" and "chorus 16 bars" survive. The # line adds no bridge,
    // which is why the order, name and seam entries for a bridge fail later. "verse x" counts 0
    // bars, so "verse 12" is still the first valid verse. The unknown tempo key is ignored.
    const auto form = parseFormBlock (block ("SECTIONS : intro 4, verse, verse 0, verse -4, intro 8, chorus 16 bars, solo 8\n"
                                             "# sections: bridge 8\n"
                                             "sections: verse x, verse 12\n"
                                             "order: intro, drop, bridge\n"
                                             "names: chorus=Drop, verse=, hook=anthem, bridge=gap\n"
                                             "transitions: intro \xe2\x86\x92 verse fill, intro->verse FILL, "
                                             "intro\xe2\x86\x92verse riser, intro\xe2\x86\x92" "bridge fill, verse->chorus, , chorus-verse cut\n"
                                             "tempo: 124"));
    ASSERT_EQ (form.sections.size(), 3u);
    EXPECT_EQ (form.sections[0].bars, 4) << "the first intro wins";
    EXPECT_EQ (form.sections[1].type, 3);
    EXPECT_EQ (form.sections[1].bars, 16);
    EXPECT_EQ (form.sections[2].type, 1);
    EXPECT_EQ (form.sections[2].bars, 12);
    EXPECT_EQ (form.order, (std::vector<SectionType> { 0, 3 }));
    EXPECT_EQ (form.nameFor (3), "anthem") << "a later name replaces an earlier one";
    EXPECT_EQ (form.sectionOf (1)->name, "");
    // One seam is left: the first has blanks around its arrow, "riser" is no kind, the bridge is
    // not held, "verse->chorus" has no kind, and "chorus-verse" has no arrow. "FILL" passes
    // because the kind is lowered first.
    ASSERT_EQ (form.transitions.size(), 1u);
    EXPECT_EQ (form.transitions[0].from, 0);
    EXPECT_EQ (form.transitions[0].to, 1);
    EXPECT_EQ (form.transitions[0].kind, 0);
}

TEST (FormBlocks, FencesAndEmptyForms)
{
    EXPECT_TRUE (parseFormBlock ("").sections.empty());
    EXPECT_TRUE (parseFormBlock ("```form").sections.empty()) << "no line feed after the fence";
    EXPECT_TRUE (parseFormBlock ("no block here, sections: intro 8").sections.empty());
    // With no sections line the other keys are never read.
    EXPECT_TRUE (parseFormBlock (block ("order: intro, verse\nnames: chorus=drop")).sections.empty());
    EXPECT_TRUE (parseFormBlock (block ("sections: solo 8, verse 0")).order.empty());

    // Covers three things together: words behind the opening marker, a block without a closing
    // fence, and carriage returns, which trimming takes off the line ends.
    const auto unclosed = parseFormBlock ("```form tail ignored\r\nsections: verse 16\r\norder: verse, verse");
    ASSERT_EQ (unclosed.sections.size(), 1u);
    EXPECT_EQ (unclosed.order.size(), 2u);

    // When a document has two blocks, the second is not read.
    const auto first = parseFormBlock (block ("sections: intro 8") + block ("sections: bridge 8"));
    ASSERT_EQ (first.sections.size(), 1u);
    EXPECT_EQ (first.sections[0].type, 0);

    // A form without sections still answers every query from the defaults, so callers need no
    // check for it.
    const SongForm empty;
    EXPECT_EQ (formatFormBlock (empty), "");
    EXPECT_EQ (empty.barsFor (5), 8);
    EXPECT_EQ (empty.barsFor (3), 16);
    EXPECT_EQ (empty.barsFor (1), 16);
    EXPECT_EQ (empty.barsFor (0), 8);
    EXPECT_EQ (empty.nameFor (5), "bridge");
    EXPECT_EQ (empty.nameFor (7), "?");
    EXPECT_EQ (empty.sectionOf (0), nullptr);

    // The written text has a single line, because order, names and transitions are empty. The
    // chorus keeps its 8 bars although the default is 16.
    const auto onlySections = parseFormBlock (block ("sections: verse 16, chorus 8"));
    EXPECT_EQ (formatFormBlock (onlySections), "sections: verse 16, chorus 8");
    EXPECT_EQ (onlySections.barsFor (3), 8);
}

TEST (FormBlocks, SmallTextHelpers)
{
    // The empty piece between the commas counts, and so does the single piece of an empty text.
    EXPECT_EQ (splitView ("a,,b", ',').size(), 3u);
    EXPECT_EQ (splitView ("", ',').size(), 1u);
    EXPECT_EQ (trimView ("\t x y \r\n"), "x y");
    // The hyphen stays here and goes only in sectionWord, which the next check covers.
    EXPECT_EQ (trimLower ("  Pre-Chorus "), "pre-chorus");
    EXPECT_EQ (sectionWord (" Post_Chorus - "), "postchorus");
}
} // namespace
