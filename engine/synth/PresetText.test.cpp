/*
 * These tests fix the behaviour of the preset text format, in which a preset is written as a
 * header line followed by one line per setting, and read back from it. Most of them pass text
 * through readPresetText, or a Preset through writePresetText, and compare the result with exact
 * values or with makeInitPreset(). The key property is the round trip: what the writer emits must
 * read back as the same preset, which in turn rests on formatNumber and parseNumber agreeing on
 * each float. Later tests run the built-in presets through the same reader, then check the lookups
 * by name and category, the effect of macros on a Patch, and the digest text.
 */
#include "kobu/synth/Patch.h"
#include "kobu/synth/PresetText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

using namespace kobu::synth;

namespace
{
// Splits at '\n' only, so a '\r' would stay on its line. std::getline yields no extra empty line
// after a final newline, which is why the line counts below don't include one.
std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}

// Supplies the header, without which the reader ignores the whole text, so that a test can list
// just the lines it is about.
Preset readBody (const std::string& body, bool* ok = nullptr)
{
    return readPresetText ("kobu-synth 1\n" + body, ok);
}

/** What every preset the reader hands out must hold, whatever it read. */
void expectWellFormed (const Preset& p)
{
    // The ASSERT macros return from this helper only. The calling test carries on after a failure
    // here, though it is still marked as failed.
    for (const auto& spec : kParams)
    {
        const float v = p.params[spec.id];
        ASSERT_TRUE (std::isfinite (v)) << spec.textId;
        ASSERT_GE (v, spec.min) << spec.textId;
        ASSERT_LE (v, spec.max) << spec.textId;
        // Integer parameters are stored as floats but must hold whole values.
        if (spec.curve == ParamCurve::Integer)
        {
            ASSERT_EQ (v, std::round (v)) << spec.textId;
        }
    }
    // The last byte of each text field must stay zero: that leaves 16 bytes for a name and 8 for a
    // category or a label.
    ASSERT_EQ (p.name[16], 0);
    ASSERT_EQ (p.category[8], 0);
    for (const auto& slot : p.macros)
    {
        ASSERT_EQ (slot.label[8], 0);
        for (const auto& r : slot.routes)
        {
            // A target of -1 marks an unused route; its lo and hi are not checked.
            ASSERT_TRUE (r.target == -1 || isRoutable (r.target)) << r.target;
            if (r.target >= 0)
            {
                // A bound that clamping leaves unchanged was already legal for its target. A NaN
                // would fail here too, since it equals nothing.
                ASSERT_EQ (r.lo, clampParam (r.target, r.lo));
                ASSERT_EQ (r.hi, clampParam (r.target, r.hi));
            }
        }
    }
}
} // namespace

// Pins the exact layout: header, name, category and poly take indices 0 to 3, and the parameter
// with id n stands at index 4 + n. Adding a parameter therefore changes the count of 82 and the
// index of the last line.
TEST (PresetWriter, InitTextIsCanonical)
{
    const std::string text = writePresetText (makeInitPreset());
    const auto lines = linesOf (text);
    ASSERT_EQ (lines.size(), 82u);
    // Checked on the raw text, because linesOf gives the same lines with or without the final
    // newline.
    EXPECT_EQ (text.back(), '\n');
    EXPECT_EQ (lines[0], "kobu-synth 1");
    EXPECT_EQ (lines[1], "name INIT");
    EXPECT_EQ (lines[2], "category ") << "an empty category keeps its blank";
    EXPECT_EQ (lines[3], "poly 0");
    EXPECT_EQ (lines[4], "o1.shape 0");
    EXPECT_EQ (lines[4 + param::o1Fine], "o1.fine 0");
    EXPECT_EQ (lines[4 + param::o1Level], "o1.level 0.8");
    // Numbers use the fewest significant digits, not the fewest characters: 300 needs one digit
    // and so comes out as 3e+02, although "300" is shorter.
    EXPECT_EQ (lines[4 + param::fltCutoff], "flt.cutoff 2e+04");
    EXPECT_EQ (lines[4 + param::ampDec], "amp.dec 3e+02");
    EXPECT_EQ (lines[4 + param::peDec], "pe.dec 5e+01");
    EXPECT_EQ (lines[4 + param::o1Pw], "o1.pw 0.5");
    EXPECT_EQ (lines[81], "macro8 0");
    // rfind with position 0 can match only at the start of the line. The blank in "macro "
    // matters: it keeps the value lines such as "macro8 0" out of the check.
    for (const auto& line : lines)
        EXPECT_NE (line.rfind ("macro ", 0), 0u) << "INIT has no macro lines: " << line;

    bool ok = false;
    EXPECT_TRUE (samePreset (readPresetText (text, &ok), makeInitPreset()));
    EXPECT_TRUE (ok);
}

TEST (PresetText, NamesAndLabelsWithControlCharactersReadBackAsWritten)
{
    using namespace std::string_literals;
    struct Case { std::string given, written; };
    // The s suffix keeps the zero bytes inside the strings; a plain literal would end at the first
    // one. Tab, CR and LF turn into blanks, other control characters vanish, and blanks at the
    // ends are trimmed, so "CR\rLF\n" becomes "CR LF".
    const Case cases[] = {
        { "A \0B"s, "A B" },
        { "\0LEAD"s, "LEAD" },
        { "BASS\0"s, "BASS" },
        { "X\x01Y\x7fZ"s, "XYZ" },
        { "TAB\tTAB"s, "TAB TAB" },
        { "CR\rLF\n"s, "CR LF" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.written);
        Preset p;
        p.setName (c.given);
        p.macros[0].setLabel (c.given.substr (0, 8));
        const auto once = writePresetText (p);
        EXPECT_EQ (linesOf (once)[1], "name " + c.written);
        bool ok = false;
        const auto back = readPresetText (once, &ok);
        ASSERT_TRUE (ok);
        EXPECT_EQ (back.nameText(), c.written);
        EXPECT_EQ (writePresetText (back), once);
        // Equality with p itself, not just with its text, shows that the setters already store the
        // cleaned form.
        EXPECT_TRUE (samePreset (back, p));
    }

    // A record filled by hand, not through the setters, writes the same way.
    Preset raw;
    // Copies a tab, A, a zero, B, a blank and the closing zero. In a raw record the first zero
    // ends the name, so B is lost, whereas setName drops a zero and keeps what follows it. The
    // leading tab is trimmed on writing.
    std::memcpy (raw.name, "\tA\0B ", 6);
    const auto text = writePresetText (raw);
    EXPECT_EQ (linesOf (text)[1], "name A");
    EXPECT_EQ (writePresetText (readPresetText (text)), text);
}

TEST (PresetWriter, MacrosFollowTheirLabelsAndLinesStayLines)
{
    Preset p;
    p.setName ("TWO\nLINES");
    p.macros[2].setLabel ("SWEEP");
    // Slots 0 and 2 stay empty, to show that gaps are skipped. Macros are numbered from 1 in the
    // text, so index 2 is written as macro 3.
    p.macros[2].routes[1] = { (int16_t) param::fltCutoff, 100.0f, 8000.0f, true };
    p.macros[2].routes[3] = { (int16_t) param::fltEnv, -0.5f, 1.0f, false };
    p.macros[5].routes[0] = { (int16_t) param::ampSus, 0.0f, 1.0f, false }; // routed, no label
    // Equal to an unused route, so macro 7 must write nothing.
    p.macros[6].routes[0] = { (int16_t) -1, 0.0f, 1.0f, false };
    p.params[param::ampAtt] = std::nanf ("");

    const auto lines = linesOf (writePresetText (p));
    // The 82 lines of a plain preset, plus one label line and three route lines. Macro 6 has a
    // route but no label, so it gets a route line without a macro line.
    ASSERT_EQ (lines.size(), 86u);
    EXPECT_EQ (lines[1], "name TWO LINES");
    EXPECT_EQ (lines[4 + param::ampAtt], "amp.att 1") << "nothing unreadable is written";
    EXPECT_EQ (lines[82], "macro 3 SWEEP");
    EXPECT_EQ (lines[83], "route 3 flt.cutoff 1e+02 8e+03 exp");
    EXPECT_EQ (lines[84], "route 3 flt.env -0.5 1 lin");
    EXPECT_EQ (lines[85], "route 6 amp.sus 0 1 lin");
}

TEST (FormatNumber, ShortestTextThatReadsBack)
{
    struct Case { float x; const char* text; };
    const Case cases[] = {
        { 0.0f, "0" }, { -0.0f, "0" }, { 0.1f, "0.1" }, { 0.6f, "0.6" }, { 0.25f, "0.25" }, { 0.8f, "0.8" },
        { 1.0f, "1" }, { 20000.0f, "2e+04" }, { 300.0f, "3e+02" }, { -100.0f, "-1e+02" }, { 50.0f, "5e+01" },
        { 0.05f, "0.05" }, { 0.1307f, "0.1307" }, { 14.5f, "14.5" }, { 1e-45f, "1e-45" },
        { 3.4028235e38f, "3.4028235e+38" }, { 16777216.0f, "16777216" }, { 1234567.0f, "1234567" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatNumber (c.x), c.text) << c.x;

    // The table above covers chosen values; this loop tries random bit patterns, which reach tiny
    // denormals and huge values alike. The fixed seed repeats the same patterns on each run.
    std::mt19937 rng (17);
    for (int i = 0; i < 200000; ++i)
    {
        const uint32_t bits = rng();
        float x;
        // memcpy reinterprets the bits without breaking the aliasing rules. Patterns that form an
        // infinity or a NaN are skipped below, as they have no decimal text to read back.
        std::memcpy (&x, &bits, sizeof x);
        if (! std::isfinite (x))
            continue;
        float back = 0.0f;
        ASSERT_TRUE (parseNumber (formatNumber (x), back)) << formatNumber (x);
        // Exact equality, with no tolerance. Negative zero passes although it is written as "0",
        // because the two zeros compare equal.
        ASSERT_EQ (back, x) << formatNumber (x);
    }
}

TEST (ParseNumber, AcceptsOnlyPlainDecimals)
{
    struct Good { const char* word; float value; };
    // Blanks around a number are allowed, and so is a missing digit on one side of the point. A
    // value too small for a float, such as 1e-400, reads as 0, while one too large is refused
    // below.
    const Good good[] = {
        { "0", 0.0f }, { ".5", 0.5f }, { "5.", 5.0f }, { "-.5e1", -5.0f }, { "+7", 7.0f }, { "1E1", 10.0f },
        { "2e+04", 20000.0f }, { "1e-45", 1e-45f }, { "  3  ", 3.0f }, { "0.000125", 0.000125f },
        { "123456789012345678901234", 1.2345679e23f }, { "1e-400", 0.0f }, { "-0", -0.0f },
        { "0.1000000000000000000000000001", 0.1f },
    };
    for (const auto& g : good)
    {
        float out = -99.0f;
        EXPECT_TRUE (parseNumber (g.word, out)) << g.word;
        EXPECT_EQ (out, g.value) << g.word;
    }
    // The whole word has to be a number: "1f" and "1 2" start well but fail on the rest. The last
    // entry is a digit outside ASCII.
    for (const char* bad : { "", " ", "-", "+", ".", "1,5", "1.2.3", "1e39", "-1e39", "1e", "1e+", "inf", "nan",
                             "0x10", "1f", "--1", "1 2", "e5", "1e5.5", "١" })
    {
        float out = -99.0f;
        EXPECT_FALSE (parseNumber (bad, out)) << bad;
        // The value set beforehand must survive, so a caller can pass a live field and keep its
        // old value when parsing fails.
        EXPECT_EQ (out, -99.0f) << bad;
    }
}

TEST (PresetReader, HeaderDecidesWhetherAnythingReads)
{
    struct Case { const char* text; bool ok; const char* name; };
    // Blank lines and # lines may come before the header, and blanks or a CR around it are
    // ignored. Its word must match in full and in case, but the number after it may differ or be
    // absent. Any other line in front makes the read fail, even if a proper header follows.
    const Case cases[] = {
        { "kobu-synth 1\nname A", true, "A" },
        { "kobu-synth 2\nname A", true, "A" },
        { "kobu-synth\nname A", true, "A" },
        { "# made by hand\n\n   kobu-synth 1   \r\nname A\r\n", true, "A" },
        { "name A\nkobu-synth 1\nname B", false, "INIT" },
        { "kobu-synthx 1\nname A", false, "INIT" },
        { "KOBU-SYNTH 1\nname A", false, "INIT" },
        { "", false, "INIT" },
        { "kobu-synth 1", true, "INIT" },
    };
    for (const auto& c : cases)
    {
        // Starts as the opposite of the expected result, so a reader that never set the flag would
        // fail.
        bool ok = ! c.ok;
        const Preset p = readPresetText (c.text, &ok);
        EXPECT_EQ (ok, c.ok) << c.text;
        EXPECT_EQ (p.nameText(), c.name) << c.text;
        if (! c.ok)
        {
            EXPECT_TRUE (samePreset (p, makeInitPreset())) << c.text;
        }
    }
    EXPECT_EQ (readPresetText ("kobu-synth 1\nname A").nameText(), "A") << "ok may be left out";
}

TEST (PresetReader, UnreadableNumbersChangeNothing)
{
    for (const char* word : { "1e39", "1,5", "-", "1.2.3", "inf", "nan", "0x1p-1", "1e", ".", "" })
    {
        // Puts the same bad word in every place that takes a number. The empty word tests missing
        // values: "macro" is then followed directly by LABEL, and the route is left with one
        // bound.
        const Preset p = readBody (std::string ("o1.level ") + word + "\nfx.chorus " + word + "\npoly " + word
                                   + "\nmacro " + word + " LABEL\nroute 1 flt.reso " + word + " 1\n");
        EXPECT_TRUE (samePreset (p, makeInitPreset())) << word;
    }
    struct Case { const char* line; int id; float value; };
    // Readable values are adapted rather than refused: 2.6 rounds to 3 for an integer parameter,
    // 1e9 drops to the upper limit of 20000, and 0 rises to the lower limit of 0.3. "macro3"
    // without a blank is a parameter, unlike the label line "macro 3".
    const Case cases[] = {
        { "o1.fine .5", param::o1Fine, 0.5f },
        { "o1.fine 5.", param::o1Fine, 5.0f },
        { "  o1.fine\t-7.25  ", param::o1Fine, -7.25f },
        { "o1.shape 2.6", param::o1Shape, 3.0f },
        { "flt.cutoff 1e9", param::fltCutoff, 20000.0f },
        { "amp.att 0", param::ampAtt, 0.3f },
        { "macro3 0.75", kFirstMacroParam + 2, 0.75f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readBody (std::string (c.line) + "\n").params[c.id], c.value) << c.line;
}

TEST (PresetReader, TextsAndFlags)
{
    // Lengths count bytes, not characters. In the third case 15 letters and a two-byte character
    // make 17 bytes, so the cut would fall inside that character and it is dropped whole. Blanks
    // are trimmed at the ends, again after the cut, but kept inside.
    EXPECT_EQ (readBody ("name ABCDEFGHIJKLMNOPQRST").nameText(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ (readBody ("name   PAD  ONE  ").nameText(), "PAD  ONE");
    EXPECT_EQ (readBody ("name ABCDEFGHIJKLMNO\xC3\xA9").nameText(), "ABCDEFGHIJKLMNO") << "no half character";
    EXPECT_EQ (readBody ("category Leads").categoryText(), "Leads") << "case is kept";
    EXPECT_EQ (readBody ("category ABCDEFGHIJ").categoryText(), "ABCDEFGH");
    EXPECT_EQ (readBody ("name A\nname").nameText(), "") << "a later line wins";
    EXPECT_EQ (readBody ("name ABCDEFGHIJKLMNO PQ").nameText(), "ABCDEFGHIJKLMNO") << "no blank at the cut";

    // The macro number is truncated, not rounded, so 2.9 names macro 2. Numbers 0 and 9 lie
    // outside 1 to 8 and are ignored. Three three-byte characters need 9 bytes, so only two fit in
    // the label.
    const Preset labels = readBody ("macro 1 ABCDEFGHIJKL\nmacro 2.9 TWO WORDS\nmacro 0 ZERO\nmacro 9 NINE\n"
                                    "macro 3\nmacro 4 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ (labels.macros[0].labelText(), "ABCDEFGH");
    EXPECT_EQ (labels.macros[1].labelText(), "TWO WORD");
    EXPECT_EQ (labels.macros[2].labelText(), "");
    EXPECT_EQ (labels.macros[3].labelText(), "\xE2\x82\xAC\xE2\x82\xAC");
    for (int m = 4; m < kMacros; ++m)
        EXPECT_EQ (labels.macros[m].labelText(), "");

    struct Case { const char* line; bool poly; };
    for (const auto c : { Case { "poly 0.49", false }, Case { "poly 0.5", true }, Case { "poly 1", true },
                          Case { "poly -3", false }, Case { "poly yes", false } })
        EXPECT_EQ (readBody (c.line).poly, c.poly) << c.line;
    // Starts from true, because "poly yes" above would give false whether the word was ignored or
    // read as false.
    EXPECT_TRUE (readBody ("poly 1\npoly maybe").poly) << "an unreadable flag leaves it as it was";
}

TEST (PresetReader, Routes)
{
    // Routes fill a macro's slots in the order of their lines. The lines for macro 2 each fail for
    // one reason: a target that is itself a macro, an unknown name, a missing bound or an
    // unreadable one.
    const Preset p = readBody ("route 1 flt.cutoff 10 30000 exp\n"
                               "route 1 flt.reso 0 1\n"
                               "route 1 amp.sus 1 0 EXP\n"
                               "route 1 o1.pos 0 1 lin\n"
                               "route 1 o2.pos 0 1 lin\n" // a fifth route
                               "route 2 macro2 0 1 lin\n"
                               "route 2 macro9 0 1 lin\n"
                               "route 2 nothing 0 1 lin\n"
                               "route 2 flt.env 0.5\n"
                               "route 9 flt.env 0 1\n"
                               "route 0 flt.env 0 1\n"
                               "route 2 flt.env x 1\n"
                               "route 3 o1.shape -1 9 exp\n");
    const auto& m1 = p.macros[0].routes;
    EXPECT_EQ (m1[0].target, param::fltCutoff);
    // The bounds 10 and 30000 are clamped to the range of the target, 20 to 20000.
    EXPECT_EQ (m1[0].lo, 20.0f);
    EXPECT_EQ (m1[0].hi, 20000.0f);
    EXPECT_TRUE (m1[0].exp);
    EXPECT_EQ (m1[1].target, param::fltReso);
    EXPECT_FALSE (m1[1].exp) << "no curve word: linear";
    EXPECT_EQ (m1[2].target, param::ampSus);
    // A low bound above the high one is kept as given, not swapped, so a route can run downwards.
    EXPECT_EQ (m1[2].lo, 1.0f);
    EXPECT_FALSE (m1[2].exp) << "only \"exp\" is exponential";
    EXPECT_EQ (m1[3].target, param::o1Pos);
    // One refused line must not leave a half-filled route behind.
    for (const auto& r : p.macros[1].routes)
        EXPECT_EQ (r.target, -1);
    const auto& m3 = p.macros[2].routes[0];
    EXPECT_EQ (m3.target, param::o1Shape);
    EXPECT_EQ (m3.lo, 0.0f);
    EXPECT_EQ (m3.hi, 4.0f);

    // A text that holds four routes for a macro ignores later ones even when
    // they would replace nothing.
    EXPECT_EQ (readBody ("route 4 o1.pos 0 1\nroute 4 o1.pos 0 1\nroute 4 o1.pos 0 1\nroute 4 o1.pos 0 1\n"
                         "route 4 o2.pos 0 1\n")
                   .macros[3].routes[3].target,
               param::o1Pos);
}

TEST (PresetReader, FuzzedTextStaysWellFormed)
{
    // std::mt19937 gives the same sequence for a seed on every platform, so a failing text turns
    // up again on the next run.
    std::mt19937 rng (20240611);
    // Real words, separators and awkward number pieces, so that random text often gets past the
    // first checks and deep into the parser. Lone bytes of multi-byte characters test the cutting
    // of names and labels.
    const std::vector<std::string> tokens = {
        "kobu-synth", "1", "name", "category", "poly", "macro", "route", "exp", "lin", "#", "\n", "\r\n", " ",
        "\t", "o1.shape", "flt.cutoff", "amp.att", "macro3", "l2.div", "-", "+", ".", "e", "E", "9", "0", "5.",
        ".5", "1e39", "-1e-39", "400", "1e400", "NaN", ",", "\xC3", "\xA9", "\xE2\x82\xAC", "ABCDEFGHIJKLMNOPQR",
    };
    const std::string base = factoryPresets()[3].text;

    // Whatever the text, the result must be well formed. A failed read must give exactly the INIT
    // preset; a successful one must survive being written and read again. The return leaves only
    // this lambda, so the loops go on.
    auto check = [] (const std::string& text) {
        bool ok = false;
        const Preset p = readPresetText (text, &ok);
        expectWellFormed (p);
        if (! ok)
        {
            ASSERT_TRUE (samePreset (p, makeInitPreset()));
            return;
        }
        bool again = false;
        ASSERT_TRUE (samePreset (readPresetText (writePresetText (p), &again), p)) << text;
        ASSERT_TRUE (again);
    };

    // Tries every prefix of a real preset, from the empty text to the whole, so the text breaks
    // off once at each byte.
    for (size_t cut = 0; cut <= base.size(); ++cut)
        check (base.substr (0, cut));

    for (int round = 0; round < 3000; ++round)
    {
        // Odd rounds start with a valid header, so their lines are parsed. Without it nearly all
        // random texts would fail at once and test only the INIT fallback.
        std::string text = round % 2 ? "kobu-synth 1\n" : "";
        const int n = (int) (rng() % 80);
        for (int i = 0; i < n; ++i)
        {
            if (rng() % 8 == 0)
                text += (char) (rng() & 0xff);
            else
                text += tokens[rng() % tokens.size()];
            if (rng() % 3 == 0)
                text += ' ';
        }
        check (text);

        std::string mutated = base;
        // Overwrites up to six bytes of a valid preset, so most of its lines still parse next to
        // the damaged ones.
        for (int i = 0; i < 6; ++i)
            mutated[rng() % mutated.size()] = (char) (rng() & 0xff);
        check (mutated);
    }
}

TEST (FactoryPresets, EveryEntryReadsAsItsTable)
{
    // Both tables run parallel to factoryPresets(), and the loop goes by the size of that list. A
    // preset added or moved there needs the same change at the same position here.
    const char* names[] = { "INIT", "ACID 303", "808", "REESE", "SUPERSAW", "TRANCE PLUCK", "HOUSE BASS",
                            "TECHNO RUMBLE", "PAD", "POLY STAB", "WOBBLE", "RISER", "SQUARE LEAD" };
    const bool poly[] = { false, false, false, false, true, true, false, false, true, true, false, false, false };
    const auto& all = factoryPresets();
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& entry = all[i];
        SCOPED_TRACE (entry.name);
        EXPECT_STREQ (entry.name, names[i]);
        bool ok = false;
        const Preset p = readPresetText (entry.text, &ok);
        ASSERT_TRUE (ok);
        expectWellFormed (p);
        EXPECT_EQ (p.nameText(), entry.name);
        EXPECT_EQ (p.categoryText(), entry.category);
        EXPECT_EQ (p.poly, poly[i]);
        // This holds for the INIT entry as well, which is thus not the same as makeInitPreset(),
        // whose text has no macro lines.
        for (const auto& slot : p.macros)
        {
            EXPECT_FALSE (slot.labelText().empty());
            EXPECT_TRUE (isRoutable (slot.routes[0].target));
        }
        EXPECT_TRUE (samePreset (readPresetText (writePresetText (p)), p));
        // Compares addresses: the lookup must return the entry in the shared table, not a copy.
        EXPECT_EQ (findFactoryPreset (entry.name), &entry);
    }

    const Preset reese = readPresetText (findFactoryPreset ("REESE")->text);
    EXPECT_EQ (reese.macros[1].routes[1].target, param::o2Detune);
    EXPECT_EQ (reese.params[param::o2Fine], 14.0f);
    const Preset riser = readPresetText (findFactoryPreset ("RISER")->text);
    EXPECT_EQ (riser.macros[0].routes[0].hi, 5000.0f) << "pe.dec tops out at 5 s";
    EXPECT_EQ (riser.macros[0].routes[1].target, param::ampAtt);
    // The blank after macro8 limits the search to a line that sets its value; a label line reads
    // "macro 8".
    EXPECT_EQ (std::string (all[0].text).find ("macro8 "), std::string::npos);
}

// The macros of the INIT entry drive these parameters, so their positions and route ranges
// together must land on the default values. Changing a default, a range or a macro position can
// break this.
TEST (FactoryPresets, InitMacrosReproduceTheDefaults)
{
    Patch patch;
    applyPresetToPatch (patch, readPresetText (findFactoryPreset ("INIT")->text), true);
    struct Case { int id; float tolerance; };
    for (const auto c : { Case { param::fltCutoff, 1e-3f }, Case { param::fltReso, 1e-6f },
                          Case { param::fltEnv, 1e-6f }, Case { param::ampAtt, 0.01f }, Case { param::ampDec, 0.01f },
                          Case { param::ampRel, 0.01f }, Case { param::o1Detune, 1e-6f },
                          Case { param::fltDrive, 1e-6f } })
    {
        const float def = kParams[c.id].def;
        // The tolerance is relative, with a floor of 1e-6 for defaults at or near zero. A default
        // of 300 with 0.01 may be off by 3.
        EXPECT_NEAR (paramValue (patch, c.id), def, std::max (1e-6f, def * c.tolerance)) << kParams[c.id].textId;
        // Without this check the test would also pass if no macro touched the parameter and it
        // simply kept its default.
        EXPECT_TRUE (isMacroDriven (macroSlots (patch), c.id));
    }
}

TEST (FactoryPresets, Lookups)
{
    EXPECT_EQ (findFactoryPreset ("acid 303"), nullptr) << "case matters";
    EXPECT_EQ (findFactoryPreset ("ACID 30"), nullptr);
    EXPECT_EQ (findFactoryPreset (""), nullptr);

    struct Case { const char* text; const char* preset; };
    // Only the part before the first slash counts, in either case, and it must match a category in
    // full: "bassline" and " bass" find nothing. Where several presets share a category the first
    // in the table wins, so "bass" gives ACID 303 and not REESE.
    const Case cases[] = {
        { "bass", "ACID 303" },   { "leads", "SUPERSAW" }, { "keys", "TRANCE PLUCK" },
        { "808", "808" },         { "chords", "POLY STAB" }, { "ambient", "PAD" },
        { "fx", "RISER" },        { "Leads/Plucky", "SUPERSAW" }, { "BASS/sub/deep", "ACID 303" },
        { "/bass", nullptr },     { "", nullptr },          { "init", nullptr },
        { "bassline", nullptr },  { " bass", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto* entry = factoryPresetForCategory (c.text);
        // Handled apart because the name can't be read through a null entry.
        if (c.preset == nullptr)
        {
            EXPECT_EQ (entry, nullptr) << c.text;
        }
        else
        {
            ASSERT_NE (entry, nullptr) << c.text;
            EXPECT_STREQ (entry->name, c.preset) << c.text;
        }
    }
    // The result is cut to 8 bytes, like a stored category, and only ASCII letters are raised. In
    // the last case the two accented letters take two bytes each, which leaves room for "CH" and
    // no more.
    EXPECT_EQ (categoryOf ("ambientpads"), "AMBIENTP");
    EXPECT_EQ (categoryOf ("Drum & Bass/x"), "DRUM & B");
    EXPECT_EQ (categoryOf ("\xC3\xA9t\xC3\xA9 chaud"), "\xC3\xA9T\xC3\xA9 CH") << "letters beyond ASCII stay";
}

TEST (PresetDigest, ListsTheTwelveNamedSounds)
{
    // Lists the presets in table order without INIT, and ends without a newline. The text is
    // compared in full, so renaming, moving or adding a preset means changing it here too.
    EXPECT_EQ (presetDigest(), "synth presets (a SYNTH strip plays one, named exactly):\n"
                               "  ACID 303 (bass)\n"
                               "  808 (808)\n"
                               "  REESE (bass)\n"
                               "  SUPERSAW (leads)\n"
                               "  TRANCE PLUCK (keys)\n"
                               "  HOUSE BASS (bass)\n"
                               "  TECHNO RUMBLE (bass)\n"
                               "  PAD (ambient)\n"
                               "  POLY STAB (chords)\n"
                               "  WOBBLE (bass)\n"
                               "  RISER (fx)\n"
                               "  SQUARE LEAD (leads)");
}
