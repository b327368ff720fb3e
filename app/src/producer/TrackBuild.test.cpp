/*
 * Pins the build's texts word for word and its writer masks bit for bit, along with the rule for
 * when a strip has a sound. The tests fill plain settings, plans and states, call one function and
 * compare the result, so they need no running producer. Plan lines start from a shared example
 * plan, which a test copies before it changes fields. A change of wording, order or separators in
 * the texts has to be made here too.
 */
#include "producer/TrackBuild.h"
#include "producer/TrackBuildTesting.h"

#include "kobu/PlayerState.h"

#include <gtest/gtest.h>

using kobu::test::examplePlan;
using kobu::ui::AiProducer;
using kobu::ui::BuildState;
using kobu::ui::CreateSettings;
namespace building = kobu::ui::building;

namespace
{
// The expected texts hold a dash and a middle dot as UTF-8 bytes, which the plain const char*
// constructor of juce::String, meant for ASCII, would not decode.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (TrackBuildTexts, SettingsLineNamesEveryRowAndTheKeeps)
{
    CreateSettings defaults;
    EXPECT_EQ (building::settingsLine (defaults), "") << "the defaults write no line";

    // One row for each word the line knows, with the last four rows switched off. Rows left
    // untouched are on and read "ai", as the second case shows for rows 6 to 8.
    CreateSettings s;
    s.rows[0].kit = true;
    s.rows[1].instrument = 11;
    s.rows[2].mode = 1;
    s.rows[3].mode = 2;
    for (int i = 4; i < 8; ++i)
        s.rows[(size_t) i].on = false;
    s.keepBpm = true;
    EXPECT_EQ (building::settingsLine (s),
               utf8 ("build: settings \xe2\x80\x94 1:ai(kit) 2:ai(bass) 3:midi 4:rnd 5:keep 6:keep 7:keep 8:keep "
                     "\xc2\xb7 keep bpm"));

    // The first that applies of kit, preset, instrument; only on AI rows.
    CreateSettings t;
    // Rows 1 and 2 hold two competing choices each, to show that the kit beats the preset and the
    // preset beats the instrument. Rows 4 and 5 carry an instrument and a kit that their midi and
    // rnd modes must not print.
    t.rows[0].kit = true;
    t.rows[0].preset = "Warm Pad";
    t.rows[1].preset = "Warm Pad";
    t.rows[1].instrument = 11;
    t.rows[2].instrument = 12;
    t.rows[3].mode = 1;
    t.rows[3].instrument = 11;
    t.rows[4].mode = 2;
    t.rows[4].kit = true;
    t.keepKey = true;
    EXPECT_EQ (building::settingsLine (t),
               utf8 ("build: settings \xe2\x80\x94 1:ai(kit) 2:ai(synth Warm Pad) 3:ai(keys/piano) 4:midi 5:rnd "
                     "6:ai 7:ai 8:ai \xc2\xb7 keep key"));
}

TEST (TrackBuildTexts, RandomizedNote)
{
    // The last two entries expect the same note, since no attempts and no successes read alike.
    // The entries with one success guard the singular "strip".
    const struct
    {
        int attempts, successes;
        const char* note;
    } table[] = {
        { 8, 2, "2 strips randomized, 6 with nothing indexed" },
        { 1, 1, "1 strip randomized" },
        { 3, 3, "3 strips randomized" },
        { 2, 1, "1 strip randomized, 1 with nothing indexed" },
        { 4, 0, "nothing to randomize \xe2\x80\x94 point the strips at instruments the library holds" },
        { 0, 0, "nothing to randomize \xe2\x80\x94 point the strips at instruments the library holds" },
    };
    // Both inputs are streamed into the failure message, as the loop would otherwise not tell
    // which entry broke.
    for (const auto& row : table)
        EXPECT_EQ (building::randomizedText (row.attempts, row.successes), utf8 (row.note))
            << row.attempts << " " << row.successes;
}

TEST (TrackBuildTexts, PlanLineOfTheExampleAndEachOptionalPiece)
{
    EXPECT_EQ (building::planLine (examplePlan()),
               utf8 ("build: plan landed \xc2\xb7 122 bpm \xc2\xb7 A minor \xc2\xb7 Am F C G \xc2\xb7 swing 56 (stored) "
                     "\xc2\xb7 energy 4 \xc2\xb7 hero strip 3 \xc2\xb7 slots: KIT=DRUM_KIT bass=BASS "
                     "SYNTH:Warm_Pad=CHORDS leads=MAIN_MELODY - - - -"));

    // Nothing optional: no tempo, key, chords or hero.
    AiProducer::Sheet bare;
    // Swing 50 and energy 3 are a new sheet's own defaults, and its slots have no instrument,
    // hence the eight dashes.
    EXPECT_EQ (building::planLine (bare),
               utf8 ("build: plan landed \xc2\xb7 swing 50 (stored) \xc2\xb7 energy 3 \xc2\xb7 slots: - - - - - - - -"));

    auto plan = examplePlan();
    // With the scale gone, the root must be followed directly by the separator before the chords.
    plan.request.scale.reset();
    plan.genreSheet = "house";
    // Counted from 0, so it is printed as strip 6 behind the example's hero strip 3.
    plan.hero2 = 5;
    kobu::library::LibraryFolder packs;
    packs.name = "Packs/Dusty";
    plan.request.folder = packs;
    kobu::library::LibraryFolder keys;
    keys.name = "Keys";
    plan.slots[2].folder = keys;
    plan.addedByBand[1] = true;
    plan.roles[4] = 42; // no such role: no name
    // Without an instrument the slot would print only a dash, and the role with no name would
    // never be reached.
    plan.slots[4].instrument = 16;
    plan.bandFromBrief = true;
    plan.kits[0].name = "Dusty";
    // Bits 0, 1 and 3, so pads 1, 2 and 4.
    plan.kits[0].padMask = 0x0b;
    const auto line = building::planLine (plan);
    // The fragments below are checked together with their separators, so a piece that turns up in
    // the wrong place or order fails too.
    const auto dot = utf8 (" \xc2\xb7 ");
    EXPECT_TRUE (line.contains (dot + "A" + dot + "Am F C G")) << "a root without a scale: " << line;
    EXPECT_TRUE (line.contains (dot + "sheet house" + dot + "swing 56")) << line;
    EXPECT_TRUE (line.contains (dot + "hero strip 3 + 6" + dot + "folder Packs/Dusty" + dot + "strip 3 folder Keys"
                                + dot + "slots:"))
        << line;
    EXPECT_TRUE (line.contains (" bass=BASS+ ")) << "the band check's mark: " << line;
    EXPECT_TRUE (line.contains ("leads=MAIN_MELODY ambient= - - -")) << line;
    EXPECT_TRUE (line.endsWith (dot + "band: the brief's own" + dot + "kit on strip 1 \"Dusty\" pads 1 2 4")) << line;

    // A root that is no note name leaves the chords as tokens.
    auto odd = examplePlan();
    // The tokens are semitones above the tonic: in the example's key of A, 8 is F, 3 is C and 10
    // is G. With no pitch to count from, the numbers themselves stay in the line.
    odd.request.root = "Q";
    odd.request.scale.reset();
    EXPECT_TRUE (building::planLine (odd).contains (dot + "Q" + dot + "0:m 8 3 10" + dot)) << building::planLine (odd);
}

TEST (TrackBuildTexts, WritersOfThePlan)
{
    AiProducer::Sheet plan;
    EXPECT_EQ (building::writersOf (plan), 0);
    // Writers 0, 1, 3 and 4 give 1 + 2 + 8 + 16 = 27, which is 0x1b. The second 1 changes nothing.
    plan.writers = { 0, 1, 1, 3, -1, 4, 7, -2 };
    EXPECT_EQ (building::writersOf (plan), 0x1b) << "writers outside 0..4 name none";
}

TEST (TrackBuildTexts, StatusText)
{
    const auto dot = utf8 (" \xc2\xb7 ");
    BuildState state;
    // Bits 0 to 3, so every writer but "other" is both pending and called.
    state.writersPending = state.writersOut = 0x0f;
    EXPECT_EQ (building::statusText (state, 122, {}), "0 of 8 at 122" + dot + "writing: drums bass chords melody");
    // Only the called set shrinks; all four are still pending, yet only the melody is named.
    state.writersOut = 0x08;
    EXPECT_EQ (building::statusText (state, 122, {}), "0 of 8 at 122" + dot + "writing: melody")
        << "only the calls that are out: the rest wait for the first wave";
    state.writersOut = 0;
    EXPECT_EQ (building::statusText (state, 122, {}), "0 of 8 at 122") << "no call out, nobody is writing";

    state = {};
    state.loaded = 5;
    state.sequenced = 3;
    state.groove = 1;
    state.parked = 2;
    state.failedWriters = "bass failed";
    // No tempo drops the " at" along with the number.
    EXPECT_EQ (building::statusText (state, std::nullopt, {}),
               "5 of 8, 3 sequenced, 1 groove, 2 parked on loop strips" + dot + "bass failed");
    EXPECT_EQ (building::statusText (state, std::nullopt, "fills landed"),
               "5 of 8, 3 sequenced, 1 groove, 2 parked on loop strips" + dot + "fills landed")
        << "an extra text stands in for the failed writers";

    state = {};
    // Bits 1 and 4, bass and other. The song's row is set and captured as well, to show that
    // arranging hides it.
    state.writersToArrange = 0x12;
    state.song.row = 3;
    state.song.captured = true;
    EXPECT_EQ (building::statusText (state, 90, {}), "0 of 8 at 90" + dot + "arranging the song: bass other");
    state.writersPending = state.writersOut = 0x10;
    EXPECT_EQ (building::statusText (state, 90, {}), "0 of 8 at 90" + dot + "writing: other")
        << "writing comes before arranging";
    // Both masks must be 0 before the song's row can show; row 3 is printed as row 4.
    state.writersPending = state.writersToArrange = 0;
    EXPECT_EQ (building::statusText (state, 90, {}), "0 of 8 at 90" + dot + "song on row 4");
    state.song.captured = false;
    EXPECT_EQ (building::statusText (state, 90, {}), "0 of 8 at 90") << "a song row not captured yet says nothing";
}

TEST (TrackBuildTexts, TheCalledWavesPutTheLeadsWriterFirstAndNeverAWriterWithoutAPart)
{
    AiProducer::Sheet plan;
    // One writer per strip, with -1 for strips that have none. Strip 3 is the lead below and
    // belongs to writer 3, which is why the first wave is 1 << 3 = 0x08.
    plan.writers = { 0, 1, 2, 3, 4, -1, -1, -1 };
    plan.roles = { 8, 2, 1, 3, 4, 0, 0, 0 }; // the other writer holds only the ARP
    plan.master = 3;
    const auto [first, second] = building::calledWaves (plan, {});
    EXPECT_EQ (first, 0x08) << "the melody leads: its writer goes out alone";
    EXPECT_EQ (second, 0x07) << "drums, bass and chords after it; the ARP's writer is never called";

    // Only the lead is taken away. Writer 4 stays out of the mask, so it is the ARP role and not
    // the wave order that excludes it.
    plan.master = -1;
    const auto [all, none] = building::calledWaves (plan, {});
    EXPECT_EQ (all, 0x0f) << "without a lead every writer goes out at once";
    EXPECT_EQ (none, 0);
}

TEST (StripHasSound, ASynthAKitWithAPadOrALoadedSample)
{
    EXPECT_TRUE (building::stripHasSound (kobu::ModeSynth, false, false));
    EXPECT_TRUE (building::stripHasSound (kobu::ModeKit, true, false));
    // Both refusals pass the one input that would satisfy another mode: a loaded sample for the
    // kit, a filled pad for the one-shot.
    EXPECT_FALSE (building::stripHasSound (kobu::ModeKit, false, true)) << "a kit sounds by its pads";
    EXPECT_TRUE (building::stripHasSound (kobu::ModeLoop, false, true));
    EXPECT_FALSE (building::stripHasSound (kobu::ModeOneShot, true, false));
}
