// The fourth and fifth calls of a song: the fills the musician fires from the
// FILLS row and the transitions the song plays each time it leaves a
// section. Both write one bar for the fill band only; their readers share
// how a band strip's entry becomes notes.

#include "ReplyReading.h"
#include "kobu/Diagnostics.h"
#include "kobu/harmony/ChordTrack.h"
#include "kobu/harmony/GridRender.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/Sheets.h"
#include "look/Glyphs.h"
#include "producer/AiProducer.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
// Length of the single bar these calls write, in beats; degreeFillNotes uses it both to step back
// from the end of the chord track and as the window's length.
constexpr double kBarBeats = 4.0;

// A value that is no object gives a void var, as a missing member does. Callers can therefore
// chain getArray and test one pointer for every malformed case.
juce::var memberOf (const juce::var& value, const char* name)
{
    const auto* object = value.getDynamicObject ();
    return object != nullptr ? object->getProperty (juce::Identifier (name)) : juce::var ();
}

// Pitch class of the requested root, or -1 when the request names none.
int rootOf (const AiProducer::Sheet& plan)
{
    return plan.request.root ? library::parsePitchClass (*plan.request.root) : -1;
}

// The strip number may come straight from a reply, so its range is tested before it indexes the
// band or the slots. A strip in the band with no valid instrument is refused too, and that keeps
// the later uses of its instrument in range.
bool inBand (const std::array<bool, AiProducer::kStrips>& band, const AiProducer::Sheet& plan, int strip)
{
    return strip >= 0 && strip < AiProducer::kStrips && band[(size_t)strip]
        && plan.slots[(size_t)strip].instrument >= 0 && plan.slots[(size_t)strip].instrument < AiProducer::kInstruments;
}

/** One bar for every band strip an element's "slots" speaks for; false when
    the element has no "slots" array. A later entry for a strip replaces an
    earlier one. */
bool readBandBar (const juce::var& element, const std::array<bool, AiProducer::kStrips>& band,
    const AiProducer::Sheet& plan, int root, std::array<std::vector<Note>, AiProducer::kStrips>& notes,
    std::array<harmony::DegreePart, AiProducer::kStrips>& degrees)
{
    // The array is reference-counted and still held by the element, so the pointer outlives the
    // temporary var it came from. An empty array is a valid answer here and returns true; callers
    // reject it through anyNotes.
    const auto* entries = memberOf (element, "slots").getArray ();
    if (entries == nullptr)
        return false;
    for (const auto& entry : *entries)
    {
        // A missing or non-numeric slot becomes -1, which inBand refuses, so one bad entry is
        // skipped without losing the others.
        const int slot = memberInt (entry, "slot", -1);
        if (!inBand (band, plan, slot))
            continue;
        const auto s = (size_t)slot;
        // Both outputs are emptied before the entry is read, so a later entry replaces an earlier
        // one even when it holds nothing: a good grid for strip 1 followed by a blank one leaves
        // strip 1 silent.
        notes[s].clear ();
        degrees[s] = {};
        // A kit is written as pad hits from its lanes, so its degree part stays empty and any
        // "grid" in the entry is ignored.
        if (plan.engines[s] == KitEngine)
        {
            notes[s] = AiProducer::kitFillNotes (entry, plan.kits[s].padMask);
            continue;
        }
        // An overlong grid is shortened before any parser sees it, not refused.
        const auto grid = memberText (entry, "grid").value_or (juce::String ()).substring (0, AiProducer::kMaxGridBytes);
        if (grid.trim ().isEmpty ())
            continue;
        // Degrees are tried first; when they give nothing, the same text is read as a plain
        // one-bar grid against the root. This relies on degreeFillNotes leaving both outputs alone
        // when it returns false, so a strip read the second way has notes but an empty degree
        // part.
        if (!AiProducer::degreeFillNotes (plan, slot, grid, notes[s], degrees[s]))
            notes[s] = library::oneBarNotes (grid.toStdString (), plan.slots[s].instrument, root);
    }
    return true;
}

bool anyNotes (const std::array<std::vector<Note>, AiProducer::kStrips>& notes)
{
    return std::any_of (notes.begin (), notes.end (), [] (const auto& n) { return !n.empty (); });
}

/** The play order's neighbouring pairs after the heading, on one line; the
    heading alone for an order of one. Nothing for an empty order. */
juce::String seamsLine (const library::SongSheet& song, const char* heading)
{
    if (song.order.empty ())
        return {};
    const auto name = [&song] (int index)
    {
        // The play order holds indices into the sections; one out of range prints as an empty name
        // instead of reading past the list.
        return index >= 0 && index < (int)song.sections.size () ? AiProducer::upperText (song.sections[(size_t)index].name)
                                                                 : juce::String ();
    };
    juce::String line (heading);
    // Comparing i + 1 with the size avoids subtracting from an unsigned zero. An order of 0, 1, 2
    // gives the two pairs 0→1 and 1→2.
    for (size_t i = 0; i + 1 < song.order.size (); ++i)
        line << " " << name (song.order[i]) << utf8 ("\xe2\x86\x92") << name (song.order[i + 1]);
    return line + "\n";
}

/** A literal of UTF-8 bytes, em dashes, arrows and curly quotes included. */
juce::String text (const char* bytes) { return juce::String::fromUTF8 (bytes); }
} // namespace

juce::String AiProducer::fillBandText (const char* what) const
{
    juce::String lines;
    const int root = rootOf (sheet);
    // Held for the whole loop, because the written parts are read by reference while the lines are
    // built.
    std::lock_guard<std::mutex> hold (partsLock);
    for (int s = 0; s < kStrips; ++s)
    {
        if (!inBand (fillBand, sheet, s))
            continue;
        lines << "slot " << s << ": " << slotKindText (s) << ": ";
        // A strip with no written notes is still listed, with the instruction to leave it out, so
        // the model does not take its absence as an oversight. The caller's word, "fill" or
        // "transition", completes that sentence.
        const auto& part = writtenParts[(size_t)s];
        if (part.notes.empty ())
            lines << text ("groove \xe2\x80\x94 the sample plays itself; it takes NO ") << what << ", leave it out\n";
        else
            lines << utf8 (writtenPartText (s, part, root, "  ")) << "\n";
    }
    return lines;
}

juce::String AiProducer::fillsPrompt () const
{
    auto prompt = sessionSheetText ();
    // The fill count is written here and again in the reply shape at the end, so both places ask
    // for the same number.
    prompt << text ("\nTHE FILLS \xe2\x80\x94 THE FOURTH CALL. Write ") << fillCount
           << text (" different ONE-BAR fills for the seams of this song, and give each one a SHORT NAME the "
                    "musician will read on a button (two words at most: SNARE ROLL, KICK OUT, THE CUT, TOM RUN, "
                    "CRASH IN). Each fill is the LAST BAR of a section, played once in place of the part's own "
                    "last bar \xe2\x80\x94 never a loop, never a new idea. They must differ from each other: one "
                    "that rolls, one that takes something out, one that cuts. Write them in the order you would "
                    "use them, the most ordinary one first.\n");
    prompt << seamsLine (sheet.song, "THE SEAMS this song has:");
    prompt << text ("\nTHE FILL BAND the producer chose \xe2\x80\x94 these strips and NO OTHER, with the anchor "
                    "part each one is playing. **Every strip that is not on this list is SILENT for the fill "
                    "bar**, so what you write here is the whole of what anyone hears:\n");
    // The list is filtered by inBand, the same test readBandBar applies to the answer, so the
    // strips offered follow the same rule as the strips accepted.
    prompt << fillBandText ("fill");
    // The key names in this shape are the ones parseFillsReply, readBandBar and kitFillNotes look
    // up. Renaming one here without changing the reader makes the reply unreadable or its strips
    // silent.
    prompt << text ("\nEvery grid is ONE bar \xe2\x80\x94 sixteen steps, no more: a note past the bar line would "
                    "play over the next section's downbeat, which is the one thing a fill exists to set up. A "
                    "strip of the band may sit out one fill \xe2\x80\x94 the kick dropping IS a fill \xe2\x80\x94 "
                    "but nothing outside the band is yours to write, and the rest of the track is not playing "
                    "under you. The GENRE SHEET's own \xe2\x80\x9c"
                    "Fills\xe2\x80\x9d examples are the house style; do not copy them back.\n\nA KIT strip's fill "
                    "is its named lanes, one bar each, in place of the grid: \"lanes\": {\"kick\": \"x...\", "
                    "\"snare\": \"...\"} \xe2\x80\x94 only the pads it holds.\n\nReply with ONLY this JSON "
                    "object:\n{\"fills\": [{\"name\": the short name, \"slots\": [{\"slot\": the strip number, "
                    "\"grid\": the one-bar fill (or \"lanes\" on a KIT)}, one entry per strip of yours this fill "
                    "speaks for]}, ")
           << fillCount << " entries]}\n";
    return prompt;
}

juce::String AiProducer::transitionsPrompt () const
{
    const auto& song = sheet.song;
    auto prompt = sessionSheetText ();
    prompt << text ("\nTHE TRANSITIONS \xe2\x80\x94 THE FIFTH CALL. Write ONE one-bar transition for EACH section "
                    "listed below: the bar that ENDS that section and hands the next one its downbeat. It is not "
                    "a fill on a button \xe2\x80\x94 nobody presses it, the song plays it every time it leaves "
                    "that section, so it has to be right the tenth time it comes round and not just the first. "
                    "Each one belongs to ITS section: the bar that leaves a verse lifts, the bar that leaves a "
                    "chorus lands or empties out, the bar that leaves a build-up is the one that lets go.\n");
    prompt << seamsLine (song, "WHERE EACH ONE GOES, in play order:");
    prompt << "\nTHE SECTIONS, each with the word to answer with and how long it runs:\n";
    // Each section is listed once in the song's own order, however often the play order repeats
    // it, since a transition belongs to a section and not to a single seam.
    for (const auto& section : song.sections)
        prompt << "  " << sectionHead (section) << "\n";
    prompt << text ("\nTHE SAME BAND as the fills \xe2\x80\x94 these strips and NO OTHER, with the anchor part "
                    "each one is playing. **Every strip that is not on this list is SILENT for the transition "
                    "bar**, so what you write here is the whole of what anyone hears:\n");
    prompt << fillBandText ("transition");
    // The "section" word asked for here is what parseTransReply matches against the section names
    // and then the section types, so this wording and that matching must change together.
    prompt << text ("\nEvery grid is ONE bar \xe2\x80\x94 sixteen steps, no more. A note past the bar line plays "
                    "over the next section's downbeat, which is the one thing a transition exists to set up. Make "
                    "them DIFFERENT from each other: a song whose every seam is the same bar has one transition, "
                    "not four. A strip of the band may sit out one of them \xe2\x80\x94 everything dropping but "
                    "the kick IS a transition \xe2\x80\x94 but nothing outside the band is yours to write.\n\nGive "
                    "each one a SHORT NAME for what the bar DOES, the way a fill is named \xe2\x80\x94 LIFT, CUT, "
                    "DROP OUT, SWEEP, TURN. **Not the section's name**: the cell already sits in that section's "
                    "column and reading the word twice tells a musician nothing. Twelve characters at the "
                    "most.\n\nA KIT strip's transition is its named lanes, one bar each, in place of the grid: "
                    "\"lanes\": {\"kick\": \"x...\", \"snare\": \"...\"} \xe2\x80\x94 only the pads it holds.\n\n"
                    "Reply with ONLY this JSON object:\n{\"transitions\": [{\"section\": the section's word "
                    "exactly as listed, \"name\": the short name, \"slots\": [{\"slot\": the strip number, "
                    "\"grid\": the one-bar transition (or \"lanes\" on a KIT)}, one entry per strip of the band "
                    "this one speaks for]}, one entry per section listed]}\n");
    return prompt;
}

// Turns the entry's "lanes" into notes and then removes, in place, the hits on pads the kit does
// not hold. The mask has one bit per pad: 0b1011 keeps pads 0, 1 and 3.
std::vector<Note> AiProducer::kitFillNotes (const juce::var& entry, uint8_t padMask)
{
    auto notes = library::kitLanesToNotes (parseLanes (entry, "lanes"));
    dropDarkPads (notes, padMask);
    return notes;
}

// Reads the grid as scale or chord degrees and renders it over the strip's harmony. Notes and
// degrees are written together at the very end, so a false return leaves both as they were and the
// caller can try another reading.
bool AiProducer::degreeFillNotes (
    const Sheet& plan, int strip, const juce::String& grid, std::vector<Note>& notes, harmony::DegreePart& degrees)
{
    const auto harmony = slotHarmony (plan, strip);
    if (!harmony || harmony->keyOnly)
        return false;
    // The fill is the section's last bar: it plays over the progression's last bar.
    const auto& track = harmony->chords;
    // For a track of 8 beats the window starts at beat 4 and covers the last bar. The lower bound
    // of zero keeps a track shorter than one bar from starting before its beginning.
    const auto window = track.window (std::max (0.0, track.beats - kBarBeats), kBarBeats);
    // The same flag steers both the parsing and the rendering; it is false only for the chords
    // instrument.
    const bool polyphonic = plan.slots[(size_t)strip].instrument != kChordsInstrument;
    auto read = harmony::parseDegreeGrid (grid.toStdString (), window, harmony->pitchRole, polyphonic);
    // Set before renderBar, which takes the part as its input.
    read.melody = harmony->melody;
    if (read.notes.empty ())
        return false;
    auto bar = harmony::renderBar (read, window, 0.0, 0, harmony->pitchRole, writtenPartOptions (polyphonic));
    // A grid can hold degrees and still render to no notes; that counts as a failure too, so the
    // caller's fallback gets its turn.
    if (bar.empty ())
        return false;
    notes = std::move (bar);
    degrees = std::move (read);
    return true;
}

AiProducer::FillsResult AiProducer::parseFillsReply (
    const std::array<bool, kStrips>& band, const juce::String& reply, const Sheet& plan, int count)
{
    FillsResult result;
    const auto value = parseReplyValue (reply);
    const auto* elements = memberOf (value, "fills").getArray ();
    // Covers a void value, an array at the top, and a "fills" member that is missing or no array.
    // An empty array gets past this and meets the other error below.
    if (value.getDynamicObject () == nullptr || elements == nullptr)
    {
        result.error = kUnreadableReply;
        return result;
    }
    const int root = rootOf (plan);
    // A count of zero or less still lets one fill through.
    const auto limit = (size_t)std::max (1, count);
    for (const auto& element : *elements)
    {
        // The limit counts fills kept, not elements read. With a count of 3 and five elements of
        // which the second is unusable, the first, third and fourth are kept.
        if (result.fills.size () >= limit)
            break;
        library::Fill fill;
        fill.name = library::shortTitle (memberText (element, "name").value_or (juce::String ()).toStdString ());
        std::array<harmony::DegreePart, kStrips> degrees {};
        if (!readBandBar (element, band, plan, root, fill.notes, degrees) || !anyNotes (fill.notes))
            continue;
        // Both lists grow together, so the degrees at an index belong to the fill at that index.
        result.fills.push_back (std::move (fill));
        result.degrees.push_back (std::move (degrees));
    }
    if (result.fills.empty ())
        result.error = "the fills reply named no strip this band has";
    else
        result.fromProducer = true;
    return result;
}

AiProducer::TransResult AiProducer::parseTransReply (
    const std::array<bool, kStrips>& band, const juce::String& reply, const Sheet& plan)
{
    TransResult result;
    const auto value = parseReplyValue (reply);
    const auto* elements = memberOf (value, "transitions").getArray ();
    if (value.getDynamicObject () == nullptr || elements == nullptr)
    {
        result.error = kUnreadableReply;
        return result;
    }
    const auto& song = plan.song;
    const int sections = (int)song.sections.size ();
    // One mark per section, so that each gets at most one transition.
    std::vector<bool> answered ((size_t)sections, false);
    const int root = rootOf (plan);
    for (const auto& element : *elements)
    {
        const auto label = memberText (element, "section").value_or (juce::String ()).trim ().toLowerCase ();
        if (label.isEmpty ())
            continue;
        int section = -1;
        // Searches from the end, so a name shared by sections 0 and 2 gives section 2. The test on
        // section stops the loop at the first hit.
        for (int i = sections - 1; i >= 0 && section < 0; --i)
            if (utf8 (song.sections[(size_t)i].name).toLowerCase () == label)
                section = i;
        // Only when no name matches is the label read as a section type, again taking the last
        // section of that type. This lets a reply answer with a type word for a section that has a
        // name of its own.
        if (section < 0)
            if (const auto type = library::parseSectionType (label.toStdString ()))
                for (int i = sections - 1; i >= 0 && section < 0; --i)
                    if (song.sections[(size_t)i].type == *type)
                        section = i;
        if (section < 0 || answered[(size_t)section])
            continue;

        library::Transition transition;
        transition.section = section;
        transition.name = library::shortTitle (memberText (element, "name").value_or (juce::String ()).toStdString ());
        // A title that comes out as FILL says nothing about this seam, so it is replaced by a word
        // chosen from the types of the two sections it joins.
        if (transition.name == "FILL")
            transition.name = defaultTransitionName (plan, section);
        if (!readBandBar (element, band, plan, root, transition.notes, transition.degrees)
            || !anyNotes (transition.notes))
            continue;
        // Marked only once a bar with notes has been read, so an unusable first entry leaves the
        // section open for a later one. After that, the first usable answer stands and repeats are
        // skipped.
        answered[(size_t)section] = true;
        result.transitions.push_back (std::move (transition));
    }
    if (result.transitions.empty ())
        result.error = "the transitions reply named no section of this song";
    return result;
}

// Names a transition from the first place in the play order where the section is followed by
// another. The section must be a valid index, since only its follower is range-checked.
std::string AiProducer::defaultTransitionName (const Sheet& plan, int section)
{
    const auto& song = plan.song;
    for (size_t i = 0; i + 1 < song.order.size (); ++i)
    {
        // With an order of 0, 1, 0, 2 and section 0, the pair 0→1 decides; the loop breaks there
        // and never looks at 0→2.
        if (song.order[i] != section)
            continue;
        const int next = song.order[i + 1];
        if (next < 0 || next >= (int)song.sections.size ())
            break;
        const auto kind = plan.form.transitionKind (
            song.sections[(size_t)section].type, song.sections[(size_t)next].type);
        if (kind && *kind == 1)
            return "CUT";
        if (kind && *kind == 2)
            return "CRASH";
        break;
    }
    // Reached when the section is only ever last or not played, when its follower is out of range,
    // or when the form gives no kind or one other than 1 and 2.
    return "MOVE";
}
} // namespace kobu::ui
