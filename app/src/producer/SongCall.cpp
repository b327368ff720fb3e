// The third call of a song: each arranger writer is shown its anchor parts
// and the song's other sections and asked for a named variation of every
// part, with a "variant" for the sections the order visits again.

#include "ReplyReading.h"
#include "kobu/harmony/Chord.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/harmony/SongSheet.h"
#include "kobu/library/KeyRelations.h"
#include "look/Glyphs.h"
#include "producer/AiProducer.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
// Strips with these roles are passed over when a song reply is read, even if the writer sent a
// grid for them.
constexpr uint8_t kArpRole = 4, kFxRole = 10;

// Gives a void var when the value is no object or lacks the member. Callers can therefore chain
// getArray () and test only the final pointer.
juce::var memberOf (const juce::var& value, const char* name)
{
    const auto* object = value.getDynamicObject ();
    return object != nullptr ? object->getProperty (juce::Identifier (name)) : juce::var ();
}
} // namespace

juce::String AiProducer::upperText (const std::string& text) { return utf8 (text).toUpperCase (); }

// Gives, for example, "VERSE (verse), 16 bars, energy 3". The word in brackets is the type name,
// which the reply reader looks up first when it matches a section.
juce::String AiProducer::sectionHead (const library::SongSection& section)
{
    return upperText (section.name) + " (" + utf8 (library::sectionTypeName (section.type)) + "), "
        + juce::String (section.bars) + " bars, energy " + juce::String (section.energy);
}

// Builds the prompt from the sheet in a fixed order: the session, each section but the anchor, the
// order with its repeats, then the anchor parts. With no valid anchor there is nothing to vary,
// and only the session text is returned.
juce::String AiProducer::songPrompt (int writer) const
{
    const auto& song = sheet.song;
    const int root = sheet.request.root ? library::parsePitchClass (*sheet.request.root) : -1;
    juce::String text = sessionSheetText ();
    if (song.anchor < 0 || song.anchor >= (int)song.sections.size ())
        return text;
    const auto& anchor = song.sections[(size_t)song.anchor];
    text << utf8 ("\nTHE SONG \xe2\x80\x94 THE THIRD CALL. The anchor section is ") << sectionHead (anchor)
         << ": your parts for it are written and playing (YOUR ANCHOR PARTS, below). Write every section below "
            "as a named variation of them.\n";

    for (int i = 0; i < (int)song.sections.size (); ++i)
    {
        if (i == song.anchor)
            continue;
        const auto& section = song.sections[(size_t)i];
        text << "\nsection " << sectionHead (section) << ". The band:";
        // Lists the whole band, whoever writes it, so the writer knows what sounds around its
        // parts; the slot lines below cover its own strips only.
        for (int s = 0; s < kStrips; ++s)
            if (section.plays[(size_t)s])
                text << " " << s;
        text << "\n";
        for (int s = 0; s < kStrips; ++s)
        {
            if (sheet.writers[(size_t)s] != writer)
                continue;
            text << "  slot " << s << ": " << slotKindText (s);
            if (!section.plays[(size_t)s])
                text << utf8 (" \xe2\x80\x94 OUT in this section: write nothing for it");
            else if (!section.intents[(size_t)s].empty ())
                text << utf8 (" \xe2\x80\x94 ") << utf8 (section.intents[(size_t)s]);
            text << "\n";
        }
        if (!section.progression.empty ())
        {
            std::string line = "  harmony: THIS section's own progression (semitones from the root, beats):";
            for (const auto& chord : section.progression)
                line += " " + harmony::chordToken (chord) + "(" + std::to_string (chord.beats) + ")";
            // Chord names need a root. Without a usable one the line keeps just the semitone
            // tokens.
            if (root >= 0 && root <= 11)
            {
                line += "  =";
                for (const auto& chord : section.progression)
                    line += " " + harmony::chordName (chord, root);
            }
            text << utf8 (line) << "\n";
        }
    }

    text << "\nTHE ORDER:";
    for (const int index : song.order)
        if (index >= 0 && index < (int)song.sections.size ())
            text << " " << upperText (song.sections[(size_t)index].name);
    text << "\n";
    // Sections visited again, each once and in the order they first return. For the order 0 1 2 1
    // 2 3, positions 3 and 4 are repeat visits, which gives 1 and 2.
    std::vector<int> repeated;
    for (int position = 0; position < (int)song.order.size (); ++position)
    {
        const int index = song.order[(size_t)position];
        if (song.isRepeatVisit (position) && index >= 0 && index < (int)song.sections.size ()
            && std::find (repeated.begin (), repeated.end (), index) == repeated.end ())
            repeated.push_back (index);
    }
    if (!repeated.empty ())
    {
        text << "The order visits";
        for (const int index : repeated)
            text << " " << upperText (song.sections[(size_t)index].name);
        text << " more than once: for each, also write a \"variant\" grid per strip of yours that plays there, a "
                "small variation of that section's own part (a different last bar, a changed hat, one note moved). "
                "For the anchor write only the variant.\n";
    }

    text << "\nYOUR ANCHOR PARTS (" << upperText (anchor.name) << ", as written and playing):\n";
    {
        // Held while the written parts are read. slotKindText and writtenPartText run under it, so
        // neither may take partsLock itself.
        std::lock_guard<std::mutex> hold (partsLock);
        for (int s = 0; s < kStrips; ++s)
        {
            if (sheet.writers[(size_t)s] != writer)
                continue;
            const auto& part = writtenParts[(size_t)s];
            // Four beats to a bar, rounded and never below one: 16 beats show as 4 bars, and a
            // length of 0 still shows as 1.
            const int bars = std::max (1, (int)std::lround (part.lengthBeats * 0.25));
            text << "slot " << s << ": " << slotKindText (s) << " (" << bars << (bars == 1 ? " bar): " : " bars): ");
            if (part.notes.empty ())
                text << utf8 ("groove \xe2\x80\x94 the sample plays itself; stays groove in every section (no grid)\n");
            else
                text << utf8 (writtenPartText (s, part, root, "  ")) << "\n";
        }
    }
    text << "(semitones from the root as you write them; `-` holds, `+` joins notes that sound together)\n";
    return text;
}

// Reads a song reply against the plan it is given, not the live sheet. Bad elements and entries
// are skipped one by one, so the rest of the reply still counts; only a missing song or an
// unreadable reply sets the error.
AiProducer::SongResult AiProducer::parseSongReply (int writer, const juce::String& reply, const Sheet& plan)
{
    SongResult result;
    result.writer = writer;
    for (int s = 0; s < kStrips; ++s)
        result.mySlots[(size_t)s] = plan.writers[(size_t)s] == writer;
    const auto& song = plan.song;
    // Both lists run parallel to the plan's sections. They are sized before the early returns, so
    // a failed result can still be indexed by section.
    result.parts.resize (song.sections.size ());
    result.variants.resize (song.sections.size ());
    if (song.anchor < 0 || song.sections.empty ())
    {
        result.error = "no song on the sheet";
        return result;
    }
    const auto value = parseReplyValue (reply);
    const auto* sections = memberOf (value, "sections").getArray ();
    if (value.getDynamicObject () == nullptr || sections == nullptr)
    {
        result.error = kUnreadableReply;
        return result;
    }
    const int root = plan.request.root ? library::parsePitchClass (*plan.request.root) : -1;

    for (const auto& element : *sections)
    {
        // "type" wins over "name", and the name is read only when there is no type. Whichever is
        // found is then tried both as a type word and as a section's own name.
        auto label = memberText (element, "type");
        if (!label)
            label = memberText (element, "name");
        const auto word = label ? label->trim () : juce::String ();
        int index = -1;
        if (const auto type = library::parseSectionType (word.toStdString ()))
            index = song.sectionIndex (*type);
        if (index < 0)
            for (int i = (int)song.sections.size () - 1; i >= 0 && index < 0; --i)
                if (word.isNotEmpty () && utf8 (song.sections[(size_t)i].name).equalsIgnoreCase (word))
                    index = i;
        if (index < 0)
            continue;
        const auto& section = song.sections[(size_t)index];
        // A part and its variant are scaled by the same factor, so a repeat visit keeps the
        // loudness of its section.
        const float factor = library::energyVelocityScale (section.energy);
        const auto* entries = memberOf (element, "slots").getArray ();
        if (entries == nullptr)
            continue;
        for (const auto& entry : *entries)
        {
            const int s = memberInt (entry, "slot", -1);
            // A missing or unreadable slot comes back as -1 and is dropped here, before it can be
            // used as an index.
            if (s < 0 || s >= kStrips)
                continue;
            const auto strip = (size_t)s;
            const auto role = plan.roles[strip];
            const int instrument = plan.slots[strip].instrument;
            // A writer can fill only its own strips, and only where the section has them playing.
            // This mirrors the prompt, which calls the others OUT.
            if (plan.writers[strip] != writer || !section.plays[strip] || instrument < 0
                || instrument >= kInstruments || role == kArpRole || role == kFxRole)
                continue;
            const bool kit = plan.engines[strip] == KitEngine;
            const auto mask = plan.kits[strip].padMask;
            // The anchor parts are shown as written, so a part written in
            // degrees comes back in degrees, which the plain readers cannot
            // read: such a grid is read over the section's own progression,
            // or the session's.
            const auto readPitched = [&] (const char* member, SlotPart& part) {
                if (parsePart (entry, instrument, root, member, part, nullptr))
                    return true;
                auto harmony = slotHarmony (plan, s);
                if (!harmony)
                    return false;
                // A section's own chords replace the session's, so the same degree can give
                // another pitch here than in the anchor. A strip that follows the key alone keeps
                // the harmony it has.
                if (!section.progression.empty () && !harmony->keyOnly)
                    harmony->chords = harmony::spellProgression (section.progression, sheetKey (plan));
                return parsePart (entry, instrument, root, member, part, &*harmony);
            };
            // The anchor's part is already written and playing, so a grid sent for it is ignored
            // and only its variant is read.
            if (index != song.anchor)
            {
                auto& part = result.parts[(size_t)index].parts[strip];
                if (kit)
                    parseKitPart (entry, "lanes", mask, part);
                else
                    readPitched ("grid", part);
                library::scaleVelocities (part.notes, factor);
                // Set once an entry for this strip has been handled, whether or not its grid gave
                // notes; a groove strip, for one, is told to send no grid.
                result.parts[(size_t)index].written[strip] = true;
            }
            auto& variant = result.variants[(size_t)index].parts[strip];
            bool has = false;
            if (kit)
            {
                const auto* object = entry.getDynamicObject ();
                // Kit lanes are looked up by property and a pitched variant as text. Either must
                // be present before it is read, so a strip without a variant leaves has false.
                if (object != nullptr && object->hasProperty ("variant_lanes"))
                    has = parseKitPart (entry, "variant_lanes", mask, variant);
            }
            else if (memberText (entry, "variant"))
                has = readPitched ("variant", variant);
            if (has)
                library::scaleVelocities (variant.notes, factor);
            // Unlike a part, a variant is marked as written only if its reader reported success.
            result.variants[(size_t)index].written[strip] = has;
        }
    }
    return result;
}
} // namespace kobu::ui
