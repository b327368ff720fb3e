/*
 * Checks the choice of the pitch method, whole listenings with a scripted note model, and the
 * reading of bass words, tempo, key and meter from names. In the listening tests KeysModel reports
 * the keys it was given and ignores the audio, so the test tone matters only to the pitch trackers
 * and the onset measurement. Most name checks are tables of input and expected result, so a new
 * rule usually means a new row. The last test throws altered paths at the same functions and
 * checks only ranges and agreement between them.
 */
#include "kobu/listening/Listening.h"

#include "FuzzText.h"
#include "ListeningTesting.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu::harmony;
using kobu::test::KeysModel;

TEST (PitchMethod, IsChosenFromTheVoicingTheBassNameAndThePitchModel)
{
    struct Case
    {
        int voicing;
        bool bass, chords, pitchModel;
        PitchMethod method;
    };
    const Case cases[] {
        { 2, true, false, true, PitchMethod::NoteModel },  // poly + bass: the note model, not pYIN
        { 2, false, false, false, PitchMethod::NoteModel },
        { 1, false, true, true, PitchMethod::NoteModel },  // mono in the chords instrument
        { 1, true, true, true, PitchMethod::NoteModel },
        { 0, true, false, true, PitchMethod::Pyin },       // bass with nothing heard
        { 1, true, false, true, PitchMethod::Pyin },
        { 1, false, false, true, PitchMethod::Crepe },
        { 1, false, false, false, PitchMethod::Pyin },     // no pitch model: pYIN
        { 0, false, false, true, PitchMethod::None },
        { 0, false, true, true, PitchMethod::None },
    };
    for (const auto& c : cases)
        EXPECT_EQ (choosePitchMethod (c.voicing, c.bass, c.chords, c.pitchModel), c.method)
            << c.voicing << " bass " << c.bass << " chords " << c.chords << " model " << c.pitchModel;
}

// One row of the table below: the keys the note model reports and whether the name says bass go
// in; the method, the voicing and whether a pitch track exists are expected out.
struct ListenCase
{
    const char* what;
    std::vector<KeysModel::Held> keys;
    bool bass;
    PitchMethod method;
    int voicing;
    bool track;
};

TEST (ListenToSample, FollowsEachKindOfSampleTheWayItsMethodSays)
{
    // The three keys of the first row lie at least three semitones apart, since a decoded note
    // also clears the energy of its neighbour keys and closer ones could vanish. The last row
    // holds its key for frames 2 to 20 only, about 0.2 s of a 4 s sample, which is too little to
    // count as tonal.
    const ListenCase cases[] {
        { "poly bass", { { 48 }, { 52 }, { 55 } }, true, PitchMethod::NoteModel, 2, false },
        { "bass heard as nothing", {}, true, PitchMethod::Pyin, 0, true },
        { "mono, the build's pitch model", { { 57 } }, false,
            crepeModelIsStandIn() ? PitchMethod::Pyin : PitchMethod::Crepe, 1, true },
        { "not tonal", { { 57, 2, 20 } }, false, PitchMethod::None, 0, false },
    };
    const auto crepe = makeCrepeModel (1);
    // All rows share this signal: 88200 frames at 22050 Hz are exactly 4.0 s, which lets the
    // lengths below be compared without a tolerance. The clicks every 0.5 s give the onset
    // measurement something to find.
    const auto sample = kobu::test::toneAt (220.0, 4.0, 22050.0f, 0.5);
    const std::atomic<bool> cancel { false };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeysModel model (c.keys);
        const auto heard = listenToSample (sample, model, crepe.get(), c.bass, false, ListenOptions {}, cancel);
        ASSERT_TRUE (heard.present);
        EXPECT_EQ (heard.pitchMethod, int (c.method));
        EXPECT_EQ (heard.voicing, c.voicing);
        // The voicing is stored twice, in the listening and in its hearing, and the two must
        // agree.
        EXPECT_EQ (heard.voicing, heard.hearing.voicing);
        EXPECT_EQ (heard.notes.size(), c.keys.size()) << "every decoded note is kept";
        EXPECT_EQ (heard.hearing.length, 4.0);
        EXPECT_EQ (heard.seconds, 4.0);
        EXPECT_EQ (heard.sampleRate, 22050.0);
        EXPECT_FALSE (heard.onsets.positions.empty()) << "the clicks are onsets whatever the method";
        EXPECT_EQ (! heard.track.hz.empty(), c.track);
    }
}

TEST (ListenToSample, WithTheStandInLinkedAMonoLineIsHeardByPyin)
{
    if (! crepeModelIsStandIn())
        GTEST_SKIP() << "this build links a real pitch model";
    EXPECT_EQ (makeCrepeModel (1), nullptr);
    KeysModel model (std::vector<KeysModel::Held> { { 57 } });
    const std::atomic<bool> cancel { false };
    // The temporary model lives until the end of the full expression, so the raw pointer from
    // get() would hold for the whole call; here it is null, and that null is what turns voicing 1
    // to pYIN.
    const auto heard = listenToSample (
        kobu::test::toneAt (220.0, 2.0), model, makeCrepeModel (1).get(), false, false, ListenOptions {}, cancel);
    ASSERT_TRUE (heard.present);
    EXPECT_EQ (pitchMethodName (PitchMethod (heard.pitchMethod)), "pyin27");
    EXPECT_FALSE (heard.track.hz.empty());
}

TEST (ListenToSample, FailuresAndCancelsGiveTheEmptyResult)
{
    const auto sample = kobu::test::toneAt (220.0, 2.0);
    // Its run returns false, so the Crepe track ends up without frames. The note model succeeds in
    // that case, which shows that notes already decoded do not leak into the failed result.
    kobu::test::FailingCrepeModel failingCrepe;
    std::atomic<bool> cancel { false };

    KeysModel mono (std::vector<KeysModel::Held> { { 57 } });
    const auto noFrames = listenToSample (sample, mono, &failingCrepe, false, false, ListenOptions {}, cancel);
    EXPECT_FALSE (noFrames.present) << "a pitch track without frames";
    EXPECT_TRUE (noFrames.notes.empty());
    EXPECT_EQ (noFrames.seconds, 0.0);

    KeysModel failing (std::vector<KeysModel::Held> { { 57 } });
    failing.fail = true;
    // The note model fails first, so no pitch method is chosen and the null pitch model plays no
    // part.
    EXPECT_FALSE (listenToSample (sample, failing, nullptr, false, false, ListenOptions {}, cancel).present);

    KeysModel cancelled (std::vector<KeysModel::Held> { { 57 } });
    // Sets the flag from inside the run. KeysModel looks at it right after this callback and
    // returns false, so the listening ends before pitch tracking although the bass name would ask
    // for pYIN.
    cancelled.during = [&cancel] { cancel = true; };
    EXPECT_FALSE (listenToSample (sample, cancelled, nullptr, true, false, ListenOptions {}, cancel).present);

    // The flag is still set from the case above. Without this reset the next result would be empty
    // because of the cancel and would prove nothing about an empty sample.
    cancel = false;
    KeysModel unused;
    const kobu::SampleData empty ("none", "none.wav", {}, {}, 44100.0f);
    EXPECT_FALSE (listenToSample (empty, unused, nullptr, false, false, ListenOptions {}, cancel).present);
    EXPECT_EQ (unused.runs, 0) << "nothing to mix runs no model";
}

TEST (NameSaysBass, AnInstrumentDecidesAloneElseAWordOfTheName)
{
    struct Case
    {
        const char* instrument;
        const char* name;
        bool bass;
    };
    // Rows with an empty instrument test the words of the name; the others test that the
    // instrument alone decides, by an exact, case-sensitive match.
    const Case cases[] {
        { "", "Deep_SUB_loop.wav", true },
        { "", "subway.wav", false },
        { "", "Reese-Hit 2.wav", true },
        { "", "808s & Heartbreak.wav", true },
        { "", "Bass\xc3\xa9.wav", true }, // a UTF-8 byte ends the word
        { "", "Basement.wav", false },
        { "bass", "pad.wav", true },
        { "808", "", true },
        { "Bass", "bass.wav", false }, // not the bass instrument: the name is not read
        { "leads", "sub bass lead.wav", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nameSaysBass (c.instrument, c.name), c.bass) << c.instrument << " / " << c.name;
}

TEST (ReadName, FindsTempoKeyAndMeterInTheFileThenTheFolders)
{
    // Each fact comes from a different place: the tempo 124 from the folder, the key Am from the
    // file name, and the meter 6-8 from the last path component.
    const auto loop = readName ("Packs/Loops 124/Dark Bass Am 6-8.wav");
    EXPECT_EQ (loop.bpm, 124);
    EXPECT_EQ (loop.bpmFrom, "folder") << "the file name states no tempo";
    EXPECT_EQ (loop.root, "A");
    EXPECT_EQ (loop.mode, "minor");
    EXPECT_EQ (loop.keyFrom, "filename");
    EXPECT_TRUE (loop.meter.present);
    EXPECT_EQ (loop.meter.text, "6/8");
    EXPECT_EQ (loop.meter.beatsPerBar, 6);
    EXPECT_EQ (loop.meter.unit, 8);

    // Backslashes separate folders here. The tempo is stuck to a word, as in kick125, and is
    // reported as "glued" rather than by its place; the file name has no key, so Fm is taken from
    // the folder.
    const auto glued = readName ("C:\\Samples\\Fm\\kick125 dry.wav");
    EXPECT_EQ (glued.bpm, 125);
    EXPECT_EQ (glued.bpmFrom, "glued");
    EXPECT_FLOAT_EQ (glued.bpmConfidence, 0.6f);
    EXPECT_EQ (glued.keyFrom, "folder");

    // A kit numbers its hits: only a labelled number is a tempo there.
    EXPECT_EQ (readName ("/kits/rumpf_kit_z01_h2/beats_06-50.flac").bpm, 0);
    EXPECT_EQ (readName ("/kits/Drum Kit/kick125.wav").bpm, 0);
    EXPECT_EQ (readName ("/kits/Drum Kit/fill_120bpm.wav").bpm, 120);

    const auto nothing = readName ("pad.wav");
    // A tempo of 0 with an empty source stands for no tempo found, so 0 must not be used as a
    // speed.
    EXPECT_EQ (nothing.bpm, 0);
    EXPECT_TRUE (nothing.bpmFrom.empty());
    EXPECT_TRUE (nothing.root.empty());
    EXPECT_FALSE (nothing.meter.present);
}

TEST (ReadMeter, ReadsOnlyTheNineMetersWrittenWithADashOrAnUnderscore)
{
    struct Case
    {
        const char* name;
        const char* meter; // empty: none
        int beats;
    };
    const Case cases[] {
        { "Groove_4-4.wav", "", 0 },       // 4/4 is not one of the nine
        { "Groove 3_4.wav", "3/4", 3 },
        { "6-8th", "", 0 },
        { "6-80 loop", "", 0 },
        { "Pad 12_8.wav", "12/8", 12 },
        { "Pad 7/8.wav", "", 0 },          // the slash form is not read
        { "x6-8 riff.wav", "", 0 },        // not at the start of a word
        { "4-4 then 5-4.wav", "5/4", 5 },  // a form outside the nine is passed over
        { "7-8", "7/8", 7 },
    };
    for (const auto& c : cases)
    {
        const auto m = kobu::library::readMeter (c.name);
        // An empty expected text means that no meter is present, and the two checks after it then
        // require the text and the beats to be at their empty values.
        EXPECT_EQ (m.present, *c.meter != 0) << c.name;
        EXPECT_EQ (m.text, c.meter) << c.name;
        EXPECT_EQ (m.beatsPerBar, c.beats) << c.name;
    }
}

TEST (NamedKey, PitchClassesScalesAndTheNameKey)
{
    // Cb and B# wrap around the octave: 0 - 1 gives 11 and 11 + 1 gives 0. Lower-case roots and
    // roots with a mode letter attached are refused with -1.
    const std::pair<const char*, int> names[] {
        { "F#", 6 }, { "Eb", 3 }, { "f#", -1 }, { "Fm", -1 }, { "Cb", 11 }, { "B#", 0 }, { "A", 9 }, { "", -1 },
        { "Abm", -1 }, { "H", -1 },
    };
    for (const auto& [name, pc] : names)
        EXPECT_EQ (noteNamePitchClass (name), pc) << name;

    // From tonic 9 the minor steps 0, 2, 3, 5, 7, 8, 10 give 9, 11, 0, 2, 4, 5, 7, compared here
    // in sorted order. "Minor" with a capital falls back to the major steps, which bring in 1, 6
    // and 8.
    EXPECT_EQ (scaleOfKey ("A", "minor").pcs, (std::array<int, 7> { 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (scaleOfKey ("A", "Minor").pcs, (std::array<int, 7> { 1, 2, 4, 6, 8, 9, 11 })) << "not exactly minor";
    EXPECT_TRUE (scaleOfKey ("A", "").valid);
    EXPECT_FALSE (scaleOfKey ("a", "minor").valid);

    NameReading r;
    r.root = "Bb";
    // A mode other than minor or major does not spoil the key: the tonic stays, B at 11 less one
    // for the flat, and just the mode word is left out.
    r.mode = "dorian";
    r.keyFrom = "folder";
    const auto key = keyFromName (r);
    EXPECT_TRUE (key.present);
    EXPECT_EQ (key.tonic, 10);
    EXPECT_TRUE (key.modeWord.empty()) << "only minor and major are mode words";
    EXPECT_EQ (key.from, "folder");
    r.root = "bb";
    EXPECT_FALSE (keyFromName (r).present);
}
TEST (ReadName, AnyNameReadsIntoSaneFields)
{
    const std::string valid = "Packs/Loops 124/Dark Bass F#m 6-8 kick125.wav";
    // The alphabet is made of separators, digits and key letters, the characters on which the
    // readers make their decisions, so altered paths often land near a valid tempo, key or meter.
    kobu::test::forEachFuzzedText (valid, "/\\_- 0123456789#bAmF", 31, [] (const std::string& path) {
        const auto r = readName (path);
        EXPECT_GE (r.bpm, 0);
        EXPECT_LE (r.bpm, 200);
        if (r.meter.present)
        {
            EXPECT_TRUE (r.meter.unit == 4 || r.meter.unit == 8) << path;
            EXPECT_GE (r.meter.beatsPerBar, 3);
            EXPECT_LE (r.meter.beatsPerBar, 12);
        }
        const auto key = keyFromName (r);
        EXPECT_TRUE (! key.present || (key.tonic >= 0 && key.tonic < 12)) << path;
        // Both functions take their tonic from noteNamePitchClass, so a root that one of them
        // accepts must be accepted by the other, whatever the mode says.
        EXPECT_EQ (scaleOfKey (r.root, r.mode).valid, key.present);
        // Either answer is fine for an altered path; the call only has to come back.
        nameSaysBass ("", path);
    });
}
} // namespace
