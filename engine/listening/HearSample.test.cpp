/*
 * Checks the verdict rules alone, then the whole path from a sample to the text of its map file,
 * and last the conversion of library rows. A KeysModel stands in for the note model, so each test
 * dictates which notes are heard and whether listening fails. identityOf supplies the identity
 * that sampleIdentity would otherwise build from a row.
 */
#include "kobu/listening/HearSample.h"

#include "kobu/library/SampleMapFile.h"

#include "ListeningTesting.h"

#include <gtest/gtest.h>

namespace
{
using namespace kobu::harmony;
using kobu::test::KeysModel;

// Several rows satisfy more than one rule on purpose, so swapping two checks in pitchVerdict
// changes a text here. The "top-loops" row, for one, is also neither listened to nor named with a
// key, yet must say "drums".
TEST (PitchVerdict, TheFirstRowThatHoldsGivesTheText)
{
    struct Case
    {
        const char* instrument;
        bool listened, pitchFound, nameKey;
        bool tonal;
        const char* text;
    };
    const Case cases[] {
        { "fx", true, true, true, false, "fx / ambience" },
        { "ambient", false, false, false, false, "fx / ambience" },
        { "kick", true, true, true, false, "drums" },
        { "top-loops", false, false, false, false, "drums" },
        { "", true, true, false, false, "no instrument and no key in the name" },
        { "", true, false, true, false, "heard no pitch" },
        { "leads", true, false, false, false, "heard no pitch" },
        { "leads", false, false, false, true, "instrument" }, // by name only no pitch is looked for
        { "keys/piano", true, true, false, true, "instrument" },
        { "", true, true, true, true, "key in the name" },
        { "", false, false, true, true, "key in the name" },
    };
    for (const auto& c : cases)
    {
        const auto v = pitchVerdict (c.instrument, c.listened, c.pitchFound, c.nameKey);
        EXPECT_EQ (v.tonal, c.tonal) << c.instrument << " " << c.text;
        EXPECT_EQ (v.text, c.text) << c.instrument;
    }
}

// Splits on '/' only, which suffices for the paths used here; without a slash, npos + 1 wraps to 0
// and the whole path becomes the name.
SampleIdentity identityOf (const char* path, const char* instrument, const char* kind = "Loop")
{
    SampleIdentity id;
    id.id = "00000000000000aa-v1";
    id.path = path;
    const std::string p (path);
    id.name = p.substr (p.find_last_of ('/') + 1);
    id.instrument = instrument;
    id.sampleKind = kind;
    id.made = "2026-12-28T00:00:00";
    return id;
}

// Pairs most instruments with and without a heard line, because hearSample can override the rule's
// text: "fx" and "kick" keep their own wording only while there are notes, and otherwise report
// "heard no pitch".
TEST (HearSample, EveryVerdictAndAMapExactlyWhenTonal)
{
    struct Case
    {
        const char* path;
        const char* instrument;
        bool heardLine; // the note model hears a line of A3
        const char* verdict;
    };
    const Case cases[] {
        { "Packs/whoosh.wav", "fx", true, "fx / ambience" },
        { "Packs/whoosh.wav", "fx", false, "heard no pitch" },
        { "Packs/kick.wav", "kick", true, "drums" },
        { "Packs/kick.wav", "kick", false, "heard no pitch" },
        { "Packs/thing.wav", "", true, "no instrument and no key in the name" },
        { "Packs/Pad Am 120.wav", "", true, "key in the name" },
        { "Packs/lead 120.wav", "leads", true, "instrument" },
        { "Packs/lead 120.wav", "leads", false, "heard no pitch" },
    };
    // 220 Hz is A3, MIDI note 57, the same pitch the model holds below. The audio is the same for
    // all cases, so only the model's answer, the path and the instrument vary.
    const auto sample = kobu::test::toneAt (220.0, 4.0);
    const std::atomic<bool> stop { false };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.path) + " " + c.instrument + (c.heardLine ? " line" : " nothing"));
        // An empty list of held notes means that listening succeeds but finds nothing, which
        // differs from the failure tested further down.
        KeysModel model (c.heardLine ? std::vector<KeysModel::Held> { { 57 } } : std::vector<KeysModel::Held> {});
        const auto heard = hearSample (
            sample, identityOf (c.path, c.instrument), {}, model, nullptr, ListenOptions {}, stop);
        EXPECT_FALSE (heard.notHeard);
        EXPECT_TRUE (heard.listening.present);
        EXPECT_EQ (heard.verdict, c.verdict);
        // Ties the two results together: a tonal verdict without a map, or a map beside a
        // non-tonal verdict, fails here.
        EXPECT_EQ (heard.map.has_value(), heard.tonal);
        const auto text = mapFileText (heard);
        if (heard.tonal)
        {
            // Asserted rather than expected, since the next line dereferences the parsed map.
            ASSERT_TRUE (readSampleMap (text));
            EXPECT_EQ (readSampleMap (text)->path, c.path);
        }
        else
        {
            EXPECT_EQ (text, writeNoMap (c.verdict)) << "a verdict without a map is the no-map text";
        }
    }
}

// The name and instrument would make this sample tonal, so the outcome can come only from the
// failed listening. The text must read back as "not heard", which keeps a failure apart from a
// sample that was heard and had no pitch.
TEST (HearSample, AFailedListeningIsNotHeard)
{
    KeysModel model (std::vector<KeysModel::Held> { { 57 } });
    model.fail = true;
    const std::atomic<bool> stop { false };
    const auto heard = hearSample (kobu::test::toneAt (220.0, 2.0), identityOf ("Packs/lead.wav", "leads"), {}, model,
        nullptr, ListenOptions {}, stop);
    EXPECT_TRUE (heard.notHeard);
    EXPECT_FALSE (heard.tonal);
    EXPECT_FALSE (heard.map);
    EXPECT_EQ (heard.verdict, "not heard");
    EXPECT_EQ (readNoMap (mapFileText (heard)), std::optional<std::string> ("not heard"));
}

TEST (HearSample, TheNameVerdictIdentityAndTagTempoComeFromTheRow)
{
    EXPECT_EQ (nameVerdict (identityOf ("a/Pad F#m.wav", "")).text, "key in the name");
    EXPECT_EQ (nameVerdict (identityOf ("a/Pad.wav", "")).text, "no instrument and no key in the name");
    // The name "x" states no key, so the instrument alone has to carry this verdict.
    EXPECT_TRUE (nameVerdict (identityOf ("a/x.wav", "808")).tonal);

    kobu::library::SampleTags row;
    // A backslash path checks that the file name is cut out on any platform.
    row.path = "C:\\Packs\\Bass Loop.wav";
    row.instrument = { 11, 0.95f, kobu::library::TagSource::filename };
    row.kind = { 1, 0.9f, kobu::library::TagSource::audio };
    row.bpm = { 124, 0.6f, kobu::library::TagSource::folder };
    const auto id = sampleIdentity (row, 42, 7, "key", "now");
    EXPECT_EQ (id.name, "Bass Loop.wav");
    EXPECT_EQ (id.instrument, "bass");
    EXPECT_EQ (id.sampleKind, "OneShot");
    EXPECT_EQ (id.size, 42);
    EXPECT_EQ (id.mtimeMs, 7);
    const auto tempo = tagTempo (row);
    EXPECT_EQ (tempo.bpm, 124.0);
    EXPECT_EQ (tempo.source, "folder");

    // A row without tags must give empty texts and a tempo of 0 with no source, not made-up
    // defaults.
    kobu::library::SampleTags bare;
    bare.path = "x.wav";
    EXPECT_TRUE (sampleIdentity (bare, 0, 0, "", "").instrument.empty());
    EXPECT_TRUE (sampleIdentity (bare, 0, 0, "", "").sampleKind.empty());
    EXPECT_EQ (tagTempo (bare).bpm, 0.0);
    EXPECT_TRUE (tagTempo (bare).source.empty());
}
} // namespace
