/*
 * Holds the text form of sample maps to exact bytes, then checks that reading undoes writing,
 * which texts count as a map, what damaged members turn into and that mangled files read stably.
 * fullMap and kFullMapText describe the same map, one as a value and one as text, so they have to
 * change together. The table tests wrap a few members in a valid record with mapText, so that only
 * the members under test can go wrong. Round trips are judged mainly by writing again and
 * comparing texts, with field checks for what that could hide.
 */
#include "kobu/library/SampleMapFile.h"

#include "kobu/library/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace kobu::harmony;

namespace
{
using Beat = SampleMap::Beat;

// The bass repeats the root, and rootP is left at its default; a test that needs it sets it
// afterwards.
Beat chordBeat (const char* chord, int root, const char* quality, double p, std::vector<int> notes)
{
    Beat b;
    b.chord = chord;
    b.root = root;
    b.quality = quality;
    b.bass = root;
    b.numeral = "i";
    b.p = p;
    b.notes = std::move (notes);
    return b;
}

// A map that uses every member, optional ones included.
SampleMap fullMap()
{
    SampleMap m;
    m.id = "446b28497e8e6025-v1";
    m.name = "bass loop Am.wav";
    m.path = "/samples/bass loop Am.wav";
    m.size = 48000;
    // Too large for 32 bits, so a narrowing anywhere on the way through the text would show.
    m.mtimeMs = 1700000000123;
    m.instrument = "bass";
    m.sampleKind = "Loop";
    m.made = "2024-06-11T10:30:05.250+02:00";
    m.ear = PitchMethod::Crepe;
    m.verdict = 1;
    m.seconds = 3.5;
    // The downbeat is left at its default, so the expected text has no such member; the round-trip
    // test adds one on its own.
    m.tempo = { 120.0, "name", 1.75, 2, 8, true, false, 2.5 };

    SampleMap::Key k;
    // The order is id, pc, name, p. Where the text has no place for an id or a pc, the value here
    // is the one the reader fills in, an empty id or -1.
    k.set = { "s0", -1, "A minor set", 0.7 };
    k.setPcs = { 9, 11, 0, 2, 4, 5, 7 };
    k.setAlt = { { "s1", -1, "E minor set", 0.2 } };
    k.home = { "", 9, "A", 0.6 };
    k.homeAlt = { { "", 0, "C", 0.3 } };
    k.mode = { "aeolian", -1, "A aeolian", 0.55 };
    k.tonic = 9;
    // Has to equal mode.id above, because the file stores one word for both.
    k.modeWord = "aeolian";
    k.modePcs = { 9, 11, 0, 2, 4, 5, 7 };
    k.modeAlt = { { "", -1, "C ionian", 0.25 } };
    k.notesOnlySet = { "", -1, "A minor set", 0.65 };
    k.notesOnlyHome = { "", -1, "A", 0.5 };
    k.notesOnlyMode = { "", -1, "A aeolian", 0.45 };
    k.name = SampleMap::NameReading { "Am", "file name", 0.62 };
    m.key = k;

    m.meter = SampleMap::Meter { "7/8", 7, 8 };
    m.disagree = true;
    m.outOfKey = 0.125;
    m.outOfKeyBeforeSlides = 0.25;
    m.slides = 2;

    SampleMap::Bar first { 1, "Am", 9, "m", 9, "i", 0.9, false, {} };
    first.beats.push_back (chordBeat ("Am", 9, "m", 0.9, { 57, 60 }));
    // Only this beat gets a rootP, so the expected text shows the member here and not in the chord
    // of the whole map.
    first.beats.back().rootP = 0.95;
    first.beats.push_back (Beat {});
    m.bars.push_back (first);
    // Covers what the first bar does not: an implied bar, a root of -1 and an empty list of beats.
    m.bars.push_back (SampleMap::Bar { 2, "N.C.", -1, "", -1, "", 0.0, true, {} });

    m.chord = chordBeat ("Am", 9, "m", 0.88, { 57, 60, 64 });
    // The last number of each note is not in the text and reads back as 0.
    m.notes = { { 0.0, 0.5, 57, 0.8, 0 }, { 0.5, 0.25, 60, 1.0, 0 } };
    return m;
}

// Compared byte for byte. Whole numbers have no decimal point, so 120.0 stands as 120 and a
// velocity of 1.0 as 1, and the text ends in one line break.
const char* const kFullMapText
    = "{\"kind\":\"kobu-meta\",\"v\":1,\"id\":\"446b28497e8e6025-v1\",\"name\":\"bass loop Am.wav\","
      "\"path\":\"/samples/bass loop Am.wav\",\"size\":48000,\"mtimeMs\":1700000000123,\"instrument\":\"bass\","
      "\"sampleKind\":\"Loop\",\"made\":\"2024-06-11T10:30:05.250+02:00\",\"ear\":\"crepe\",\"verdict\":\"MONO\","
      "\"seconds\":3.5,\"tempo\":{\"bpm\":120,\"from\":\"name\",\"barsExact\":1.75,\"bars\":2,\"beats\":8,"
      "\"lengthOk\":true,\"whole\":false,\"barsInMeter\":2.5},"
      "\"key\":{\"set\":{\"id\":\"s0\",\"pcs\":[9,11,0,2,4,5,7],\"name\":\"A minor set\",\"p\":0.7,"
      "\"alt\":[{\"id\":\"s1\",\"name\":\"E minor set\",\"p\":0.2}]},"
      "\"home\":{\"pc\":9,\"name\":\"A\",\"p\":0.6,\"alt\":[{\"pc\":0,\"name\":\"C\",\"p\":0.3}]},"
      "\"mode\":{\"tonic\":9,\"mode\":\"aeolian\",\"name\":\"A aeolian\",\"p\":0.55,\"pcs\":[9,11,0,2,4,5,7],"
      "\"alt\":[{\"name\":\"C ionian\",\"p\":0.25}]},"
      "\"notesOnly\":{\"set\":{\"name\":\"A minor set\",\"p\":0.65},\"home\":{\"name\":\"A\",\"p\":0.5},"
      "\"mode\":{\"name\":\"A aeolian\",\"p\":0.45}},"
      "\"name\":{\"says\":\"Am\",\"from\":\"file name\",\"notesGiveIt\":0.62}},"
      "\"meter\":{\"says\":\"7/8\",\"beats\":7,\"unit\":8,\"fourFour\":false,"
      "\"note\":\"not 4/4 \xE2\x80\x94 kept out of FIT and the master (the app is 4/4 only)\"},"
      "\"flag\":{\"disagree\":true,\"outOfKey\":0.125,\"outOfKeyBeforeSlides\":0.25,\"slides\":2,"
      "\"rule\":\"the notes alone give the name's key under 10% (a hint for the listener, never used to pick "
      "the key)\"},"
      "\"bars\":[{\"bar\":1,\"chord\":\"Am\",\"root\":9,\"q\":\"m\",\"bass\":9,\"numeral\":\"i\",\"p\":0.9,"
      "\"beats\":[{\"chord\":\"Am\",\"root\":9,\"q\":\"m\",\"bass\":9,\"numeral\":\"i\",\"p\":0.9,\"rootP\":0.95,"
      "\"notes\":[57,60]},{\"chord\":\"N.C.\",\"root\":-1,\"notes\":[]}]},"
      "{\"bar\":2,\"chord\":\"N.C.\",\"root\":-1,\"q\":\"\",\"bass\":-1,\"numeral\":\"\",\"p\":0,\"implied\":true,"
      "\"beats\":[]}],"
      "\"chord\":{\"chord\":\"Am\",\"root\":9,\"q\":\"m\",\"bass\":9,\"numeral\":\"i\",\"p\":0.88,"
      "\"notes\":[57,60,64]},"
      "\"notes\":[[0,0.5,57,0.8],[0.5,0.25,60,1]]}\n";

// Adds the comma only when there are members, since a comma before the closing brace would not be
// valid JSON and would fail every case for the wrong reason.
std::string mapText (const std::string& members)
{
    return "{\"kind\":\"kobu-meta\",\"v\":1" + (members.empty() ? "" : "," + members) + "}";
}

TEST (SampleMapFile, WritesEveryMemberInItsFixedOrderOnOneLine)
{
    EXPECT_EQ (writeSampleMap (fullMap()), kFullMapText);
}

TEST (SampleMapFile, RoundTripsWithAndWithoutTheOptionalBlocks)
{
    // The variants take away one layer at a time: all optional blocks, then only the figure inside
    // the name, then the name itself. The default map in the loop adds the case where nothing is
    // filled in.
    auto bare = fullMap();
    bare.key.reset();
    bare.meter.reset();
    bare.chord.reset();
    bare.tempo.whole.reset();
    bare.tempo.barsInMeter.reset();
    auto nameless = fullMap();
    nameless.key->name->notesGiveIt.reset();
    auto noName = fullMap();
    noName.key->name.reset();

    for (const auto& map : { fullMap(), bare, nameless, noName, SampleMap {} })
    {
        const auto text = writeSampleMap (map);
        SCOPED_TRACE (text);
        // The first line break is also the last character, so a map is one line however many bars
        // it has.
        ASSERT_EQ (text.find ('\n'), text.size() - 1);
        const auto back = readSampleMap (text);
        ASSERT_TRUE (back.has_value());
        // Equal texts alone could hide a field that neither direction handles, so the checks below
        // also compare the values with the map that was written.
        EXPECT_EQ (writeSampleMap (*back), text);

        EXPECT_EQ (back->key.has_value(), map.key.has_value());
        EXPECT_EQ (back->meter.has_value(), map.meter.has_value());
        EXPECT_EQ (back->chord.has_value(), map.chord.has_value());
        // Comparing the optionals tells an unset value from a set false or 0.
        EXPECT_EQ (back->tempo.whole, map.tempo.whole);
        EXPECT_EQ (back->tempo.barsInMeter, map.tempo.barsInMeter);
        EXPECT_EQ (back->size, map.size);
        EXPECT_EQ (back->mtimeMs, map.mtimeMs);
        EXPECT_EQ (back->ear, map.ear);
        EXPECT_EQ (back->verdict, map.verdict);
        ASSERT_EQ (back->bars.size(), map.bars.size());
        ASSERT_EQ (back->notes.size(), map.notes.size());
        if (map.key)
        {
            // The id is compared with modeWord because the text carries only that word.
            EXPECT_EQ (back->key->mode.id, map.key->modeWord);
            EXPECT_EQ (back->key->name.has_value(), map.key->name.has_value());
            if (map.key->name)
            {
                EXPECT_EQ (back->key->name->notesGiveIt, map.key->name->notesGiveIt);
            }
        }
    }

    // The commas on both sides show that the null stands in its place between other members and is
    // not just left out.
    const auto bareText = writeSampleMap (bare);
    for (const char* member : { ",\"key\":null,", ",\"meter\":null,", ",\"chord\":null," })
        EXPECT_NE (bareText.find (member), std::string::npos) << member;
    // The closing brace right after the null shows that this member is the last of its block.
    EXPECT_NE (writeSampleMap (nameless).find ("\"notesGiveIt\":null}"), std::string::npos);
    EXPECT_NE (writeSampleMap (noName).find ("\"name\":null}"), std::string::npos);

    // A downbeat of 1 lies inside the 8 beats of this map, so the reader keeps it; 8 or more would
    // come back as 0.
    auto pickup = fullMap();
    pickup.tempo.downbeat = 1.0;
    const auto pickupText = writeSampleMap (pickup);
    EXPECT_NE (pickupText.find (",\"barsInMeter\":2.5,\"downbeat\":1},"), std::string::npos) << pickupText;
    EXPECT_EQ (readSampleMap (pickupText)->tempo.downbeat, 1.0);

    const auto back = readSampleMap (writeSampleMap (fullMap()));
    EXPECT_TRUE (back->bars[1].implied);
    EXPECT_FALSE (back->bars[0].implied);
    EXPECT_EQ (back->bars[0].beats[0].rootP, 0.95);
    EXPECT_EQ (back->bars[0].beats[1].chord, "N.C.");
    EXPECT_EQ (back->notes[1].velocity, 1.0);
}

TEST (SampleMapFile, OnlyKindKobuMetaOfVersionOneIsAMap)
{
    // Owns its text because some cases are built by mapText and writeNoMap, whose results would be
    // gone before the loop if only a pointer were kept.
    struct Case
    {
        std::string text;
        bool map;
    };
    // Members may come in any order, unknown ones are ignored and space around the record is
    // allowed. A version of 1.4 passes as 1, while 0.4, a version given as text and a missing one
    // do not. The kind has to match in exact case, and the record must be the outermost value and
    // be closed.
    const Case cases[] = {
        { mapText (""), true },
        { "{\"v\":1.4,\"kind\":\"kobu-meta\"}", true },
        { " {\"kind\":\"kobu-meta\",\"v\":1,\"extra\":[1,{\"x\":null}]}\r\n", true },
        { "{\"kind\":\"kobu-meta\",\"v\":2}", false },
        { "{\"kind\":\"kobu-meta\",\"v\":\"1\"}", false },
        { "{\"kind\":\"kobu-meta\",\"v\":0.4}", false },
        { "{\"kind\":\"kobu-meta\"}", false },
        { "{\"kind\":\"Kobu-Meta\",\"v\":1}", false },
        { "{\"v\":1}", false },
        { "[{\"kind\":\"kobu-meta\",\"v\":1}]", false },
        { "{\"kind\":\"kobu-meta\",\"v\":1", false },
        { writeNoMap ("not heard"), false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (readSampleMap (c.text).has_value(), c.map);
    }
}

// A bad member costs only itself: every case here still has to read as a map, and its check looks
// at what the member became.
TEST (SampleMapFile, MistypedOrOutOfRangeMembersTakeTheirDefaults)
{
    struct Case
    {
        const char* members;
        std::function<void (const SampleMap&)> check;
    };
    const Case cases[] = {
        { "\"verdict\":\"poly\",\"ear\":\"CREPE\"",
          [] (const SampleMap& m) {
              EXPECT_EQ (m.verdict, 0);
              EXPECT_EQ (m.ear, PitchMethod::None);
          } },
        { "\"size\":1234.9,\"mtimeMs\":-5.7", [] (const SampleMap& m) {
             // Sizes and times are cut toward zero, whereas the count of bars further down is
             // rounded.
             EXPECT_EQ (m.size, 1234);
             EXPECT_EQ (m.mtimeMs, -5);
         } },
        { "\"size\":1e300,\"mtimeMs\":-1e300", [] (const SampleMap& m) {
             // Finite numbers, but far outside 64 bits; they become 0 and not the nearest limit.
             EXPECT_EQ (m.size, 0);
             EXPECT_EQ (m.mtimeMs, 0);
         } },
        { "\"size\":1e400,\"mtimeMs\":9223372036854775808", [] (const SampleMap& m) {
             // The first is too large for a double as well. The second is 2^63, one above the
             // largest value that fits.
             EXPECT_EQ (m.size, 0);
             EXPECT_EQ (m.mtimeMs, 0);
         } },
        { "\"size\":\"48000\",\"mtimeMs\":9007199254740992", [] (const SampleMap& m) {
             // Digits in quotes are not converted. The other number is 2^53, which a double still
             // holds exactly.
             EXPECT_EQ (m.size, 0);
             EXPECT_EQ (m.mtimeMs, 9007199254740992);
         } },
        { "\"key\":{\"set\":{\"pcs\":[1,2,3]}}", [] (const SampleMap& m) {
             ASSERT_TRUE (m.key.has_value());
             EXPECT_EQ (m.key->setPcs, (std::array<int, 7> { 1, 2, 3, 0, 0, 0, 0 }));
             EXPECT_EQ (m.key->tonic, -1);
             EXPECT_FALSE (m.key->name.has_value());
         } },
        { "\"key\":{\"set\":{\"pcs\":[1,2,3,4,5,6,7,8,9]},\"mode\":{\"pcs\":[0,12,-1,2.4,\"5\"],\"tonic\":15}}",
          [] (const SampleMap& m) {
              // The eighth and ninth entries are dropped.
              EXPECT_EQ (m.key->setPcs, (std::array<int, 7> { 1, 2, 3, 4, 5, 6, 7 }));
              // 12 and -1 are no pitch classes, "5" is text and two entries are missing, so all of
              // these become 0; 2.4 rounds to 2.
              EXPECT_EQ (m.key->modePcs, (std::array<int, 7> { 0, 0, 0, 2, 0, 0, 0 }));
              // An unusable tonic is -1 and not 0, since 0 is a real pitch class, the C of
              // fullMap.
              EXPECT_EQ (m.key->tonic, -1);
          } },
        { "\"key\":{\"home\":{\"pc\":4,\"alt\":[{\"name\":\"E\"},{\"pc\":2}]},\"name\":{\"notesGiveIt\":null}}",
          [] (const SampleMap& m) {
              EXPECT_EQ (m.key->home.pc, 4);
              ASSERT_EQ (m.key->homeAlt.size(), 2u);
              // An alternative without a pc keeps its place in the list with -1.
              EXPECT_EQ (m.key->homeAlt[0].pc, -1);
              EXPECT_EQ (m.key->homeAlt[0].name, "E");
              EXPECT_EQ (m.key->homeAlt[1].pc, 2);
              // The null empties only the figure; the name block around it still counts as
              // present.
              ASSERT_TRUE (m.key->name.has_value());
              EXPECT_FALSE (m.key->name->notesGiveIt.has_value());
          } },
        { "\"key\":7,\"meter\":\"7/8\"", [] (const SampleMap& m) {
             EXPECT_TRUE (m.key.has_value()); // a present, mistyped block reads as all defaults
             EXPECT_EQ (m.key->set.pc, -1);
             ASSERT_TRUE (m.meter.has_value());
             EXPECT_EQ (m.meter->beats, 0);
         } },
        { "\"key\":null,\"meter\":null,\"chord\":null", [] (const SampleMap& m) {
             EXPECT_FALSE (m.key.has_value());
             EXPECT_FALSE (m.meter.has_value());
             EXPECT_FALSE (m.chord.has_value());
         } },
        { "\"bars\":[{},{\"bar\":3,\"root\":99,\"beats\":[{\"root\":2.5}]}],\"chord\":{\"root\":-1}",
          [] (const SampleMap& m) {
              ASSERT_EQ (m.bars.size(), 2u);
              // Even an empty object makes a bar, with number 1.
              EXPECT_EQ (m.bars[0].bar, 1);
              EXPECT_EQ (m.bars[0].chord, "");
              EXPECT_EQ (m.bars[0].root, -1);
              EXPECT_EQ (m.bars[1].bar, 3);
              // A root of 99 is out of range and becomes -1, while the beat's 2.5 below is usable
              // and rounds up to 3.
              EXPECT_EQ (m.bars[1].root, -1);
              ASSERT_EQ (m.bars[1].beats.size(), 1u);
              EXPECT_EQ (m.bars[1].beats[0].root, 3);
              ASSERT_TRUE (m.chord.has_value());
              EXPECT_EQ (m.chord->chord, "");
          } },
        { "\"tempo\":{\"whole\":1,\"barsInMeter\":null,\"bars\":2.5,\"lengthOk\":\"yes\"}",
          [] (const SampleMap& m) {
              // Both members exist, so both optionals are set: the number 1 is not taken as true,
              // and the null becomes 0 instead of unset.
              EXPECT_EQ (m.tempo.whole, std::optional<bool> (false));
              EXPECT_EQ (m.tempo.barsInMeter, std::optional<double> (0.0));
              EXPECT_EQ (m.tempo.bars, 3);
              EXPECT_FALSE (m.tempo.lengthOk);
          } },
        // A map from before maps kept the downbeat starts its bars at 0 s, and
        // so does one whose downbeat is not inside its own beats.
        { "\"tempo\":{\"beats\":16,\"downbeat\":1}", [] (const SampleMap& m) { EXPECT_EQ (m.tempo.downbeat, 1.0); } },
        { "\"tempo\":{\"beats\":16}", [] (const SampleMap& m) { EXPECT_EQ (m.tempo.downbeat, 0.0); } },
        { "\"tempo\":{\"beats\":16,\"downbeat\":16}", [] (const SampleMap& m) { EXPECT_EQ (m.tempo.downbeat, 0.0); } },
        { "\"tempo\":{\"beats\":16,\"downbeat\":-1}", [] (const SampleMap& m) { EXPECT_EQ (m.tempo.downbeat, 0.0); } },
        { "\"tempo\":{\"beats\":16,\"downbeat\":\"1\"}", [] (const SampleMap& m) { EXPECT_EQ (m.tempo.downbeat, 0.0); } },
        { "\"tempo\":{\"downbeat\":2}", [] (const SampleMap& m) { EXPECT_EQ (m.tempo.downbeat, 0.0); } },
        { "\"notes\":[[1.5],[0,1,300,0.5],\"x\",[0,1,-3,\"loud\"]],\"seconds\":1e400", [] (const SampleMap& m) {
             // The lone text "x" still counts as a note, so four entries give four notes.
             ASSERT_EQ (m.notes.size(), 4u);
             EXPECT_EQ (m.notes[0].start, 1.5);
             EXPECT_EQ (m.notes[0].pitch, 0);
             // A pitch is moved to the nearer end of its range, 300 to 127 and -3 to 0, unlike a
             // root, which falls back to -1.
             EXPECT_EQ (m.notes[1].pitch, 127);
             EXPECT_EQ (m.notes[2].start, 0.0);
             EXPECT_EQ (m.notes[3].pitch, 0);
             EXPECT_EQ (m.notes[3].velocity, 0.0);
             // 1e400 overflows a double, and the result must not reach the map as infinity.
             EXPECT_EQ (m.seconds, 0.0);
         } },
        { "\"flag\":{\"slides\":1e10,\"disagree\":1,\"outOfKey\":0.5}", [] (const SampleMap& m) {
             // 1e10 does not fit the 32-bit count and becomes 0, not the largest count.
             EXPECT_EQ (m.slides, 0);
             EXPECT_FALSE (m.disagree);
             EXPECT_EQ (m.outOfKey, 0.5);
         } },
    };
    for (const auto& c : cases)
    {
        const auto text = mapText (c.members);
        SCOPED_TRACE (text);
        const auto map = readSampleMap (text);
        // Has to stop the case here, because the check reads through the optional.
        ASSERT_TRUE (map.has_value());
        c.check (*map);
    }
}

TEST (SampleMapFile, TheNoMapForm)
{
    EXPECT_EQ (writeNoMap ("not heard"), "{\"kind\":\"kobu-meta-none\",\"v\":1,\"why\":\"not heard\"}\n");
    EXPECT_EQ (readNoMap (writeNoMap ("not heard")), std::optional<std::string> ("not heard"));
    // Quote, line break and backslash all need escaping; unescaped, the line break would also
    // split the one-line record.
    EXPECT_EQ (readNoMap (writeNoMap ("DRUMS \"loop\"\n\\")), std::optional<std::string> ("DRUMS \"loop\"\n\\"));
    EXPECT_FALSE (readSampleMap (writeNoMap ("not heard")).has_value());

    // A missing or mistyped reason still gives a value, so the record keeps its meaning that there
    // is no map.
    EXPECT_EQ (readNoMap ("{\"kind\":\"kobu-meta-none\",\"v\":1}"), std::optional<std::string> (""));
    EXPECT_EQ (readNoMap ("{\"kind\":\"kobu-meta-none\",\"v\":1,\"why\":3}"), std::optional<std::string> (""));
    EXPECT_FALSE (readNoMap ("{\"kind\":\"kobu-meta-none\",\"v\":2,\"why\":\"x\"}").has_value());
    EXPECT_FALSE (readNoMap ("{\"kind\":\"kobu-meta-none\",\"why\":\"x\"}").has_value());
    // The refusal works both ways: neither reader accepts the other's record.
    EXPECT_FALSE (readNoMap (kFullMapText).has_value());
    EXPECT_FALSE (readNoMap ("kobu-meta-none").has_value());
}

TEST (SampleMapFile, NamesOfTheEarTheVerdictAndTheFile)
{
    EXPECT_EQ (pitchMethodName (PitchMethod::None), "none");
    EXPECT_EQ (pitchMethodName (PitchMethod::NoteModel), "bp");
    EXPECT_EQ (pitchMethodName (PitchMethod::Crepe), "crepe");
    EXPECT_EQ (pitchMethodName (PitchMethod::Pyin), "pyin27");
    // Numbers outside the enum, above or below it, fall back to the name of None.
    EXPECT_EQ (pitchMethodName (static_cast<PitchMethod> (7)), "none");
    EXPECT_EQ (pitchMethodName (static_cast<PitchMethod> (-1)), "none");
    // Each real method must survive the way to its name and back, since the map file stores only
    // the name.
    for (const auto m : { PitchMethod::None, PitchMethod::NoteModel, PitchMethod::Crepe, PitchMethod::Pyin })
        EXPECT_EQ (pitchMethodFromName (pitchMethodName (m)), m);
    // Names match whole and in exact case: a trailing space or a missing number at the end is
    // enough to fall back to None.
    for (const char* other : { "", "BP", "pyin", "crepe " })
        EXPECT_EQ (pitchMethodFromName (other), PitchMethod::None) << other;

    EXPECT_EQ (verdictName (2), "POLY");
    EXPECT_EQ (verdictName (1), "MONO");
    // These are the neighbours of the two named verdicts on both sides, so a range test in place
    // of an exact match would fail here.
    for (const int other : { 0, 3, -1 })
        EXPECT_EQ (verdictName (other), "DRUMS");

    EXPECT_EQ (sampleMapFileName ("446b28497e8e6025-v1"), "446b28497e8e6025-v1-map-v1.json");
}

// Damaged files: every cut of a map text short of its end is no file at all,
// and a map read from mangled text writes back to a text that reads as itself.
TEST (SampleMapFileFuzz, DamagedTextNeverCrashesAndReadsStably)
{
    const std::string full = kFullMapText;
    // Stops two characters short of the full length. A cut that loses only the final line break
    // leaves a complete record, which does read; the longest cut tried here also loses the closing
    // brace.
    for (std::size_t cut = 0; cut + 1 < full.size(); ++cut)
    {
        const auto part = std::string_view (full).substr (0, cut);
        ASSERT_FALSE (readSampleMap (part).has_value()) << cut;
        ASSERT_FALSE (readNoMap (part).has_value()) << cut;
    }

    // Characters that carry meaning in JSON. Half of the changes draw from these, so the damage
    // often hits the structure or turns one value into another instead of only spoiling letters.
    const std::string steering = "{}[]\",:\\0123456789.-e nulltrue";
    // A fixed seed gives the same texts on every run, so a failing one can be produced again.
    std::mt19937 random (7u);
    int read = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = full;
        // One to four changes each; few enough that some of the texts still parse.
        const int changes = 1 + static_cast<int> (random() % 4);
        for (int i = 0; i < changes; ++i)
        {
            const auto at = random() % text.size();
            if (random() % 2 == 0)
                text[at] = steering[random() % steering.size()];
            else
                text[at] = static_cast<char> (random() & 0xFF);
        }
        // The result does not matter here; the call only has to return.
        readNoMap (text);
        if (const auto map = readSampleMap (text))
        {
            ++read;
            // The first write already evens out the damage, for example a size that became
            // unreadable is written as 0. So the second write is compared with the first one and
            // not with the mangled text.
            const auto again = writeSampleMap (*map);
            const auto reread = readSampleMap (again);
            ASSERT_TRUE (reread.has_value()) << text;
            ASSERT_EQ (writeSampleMap (*reread), again) << text;
        }
    }
    // Without this the test would also pass if every mangled text were refused and the comparison
    // above never ran.
    EXPECT_GT (read, 0);
}
} // namespace
