/*
 * Checks the fill reader from its smallest parts up to whole sheets: titles, lane words, one-bar
 * grids, KIT merging and the routing of lanes to strips. The last two tests go wider, over the
 * embedded genre sheets and over random text, where only general limits are checked: valid UTF-8,
 * title size and notes inside the bar.
 */
#include "kobu/library/Fills.h"

#include "kobu/library/Sheets.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <random>

using namespace kobu::library;

namespace
{
// Takes the byte count explicitly, so a zero byte inside the text doesn't end the check early.
bool validUtf8 (const std::string& text)
{
    return juce::CharPointer_UTF8::isValidString (text.data (), (int)text.size ());
}

std::vector<double> starts (const std::vector<kobu::Note>& notes)
{
    std::vector<double> out;
    for (const auto& n : notes)
        out.push_back (n.start);
    return out;
}
} // namespace

// "crash in" and "the end" fit the limit and so keep their stop words, while "roll into the" is
// one byte too long and loses both of its own. The long word without a blank is cut at the limit
// itself.
TEST (Fills, ShortTitle)
{
    const struct
    {
        std::string text, title;
    } cases[] = {
        { "snare roll into the drop", "SNARE ROLL" },
        { "fill \xe2\x80\x94 kick out", "KICK OUT" },
        { "  ", "FILL" },
        { "", "FILL" },
        { "drop out of the", "DROP OUT" },
        { "Lift,", "LIFT" },
        { "abcdefghijklmnopqrst", "ABCDEFGHIJKL" },
        { "roll into the", "ROLL" },
        { "the end", "THE END" },
        { "\t crash in \r", "CRASH IN" },
        // Eleven letters and a two-byte letter: the cut keeps whole characters.
        { "abcdefghijk\xc3\xa9", "ABCDEFGHIJK" },
        { "caf\xc3\xa9", "CAF\xc3\xa9" },
    };
    for (const auto& c : cases)
    {
        const auto title = shortTitle (c.text);
        EXPECT_EQ (title, c.title) << c.text;
        EXPECT_TRUE (validUtf8 (title)) << c.text;
        EXPECT_LE (title.size (), kMaxFillTitle) << c.text;
    }
}

// Blanks, tabs and a closing carriage return are trimmed at the ends, but a blank inside the word
// makes it unknown.
TEST (Fills, DrumLaneWords)
{
    const std::pair<const char*, int> cases[] = { { "kick", 0 }, { " Tom", 1 }, { "htom", 1 }, { "SNARE\r", 2 },
        { "rim", 2 }, { "clap", 3 }, { "perc", 4 }, { "chat", 5 }, { "ohat", 5 }, { "shaker", 6 }, { "crash", 7 },
        { "ride\t", 7 }, { "cowbell", -1 }, { "", -1 }, { "ki ck", -1 } };
    for (const auto& [word, instrument] : cases)
        EXPECT_EQ (drumLaneIndex (word), instrument) << word;
}

// Sixteen steps make a bar of four beats, so one step is a quarter beat and an "x" on every fourth
// step falls on a whole beat.
TEST (Fills, OneBarNotes)
{
    // A drum grid of two bars keeps its first bar only.
    const auto drums = oneBarNotes ("x...x...x...x...|x.x.x.x.x.x.x.x.", 0, -1);
    EXPECT_EQ (starts (drums), (std::vector<double> { 0.0, 1.0, 2.0, 3.0 }));
    // The small allowance is for rounding, as the length was itself computed as 4 minus the start.
    for (const auto& n : drums)
        EXPECT_LE (n.start + n.length, 4.0 + 1e-9);

    // A chord token: its root alone on the chords strip, its tones on keys.
    const auto chords = oneBarNotes ("0:m7 . . . . . . . . . . . . . . .", 13, 0);
    const auto keys = oneBarNotes ("0:m7 . . . . . . . . . . . . . . .", 12, 0);
    EXPECT_EQ (chords.size (), 1u);
    EXPECT_EQ (keys.size (), 4u);
    // A held note is cut at the bar line.
    const auto held = oneBarNotes ("0 - - - - - - - - - - - - - - - - - - -", 11, 0);
    ASSERT_FALSE (held.empty ());
    EXPECT_LE (held.back ().start + held.back ().length, 4.0 + 1e-9);
}

// Crash and ride share pad 7, and the "X" of the ride is the louder hit. The cowbell has no pad,
// so its sixteen hits vanish. At beat 0 the kick comes first because equal starts are ordered by
// pad.
TEST (Fills, KitLanesMergeHitsOfOnePad)
{
    const auto notes = kitLanesToNotes ({ { "crash", "x..............." }, { "ride", "X..............." },
        { "kick", "x...x..........." }, { "cowbell", "xxxxxxxxxxxxxxxx" } });
    // Kick at 0 and 1, one cymbal hit at 0 at the louder velocity.
    ASSERT_EQ (notes.size (), 3u);
    EXPECT_EQ (notes[0].pitch, 0);
    EXPECT_EQ (notes[0].start, 0.0);
    EXPECT_EQ (notes[1].pitch, 7);
    EXPECT_EQ (notes[1].start, 0.0);
    EXPECT_FLOAT_EQ (notes[1].velocity, 1.0f);
    EXPECT_EQ (notes[2].pitch, 0);
    EXPECT_EQ (notes[2].start, 1.0);
}

// The groove pattern is passed over for its name. In the fill, the crash at step 12 lands on beat
// 3.
TEST (Fills, SheetFillsGiveEachLaneToItsStrip)
{
    const std::string sheet = "```pattern\nname: groove\nkick: x...x...x...x...\n```\n\n"
                              "```pattern\nname: fill \xe2\x80\x94 crash in\nbars: 1\nkick: X...X...X.......\n"
                              "crash: ............X...\n```\n";
    // A kick one-shot strip and a KIT strip with the crash pad lit.
    const std::array<int, 8> band { 0, -1, -2, -1, -1, -1, -1, -1 };
    std::array<uint8_t, 8> lit {};
    lit[2] = 1u << 7;
    const auto fills = sheetFills (sheet, band, 3, lit);
    ASSERT_EQ (fills.size (), 1u);
    EXPECT_EQ (fills[0].name, "CRASH IN");
    EXPECT_EQ (starts (fills[0].notes[0]), (std::vector<double> { 0.0, 1.0, 2.0 }));
    ASSERT_EQ (fills[0].notes[2].size (), 1u);
    EXPECT_EQ (fills[0].notes[2][0].pitch, 7);
    EXPECT_EQ (fills[0].notes[2][0].start, 3.0);
    EXPECT_TRUE (sheetFills (sheet, band, 0, lit).empty ());

    // The crash pad dark and no cymbal strip: the crash lane goes nowhere.
    lit[2] = 1u;
    const auto dark = sheetFills (sheet, band, 3, lit);
    // The fill itself survives because its kick lane still has strip 0.
    ASSERT_EQ (dark.size (), 1u);
    EXPECT_TRUE (dark[0].notes[2].empty ());
}

TEST (Fills, EveryGenreSheetHasFillsForAFullKit)
{
    // One KIT strip with all eight pads lit; strips marked -1 match no lane.
    const std::array<int, 8> band { -2, -1, -1, -1, -1, -1, -1, -1 };
    std::array<uint8_t, 8> lit {};
    lit[0] = 0xff;
    int sheets = 0;
    for (const auto& doc : kEmbeddedDocs)
    {
        const std::string_view name (doc.path);
        if (name.rfind ("genres/", 0) != 0)
            continue;
        ++sheets;
        const auto fills = sheetFills (std::string_view (doc.text, doc.length), band, 6, lit);
        EXPECT_FALSE (fills.empty ()) << name;
        for (const auto& fill : fills)
            EXPECT_FALSE (fill.notes[0].empty ()) << name << " " << fill.name;
    }
    // Without this count the loop would pass even if it met no genre sheet. It must change along
    // with the number of sheets under genres/.
    EXPECT_EQ (sheets, 15);
}

TEST (Fills, ReadersTakeAnyText)
{
    // The fixed seed and plain remainders, with no library distribution, give the same texts on
    // each run, so a failure can be repeated.
    std::mt19937 random (41);
    const std::vector<std::string> pieces = { "x", "X", "g", ".", "-", "|", "0", "7", "12", ":", "maj", "+", "@",
        ",", " ", "\t", "\r", "\n", "\xe2\x80\x94", "\xc3\xa9", "\xe2\x86\x92", "kick", "the", "a" };
    for (int i = 0; i < 2000; ++i)
    {
        // Half of the texts are whole characters, half raw bytes too.
        const bool raw = i % 2 == 1;
        std::string text;
        const auto length = random () % 40;
        for (size_t k = 0; k < length; ++k)
            text += raw && random () % 4 == 0 ? std::string (1, (char)(random () % 256))
                                              : pieces[random () % pieces.size ()];
        const auto title = shortTitle (text);
        // Raw bytes may already be invalid UTF-8 on the way in, so validity is asked only of texts
        // built from whole characters.
        if (!raw)
        {
            EXPECT_TRUE (validUtf8 (title)) << text;
        }
        EXPECT_LE (title.size (), kMaxFillTitle);
        // Covers drum numbers, pitched ones and numbers outside both ranges; the root runs from -1
        // to 11.
        for (const int instrument : { -1, 0, 7, 11, 13, 17, 40 })
            for (const auto& n : oneBarNotes (text, instrument, (int)(random () % 13) - 1))
            {
                EXPECT_GE (n.start, 0.0);
                EXPECT_LE (n.start + n.length, 4.0 + 1e-9);
            }
        // The result is ignored: this only has to return, also for an empty text, where substr (0,
        // 5) is still valid.
        kitLanesToNotes ({ { text.substr (0, 5), text } });
    }
}
