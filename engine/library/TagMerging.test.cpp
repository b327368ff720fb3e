/*
 * Pins down which source wins when tags are merged, and how a kind is read from length, onsets and
 * decay. Most tests build a row by hand, run one merge step and compare whole tags, so a change in
 * confidence or source fails as surely as a change in value. The kind tests feed either synthetic
 * samples through measureLevels or hand-written Levels straight into kindFromLevels. Several tests
 * reuse a row or an answer from one step to the next, so their statements depend on order.
 */
#include "TestRows.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/TagMerging.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kobu::library;

namespace
{
constexpr auto F = TagSource::filename;
constexpr auto AI = TagSource::ai;
constexpr auto AU = TagSource::audio;
constexpr auto U = TagSource::user;

// Confidence alone does not decide: the user's 0.5 stays while a duration's 0.65 gives way. Of the
// rest, the filename's 0.9 and 0.95 are held and the empty and 0.6 audio tags are replaced.
TEST (Retag, KindAnswerReplacesOnlyWeakKinds)
{
    struct Case
    {
        TagValue<int> before;
        TagValue<int> after;
    };
    const Case cases[] = {
        { {}, tag (1, 0.8f, AI) },
        { tag (0, 0.6f, AU), tag (1, 0.8f, AI) },
        { tag (0, 0.65f, TagSource::duration), tag (1, 0.8f, AI) },
        { tag (0, 0.5f, U), tag (0, 0.5f, U) },
        { tag (0, 0.95f, F), tag (0, 0.95f, F) },
        { tag (0, 0.9f, F), tag (0, 0.9f, F) },
    };
    TagAnswer answer;
    answer.kind = 1;
    for (const auto& c : cases)
    {
        SampleTags r;
        r.kind = c.before;
        r.retag (answer);
        EXPECT_EQ (r.kind, c.after);
    }
}

// The measured tags sit at 0.3 to 0.5, so it is their audio source that keeps them, not their
// confidence. Instrument has no such shield and takes the answer.
TEST (Retag, MeasuredTempoKeyAndVoicingStay)
{
    SampleTags r;
    r.bpm = tag (97, 0.3f, AU);
    r.root = tag ("D", 0.4f, AU);
    r.scale = tag ("minor", 0.4f, AU);
    r.voicing = tag (0, 0.5f, AU);
    TagAnswer a;
    a.bpm = 120;
    a.root = "C";
    a.scale = "major";
    a.voicing = 1;
    a.instrument = 13;
    r.retag (a);
    EXPECT_EQ (r.bpm, tag (97, 0.3f, AU));
    EXPECT_EQ (r.root, tag ("D", 0.4f, AU));
    EXPECT_EQ (r.scale, tag ("minor", 0.4f, AU));
    EXPECT_EQ (r.voicing, tag (0, 0.5f, AU));
    EXPECT_EQ (r.instrument, tag (13, 0.8f, AI));

    // The same answer on a row without measures: a filename tempo of 124 at 0.6 is weak and
    // becomes 120, and the empty tags are filled.
    SampleTags weak;
    weak.bpm = tag (124, 0.6f, F);
    weak.retag (a);
    EXPECT_EQ (weak.bpm, tag (120, 0.8f, AI));
    EXPECT_EQ (weak.root, tag ("C", 0.8f, AI));
    EXPECT_EQ (weak.voicing, tag (1, 0.8f, AI));
}

TEST (Retag, InstrumentUserInstrumentAndImpliedVoicing)
{
    TagAnswer a;
    a.instrument = 18;
    a.userInstrument = "flute";
    // This row is retagged twice. The first answer must leave instrument empty, or the second
    // would not be meeting a blank tag; the user instrument is refused with it because the row
    // never took 18.
    SampleTags r;
    r.retag (a);
    EXPECT_FALSE (r.instrument.value) << "instrument 18 is not one of ours";
    EXPECT_FALSE (r.userInstrument.value);

    a.instrument = 14;
    r.retag (a);
    EXPECT_EQ (r.instrument, tag (14, 0.8f, AI));
    EXPECT_EQ (r.userInstrument, tag ("flute", 0.8f, AI));
    EXPECT_EQ (r.voicing, tag (0, 0.8f, AI)) << "leads are mono";

    // A held instrument that differs from the answer takes no user instrument,
    // and its voicing is not implied.
    SampleTags held;
    held.instrument = tag (13, 0.95f, F);
    held.retag (a);
    EXPECT_EQ (held.instrument, tag (13, 0.95f, F));
    EXPECT_FALSE (held.userInstrument.value);
    EXPECT_FALSE (held.voicing.value);

    // Index 0 is the lowest one accepted, so the instrument itself is taken here; only the lookup
    // of its voicing comes back empty.
    a.instrument = 0;
    SampleTags kick;
    kick.retag (a);
    EXPECT_FALSE (kick.voicing.value) << "a kick implies no voicing";
}

// Both spellings reduce to drum-and-bass, so the second genre would repeat the first and is
// dropped.
TEST (Retag, GenresAreCanonicalAndDistinct)
{
    TagAnswer a;
    a.genre = "Drum & Bass";
    a.genre2 = "dnb";
    SampleTags r;
    r.retag (a);
    EXPECT_EQ (r.genre, tag ("drum-and-bass", 0.8f, AI));
    EXPECT_FALSE (r.genre2.value);

    // An unknown first genre does not block the second: polka leaves genre empty, and Hip Hop is
    // still stored under genre2.
    a.genre = "polka";
    a.genre2 = "Hip Hop";
    SampleTags s;
    s.retag (a);
    EXPECT_FALSE (s.genre.value);
    EXPECT_EQ (s.genre2, tag ("hip-hop", 0.8f, AI));

    // Techno is refused because the user's house is held. The answered second genre is then
    // compared with that house, not with techno, and dropped as a repeat.
    SampleTags user;
    user.genre = tag ("house", 1.0f, U);
    a.genre = "techno";
    a.genre2 = "house";
    user.retag (a);
    EXPECT_EQ (user.genre, tag ("house", 1.0f, U));
    EXPECT_FALSE (user.genre2.value);
}

TEST (Retag, StyleMergesRowWordsFirstAndNotesNeedText)
{
    SampleTags r;
    r.style = tag ("dark", 0.85f, F);
    TagAnswer a;
    a.style = { "warm", "phat" };
    a.notes = "";
    r.retag (a);
    EXPECT_EQ (r.style, tag ("dark warm fat", 0.8f, AI));
    EXPECT_FALSE (r.notes.value);

    // Warm and phat, read as fat, are already among the row's words, so the text comes out the
    // same while confidence and source move from 0.7 filename to 0.8 ai.
    SampleTags full;
    full.style = tag ("dark warm fat acid deep", 0.7f, F);
    full.retag (a);
    EXPECT_EQ (full.style, tag ("dark warm fat acid deep", 0.8f, AI)) << "the row's words survive the cap";

    // Kick yields no style text, so style stays empty instead of being stored blank; the notes are
    // judged separately and go in.
    a.style = { "kick" };
    a.notes = "airy pluck";
    SampleTags none;
    none.retag (a);
    EXPECT_FALSE (none.style.value);
    EXPECT_EQ (none.notes, tag ("airy pluck", 0.8f, AI));
}

TEST (KeepAudioTags, MeasuredTagsOutliveANewName)
{
    SampleTags old;
    old.bpm = tag (123, 0.5f, AU);
    old.seconds = tag (4.0f, 1.0f, AU);
    old.voicing = tag (1, 0.6f, AU);
    old.root = tag ("E", 0.7f, AU);
    old.scale = tag ("minor", 0.7f, AU);
    old.heard = 1;

    // Tempo and root from the name are kept at 0.95, yet voicing falls to a measure of only 0.6.
    // Minor was measured along with E, so it is not attached to the name's F.
    SampleTags sure;
    sure.bpm = tag (124, 0.95f, F);
    sure.voicing = tag (0, 0.95f, F);
    sure.root = tag ("F", 0.95f, F);
    sure.keepAudioTags (old);
    EXPECT_EQ (sure.bpm, tag (124, 0.95f, F));
    EXPECT_EQ (sure.voicing, old.voicing) << "an audio voicing wins whatever the name's confidence";
    EXPECT_EQ (sure.root, tag ("F", 0.95f, F));
    EXPECT_FALSE (sure.scale.value) << "the scale follows only with the root";
    EXPECT_EQ (sure.seconds, old.seconds);
    EXPECT_EQ (sure.heard, 1);

    SampleTags bare;
    bare.bpm = tag (120, 0.6f, F);
    bare.keepAudioTags (old);
    EXPECT_EQ (bare.bpm, old.bpm);
    EXPECT_EQ (bare.root, old.root);
    EXPECT_EQ (bare.scale, old.scale);

    // A user tag with no value is a deliberate blank and must not be refilled by a measure. Heard
    // takes the larger count, so 3 is not lowered to the old row's 1.
    SampleTags user;
    user.bpm = TagValue<int> { std::nullopt, 1.0f, U };
    user.voicing = tag (0, 0.2f, U);
    user.root = TagValue<std::string> { std::nullopt, 1.0f, U };
    user.heard = 3;
    user.keepAudioTags (old);
    EXPECT_FALSE (user.bpm.value);
    EXPECT_EQ (user.voicing, tag (0, 0.2f, U));
    EXPECT_FALSE (user.root.value);
    EXPECT_EQ (user.heard, 3);
}

TEST (RefreshFromPath, TopsUpStyleInstrumentAndVoicingOnce)
{
    SampleTags r;
    r.path = "/lib/Warm/Lead_01.wav";
    r.style = tag ("dark", 0.8f, AI);
    r.instrument = tag (14, 0.8f, AI);
    EXPECT_TRUE (r.refreshFromPath());
    EXPECT_EQ (r.style, tag ("warm dark", 0.8f, AI)) << "text replaced, confidence and source kept";
    EXPECT_EQ (r.voicing, tag (0, 0.7f, F));
    // The copy taken after the first pass is compared whole with the row after the second, so a
    // change that went unreported would show up too.
    const auto once = r;
    EXPECT_FALSE (r.refreshFromPath());
    EXPECT_EQ (r, once);

    // With no style set beforehand, the tag found in the path is taken whole, with its own
    // confidence and source, unlike the merge above. The voicing then follows from the instrument
    // found in the same call.
    SampleTags bare;
    bare.path = "C:\\Packs\\Chords\\Pad_Dusty.wav";
    EXPECT_TRUE (bare.refreshFromPath());
    EXPECT_EQ (bare.style, tag ("lo-fi", 0.85f, F));
    EXPECT_EQ (bare.instrument, tag (13, 0.8f, TagSource::folder));
    EXPECT_EQ (bare.voicing, tag (1, 0.85f, F));
    EXPECT_FALSE (bare.refreshFromPath());

    // Blanks left by the user stay blank, and with no instrument value there is nothing to imply a
    // voicing, so the call reports no change.
    SampleTags user;
    user.path = "/lib/Warm/Lead_01.wav";
    user.style = TagValue<std::string> { std::nullopt, 1.0f, U };
    user.instrument = TagValue<int> { std::nullopt, 1.0f, U };
    EXPECT_FALSE (user.refreshFromPath());
    EXPECT_FALSE (user.style.value);
    EXPECT_FALSE (user.instrument.value);

    SampleTags empty;
    EXPECT_FALSE (empty.refreshFromPath());
}

TEST (RefreshFromPath, AOneShotDropsATempoHeardFromItsAudio)
{
    SampleTags kick;
    kick.path = "/usr/share/lmms/samples/beats/rave_kick02.ogg";
    kick.kind = tag (1, 0.8f, AI);
    kick.bpm = tag (180, 0.9f, TagSource::audio);
    EXPECT_TRUE (kick.refreshFromPath());
    EXPECT_FALSE (kick.bpm.value) << "a single sound has no beat";

    // Copied after the audio tempo was dropped, then given one from the name: the kind is still a
    // one-shot, so only the tempo's source spares it.
    auto named = kick;
    named.bpm = tag (128, 0.95f, F);
    named.refreshFromPath();
    EXPECT_EQ (named.bpm, tag (128, 0.95f, F)) << "the name's tempo stays";

    auto loop = kick;
    loop.kind = tag (0, 0.6f, TagSource::audio);
    loop.bpm = tag (180, 0.9f, TagSource::audio);
    loop.refreshFromPath();
    EXPECT_EQ (loop.bpm, tag (180, 0.9f, TagSource::audio));
}

// A row fresh from tagsFromPath must already hold all that refreshFromPath would add. If the two
// read a path differently, loading an untouched row would seem to change it.
TEST (RefreshFromPath, FreshRowsDoNotChange)
{
    for (const char* p : { "Samples/One Shots/Kicks/Kick_Hard_01.wav", "Loops/Deep House/DH_Chord_Loop_124bpm_Fm.wav",
                           "Guitar_Take.wav", "/x/Strings/Take_01.wav", "120.wav" })
    {
        auto r = tagsFromPath (p);
        EXPECT_FALSE (r.refreshFromPath()) << p;
        EXPECT_EQ (r, tagsFromPath (p)) << p;
    }
}

// A 220 Hz sine whose gain falls evenly in decibels, reaching about -dropDb at the end. With 45 dB
// the last tenth lies between -40.5 and -45 dB, well under the -30 dB limit for a one-shot; with 0
// dB the tail's RMS is about 3 dB below the peak, a loop.
std::vector<float> decaying (double seconds, double rate, double dropDb)
{
    const auto n = static_cast<std::size_t> (seconds * rate);
    std::vector<float> s (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double> (i) / static_cast<double> (n);
        const double gain = std::pow (10.0, -dropDb * t / 20.0);
        s[i] = static_cast<float> (gain * std::sin (2.0 * M_PI * 220.0 * static_cast<double> (i) / rate));
    }
    return s;
}

TEST (KindFromAudio, LengthThenDecay)
{
    struct Case
    {
        double seconds;
        double dropDb;
        float amplitude;
        TagValue<int> kind;
    };
    // The first two rows are settled by length, the next two by the tail. The last is scaled to
    // silence, so its peak fails the minimum and no kind is set.
    const Case cases[] = {
        { 0.4, 0, 1.0f, tag (1, 0.65f, TagSource::duration) },
        { 6.0, 0, 1.0f, tag (0, 0.65f, TagSource::duration) },
        { 2.0, 45, 1.0f, tag (1, 0.6f, AU) },
        { 2.0, 0, 1.0f, tag (0, 0.6f, AU) },
        { 2.0, 45, 0.0f, {} },
    };
    for (const auto& c : cases)
    {
        auto s = decaying (c.seconds, 48000.0, c.dropDb);
        for (auto& v : s)
            v *= c.amplitude;
        SampleTags r;
        r.kindFromLevels (measureLevels (s.data(), s.size(), 48000.0));
        EXPECT_EQ (r.kind, c.kind) << c.seconds << " s, " << c.dropDb << " dB";
    }

    SampleTags named;
    named.kind = tag (0, 0.6f, F);
    named.kindFromLevels ({ 0.2, 1.0f, 0.0f });
    named.kindFromSeconds (0.2);
    EXPECT_EQ (named.kind, tag (0, 0.6f, F)) << "a kind from the name is never replaced";

    // One row serves all three calls, which works only while its kind stays empty: 2.0 s is
    // undecided and 0.0 is no length, so 4.5 s is the first to set it.
    SampleTags bySeconds;
    bySeconds.kindFromSeconds (2.0);
    EXPECT_FALSE (bySeconds.kind.value);
    bySeconds.kindFromSeconds (0.0);
    EXPECT_FALSE (bySeconds.kind.value);
    bySeconds.kindFromSeconds (4.5);
    EXPECT_EQ (bySeconds.kind, tag (0, 0.65f, TagSource::duration));
}

TEST (KindFromAudio, MeasuredOnsetsDecideBetweenTheShortAndTheUnmeasuredRules)
{
    constexpr auto D = TagSource::duration;
    struct Case
    {
        const char* label;
        Levels levels;
        TagValue<int> kind;
    };
    // seconds, peak, tail, onsets measured, even, attacks after the first, their span
    const Levels even { 6.0, 1.0f, 0.001f, true, true, 7, 5.5 }, oneAttack { 6.0, 1.0f, 0.5f, true, false, 0, 0.0 };
    const Levels dryEven { 2.0, 1.0f, 0.0f, true, true, 3, 1.5 }, loudEnd { 2.0, 1.0f, 1.0f, true, false, 0, 0.0 };
    const Levels wobble { 2.0, 1.0f, 1.0f, true, true, 0, 0.0 }, uneven { 3.0, 1.0f, 0.5f, true, false, 2, 1.6 };
    const Levels early { 6.0, 1.0f, 0.5f, true, false, 3, 2.0 }, shortEven { 0.8, 1.0f, 0.001f, true, true, 3, 0.6 };
    // Tails are set against the outcome on purpose: dryEven ends silent yet is a loop, and loudEnd
    // ends at full level yet is a one-shot. That shows measured onsets are read before the tail.
    const Case cases[] = {
        { "even onsets over 6 s", even, tag (0, 0.6f, AU) },
        { "one attack over 6 s", oneAttack, tag (1, 0.6f, AU) },
        { "even onsets with a silent end", dryEven, tag (0, 0.6f, AU) },
        { "one attack with a loud end", loudEnd, tag (1, 0.6f, AU) },
        { "even flux but no attack, as a wobble", wobble, tag (1, 0.6f, AU) },
        { "attacks on to past half the length", uneven, tag (0, 0.6f, AU) },
        { "attacks only in the first third", early, tag (1, 0.6f, AU) },
        { "under a second the length still decides", shortEven, tag (1, 0.65f, D) },
        { "unmeasured onsets leave the length rule", { 6.0, 1.0f, 0.0f }, tag (0, 0.65f, D) },
        { "unmeasured onsets leave the tail rule", { 2.0, 1.0f, 0.001f }, tag (1, 0.6f, AU) },
    };
    for (const auto& c : cases)
    {
        SampleTags r;
        r.kindFromLevels (c.levels);
        EXPECT_EQ (r.kind, c.kind) << c.label;
    }
    SampleTags named;
    named.kind = tag (1, 0.6f, F);
    named.kindFromLevels (even);
    EXPECT_EQ (named.kind, tag (1, 0.6f, F)) << "a kind from the name is never replaced";

    // A file named for one kit sound (a snare's "SN3_04") holding a few hits:
    // a loop only where they keep to the grid of a tempo its bars fill.
    auto offGrid = uneven, onGrid = uneven;
    // Both copies come from uneven, whose attacks span 1.6 s of 3 s and so repeat. Only the grid
    // value and the instrument can therefore change the outcome in the table below.
    onGrid.onGrid = 1.0;
    offGrid.onGrid = 0.4;
    struct KitCase
    {
        const char* label;
        std::optional<int> instrument;
        const Levels& levels;
        int kind;
    };
    const KitCase kitCases[] = {
        { "a snare's hits off every grid", 2, offGrid, 1 },
        { "a hat's hits off every grid", 5, offGrid, 1 },
        { "a snare's hits on the sixteenths", 2, onGrid, 0 },
        { "a drum loop off the grid (a live break)", kInstrumentDrumLoops, offGrid, 0 },
        { "a bass off the grid", 11, offGrid, 0 },
        { "nothing named, off the grid", std::nullopt, offGrid, 0 },
    };
    for (const auto& c : kitCases)
    {
        SampleTags r;
        if (c.instrument)
            r.instrument = tag (*c.instrument, 0.9f, F);
        r.kindFromLevels (c.levels);
        EXPECT_EQ (r.kind, tag (c.kind, 0.6f, AU)) << c.label;
    }
}

TEST (KindFromAudio, MeasureLevelsTailLength)
{
    // One loud sample at the start of the tail window shows how long the
    // window is: in it the RMS is 1 / sqrt(window).
    std::vector<float> small (100, 0.0f);
    small[0] = 1.0f;
    auto l = measureLevels (small.data(), small.size(), 48000.0);
    EXPECT_FLOAT_EQ (l.tail, 0.1f) << "20 ms is more than the count: all 100 samples";
    EXPECT_FLOAT_EQ (l.peak, 1.0f);
    EXPECT_DOUBLE_EQ (l.seconds, 100.0 / 48000.0);

    // The loud sample is the first one inside the window; a window one sample shorter would miss
    // it and give a tail of 0. Its negative sign checks that peak is a magnitude.
    std::vector<float> big (480000, 0.0f);
    big[480000 - 48000] = -2.0f;
    l = measureLevels (big.data(), big.size(), 48000.0);
    EXPECT_FLOAT_EQ (l.tail, static_cast<float> (2.0 / std::sqrt (48000.0))) << "a tenth of the count";
    EXPECT_FLOAT_EQ (l.peak, 2.0f);

    // A tenth of 5000 is 500, less than the 960 samples in 20 ms, so the longer window is the one
    // used.
    std::vector<float> mid (5000, 0.0f);
    mid[5000 - 960] = 1.0f;
    l = measureLevels (mid.data(), mid.size(), 48000.0);
    EXPECT_FLOAT_EQ (l.tail, static_cast<float> (1.0 / std::sqrt (960.0))) << "20 ms beats a tenth";

    // Each call breaks one precondition: a null buffer, no samples, a zero rate and a negative
    // rate. All return before anything is measured.
    for (const auto& z : { measureLevels (nullptr, 10, 48000.0), measureLevels (small.data(), 0, 48000.0),
                           measureLevels (small.data(), 100, 0.0), measureLevels (small.data(), 100, -1.0) })
    {
        EXPECT_EQ (z.seconds, 0.0);
        EXPECT_EQ (z.peak, 0.0f);
        EXPECT_EQ (z.tail, 0.0f);
    }
}

TEST (Retag, AskedEnough)
{
    SampleTags r;
    EXPECT_FALSE (r.askedEnough());
    r.asked = 1;
    EXPECT_FALSE (r.askedEnough());
    r.asked = 2;
    EXPECT_TRUE (r.askedEnough());
}
} // namespace
