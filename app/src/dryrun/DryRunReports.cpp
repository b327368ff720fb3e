// The dry run's reports: what the writers wrote, the plan as the producer
// parsed it, the song form, the scene row the song would become and where
// the FX strips' samples land on the song's seams. They read the run's state
// as it is at the call and change nothing but the FX-shape memo; the ARP
// report shows the arpeggio the engine writes over each chord source.

#include "AiDryRun.h"

#include "kobu/HearingFiles.h"
#include "kobu/LaunchOrderText.h"
#include "kobu/analysis/ApplyGroove.h"
#include "kobu/analysis/FxSeams.h"
#include "kobu/harmony/Chord.h"
#include "kobu/harmony/ChordHelpers.h"
#include "kobu/harmony/Grid.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/harmony/GridRender.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/harmony/Progressions.h"
#include "kobu/harmony/SongSheet.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/Crates.h"
#include "kobu/library/Fills.h"
#include "kobu/library/KeyRelations.h"
#include "look/Glyphs.h"
#include "players/StripLoading.h"
#include "producer/ProducerBand.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{

// A slot without an instrument holds a negative number, so the range is tested before the word
// table is indexed and such a slot reads "?".
juce::String instrumentName (int instrument)
{
    return instrument >= 0 && instrument < library::kInstrumentCount
               ? utf8 (library::kInstrumentWords[(size_t) instrument])
               : juce::String ("?");
}

// -1 stands for a plan without a root. The callers hand it on as it is to the grid text and the
// chord names.
int keyTonic (const AiProducer::Sheet& plan)
{
    return plan.request.root ? library::parsePitchClass (*plan.request.root) : -1;
}

/** The strip's name: KIT, the SYNTH with its preset (and, in the section
    report, what it stands for), else the instrument. */
juce::String stripName (const AiProducer::Sheet& plan, int slot, bool withInstrument)
{
    const auto s = (size_t) slot;
    if (plan.engines[s] == KitEngine)
        return "KIT";
    const auto instrument = instrumentName (plan.slots[s].instrument);
    if (plan.engines[s] == SynthEngine)
        return "SYNTH " + utf8 (plan.presets[s]) + (withInstrument ? " (" + instrument + ")" : juce::String());
    return instrument;
}

/** The grid lines under a part's head line. */
juce::String gridLines (const AiProducer::SlotPart& part, const AiProducer::Sheet& plan, int slot,
                        const juce::String& indent, bool sectionReport)
{
    if (part.notes.empty())
        return indent + "(groove)\n";
    // A part shorter than two beats rounds to 0 bars, so the grid text is asked for one bar at
    // least.
    const int bars = std::max (1, AiDryRun::partBars (part.lengthBeats));
    const int tonic = keyTonic (plan);
    // Tested before the engine and the instrument, so in the section report a part that carries
    // degrees shows them next to the notes they became, whatever strip it is on. These lines have
    // a fixed indent and ignore the one passed in.
    if (sectionReport && ! part.degrees.notes.empty())
        return "    roles (" + juce::String ((int) part.degrees.notes.size())
               + "): " + utf8 (harmony::degreeGridText (part.degrees)) + "\n    renders: "
               + utf8 (library::plainGridText (part.notes, bars, tonic)) + "\n";
    if (plan.engines[(size_t) slot] == KitEngine)
    {
        juce::String text = sectionReport ? "    onto the KIT's pads:\n" : "";
        juce::StringArray lanes;
        // The lanes come as one text of several lines. It is split so that each lane gets its own
        // indent, and blank lines are dropped so they leave no gaps in the report.
        lanes.addLines (utf8 (library::kitLanesText (part.notes, bars)));
        lanes.removeEmptyStrings();
        for (const auto& lane : lanes)
            text << "      " << lane << "\n";
        return text;
    }
    const int instrument = plan.slots[(size_t) slot].instrument;
    // Instruments from 0 up to kFirstPitched are drums and print as lanes. A negative instrument
    // fails the first test and falls through to the plain grid, as pitched ones do.
    if (instrument >= 0 && instrument < AiProducer::kFirstPitched)
        return indent + utf8 (library::drumLaneText (part.notes, bars)) + "\n";
    return indent + utf8 (library::plainGridText (part.notes, bars, tonic)) + "\n";
}

juce::String upper (const std::string& name) { return utf8 (name).toUpperCase(); }
} // namespace

// Counts four beats to a bar and rounds to the nearest whole bar, halves upward: 16 beats give 4,
// 13 beats (3.25) give 3 and 14 beats (3.5) give 4. The result can be 0, so a caller that needs a
// bar has to set its own minimum.
int AiDryRun::partBars (double lengthBeats) { return (int) std::lround (lengthBeats * 0.25); }

// Ends in describeCrates, which adds this answer's first picks to the FIT references. Describe
// each answer once and in the order the writers gave them, or later crates are measured against
// other music.
juce::String AiDryRun::describeSection (const AiProducer::SectionResult& result) const
{
    juce::String text;
    // A failed call says why, then shows whatever parts it still carries.
    if (result.error.isNotEmpty())
        text << "error: " << result.error << "\n";
    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto& part = result.parts[(size_t) s];
        if (! part.written)
            continue;
        text << "slot " << s << ": " << stripName (sheet, s, true) << dotSeparator() << (int) part.notes.size() << " notes" << dotSeparator()
             << partBars (part.lengthBeats) << " bars";
        if (const auto& styles = result.styles[(size_t) s]; ! styles.empty())
        {
            text << dotSeparator() << "style";
            for (const auto& word : styles)
                text << " " << utf8 (word);
        }
        text << "\n" << gridLines (part, sheet, s, "    ", true);
    }
    return text + describeCrates (result);
}

// Appends to the caller's report, so parts and variants can share one text. The section number is
// an index into sheet.song, and the suffix is what tells a variant's lines from those of the part
// itself.
void AiDryRun::describePart (juce::String& report, const AiProducer::SongSectionParts& entry, const juce::String& suffix,
                             int section) const
{
    // An entry for no section of the song has no name to print.
    if (section < 0 || section >= (int) sheet.song.sections.size())
        return;
    const auto name = upper (sheet.song.sections[(size_t) section].name);
    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        // The arranger's reader marks what it wrote in the entry, not on the part.
        if (! entry.written[(size_t) s])
            continue;
        const auto& part = entry.parts[(size_t) s];
        report << "  " << name << suffix << " slot " << s << ": " << (sheet.engines[(size_t) s] == KitEngine ? juce::String ("KIT") : instrumentName (sheet.slots[(size_t) s].instrument))
               << dotSeparator() << (int) part.notes.size() << " notes" << dotSeparator() << partBars (part.lengthBeats) << " bars";
        if (! part.notes.empty())
        {
            double peak = 0.0;
            for (const auto& n : part.notes)
                peak = std::max (peak, (double) n.velocity);
            report << dotSeparator() << "peak velocity " << juce::String (peak, 2);
        }
        report << "\n" << gridLines (part, sheet, s, "      ", false);
    }
}

juce::String AiDryRun::describeSong (const library::SongSheet& song) const
{
    const int count = (int) song.sections.size();
    // A negative anchor, an empty list and an anchor past the end all count as no song, which also
    // guards the indexing just below. What the user lit then decides the wording: a song was asked
    // for and did not come through, or a loop was wanted all along.
    if (song.anchor < 0 || count == 0 || song.anchor >= count)
        return library::anySectionLit (songRequest.lit) ? "song: asked for and NOT parsed\n" : "song: none (LOOP)\n";
    const auto& anchor = song.sections[(size_t) song.anchor];
    juce::String text;
    text << "song: " << count << " sections, anchor " << utf8 (anchor.name) << " ("
         << utf8 (library::sectionTypeName (anchor.type)) << ")\n";
    for (int k = 0; k < count; ++k)
    {
        const auto& section = song.sections[(size_t) k];
        text << "  section " << k << ": " << upper (section.name) << " (" << utf8 (library::sectionTypeName (section.type))
             << ")" << dotSeparator() << section.bars << " bars" << dotSeparator() << "energy " << section.energy << " (velocity x"
             << juce::String (library::energyVelocityScale (section.energy), 1) << ")";
        if (k == song.anchor)
            text << dotSeparator() << "ANCHOR";
        if (section.fill)
            text << dotSeparator() << "fill out";
        text << dotSeparator() << "plays:";
        for (int j = 0; j < library::kSongStrips; ++j)
            if (section.plays[(size_t) j])
                text << " " << j;
        if (! section.progression.empty())
        {
            text << dotSeparator() << "progression";
            for (const auto& chord : section.progression)
                text << " " << utf8 (harmony::chordToken (chord)) << "(" << chord.beats << ")";
        }
        text << "\n";
        // An intent is listed only for a strip that plays in this section, so one left on a silent
        // strip does not show.
        for (int j = 0; j < library::kSongStrips; ++j)
            if (section.plays[(size_t) j] && ! section.intents[(size_t) j].empty())
                text << "      strip " << j << ": " << utf8 (section.intents[(size_t) j]) << "\n";
    }
    text << "  order:";
    // isRepeatVisit is asked about the position in the order, not about the section. With an order
    // of 0, 1, 0 the third step asks about position 2 although its section is 0. A step skipped
    // for a bad index still uses up its position, so the later marks stay on the right steps.
    for (size_t p = 0; p < song.order.size(); ++p)
    {
        const int index = song.order[p];
        if (index < 0 || index >= count)
            continue;
        text << " " << upper (song.sections[(size_t) index].name) << (song.isRepeatVisit ((int) p) ? "'" : "");
    }
    return text + "  (' = a repeat visit, written as a variation)\n";
}

juce::String AiDryRun::describeRow() const
{
    const auto& song = sheet.song;
    const int count = (int) song.sections.size();
    if (song.anchor < 0 || count == 0)
        return {};
    juce::String text = "\n===== the row, as it would land =====\n";
    const auto cells = song.sectionsInOrder();
    // Maps a section's index to its cell in the row, with -1 for a section that gets no cell. For
    // three sections and a cell order of 2, 0 it ends as {1, -1, 0}. The play list needs it
    // complete, so it is filled in the loop before the launch order is built.
    std::vector<int> cellOf ((size_t) count, -1);
    for (size_t n = 0; n < cells.size(); ++n)
    {
        const int t = cells[n];
        cellOf[(size_t) t] = (int) n;
        const auto& section = song.sections[(size_t) t];
        text << "cell " << (int) n << ": " << upper (section.name) << " ("
             << utf8 (library::sectionTypeName (section.type)) << (t == song.anchor ? ", anchor" : "") << ")" << dotSeparator()
             << section.bars << " bars" << dotSeparator() << "running:";
        std::vector<int> running;
        // Two conditions have to hold: the section lists the strip, and the plan gave the strip an
        // instrument. A section may name a strip that the plan left empty.
        for (int j = 0; j < AiProducer::kStrips; ++j)
            if (section.plays[(size_t) j] && sheet.slots[(size_t) j].instrument >= 0)
                running.push_back (j);
        for (const int j : running)
            text << " " << j;
        text << "\n";
        for (const int j : running)
        {
            // Of two answers that arranged the strip here, the later wins.
            const AiProducer::SlotPart* arranged = nullptr;
            const AiProducer::SlotPart* variant = nullptr;
            // The loop goes by reference because the two pointers keep addresses inside
            // songResults past its end; a copied element would leave them dangling. An answer may
            // hold fewer sections than the song, hence the size tests. Part and variant are looked
            // up apart, so they can come from different answers.
            for (const auto& result : songResults)
            {
                if ((size_t) t < result.parts.size() && result.parts[(size_t) t].written[(size_t) j])
                    arranged = &result.parts[(size_t) t].parts[(size_t) j];
                if ((size_t) t < result.variants.size() && result.variants[(size_t) t].written[(size_t) j])
                    variant = &result.variants[(size_t) t].parts[(size_t) j];
            }
            // With no arranged part from any answer, the strip is reported as playing the anchor's
            // part in this cell.
            text << "    strip " << j << " " << stripName (sheet, j, false) << ": "
                 << (arranged != nullptr ? juce::String ((int) arranged->notes.size()) + " notes, arranged"
                                         : juce::String ("the anchor's part"));
            if (variant != nullptr)
                text << dotSeparator() << "variant " << (int) variant->notes.size() << " notes";
            text << "\n";
        }
    }
    LaunchOrder order;
    // Bars are held between 1 and 128, so a step of 0 bars becomes 1 and one of 200 becomes 128. A
    // repeat visit takes variant 1 and a first visit variant 0, the last field of the printed
    // form.
    for (const auto& step : song.playList (cellOf))
        order.push_back ({ step.row, std::clamp (step.bars, 1, 128), step.type, step.repeat ? 1 : 0 });
    return text + "plan: " + utf8 (launchOrderToText (order)) + "  (col:bars[:type[:variant]])\n";
}

// Describes the plan it is given, which need not be the run's sheet. The master text, the writer
// settings and the lit song request still come from the run, so those lines match the plan only
// while the run is at the same stage.
juce::String AiDryRun::describeSheet (const AiProducer::Sheet& plan) const
{
    const auto& head = plan.request;
    const auto orDash = [] (const std::optional<std::string>& text) { return text ? utf8 (*text) : juce::String ("-"); };
    const int tonic = keyTonic (plan);
    juce::String text;
    text << "fromModel=" << (plan.fromModel ? "yes" : "no") << dotSeparator() << "sheet=" << utf8 (plan.genreSheet) << dotSeparator()
         << "tempo=" << (head.bpm ? juce::String (*head.bpm) : juce::String ("-")) << dotSeparator() << "key=" << orDash (head.root)
         << " " << orDash (head.scale) << dotSeparator() << "genre=" << orDash (head.genre) << "/" << orDash (head.genre2) << dotSeparator()
         << "swing=" << plan.swing << " (stored, not applied)" << dotSeparator() << "energy=" << plan.energy << dotSeparator()
         << "master=" << plan.master << " (" << utf8 (library::anchorName (plan.anchor)) << ")" << dotSeparator()
         << "hero2=" << plan.hero2 << dotSeparator() << "folder=" << (head.folder ? utf8 (head.folder->name) : juce::String ("-"))
         << "\n";
    text << "typed style words (the only track-level ones):";
    for (const auto& word : head.styleWords)
        text << " " << utf8 (word);
    text << "\nprogression:";
    for (const auto& chord : plan.progression)
        text << " " << utf8 (harmony::chordToken (chord)) << "(" << chord.beats << ")="
             << utf8 (harmony::chordName (chord, tonic));
    text << "\nprogression source: "
         << (plan.progressionSource.empty() ? juce::String ("none") : utf8 (plan.progressionSource)) << dotSeparator()
         << "richness " << plan.richness << dotSeparator() << (int) plan.melodyFacts.size() << " chords of melody facts\n";

    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto slot = (size_t) s;
        const auto& query = plan.slots[slot];
        text << "slot " << s << ": ";
        // A negative instrument marks an unused slot. It prints as a dash and the rest of its
        // fields are not read.
        if (query.instrument < 0)
        {
            text << "-\n";
            continue;
        }
        const auto role = plan.roles[slot];
        text << "[" << (role == 0 ? juce::String ("-") : utf8 (band::roleName (role)));
        if (plan.addedByBand[slot])
            text << ", added by the band check";
        // A dropped pick keeps its name but has an empty path. The crate report goes by the path,
        // so a pick marked as dropped here is not moved to the top of its strip's crate there.
        if (! plan.picks[slot].empty())
            text << ", pick " << utf8 (plan.picks[slot])
                 << (plan.pickPaths[slot].empty() ? " (not shown: dropped)" : " (kept)");
        text << "] ";
        const auto writer = juce::String (AiProducer::writerName (plan.writers[slot]));
        if (plan.engines[slot] == KitEngine)
        {
            const auto& kit = plan.kits[slot];
            text << "KIT \"" << utf8 (kit.name) << "\"" << dotSeparator() << "writer " << writer << dotSeparator() << "pads:";
            for (int p = 0; p < library::kKitPadCount; ++p)
            {
                text << " " << (p + 1) << " " << library::kKitPads[(size_t) p].lane;
                // The mask decides, not the words: a pad whose bit is set but has no words prints
                // "[]", while one whose bit is clear prints "[empty]" even if words were stored
                // for it.
                if ((kit.padMask >> p) & 1)
                {
                    juce::StringArray words;
                    for (const auto& w : kit.pads[(size_t) p])
                        words.add (utf8 (w));
                    text << "[" << words.joinIntoString (" ") << "]";
                }
                else
                    text << "[empty]";
            }
        }
        else if (plan.engines[slot] == SynthEngine)
            text << stripName (plan, s, true) << dotSeparator() << "writer " << writer;
        else
        {
            text << instrumentName (query.instrument) << dotSeparator() << "writer " << writer << dotSeparator() << "style";
            for (const auto& w : query.styleWords)
                text << " " << utf8 (w);
        }
        if (query.folder)
            text << dotSeparator() << "own folder " << utf8 (query.folder->name);
        // A heard voicing takes precedence over following the chords, so a strip with both is
        // shown as the master's crate. The crate report uses the same field to decide which first
        // pick gets the double weight.
        if (query.heardVoicing)
            text << dotSeparator() << "THE MASTER's crate: heard " << (*query.heardVoicing == 1 ? "POLY" : "MONO") << " loops, ranked";
        else if (query.followsChords)
            text << dotSeparator() << "plays NOTES (no loop beside the master)";
        text << dotSeparator() << "intent: " << plan.intents[slot] << "\n";
    }

    text << "groove: every sequenced part locks to "
         << (plan.bandSwing.reason.empty() ? juce::String ("nothing") : utf8 (plan.bandSwing.reason)) << "\n";
    text << "band: "
         << (plan.bandFromBrief ? "the brief's own (\"" + utf8 (plan.briefAsks) + "\")" : juce::String ("the default six"))
         << "\n";
    for (const auto& note : plan.bandNotes)
        text << "  band check: " << utf8 (note) << "\n";
    // A line break is added only when the text lacks one, so the next heading starts on its own
    // line without a blank line before it.
    if (producer.masterText.isNotEmpty())
        text << "THE MASTER block, as every writer reads it:\n"
             << producer.masterText << (producer.masterText.endsWithChar ('\n') ? "" : "\n");
    text << "wave 1 writers:";
    for (const int writer : AiProducer::planWaveWriters (plan, createSettings()).leads)
        text << " " << AiProducer::writerName (writer);
    text << "\n";
    return text + describeSong (plan.song);
}

juce::String AiDryRun::describeSongResult (const AiProducer::SongResult& result) const
{
    juce::String text;
    if (result.error.isNotEmpty())
        text << "error: " << result.error << "\n";
    // The position in parts, and in variants below, is the section's index in the song.
    // describePart drops an entry whose index lies past the sheet's sections, so a longer answer
    // prints only what has a name.
    for (size_t k = 0; k < result.parts.size(); ++k)
        describePart (text, result.parts[k], {}, (int) k);
    for (size_t k = 0; k < result.variants.size(); ++k)
        describePart (text, result.variants[k], "' (variant)", (int) k);
    return text;
}

namespace
{
/** " slot N K notes" for every strip of a bar that has notes. */
juce::String barStrips (const std::array<std::vector<Note>, library::kFillStrips>& notes)
{
    juce::String text;
    for (size_t s = 0; s < notes.size(); ++s)
        if (! notes[s].empty())
            text << " slot " << (int) s << " " << (int) notes[s].size() << " notes";
    return text;
}
} // namespace

// A failed call does not end the report. The error is noted on the head line and whatever fills
// the result carries are still listed, with "(none)" only when there are none.
juce::String AiDryRun::describeFills (const AiProducer::FillsResult& result)
{
    juce::String text (result.fromProducer ? "from the producer" : "from the genre sheet");
    if (result.error.isNotEmpty())
        text << " (the call failed: " << result.error << ")";
    text << "\n";
    for (const auto& fill : result.fills)
        text << "  " << utf8 (fill.name) << ":" << barStrips (fill.notes) << "\n";
    return result.fills.empty() ? text + "  (none)\n" : text;
}

juce::String AiDryRun::describeTransitions (const AiProducer::TransResult& result) const
{
    juce::String text;
    if (result.error.isNotEmpty())
        text << "(the call failed: " << result.error << ")\n";
    for (const auto& move : result.transitions)
    {
        text << "  " << utf8 (move.name) << " (section " << move.section;
        // The section number is printed in either case, and the name only when the number points
        // into the song, so a move aimed at no section still shows which number it gave.
        if (move.section >= 0 && move.section < (int) sheet.song.sections.size())
            text << ", " << utf8 (sheet.song.sections[(size_t) move.section].name);
        text << "):" << barStrips (move.notes) << "\n";
    }
    return result.transitions.empty() ? text + "  (none)\n" : text;
}

juce::String AiDryRun::describeArp() const
{
    // kArpRole selects slots by their role in the sheet. kLineRole is something else: it goes to
    // the renderer, in both the options and the render call, so the two stay alike when it
    // changes.
    constexpr uint8_t kArpRole = 4;
    constexpr int32_t kLineRole = 2;
    juce::String text;
    const auto scale = library::requestScale (sheet.request);
    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        if (sheet.roles[(size_t) s] != kArpRole || sheet.slots[(size_t) s].instrument < 0)
            continue;
        text << "\n===== the ARP on slot " << s << ", written by the engine (round 2) =====\n";
        // Without a scale nothing can be written or rendered, so the slot gets its heading and
        // this line. The test also covers the later uses of *scale in this loop.
        if (! scale)
        {
            text << "  no key the calculator counts in: no ARP\n";
            continue;
        }
        const auto settings = AiProducer::arpSettingsFor (sheet, s, false, (uint32_t) seed);
        // Goes to writeArp by address and prints as a dash if it is still empty afterwards. A
        // missing melody is passed as a null pointer, not as an empty list.
        std::optional<int32_t> hand;
        const auto arp = AiProducer::writeArp (settings, sheet, melodyNotes.empty() ? nullptr : &melodyNotes, &hand);
        juce::String melody ("none: the stack's hand");
        if (! melodyNotes.empty())
        {
            std::vector<int32_t> pitches;
            for (const auto& n : melodyNotes)
                pitches.push_back (n.pitch);
            // Sorting a copy gives the middle pitch. With an even count the lower of the two
            // middle ones is taken: 60, 62, 64, 67 gives index (4 - 1) / 2 = 1, so 62.
            std::sort (pitches.begin(), pitches.end());
            melody = juce::String ((int) pitches.size()) + " notes, centre " + juce::String (pitches[(pitches.size() - 1) / 2]);
        }
        text << "  shape: " << (settings.feel == 1 ? "broken chord" : "synth arp") << dotSeparator() << "rate " << (int) settings.rate
             << dotSeparator() << "order " << (int) settings.order << dotSeparator() << "octaves " << settings.octaves << dotSeparator() << "gate "
             << settings.gate << dotSeparator() << "colour " << settings.colour << dotSeparator() << "passing " << settings.passing << dotSeparator()
             << "bars " << settings.bars << dotSeparator() << "hand " << (hand ? juce::String (*hand) : juce::String ("-")) << dotSeparator()
             << "main melody " << melody << dotSeparator() << (int) arp.notes.size() << " roles\n";

        // The session's chords first, then what the table offers in the key.
        std::vector<std::pair<juce::String, harmony::ChordTrack>> sources;
        // The arpeggio is written once as roles and then rendered over each source, which shows
        // how the same pattern follows different chords. The session's track goes in even when it
        // has no chords, so that the report can say so; library tracks without chords are left
        // out.
        sources.emplace_back ("the session's ("
                                  + (sheet.progressionSource.empty() ? juce::String ("none") : utf8 (sheet.progressionSource))
                                  + ")",
                              AiProducer::sheetProgression (sheet));
        harmony::ProgressionQuery query;
        query.count = 3;
        for (const auto& candidate : harmony::progressionCandidates (query, scale))
            if (! harmony::hasNoChords (candidate.track))
                sources.emplace_back ("the library's " + utf8 (candidate.name) + " (" + utf8 (candidate.why) + ")",
                                      candidate.track);

        const auto options = harmony::degreeRenderOptions (*scale, kLineRole, {});
        for (const auto& [name, track] : sources)
        {
            if (harmony::hasNoChords (track))
            {
                text << "  over " << name << ": no chords\n";
                continue;
            }
            const auto rendered = harmony::renderDegrees (arp, track, kLineRole, options);
            const auto& notes = rendered.notes;
            int outOfKey = 0, wholeBeat = 0, offChord = 0;
            for (const auto& n : notes)
            {
                // The second wrap is for negative pitches, as % keeps the sign in C++: -1 gives
                // -1, then 11. A pitch of 61 gives 1.
                const int pc = ((n.pitch % 12) + 12) % 12;
                if (std::find (scale->pcs.begin(), scale->pcs.end(), pc) == scale->pcs.end())
                    ++outOfKey;
                // The key test above covers every note, but only notes on a whole beat are held
                // against the chord. A note at 2.5 stops here and is not part of the whole-beat
                // total. The tolerance takes in starts that rounding has moved slightly off the
                // beat.
                if (std::abs (n.start - std::round (n.start)) > 1e-6)
                    continue;
                ++wholeBeat;
                // The rendered part can be longer than the chord track, so the start is folded
                // back into it: beat 18 over a 16-beat track looks at the chord on beat 2.
                const double at = std::fmod (n.start, track.beats);
                bool off = false;
                for (const auto& span : track.spans)
                {
                    // A negative root is a span without a chord, so a note there is not counted as
                    // off. Each span takes its start and leaves out its end, both shifted by a
                    // hair against rounding: between spans 0 to 4 and 4 to 8, a note on beat 4 is
                    // tested against the second one.
                    if (span.root < 0 || at < span.start - 1e-9 || at >= span.start + span.beats - 1e-9)
                        continue;
                    const auto intervals = harmony::qualityIntervals (span.quality);
                    // The sum is wrapped because chord tones can pass the octave: root 9 with an
                    // interval of 3 gives 12, which is pitch class 0. The note is off when none of
                    // the chord's tones match it.
                    off = off || std::none_of (intervals.begin(), intervals.end(), [&] (int32_t i) { return (span.root + i) % 12 == pc; });
                }
                offChord += off ? 1 : 0;
            }
            // The printed grid stops at four bars even if the part runs on, so 32 beats (8 bars)
            // still ask for 4. The counts in the same line cover all the notes.
            const int bars = std::clamp ((int) std::lround (rendered.lengthBeats * 0.25), 1, 4);
            text << "  over " << name << ": " << (int) notes.size() << " notes, " << outOfKey << " out of "
                 << utf8 (scale->name) << ", " << offChord << " of " << wholeBeat
                 << " whole-beat notes off the chord under them\n    "
                 << utf8 (library::plainGridText (notes, bars, scale->tonic));
            if (sheet.bandSwing.fromTopLoop)
            {
                // Works on a copy, since the unlocked starts are needed for the comparison below.
                // That comparison pairs notes by index, so it holds only as long as applyGroove
                // leaves them in the same order.
                auto locked = notes;
                groove::ApplyOptions lock;
                lock.amount = 1.0f;
                lock.accents = false;
                groove::applyGroove (locked, sheet.bandSwing.groove, lock);
                int moved = 0;
                double most = 0.0;
                for (size_t i = 0; i < notes.size() && i < locked.size(); ++i)
                {
                    const double change = std::abs (locked[i].start - notes[i].start);
                    moved += change > 1e-9 ? 1 : 0;
                    most = std::max (most, change);
                }
                // Starts are measured in beats and a beat has four sixteenths, so a largest shift
                // of 0.05 beats prints as 0.200.
                text << "\n    locked: " << moved << " of " << (int) notes.size() << " starts moved, the most by "
                     << juce::String (most * 4.0, 3) << " of a sixteenth";
            }
            text << "\n";
        }
    }
    return text;
}

juce::String AiDryRun::describeFxSeams() const
{
    const auto& song = sheet.song;
    if (song.anchor < 0 || song.sections.empty())
        return {};
    // Without a tempo in the plan the seams are worked out at 120, so the placements below then
    // hold for that tempo only.
    const double tempo = sheet.request.bpm ? (double) *sheet.request.bpm : 120.0;
    juce::String text;
    for (int s = 0; s < AiProducer::kStrips; ++s)
    {
        const auto slot = (size_t) s;
        if (sheet.roles[slot] != 10 || sheet.slots[slot].instrument < 0)
            continue;
        text << "\n===== the FX on slot " << s << ", on the song's seams (round 4) =====\n";
        auto crate = library::buildCrate (library, sheet.request, sheet.slots[slot], (uint32_t) seed, served,
                                          (uint32_t) (s + 1), nullptr, nullptr);
        // Has to come before the entries are built. They keep the crate's order, and the choice
        // below relies on the producer's pick being entry 0.
        AiProducer::putPickFirst (crate, library, sheet.pickPaths[slot]);
        std::vector<fx::FxCandidate> entries;
        for (const auto& picked : crate)
            entries.push_back ({ picked.first->path, fx::measuredShape (shapeCache, picked.first->path) });

        std::string reason;
        int chosen = -1;
        // The producer's pick wins without being compared with the others. Only when there is no
        // pick path, or the crate is empty, does pickForSong choose and give its own reason.
        if (! sheet.pickPaths[slot].empty() && ! entries.empty())
        {
            chosen = 0;
            reason = "the producer's pick";
        }
        else
            chosen = fx::pickForSong (entries, song, tempo, &reason);
        // Catches no choice (-1), an index past the list and a sample without a measured shape.
        // The lines below dereference the shape, so this test has to stay ahead of them; a
        // producer's pick without a shape also ends here and no other entry is tried.
        if (chosen < 0 || chosen >= (int) entries.size() || ! entries[(size_t) chosen].shape)
        {
            text << "  no measured FX in the crate: placed on no seam\n";
            continue;
        }
        const auto& entry = entries[(size_t) chosen];
        text << "  " << loading::fileNameOf (utf8 (entry.path)) << " (" << utf8 (reason)
             << "): " << utf8 (fx::describeShape (*entry.shape, tempo)) << "\n";
        std::vector<std::string> skipped;
        // The call runs once, before the first pass of the loop, so skipped is already complete
        // and can be printed after the placements.
        for (const auto& placed : fx::placeOnSeams (*entry.shape, song, tempo, 1.0, &skipped))
        {
            const bool known = placed.cell >= 0 && placed.cell < (int) song.sections.size();
            // A placement with no matching cell gets a default section, so the line still prints.
            // As one arm is a temporary, the expression yields a value of its own, and the const
            // reference keeps it alive to the end of the pass.
            const auto& cell = known ? song.sections[(size_t) placed.cell] : library::SongSection {};
            text << "  " << utf8 (placed.text) << "\n    -> cell " << utf8 (cell.name) << " (" << cell.bars
                 << " bars), the note at beat " << juce::String (placed.startBeat, 2) << ", "
                 << juce::String (placed.lengthBeats, 2) << " beats long\n";
        }
        for (const auto& why : skipped)
            text << "  skipped: " << utf8 (why) << "\n";
    }
    return text;
}
} // namespace kobu::ui
