/*
 * Checks the text reports of an AiDryRun against exact strings. Each fixture builds a run that
 * reads no environment variables, fills its sheet by hand, and then calls a describe method and
 * compares the returned text. The reports draw on state held by the run: the sheet with its song,
 * the song request and results, the sample library, the map cache and the fit references. The
 * tests set that state before the call, because the text depends on what is there at that moment.
 * The crate report also writes back to the run, so a second call on the same run can print
 * something different from the first.
 */
#include "dryrun/AiDryRun.h"

#include "kobu/HearingFiles.h"
#include "kobu/analysis/FxSeams.h"
#include "kobu/analysis/FxShapeFile.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/GridRender.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/KeyRelations.h"

#include "ScopedAppDataFolder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <set>

using kobu::Note;
using kobu::ui::AiDryRun;
using kobu::ui::AiProducer;

namespace
{
// The middle dot is two bytes in UTF-8, so it goes through fromUTF8; a plain char literal handed
// to juce::String is meant to be ASCII. Expected strings are joined with this constant so that
// they match the separator of the reports.
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

// Answers each lookup with an empty optional, so the results don't depend on what is set on the
// machine that runs the tests.
kobu::hooks::Environment noEnvironment()
{
    return kobu::hooks::Environment ([] (const char*) { return std::optional<juce::String>(); });
}

// Turns the list of strip numbers into the plays flags and gives each listed strip an intent such
// as "strip 3 here", which the song report prints back. The numbers index the arrays unchecked, so
// they must be valid strips.
kobu::library::SongSection section (int type, const char* name, int bars, int energy, std::vector<int> plays)
{
    kobu::library::SongSection s;
    s.type = type;
    s.name = name;
    s.bars = bars;
    s.energy = energy;
    for (const int j : plays)
    {
        s.plays[(size_t) j] = true;
        s.intents[(size_t) j] = "strip " + std::to_string (j) + " here";
    }
    return s;
}

/** A verse and a chorus, played verse, chorus, verse; the chorus anchors. */
kobu::library::SongSheet aba()
{
    kobu::library::SongSheet song;
    // The second section has type 3 but the name "drop". The reports print both, as "DROP
    // (chorus)", so a mix-up of name and type would show.
    song.sections = { section (1, "verse", 16, 3, { 0, 3, 4 }), section (3, "drop", 8, 5, { 0, 3, 4, 5 }) };
    song.anchor = 1;
    // The entries are indices into sections, not types. Section 0 comes twice, and that second
    // visit is what brings out VERSE' and the variant in the reports.
    song.order = { 0, 1, 0 };
    return song;
}

// The members are built in the order declared and destroyed in reverse: JUCE and the app data
// folder are in place before the run is constructed and outlast it.
struct Reports : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::test::ScopedAppDataFolder data;
    AiDryRun run { noEnvironment() };

    /** KIT on 0, a bass sample on 3, keys on 4 and the SYNTH lead on 5, in A. */
    void SetUp() override
    {
        auto& plan = run.sheet;
        // Only the root is set here. Tests that need a full key set the scale themselves.
        plan.request.root = "A";
        plan.engines[0] = kobu::ui::KitEngine;
        plan.slots[0].instrument = 0;
        plan.slots[3].instrument = 11;
        plan.slots[4].instrument = 12;
        plan.engines[5] = kobu::ui::SynthEngine;
        plan.presets[5] = "SQUARE LEAD";
        plan.slots[5].instrument = 14;
    }
};

// Marks the part as written, which describeSection needs before it prints a slot. A test that
// wants a part left out clears the flag afterwards.
AiProducer::SlotPart part (std::vector<Note> notes, double beats)
{
    AiProducer::SlotPart p;
    p.notes = std::move (notes);
    p.lengthBeats = beats;
    p.written = true;
    return p;
}
} // namespace

TEST (DryRunNumbers, BarsRoundHalvesAwayFromZero)
{
    // Four beats make a bar: 7.9 / 4 = 1.975 gives 2, 2.0 / 4 = 0.5 goes up to 1, and 1.9 / 4 =
    // 0.475 drops to 0.
    const std::pair<double, int> cases[] = { { 7.9, 2 }, { 2.0, 1 }, { 1.9, 0 }, { 16.0, 4 }, { 0.0, 0 } };
    for (const auto& [beats, bars] : cases)
        EXPECT_EQ (AiDryRun::partBars (beats), bars) << beats;
}

TEST_F (Reports, TheSectionReportShowsEachPartInItsNotation)
{
    AiProducer::SectionResult result;
    result.writer = 0;
    result.parts[0] = part ({ { 0.0, 0.25, 0, 1.0f }, { 1.0, 0.25, 1, 0.8f }, { 2.0, 0.25, 0, 0.8f } }, 4.0);
    result.parts[3] = part ({ { 0.0, 1.0, 0, 0.8f }, { 1.0, 1.0, 7, 0.8f } }, 2.0);
    // Two empty degree entries, one for each note. Slot 3 is then expected to show a "roles (2)"
    // line and a "renders" line on top of its head line.
    result.parts[3].degrees.notes = { {}, {} };
    // Written but without notes: the slot still gets its head line, with 16 / 4 = 4 bars, and
    // "(groove)" stands where the notation would be.
    result.parts[4] = part ({}, 16.0);
    result.parts[5] = part ({ { 0.0, 0.5, 3, 0.9f } }, 7.9);
    result.parts[6] = part ({ { 0.0, 0.5, 3, 0.9f } }, 4.0);
    // The part keeps its note and loses only the flag, so the absence of slot 6 below shows that
    // the flag decides and not the note count.
    result.parts[6].written = false;
    const auto text = run.describeSection (result);

    EXPECT_TRUE (text.startsWith ("slot 0: KIT" + dot + "3 notes" + dot + "1 bars\n    onto the KIT's pads:\n      kick: "))
        << text;
    juce::StringArray lines;
    lines.addLines (text);
    int laneLines = 0;
    // Six spaces of indent mark a lane of the KIT; the details of the other slots in this report
    // sit at four. The notes use pads 0 and 1, hence two lanes.
    for (const auto& line : lines)
        laneLines += line.startsWith ("      ") ? 1 : 0;
    EXPECT_EQ (laneLines, 2); // kick and snare have notes; no other lane is printed
    // Half a bar still counts one bar, with the plural.
    EXPECT_TRUE (text.contains ("slot 3: bass" + dot + "2 notes" + dot + "1 bars\n    roles (2): ")) << text;
    EXPECT_TRUE (text.contains ("\n    renders: "));
    EXPECT_TRUE (text.contains ("slot 4: keys/piano" + dot + "0 notes" + dot + "4 bars\n    (groove)\n"));
    EXPECT_TRUE (text.contains ("slot 5: SYNTH SQUARE LEAD (leads)" + dot + "1 notes" + dot + "2 bars\n"));
    EXPECT_FALSE (text.contains ("slot 6"));

    // A failed call says why first, then prints the parts it still carries.
    result.error = "the model said nothing";
    // Style words for slot 4 alone. They are joined by spaces and added to the end of that slot's
    // head line.
    result.styles[4] = { "warm", "dusty" };
    const auto failed = run.describeSection (result);
    EXPECT_TRUE (failed.startsWith ("error: the model said nothing\nslot 0: KIT")) << failed;
    EXPECT_TRUE (failed.contains ("slot 4: keys/piano" + dot + "0 notes" + dot + "4 bars" + dot
                                  + "style warm dusty\n    (groove)\n"))
        << failed;
}

TEST_F (Reports, TheArrangerEntryNamesItsSectionAndPeakVelocity)
{
    run.sheet.song = aba();
    AiProducer::SongSectionParts entry {};
    entry.parts[0] = part ({}, 4.0);
    entry.parts[5] = part ({ { 0.0, 0.5, 3, 0.3f }, { 1.0, 0.5, 5, 0.9f } }, 16.0);
    // The flags the arranger's reader sets, not the parts' own.
    entry.parts[2] = part ({ { 0.0, 0.5, 3, 0.3f } }, 4.0);
    // Strips 0 and 5 are flagged. Strip 2 holds a note but no flag, so it must not appear.
    entry.written[0] = entry.written[5] = true;
    for (auto& p : entry.parts)
        p.written = false;
    juce::String report;
    // The text is appended to the string passed in. The third argument lands right behind the
    // upper-cased section name, and the last one is the section index: 1 picks the drop, which
    // gives "DROP' (variant)".
    run.describePart (report, entry, "' (variant)", 1);
    EXPECT_TRUE (report.startsWith ("  DROP' (variant) slot 0: KIT" + dot + "0 notes" + dot + "1 bars\n      (groove)\n"))
        << report;
    // A SYNTH is named by what it plays here, never by its preset.
    EXPECT_TRUE (report.contains ("  DROP' (variant) slot 5: leads" + dot + "2 notes" + dot + "4 bars" + dot
                                  + "peak velocity 0.90\n      "))
        << report;
    EXPECT_FALSE (report.contains ("slot 2")) << report;
    juce::String none;
    // The song has sections 0 and 1, so index 2 is past the end; the call must add nothing, even
    // though the entry has written parts.
    run.describePart (none, entry, {}, 2);
    EXPECT_TRUE (none.isEmpty());
}

TEST_F (Reports, TheSongFormAndTheRowLandingOfARevisitedSection)
{
    // With at least one strip lit a song was asked for, so an empty song reads as one that failed
    // to parse. With the lights cleared below, the same empty song is simply a LOOP.
    run.songRequest.lit = { false, true, false, true, false, false };
    EXPECT_EQ (run.describeSong ({}), "song: asked for and NOT parsed\n");
    // The sheet has no song at this point, and without one there is no row to describe.
    EXPECT_TRUE (run.describeRow().isEmpty());
    run.songRequest.lit = {};
    EXPECT_EQ (run.describeSong ({}), "song: none (LOOP)\n");

    auto song = aba();
    // The energy is printed as given, while the velocity factor stays in a range: 7 gives x1.0, 0
    // gives x0.6, and the 3 tried later gives x0.8.
    song.sections[0].energy = 7;
    song.sections[1].energy = 0;
    song.sections[1].fill = true;
    // Printed as "8:M7(8)": the first number, the quality, then the length in brackets. The last
    // field, -1, leaves no trace in the text.
    song.sections[1].progression = { { 8, "M7", 8, -1 } };
    const auto form = run.describeSong (song);
    EXPECT_TRUE (form.startsWith ("song: 2 sections, anchor drop (chorus)\n  section 0: VERSE (verse)" + dot + "16 bars"
                                  + dot + "energy 7 (velocity x1.0)" + dot + "plays: 0 3 4\n      strip 0: strip 0 here\n"))
        << form;
    EXPECT_TRUE (form.contains ("  section 1: DROP (chorus)" + dot + "8 bars" + dot + "energy 0 (velocity x0.6)" + dot
                                + "ANCHOR" + dot + "fill out" + dot + "plays: 0 3 4 5" + dot + "progression 8:M7(8)\n"))
        << form;
    EXPECT_TRUE (form.endsWith ("  order: VERSE DROP VERSE'  (' = a repeat visit, written as a variation)\n"));
    song.sections[0].energy = 3;
    EXPECT_TRUE (run.describeSong (song).contains ("energy 3 (velocity x0.8)"));

    // Strip 2 plays in the verse but has no instrument: it is left out.
    song.sections[0].plays[2] = true;
    run.sheet.song = song;
    const auto row = run.describeRow();
    EXPECT_TRUE (row.startsWith ("\n===== the row, as it would land =====\ncell 0: VERSE (verse)" + dot + "16 bars" + dot
                                 + "running: 0 3 4\n    strip 0 KIT: the anchor's part\n"))
        << row;
    EXPECT_TRUE (row.contains ("cell 1: DROP (chorus, anchor)" + dot + "8 bars" + dot + "running: 0 3 4 5\n"));
    EXPECT_TRUE (row.contains ("    strip 5 SYNTH SQUARE LEAD: the anchor's part\n"));
    // The row has one cell per section, not per visit. The return to the verse shows up only in
    // the plan line, as "0:16:1:1": column 0, 16 bars, type 1, variant 1.
    EXPECT_FALSE (row.contains ("cell 2"));
    EXPECT_TRUE (row.endsWith ("\nplan: 0:16:1 1:8:3 0:16:1:1  (col:bars[:type[:variant]])\n")) << row;
}

TEST_F (Reports, TheSheetReportPrintsEveryFieldAndSlot)
{
    // A default-constructed sheet pins the placeholder text of the unset fields, such as "tempo=-"
    // and "key=- -".
    AiProducer::Sheet empty;
    const auto blank = run.describeSheet (empty);
    EXPECT_TRUE (blank.startsWith ("fromModel=no" + dot + "sheet=" + dot + "tempo=-" + dot + "key=- -" + dot + "genre=-/-"
                                   + dot + "swing=50 (stored, not applied)" + dot + "energy=3" + dot + "master=-1 (AUTO)"
                                   + dot + "hero2=-1" + dot + "folder=-\ntyped style words (the only track-level ones):\n"
                                   + "progression:\nprogression source: none" + dot + "richness -1" + dot
                                   + "0 chords of melody facts\nslot 0: -\nslot 1: -\n"))
        << blank;
    EXPECT_TRUE (blank.contains ("groove: every sequenced part locks to nothing\nband: the default six\n"));

    // A copy, so the changes below stay out of the fixture's own sheet.
    auto plan = run.sheet;
    plan.fromModel = true;
    plan.request.bpm = 122;
    plan.request.scale = "minor";
    // Read against the root A, offset 0 with quality m7 is named Am7, which gives "0:m7(4)=Am7".
    plan.progression = { { 0, "m7", 4, -1 } };
    plan.roles[0] = 5;
    plan.kits[0].name = "NIGHT DISCO";
    // Bits 0 and 1 light the kick and the snare. A lit pad without words prints as "snare[]", an
    // unlit one as "clap[empty]", so the two cases stay apart.
    plan.kits[0].padMask = 0b11;
    plan.kits[0].pads[0] = { "punchy", "dark" };
    plan.writers[0] = 0;
    plan.roles[3] = 2;
    // This pick gets no entry in pickPaths and is reported as "not shown: dropped". The L2 pick
    // below has a path and is reported as kept.
    plan.picks[3] = "P9";
    plan.addedByBand[3] = true;
    plan.slots[3].styleWords = { "dark", "deep" };
    plan.writers[3] = 1;
    plan.picks[4] = "L2";
    plan.pickPaths[4] = "/l/keys.wav";
    plan.slots[4].heardVoicing = 1;
    // Writers 0 and 1 print as drums and bass. The 7 has no name and prints as "?", just like slot
    // 5, whose writer is left at its default.
    plan.writers[4] = 7;
    plan.intents[4] = "the loop";
    plan.bandFromBrief = true;
    plan.briefAsks = "just bass and drums";
    plan.bandNotes = { "a note" };
    const auto text = run.describeSheet (plan);
    EXPECT_TRUE (text.startsWith ("fromModel=yes" + dot + "sheet=" + dot + "tempo=122" + dot + "key=A minor")) << text;
    EXPECT_TRUE (text.contains ("\nprogression: 0:m7(4)=Am7\n")) << text;
    EXPECT_TRUE (text.contains ("slot 0: [DRUM KIT] KIT \"NIGHT DISCO\"" + dot + "writer drums" + dot
                                + "pads: 1 kick[punchy dark] 2 snare[] 3 clap[empty] 4 chat[empty]"))
        << text;
    EXPECT_TRUE (text.contains ("slot 3: [BASS, added by the band check, pick P9 (not shown: dropped)] bass" + dot
                                + "writer bass" + dot + "style dark deep" + dot + "intent: \n"));
    EXPECT_TRUE (text.contains ("slot 4: [-, pick L2 (kept)] keys/piano" + dot + "writer ?" + dot + "style" + dot
                                + "THE MASTER's crate: heard POLY loops, ranked" + dot + "intent: the loop\n"));
    EXPECT_TRUE (text.contains ("slot 5: [-] SYNTH SQUARE LEAD (leads)" + dot + "writer ?"));
    EXPECT_TRUE (text.contains ("slot 1: -\n"));
    EXPECT_TRUE (text.contains ("band: the brief's own (\"just bass and drums\")\n  band check: a note\n"));
    EXPECT_TRUE (text.endsWith ("song: none (LOOP)\n"));
}

TEST_F (Reports, TheFxReportPlacesTheMeasuredPickOnTheSeams)
{
    // No song: no FX block at all.
    run.sheet.roles[7] = 10;
    // The FX slot is already set up when the first check runs, so the empty text there comes from
    // the song alone.
    run.sheet.slots[7].instrument = 17;
    EXPECT_TRUE (run.describeFxSeams().isEmpty());

    run.sheet.song = aba();
    // Plays each section once, without the return to the verse.
    run.sheet.song.order = { 0, 1 };
    EXPECT_EQ (run.describeFxSeams(),
               "\n===== the FX on slot 7, on the song's seams (round 4) =====\n"
               "  no measured FX in the crate: placed on no seam\n");

    // A measured riser in the library, picked by the producer.
    const auto riser = data.folder.getChildFile ("fx").getChildFile ("big riser.wav");
    riser.getParentDirectory().createDirectory();
    // The file needs no real sound: the report takes its measurements from the shape JSON stored
    // further down.
    ASSERT_TRUE (riser.replaceWithText ("not really audio"));
    kobu::library::SampleTags row;
    row.path = riser.getFullPathName().toStdString();
    // Instrument 17 is the one given to slot 7 above, which ties this library row to the FX slot.
    row.instrument = { 17, 1.0f, kobu::library::TagSource::user };
    row.kind = { 1, 1.0f, kobu::library::TagSource::user };
    run.library.put (std::vector<kobu::library::SampleTags> { row });
    kobu::fx::FxShape shape;
    shape.shape = kobu::fx::ShapeKind::Rise;
    // At the 120 BPM used below, four seconds are eight beats. The peak at 3.9 seconds sits close
    // to the end, as in a riser.
    shape.seconds = 4.0;
    shape.peakSeconds = 3.9;
    shape.attackSeconds = 0.1;
    shape.confidence = 0.9;
    // The same path string, row.path, goes into the library row, the key of the shape file and the
    // pick. If one of them were spelled differently, the pick and its measurements would not meet.
    const auto file = kobu::fx::shapeFile (kobu::hearingKey (row.path));
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (kobu::fx::fxShapeJson (shape)));
    run.sheet.pickPaths[7] = row.path;

    const auto text = run.describeFxSeams();
    EXPECT_TRUE (text.contains ("\n  big riser.wav (the producer's pick): " + juce::String (kobu::fx::describeShape (shape, 120.0))
                                + "\n"))
        << text;
    // No tempo in the plan: the seams are placed at 120 BPM.
    const auto placements = kobu::fx::placeOnSeams (shape, run.sheet.song, 120.0, 1.0, nullptr);
    // Has to stop the test here, since front() on an empty vector is undefined behaviour.
    ASSERT_FALSE (placements.empty());
    const auto& first = placements.front();
    const auto& cell = run.sheet.song.sections[(size_t) first.cell];
    const auto line = "  " + juce::String (first.text) + "\n    -> cell " + juce::String (cell.name) + " ("
                      + juce::String (cell.bars) + " bars), the note at beat " + juce::String (first.startBeat, 2) + ", "
                      + juce::String (first.lengthBeats, 2) + " beats long\n";
    EXPECT_TRUE (text.contains (line))
        << text;
}

TEST_F (Reports, TheArrangerReportAndTheRowTakeTheLatestArrangedParts)
{
    run.sheet.song = aba();
    // Makes a one-bar part with one note on each beat counted. The counts differ by source (2 and
    // 1 in the first answer, 3 in the second), so the number printed tells which answer was used.
    const auto arranged = [] (int notes)
    {
        std::vector<Note> list;
        for (int i = 0; i < notes; ++i)
            list.push_back ({ (double) i, 0.5, 0, 0.5f });
        return part (list, 4.0);
    };
    AiProducer::SongResult first;
    first.writer = 1;
    // An error does not discard the parts that came with it: the report prints them after the
    // message, and the row below still takes the variant from this result.
    first.error = "the call timed out";
    // One entry per section of the song. The entry for the drop stays without written parts, which
    // is why DROP must not appear in the report.
    first.parts.resize (2);
    first.variants.resize (2);
    first.parts[0].parts[3] = arranged (2);
    first.parts[0].written[3] = true;
    first.variants[0].parts[3] = arranged (1);
    first.variants[0].written[3] = true;
    const auto report = run.describeSongResult (first);
    EXPECT_TRUE (report.startsWith ("error: the call timed out\n  VERSE slot 3: bass" + dot + "2 notes" + dot + "1 bars"))
        << report;
    EXPECT_TRUE (report.contains ("  VERSE' (variant) slot 3: bass" + dot + "1 notes")) << report;
    EXPECT_FALSE (report.contains ("DROP")) << report;

    // A later answer for the same strip wins; the variant stays the first's.
    AiProducer::SongResult second;
    second.writer = 1;
    // Only parts are sized and filled here; variants stays empty, so this answer has nothing to
    // replace the earlier variant with.
    second.parts.resize (2);
    second.parts[0].parts[3] = arranged (3);
    second.parts[0].written[3] = true;
    // The order in the list matters: for strip 3 the last result with a written part gives the
    // notes, so the row says 3 and not 2.
    run.songResults = { first, second };
    const auto row = run.describeRow();
    EXPECT_TRUE (row.contains ("    strip 3 bass: 3 notes, arranged" + dot + "variant 1 notes\n")) << row;
    EXPECT_TRUE (row.contains ("    strip 4 keys/piano: the anchor's part\n")) << row;
}

TEST_F (Reports, TheSheetReportNamesTheWritersOfWaveOne)
{
    auto plan = run.sheet;
    plan.writers[3] = 1;
    plan.writers[5] = 3;
    // The master on slot 5 has writer 3, melody, and the second hero on slot 3 has writer 1, bass.
    // With a main melody as anchor both are named, the master first; with either loop anchor the
    // list is empty.
    plan.master = 5;
    plan.hero2 = 3;
    const struct
    {
        kobu::library::Anchor anchor;
        const char* line;
    } cases[] = {
        { kobu::library::Anchor::MainMelody, "\nwave 1 writers: melody bass\n" },
        { kobu::library::Anchor::PolyLoop, "\nwave 1 writers:\n" },
        { kobu::library::Anchor::MonoLoop, "\nwave 1 writers:\n" },
    };
    for (const auto& c : cases)
    {
        plan.anchor = c.anchor;
        const auto text = run.describeSheet (plan);
        EXPECT_TRUE (text.contains (c.line)) << text;
    }
}

TEST_F (Reports, TheArpReportCountsTheArpOverEachSource)
{
    auto& plan = run.sheet;
    plan.slots[6].instrument = 14;
    // Role 4, together with the instrument above, makes slot 6 the ARP that the report describes.
    plan.roles[6] = 4;
    // Only the root is taken away. The report still prints its heading and then says why there is
    // no ARP.
    plan.request.root.reset();
    EXPECT_TRUE (run.describeArp().endsWith ("=====\n  no key the calculator counts in: no ARP\n")) << run.describeArp();

    plan.request.root = "A";
    plan.request.scale = "minor";
    // Without a progression the session has no chords; the table still does.
    auto text = run.describeArp();
    EXPECT_TRUE (text.startsWith ("\n===== the ARP on slot 6, written by the engine (round 2) =====\n  shape: ")) << text;
    EXPECT_TRUE (text.contains ("main melody none: the stack's hand")) << text;
    EXPECT_TRUE (text.contains ("  over the session's (none): no chords\n")) << text;
    EXPECT_TRUE (text.contains ("  over the library's ")) << text;

    // Over a hand-made track: the counts as counted here.
    plan.progression = { { 0, "m7", 4, -1 }, { 5, "M", 4, -1 } };
    plan.progressionSource = "the producer's";
    // The mean of 64, 60 and 69 is 64.3 and the middle one is 64, so the centre is printed as 64.
    run.melodyNotes = { { 0.0, 1.0, 64, 0.8f }, { 1.0, 1.0, 60, 0.8f }, { 2.0, 1.0, 69, 0.8f } };
    text = run.describeArp();
    EXPECT_TRUE (text.contains ("main melody 3 notes, centre 64")) << text;
    const auto scale = kobu::library::requestScale (plan.request);
    ASSERT_TRUE (scale.has_value());
    const auto track = AiProducer::sheetProgression (plan);
    // Settings, notes and rendering go through the same sheet, melody and seed as the report. With
    // another seed the counts compared below could differ.
    const auto settings = AiProducer::arpSettingsFor (plan, 6, false, (uint32_t) run.seed);
    const auto arp = AiProducer::writeArp (settings, plan, &run.melodyNotes);
    const auto notes
        = kobu::harmony::renderDegrees (arp, track, 2, kobu::harmony::degreeRenderOptions (*scale, 2, {})).notes;
    ASSERT_FALSE (notes.empty());
    int outOfKey = 0, wholeBeat = 0, offChord = 0;
    const std::set<int> aMinor { 9, 11, 0, 2, 4, 5, 7 };
    for (const auto& n : notes)
    {
        // In C++ the remainder of a negative number is negative, so 12 is added and the remainder
        // taken again: -1 becomes 11 and not -1, which the set would miss.
        const int pc = ((n.pitch % 12) + 12) % 12;
        outOfKey += aMinor.count (pc) == 0 ? 1 : 0;
        // The key is checked for each note, the chord only for notes that start on a whole beat.
        // The tolerance absorbs rounding in the double starts.
        if (std::abs (n.start - std::round (n.start)) > 1e-6)
            continue;
        ++wholeBeat;
        // Am7 over beats 0-4 of each 8, D over 4-8.
        const bool firstChord = std::fmod (n.start, 8.0) < 4.0 - 1e-9;
        // D contains 6, F sharp, which lies outside A minor. A note can therefore count as out of
        // key and still sit on its chord, so the two counts are kept apart.
        const std::set<int> tones = firstChord ? std::set<int> { 9, 0, 4, 7 } : std::set<int> { 2, 6, 9 };
        offChord += tones.count (pc) == 0 ? 1 : 0;
    }
    const auto expected = "  over the session's (the producer's): " + juce::String ((int) notes.size()) + " notes, "
                          + juce::String (outOfKey) + " out of A minor, " + juce::String (offChord) + " of "
                          + juce::String (wholeBeat) + " whole-beat notes off the chord under them\n    ";
    EXPECT_TRUE (text.contains (expected)) << expected << "\n" << text;
    // The sheet has no swing from a top loop yet, so no "locked" line may be printed; the same
    // call after the change below must have one.
    EXPECT_FALSE (text.contains ("locked:"));

    // Locked to a top loop's groove that pushes every off-beat sixteenth.
    plan.bandSwing.fromTopLoop = true;
    plan.bandSwing.groove.bars = 1;
    // Index k is a sixteenth within the single bar of the groove. The odd ones lie between the
    // eighths and are pushed; the even ones keep their default offset.
    for (size_t k = 1; k < 16; k += 2)
        plan.bandSwing.groove.offset[k] = 0.25f;
    text = run.describeArp();
    EXPECT_TRUE (text.contains ("\n    locked: ")) << text;
    EXPECT_TRUE (text.contains (" starts moved, the most by ")) << text;
}

// ---- the crate report -----------------------------------------------------------------------

namespace
{
// Builds a library row whose tags come from the user, except for the voicing of a loop. Kind 0 is
// a loop and gets voicing 1, the one slot 4 asks for in CrateReport; kind 1 is a one-shot. A root
// brings the scale "minor" with it, and without one both stay unset.
kobu::library::SampleTags row (const std::string& name, int instrument, int kind, const char* root = nullptr,
                const char* style = nullptr)
{
    kobu::library::SampleTags r;
    r.path = "/lib/Pack/" + name + ".wav";
    r.instrument = { instrument, 1.0f, kobu::library::TagSource::user };
    r.kind = { kind, 1.0f, kobu::library::TagSource::user };
    if (kind == 0)
        r.voicing = { 1, 0.9f, kobu::library::TagSource::audio };
    if (root != nullptr)
    {
        r.root = { std::string (root), 1.0f, kobu::library::TagSource::user };
        r.scale = { std::string ("minor"), 1.0f, kobu::library::TagSource::user };
    }
    if (style != nullptr)
        r.style = { std::string (style), 1.0f, kobu::library::TagSource::user };
    return r;
}

/** A map with one held note in every one of its bars. */
std::shared_ptr<const kobu::harmony::SampleMap> heldMap (const std::string& name, int pitch)
{
    auto map = std::make_shared<kobu::harmony::SampleMap>();
    map->name = name;
    map->tempo.bpm = 120;
    // The numbers have to agree: 8 beats at 120 BPM last 4 seconds and fill 2 bars of 4 beats.
    map->tempo.beats = 8;
    map->tempo.bars = 2;
    map->seconds = 4.0;
    map->bars.resize (2);
    for (auto& bar : map->bars)
    {
        bar.beats.resize (4);
        for (auto& beat : bar.beats)
        {
            // Root 9 with "m" is A minor on each beat, so these loops already fit the key of the
            // sheet and need no move.
            beat.root = 9;
            beat.quality = "m";
        }
    }
    map->notes.push_back ({ 0.0, 4.0, pitch, 0.8, 0 });
    // The second bar holds the fifth above the first note, seven semitones up.
    map->notes.push_back ({ 4.0, 4.0, pitch + 7, 0.8, 0 });
    return map;
}

/** A KIT on 0 lighting kick and snare, a bass on 3, the master's crate of
    keys loops on 4 and a notes-only KIT on 6, in A minor; the writer wrote
    all four. */
struct CrateReport : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    kobu::test::ScopedAppDataFolder data;
    AiDryRun run { noEnvironment() };
    AiProducer::SectionResult result;

    void SetUp() override
    {
        run.library.put ({
            row ("kick_a", 0, 1), row ("kick_b", 0, 1),
            row ("bass_a", 11, 1, "A"), row ("bass_c", 11, 1, "C"), row ("bass_loop", 11, 0, "A"),
            row ("keys_1", 12, 0, "A", "abcdefghijklmnopqrstuvwxyz1234"), row ("keys_2", 12, 0, "A"),
            row ("keys_3", 12, 0, "A"),
        });
        auto& plan = run.sheet;
        plan.request.root = "A";
        plan.request.scale = "minor";
        plan.engines[0] = plan.engines[6] = kobu::ui::KitEngine;
        plan.slots[0].instrument = plan.slots[6].instrument = 0;
        plan.kits[0].name = "night kit";
        plan.kits[0].padMask = 0b11;
        plan.kits[0].pads[0] = { "punchy" };
        plan.kits[0].pads[1] = { "tight" };
        // Slot 6 is an exact copy of the first kit, so the notesOnly flag is the reason it gets no
        // crates.
        plan.kits[6] = plan.kits[0];
        plan.notesOnly[6] = true;
        plan.slots[3].instrument = 11;
        plan.slots[3].sequenced = true;
        plan.slots[4].instrument = 12;
        plan.slots[4].heardVoicing = 1;
        plan.master = 4;
        // Each strip needs both its slot flag and a written part to stand for a strip the writer
        // has answered for.
        for (const int s : { 0, 3, 4, 6 })
        {
            result.slots[(size_t) s] = true;
            result.parts[(size_t) s].written = true;
        }
        result.parts[3].notes = { { 0.0, 0.5, 0, 0.8f } };
    }

    std::string path (const char* name) const { return std::string ("/lib/Pack/") + name + ".wav"; }

    // Puts a map into the cache through a loader, so that the report finds one for this sample
    // without reading a file. The key must be the path that row() builds, and the call must come
    // before describeCrates.
    void giveMap (const char* name, int pitch)
    {
        run.mapCache.get (path (name), [&] (const std::string&) { return heldMap (name, pitch); });
    }

    /** The lines of slot s's crate block, head line first. */
    juce::StringArray crateLines (const juce::String& report, int s) const
    {
        juce::StringArray lines, block;
        lines.addLines (report);
        bool in = false;
        for (const auto& line : lines)
        {
            if (line.startsWith ("  crate, slot ") || line.startsWith ("  KIT crates"))
                in = line.startsWith ("  crate, slot " + juce::String (s) + " ");
            if (in && line.isNotEmpty())
                block.add (line);
        }
        return block;
    }
};
} // namespace

TEST (CrateColumns, FitAndMoveKeepTheirWidths)
{
    kobu::library::RowFit fit;
    // Each form of the fit column is nine characters wide, padded on the left or the right, so
    // what follows it in a crate line stays aligned.
    EXPECT_EQ (AiDryRun::fitColumn (fit), "no map   ");
    // Mapped but not yet measured against anything: a dash, which differs from both "no map" and a
    // fit of zero.
    fit.mapped = true;
    EXPECT_EQ (AiDryRun::fitColumn (fit), "FIT     -");
    fit.fit = 62.5;
    EXPECT_EQ (AiDryRun::fitColumn (fit), "FIT  62.5");
    fit.fit = 100.0;
    EXPECT_EQ (AiDryRun::fitColumn (fit), "FIT 100.0");
    const std::pair<int, const char*> moves[] = { { 3, "+ 3" }, { 0, "  0" }, { -5, "-5" }, { 12, "+12" }, { -12, "-12" } };
    for (const auto& [move, text] : moves)
        EXPECT_EQ (AiDryRun::moveColumn (move), text) << move;
}

TEST_F (CrateReport, WithoutReferencesTheMasterFitsItsOwnPickAndTheOthersNothing)
{
    const auto report = run.describeCrates (result);
    EXPECT_FALSE (report.contains ("THE CALCULATOR: the brief names no key")) << report;
    const auto keys = crateLines (report, 4);
    ASSERT_GE (keys.size(), 4) << report;
    EXPECT_TRUE (keys[0].startsWith ("  crate, slot 4 (keys/piano, groove): 3 picks, repeat penalty off")) << keys[0];
    EXPECT_EQ (keys[1], "    THE CALCULATOR in A minor, FIT against: its own first pick (the master's crate)");
    EXPECT_TRUE (keys[2].startsWith ("    words alone: 1.keys_")) << keys[2];
    // Counts by removal: ".keys_" has six characters, so three picks shorten the line by 18.
    EXPECT_EQ (keys[2].length() - keys[2].replace (".keys_", "").length(), 3 * 6) << keys[2];
    // Loops without a map, and the long style tag whole, pushing the name right.
    EXPECT_TRUE (keys.joinIntoString ("\n").contains ("abcdefghijklmnopqrstuvwxyz1234" + dot + "keys_1.wav"));
    // The first three lines are the head, the calculator line and the words-alone line; the ranked
    // entries start at index 3.
    for (int i = 3; i < keys.size(); ++i)
        EXPECT_TRUE (keys[i].startsWith ("    no map   " + dot + "MOVE   0    ")) << "[" << keys[i] << "]";

    const auto bass = crateLines (report, 3);
    ASSERT_GE (bass.size(), 3) << report;
    EXPECT_TRUE (bass[0].startsWith ("  crate, slot 3 (bass, sequenced): ")) << bass[0];
    EXPECT_EQ (bass[1], "    THE CALCULATOR in A minor, FIT against: nothing yet");
    // A one-shot has no map but moves into the key: the C one by three.
    const auto all = bass.joinIntoString ("\n");
    // From C down to A is three semitones, hence -3. The move comes from the root tag alone and
    // needs no map.
    EXPECT_TRUE (all.contains ("    no map   " + dot + "MOVE -3     ")) << all;
    EXPECT_TRUE (all.contains ("1-shot" + dot + "  -" + dot + "-         " + dot)) << all;
    EXPECT_TRUE (run.fitRefs.empty());
}

TEST_F (CrateReport, FirstPicksWithNotesBecomeTheReferencesOfWhatFollows)
{
    for (const char* name : { "keys_1", "keys_2", "keys_3" })
        giveMap (name, 57);
    // The bass loop has a map as well, but it is not the first pick of its crate, so it does not
    // become a reference.
    giveMap ("bass_loop", 45);
    const auto report = run.describeCrates (result);
    const auto keys = crateLines (report, 4);
    ASSERT_GE (keys.size(), 6) << report;
    // The first entry is measured against nothing, the rest against it.
    EXPECT_TRUE (keys[3].startsWith ("    FIT     -" + dot + "MOVE   0     1. ranked score ")) << keys[3];
    EXPECT_TRUE (keys[4].startsWith ("    FIT ")) << keys[4];
    EXPECT_FALSE (keys[4].startsWith ("    FIT     -")) << keys[4];
    const auto bass = crateLines (report, 3);
    ASSERT_GE (bass.size(), 2) << report;
    // The bass is measured against the keys although its slot number is lower: the master's crate
    // is worked through first, and its first pick is then there for the others.
    EXPECT_TRUE (bass[1].startsWith ("    THE CALCULATOR in A minor, FIT against: keys_")) << bass[1];
    EXPECT_TRUE (bass[1].endsWith (" (x2, the master)")) << bass[1];

    // The master's first pick joins the references, weighed twice; the
    // bass's first pick is a one-shot without a map and does not.
    ASSERT_EQ (run.fitRefs.size(), 1u);
    EXPECT_EQ (run.fitRefs[0].weight, 2.0);
    // A later report measures its strips against it from the start.
    const auto again = run.describeCrates (result);
    EXPECT_TRUE (crateLines (again, 4)[1].contains ("FIT against: keys_")) << again;
    // The references build up in the run and are not cleared between reports, so the second call
    // adds another one. A test that counts them needs a fresh run.
    EXPECT_EQ (run.fitRefs.size(), 2u);
}

TEST_F (CrateReport, WithoutAKeyEveryCrateIsTheWordsAlone)
{
    run.sheet.request.root.reset();
    // With a map in the cache, the missing FIT column below can be put down to the missing key and
    // not to a lack of maps.
    giveMap ("keys_1", 57);
    const auto report = run.describeCrates (result);
    // Removing the phrase shortens the report by exactly one phrase length, so the notice is
    // printed once and not once per crate.
    EXPECT_EQ (report.length() - report.replace ("THE CALCULATOR", "").length(), juce::String ("THE CALCULATOR").length());
    EXPECT_TRUE (report.contains ("\n  THE CALCULATOR: the brief names no key, so every crate is the words' alone\n")
                 || report.startsWith ("  THE CALCULATOR: the brief names no key, so every crate is the words' alone\n"))
        << report;
    EXPECT_FALSE (report.contains ("FIT")) << report;
    EXPECT_FALSE (report.contains ("MOVE")) << report;
    EXPECT_FALSE (report.contains ("words alone:")) << report;
    EXPECT_TRUE (report.contains ("  crate, slot 4 (keys/piano, groove): ")) << report;
    // Without the calculator and words-alone lines the ranked entries start right below the head,
    // and they carry no FIT or MOVE column.
    EXPECT_TRUE (crateLines (report, 4)[1].startsWith ("     1. ranked score ")) << report;
    EXPECT_TRUE (run.fitRefs.empty());
}

TEST_F (CrateReport, PicksAndKitPadsSayWhatTheyHoldAndWhy)
{
    run.sheet.picks[3] = "P2";
    // The pick is the bass in C, which would have to be moved into the key. It still has to lead
    // the crate as entry 0, because the producer chose it.
    run.sheet.pickPaths[3] = path ("bass_c");
    run.sheet.picks[4] = "L9"; // not among the samples shown: no path
    const auto report = run.describeCrates (result);
    EXPECT_TRUE (report.startsWith ("  slot 3: the producer's pick P2 is entry 0 (bass_c.wav)\n")) << report;
    EXPECT_FALSE (report.contains ("the producer's pick L9")) << report;
    const auto bass = crateLines (report, 3);
    ASSERT_GE (bass.size(), 4) << report;
    // Index 3 is the first ranked entry, after the three heading lines, and it must be the pick.
    EXPECT_TRUE (bass[3].contains (" 1. ranked ") && bass[3].endsWith ("bass_c.wav")) << report;

    EXPECT_TRUE (report.contains ("  KIT crates, slot 0 \"night kit\"\n    pad 1 kick: 2 picks" + dot + "words punchy\n      "
                                  " 1. ranked" + dot + "-                     " + dot + "kick_"))
        << report;
    // Two reasons for an empty pad: the mask lights the snare but the library has no snare sample,
    // while the clap is not in the mask at all.
    EXPECT_TRUE (report.contains ("\n    pad 2 snare: empty (no stock)\n    pad 3 clap: empty (the plan leaves it out)\n"))
        << report;
    EXPECT_TRUE (report.contains ("    pad 8 cymbal: empty (the plan leaves it out)\n")) << report;
    // The notes-only kit keeps its sounds: no crates for it.
    EXPECT_FALSE (report.contains ("slot 6")) << report;
}
