/*
 * Checks how a sample's harmony map is built from hand-made notes. Small helpers produce the
 * notes, the ear result, the reading of the file name and the identity, and buildSampleMap turns
 * these and a length in seconds into tempo, key, bars and chords. Expected values follow from
 * pitch classes and from beats of half a second at 120 bpm, so a change to a helper shifts the
 * results of several tests. The tempo arithmetic is tested alone first, and the last test sends
 * built maps through writeSampleMap and readSampleMap.
 */
#include "kobu/listening/HarmonyMap.h"

#include "kobu/library/SampleMapFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using namespace kobu::harmony;

// Bars are counted in four beats: seconds * bpm / 60 / 4. The length check and the wholeness check
// are separate results, and the table has rows where they differ.
TEST (TempoBlock, BarsBeatsAndWholenessFromTheLengthAndTheTempo)
{
    struct Case
    {
        const char* what;
        double seconds;
        int nameBpm;
        TagTempo tag;
        bool oneShot;
        double bpm;
        const char* from;
        int bars;
        bool lengthOk;
        // Three states: true, false, and no value when there are no bars to judge. A plain bool
        // would make a one-shot look like a badly cut loop.
        std::optional<bool> whole;
    };
    // 7.9 s at 120 bpm is 15.8 beats or 3.95 bars, near enough to count as 4. 10 s is exactly 5
    // bars, so the length is fine, yet 5 does not pass as whole. 9 s is 4.5 bars, which is
    // reported as 4 with the length not ok.
    const Case cases[] {
        { "4 bars a little short", 7.9, 120, {}, false, 120.0, "filename", 4, true, true },
        { "5 bars", 10.0, 120, {}, false, 120.0, "filename", 5, true, false },
        { "four and a half bars", 9.0, 120, {}, false, 120.0, "filename", 4, false, false },
        { "a one-shot keeps 0 bars", 2.0, 120, {}, true, 120.0, "filename", 0, false, std::nullopt },
        { "the tag row's tempo", 7.74, 0, { 124.0, "ai" }, false, 124.0, "tags:ai", 4, true, true },
        { "a tag tempo without a source", 7.74, 0, { 124.0, "" }, false, 124.0, "tags:?", 4, true, true },
        { "no tempo anywhere", 8.0, 0, {}, false, 0.0, "none", 0, false, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The source is passed only along with a name tempo. With 0 bpm it is empty, and the tag
        // row is then what can supply a tempo.
        const auto t = tempoBlock (c.seconds, c.nameBpm, c.nameBpm > 0 ? "filename" : "", c.tag, c.oneShot);
        EXPECT_EQ (t.bpm, c.bpm);
        EXPECT_EQ (t.from, c.from);
        EXPECT_EQ (t.bars, c.bars);
        EXPECT_EQ (t.beats, 4 * c.bars);
        EXPECT_EQ (t.lengthOk, c.lengthOk);
        EXPECT_EQ (t.whole, c.whole);
    }
    // Compared exactly, so barsExact has to equal the double written as 3.95; a value that is
    // merely close fails.
    EXPECT_EQ (tempoBlock (7.9, 120, "filename", {}, false).barsExact, 3.95);
    EXPECT_EQ (tempoBlock (7.9, 120, "folder", { 90.0, "user" }, false).from, "folder") << "the name comes first";
}

EarNote note (double start, double length, int pitch, double velocity = 0.8)
{
    // Positional initialisation: the order must match the fields of EarNote. The mark is kKept,
    // and tests that need slides change it afterwards.
    return { start, length, pitch, velocity, EarNote::kKept };
}

// Root-position triads, one per beat of 0.5 s (120 bpm).
std::vector<EarNote> chords (const std::vector<std::array<int, 3>>& perBeat)
{
    std::vector<EarNote> out;
    // Beat b starts at 0.5 * b and lasts 0.5, so neighbouring chords touch without a gap or an
    // overlap: the third triad sounds from 1.0 to 1.5 s.
    for (std::size_t b = 0; b < perBeat.size(); ++b)
        for (const int pitch : perBeat[b])
            out.push_back (note (0.5 * double (b), 0.5, pitch));
    return out;
}

// Both note counts are set to the number of notes, as if no slide had been removed. A test of the
// out-of-key shares overwrites them.
EarResult earOf (PitchMethod method, int voicing, std::vector<EarNote> notes)
{
    EarResult ear;
    ear.pitchMethod = int (method);
    ear.voicing = voicing;
    ear.notes = std::move (notes);
    // Counted from ear.notes, because the parameter has already been moved from and its size can
    // no longer be relied on.
    ear.notesCounted = ear.notesBeforeSlides = int (ear.notes.size());
    return ear;
}

NameReading named (int bpm, const char* root, const char* mode)
{
    NameReading r;
    r.bpm = bpm;
    r.bpmFrom = bpm > 0 ? "filename" : "";
    r.root = root;
    r.mode = mode;
    // Looks at the first character, so "no key" is passed as an empty string and root must not be
    // null.
    r.keyFrom = *root != 0 ? "filename" : "";
    return r;
}

// The kind matters to the result: "OneShot" turns bars off, while "Loop" allows them. The other
// fields are fixed values that a test can expect back in the map.
SampleIdentity identity (const char* kind = "Loop")
{
    return { "0123456789abcdef-v1", "loop.wav", "Packs/loop.wav", "chords", kind, 1234, 1700000000000, "2026-12-27T23:00:00" };
}

// True when x is a multiple of step. The tolerance is needed because steps such as 0.01 have no
// exact binary form. 0.74 passes; 0.737 rounds to 0.74, is off by 0.003 and fails.
bool roundedTo (double x, double step) { return std::abs (std::round (x / step) * step - x) < 1e-9; }

// The root comes first in each triad, and tests take it as the first pitch modulo 12: 48 gives 0,
// 45 gives 9, 51 gives 3 and 43 gives 7. Keep that order when adding a chord.
constexpr std::array<int, 3> kC { 48, 52, 55 }, kAm { 45, 48, 52 }, kEb { 51, 55, 58 }, kG { 43, 47, 50 };

TEST (SampleMapBars, TrackedBeatsMakeBarsWithNumeralsInTheFoundKey)
{
    // Eight beats of half a second fill the 4 s exactly: bar one is C C Am Am, bar two is Eb G C
    // C.
    const auto ear = earOf (PitchMethod::NoteModel, 2, chords ({ kC, kC, kAm, kAm, kEb, kG, kC, kC }));
    const auto map = buildSampleMap (ear, 4.0, named (120, "C", "major"), {}, identity());
    ASSERT_TRUE (map.key);
    ASSERT_EQ (map.key->tonic, 0);
    ASSERT_EQ (map.key->modeWord, "major");
    ASSERT_EQ (map.bars.size(), 2u);

    const auto& first = map.bars[0];
    ASSERT_EQ (first.beats.size(), 4u);
    const char* expected[] { "C", "C", "Am", "Am" };
    for (std::size_t b = 0; b < 4; ++b)
        EXPECT_EQ (first.beats[b].chord, expected[b]) << b;
    EXPECT_EQ (first.chord, "C") << "a tie goes to the chord that comes first";
    EXPECT_EQ (first.numeral, "I");
    EXPECT_EQ (first.beats[2].numeral, "vi");
    EXPECT_FALSE (first.implied);
    // A bar's p is the sum over the beats that carry its chord, divided by all four beats, then
    // rounded to two decimals. Beats of 0.8 and 0.6 would give 0.25 * 1.4 = 0.35; the two Am beats
    // add nothing.
    EXPECT_DOUBLE_EQ (first.p, std::floor (0.25 * (first.beats[0].p + first.beats[1].p) * 100.0 + 0.5) / 100.0);
    EXPECT_GT (first.p, 0.0);

    const auto& second = map.bars[1];
    // Chord names spell this root with a sharp, while the numeral counts from the tonic and uses a
    // flat. Both stand for pitch class 3.
    EXPECT_EQ (second.beats[0].chord, "D#");
    EXPECT_EQ (second.beats[0].numeral, "bIII") << "Eb in C major";
    // The bass is a pitch class (51 % 12 = 3), whereas notes keeps the full pitches.
    EXPECT_EQ (second.beats[0].bass, 3);
    EXPECT_EQ (second.beats[0].notes, (std::vector<int32_t> { 51, 55, 58 }));
    // C holds two of the four beats, Eb and G one each, so it wins although it comes last.
    EXPECT_EQ (second.chord, "C");

    for (const auto& bar : map.bars)
        for (const auto& beat : bar.beats)
        {
            EXPECT_TRUE (roundedTo (beat.p, 0.01)) << beat.p;
            ASSERT_TRUE (beat.rootP);
            EXPECT_TRUE (roundedTo (*beat.rootP, 0.01)) << *beat.rootP;
        }
    // The key's probabilities are kept to three decimals, those of the beats to two.
    EXPECT_TRUE (roundedTo (map.key->mode.p, 0.001));
    EXPECT_TRUE (roundedTo (map.key->set.p, 0.001));
    EXPECT_TRUE (roundedTo (map.key->notesOnlyMode.p, 0.001));
    ASSERT_TRUE (map.key->name);
    EXPECT_EQ (map.key->name->says, "C major");
    EXPECT_TRUE (roundedTo (*map.key->name->notesGiveIt, 0.001));
    EXPECT_FALSE (map.disagree);
}

// A progression of a chord a bar, cut to start `lead` beats before its first
// downbeat: the map's bars start there, whatever the cut.
TEST (SampleMapBars, BarsStartAtTheLoopsFirstDownbeat)
{
    constexpr std::array<int, 3> kF { 41, 45, 48 };
    struct Case
    {
        const char* what;
        std::vector<std::array<int, 3>> bars; ///< a chord a bar
        int lead;                             ///< beats of the last bar cut to play first
        // With 1 a chord fills its bar; with 2 the third and fourth beats take the chord of the
        // next bar, and the last bar wraps round to the first.
        int changesPerBar;
        double downbeat;
    };
    const Case cases[] {
        { "cut on the downbeat", { kC, kG, kAm, kF }, 0, 1, 0.0 },
        { "a beat of pickup", { kC, kG, kAm, kF }, 1, 1, 1.0 },
        { "two beats of pickup", { kC, kG, kAm, kF }, 2, 1, 2.0 },
        { "three beats of pickup", { kC, kG, kAm, kF }, 3, 1, 3.0 },
        { "two bars, a beat of pickup", { kC, kG }, 1, 1, 1.0 },
        // Two chords a bar change on beats 1 and 3 alike: no beat stands out
        // from the one two beats on, so the bars stay where the file starts.
        { "two chords a bar, two beats of pickup", { kC, kG, kAm, kF }, 2, 2, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::array<int, 3>> beats;
        for (std::size_t b = 0; b < c.bars.size(); ++b)
            for (int k = 0; k < 4; ++k)
                beats.push_back (c.changesPerBar == 2 && k >= 2 ? c.bars[(b + 1) % c.bars.size()] : c.bars[b]);
        // Moves the last `lead` beats to the front. With a lead of 1 the row becomes F C C C C G
        // and so on, ending in three beats of F, so the first downbeat is beat 1.
        std::rotate (beats.begin(), beats.end() - c.lead, beats.end());
        const double seconds = 0.5 * double (beats.size());
        // The name gives a tempo but no key, so the key has to come from the notes.
        const auto map = buildSampleMap (
            earOf (PitchMethod::NoteModel, 2, chords (beats)), seconds, named (120, "", ""), {}, identity());
        EXPECT_EQ (map.tempo.downbeat, c.downbeat);
        ASSERT_TRUE (map.key);
        // A pickup does not cost a bar. With four bars and a lead of 1, the last bar starts on
        // beat 13 and has only three beats before the end, yet four bars are expected.
        ASSERT_EQ (map.bars.size(), c.bars.size());
        if (c.changesPerBar != 1)
            continue;
        for (std::size_t b = 0; b < c.bars.size(); ++b)
            EXPECT_EQ (map.bars[b].root, c.bars[b][0] % 12) << "bar " << b + 1 << ": " << map.bars[b].chord;
        // The field is written only when the downbeat is not 0; a file without it means that the
        // bars start with the sample.
        EXPECT_EQ (writeSampleMap (map).find ("\"downbeat\":") != std::string::npos, c.lead > 0);
    }
}

TEST (SampleMapBars, ASingleLineImpliesTheDiatonicChordOfEachBar)
{
    // A C E A C E ... over two bars of 120 bpm, named A minor.
    std::vector<EarNote> line;
    // Eight notes a bar, two a beat: A C, E A, C E, A C. No beat holds the full triad, so the
    // chord has to be implied from the line.
    for (int i = 0; i < 16; ++i)
        line.push_back (note (0.25 * i, 0.25, std::array<int, 3> { 57, 60, 64 }[std::size_t (i % 3)], 0.737));
    const auto map = buildSampleMap (earOf (PitchMethod::Pyin, 1, line), 4.0, named (120, "A", "minor"), {}, identity());
    ASSERT_TRUE (map.key);
    ASSERT_EQ (map.key->tonic, 9);
    ASSERT_EQ (map.bars.size(), 2u);
    for (const auto& bar : map.bars)
    {
        EXPECT_TRUE (bar.implied);
        EXPECT_EQ (bar.chord, "Am");
        EXPECT_EQ (bar.numeral, "i");
        for (const auto& beat : bar.beats)
        {
            EXPECT_EQ (beat.chord, "Am");
            EXPECT_FALSE (beat.rootP) << "an implied chord has no root probability";
        }
    }
    for (const auto& n : map.notes)
    {
        EXPECT_TRUE (roundedTo (n.start, 0.001));
        EXPECT_TRUE (roundedTo (n.velocity, 0.01)) << n.velocity;
    }
    // 0.737 went in; the map keeps velocities to two decimals.
    EXPECT_DOUBLE_EQ (map.notes[0].velocity, 0.74);
    EXPECT_EQ (map.ear, PitchMethod::Pyin);
    EXPECT_EQ (map.verdict, 1);
}

// 2 s at 120 bpm would be exactly one bar, so it is the kind, not the length, that leaves the bars
// empty here. The tempo's source is still reported.
TEST (SampleMapBars, AOneShotGetsOneChordForTheWholeSampleAndNoBars)
{
    const auto ear = earOf (PitchMethod::NoteModel, 2, { note (0.0, 2.0, 45), note (0.0, 2.0, 48), note (0.0, 2.0, 52) });
    const auto map = buildSampleMap (ear, 2.0, named (120, "", ""), {}, identity ("OneShot"));
    EXPECT_EQ (map.tempo.bars, 0);
    EXPECT_EQ (map.tempo.from, "filename");
    EXPECT_TRUE (map.bars.empty());
    ASSERT_TRUE (map.key);
    ASSERT_TRUE (map.chord);
    EXPECT_EQ (map.chord->chord, "Am");
    EXPECT_EQ (map.chord->bass, 9);
    EXPECT_EQ (map.chord->notes, (std::vector<int32_t> { 45, 48, 52 }));
    EXPECT_FALSE (map.chord->rootP);
    EXPECT_TRUE (roundedTo (map.chord->p, 0.01));
}

TEST (SampleMapKey, AModeOnlyOverABeatFromMoreThanOneNoteAndWithAMargin)
{
    // A C E A C E ... as in the line above; a single held note; the triad of the one-shot.
    std::vector<EarNote> line, held { note (0.0, 4.0, 48) };
    for (int i = 0; i < 16; ++i)
        line.push_back (note (0.25 * i, 0.25, std::array<int, 3> { 57, 60, 64 }[std::size_t (i % 3)], 0.737));
    const auto progression = chords ({ kC, kC, kAm, kAm, kEb, kG, kC, kC });
    struct Case
    {
        const char* what;
        EarResult ear;
        NameReading name;
        const char* kind;
        bool mode;
        int root; ///< the mode's tonic, else the home
    };
    // The two rows with the line differ only in the kind, which alone decides whether there is a
    // mode. In the last row the name says C minor, but a single pitch still yields just the root.
    const Case cases[] {
        { "tracked chords at a named tempo", earOf (PitchMethod::NoteModel, 2, progression), named (120, "C", "major"), "Loop", true, 0 },
        { "a line at a named tempo", earOf (PitchMethod::Pyin, 1, line), named (120, "A", "minor"), "Loop", true, 9 },
        { "the same chords without a tempo", earOf (PitchMethod::NoteModel, 2, progression), named (0, "", ""), "Loop", false, 0 },
        { "the same line as a one-shot", earOf (PitchMethod::Pyin, 1, line), named (120, "A", "minor"), "OneShot", false, 9 },
        { "one note held over two bars", earOf (PitchMethod::Pyin, 1, held), named (120, "", ""), "Loop", false, 0 },
        { "one note, a key in the name", earOf (PitchMethod::Pyin, 1, held), named (120, "C", "minor"), "Loop", false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto map = buildSampleMap (c.ear, 4.0, c.name, {}, identity (c.kind));
        ASSERT_TRUE (map.key);
        EXPECT_EQ (! map.key->modeWord.empty(), c.mode);
        EXPECT_EQ (map.scale().has_value(), c.mode) << "fitting reads no key without a mode";
        // Without a mode the tonic is -1, so the root has to be read from home.pc.
        EXPECT_EQ (c.mode ? map.key->tonic : map.key->home.pc, c.root);
        if (c.mode)
            continue;
        EXPECT_EQ (map.key->tonic, -1);
        EXPECT_TRUE (map.key->mode.name.empty());
        EXPECT_TRUE (map.key->modeAlt.empty());
        // Passes without checking anything when there are no bars, as with the one-shot.
        for (const auto& bar : map.bars)
        {
            EXPECT_TRUE (bar.numeral.empty()) << "no numeral without a mode";
            for (const auto& beat : bar.beats)
                EXPECT_TRUE (beat.numeral.empty());
        }
        if (map.chord)
        {
            EXPECT_TRUE (map.chord->numeral.empty());
        }
        // Written and read back, the map still has its root and no mode.
        const auto back = kobu::harmony::readSampleMap (kobu::harmony::writeSampleMap (map));
        ASSERT_TRUE (back && back->key);
        EXPECT_TRUE (back->key->modeWord.empty());
        EXPECT_EQ (back->key->home.pc, c.root);
    }

    // A power chord held over two bars leaves major and minor alike: a
    // beat is there, but no mode with a margin, so the root alone.
    std::vector<EarNote> fifths;
    // Pitch classes 0 and 7 only: neither the minor third (3) nor the major third (4) sounds.
    for (const int pitch : { 48, 55, 60, 67 })
        fifths.push_back (note (0.0, 4.0, pitch));
    const auto power = buildSampleMap (earOf (PitchMethod::NoteModel, 2, fifths), 4.0, named (120, "", ""), {}, identity());
    ASSERT_TRUE (power.key);
    EXPECT_TRUE (power.key->modeWord.empty());
    EXPECT_EQ (power.key->home.pc, 0);
    EXPECT_FALSE (power.bars.empty()) << "its chords are still read";
}

TEST (SampleMapBars, NotesWithoutLengthGiveNoKeyAndSoNoBarsOrChord)
{
    // The name's A minor does not stand in for a key when there are no notes.
    const auto map = buildSampleMap (earOf (PitchMethod::NoteModel, 2, {}), 4.0, named (120, "A", "minor"), {}, identity());
    EXPECT_FALSE (map.key);
    EXPECT_TRUE (map.bars.empty());
    EXPECT_FALSE (map.chord);
    EXPECT_EQ (map.tempo.bars, 2) << "the tempo block stands without a key";
    EXPECT_EQ (map.id, "0123456789abcdef-v1");
    EXPECT_EQ (map.mtimeMs, 1700000000000);
}

TEST (SampleMapFlags, MeterOutOfKeySharesAndSlides)
{
    auto ear = earOf (PitchMethod::Crepe, 1, { note (0.0, 1.0, 57), note (1.0, 1.0, 61) });
    // 1 of 3 gives 0.333 and 2 of 3 gives 0.667, each share over its own count and rounded to
    // three decimals.
    ear.outOfKey = 1;
    ear.notesCounted = 3;
    ear.outOfKeyBeforeSlides = 2;
    ear.notesBeforeSlides = 3;
    ear.events = { note (0.9, 0.1, 58), note (1.5, 0.1, 59) };
    // Only the event marked kSlide is counted; the joined one is not, hence one slide from two
    // events.
    ear.events[0].mark = EarNote::kSlide;
    ear.events[1].mark = EarNote::kJoined;

    auto name = named (90, "A", "minor");
    name.meter = kobu::library::readMeter ("riff 3_4.wav");
    const auto map = buildSampleMap (ear, 6.0, name, {}, identity());
    EXPECT_EQ (map.outOfKey, 0.333);
    EXPECT_EQ (map.outOfKeyBeforeSlides, 0.667);
    EXPECT_EQ (map.slides, 1);
    ASSERT_TRUE (map.meter);
    EXPECT_EQ (map.meter->says, "3/4");
    EXPECT_EQ (map.meter->beats, 3);
    // 6 s at 90 bpm is 9 beats, and 9 / 3 = 3 bars.
    EXPECT_EQ (map.tempo.barsInMeter, 3.0) << "6 s at 90 bpm in 3/4";

    name.meter = kobu::library::readMeter ("riff 6-8.wav");
    EXPECT_FALSE (buildSampleMap (ear, 6.0, name, {}, identity()).tempo.barsInMeter) << "no bars in a meter of eighths";
    // With no notes the count is 0; the share must come out as 0.0 rather than as the result of 0
    // / 0.
    EXPECT_EQ (buildSampleMap (earOf (PitchMethod::Crepe, 1, {}), 6.0, name, {}, identity()).outOfKey, 0.0);
}

TEST (SampleMapFlags, ANameKeyTheNotesDoNotGiveIsADisagreement)
{
    // Of the triad's classes 0, 4 and 7, only 4 lies in F# minor, so the notes give that key
    // hardly any weight.
    const auto ear = earOf (PitchMethod::NoteModel, 2, chords ({ kC, kC, kC, kC }));
    const auto map = buildSampleMap (ear, 2.0, named (120, "F#", "minor"), {}, identity());
    ASSERT_TRUE (map.key);
    EXPECT_TRUE (map.disagree);
    ASSERT_TRUE (map.key->name);
    EXPECT_EQ (map.key->name->says, "F# minor");
    EXPECT_LT (*map.key->name->notesGiveIt, 0.1);
}

TEST (SampleMapFile, ABuiltMapReadsBackAsItWasWrittenForEveryEar)
{
    std::vector<EarNote> line;
    // Pitches 57, 59, 61, 63 in turn, each 0.45 s long, which leaves a gap of 0.05 s before the
    // next.
    for (int i = 0; i < 8; ++i)
        line.push_back (note (0.5 * i, 0.45, 57 + (i % 4) * 2, 0.61));
    auto name = named (120, "A", "minor");
    name.meter = kobu::library::readMeter ("x 7_8.wav");
    const std::pair<PitchMethod, std::vector<EarNote>> ears[] {
        { PitchMethod::None, {} },
        { PitchMethod::NoteModel, chords ({ kC, kAm, kEb, kC, kC, kC, kAm, kAm }) },
        { PitchMethod::Crepe, line },
        { PitchMethod::Pyin, line },
    };
    for (const auto& [method, notes] : ears)
    {
        SCOPED_TRACE (std::string (pitchMethodName (method)));
        const auto map = buildSampleMap (earOf (method, notes.empty() ? 0 : 1, notes), 4.0, name, { 120.0, "ai" }, identity());
        const auto text = writeSampleMap (map);
        const auto back = readSampleMap (text);
        ASSERT_TRUE (back);
        // Writing the map that was read must give the same text, so nothing that was written may
        // be lost or rounded further on the way back.
        EXPECT_EQ (writeSampleMap (*back), text);
        EXPECT_EQ (back->ear, method);
        // Equal texts alone would not reveal something the writer left out both times; these
        // counts are compared with the built map and the input notes.
        EXPECT_EQ (back->bars.size(), map.bars.size());
        EXPECT_EQ (back->notes.size(), notes.size());
    }
}
} // namespace
