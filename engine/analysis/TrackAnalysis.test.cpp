/*
 * Pins down the JSON form of a track analysis: the exact text written, what is refused, and what
 * each unusable value reads as. Many inputs are made by cutting or replacing pieces of one default
 * text, which the first test also compares with the writer's output. A filled-in record serves the
 * round trip, the chroma fallback and the fuzzing, and one comparison helper checks records field
 * by field. The later tests feed the parser broken keys, numbers out of range, truncated text and
 * random edits.
 */
#include "kobu/analysis/TrackAnalysis.h"

#include "FuzzText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace kobu;

// There is no "key" member, because the default tonic lies outside 0 to 11 and the writer skips
// it. Other tests search this text for exact fragments, so spacing and member order matter to them
// as well.
constexpr const char* kDefaultText
    = "{\"kind\":\"kobu-track\",\"v\":2,\"seconds\":0,\"sampleRate\":0,\"bpm\":0,\"bpmFitted\":0,"
      "\"bpmSnapped\":false,"
      "\"firstDownbeatSec\":0,\"musicStartSec\":0,\"firstBar\":0,\"phraseBar\":0,\"tempoConfidence\":0,"
      "\"octaveMargin\":0,\"downbeatConfidence\":0,\"bars\":[],\"parts\":[],\"cues\":[]}";

/** The default text with `tail` in place of its closing lists. */
std::string withLists (const std::string& lists)
{
    // `lists` must bring its own leading comma, as in ",\"bars\":[]". An empty string leaves a
    // record with none of the three lists.
    std::string text = kDefaultText;
    // Erases from the comma to the end, closing brace included, which is why the return adds one
    // back.
    text.erase (text.find (",\"bars\""));
    return text + lists + "}";
}

// The indexes are pitch classes counted from C, and the weights add up to 1.
std::array<float, 12> minorTriadChroma ()
{
    std::array<float, 12> c {};
    c[9] = 0.4f; // A
    c[0] = 0.3f; // C
    c[4] = 0.3f; // E
    return c;
}

// The header values all differ from the zeros and false of the default text, so a field dropped by
// the writer or the parser shows up in the comparison. Negative values are included on purpose to
// cover the sign.
TrackAnalysis fullRecord ()
{
    TrackAnalysis a;
    a.seconds = 187.25;
    a.sampleRate = 44100.0;
    a.bpm = 124.0;
    a.bpmFitted = 123.987654;
    a.bpmSnapped = true;
    a.firstDownbeatSec = 0.4123456;
    a.musicStartSec = 0.25;
    a.firstBar = -1;
    a.phraseBar = 3;
    a.tempoConfidence = 0.5;
    a.octaveMargin = -0.125;
    a.downbeatConfidence = 0.75;
    for (int i = 0; i < 3; ++i)
    {
        TrackAnalysis::Bar b;
        // `barTime` works from the tempo and first downbeat, so those have to be set before this
        // loop. The bars are numbered -1, 0 and 1.
        b.startSec = a.barTime (a.firstBar + i);
        // The low level and low onsets change from bar to bar (-12.5, -13.5, -14.5), so rows read
        // in the wrong order do not compare equal.
        b.lowDb = -12.5f - static_cast<float> (i);
        b.midDb = -20.25f;
        b.highDb = -120.0f;
        b.loudness = -9.875f;
        b.onsets = 14.0f;
        b.lowOnsets = 4.0f + static_cast<float> (i);
        b.highOnsets = 8.5f;
        b.chroma = minorTriadChroma ();
        a.bars.push_back (b);
    }
    // The two parts cover the three bars: -1 and 0, then the short one at bar 1.
    a.parts.push_back ({ -1, 2, 0, 1.0f, false });
    a.parts.push_back ({ 1, 1, 1, 0.625f, true });
    a.cues.push_back ({ -1, a.barTime (-1), 2, 0, -1, 1.0f });
    a.cues.push_back ({ 1, a.barTime (1), 1, 1, 0, 0.5f });
    a.key = { 9, true, 0.3125f };
    return a;
}

// Whole numbers and flags must match exactly. The others may differ by a millionth, because the
// text carries six decimals and rounding can move a value by half of the last one.
void expectEqualToTheMillionth (const TrackAnalysis& a, const TrackAnalysis& b)
{
    constexpr double e = 1e-6;
    EXPECT_EQ (a.v, b.v);
    EXPECT_NEAR (a.seconds, b.seconds, e);
    EXPECT_NEAR (a.sampleRate, b.sampleRate, e);
    EXPECT_NEAR (a.bpm, b.bpm, e);
    EXPECT_NEAR (a.bpmFitted, b.bpmFitted, e);
    EXPECT_EQ (a.bpmSnapped, b.bpmSnapped);
    EXPECT_NEAR (a.firstDownbeatSec, b.firstDownbeatSec, e);
    EXPECT_NEAR (a.musicStartSec, b.musicStartSec, e);
    EXPECT_EQ (a.firstBar, b.firstBar);
    EXPECT_EQ (a.phraseBar, b.phraseBar);
    EXPECT_NEAR (a.tempoConfidence, b.tempoConfidence, e);
    EXPECT_NEAR (a.octaveMargin, b.octaveMargin, e);
    EXPECT_NEAR (a.downbeatConfidence, b.downbeatConfidence, e);
    EXPECT_EQ (a.key.tonic, b.key.tonic);
    EXPECT_EQ (a.key.minor, b.key.minor);
    EXPECT_NEAR (a.key.confidence, b.key.confidence, e);
    // A size mismatch has to stop here, before the loop indexes past the shorter list. ASSERT
    // leaves only this helper, so the calling test still runs on.
    ASSERT_EQ (a.bars.size (), b.bars.size ());
    for (std::size_t i = 0; i < a.bars.size (); ++i)
    {
        const auto &x = a.bars[i], &y = b.bars[i];
        EXPECT_NEAR (x.startSec, y.startSec, e);
        EXPECT_NEAR (x.lowDb, y.lowDb, e);
        EXPECT_NEAR (x.midDb, y.midDb, e);
        EXPECT_NEAR (x.highDb, y.highDb, e);
        EXPECT_NEAR (x.loudness, y.loudness, e);
        EXPECT_NEAR (x.onsets, y.onsets, e);
        EXPECT_NEAR (x.lowOnsets, y.lowOnsets, e);
        EXPECT_NEAR (x.highOnsets, y.highOnsets, e);
        for (std::size_t p = 0; p < 12; ++p)
            EXPECT_NEAR (x.chroma[p], y.chroma[p], e);
    }
    ASSERT_EQ (a.parts.size (), b.parts.size ());
    for (std::size_t i = 0; i < a.parts.size (); ++i)
    {
        EXPECT_EQ (a.parts[i].startBar, b.parts[i].startBar);
        EXPECT_EQ (a.parts[i].bars, b.parts[i].bars);
        EXPECT_EQ (a.parts[i].label, b.parts[i].label);
        EXPECT_NEAR (a.parts[i].strength, b.parts[i].strength, e);
        EXPECT_EQ (a.parts[i].isShort, b.parts[i].isShort);
    }
    ASSERT_EQ (a.cues.size (), b.cues.size ());
    for (std::size_t i = 0; i < a.cues.size (); ++i)
    {
        EXPECT_EQ (a.cues[i].bar, b.cues[i].bar);
        EXPECT_NEAR (a.cues[i].timeSec, b.cues[i].timeSec, e);
        EXPECT_EQ (a.cues[i].bars, b.cues[i].bars);
        EXPECT_EQ (a.cues[i].label, b.cues[i].label);
        EXPECT_EQ (a.cues[i].repeatOf, b.cues[i].repeatOf);
        EXPECT_NEAR (a.cues[i].strength, b.cues[i].strength, e);
    }
}

TEST (TrackAnalysisJson, TheDefaultRecordIsWrittenExactlyAndReadsBack)
{
    const TrackAnalysis none;
    EXPECT_EQ (trackAnalysisJson (none), kDefaultText);
    const auto back = parseTrackAnalysis (kDefaultText);
    ASSERT_TRUE (back);
    expectEqualToTheMillionth (*back, none);
    EXPECT_EQ (back->key.tonic, -1) << "the key of no bars is no key";
}

// Checks a few fragments of the text directly, since a round trip alone would not notice the
// writer and parser agreeing on a wrong form.
TEST (TrackAnalysisJson, AFullRecordReadsBackEqualToTheMillionth)
{
    const auto a = fullRecord ();
    const auto text = trackAnalysisJson (a);
    EXPECT_EQ (text.find_first_of (" \n\r\t"), std::string::npos) << "one line, no white space";
    EXPECT_NE (text.find ("\"firstBar\":-1,"), std::string::npos);
    EXPECT_NE (text.find ("\"key\":[9,1,0.3125]"), std::string::npos);
    EXPECT_NE (text.find ("[1,1,1,0.625,1]"), std::string::npos) << "isShort as the number 1";
    const auto back = parseTrackAnalysis (text);
    ASSERT_TRUE (back);
    expectEqualToTheMillionth (*back, a);
    // Rounding happens once: 0.4123456 is written as 0.412346, reads back as that and is written
    // the same again.
    EXPECT_EQ (trackAnalysisJson (*back), text);
}

TEST (TrackAnalysisJson, NumbersCarrySixDecimalsAndNonFiniteIsNull)
{
    // The second case rounds to zero and must lose its minus sign too; whole numbers and short
    // fractions carry no trailing zeros.
    const struct
    {
        double value;
        const char* written;
    } cases[] = {
        { 1.23456789, "1.234568" },
        { -0.0000004, "0" },
        { 2.5, "2.5" },
        { 3.0, "3" },
        { -7.25, "-7.25" },
        { std::nan (""), "null" },
        { std::numeric_limits<double>::infinity (), "null" },
        { -std::numeric_limits<double>::infinity (), "null" },
    };
    for (const auto& c : cases)
    {
        TrackAnalysis a;
        a.firstDownbeatSec = c.value;
        const auto text = trackAnalysisJson (a);
        // The comma after the number makes the match cover all of it, so "2.5" would not pass for
        // "2.500000".
        EXPECT_NE (text.find (std::string ("\"firstDownbeatSec\":") + c.written + ","), std::string::npos)
            << c.written << " in " << text;
        const auto back = parseTrackAnalysis (text);
        ASSERT_TRUE (back) << text;
        if (std::isfinite (c.value))
            EXPECT_NEAR (back->firstDownbeatSec, c.value, 1e-6);
        else
            EXPECT_EQ (back->firstDownbeatSec, 0.0) << "null reads as 0";
    }

    TrackAnalysis a;
    a.firstBar = -2;
    a.bpmSnapped = true;
    const auto back = parseTrackAnalysis (trackAnalysisJson (a));
    ASSERT_TRUE (back);
    EXPECT_EQ (back->firstBar, -2);
    EXPECT_TRUE (back->bpmSnapped);
}

// At 120 bpm a bar of four beats lasts 240 / 120 = 2 seconds. Bar 3 is then at 0.5 + 3 * 2 = 6.5,
// and bar -1 at 0.5 - 2 = -1.5, before the start of the audio.
TEST (TrackAnalysisJson, BarTimesFollowTheGrid)
{
    TrackAnalysis a;
    EXPECT_EQ (a.barSeconds (), 0.0);
    EXPECT_EQ (a.barTime (5), 0.0) << "no tempo: every bar at the first downbeat";
    a.bpm = 120.0;
    a.firstDownbeatSec = 0.5;
    EXPECT_DOUBLE_EQ (a.barSeconds (), 2.0);
    EXPECT_DOUBLE_EQ (a.barTime (3), 6.5);
    EXPECT_DOUBLE_EQ (a.barTime (-1), -1.5);
}

TEST (ParseTrackAnalysis, RefusesWhatIsNotAVersionTwoTrackOrHasAMalformedRow)
{
    // The first eight entries count up from 0, so each scalar's value equals its position in the
    // row; the rest is chroma.
    const std::string bar20 = "[0,1,2,3,4,5,6,7,0,0,0,0,0,0,0,0,0,0,0,0]";
    const std::string bar19 = "[0,1,2,3,4,5,6,7,0,0,0,0,0,0,0,0,0,0,0]";
    std::string v1 = kDefaultText, groove = kDefaultText;
    // The counts 5 and 10 are the lengths of the fragments replaced, so the text around them stays
    // valid JSON.
    v1.replace (v1.find ("\"v\":2"), 5, "\"v\":1");
    groove.replace (groove.find ("kobu-track"), 10, "kobu-groove");
    // Covers the wrong version and kind, text that is no record, rows one entry short or long, a
    // row that is a bare number, and lists given as objects. The case with a good row before a
    // short one shows that checking does not end at the first row.
    const std::string refused[] = {
        v1,
        groove,
        "",
        "[]",
        "{\"kind\":\"kobu-track\"}",
        withLists (",\"bars\":[" + bar19 + "],\"parts\":[],\"cues\":[]"),
        withLists (",\"bars\":[" + bar20 + "," + bar19 + "],\"parts\":[],\"cues\":[]"),
        withLists (",\"bars\":[],\"parts\":[[0,1,0,1,0,0]],\"cues\":[]"),
        withLists (",\"bars\":[],\"parts\":[],\"cues\":[[0,0,1,0,-1]]"),
        withLists (",\"bars\":[7],\"parts\":[],\"cues\":[]"),
        withLists (",\"bars\":{},\"parts\":[],\"cues\":[]"),
        withLists (",\"bars\":[],\"parts\":{\"a\":1},\"cues\":[]"),
        withLists (",\"bars\":[],\"parts\":[],\"cues\":{}"),
    };
    for (const auto& text : refused)
        EXPECT_FALSE (parseTrackAnalysis (text)) << text;

    // A list of another type, or a missing one, is merely empty. The second text leaves out the
    // cues, and the last leaves out all three lists.
    for (const char* lists :
        { ",\"bars\":\"x\",\"parts\":null,\"cues\":3", ",\"bars\":null,\"parts\":true", "" })
    {
        const auto read = parseTrackAnalysis (withLists (lists));
        ASSERT_TRUE (read) << lists;
        EXPECT_TRUE (read->bars.empty () && read->parts.empty () && read->cues.empty ()) << lists;
    }
    // The same 20-entry row is accepted on its own, so the refusals above come from the rows and
    // shapes and not from how the text was put together.
    const auto ok = parseTrackAnalysis (withLists (",\"bars\":[" + bar20 + "],\"parts\":[],\"cues\":[]"));
    ASSERT_TRUE (ok);
    ASSERT_EQ (ok->bars.size (), 1u);
    EXPECT_EQ (ok->bars[0].highOnsets, 7.0f);
}

TEST (ParseTrackAnalysis, AnUnusableKeyFallsBackToTheBarsChroma)
{
    // One A-minor bar: its chroma decides the key whenever the text's key cannot be used.
    std::string bar = "[0,0,0,0,0,0,0,0";
    // `to_string` writes six decimals, enough for 0.4 and 0.3 to read back as the same floats.
    for (const float x : minorTriadChroma ())
        bar += "," + std::to_string (x);
    bar += "]";
    // This bar shares its chroma with the one in the text but not its levels or start time.
    const TrackKey fromBars = keyFromBars ({ fullRecord ().bars.front () });
    // None of the broken keys below holds a tonic of 9, so finding 9 there proves that the bars
    // were used.
    ASSERT_EQ (fromBars.tonic, 9);
    ASSERT_TRUE (fromBars.minor);

    // In turn: tonic above and below the range, too few and too many entries, not an array, a
    // tonic too large for 32 bits, and a null tonic.
    for (const char* key :
        { "[12,0,0.5]", "[-1,0,0]", "[3,1]", "[3,1,0.5,0]", "\"C\"", "[1e300,0,0.5]", "[null,0,1]" })
    {
        const auto read = parseTrackAnalysis (
            withLists (std::string (",\"key\":") + key + ",\"bars\":[" + bar + "],\"parts\":[],\"cues\":[]"));
        ASSERT_TRUE (read) << key;
        EXPECT_EQ (read->key.tonic, fromBars.tonic) << key;
        EXPECT_EQ (read->key.minor, fromBars.minor) << key;
        EXPECT_FLOAT_EQ (read->key.confidence, fromBars.confidence) << key;
    }
    // Here the tonic is usable and the confidence is not, so the key stands with a confidence of 0
    // and the A minor bar is ignored.
    const auto given = parseTrackAnalysis (withLists (",\"key\":[3,0,\"x\"],\"bars\":[" + bar + "]"));
    ASSERT_TRUE (given);
    EXPECT_EQ (given->key.tonic, 3) << "a usable key is taken as written";
    EXPECT_FALSE (given->key.minor);
    EXPECT_EQ (given->key.confidence, 0.0f);
}

TEST (ParseTrackAnalysis, NumbersThatDoNotConvertReadAsTheirDefaults)
{
    // The same 1e300 meets three rules: it fits a double and is kept, is clamped in a float, and
    // falls back in a 32-bit field. 4e9 and -3e9 are finite but lie outside 32 bits, and 1e999 is
    // too large even for a double.
    const auto read = parseTrackAnalysis (
        withLists (",\"bars\":[[1e300,1e300,-1e300,\"x\",null,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]]"
                   ",\"parts\":[[1e300,-3e9,2.5,\"s\",1e300]],\"cues\":[[4e9,1e999,-2.5,1.5,1e300,true]]"));
    ASSERT_TRUE (read);
    ASSERT_EQ (read->bars.size (), 1u);
    EXPECT_EQ (read->bars[0].startSec, 1e300);
    EXPECT_EQ (read->bars[0].lowDb, std::numeric_limits<float>::max ()) << "held inside the float range";
    EXPECT_EQ (read->bars[0].midDb, -std::numeric_limits<float>::max ());
    EXPECT_EQ (read->bars[0].highDb, 0.0f);
    const auto& p = read->parts.at (0);
    EXPECT_EQ (p.startBar, 0);
    EXPECT_EQ (p.bars, 0);
    EXPECT_EQ (p.label, 3) << "2.5 rounds half away from zero";
    EXPECT_EQ (p.strength, 0.0f);
    EXPECT_FALSE (p.isShort);
    const auto& c = read->cues.at (0);
    EXPECT_EQ (c.bar, 0);
    EXPECT_EQ (c.timeSec, 0.0) << "a number that overflowed reads as 0";
    EXPECT_EQ (c.bars, -3);
    EXPECT_EQ (c.label, 2);
    // -1 is the fallback for this field alone; the other whole numbers fall back to 0.
    EXPECT_EQ (c.repeatOf, -1);
    EXPECT_EQ (c.strength, 0.0f);

    std::string text = kDefaultText;
    // Each count is the length of the fragment searched for, so the comma after it survives.
    text.replace (text.find ("\"firstBar\":0"), 12, "\"firstBar\":1e300");
    text.replace (text.find ("\"phraseBar\":0"), 13, "\"phraseBar\":-2.5");
    text.replace (text.find ("\"bpmSnapped\":false"), 18, "\"bpmSnapped\":1");
    const auto header = parseTrackAnalysis (text);
    ASSERT_TRUE (header);
    EXPECT_EQ (header->firstBar, 0);
    EXPECT_EQ (header->phraseBar, -3);
    EXPECT_FALSE (header->bpmSnapped) << "only a JSON boolean is true";
}

TEST (ParseTrackAnalysis, SurvivesRandomAndTruncatedText)
{
    const std::string valid = trackAnalysisJson (fullRecord ());
    // No proper prefix has the closing brace of the record, so every length from 0 up must be
    // refused.
    for (std::size_t n = 0; n < valid.size (); ++n)
        EXPECT_FALSE (parseTrackAnalysis (std::string_view (valid).substr (0, n))) << n;

    int readable = 0;
    // The alphabet holds JSON punctuation, digits and the letters of true, false, null and the
    // record's kind, so edits can land on other meaningful text and not just on noise.
    test::forEachFuzzedText (
        valid, "{}[]\",:0123456789.-+eE truefalsnul\\kobu-track", 20261227,
        [&] (const std::string& text)
        {
            const auto read = parseTrackAnalysis (text);
            if (!read)
                return;
            // Counts the texts that parse, because the checks below run only for those; without
            // the final test they could all be skipped unnoticed.
            ++readable;
            EXPECT_EQ (read->v, 2);
            // Holds for both sources of the key: a written one is range-checked, and -1 is what
            // bars without a key give.
            EXPECT_TRUE (read->key.tonic >= -1 && read->key.tonic <= 11);
            for (const auto& b : read->bars)
                EXPECT_TRUE (std::isfinite (b.startSec) && std::isfinite (b.lowDb));
        },
        3000, 1);
    EXPECT_GT (readable, 0) << "some edits leave a readable record";
}
} // namespace
