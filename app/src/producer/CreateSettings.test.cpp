/*
 * Checks CreateSettings as a plain value: its defaults, the menu answers, the header and row
 * counts, the song request, copying and the default check. The field-by-field helpers in the
 * anonymous namespace do the comparing, and fullRow supplies a row whose old contents must be
 * cleared or carried over. The two table-driven tests build a new object for each case, so no case
 * depends on the one before it.
 */
#include "CreateSettings.h"

#include <gtest/gtest.h>

#include <functional>

using kobu::ui::CreateSettings;

namespace
{
using Row = CreateSettings::Row;

// Uses EXPECT, not ASSERT, so one run reports each field that differs. A field added to Row needs
// its own line here, or the tests that rely on this helper will not notice it.
void expectSameRow (const Row& a, const Row& b)
{
    EXPECT_EQ (a.on, b.on);
    EXPECT_EQ (a.mode, b.mode);
    EXPECT_EQ (a.shelf, b.shelf);
    EXPECT_EQ (a.instrument, b.instrument);
    EXPECT_EQ (a.ownInstrument, b.ownInstrument);
    EXPECT_EQ (a.anyInstrument, b.anyInstrument);
    EXPECT_EQ (a.kit, b.kit);
    EXPECT_EQ (a.preset, b.preset);
}

void expectSame (const CreateSettings& a, const CreateSettings& b)
{
    for (int i = 0; i < CreateSettings::kRows; ++i)
        expectSameRow (a.rows[(size_t) i], b.rows[(size_t) i]);
    EXPECT_EQ (a.keepBpm, b.keepBpm);
    EXPECT_EQ (a.keepKey, b.keepKey);
    EXPECT_EQ (a.song, b.song);
    EXPECT_EQ (a.songLit, b.songLit);
    EXPECT_EQ (a.songEnergy, b.songEnergy);
    EXPECT_EQ (a.fillCount, b.fillCount);
    EXPECT_EQ (a.stripInstrument, b.stripInstrument);
    EXPECT_EQ (a.stripEngine, b.stripEngine);
    EXPECT_EQ (a.stripInSlice, b.stripInSlice);
    EXPECT_EQ (a.stripPreset, b.stripPreset);
    EXPECT_EQ (a.stripPadMask, b.stripPadMask);
}

// A row with every field away from its default.
Row fullRow()
{
    // The row holds a kit, a preset and anyInstrument at once, which applyMenuAnswer never leaves
    // behind. Whichever answer is applied, a field it forgets to clear therefore shows up as a
    // leftover.
    Row r;
    r.on = false;
    r.mode = 2;
    r.shelf = 5;
    r.instrument = 13;
    r.ownInstrument = "rhodes";
    r.anyInstrument = true;
    r.kit = true;
    r.preset = "Glass Pad";
    return r;
}
} // namespace

TEST (CreateSettings, Defaults)
{
    const CreateSettings s;
    // The braces fill Row by position, in declaration order: on, mode, shelf, instrument,
    // ownInstrument, anyInstrument, kit, preset. Reordering the members changes what these values
    // mean, here and in the menu cases.
    for (const auto& r : s.rows)
        expectSameRow (r, Row { true, 0, -1, -1, {}, false, false, {} });
    EXPECT_FALSE (s.keepBpm);
    EXPECT_FALSE (s.keepKey);
    EXPECT_TRUE (s.song);
    for (int t = 0; t < 6; ++t)
    {
        EXPECT_TRUE (s.songLit[(size_t) t]);
        EXPECT_EQ (s.songEnergy[(size_t) t], 0);
    }
    EXPECT_EQ (s.fillCount, 3);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (s.stripInstrument[(size_t) i], -1);
        EXPECT_EQ (s.stripEngine[(size_t) i], 0);
        EXPECT_FALSE (s.stripInSlice[(size_t) i]);
        EXPECT_TRUE (s.stripPreset[(size_t) i].empty());
        EXPECT_EQ (s.stripPadMask[(size_t) i], 0);
    }
}

TEST (CreateSettings, MenuAnswersWriteExactlyTheirFields)
{
    struct Case
    {
        const char* what;
        int family, instrument;
        std::string word;
        Row expected; // on and mode kept from fullRow
    };
    // Expected rows start with false, 2 because fullRow sets on and mode so and the call must not
    // touch them. The special answers come with family 3 yet expect shelf -1, and the "x" given
    // with RANDOM and DRUM KIT must land in neither ownInstrument nor preset.
    const Case cases[] = {
        { "RANDOM", 3, CreateSettings::kMenuRandom, "x", { false, 2, -1, -1, {}, true, false, {} } },
        { "DRUM KIT", 3, CreateSettings::kMenuDrumKit, "x", { false, 2, -1, -1, {}, false, true, {} } },
        { "SYNTH PRESET", 3, CreateSettings::kMenuSynthPreset, "Acid Bass", { false, 2, -1, -1, {}, false, false, "Acid Bass" } },
        { "a shelf", 4, -1, "", { false, 2, 4, -1, {}, false, false, {} } },
        { "AUTO", -1, -1, "", { false, 2, -1, -1, {}, false, false, {} } },
        { "an instrument with an own word", 4, 11, "reese", { false, 2, 4, 11, "reese", false, false, {} } },
        { "an instrument", 6, 14, "", { false, 2, 6, 14, {}, false, false, {} } },
    };
    for (const auto& c : cases)
    {
        // The checks fail inside expectSameRow, at the same lines for every case, so the trace is
        // what names the case.
        SCOPED_TRACE (c.what);
        Row r = fullRow();
        r.applyMenuAnswer (c.family, c.instrument, c.word);
        expectSameRow (r, c.expected);
    }
}

TEST (CreateSettings, HeaderCountsRowsOnAndTheirModes)
{
    CreateSettings s;
    EXPECT_EQ (s.headerText(), "8 on \xc2\xb7 8 AI");
    // Turning off rows 0 and 1 leaves 6 of 8 on; rows 2 and 3 then leave mode 0, so 4 of those 6
    // remain AI.
    s.rows[0].on = false;
    s.rows[1].on = false;
    s.rows[2].mode = 1;
    s.rows[3].mode = 2;
    s.rows[1].mode = 1; // off rows count for no mode
    EXPECT_EQ (s.headerText(), "6 on \xc2\xb7 4 AI \xc2\xb7 1 MIDI \xc2\xb7 1 RND");
    EXPECT_EQ (s.rowsOn(), 6);
    EXPECT_EQ (s.rowsOnWith (0), 4);
    EXPECT_EQ (s.rowsOnWith (1), 1) << "the MIDI row that is off does not count";
    EXPECT_EQ (s.rowsOnWith (2), 1);
    // Modes that no row holds, above or below the known ones, count as 0.
    EXPECT_EQ (s.rowsOnWith (3), 0);
    EXPECT_EQ (s.rowsOnWith (-1), 0);
    for (auto& r : s.rows)
        r.on = false;
    // With no row on, the mode parts disappear together with their separators.
    EXPECT_EQ (s.headerText(), "0 on");
    EXPECT_EQ (s.rowsOn(), 0);
    EXPECT_EQ (s.rowsOnWith (0), 0);
}

TEST (CreateSettings, SongAskFollowsSongOrLoop)
{
    CreateSettings s;
    s.songLit = { true, false, true, true, false, true };
    s.songEnergy = { 0, 2, 0, 5, 0, 1 };
    const auto song = s.songAsk();
    EXPECT_EQ (song.lit, s.songLit);
    EXPECT_EQ (song.energy, s.songEnergy);
    // Only the flag changes; songLit and songEnergy keep their mixed values. The empty result
    // below thus comes from songAsk ignoring them, not from their being empty.
    s.song = false;
    const auto loop = s.songAsk();
    for (int t = 0; t < 6; ++t)
    {
        EXPECT_FALSE (loop.lit[(size_t) t]);
        EXPECT_EQ (loop.energy[(size_t) t], 0);
    }
}

TEST (CreateSettings, CopiesKeepEveryField)
{
    CreateSettings s;
    for (auto& r : s.rows)
        r = fullRow();
    s.keepBpm = s.keepKey = true;
    s.song = false;
    s.songLit = { false, true, false, true, false, true };
    s.songEnergy = { 1, 2, 3, 4, 5, 1 };
    s.fillCount = 6;
    for (int i = 0; i < 8; ++i)
    {
        s.stripInstrument[(size_t) i] = i;
        s.stripEngine[(size_t) i] = i % 3;
        s.stripInSlice[(size_t) i] = true;
        s.stripPreset[(size_t) i] = "preset " + std::to_string (i);
        // Gives each strip its own bit, from 1 for strip 0 to 128 for strip 7, which still fits in
        // uint8_t.
        s.stripPadMask[(size_t) i] = (uint8_t) (1 << i);
    }
    const CreateSettings copy = s;
    expectSame (copy, s);
    // s is an lvalue here, so it is copied and still holds its values for the comparison.
    CreateSettings moved = CreateSettings (s);
    expectSame (moved, s);
}

TEST (CreateSettings, IsDefaultLooksAtThePanelPartOnly)
{
    // The baseline comes first: the false cases below only mean something if an untouched object
    // counts as default.
    EXPECT_TRUE (CreateSettings().isDefault());
    struct Case
    {
        const char* what;
        // std::function lets lambdas of different types share one array.
        std::function<void (CreateSettings&)> change;
        bool stillDefault;
    };
    // Each case expected to be false changes a single field, so it fails if isDefault stops
    // looking at that field. The cases expected to stay true cover a row's own word and strip
    // facts, which must not affect the answer.
    const Case cases[] = {
        { "a row's own word", [] (CreateSettings& s) { s.rows[3].ownInstrument = "reese"; }, true },
        { "a strip's pad mask", [] (CreateSettings& s) { s.stripPadMask[2] = 0x0f; }, true },
        { "a strip's preset name", [] (CreateSettings& s) { s.stripPreset[5] = "Acid Bass"; }, true },
        { "the strip facts", [] (CreateSettings& s) { s.stripInstrument[0] = 4, s.stripEngine[1] = 2, s.stripInSlice[7] = true; }, true },
        { "KEEP BPM", [] (CreateSettings& s) { s.keepBpm = true; }, false },
        { "KEEP KEY", [] (CreateSettings& s) { s.keepKey = true; }, false },
        { "LOOP", [] (CreateSettings& s) { s.song = false; }, false },
        { "one section type off", [] (CreateSettings& s) { s.songLit[5] = false; }, false },
        { "one pinned energy", [] (CreateSettings& s) { s.songEnergy[2] = 4; }, false },
        { "four fills", [] (CreateSettings& s) { s.fillCount = 4; }, false },
        { "one row off", [] (CreateSettings& s) { s.rows[7].on = false; }, false },
        { "one MIDI row", [] (CreateSettings& s) { s.rows[0].mode = 1; }, false },
        { "one RND row", [] (CreateSettings& s) { s.rows[0].mode = 2; }, false },
        { "a pinned shelf", [] (CreateSettings& s) { s.rows[1].shelf = 4; }, false },
        { "a pinned instrument", [] (CreateSettings& s) { s.rows[1].instrument = 11; }, false },
        { "a kit", [] (CreateSettings& s) { s.rows[6].kit = true; }, false },
        { "a synth preset", [] (CreateSettings& s) { s.rows[6].preset = "Glass Pad"; }, false },
        { "RANDOM", [] (CreateSettings& s) { s.rows[4].anyInstrument = true; }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built anew for each case; a shared object would keep earlier changes and make later
        // cases false for the wrong reason.
        CreateSettings s;
        c.change (s);
        EXPECT_EQ (s.isDefault(), c.stillDefault);
    }
}
