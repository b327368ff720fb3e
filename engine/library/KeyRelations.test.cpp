/*
 * Checks note names, mode words, key moves and fit scores on small hand-built rows and loops. The
 * helpers below make tags and maps with known keys, notes and lengths, so most expected values can
 * be worked out by hand. The tests go from parsing single names, through the key of a row and its
 * move, to rowFit and fitToProgression, which rest on the earlier steps. Where a score comes from
 * fitBetween, the rowFit tests compute it with the same call and check only the weighting, the
 * skipping and the text.
 */
#include "kobu/library/KeyRelations.h"

#include "kobu/calculator/FitReport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PitchClass, ReadsNoteNames)
{
    struct Case
    {
        const char* name;
        int pc;
    };
    // The case of the second letter matters: Bb is B flat, while CB is refused. A lone b is the
    // note B, not an accidental. Cb and B# cross the octave and have to wrap to 11 and 0.
    const Case cases[] = {
        { "C", 0 },
        { "c", 0 },
        { "C#", 1 },
        { "Bb", 10 },
        { "Cb", 11 },
        { "b", 11 },
        { "e", 4 },
        { "E#", 5 },
        { "B#", 0 },
        { "A", 9 },
        { "G", 7 },
        { "C#m7", 1 },
        { "H", -1 },
        { "", -1 },
        { "Cm", -1 },
        { "C minor", -1 },
        { "CB", -1 },
        { "#", -1 },
        { "1", -1 },
        { "h#", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::library::parsePitchClass (c.name), c.pc) << c.name;
}

namespace
{
using namespace kobu::library;
using kobu::harmony::ChordSpan;
using kobu::harmony::ChordTrack;
using kobu::harmony::MapPoint;
using kobu::harmony::SampleMap;

const auto cMajor = *kobu::harmony::makeScale (0, "major");
const auto aMinor = *kobu::harmony::makeScale (9, "minor");

// An empty root or scale leaves that tag unset instead of storing an empty text. The source is
// filename because rowScale refuses a root whose source is audio.
SampleTags pitchedRow (int instrument, std::string root, std::string scale = {})
{
    SampleTags row;
    row.path = "/lib/row.wav";
    row.instrument = { instrument, 0.95f, TagSource::filename };
    if (! root.empty())
        row.root = { root, 0.95f, TagSource::filename };
    if (! scale.empty())
        row.scale = { scale, 0.95f, TagSource::filename };
    return row;
}

// Instrument numbers, not shelves. In the tables below 10, 11, 13, 14 and 17 behave as pitched,
// and 0 and 9 do not.
constexpr int kBass = 11, kKick = 0, kLeads = 14;

// A loop of whole bars at 120 BPM (half a second a beat) in a heard key, one
// chord reading per beat.
std::shared_ptr<SampleMap> loopMap (std::string path, int tonic, std::string mode, std::vector<MapPoint> notes, int beats = 8)
{
    // The name is copied before the path is moved from; the other way round it could end up empty.
    auto m = std::make_shared<SampleMap>();
    m->name = path;
    m->path = std::move (path);
    m->tempo.bpm = 120;
    m->tempo.beats = beats;
    m->tempo.lengthOk = true;
    m->seconds = beats * 0.5;
    m->key.emplace();
    m->key->tonic = tonic;
    m->key->modeWord = std::move (mode);
    m->key->mode.p = 0.8;
    m->key->mode.name = "heard";
    // Whole bars only: a beat count that is no multiple of 4 would leave the last beats without a
    // bar. Each beat reads as a C major chord, whatever tonic was passed in.
    for (int bar = 0; bar < beats / 4; ++bar)
    {
        SampleMap::Bar b;
        b.bar = bar + 1;
        for (int beat = 0; beat < 4; ++beat)
        {
            SampleMap::Beat reading;
            reading.root = 0;
            reading.quality = "M";
            b.beats.push_back (reading);
        }
        m->bars.push_back (b);
    }
    m->notes = std::move (notes);
    return m;
}

// One note a beat, in seconds.
std::vector<MapPoint> line (const std::vector<int>& pitches)
{
    // Note i starts at 0.5 * i seconds and lasts 0.5, so at 120 BPM eight pitches fill the 8 beats
    // of loopMap's default length.
    std::vector<MapPoint> notes;
    for (std::size_t i = 0; i < pitches.size(); ++i)
        notes.push_back ({ 0.5 * double (i), 0.5, pitches[i], 0.8, 0 });
    return notes;
}

ChordTrack track (double beats, std::vector<ChordSpan> spans)
{
    ChordTrack t;
    t.beats = beats;
    t.spans = std::move (spans);
    return t;
}
} // namespace

TEST (KeyRelations, RootPitchClassRootsPitchedRowsToC)
{
    struct Case
    {
        int instrument;
        const char* root;
        int shift;
    };
    // A positive shift goes up to C and a negative one down, by the shorter way: A needs 3 up, E
    // needs 4 down. F# is equally far from both and goes down. Am and H cannot be read as notes
    // and give 0, as C itself does.
    const Case cases[] = {
        { kBass, "A", 3 },   { kKick, "A", 0 },    { kBass, "F#", -6 }, { kBass, "C", 0 },  { kBass, "C#", -1 },
        { kBass, "G", 5 },   { kBass, "B", 1 },    { kBass, "Bb", 2 },  { kLeads, "E", -4 }, { 13, "G#", 4 },
        { 17, "D", -2 },     { 10, "A", 3 },       { 9, "A", 0 },       { kBass, "Am", 0 },  { kBass, "H", 0 },
        { kBass, "", 0 },    { -1, "A", 0 },
    };
    for (const auto& c : cases)
    {
        auto row = c.instrument >= 0 ? pitchedRow (c.instrument, c.root) : SampleTags {};
        // A negative instrument stands for a row that has a root but no instrument tag.
        if (c.instrument < 0)
            row.root = { std::string (c.root), 0.95f, TagSource::filename };
        EXPECT_EQ (row.rootPitchClass(), c.shift) << c.instrument << " " << c.root;
    }
}

TEST (KeyRelations, ModeWordsAndScales)
{
    // Case is ignored, but spacing is not: harmonic minor with two spaces is unknown and falls
    // back to minor, as blues and lydian do.
    const std::pair<const char*, const char*> words[] = {
        { "Harmonic Minor", "harmonic" }, { "blues", "minor" }, { "MIXOLYDIAN", "mixolydian" }, { "major", "major" },
        { "Dorian", "dorian" }, { "", "minor" }, { "lydian", "minor" }, { "harmonic  minor", "minor" },
    };
    for (const auto& [text, word] : words)
        EXPECT_EQ (modeWord (text), word) << text;

    EXPECT_FALSE (scaleOf (12, "minor"));
    EXPECT_FALSE (scaleOf (-1, "major"));
    // An empty mode word means minor, which has the mode index 1. Major is 0, dorian 2 and
    // mixolydian 4 in the checks of this file.
    const auto dSharpMinor = scaleOf (3, "");
    ASSERT_TRUE (dSharpMinor);
    EXPECT_EQ (dSharpMinor->tonic, 3);
    EXPECT_EQ (dSharpMinor->mode, 1);
    EXPECT_EQ (scaleOf (7, "Mixolydian")->mode, 4);

    SampleRequest request;
    EXPECT_FALSE (requestScale (request));
    request.root = "F#";
    EXPECT_EQ (requestScale (request)->name, scaleOf (6, "minor")->name);
    // An empty scale text has to act like an unset one.
    request.scale = "";
    EXPECT_EQ (requestScale (request)->mode, 1);
    request.scale = "major";
    EXPECT_EQ (requestScale (request)->mode, 0);
    // The m is no accidental, so the root cannot be read, and the valid scale word does not save
    // the request.
    request.root = "Fm";
    EXPECT_FALSE (requestScale (request));
}

TEST (KeyRelations, RowScaleReadsTagsAndTheMapWhenItAgrees)
{
    const auto cBass = rowScale (pitchedRow (kBass, "C"), nullptr);
    ASSERT_TRUE (cBass);
    EXPECT_EQ (cBass->tonic, 0);
    EXPECT_EQ (cBass->mode, 1);
    EXPECT_EQ (cBass->certainty, 0.0);
    EXPECT_EQ (cBass->name, "C minor");

    // Tags tell only major from minor, so mixolydian comes back as plain C major with mode 0.
    // Finer modes come from a map alone.
    const auto mixolydian = rowScale (pitchedRow (kBass, "C", "mixolydian"), nullptr);
    ASSERT_TRUE (mixolydian);
    EXPECT_EQ (mixolydian->mode, 0);
    EXPECT_EQ (mixolydian->name, "C major");

    // A map heard in another tonic leaves the tags' key.
    const auto heardA = loopMap ("/lib/row.wav", 9, "minor", line ({ 57 }));
    EXPECT_EQ (rowScale (pitchedRow (kBass, "C", "mixolydian"), heardA.get())->name, "C major");
    // A map heard on the same tonic gives its own mode and certainty.
    const auto heardC = loopMap ("/lib/row.wav", 0, "dorian", line ({ 60 }));
    const auto dorian = rowScale (pitchedRow (kBass, "C"), heardC.get());
    EXPECT_EQ (dorian->mode, 2);
    // This is the 0.8 that loopMap stores. A key taken from tags has certainty 0.
    EXPECT_EQ (dorian->certainty, 0.8);
    EXPECT_EQ (dorian->name, "heard");

    // Rows that have no key of their own.
    EXPECT_FALSE (rowScale (pitchedRow (kKick, "C"), nullptr));
    EXPECT_FALSE (rowScale (pitchedRow (kBass, ""), nullptr));
    EXPECT_FALSE (rowScale (pitchedRow (kBass, "Cm"), nullptr));
    auto measured = pitchedRow (kBass, "C");
    measured.root.source = TagSource::audio;
    EXPECT_FALSE (rowScale (measured, nullptr));
    EXPECT_FALSE (rowScale (SampleTags {}, nullptr));

    // C minor lies 3 semitones above A minor. From D the way down is 5 and the way up 7, so the
    // move is -5.
    EXPECT_EQ (rowKeyMove (pitchedRow (kBass, "C"), nullptr, aMinor), -3);
    EXPECT_EQ (rowKeyMove (pitchedRow (kBass, "D"), nullptr, aMinor), -5);
    EXPECT_EQ (rowKeyMove (pitchedRow (kKick, "D"), nullptr, aMinor), 0);
}

TEST (KeyRelations, PitchedRowsWithARootMoveIntoTheKeyLessTheOffset)
{
    struct Case
    {
        const char* what;
        SampleTags row;
        bool pitched;
        int tonic;
        const char* mode;
        int offset;
        int move;
    };
    SampleTags noInstrument;
    noInstrument.root = { std::string ("C"), 0.95f, TagSource::filename };
    // The result is the move into the key less the offset, so C into A minor with offset 2 gives
    // -3 - 2 = -5. Where there is no move at all, for a drum row, a missing root or a tonic
    // outside 0..11, the result is 0 and the offset is not taken off: offset 3 does not give -3.
    const Case cases[] = {
        { "bass C into A minor", pitchedRow (kBass, "C"), true, 9, "minor", 0, -3 },
        { "the offset comes off", pitchedRow (kBass, "C"), true, 9, "minor", 2, -5 },
        { "a negative offset adds", pitchedRow (kBass, "C"), true, 9, "minor", -1, -2 },
        { "no mode word means minor", pitchedRow (kBass, "C"), true, 9, "", 0, -3 },
        { "a lead row", pitchedRow (kLeads, "E"), true, 4, "minor", 0, 0 },
        { "the last shelf", pitchedRow (17, "D"), true, 2, "minor", 1, -1 },
        { "a drum row", pitchedRow (kKick, "D"), false, 9, "minor", 0, 0 },
        { "the last drum instrument", pitchedRow (9, "D"), false, 9, "minor", 3, 0 },
        { "no root", pitchedRow (kBass, ""), false, 9, "minor", 3, 0 },
        { "no instrument", noInstrument, false, 9, "minor", 3, 0 },
        { "a tonic past B", pitchedRow (kBass, "C"), true, 12, "minor", 3, 0 },
        { "no tonic", pitchedRow (kBass, "C"), true, -1, "major", 3, 0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.row.isPitchedWithRoot(), c.pitched) << c.what;
        EXPECT_EQ (pitchedRowMove (c.row, c.tonic, c.mode, c.offset), c.move) << c.what;
    }
}

TEST (KeyRelations, KeyAfterShift)
{
    // Tonic 2 with mode 1, which is D minor.
    const kobu::harmony::Key dMinor { 2, 1, 0.9f, 3 };
    // 2 + 2 = 4 is the project's tonic, and both are minor, so nothing has changed.
    const auto same = keyAfterShift (4, "minor", dMinor, 2.0f);
    EXPECT_EQ (same.tonic, 4);
    EXPECT_EQ (same.mode, "minor");
    EXPECT_FALSE (same.changed);

    // 2.5 rounds to 3, and 2 + 3 = 5.
    const auto fMinor = keyAfterShift (4, "minor", dMinor, 2.5f);
    EXPECT_EQ (fMinor.tonic, 5);
    EXPECT_EQ (fMinor.mode, "minor");
    EXPECT_TRUE (fMinor.changed);

    // Halves round away from zero; the wrap stays in 0..11.
    EXPECT_EQ (keyAfterShift (4, "minor", dMinor, -2.5f).tonic, 11);
    // A minor sample on the project's tonic in a major project is changed.
    const auto onMajor = keyAfterShift (4, "mixolydian", dMinor, 2.0f);
    EXPECT_EQ (onMajor.mode, "minor");
    EXPECT_TRUE (onMajor.changed);
    // A sample without a key, or a shift that is no number.
    const auto keyless = keyAfterShift (7, "", kobu::harmony::Key {}, 3.0f);
    // The default key has no usable tonic, so the project's key comes back and the shift is
    // ignored.
    EXPECT_EQ (keyless.tonic, 7);
    EXPECT_EQ (keyless.mode, "minor");
    EXPECT_FALSE (keyless.changed);
    // The shift counts as 0, so D major stays on 2. Against a project in C this is still a key of
    // its own.
    EXPECT_EQ (keyAfterShift (0, "major", kobu::harmony::Key { 2, 0, 1.0f, 1 }, std::nanf ("")).tonic, 2);
}

TEST (KeyRelations, FitBetweenIsThePartsShareOfTheirMostPoints)
{
    const auto c = loopMap ("/lib/c.wav", 0, "major", line ({ 60, 62, 64, 65, 67, 69, 71, 72 }));
    // The C major loop against itself scores 57.5 of 90 points.
    const auto p = fitBetween (*c, *c, cMajor);
    ASSERT_TRUE (p);
    EXPECT_NEAR (*p, 100.0 * 57.5 / 90.0, 1e-9);

    // Dereferencing copies the whole map, so changing the meter here leaves the shared loop as it
    // was for the next check.
    auto waltz = *c;
    waltz.meter = SampleMap::Meter { "3/4", 3, 4 };
    EXPECT_FALSE (fitBetween (waltz, *c, cMajor));
    auto noBars = *c;
    noBars.bars.clear();
    EXPECT_FALSE (fitBetween (*c, noBars, cMajor));
}

TEST (KeyRelations, RowFitMovesOneShotsAndFitsLoopsAgainstOtherStrips)
{
    const auto lead = loopMap ("/lib/lead_a.wav", 0, "major", line ({ 72, 74, 76, 77, 79, 81, 83, 84 }));
    const auto bass = loopMap ("/lib/bass_b.wav", 0, "major", line ({ 36, 36, 43, 43, 41, 41, 43, 43 }));
    const auto row = loopMap ("/lib/row.wav", 0, "major", line ({ 60, 62, 64, 65, 67, 69, 71, 72 }));

    FitContext context;
    context.scale = aMinor;
    // Only the row's own path has a map, so the other rows below can be tested without one. The
    // lambda refers to row, which has to outlive the context.
    context.mapOf = [&] (const SampleTags& r) -> MapPtr { return r.path == "/lib/row.wav" ? row : nullptr; };
    context.strips = { { lead, 1.0, "lead_a.wav" }, { bass, 2.0, "bass_b.wav" } };

    // A one-shot only moves, even with a map at hand.
    auto oneShot = pitchedRow (kLeads, "D");
    // The value 1 is the kind that rowFit handles by the move alone.
    oneShot.kind = { 1, 0.95f, TagSource::filename };
    const auto shot = rowFit (oneShot, context);
    EXPECT_FALSE (shot.mapped);
    EXPECT_FALSE (shot.fit);
    // The row has no scale tag and so counts as D minor, which is 5 semitones above A minor.
    EXPECT_EQ (shot.move, -5);
    EXPECT_TRUE (shot.text.empty());

    // A loop without a map: unmapped, the move alone.
    auto unmappedRow = pitchedRow (kLeads, "D");
    unmappedRow.path = "/lib/other.wav";
    const auto unmapped = rowFit (unmappedRow, context);
    EXPECT_FALSE (unmapped.mapped);
    EXPECT_FALSE (unmapped.fit);
    EXPECT_EQ (unmapped.move, -5);

    // A mapped loop: weighted FIT and the text of each strip's fit.
    const auto mappedRow = pitchedRow (kLeads, "C", "major");
    const auto fitted = rowFit (mappedRow, context);
    // Both fits are taken in the context's scale, as rowFit does it. The bass weighs 2, so the
    // mean is (lead + 2 * bass) / 3.
    const double vsLead = *fitBetween (*row, *lead, aMinor), vsBass = *fitBetween (*row, *bass, aMinor);
    EXPECT_TRUE (fitted.mapped);
    ASSERT_TRUE (fitted.fit);
    EXPECT_NEAR (*fitted.fit, (vsLead + 2.0 * vsBass) / 3.0, 1e-9);
    // C major shares A minor's notes: it stays where it is.
    EXPECT_EQ (fitted.move, 0);
    EXPECT_EQ (fitted.text,
        std::to_string (std::lround (vsLead)) + " vs lead_a.wav · " + std::to_string (std::lround (vsBass))
            + " vs bass_b.wav (x2)");

    // Strips holding the row's own map, or another map of its file, are skipped.
    auto samePath = std::make_shared<SampleMap> (*row);
    context.strips = { { row, 1.0, "self" }, { samePath, 1.0, "copy" }, { nullptr, 1.0, "empty" } };
    const auto self = rowFit (mappedRow, context);
    // mapped tells only that the row's map has notes. It stays true when no strip is left to
    // compare with, while the fit is empty.
    EXPECT_TRUE (self.mapped);
    EXPECT_FALSE (self.fit);
    EXPECT_TRUE (self.text.empty());

    // Without mapOf the row is unmapped.
    context.mapOf = nullptr;
    EXPECT_FALSE (rowFit (mappedRow, context).mapped);
}

TEST (KeyRelations, RowFitTextReadsAsTheStripsFits)
{
    // The text's form with known numbers: 82 and 64, the second weighing 2.
    const auto row = loopMap ("/lib/row.wav", 0, "major", line ({ 60, 62, 64, 65, 67, 69, 71, 72 }));
    FitContext context;
    context.scale = cMajor;
    context.mapOf = [&] (const SampleTags&) -> MapPtr { return row; };
    const auto other = loopMap ("/lib/lead_a.wav", 0, "major", line ({ 60, 62, 64, 65, 67, 69, 71, 72 }));
    // The same map on two strips counts twice; only the row's own map or file is skipped. Equal
    // scores leave the weight as the one difference in the text.
    context.strips = { { other, 1.0, "lead_a.wav" }, { other, 2.5, "bass_b.wav" } };
    const auto r = rowFit (pitchedRow (kLeads, "C", "major"), context);
    // 57.5 of 90 points rounds to 64; a weight of 2.5 is shown cut to 2.
    EXPECT_EQ (r.text, "64 vs lead_a.wav · 64 vs bass_b.wav (x2)");
}

TEST (KeyRelations, FitToProgression)
{
    // A C major triad held through a C major chord: every note a chord tone.
    std::vector<MapPoint> triad;
    // C, E and G start together and last 4 seconds, which at 120 BPM is the whole loop of 8 beats.
    for (const int p : { 48, 52, 55 })
        triad.push_back ({ 0.0, 4.0, p, 0.8, 0 });
    const auto loop = loopMap ("/lib/chords.wav", 0, "major", triad);
    const auto cChord = track (8.0, { { 0.0, 8.0, 0, "M", -1 } });
    const auto fit = fitToProgression (*loop, cChord, cMajor);
    ASSERT_TRUE (fit);
    // All notes are chord tones, no beat clashes and the key needs no move, so the parts give 30 +
    // 30 + 5 = 65 of 65.
    EXPECT_NEAR (*fit, 100.0, 1e-9);

    // Against a C# chord every held note rubs a semitone and none is a chord
    // tone, though all lie in the scale: harmony 30, clashes 0, colour 5.
    const auto cSharp = track (8.0, { { 0.0, 8.0, 1, "M", -1 } });
    // The chord holds C#, F and G#, each a semitone above one of the held notes.
    EXPECT_NEAR (*fitToProgression (*loop, cSharp, cMajor), 35.0 * 100.0 / 65.0, 1e-9);

    // Nothing without chords, length or notes.
    EXPECT_FALSE (fitToProgression (*loop, track (8.0, { { 0.0, 8.0, -1, "", -1 } }), cMajor));
    // A span alone is not enough: the track's own length is 0, so there are no beats to walk.
    EXPECT_FALSE (fitToProgression (*loop, track (0.0, { { 0.0, 8.0, 0, "M", -1 } }), cMajor));
    auto silent = *loop;
    silent.notes.clear();
    EXPECT_FALSE (fitToProgression (silent, cChord, cMajor));

    // It serves as the library's fit over the master's chord progression.
    const std::vector<SampleMap> candidates { *loop };
    // fitToProgression is passed as the scoring function, so its signature has to stay in step
    // with what fitOverMcp accepts.
    const auto ranked = kobu::calculator::fitOverMcp (cChord, candidates, cMajor, 1, fitToProgression);
    ASSERT_EQ (ranked.size(), 1u);
    EXPECT_EQ (*ranked[0].report.fit, 100);
}
