// A writer's section on the strips of the shown bank: the parts written, the
// crates ranked and loaded, what was served, the master seated, the section
// line; the FIT context the landing and the calculator are given.

#include "producer/TrackBuildTesting.h"
#include "shell/MainComponentTesting.h"

#include "ai/AiSettings.h"
#include "kobu/HearingFiles.h"
#include "kobu/library/FileKey.h"
#include "kobu/library/SampleMapFile.h"
#include "kobu/synth/PresetText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

using kobu::test::LogMark;
using kobu::ui::AiProducer;

namespace
{
// The expected log lines spell the middle dot and the dash as byte escapes (c2 b7 and e2 80 94).
// Reading them through fromUTF8 turns each group into one character, so they can match the text
// the app logs.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

/** n notes a quarter beat apart on the root. */
std::vector<kobu::Note> lineOf (int n)
{
    // Each note ends where the next one starts, so the line never has two notes sounding together;
    // the polyphony test relies on that for its single line. With n = 0 the result is an empty
    // part, which writeSlotPart treats as nothing to write.
    std::vector<kobu::Note> notes;
    for (int i = 0; i < n; ++i)
        notes.push_back ({ 0.25 * i, 0.25, 0, 0.8f });
    return notes;
}

// Tests drive a section in one of two ways. The direct way is landPlan with a hand-made plan, then
// applySection or writeSlotPart with a hand-made result. The long way is fakeModel, then
// buildTrack, then waitIdle, where plan and parts come from JSON replies. The direct way leaves a
// test free to choose which writer delivers first.
class SectionTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        // Alerts are swallowed by default so that a build which reports a failure does not stop
        // for a dialog. A test that wants to check the alert puts its own recorder here
        // afterwards.
        asks.alert = [] (const juce::String&, const juce::String&) {};
    }

    void TearDown() override
    {
        // The fake model's lambda captures this fixture and writes to labels. Members of a base
        // class outlive those of the derived class, so the component is dropped here, while labels
        // and its lock still exist.
        main.reset();
        MainComponentFixture::TearDown();
    }

    /** A library row of the instrument: a two-second file (a loop) or, with
        kind 1, a one-shot; not written when onDisk is false. */
    std::string row (const juce::String& name, int instrument, int kind = 0, bool onDisk = true,
                     const char* root = nullptr)
    {
        kobu::library::SampleTags tags;
        // With onDisk false only the path goes into the library, so the row can be ranked into a
        // crate but its file cannot be loaded. The folder is made first because names such as
        // "Bass/bass a.wav" carry a subfolder.
        const auto file = sounds.getChildFile (name);
        file.getParentDirectory().createDirectory();
        tags.path = (onDisk ? wav (name, 96000) : file).getFullPathName().toStdString();
        tags.instrument.value = instrument;
        tags.kind.value = kind;
        tags.kind.confidence = 1.0f;
        if (root != nullptr)
        {
            tags.root.value = std::string (root);
            tags.scale.value = std::string ("minor");
        }
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { tags });
        // The returned path is the key tests use later: it is compared with pathOf and the crate
        // entries, and passed to find, pickPaths and the served list.
        return tags.path;
    }

    /** A sample map for the file: usable for fitting unless withNotes is false. */
    static void writeMap (const std::string& path, const std::string& name, bool withNotes = true)
    {
        // The map is one bar of four beats holding at most one note, 57. As a MIDI pitch that is
        // an A (57 mod 12 = 9), which agrees with the tonic 9 the FIT tests show. Without the note
        // the map still exists but gives nothing to fit against.
        kobu::harmony::SampleMap map;
        map.name = name;
        map.bars.push_back ({});
        map.bars[0].beats.resize (4);
        if (withNotes)
            map.notes.push_back ({ 0.0, 1.0, 57, 0.8, 0 });
        const auto file = kobu::harmony::sampleMapFile (kobu::hearingKey (path));
        file.getParentDirectory().createDirectory();
        // A failed ASSERT leaves only this helper, not the test that called it, and it needs a
        // function returning void. A test would go on without the map, with the failure recorded.
        ASSERT_TRUE (file.replaceWithText (kobu::harmony::writeSampleMap (map)));
    }

    /** 122 BPM in A minor, seed 77, one strip per (instrument, writer, role). */
    static AiProducer::Sheet planOf (std::initializer_list<std::tuple<int, int, uint8_t>> strips)
    {
        // A tuple's place in the list is its strip index: { { 11, 1, 2 }, { 12, 2, 1 } } gives
        // strip 0 instrument 11, writer 1 and role 2, and strip 1 instrument 12, writer 2 and role
        // 1. Slots beyond the list keep the defaults of the sheet.
        AiProducer::Sheet plan;
        plan.request.bpm = 122;
        plan.request.root = "A";
        plan.request.scale = "minor";
        // The first argument is counted in semitones from the root: on A (9) the chords are A
        // minor at 9 and F major at (9 + 8) mod 12 = 5. A test that changes the root moves both
        // chords with it.
        plan.progression = { kobu::test::chord (0, "m"), kobu::test::chord (8, "") };
        plan.seed = 77;
        plan.fromModel = true;
        size_t s = 0;
        for (const auto& [instrument, writer, role] : strips)
        {
            plan.slots[s].instrument = instrument;
            plan.writers[s] = writer;
            plan.roles[s] = role;
            ++s;
        }
        return plan;
    }

    /** The writer's section over the plan's strips of that writer. */
    AiProducer::SectionResult sectionOf (int writer, int notes = 0)
    {
        AiProducer::SectionResult section;
        section.writer = writer;
        section.wave = 1;
        for (size_t s = 0; s < 8; ++s)
        {
            // Ownership is read from the plan the builder keeps, so landPlan must have run before
            // this helper, and a later landing changes which slots it marks. With notes left at 0
            // the slots are marked but their parts stay empty.
            section.slots[s] = main->builder().keptPlan().writers[s] == writer;
            if (section.slots[s])
                section.parts[s].notes = lineOf (notes);
        }
        return section;
    }

    /** Every model call answers by its label: the reply of the first entry
        whose key the label starts with, else an empty writer's reply; a
        reply of "FAIL" fails the call. */
    void fakeModel (std::map<juce::String, juce::String> replies)
    {
        {
            // The lock is held only while labels is touched, here and in the callback, because a
            // model call may arrive on another thread than the one the test runs on.
            std::lock_guard<std::mutex> hold (labelsLock);
            labels.clear();
        }
        // The replies are captured by value because the callback stays installed in the builder
        // long after the caller's map has gone.
        main->builder().installFakeModel ([this, replies] (const juce::String& label, const juce::String&, const juce::String&,
                                                 juce::String& text, juce::String& error) {
            {
                std::lock_guard<std::mutex> hold (labelsLock);
                labels.add (label);
            }
            text = R"({"slots":[]})";
            // The loop does not stop at a match, so a later matching key overwrites the reply. The
            // map walks its keys in sorted order, so if both "writer:" and "writer:bass" were
            // given, the longer one would answer the bass writer.
            for (const auto& [key, reply] : replies)
                if (label.startsWith (key))
                    text = reply;
            // The marker is compared after the loop, so it can stand under any key, including the
            // bare "writer:" that fails all writers at once. The error text set here is what the
            // alert test later looks for.
            if (text == "FAIL")
            {
                error = "the fake refused";
                return false;
            }
            return true;
        });
    }

    bool waitIdle()
    {
        // The messages have to be dispatched while waiting, since the build comes back to the
        // component through them. Both conditions are needed: the producer may have stopped
        // running while the master bar still counts the build as busy. A false result means the
        // wait ran out, so callers assert it.
        return kobu::test::dispatchUntil ([this] {
            return ! main->builder().getProducer().running.load() && ! main->getMasterBar().buildBusy();
        });
    }

    /** A drum one-shot row of the instrument with style words, written to
        disk unless onDisk is false. */
    std::string drum (const juce::String& name, int instrument, const char* style = nullptr, bool onDisk = true)
    {
        // The tags start from the fixture's one-shot tags and only instrument and style are set on
        // top. The style words matter for ranking: a pad that asks for "punchy" puts the row with
        // that style ahead of a plain one.
        sounds.getChildFile (name).getParentDirectory().createDirectory();
        auto tags = kobu::test::MainComponentFixture::oneShot (
            (onDisk ? wav (name) : sounds.getChildFile (name)).getFullPathName().toStdString());
        tags.instrument.value = instrument;
        if (style != nullptr)
            tags.style.value = std::string (style);
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { tags });
        return tags.path;
    }

    /** A plan whose first strip is a kit named CLUB with the pads of the mask lit. */
    static AiProducer::Sheet kitPlan (uint8_t pads)
    {
        // Bit p of the mask lights pad p, so 0x01 is the first pad, 0x03 the first two and 0x0f
        // the first four. The name is given in lower case on purpose, since tests expect the kit
        // to come out as CLUB.
        auto plan = planOf ({ { 0, 0, 5 } });
        plan.engines[0] = kobu::ui::KitEngine;
        plan.kits[0].name = "club";
        plan.kits[0].padMask = pads;
        return plan;
    }

    juce::File producerKits() { return main->sounds().getKitStore().producerFolder(); }

    /** A melody (writer 3) on strip 1 and an ARP of the instrument (writer
        4) on strip 2, both notes only, in C minor. */
    static AiProducer::Sheet arpPlan (int arpInstrument = 14)
    {
        // Strip index 0 holds the melody and index 1 the ARP, which the log calls strips 1 and 2.
        // With the root on C the two chords are C minor and the major chord eight semitones up.
        // Notes only means no sample is looked for, so these tests need no library rows.
        auto plan = planOf ({ { 14, 3, 3 }, { arpInstrument, 4, 4 } });
        plan.request.root = "C";
        plan.notesOnly[0] = plan.notesOnly[1] = true;
        return plan;
    }

    /** One writer's section: its slot gets a line of n notes on the pitch. */
    static AiProducer::SectionResult partOf (int writer, int slot, int n, int pitch)
    {
        // Unlike sectionOf this does not look at the kept plan: it marks exactly the slot it is
        // given, so writer and slot must agree with the plan by the caller's care. The length of 8
        // beats is two bars of four.
        AiProducer::SectionResult section;
        section.writer = writer;
        section.wave = 1;
        section.slots[(size_t) slot] = true;
        for (int i = 0; i < n; ++i)
            section.parts[(size_t) slot].notes.push_back ({ 0.5 * i, 0.5, pitch, 0.8f });
        section.parts[(size_t) slot].lengthBeats = 8.0;
        return section;
    }

    juce::String note() { return main->getMasterBar().noteText(); }
    kobu::PlayerState& strip (int player) { return rig.engine.strip (player); }

    /** The label of every model call since the fake was installed. */
    std::mutex labelsLock;
    juce::StringArray labels;
};
} // namespace

// ---- writing a slot's part ----------------------------------------------------------------

TEST_F (SectionTest, APartTakesItsBarsByTheStripsMode)
{
    // The empty plan only starts a fresh build state. The part is then written straight to strip
    // 5, which the plan does not list, so that mode and length alone decide the result.
    main->builder().landPlan (planOf ({}));
    const struct
    {
        // Lengths are in hundredths of a bar at four beats a bar. 30 beats are 7.5 bars and come
        // out as 800, 10 beats are 2.5 and come out as 300, 2 beats are half a bar and come out as
        // 100. On a loop strip only the sequence takes the 800, while the loop stays at 400.
        kobu::PlayMode mode;
        double beats;
        int loopBefore, loop, sequence;
    } cases[] = {
        { kobu::ModeOneShot, 30.0, 0, 800, 800 },
        { kobu::ModeOneShot, 10.0, 0, 300, 300 },
        { kobu::ModeOneShot, 2.0, 0, 100, 100 },
        { kobu::ModeLoop, 30.0, 400, 400, 800 }, // a loop keeps its own length
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beats);
        strip (5).mode = c.mode;
        strip (5).loopLengthBarsX100 = c.loopBefore;
        AiProducer::SectionResult section;
        section.writer = 4;
        section.parts[5].notes = lineOf (3);
        section.parts[5].lengthBeats = c.beats;
        // The stamp and the counters run on from case to case, so each pass takes its own starting
        // values and checks the difference. The state is copied here; a reference would change
        // along with the write.
        const int stamp = main->players().partStampOf (5);
        const auto before = main->builder().buildState();
        main->builder().writeSlotPart (5, 5, section);
        EXPECT_EQ (strip (5).loopLengthBarsX100.load(), c.loop);
        EXPECT_EQ (strip (5).seqLengthBarsX100.load(), c.sequence);
        EXPECT_EQ (main->players().partStampOf (5), stamp + 1);
        EXPECT_EQ (main->players().notesOf (5).size(), 3u);
        // A part on a loop strip is written like the others, with its stamp and its notes, but it
        // counts as parked and not as sequenced. Exactly one of the two counters may move for one
        // part.
        const bool sequenced = c.mode != kobu::ModeLoop;
        EXPECT_EQ (main->builder().buildState().sequenced, before.sequenced + (sequenced ? 1 : 0));
        EXPECT_EQ (main->builder().buildState().parked, before.parked + (sequenced ? 0 : 1));
    }
}

TEST_F (SectionTest, APartReplacesTheEngineArpAndCarriesItsRolesChordsAndStrum)
{
    // The ARP shape is put on strip 3 through the session. The check after landPlan proves that
    // the landing leaves it in place, so that its absence later can only come from writeSlotPart.
    auto session = main->project().captureSession();
    session.players[3].arp = kobu::harmony::ArpSettings {};
    main->project().applySession (session, {});
    main->builder().landPlan (planOf ({ { 11, 1, 2 }, { 12, 2, 1 }, { 14, 3, 3 }, { 14, 3, 4 } }));
    ASSERT_TRUE (main->project().captureSession().players[3].arp.has_value());

    AiProducer::SectionResult section;
    section.writer = 3;
    section.parts[3].notes = lineOf (4);
    section.parts[3].degrees.notes.resize (2);
    section.parts[3].strum = true;
    main->builder().writeSlotPart (3, 3, section);
    const auto written = main->project().captureSession().players[3];
    EXPECT_FALSE (written.arp.has_value()) << "the writer's part is no longer the engine's ARP";
    EXPECT_TRUE (written.strum);
    // The two entries of degrees come back as the strip's roles, and the plan's progression comes
    // back as writtenOver: root 9 for A minor and (9 + 8) mod 12 = 5 for F. A part keeps the
    // chords it was written against.
    EXPECT_EQ (written.roles.notes.size(), 2u);
    ASSERT_EQ (written.writtenOver.spans.size(), 2u) << "Am F in A minor";
    EXPECT_EQ (written.writtenOver.spans[0].root, 9);
    EXPECT_EQ (written.writtenOver.spans[1].root, 5);
    EXPECT_TRUE (main->builder().buildState().mainMelody.empty()) << "an ARP strip is no main melody";

    // The main melody collects what the melody writer wrote; a plan without
    // chords writes its parts over nothing.
    auto plain = planOf ({ { 11, 1, 2 }, { 12, 2, 1 }, { 14, 3, 3 } });
    plain.progression.clear();
    main->builder().landPlan (plain);
    // The same section object is used again, now with notes for slot 2, whose role is 3. That role
    // feeds mainMelody with its 5 notes, while role 4 on strip 3 added nothing above even though
    // the same writer wrote it.
    section.parts[2].notes = lineOf (5);
    main->builder().writeSlotPart (2, 2, section);
    EXPECT_EQ (main->builder().buildState().mainMelody.size(), 5u);
    EXPECT_TRUE (main->project().captureSession().players[2].writtenOver.spans.empty());
}

TEST_F (SectionTest, APartWithoutNotesCountsAGrooveUnlessItsWriterFailed)
{
    main->builder().landPlan (planOf ({ { 11, 1, 2 } }));
    AiProducer::SectionResult section;
    section.writer = 1;
    const int stamp = main->players().partStampOf (0);
    // An empty part with no error is counted once in groove and leaves the stamp alone. The second
    // call has the same empty part but an error set, so the count has to stay at 1: a failed
    // writer is reported elsewhere and must not look like a choice to play no notes.
    main->builder().writeSlotPart (0, 0, section);
    EXPECT_EQ (main->builder().buildState().groove, 1);
    EXPECT_EQ (main->players().partStampOf (0), stamp) << "nothing written";
    section.error = "no reply";
    main->builder().writeSlotPart (0, 0, section);
    EXPECT_EQ (main->builder().buildState().groove, 1);
}

TEST_F (SectionTest, WithTheBandGrooveLockedThePartIsGrooved)
{
    main->builder().landPlan (planOf ({ { 11, 1, 2 } }));
    strip (0).mode = kobu::ModeOneShot;
    AiProducer::SectionResult section;
    section.writer = 1;
    section.parts[0].notes = { { 0.0, 0.25, 0, 0.8f }, { 0.25, 0.25, 0, 0.8f } };
    main->builder().writeSlotPart (0, 0, section);
    // The first write has no band groove, which makes it the control: the flag stays off and the
    // note at 0.25 is kept as written. Only then is the groove set and the same section written
    // again.
    EXPECT_FALSE (main->project().captureSession().players[0].grooveLocked);
    EXPECT_DOUBLE_EQ (main->players().notesOf (0)[1].start, 0.25) << "no groove: as written";

    kobu::groove::Groove groove;
    groove.offset[1] = 0.4f; // the second sixteenth plays late
    main->projectBlocks().bandGroove = groove;
    main->builder().writeSlotPart (0, 0, section);
    EXPECT_TRUE (main->project().captureSession().players[0].grooveLocked);
    EXPECT_DOUBLE_EQ (main->players().notesOf (0)[0].start, 0.0);
    // The offset is a fraction of a sixteenth, which is 0.25 beats: 0.25 + 0.4 * 0.25 = 0.35. The
    // first note falls on step 0, whose offset was not set, and stays at 0. The comparison has a
    // tolerance because the offset is a float.
    EXPECT_NEAR (main->players().notesOf (0)[1].start, 0.25 + 0.4 * 0.25, 1e-6);
}

TEST_F (SectionTest, APartSetsThePolyphonyOfASequencedStrip)
{
    // The two starts are 0.01 beats apart, so notes need not begin at exactly the same moment to
    // count as a chord.
    const std::vector<kobu::Note> chordal { { 0.0, 1.0, 0, 0.8f }, { 0.01, 1.0, 4, 0.8f } };
    const auto single = lineOf (4);
    // Read a row as mode, polyphony before, part, sequenced, polyphony after, resets. The second
    // row is the one that switches off: a one-shot that was polyphonic gets a single line, ends
    // monophonic and has its held notes reset once. The last row was monophonic already, so
    // nothing is reset.
    const struct
    {
        kobu::PlayMode mode;
        bool polyBefore;
        const std::vector<kobu::Note>* notes;
        bool sequenced;
        bool polyAfter;
        int resets;
    } cases[] = {
        { kobu::ModeOneShot, false, &chordal, true, true, 0 },
        { kobu::ModeOneShot, true, &single, true, false, 1 },
        { kobu::ModeSynth, true, &single, true, true, 0 },   // a SYNTH never turns monophonic
        { kobu::ModeSynth, false, &chordal, true, true, 0 },
        { kobu::ModeKit, false, &chordal, true, false, 0 },
        { kobu::ModeOneShot, true, &single, false, true, 0 }, // not sequenced: untouched
        { kobu::ModeOneShot, false, &single, true, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) (&c - cases));
        auto& ps = strip (7);
        ps.mode = c.mode;
        ps.poly = c.polyBefore;
        // Nonzero marks are put in both words of held notes so that a reset can be seen. Turning
        // polyphony off has to clear both and raise the version by one; in the other cases 5 and 6
        // and the version must survive untouched.
        ps.heldNotes[0].store (5);
        ps.heldNotes[1].store (6);
        const int version = ps.heldNotesVersion.load();
        main->builder().polyFromPart (7, *c.notes, c.sequenced);
        EXPECT_EQ (ps.poly.load(), c.polyAfter);
        EXPECT_EQ (ps.heldNotesVersion.load(), version + c.resets);
        EXPECT_EQ (ps.heldNotes[0].load(), c.resets ? 0u : 5u);
        EXPECT_EQ (ps.heldNotes[1].load(), c.resets ? 0u : 6u);
    }
}

// ---- a section through the producer -------------------------------------------------------

TEST_F (SectionTest, ASynthBassLandsAndItsLineSaysSo)
{
    row ("bass one.wav", 11, 1);
    // The preset name is read from the factory list and pasted into the reply, so the test does
    // not depend on what the first preset is called.
    const auto preset = juce::String::fromUTF8 (kobu::synth::factoryPresets()[0].name);
    // The reply's slots are matched by position: the empty object stands for slot 0 and the synth
    // is slot 1, which the log names strip 2. The writer answers for the same slot 1. Its grid has
    // 16 steps, 14 of them notes and 2 rests, hence 14 notes and a sequence of one bar (100).
    fakeModel ({ { "producer", R"({"tempo":122,"root":"A","scale":"minor","slots":[{},{"engine":"synth","preset":")"
                                   + preset + R"(","instrument":"bass"}]})" },
                 { "writer:bass", R"({"slots":[{"slot":1,"grid":"0 0 0 0 0 0 0 0 0 0 0 0 0 0 . ."}]})" } });
    // The transport has to be stopped at this point, or the later check that a landed section
    // starts it would prove nothing.
    ASSERT_FALSE (rig.transport.isPlaying());
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    // The band check may give the strips other engines; the bass writer's
    // line names its strip and its 14 notes.
    EXPECT_TRUE (mark.has (utf8 ("build: bass (wave 1) landed \xc2\xb7 strip 2: 14 notes (")))
        << mark.lines().joinIntoString ("\n");
    EXPECT_EQ (main->players().notesOf (1).size(), 14u);
    EXPECT_EQ (strip (1).seqLengthBarsX100.load(), 100);
    EXPECT_TRUE (rig.transport.isPlaying()) << "a landed section starts the transport";
    EXPECT_EQ (main->builder().buildState().writersPending, 0);
    EXPECT_FALSE (note().contains ("writing:")) << note();
}

TEST_F (SectionTest, AFailedWriterLandsItsStripsBySearchOnly)
{
    // The bass is a loop row, the kind row() gives by default. Its strip therefore becomes a loop
    // strip and the line must say parked, even with 0 notes. The lead's writer is not failed, so
    // only the bass counts as failed among these two.
    const auto bass = row ("bass deep.wav", 11);
    row ("lead hi.wav", 14, 1);
    fakeModel ({ { "producer", R"({"tempo":122,"root":"A","scale":"minor","slots":[{"instrument":"bass"},)"
                               R"({"instrument":"leads"}]})" },
                 { "writer:bass", "FAIL" } });
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    const auto lines = mark.lines().joinIntoString ("\n");
    // The line is checked in pieces because the wave number and the words after the dash are left
    // open. What is fixed is the writer, the failure and the text for the strip.
    EXPECT_TRUE (lines.contains (utf8 ("build: bass (wave "))) << lines;
    EXPECT_TRUE (lines.contains (utf8 (") FAILED \xe2\x80\x94 "))) << lines;
    EXPECT_TRUE (lines.contains (utf8 (" \xc2\xb7 strip 1: 0 notes (loop strip, parked)"))) << lines;
    EXPECT_EQ (main->players().pathOf (0).toStdString(), bass) << "the crate's first sample, found by search";
    EXPECT_TRUE (main->players().notesOf (0).empty());
    // The fake's arrangers read nothing either; their failures follow the writer's.
    EXPECT_TRUE (main->builder().buildState().failedWriters.startsWith ("bass agent failed; its strips are search-only"))
        << main->builder().buildState().failedWriters;
    EXPECT_TRUE (note().contains ("bass agent failed; its strips are search-only")) << note();

    // A second failure joins the first.
    main->builder().landPlan (main->builder().keptPlan());
    main->builder().buildState().failedWriters = "drums agent failed; its strips are search-only";
    auto section = sectionOf (1);
    section.error = "no reply";
    main->builder().applySection (section);
    EXPECT_EQ (main->builder().buildState().failedWriters,
               "drums agent failed; its strips are search-only, bass agent failed; its strips are search-only");
}

// ---- what a section loads -----------------------------------------------------------------

TEST_F (SectionTest, NotesOnlySlotsKeepTheirSoundAndStartTheTransportOnlyWithNotes)
{
    // Both strips have a matching row on disk. An empty path afterwards thus shows that the search
    // was skipped for notes-only slots, not that it found nothing.
    row ("bass deep.wav", 11);
    row ("lead hi.wav", 14);
    auto plan = planOf ({ { 11, 1, 2 }, { 14, 3, 3 } });
    plan.notesOnly[0] = plan.notesOnly[1] = true;
    main->builder().landPlan (plan);
    LogMark mark;
    main->builder().applySection (sectionOf (1, 0));
    EXPECT_TRUE (main->players().pathOf (0).isEmpty());
    EXPECT_FALSE (rig.transport.isPlaying()) << "nothing landed";
    EXPECT_TRUE (mark.has (utf8 ("build: bass (wave 1) landed \xc2\xb7 strip 1: 0 notes (loop strip, parked)")))
        << mark.lines().joinIntoString ("\n");

    // The melody strip is made a one-shot before its section so that its six notes are sequenced.
    // That section is the first to bring notes, and the transport starts with it although loaded
    // stays 0.
    strip (1).mode = kobu::ModeOneShot;
    main->builder().applySection (sectionOf (3, 6));
    EXPECT_TRUE (main->players().pathOf (1).isEmpty()) << "the strip keeps its sound";
    EXPECT_EQ (main->players().notesOf (1).size(), 6u);
    EXPECT_TRUE (rig.transport.isPlaying());
    EXPECT_EQ (main->builder().buildState().loaded, 0);
}

TEST_F (SectionTest, AWrittenTrackPlaysWithNothingPressed)
{
    // A kit, a one-shot bass, a lead the loader hears as a loop and a top
    // loop; the band check adds a synth for the chords. The writers write
    // every strip.
    drum ("Drums/kick hard.wav", 0, "punchy");
    drum ("bass pluck.wav", 11);
    row ("lead long.wav", 14, 1, true, "A");
    row ("top loop.wav", 8, 0);
    juce::String written;
    // One reply serves all writers, so it holds an entry for each of the eight slots, and each
    // entry carries both a pitched grid and kit lanes. That way the test need not know which
    // writer gets which strip or which engine.
    for (int s = 0; s < 8; ++s)
        written << (s > 0 ? "," : "") << R"({"slot":)" << s
                << R"(,"grid":"@1 . @1 . @5 . @1 . @3 . @1 . @5 . @8 .","lanes":{"kick":"x...x...x...x..."}})";
    fakeModel ({ { "producer", R"({"tempo":122,"root":"A","scale":"minor","slots":[)"
                                   R"({"engine":"kit","kit":{"name":"club","pads":{"kick":["punchy"]}}},)"
                                   R"({"instrument":"bass"},{"instrument":"leads"},{"instrument":"top-loops"}]})" },
                 { "writer:", R"({"slots":[)" + written + "]}" } });
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    // The kit's samples may arrive after the build has gone idle. Rendering before pad 0 is filled
    // could leave the kit strip silent and make its level check fail for the wrong reason.
    ASSERT_TRUE (waitForKit (0, [] (const kobu::KitSet& set) { return set.pads[0] != nullptr; }));
    ASSERT_TRUE (rig.transport.isPlaying()) << "a landed section starts the transport";

    // Nothing is pressed: three bars and two seconds go by.
    rig.prepareForDevice (48000.0, 512, 0, 0, "test");
    // Three bars at 122 BPM last 3 * 4 * 60 / 122 = 5.90 s; with two more seconds that is 7.90 s.
    // At 48000 samples a second and 512 a block this gives 740.8, rounded up to 741 blocks.
    const int blocks = (int) std::ceil ((3.0 * 4.0 * 60.0 / 122.0 + 2.0) * 48000.0 / 512.0);
    std::vector<float> l (512), r (512);
    std::array<float, 8> loudest {};
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        rig.render (nullptr, 0, l.data(), r.data(), 512, nullptr, nullptr);
        for (int i = 0; i < 512; ++i)
            peak = std::max ({ peak, std::abs (l[(size_t) i]), std::abs (r[(size_t) i]) });
        // The level is read after each block and only the loudest value kept, because a strip may
        // be between notes when the last block ends.
        for (int p = 0; p < 8; ++p)
            loudest[(size_t) p] = std::max (loudest[(size_t) p], strip (p).levelPost.load());
    }
    EXPECT_GT (peak, 0.01f) << "the track is heard";

    // Every strip the producer wrote a sequenced part for plays; a loop
    // strip's part stays parked, as its line says.
    int playing = 0, parked = 0;
    for (int p = 0; p < 8; ++p)
    {
        SCOPED_TRACE (p);
        if (main->players().notesOf (p).empty())
            continue;
        // The mode decides what a strip with notes must do: loop and slice strips keep clip state
        // 0 and are counted as parked, the others must be in state 2 and have been heard. Strips
        // without notes were passed over above.
        const int mode = strip (p).mode.load();
        if (mode == kobu::ModeLoop || mode == kobu::ModeSlice)
        {
            EXPECT_EQ ((int) strip (p).clipState.load(), 0);
            ++parked;
            continue;
        }
        EXPECT_EQ ((int) strip (p).clipState.load(), 2);
        EXPECT_GT (loudest[(size_t) p], 0.0f);
        ++playing;
    }
    // These are lower bounds because the band check may change or add strips. They also keep the
    // loop above from passing when no strip has any notes.
    EXPECT_GE (playing, 3) << "the kit, the synth and the one-shot";
    EXPECT_GE (parked, 1) << "the lead loop";
}

// ---- the build's own texts ------------------------------------------------------------------

namespace
{
/** A bass, a lead and an ARP (its writer holds nothing else) in A minor;
    with a song of a verse and a chorus, and with two song options whose
    leaders a writer would write. */
juce::String bandPlan (bool song, bool options = false)
{
    // The text is left without its closing brace so that options and song can be appended as
    // further keys. The brace is added once in the return. Slots 0, 1 and 2 are bass, lead and
    // ARP, and the song's plays lists and the options refer to them by those indexes.
    juce::String plan = R"({"genre_sheet":"house","tempo":122,"root":"A","scale":"minor","slots":[)"
                        R"({"instrument":"bass","role":"BASS"},{"instrument":"leads","role":"MAIN MELODY"},)"
                        R"({"instrument":"keys/piano","role":"ARP"}])";
    if (options)
        plan << R"(,"options":[{"slot":0,"anchor":"BASS"},{"slot":1,"anchor":"MAIN MELODY"}])";
    if (song)
        plan << R"(,"song":{"anchor":"chorus","sections":[{"type":"chorus","bars":4,"energy":5,"plays":[0,1,2]},)"
                R"({"type":"verse","bars":4,"energy":3,"plays":[0,1,2]}],"order":["verse","chorus"]})";
    return plan + "}";
}
} // namespace

TEST_F (SectionTest, TheDoneLineIsWrittenWhenTheLastWriterLandsAndTheArrangingTextClears)
{
    row ("bass deep.wav", 11);
    row ("lead hi.wav", 14, 1);
    row ("keys soft.wav", 12, 1);
    for (const bool song : { true, false })
    {
        SCOPED_TRACE (song ? "a song" : "a loop");
        main->getCreateSettings().song = song;
        // Only the producer has a reply here. The writers get the fixture's empty slots answer,
        // which is a success with no notes, so the build goes through all its stages without a
        // failure.
        fakeModel ({ { "producer", bandPlan (song) } });
        LogMark mark;
        main->builder().buildTrack ("dark house");
        ASSERT_TRUE (waitIdle());
        juce::StringArray done;
        // Only lines with the done prefix are kept, and only the part after the dash. What remains
        // is the text the master bar shows, so it can be compared with note() directly.
        for (const auto& line : mark.lines())
            if (line.startsWith (utf8 ("build: done \xe2\x80\x94 ")))
                done.add (line.fromFirstOccurrenceOf (utf8 ("\xe2\x80\x94 "), false, false));
        const auto lines = mark.lines().joinIntoString ("\n");
        ASSERT_FALSE (done.isEmpty()) << lines;
        EXPECT_FALSE (note().contains ("arranging")) << note();
        if (! song)
        {
            EXPECT_EQ (done, juce::StringArray { note() }) << lines;
            continue;
        }
        // Once as the last writer lands, once more as the run ends, and
        // never for an arranger's, the fills' or the transitions' answer.
        ASSERT_EQ (done.size(), 2) << lines;
        // The first done line is written while the song is still being arranged and says so. The
        // second has to equal the final note, with no trace of arranging left in it. Without a
        // song there is only one line, which is the note itself.
        EXPECT_TRUE (done[0].contains ("arranging the song:")) << done[0];
        EXPECT_FALSE (done[0].contains ("other")) << "the ARP's writer is never asked to arrange: " << done[0];
        EXPECT_EQ (done[1], note());
        EXPECT_TRUE (note().contains ("song on row ")) << note();
    }
}

TEST_F (SectionTest, WhenEveryWriterFailsTheBuildStopsCallingAndSaysSoOnce)
{
    const auto bass = row ("bass deep.wav", 11);
    row ("lead hi.wav", 14, 1);
    row ("keys soft.wav", 12, 1);
    juce::StringArray alerts;
    // This replaces the silent handler from SetUp. Title and text are joined with a line break, so
    // one entry holds the whole alert and the size of the list is the number of alerts.
    asks.alert = [&alerts] (const juce::String& title, const juce::String& text) {
        alerts.add (title + "\n" + text);
    };
    // The plan has both a song and options, so arrangers and option leaders would have work to do
    // if the build went on. The bare "writer:" key matches the label of each writer and fails them
    // all.
    fakeModel ({ { "producer", bandPlan (true, true) }, { "writer:", "FAIL" } });
    const auto rowsBefore = main->getSceneGrid().rows.size();
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    // Long enough for the option leaders and the chord tick that restarts them.
    kobu::test::dispatchUntil ([] { return false; }, 1.5);

    // The plan and one call of each writer that writes (the ARP's makes
    // none), then no arranger, fills or transitions call.
    juce::StringArray asked;
    {
        // The labels are copied under the lock and the checks run on the copy, since a late model
        // call could still be adding to the list.
        std::lock_guard<std::mutex> hold (labelsLock);
        asked = labels;
    }
    EXPECT_EQ (asked.indexOf ("producer"), 0) << asked.joinIntoString (", ");
    juce::StringArray writers;
    for (int i = 1; i < asked.size(); ++i)
    {
        const auto& label = asked[i];
        EXPECT_TRUE (label.startsWith ("writer:") && (label.endsWith (" wave 1") || label.endsWith (" wave 2")))
            << label;
        writers.addIfNotAlreadyThere (label.upToLastOccurrenceOf (" wave", false, false));
    }
    // Each label loses its wave and is kept once. If a writer had been asked a second time, asked
    // would be longer than the distinct names plus the producer's one call, and this would fail.
    EXPECT_EQ (writers.size(), asked.size() - 1) << "one call a writer: " << asked.joinIntoString (", ");
    EXPECT_TRUE (writers.contains ("writer:bass") && writers.contains ("writer:melody")) << writers.joinIntoString (", ");
    EXPECT_FALSE (writers.contains ("writer:other")) << "the ARP's writer writes nothing";
    ASSERT_EQ (alerts.size(), 1) << alerts.joinIntoString ("\n---\n");
    EXPECT_TRUE (alerts[0].startsWith ("The writers could not run\nthe fake refused\n\n")) << alerts[0];
    EXPECT_TRUE (note().endsWith (" every writer failed")) << note();
    EXPECT_FALSE (note().contains ("arranging")) << note();
    EXPECT_EQ (main->players().pathOf (0).toStdString(), bass) << "what landed stays";

    // What the alert says holds: no song option is led, no song row stays.
    EXPECT_TRUE (main->projectBlocks().options.slots.empty());
    EXPECT_EQ (main->builder().buildState().song.row, -1);
    EXPECT_EQ (main->getSceneGrid().rows.size(), rowsBefore);
    for (const auto& name : main->getSceneGrid().rows)
        EXPECT_FALSE (juce::String::fromUTF8 (name.c_str()).containsIgnoreCase ("dark house")) << name;
    for (const auto& order : main->getSceneGrid().launchOrders)
        EXPECT_TRUE (order.empty());
}

TEST_F (SectionTest, TheProducersPickPlaysFirstAndAMissingFileGivesWayToTheNext)
{
    const auto a = row ("Bass/bass a.wav", 11);
    row ("Bass/bass b.wav", 11);
    const auto pick = row ("Elsewhere/lead pick.wav", 14); // in no bass crate
    // All three strips have the same instrument and writer, so one section serves them and only
    // the picks differ: a named pick from outside the crate, a file that is not on disk, and a
    // path without a name.
    auto plan = planOf ({ { 11, 1, 2 }, { 11, 1, 2 }, { 11, 1, 2 } });
    plan.pickPaths[0] = pick;
    plan.picks[0] = "P1";
    const auto gone = row ("Bass/bass gone.wav", 11, 0, false);
    plan.pickPaths[1] = gone;
    plan.picks[1] = "P2";
    // picks[2] is left empty, and that selects the other log line: a path with a name is reported
    // as the producer's pick, a path alone as the loop the groove was locked to. Both play first.
    plan.pickPaths[2] = a; // the loop the groove was locked to: no name
    main->builder().landPlan (plan);
    LogMark mark;
    main->builder().applySection (sectionOf (1, 2));
    const auto lines = mark.lines().joinIntoString ("\n");

    ASSERT_FALSE (main->players().crateOf (0).empty());
    EXPECT_EQ (main->players().crateOf (0)[0].path, pick) << "inserted at the head";
    EXPECT_EQ (main->players().pathOf (0).toStdString(), pick);
    EXPECT_EQ (main->players().cratePickOf (0), 0);
    EXPECT_TRUE (lines.contains ("build: strip 1 plays the producer's pick lead pick.wav first")) << lines;

    EXPECT_EQ (main->players().pathOf (2).toStdString(), a);
    EXPECT_TRUE (lines.contains ("build: strip 3 plays the loop the band's groove was locked to first")) << lines;

    // A LOOP bass takes the key by stretching.
    EXPECT_EQ (strip (2).mode.load(), kobu::ModeLoop);
    EXPECT_FALSE (strip (2).pitchMode.load());
}

TEST_F (SectionTest, WhenThePicksFileIsGoneTheNextEntryOnDiskLoads)
{
    // One-shots: a strip given notes asks the library for one-shots.
    const auto a = row ("Bass/bass a.wav", 11, 1);
    const auto b = row ("Bass/bass b.wav", 11, 1);
    // The two cases differ only in the instrument of the missing file. With 11 the bass search
    // finds the row itself; with 14 it does not, and the pick has to be put in at the head. The
    // outcome must be the same.
    const struct
    {
        const char* what;
        juce::String name;
        int instrument;
    } cases[] = {
        { "a pick the crate holds", "Bass/bass gone.wav", 11 },
        { "a pick put in from the library", "Elsewhere/lead gone.wav", 14 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto gone = row (c.name, c.instrument, 1, false);
        auto plan = planOf ({ { 11, 1, 2 } });
        plan.pickPaths[0] = gone;
        plan.picks[0] = "P1";
        main->builder().landPlan (plan);
        LogMark mark;
        main->builder().applySection (sectionOf (1, 2));
        const auto crate = main->players().crateOf (0);
        ASSERT_GE (crate.size(), 3u);
        EXPECT_EQ (crate[0].path, gone) << "the pick stays at the head for the arrows";
        // The order of the two files on disk is left open, so either may come second. Whichever it
        // is must be the one loaded, and the crate pick must be its index 1, while the missing
        // pick keeps index 0.
        EXPECT_TRUE (crate[1].path == a || crate[1].path == b) << crate[1].path;
        EXPECT_EQ (main->players().pathOf (0).toStdString(), crate[1].path);
        EXPECT_EQ (main->players().cratePickOf (0), 1);
        EXPECT_EQ (main->players().notesOf (0).size(), 2u) << "the part is written on the sample that loaded";
        EXPECT_EQ (main->builder().buildState().loaded, 1);
        EXPECT_TRUE (rig.transport.isPlaying());
        // The missing row is taken out again so that the next case starts with only the two bass
        // files and its own missing pick.
        main->getLibrary().removeUnder (gone);
    }
}

TEST_F (SectionTest, ACrateWithNothingOnDiskLeavesTheStripAndWritesNoPart)
{
    row ("bass gone 1.wav", 11, 1, false);
    row ("bass gone 2.wav", 11, 1, false);
    main->builder().landPlan (planOf ({ { 11, 1, 2 } }));
    LogMark mark;
    main->builder().applySection (sectionOf (1, 3));
    EXPECT_TRUE (main->players().pathOf (0).isEmpty());
    EXPECT_TRUE (main->players().notesOf (0).empty());
    EXPECT_EQ (main->players().crateOf (0).size(), 2u) << "the crate stays for the arrows";
    EXPECT_EQ (main->builder().buildState().loaded, 0);
    EXPECT_FALSE (rig.transport.isPlaying());
    // The line counts the notes in the writer's section, which is why it says 3 while the strip
    // itself has none. With no sample loaded the part was not written, and the transport stays
    // stopped.
    EXPECT_TRUE (mark.has (utf8 ("build: bass (wave 1) landed \xc2\xb7 strip 1: 3 notes (loop strip, parked)")))
        << mark.lines().joinIntoString ("\n");
}

TEST_F (SectionTest, TheFolderNoteCountsTheCrateInsideTheSlotsFolder)
{
    row ("Pack/bass in 1.wav", 11, 1);
    row ("Pack/bass in 2.wav", 11, 1);
    row ("Other/bass out.wav", 11, 1);
    auto plan = planOf ({ { 11, 1, 2 } });
    kobu::library::LibraryFolder folder;
    folder.name = "Pack";
    // The folder's path ends with a slash here, as a prefix for the paths of the files inside it.
    // Two of the three rows lie under it, which gives the 2/3 in the line. The crate still holds
    // the file from the other folder.
    folder.path = sounds.getChildFile ("Pack").getFullPathName().toStdString() + "/";
    plan.slots[0].folder = folder;
    main->builder().landPlan (plan);
    LogMark mark;
    main->builder().applySection (sectionOf (1, 1));
    const auto size = (int) main->players().crateOf (0).size();
    ASSERT_EQ (size, 3);
    EXPECT_TRUE (mark.has (utf8 ("strip 1: 1 notes (loop strip, parked) \xc2\xb7 folder Pack 2/3")))
        << mark.lines().joinIntoString ("\n");
}

TEST_F (SectionTest, EveryCrateEntryAndKitPadIsServedAndTheListIsSaved)
{
    std::vector<std::string> bass;
    for (int i = 0; i < 3; ++i)
        bass.push_back (row ("bass " + juce::String (i) + ".wav", 11, 1));
    const auto kick = row ("kick hard.wav", 0, 1);
    const auto snare = row ("snare crack.wav", 2, 1);
    auto plan = planOf ({ { 11, 1, 2 }, { 0, 0, 5 } });
    plan.engines[1] = kobu::ui::KitEngine;
    plan.kits[1].padMask = 0x03; // kick and snare lit
    main->builder().landPlan (plan);
    main->builder().applySection (sectionOf (1, 1));
    // This is a reference, so the later checks see what the second section adds without fetching
    // the list again.
    const auto& served = main->getLibrary().served;
    for (const auto& path : bass)
        EXPECT_TRUE (served.contains (path)) << path << ": the whole crate, not only the loaded sample";
    const auto file = juce::File (juce::String (main->getLibrary().dataFolder())).getChildFile ("samples-served.txt");
    ASSERT_TRUE (file.existsAsFile());
    // The saved file is parsed back with the same class and compared path by path with the list in
    // memory. Repeating this after the kit section shows that the file is kept up to date and not
    // written just once.
    EXPECT_EQ (kobu::library::ServedMemory (file.loadFileAsString().toStdString()).paths(), served.paths());

    main->builder().applySection (sectionOf (0));
    EXPECT_EQ (strip (1).mode.load(), kobu::ModeKit);
    EXPECT_TRUE (served.contains (kick));
    EXPECT_TRUE (served.contains (snare));
    EXPECT_EQ (kobu::library::ServedMemory (file.loadFileAsString().toStdString()).paths(), served.paths())
        << "written again after every section";
    // A kit counts as one loaded strip whatever the number of its pads: the bass sample and the
    // kit make 2.
    EXPECT_EQ (main->builder().buildState().loaded, 2);
}

TEST_F (SectionTest, WithAvoidRepeatsASecondBuildPutsTheFirstBuildsCrateBehind)
{
    kobu::ai::AiSettings settings;
    settings.setAvoidRepeats (true);
    // There must be more rows than one crate takes. If all 14 were served the first time they
    // would all be marked down alike, and no fresh sample would be left to head the second crate.
    for (int i = 0; i < 14; ++i)
        row ("bass " + juce::String (i).paddedLeft ('0', 2) + ".wav", 11, 1);
    const auto plan = planOf ({ { 11, 1, 2 } });
    main->builder().landPlan (plan);
    main->builder().applySection (sectionOf (1, 1));
    // The first crate is copied, because the next section fills the same strip's crate anew. The
    // second can be a reference since nothing changes it before the checks end.
    const auto first = main->players().crateOf (0);
    ASSERT_LT (first.size(), 14u) << "some rows were not served";

    main->builder().landPlan (plan);
    main->builder().applySection (sectionOf (1, 1));
    const auto& second = main->players().crateOf (0);
    ASSERT_FALSE (second.empty());
    for (const auto& entry : first)
        EXPECT_NE (second[0].path, entry.path) << "the first build's entries score 1 lower";
}

TEST_F (SectionTest, AnFxSlotIsPlacedOnTheSongsSeamsOnlyWithAnAnchor)
{
    const auto riser = row ("riser up.wav", 17);
    auto plan = planOf ({ { 17, 4, 10 } });
    main->builder().landPlan (plan);
    // The same plan is landed twice, first without a song. The sample must load, and no line may
    // mention FX at all, because there are no seams to place it on.
    LogMark plain;
    main->builder().applySection (sectionOf (4));
    EXPECT_EQ (main->players().pathOf (0).toStdString(), riser) << "loaded like any sample";
    EXPECT_FALSE (plain.has ("FX")) << plain.lines().joinIntoString ("\n");

    // The anchor names section 0 and two sections make a song with a seam. The riser's row has no
    // measured shape, so the placing step runs and reports that it used no seam.
    plan.song.anchor = 0;
    plan.song.sections.resize (2);
    main->builder().landPlan (plan);
    LogMark song;
    main->builder().applySection (sectionOf (4));
    EXPECT_TRUE (song.has ("build: strip 1 FX: ")) << song.lines().joinIntoString ("\n");
    EXPECT_TRUE (song.has ("build: strip 1 FX has no measured shape: placed on no seam"))
        << song.lines().joinIntoString ("\n");
}

TEST_F (SectionTest, TheMasterSlotWrittenByTheSectionIsSeated)
{
    auto plan = planOf ({ { 11, 1, 2 }, { 12, 2, 1 } });
    // The chord strip gets a synth preset, so its section can land without a fitting sample in the
    // library. Slot 1 is written by writer 2, and only that writer's section may seat it as
    // master.
    plan.engines[1] = kobu::ui::SynthEngine;
    plan.presets[1] = kobu::synth::factoryPresets()[0].name;
    plan.master = 1;
    plan.anchor = kobu::library::Anchor::ChordProgression;
    main->builder().landPlan (plan);
    main->builder().applySection (sectionOf (1, 2));
    EXPECT_NE (main->projectBlocks().master.slot, 1) << "the bass's section does not seat the chords";
    main->builder().applySection (sectionOf (2, 4));
    EXPECT_EQ (main->projectBlocks().master.slot, 1);
    EXPECT_EQ (main->projectBlocks().master.anchor, (int) kobu::library::Anchor::ChordProgression);

    // Without an anchor nothing is seated.
    plan.anchor = kobu::library::Anchor::Auto;
    // The landing has to release the master seated above. Otherwise slot 1 would still be there
    // and the check for -1 would say nothing about the missing anchor.
    main->builder().landPlan (plan); // releases the master

    main->builder().applySection (sectionOf (2, 4));
    EXPECT_EQ (main->projectBlocks().master.slot, -1);
}

// ---- FIT against the band -----------------------------------------------------------------

TEST_F (SectionTest, TheFitContextHearsThePitchedLoopsOfTheShownBank)
{
    main->getMasterBar().showKey (9, "minor");
    // Slots are counted within the shown bank, which is why the test changes the screen before it
    // loads the strip of the other bank.
    const auto load = [this] (int slot, const std::string& path) { main->players().loadStrip (slot, juce::String (path), false); };
    const auto master = row ("master bass.wav", 11);
    writeMap (master, "master bass");
    const auto keys = row ("keys loop.wav", 12);
    writeMap (keys, "keys loop");
    const auto drums = row ("drum loop.wav", 9);
    writeMap (drums, "drum loop");
    const auto hit = row ("bass hit.wav", 11, 1);
    writeMap (hit, "bass hit");
    const auto silent = row ("bass empty.wav", 11);
    writeMap (silent, "bass empty", false);
    const auto onDrums = row ("bass on drums.wav", 11);
    writeMap (onDrums, "bass on drums");
    const auto other = row ("other bank.wav", 11);
    writeMap (other, "other bank");
    load (0, master);
    load (1, keys);
    load (2, drums);
    load (3, hit);
    load (4, silent);
    load (5, onDrums);
    main->players().setShelfForTests (5, 0, 0); // its strip says drums; its sample is a bass
    // The same slot number now lands in the second bank: strip 1 there is player 8 + 1 = 9, the
    // index the callback further down offers.
    main->setScreen (1);
    load (1, other);
    main->setScreen (0);
    main->projectBlocks().master.slot = 0;
    ASSERT_EQ (strip (3).mode.load(), kobu::ModeOneShot);

    const auto context = main->sounds().fitContext ([] (int) { return true; });
    ASSERT_TRUE (context.has_value());
    EXPECT_DOUBLE_EQ (context->fitWeight, 0.6);
    EXPECT_EQ (context->scale.tonic, 9);
    std::vector<std::pair<std::string, double>> refs;
    for (const auto& ref : context->strips)
        refs.emplace_back (ref.label, ref.weight);
    // The strips come in strip order, and the master's weight is 2 against 1 for the others. The
    // drum loop, the one-shot and the loop whose map has no notes drop out. The last entry stays
    // because its sample's own instrument decides, not the shelf of its strip.
    EXPECT_EQ (refs, (std::vector<std::pair<std::string, double>> {
                         { "master bass", 2.0 }, { "keys loop", 1.0 }, { "bass on drums", 1.0 } }));

    // What counts is asked, and the other banks never count.
    EXPECT_EQ (main->sounds().fitContext ([] (int p) { return p == 1 || p == 9; })->strips.size(), 1u);
    main->setScreen (1);
    // With the second bank shown the players below 8 are off screen, so a callback that accepts
    // just those leaves nothing.
    EXPECT_EQ (main->sounds().fitContext ([] (int p) { return p < 8; })->strips.size(), 0u);
}

TEST_F (SectionTest, TheFitLineGivesTheMoveItsSignAndWhatTheWordsAloneChose)
{
    main->getMasterBar().showKey (9, "minor");
    // The callback refuses all strips, which leaves a context with the key but without references.
    // This is what the later text about nothing to fit against depends on.
    const auto context = main->sounds().fitContext ([] (int) { return false; });
    ASSERT_TRUE (context.has_value());
    const struct
    {
        const char* root;
        const char* move;
    } cases[] = { { "C", "MOVE -3" }, { "F#", "MOVE +3" }, { "B", "MOVE -2" }, { "A", "MOVE 0" } };
    for (const auto& c : cases)
    {
        const auto path = row (juce::String ("hit ") + c.root + ".wav", 11, 1, true, c.root);
        LogMark mark;
        // The last argument is the path the words alone would have chosen. Null is passed here;
        // below, the sample's own path prints as the same and another path prints that sample's
        // name. Slot 2 prints as strip 3.
        main->sounds().fitLine ("band", 2, *main->getLibrary().find (path), *context, nullptr);
        EXPECT_TRUE (mark.has (juce::String ("fit: band strip 3 hit ") + c.root + " -- no map: by words, " + c.move
                               + " into "))
            << mark.lines().joinIntoString ("\n");
    }

    const auto mapped = row ("mapped loop.wav", 11);
    writeMap (mapped, "mapped loop");
    const auto other = row ("other loop.wav", 11);
    // The pointer is taken after both rows are in the library, so no later put can change what it
    // points to before it is used.
    const auto* tags = main->getLibrary().find (mapped);
    LogMark mark;
    main->sounds().fitLine ("master", 0, *tags, *context, &mapped);
    main->sounds().fitLine ("band", 0, *tags, *context, &other);
    const auto lines = mark.lines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].startsWith ("fit: master strip 1 mapped loop -- FIT - (nothing to fit against yet), MOVE "))
        << lines[0];
    EXPECT_TRUE (lines[0].endsWith (" | words alone: the same")) << lines[0];
    EXPECT_TRUE (lines[1].endsWith (" | words alone: other loop")) << lines[1];
}

TEST_F (SectionTest, TheCalculatorHearsTheKeptStripsOfTheShownBank)
{
    const auto bass = row ("kept bass.wav", 11);
    writeMap (bass, "kept bass");
    main->players().loadStrip (0, juce::String (bass), false);
    fakeModel ({ { "producer", R"({"tempo":122,"root":"A","scale":"minor","slots":[{},{"instrument":"bass"}]})" } });

    // The strip's row is off: it stays, and the calculator hears it.
    main->getCreateSettings().rows[0].on = false;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    {
        // The inner block ends the life of this reference before the second build, which sets the
        // calculator's context anew.
        const auto& context = main->builder().getProducer().calculator;
        ASSERT_TRUE (context.has_value());
        ASSERT_EQ (context->strips.size(), 1u);
        EXPECT_EQ (context->strips[0].label, "kept bass");
        EXPECT_DOUBLE_EQ (context->fitWeight, 0.6);
    }

    // Every row written by the producer: nothing stays, the fallback.
    ASSERT_EQ (main->players().pathOf (0).toStdString(), bass);
    main->getCreateSettings().rows[0].on = true;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());
    ASSERT_TRUE (main->builder().getProducer().calculator.has_value());
    EXPECT_TRUE (main->builder().getProducer().calculator->strips.empty());
    EXPECT_DOUBLE_EQ (main->builder().getProducer().calculator->fitWeight, 0.0);
    // The fallback has no strips and weight 0, but its function for finding maps must still be
    // set.
    EXPECT_TRUE (main->builder().getProducer().calculator->mapOf != nullptr);
}

// ---- a replaced project ---------------------------------------------------------------------

TEST_F (SectionTest, ANewProjectDuringABuildShowsNoWriting)
{
    main->builder().landPlan (planOf ({ { 11, 1, 2 }, { 14, 3, 3 } }));
    // Landing the plan names the writers that are still due, here bass and melody. Neither
    // delivers, so only replacing the session can bring the pending count to 0.
    ASSERT_TRUE (note().contains ("writing: bass melody")) << note();
    main->builder().replaceBuildSession ("NEW");
    // The status is asked for once more with nothing to say, because the text must be rebuilt from
    // the new state and not bring the old writers back.
    main->builder().buildStatus ({});
    EXPECT_FALSE (note().contains ("writing:")) << note();
    EXPECT_EQ (main->builder().buildState().writersPending, 0);
}

// ---- the producer's kit ---------------------------------------------------------------------

TEST_F (SectionTest, AProducerKitFillsTheLitPadsSavesTheKitAndListsEveryPad)
{
    const auto kick = drum ("Drums/kick hard.wav", 0, "hard");
    drum ("Drums/kick soft.wav", 0);
    const auto snare = drum ("Drums/snare crack.wav", 2, "crack");
    const auto hat = drum ("Drums/hat tight.wav", 5, "tight");
    fakeModel ({ { "producer", R"({"tempo":122,"root":"A","scale":"minor","slots":[{"engine":"kit","kit":)"
                                R"({"name":"club","pads":{"kick":["hard"],"snare":["crack"],"closed hat":["tight"]}}}]})" } });
    // The strip starts as a one-shot so that modeBeforeKitOf has a known mode to return after the
    // change to KIT.
    strip (0).mode = kobu::ModeOneShot;
    LogMark mark;
    main->builder().buildTrack ("dark house");
    ASSERT_TRUE (waitIdle());

    // The expected line is put together from the crates and the kit now on the strip, so it
    // follows what was really chosen. The later check on its ending holds fixed text, so that an
    // empty kit could not agree with itself.
    auto expected = utf8 ("kit: strip 1 producer kit \"CLUB\" saved to PRODUCER KITS");
    for (int pad = 0; pad < 8; ++pad)
    {
        const auto& crate = main->sounds().padCrateOf (0, pad);
        const auto& path = main->sounds().kitOf (0).paths[(size_t) pad];
        expected << utf8 (" \xc2\xb7 ") << (pad + 1) << " ";
        if (path.empty())
            expected << "empty";
        else
            expected << juce::File (juce::String (path)).getFileName() << " (1 of " << (int) crate.size() << ")";
        // Kick, snare and closed hat are pads 0, 1 and 3. Pad 2 and pads 4 to 7 were not in the
        // reply and must have no crate.
        EXPECT_EQ (crate.empty(), pad == 2 || pad > 3) << "only the lit pads have crates: " << pad;
    }
    EXPECT_TRUE (mark.has (expected)) << expected << "\n" << mark.lines().joinIntoString ("\n");
    EXPECT_TRUE (expected.endsWith (utf8 ("\xc2\xb7 4 hat tight.wav (1 of 1) \xc2\xb7 5 empty \xc2\xb7 6 empty"
                                          " \xc2\xb7 7 empty \xc2\xb7 8 empty")))
        << expected;

    const auto& kit = main->sounds().kitOf (0);
    EXPECT_EQ (kit.name, "CLUB");
    EXPECT_EQ (kit.paths[0], kick) << "the words rank the hard kick first";
    EXPECT_EQ (kit.paths[1], snare);
    EXPECT_EQ (kit.paths[3], hat);
    EXPECT_EQ (strip (0).mode.load(), kobu::ModeKit);
    EXPECT_EQ (main->players().modeBeforeKitOf (0), kobu::ModeOneShot) << "the strip turned KIT through the mode change";
    const auto saved = producerKits().getChildFile ("CLUB.kobukit");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_TRUE (saved.loadFileAsString().contains (juce::String (kick)));
    const auto& served = main->getLibrary().served;
    for (int pad = 0; pad < 8; ++pad)
        for (const auto& entry : main->sounds().padCrateOf (0, pad))
            EXPECT_TRUE (served.contains (entry.path)) << entry.path;
}

TEST_F (SectionTest, AProducerKitIsNamedAsTheStoreKeepsNamesAndStaysInTheProducersFolder)
{
    drum ("kick hard.wav", 0);
    const struct
    {
        const char* planned;
        const char* brief;
        const char* name;
    } cases[] = {
        { "", "lofi beats", "LOFI KIT" },
        { "!!!", "", "PRODUCER KIT" },
        { "../../x", "", "X" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plan = kitPlan (0x01);
        plan.kits[0].name = c.planned;
        main->builder().landPlan (plan);
        // The brief is set after landPlan, since it belongs to the state of the current build, and
        // buildProducerKit is then called directly without a section.
        main->builder().buildState().brief = c.brief;
        LogMark mark;
        main->builder().buildProducerKit (0, 0, plan, 77);
        EXPECT_EQ (main->sounds().kitOf (0).name, c.name);
        EXPECT_TRUE (mark.has ("kit: strip 1 producer kit \"" + juce::String (c.name) + "\" saved to PRODUCER KITS"))
            << mark.lines().joinIntoString ("\n");
        EXPECT_TRUE (producerKits().getChildFile (juce::String (c.name) + ".kobukit").existsAsFile());
    }
    // Nothing of the path characters reached past the producer's folder.
    const auto appData = main->sounds().getKitStore().folder.getParentDirectory();
    // The search covers the whole folder above the kit store, with its subfolders, so a kit
    // written anywhere else under it would be found.
    for (const auto& file : appData.findChildFiles (juce::File::findFiles, true, "*.kobukit"))
        EXPECT_EQ (file.getParentDirectory(), producerKits()) << file.getFullPathName();
    EXPECT_FALSE (appData.getChildFile ("x.kobukit").exists());
}

TEST_F (SectionTest, AKitWithoutAPadIsNotSavedAndARefusedSaveSaysWhy)
{
    const auto plan = kitPlan (0x0f);
    main->builder().landPlan (plan);
    strip (0).mode = kobu::ModeLoop;
    LogMark mark;
    // The library is empty, so four lit pads find nothing and the returned list of paths is empty.
    // The kit is not saved, yet the strip still changes from loop to KIT.
    EXPECT_TRUE (main->builder().buildProducerKit (0, 0, plan, 77).empty());
    EXPECT_TRUE (mark.has (utf8 ("kit: strip 1 producer kit \"CLUB\" has no pad \xc2\xb7 1 empty \xc2\xb7 2 empty")))
        << mark.lines().joinIntoString ("\n");
    EXPECT_EQ (strip (0).mode.load(), kobu::ModeKit) << "the empty kit is still put on the strip";
    EXPECT_FALSE (producerKits().getChildFile ("CLUB.kobukit").exists());

    // The producer's folder is a file in the way: the store cannot write.
    const auto kick = drum ("kick hard.wav", 0);
    // The folder is removed and a plain file with its name put in its place. A file cannot hold
    // the kit, so the save has to fail however the store tries. The kick was added just before so
    // that the kit has a pad and a save is tried at all.
    producerKits().deleteRecursively();
    producerKits().getParentDirectory().createDirectory();
    ASSERT_TRUE (producerKits().replaceWithText ("in the way"));
    LogMark refused;
    main->builder().buildProducerKit (0, 0, plan, 77);
    const auto lines = refused.lines().joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("kit: strip 1 producer kit \"CLUB\" NOT saved (")) << lines;
    EXPECT_TRUE (lines.contains (utf8 (") \xc2\xb7 1 kick hard.wav (1 of 1) \xc2\xb7 2 empty"))) << lines;
    EXPECT_FALSE (lines.contains ("NOT saved ()")) << "the store's reason is given";
    EXPECT_EQ (main->sounds().kitOf (0).paths[0], kick) << "the kit stays on the strip";
}

TEST_F (SectionTest, APadWhoseFirstFileIsGoneTakesTheNextAndIsStillListedAsTheFirst)
{
    const auto gone = drum ("kick punchy.wav", 0, "punchy", false);
    const auto kick = drum ("kick plain.wav", 0);
    const auto snare = drum ("snare plain.wav", 2);
    auto plan = kitPlan (0x03);
    plan.kits[0].pads[0] = { "punchy" };
    main->builder().landPlan (plan);
    LogMark mark;
    // The rows returned are the whole pad crates in pad order and not only the loaded files. The
    // missing kick is therefore the first entry, and the served list will count it as well.
    const auto rows = main->builder().buildProducerKit (0, 0, plan, 77);
    const auto& crate = main->sounds().padCrateOf (0, 0);
    ASSERT_EQ (crate.size(), 2u);
    ASSERT_EQ (crate[0].path, gone) << "the words rank the missing file first";
    // The missing file stays at index 0 and the pad plays index 1. The log prints the file that
    // plays, but its number stays at 1 of 2.
    EXPECT_EQ (main->sounds().padPickOf (0, 0), 1);
    EXPECT_EQ (main->sounds().kitOf (0).paths[0], kick);
    EXPECT_TRUE (mark.has (utf8 ("\" saved to PRODUCER KITS \xc2\xb7 1 kick plain.wav (1 of 2) \xc2\xb7 2 snare plain.wav")))
        << mark.lines().joinIntoString ("\n");
    // Every pad crate's rows in pad order, the missing one too: the served list takes them all.
    std::vector<std::string> every;
    for (int pad = 0; pad < 8; ++pad)
        for (const auto& entry : main->sounds().padCrateOf (0, pad))
            every.push_back (entry.path);
    EXPECT_EQ (rows, every);
    EXPECT_EQ (rows.front(), gone);
    EXPECT_NE (std::find (rows.begin(), rows.end(), snare), rows.end());
}

// ---- the ARP the engine writes --------------------------------------------------------------

TEST_F (SectionTest, TheArpWaitsForItsWritersThenTheEngineWritesItOverTheChords)
{
    const auto plan = arpPlan();
    // Both strips are one-shots so that the parts are sequenced and set the strip's length. On a
    // loop strip the ARP would be parked and the 200 hundredths below would not apply.
    strip (0).mode = strip (1).mode = kobu::ModeOneShot;
    main->builder().landPlan (plan);
    ASSERT_TRUE (main->builder().buildState().arpWaiting[1]);

    // Its own writer still writes: even a forced call leaves it waiting.
    LogMark mark;
    // The forced call does not override the wait for the ARP's own writer. If the ARP were written
    // now, that writer's part would arrive later and replace it.
    main->builder().writePendingArps (true);
    EXPECT_TRUE (main->builder().buildState().arpWaiting[1]);

    // Its writer delivers while the melody is still being written: it waits on.
    main->builder().applySection (partOf (4, 1, 5, 0));
    EXPECT_TRUE (main->builder().buildState().arpWaiting[1]);
    EXPECT_EQ (main->players().notesOf (1).size(), 5u) << "the writer's part for now";
    EXPECT_FALSE (main->project().captureSession().players[1].arp.has_value());
    EXPECT_FALSE (mark.has ("ARP written by the engine")) << mark.lines().joinIntoString ("\n");

    // The melody lands: the engine writes the ARP an octave from it.
    const auto sequenced = main->builder().buildState().sequenced;
    // The melody's notes are at pitch 7, which is where the line puts the hand. This section
    // triggers the write because it was the last one the ARP waited for. 32 notes over 2 bars are
    // 16 a bar and replace the 5 notes of the writer.
    main->builder().applySection (partOf (3, 0, 6, 7));
    EXPECT_FALSE (main->builder().buildState().arpWaiting[1]);
    EXPECT_TRUE (mark.has ("build: strip 2 ARP written by the engine: synth arp, 32 notes over 2 bars, hand at 7, MONO"))
        << mark.lines().joinIntoString ("\n");
    EXPECT_EQ (main->players().notesOf (1).size(), 32u);
    EXPECT_EQ (strip (1).loopLengthBarsX100.load(), 200);
    EXPECT_EQ (strip (1).seqLengthBarsX100.load(), 200);
    EXPECT_FALSE (strip (1).poly.load());
    // The count was taken after the ARP writer's own five notes, so the two new ones are the
    // melody's part and the engine's ARP on a strip that had been counted before.
    EXPECT_EQ (main->builder().buildState().sequenced, sequenced + 2) << "the melody's part and the ARP";
    const auto settings = AiProducer::arpSettingsFor (plan, 1, false, 77);
    ASSERT_TRUE (main->project().captureSession().players[1].arp.has_value());
    EXPECT_EQ (*main->project().captureSession().players[1].arp, settings);

    // Written once per build.
    LogMark again;
    main->builder().writePendingArps (true);
    EXPECT_FALSE (again.has ("ARP written")) << again.lines().joinIntoString ("\n");

    // The shape is saved with the project and comes back with it.
    const auto project = folder.getChildFile ("arp.kobu");
    main->project().saveProjectTo (project, {});
    ASSERT_TRUE (project.existsAsFile());
    // The ARP shapes are cleared from the running session before the file is opened. Otherwise the
    // shape still in memory would pass for one read from the project.
    auto blank = main->project().captureSession();
    for (auto& player : blank.players)
        player.arp.reset();
    main->project().applySession (blank, {});
    ASSERT_FALSE (main->project().captureSession().players[1].arp.has_value());
    ASSERT_TRUE (main->project().openProjectFile (project, true));
    ASSERT_TRUE (main->project().captureSession().players[1].arp.has_value());
    EXPECT_EQ (*main->project().captureSession().players[1].arp, settings);

    // A writer's later part on the strip is no longer the engine's ARP.
    main->builder().landPlan (plan);
    main->builder().applySection (partOf (4, 1, 3, 0));
    EXPECT_FALSE (main->project().captureSession().players[1].arp.has_value());
}

// A new build session keeps nothing of the old build on the strips: the
// engine's ARP shape and the loop an option put on the master go with it.
TEST_F (SectionTest, ANewSessionForgetsTheEnginesArpShapeAndTheMastersOptionLoop)
{
    const auto plan = arpPlan();
    strip (0).mode = strip (1).mode = kobu::ModeOneShot;
    main->builder().landPlan (plan);
    main->builder().applySection (partOf (4, 1, 5, 0));
    main->builder().applySection (partOf (3, 0, 6, 7));
    ASSERT_TRUE (main->project().captureSession().players[1].arp.has_value());
    // The key is planted by hand, so the test needs no option that really loads a loop on the
    // master. It only has to be non-empty for the new session to clear it.
    main->builder().buildState().masterPickKey = "/loops/chords.wav|2";

    main->builder().replaceBuildSession ("a test");
    EXPECT_FALSE (main->project().captureSession().players[1].arp.has_value());
    EXPECT_TRUE (main->builder().buildState().masterPickKey.empty());
}

TEST_F (SectionTest, WithoutChordsTheArpHasNothingToWriteOver)
{
    auto plan = arpPlan();
    // Both writers deliver, so the wait is over and the engine does try. Without a progression it
    // has no chords, logs that, and must leave the writer's five notes and the missing ARP shape
    // as they are.
    plan.progression.clear();
    main->builder().landPlan (plan);
    main->builder().applySection (partOf (4, 1, 5, 0));
    LogMark mark;
    main->builder().applySection (partOf (3, 0, 6, 7));
    EXPECT_TRUE (mark.has ("build: strip 2 ARP: nothing to write over")) << mark.lines().joinIntoString ("\n");
    EXPECT_EQ (main->players().notesOf (1).size(), 5u) << "the strip keeps what the writer gave it";
    EXPECT_FALSE (main->project().captureSession().players[1].arp.has_value());
}

TEST_F (SectionTest, TheArpsFeelAndTheStripsModeSetItsVoicesLengthsAndCounts)
{
    // The musician's own style text on the sample's row.
    kobu::library::SampleTags lick;
    sounds.getChildFile ("Licks").createDirectory();
    const auto guitar = wav ("Licks/lick 01.wav");
    // The only thing that marks this file as a guitar is the style text, entered with the user as
    // its source. The last case uses the same instrument number as the lead case, so the sample
    // alone turns the line into broken chords.
    lick.path = guitar.getFullPathName().toStdString();
    lick.style = { std::string ("GUITARISH"), 0.95f, kobu::library::TagSource::user };
    main->getLibrary().put (std::vector<kobu::library::SampleTags> { lick });
    const struct
    {
        const char* what;
        kobu::PlayMode mode;
        int instrument;
        bool guitarSample;
        int feel, loopBars;
        bool poly, parked;
    } cases[] = {
        { "keys break their chords", kobu::ModeOneShot, 12, false, 1, 200, true, false },
        { "a lead arp stays a line", kobu::ModeOneShot, 14, false, 0, 200, false, false },
        { "a loop keeps its length", kobu::ModeLoop, 14, false, 0, 400, false, true },
        { "a guitar breaks its chords", kobu::ModeOneShot, 14, true, 1, 200, true, false }, // last: the lick stays
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new session for each case removes the ARP shape of the case before, so a shape found
        // afterwards was written in this pass.
        main->builder().replaceBuildSession ("NEW");
        if (c.guitarSample)
        {
            main->players().loadStrip (1, guitar.getFullPathName(), false);
            ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return main->players().pathOf (1).isNotEmpty(); }));
        }
        strip (0).mode = kobu::ModeOneShot;
        strip (1).mode = c.mode;
        // Polyphony and loop length start from fixed values, so the effect can be read off: a
        // one-shot goes from 400 to the ARP's 200, a loop keeps its 400 and takes the 200 only as
        // its sequence length.
        strip (1).poly = false;
        strip (1).loopLengthBarsX100 = 400;
        const auto plan = arpPlan (c.instrument);
        main->builder().landPlan (plan);
        main->builder().applySection (partOf (4, 1, 5, 0));
        // The copy is taken after the ARP writer's own part, which a loop strip has already
        // counted as parked. The difference below is therefore the engine's ARP alone, as the
        // melody's strip is a one-shot.
        const auto before = main->builder().buildState();
        LogMark mark;
        main->builder().applySection (partOf (3, 0, 6, 7));
        ASSERT_TRUE (main->project().captureSession().players[1].arp.has_value()) << mark.lines().joinIntoString ("\n");
        EXPECT_EQ ((int) main->project().captureSession().players[1].arp->feel, c.feel);
        EXPECT_TRUE (mark.has (c.feel == 1 ? "ARP written by the engine: broken chord" : "ARP written by the engine: synth arp"));
        EXPECT_TRUE (mark.has (c.poly ? ", POLY" : ", MONO")) << mark.lines().joinIntoString ("\n");
        EXPECT_EQ (strip (1).poly.load(), c.poly);
        EXPECT_EQ (strip (1).loopLengthBarsX100.load(), c.loopBars);
        EXPECT_EQ (strip (1).seqLengthBarsX100.load(), 200);
        EXPECT_EQ (main->builder().buildState().parked - before.parked, c.parked ? 1 : 0);
    }
}

TEST_F (SectionTest, WithoutAMainMelodyTheArpIsWrittenOnceItsOwnWriterHasDelivered)
{
    auto plan = arpPlan();
    // The lead keeps its writer, 3, and loses only its role. Nothing but a main melody makes the
    // ARP wait, so it is written as soon as writer 4 delivers, although writer 3 has sent nothing.
    plan.roles[0] = 0; // the lead is no main melody
    main->builder().landPlan (plan);
    LogMark mark;
    main->builder().applySection (partOf (4, 1, 5, 0));
    EXPECT_FALSE (main->builder().buildState().arpWaiting[1]) << "no melody writer to wait for";
    EXPECT_TRUE (mark.has ("32 notes over 2 bars, no main melody to sit an octave from, MONO"))
        << mark.lines().joinIntoString ("\n");
}
