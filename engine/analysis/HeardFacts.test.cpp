/*
 * Follows what was heard in a sample from its notes to the tags of its library row. heardFacts
 * reads voicing, key, root and third from a Hearing, followMapKey then brings them in line with
 * the sample's map, and takeHeardFacts writes them to the row where no stronger source stands. The
 * order matters, because followMapKey edits the facts in place and the row sees only the result.
 * Pitch classes count from C as 0, so 9 is A, and -1 means no root or no key.
 */
#include "kobu/analysis/HeardFacts.h"

#include <gtest/gtest.h>

namespace
{
using kobu::Note;
using kobu::harmony::HeardFacts;
using kobu::harmony::Hearing;
using kobu::library::SampleTags;
using kobu::library::TagSource;

// Tonal is set here because heardFacts returns empty facts without it. Notes are written as start,
// length, pitch and velocity, and the default length of 4.0 makes a note of 1.0 or longer count
// towards the bass.
Hearing hearing (int voicing, std::vector<Note> notes, double length = 4.0)
{
    Hearing h;
    h.tonal = true;
    h.voicing = voicing;
    h.notes = std::move (notes);
    h.length = length;
    return h;
}

// heardFacts returns before it copies the voicing, so even the voicing of 1 given here is lost.
// With voicing 0 and root -1, takeHeardFacts finds nothing to write and reports no change.
TEST (HeardFactsTest, AHearingThatIsNotTonalGivesNothingAndChangesNoRow)
{
    Hearing h = hearing (1, { { 0.0, 1.0, 60, 0.8f } });
    h.tonal = false;
    const auto facts = kobu::harmony::heardFacts (h);
    EXPECT_FALSE (facts.tonal);
    EXPECT_EQ (facts.voicing, 0);
    EXPECT_EQ (facts.key.tonic, -1);
    EXPECT_EQ (facts.root, -1);
    SampleTags row;
    row.kind = { 1, 0.65f, TagSource::duration };
    EXPECT_FALSE (row.takeHeardFacts (facts));
}

// With one note at a time the root is the heaviest pitch class, and its confidence is that class's
// share of the weight: 3 of 4 gives 0.75, while 9 of 10 would give 0.9 and is cut to 0.8. No chord
// is fitted, so no third is named.
TEST (HeardFactsTest, AMonoHearingTakesItsHeaviestPitchClassCappedAtEightTenths)
{
    struct Case
    {
        const char* label;
        double cLength, eLength;
        float velocity;
        float confidence;
    } cases[] {
        { "C 3, E 1", 3.0, 1.0, 1.0f, 0.75f },
        { "C 9, E 1", 9.0, 1.0, 1.0f, 0.8f },
        // Velocity 0.01 weighs as 0.05 for both, so the share is unchanged.
        { "quiet notes weigh as 0.05", 3.0, 1.0, 0.01f, 0.75f },
    };
    for (const auto& c : cases)
    {
        // The E starts where the C ends, so the two never sound together.
        const auto facts = kobu::harmony::heardFacts (hearing (
            1, { { 0.0, c.cLength, 60, c.velocity }, { c.cLength, c.eLength, 64, c.velocity } }, 10.0));
        EXPECT_TRUE (facts.tonal) << c.label;
        EXPECT_EQ (facts.voicing, 1) << c.label;
        EXPECT_FLOAT_EQ (facts.voicingConfidence, 0.9f) << c.label;
        EXPECT_EQ (facts.root, 0) << c.label;
        EXPECT_NEAR (facts.rootConfidence, c.confidence, 1e-6) << c.label;
        EXPECT_TRUE (facts.scale.empty ()) << c.label;
    }
}

// A poly hearing is scored against each chord template on all twelve roots. The notes here last
// the whole length, so the lowest one serves as the bass. The scale comes from the winning chord:
// a third of 3 semitones gives minor, 4 gives major, and a sus4 has neither.
TEST (HeardFactsTest, APolyHearingTakesTheBestChordsRootAndItsThird)
{
    struct Case
    {
        const char* label;
        std::vector<int> pitches;
        int root;
        const char* scale;
    } cases[] {
        { "A minor triad", { 57, 60, 64 }, 9, "minor" },
        { "C major triad", { 48, 52, 55 }, 0, "major" },
        { "D sus4 has no third", { 50, 55, 57 }, 2, "" },
    };
    for (const auto& c : cases)
    {
        std::vector<Note> notes;
        for (int p : c.pitches)
            notes.push_back ({ 0.0, 4.0, p, 0.8f });
        const auto facts = kobu::harmony::heardFacts (hearing (2, notes));
        EXPECT_EQ (facts.root, c.root) << c.label;
        EXPECT_EQ (facts.scale, c.scale) << c.label;
        // The confidence is the lead over the best chord on another root plus 0.3, held to 0.1 to
        // 0.8, so the range is checked and not a figure that hangs on the scores.
        EXPECT_GE (facts.rootConfidence, 0.1f) << c.label;
        EXPECT_LE (facts.rootConfidence, 0.8f) << c.label;
    }
}

// The voicing is copied before the check for empty notes, and the root is worked out after it.
TEST (HeardFactsTest, ATonalHearingWithoutNotesHasVoicingButNoRoot)
{
    const auto facts = kobu::harmony::heardFacts (hearing (2, {}));
    EXPECT_EQ (facts.voicing, 2);
    EXPECT_EQ (facts.root, -1);
}

// Facts of a single C#, built by hand. The confidence of 0.95 is higher than heardFacts gives, so
// that the cap in takeHeardFacts shows. The scale is filled in although a one-shot must not take
// it, and because it is not empty the rule for a lone pitch class does not apply.
HeardFacts oneShotFacts ()
{
    HeardFacts f;
    f.tonal = true;
    f.voicing = 1;
    f.voicingConfidence = 0.9f;
    f.root = 1;
    f.rootConfidence = 0.95f;
    f.scale = "minor";
    return f;
}

// Facts with a key but no root: a loop's row takes its root from the key's tonic. The last number
// of the key is its source, and takeHeardFacts accepts only 3.
HeardFacts loopFacts (int tonic, bool minor)
{
    HeardFacts f;
    f.tonal = true;
    f.voicing = 2;
    f.voicingConfidence = 0.9f;
    f.key = { tonic, minor ? 1 : 0, 0.7f, 3 };
    return f;
}

// For a one-shot the root comes from facts.root and a scale is never written. A scale the audio
// gave earlier is removed, while one from the user or a file name is left.
TEST (HeardFactsTest, AOneShotTakesItsNoteAsRootAndNoScaleUnlessANamedSourceGaveThem)
{
    SampleTags row;
    row.kind = { 1, 0.65f, TagSource::duration };
    row.scale = { std::string ("major"), 0.6f, TagSource::audio }; // what an earlier hearing said
    EXPECT_TRUE (row.takeHeardFacts (oneShotFacts ()));
    EXPECT_EQ (row.root.value, "C#");
    EXPECT_FLOAT_EQ (row.root.confidence, 0.8f);
    EXPECT_EQ (row.root.source, TagSource::audio);
    EXPECT_FALSE (row.scale.value) << "a single note is no scale, and the one heard before goes";
    EXPECT_EQ (row.voicing.value, 0);
    EXPECT_EQ (row.voicing.source, TagSource::audio);
    // The voicing already holds 0 from the audio at exactly 0.9 and the root is already C# from
    // the audio, so both writes are skipped. A true here would mark the row as changed on every
    // hearing.
    EXPECT_FALSE (row.takeHeardFacts (oneShotFacts ())) << "the same facts again change nothing";

    // A hit heard as a chord (a stab, or a bass hit whose overtones the notes
    // read as one) keeps its root; one chord is no key, so no scale, and the
    // one an earlier hearing gave it goes.
    auto chordHit = oneShotFacts ();
    chordHit.voicing = 2;
    SampleTags stab;
    stab.kind = { 1, 0.65f, TagSource::duration };
    stab.scale = { std::string ("major"), 0.6f, TagSource::audio };
    EXPECT_TRUE (stab.takeHeardFacts (chordHit));
    EXPECT_EQ (stab.root.value, "C#");
    EXPECT_FALSE (stab.scale.value);

    SampleTags typed;
    typed.kind = { 1, 0.65f, TagSource::duration };
    // A root from the user ends the call early, but only after the voicing has been written, which
    // is why the result is still true.
    typed.root = { std::string ("F"), 1.0f, TagSource::user };
    typed.scale = { std::string ("major"), 1.0f, TagSource::user };
    EXPECT_TRUE (typed.takeHeardFacts (oneShotFacts ())) << "the voicing still changes";
    EXPECT_EQ (typed.root.value, "F");
    EXPECT_EQ (typed.scale.value, "major");
    EXPECT_EQ (typed.voicing.value, 0);
}

// The facts count voicing as 1 for mono and 2 for poly, while the row stores 0 and 1, so the mono
// hearing here tries to write 0 over a stored 1. The user's value stays at any confidence, and
// that of another source that is not the audio only from 0.9 up.
TEST (HeardFactsTest, TheVoicingGivesWayOnlyToTheUserOrAHeldOtherSource)
{
    struct Case
    {
        const char* label;
        kobu::library::TagValue<int> voicing;
        int expected;
        TagSource source;
    } cases[] {
        { "poly from the folder at 0.9 stays", { 1, 0.9f, TagSource::folder }, 1, TagSource::folder },
        { "poly from the folder at 0.6 gives way", { 1, 0.6f, TagSource::folder }, 0, TagSource::audio },
        { "the user's stays", { 1, 0.3f, TagSource::user }, 1, TagSource::user },
        { "none yet", {}, 0, TagSource::audio },
    };
    for (const auto& c : cases)
    {
        SampleTags row;
        row.kind = { 1, 0.65f, TagSource::duration };
        row.voicing = c.voicing;
        row.takeHeardFacts (oneShotFacts ());
        EXPECT_EQ (row.voicing.value, c.expected) << c.label;
        EXPECT_EQ (row.voicing.source, c.source) << c.label;
    }
}

// A loop without a named root takes root and scale from the key. Under a root from the file name
// it takes only the scale, and only where the row has none and the heard tonic is that same note.
TEST (HeardFactsTest, ALoopTakesTheHeardKeyOrOnlyTheScaleUnderANamedRootOfThatNote)
{
    SampleTags loop;
    loop.kind = { 0, 0.65f, TagSource::duration };
    EXPECT_TRUE (loop.takeHeardFacts (loopFacts (3, false)));
    EXPECT_EQ (loop.root.value, "Eb") << "E-flat major is spelt with flats";
    EXPECT_EQ (loop.scale.value, "major");
    EXPECT_FLOAT_EQ (loop.scale.confidence, 0.7f);

    SampleTags named;
    named.kind = { 0, 0.65f, TagSource::duration };
    named.root = { std::string ("C#"), 0.8f, TagSource::filename };
    // This already matches the poly voicing of the facts, so the true below can come only from the
    // scale.
    named.voicing = { 1, 0.9f, TagSource::audio };
    EXPECT_TRUE (named.takeHeardFacts (loopFacts (1, true)));
    EXPECT_EQ (named.root.value, "C#");
    EXPECT_EQ (named.scale.value, "minor");

    SampleTags other = named;
    // The scale is emptied so that the differing note alone stops the write: D is 2 and C# is 1.
    other.scale = {};
    EXPECT_FALSE (other.takeHeardFacts (loopFacts (2, false)))
        << "a heard D under a named C# changes nothing";
    EXPECT_FALSE (other.scale.value);

    HeardFacts unmeasured = loopFacts (4, false);
    // The tonic is valid, so only the source keeps the key out of the row. The voicing is still
    // written.
    unmeasured.key.source = 1;
    SampleTags plain;
    plain.kind = { 0, 0.65f, TagSource::duration };
    plain.takeHeardFacts (unmeasured);
    EXPECT_FALSE (plain.root.value) << "only a measured key is written";
}

// When nearly all the weight is on one pitch class, heardFacts drops the key and takes the
// heaviest class as root, even for a poly hearing. The stray G sounds for 0.5 of 10.5 in all,
// about 5 percent at equal velocity, and so does not make a second class.
TEST (HeardFactsTest, OnePitchClassGivesARootAndNoScale)
{
    struct Case
    {
        const char* label;
        int voicing;
        std::vector<Note> notes;
        int kind;
    } cases[] {
        { "a 5 s sine at 440 Hz looped", 1, { { 0.0, 5.0, 69, 0.8f } }, 0 },
        { "A in octaves, a stray G under a tenth", 2,
          { { 0.0, 5.0, 57, 0.8f }, { 0.0, 5.0, 69, 0.8f }, { 2.0, 0.5, 67, 0.8f } }, 0 },
        { "a held octave as a one-shot", 2, { { 0.0, 2.0, 45, 0.8f }, { 0.0, 2.0, 57, 0.8f } }, 1 },
    };
    for (const auto& c : cases)
    {
        const auto facts = kobu::harmony::heardFacts (hearing (c.voicing, c.notes, 5.0));
        EXPECT_EQ (facts.key.tonic, -1) << c.label << ": one note has no key";
        EXPECT_EQ (facts.root, 9) << c.label;
        EXPECT_TRUE (facts.scale.empty ()) << c.label;

        SampleTags row;
        row.kind = { c.kind, 0.65f, TagSource::duration };
        // A lone root clears this scale on a loop as well as on a one-shot, since it came from the
        // audio.
        row.scale = { std::string ("minor"), 0.7f, TagSource::audio }; // what an earlier hearing stored
        EXPECT_TRUE (row.takeHeardFacts (facts)) << c.label;
        EXPECT_EQ (row.root.value, "A") << c.label;
        EXPECT_EQ (row.root.source, TagSource::audio) << c.label;
        EXPECT_FALSE (row.scale.value) << c.label;

        SampleTags named = row;
        // Only the source differs from the scale above, and that is enough to keep it.
        named.scale = { std::string ("minor"), 0.95f, TagSource::filename };
        named.takeHeardFacts (facts);
        EXPECT_EQ (named.scale.value, "minor") << c.label << ": the name's scale stays";
    }

    // Two pitch classes of weight still make a key.
    const auto fifth = kobu::harmony::heardFacts (hearing (1, { { 0.0, 2.5, 69, 0.8f }, { 2.5, 2.5, 64, 0.8f } }, 5.0));
    // A and E weigh the same here, so neither can be passed over as stray and the key stands.
    EXPECT_GE (fifth.key.tonic, 0);
    EXPECT_EQ (fifth.key.source, 3);
}

// A one-shot needs a known family above 9, while a loop also passes without one. A row without a
// kind, or one inside a kit's folder, fails whatever its family. Cases that give no path use the
// plain one, which has no kit folder.
TEST (HeardFactsTest, PitchedCandidatesAreDecidedByKindAndFamily)
{
    struct Case
    {
        const char* label;
        std::optional<int> kind, instrument;
        bool expected;
        const char* path = "/samples/sound.wav";
    } cases[] {
        { "no kind", std::nullopt, 12, false },
        { "one-shot of family 3", 1, 3, false },
        { "one-shot without family", 1, std::nullopt, false },
        { "one-shot bass", 1, 11, true },
        { "loop without family", 0, std::nullopt, true },
        { "drum loop", 0, 9, false },
        { "808 loop", 0, 10, true },
        { "a kit's loop without family", 0, std::nullopt, false, "/kits/rumpf_kit_z01_h2/beats_06-21.flac" },
        { "a kit's bass", 1, 11, false, "C:\\Drumkits\\Electro\\bass.wav" },
        { "a kit word in the file name only", 0, std::nullopt, true, "/samples/kit.wav" },
    };
    for (const auto& c : cases)
    {
        SampleTags row;
        row.path = c.path;
        // Only the values are set, as isPitchedCandidate reads neither confidence nor source.
        row.kind.value = c.kind;
        row.instrument.value = c.instrument;
        EXPECT_EQ (kobu::library::isPitchedCandidate (row), c.expected) << c.label;
    }
}
// A map with a mode replaces key, root and scale. A map with only a home replaces the root and
// drops key and scale, unless the notes' key has that same tonic, so this relies on the C triad
// not being heard in G.
TEST (HeardFactsTest, TheRowSaysTheKeyOfItsMap)
{
    // A poly loop whose notes alone read some key of their own (a C triad held).
    const auto facts = kobu::harmony::heardFacts (hearing (2, { { 0.0, 4.0, 48, 0.8f }, { 0.0, 4.0, 52, 0.8f }, { 0.0, 4.0, 55, 0.8f } }));
    ASSERT_GE (facts.key.tonic, 0);

    kobu::harmony::SampleMap minor, rootOnly, keyless;
    minor.key.emplace();
    minor.key->tonic = 9;
    // Dorian counts as a minor mode, so the key and the scale both come out as minor.
    minor.key->modeWord = "dorian";
    minor.key->mode.p = 0.55;
    rootOnly.key.emplace();
    // The home's second field is the pitch class and its last the confidence. No mode is given, so
    // followMapKey falls through to the home.
    rootOnly.key->home = { "7", 7, "G", 0.45 };
    struct Case
    {
        const char* what;
        const kobu::harmony::SampleMap& map;
        int keyTonic, root;
        const char* scale;
        const char* rowRoot;
        std::optional<std::string> rowScale;
    };
    const Case cases[] = {
        { "a map with a minor-like mode", minor, 9, 9, "minor", "A", "minor" },
        { "a map with a root alone", rootOnly, -1, 7, "", "G", std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs its own copy, since followMapKey changes the facts it is given.
        auto followed = facts;
        kobu::harmony::followMapKey (followed, c.map);
        EXPECT_EQ (followed.key.tonic, c.keyTonic);
        EXPECT_EQ (followed.root, c.root);
        EXPECT_EQ (followed.scale, c.scale);
        EXPECT_EQ (followed.voicing, facts.voicing);

        // A loop the audio gave a major key before.
        SampleTags row;
        row.kind = { 0, 0.6f, TagSource::audio };
        row.scale = { std::string ("major"), 0.6f, TagSource::audio };
        // With the first map the new key overwrites major with minor. With the second, root 7
        // without key or scale reads as one pitch class, so the old major is removed and only G is
        // written.
        row.takeHeardFacts (followed);
        EXPECT_EQ (row.root.value, c.rowRoot);
        EXPECT_EQ (row.scale.value, c.rowScale);
    }
    // The key takes the mode's confidence as it is, held to 0 to 1; the cap of 0.8 is for the
    // root's confidence.
    EXPECT_FLOAT_EQ ([&] { auto f = facts; kobu::harmony::followMapKey (f, minor); return f.key.confidence; }(), 0.55f);

    auto unchanged = facts;
    kobu::harmony::followMapKey (unchanged, keyless);
    EXPECT_EQ (unchanged.key.tonic, facts.key.tonic) << "a map without a key says nothing";
    EXPECT_EQ (unchanged.root, facts.root);

    ASSERT_EQ (facts.scale, "major");
    // A chord hit: its map (a one-shot's, so no mode) may find another home,
    // but the row keeps the root and third the chord rings, for pitching it.
    auto hit = facts;
    // This map has neither a chord nor notes, so nothing speaks against the root already heard.
    // The home of G is not used, and only the key is cleared.
    auto hitMap = rootOnly;
    hitMap.sampleKind = "OneShot";
    kobu::harmony::followMapKey (hit, hitMap);
    EXPECT_EQ (hit.key.tonic, -1);
    EXPECT_EQ (hit.root, facts.root);
    EXPECT_EQ (hit.scale, facts.scale);
    SampleTags hitRow;
    hitRow.kind = { 1, 0.6f, TagSource::audio };
    hitRow.takeHeardFacts (hit);
    EXPECT_EQ (hitRow.root.value, std::optional<std::string> (kobu::harmony::spellPitchClass (facts.root, false)));
    EXPECT_FALSE (hitRow.scale.value) << "a hit's key is its root, never a scale from its chord";

    // Default facts are not tonal, so followMapKey returns before it looks at the map.
    HeardFacts silent;
    kobu::harmony::followMapKey (silent, minor);
    EXPECT_EQ (silent.key.tonic, -1) << "a sound that is not tonal keeps no key";
}

// Covers where the notes and the map partly agree. For a loop, a home equal to the key's tonic
// keeps the key. For a hit, the map's chord comes first, and its home counts only when there is no
// chord and the map has notes, none of them on the root.
TEST (HeardFactsTest, ALoopKeepsTheKeyOfItsNotesAndAHitARootItsMapHolds)
{
    const auto facts = kobu::harmony::heardFacts (hearing (2, { { 0.0, 4.0, 48, 0.8f }, { 0.0, 4.0, 52, 0.8f }, { 0.0, 4.0, 55, 0.8f } }));
    ASSERT_GE (facts.key.tonic, 0);
    ASSERT_EQ (facts.root, 0) << "the C triad's root";

    // A loop whose map heard no mode over its beats, but the root the notes' key has.
    kobu::harmony::SampleMap agrees;
    agrees.key.emplace();
    agrees.key->home = { "h", facts.key.tonic, "", 0.5 };
    auto loop = facts;
    kobu::harmony::followMapKey (loop, agrees);
    EXPECT_EQ (loop.key.tonic, facts.key.tonic) << "the key the notes give";
    // The root moves to the key's tonic, which need not be the root of the chord, so that root and
    // scale describe one key.
    EXPECT_EQ (loop.root, facts.key.tonic);
    EXPECT_EQ (loop.scale, facts.key.isMinor() ? "minor" : "major");
    SampleTags row;
    row.kind = { 0, 0.6f, TagSource::audio };
    row.takeHeardFacts (loop);
    EXPECT_EQ (row.scale.value, std::optional<std::string> (loop.scale));

    // A held chord whose map heard another chord: the row takes the map's (A minor).
    kobu::harmony::SampleMap chordHit;
    chordHit.sampleKind = "OneShot";
    chordHit.key.emplace();
    chordHit.key->home = { "h", 9, "A", 0.5 };
    // A chord with a valid root is taken before the home is considered. Its quality gives the
    // third, so A with "m" yields root 9 and minor in place of the C major heard in the notes.
    chordHit.chord = kobu::harmony::SampleMap::Beat {};
    chordHit.chord->root = 9;
    chordHit.chord->quality = "m";
    chordHit.chord->p = 0.7;
    auto hit = facts;
    kobu::harmony::followMapKey (hit, chordHit);
    EXPECT_EQ (hit.root, 9);
    EXPECT_EQ (hit.scale, "minor");
    EXPECT_EQ (hit.key.tonic, -1);
    // A bass hit whose overtones the map read as that chord: its note, no scale.
    auto bassHit = facts;
    // Only the voicing differs from the hit above: the chord still gives the root, but its third
    // is taken only when the facts say poly.
    bassHit.voicing = 1;
    kobu::harmony::followMapKey (bassHit, chordHit);
    EXPECT_EQ (bassHit.root, 9);
    EXPECT_EQ (bassHit.scale, "");

    // No chord in the map and none of its notes is the row's root: its home.
    auto organ = chordHit;
    // The chord has to go first, or it would be used and the home never reached.
    organ.chord.reset();
    organ.key->home = { "h", 6, "F#", 0.5 };
    // Pitches 54 and 61 are pitch classes 6 and 1, so the C of the facts is not in the map and the
    // home of F# replaces it. The scale is cleared because the third belonged to the C chord.
    organ.notes = { { 0.0, 2.0, 54, 0.8, 0 }, { 0.0, 2.0, 61, 0.8, 0 } };
    auto held = facts;
    kobu::harmony::followMapKey (held, organ);
    EXPECT_EQ (held.root, 6);
    EXPECT_EQ (held.scale, "");
    // Pitch 48 is a C, so the map now holds the root and the home is passed over.
    organ.notes.push_back ({ 0.0, 2.0, 48, 0.8, 0 });
    // Starts again from the heard facts, as the call above has already moved this root to 6.
    held = facts;
    kobu::harmony::followMapKey (held, organ);
    EXPECT_EQ (held.root, 0) << "a root the map holds stays";
}
} // namespace
