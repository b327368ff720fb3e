// A writer's reply read into parts: which grid reader a strip gets, in which
// order they are tried, and what a reply's keys and defaults are. The song,
// fills and transitions readers share parsePart, parseKitPart and parseLanes.

#include "ProducerBand.h"
#include "ReplyReading.h"
#include "kobu/NoteTools.h"
#include "kobu/harmony/Grid.h"
#include "kobu/harmony/GridContext.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/harmony/GridRender.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleTags.h"
#include "producer/AiProducer.h"

#include <algorithm>
#include <cstring>

namespace kobu::ui
{
namespace
{
// The upper bound is inclusive, so an instrument above 17 or below kFirstPitched counts as
// unpitched: slotHarmony gives it nothing and parsePart starts it on the drum lane reader.
constexpr int kTopLoops = 8, kDrumLoops = 9, kKeysPiano = 12, kLeads = 14, kLastInstrument = 17;

bool pitched (int instrument) { return instrument >= AiProducer::kFirstPitched && instrument <= kLastInstrument; }

/** A grid member's text, cut to what the grid readers are given. */
std::optional<std::string> gridText (const juce::var& entry, const char* member)
{
    const auto text = memberText (entry, member);
    if (!text)
        return std::nullopt;
    auto bytes = text->toStdString ();
    // The cut counts bytes and looks at no token borders, so the last token of an overlong grid
    // can reach the reader incomplete.
    if (bytes.size () > (size_t)AiProducer::kMaxGridBytes)
        bytes.resize ((size_t)AiProducer::kMaxGridBytes);
    return bytes;
}

std::string trimmed (std::string_view text)
{
    // The blanks are spelled out because std::isspace depends on the locale and is undefined for a
    // negative char, which a UTF-8 byte can be.
    const auto blank = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty () && blank (text.front ()))
        text.remove_prefix (1);
    while (!text.empty () && blank (text.back ()))
        text.remove_suffix (1);
    return std::string (text);
}

// Lane names are compared in this form, so "Kick " and "KICK" both give "kick". Only A to Z are
// lowered; other bytes, such as those of an accented letter, pass unchanged.
std::string laneKey (std::string_view text)
{
    auto key = trimmed (text);
    for (auto& c : key)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return key;
}

/** "lane: grid" as a pair; nothing without a colon or with the colon first. */
void readLaneLine (std::string_view line, std::vector<std::pair<std::string, std::string>>& pairs)
{
    // The first colon splits the line, and any later one stays in the grid text.
    const auto colon = line.find (':');
    if (colon == std::string_view::npos || colon == 0)
        return;
    pairs.emplace_back (laneKey (line.substr (0, colon)), trimmed (line.substr (colon + 1)));
}

/** Lane lines split at every line feed, carriage return and semicolon. */
void readLaneLines (const juce::String& text, std::vector<std::pair<std::string, std::string>>& pairs)
{
    // The views below point into this string, so it has to stay a named local for the whole loop.
    const auto bytes = text.toStdString ();
    const std::string_view all (bytes);
    size_t from = 0;
    while (from <= all.size ())
    {
        auto to = all.find_first_of ("\n\r;", from);
        if (to == std::string_view::npos)
            to = all.size ();
        // Empty pieces are skipped, which makes a CR LF pair act as one break: in "a:x\r\nb:y" the
        // piece between offsets 4 and 4 is dropped.
        if (to > from)
            readLaneLine (all.substr (from, to - from), pairs);
        from = to + 1;
    }
}

// A non-object gives a void var, on which getArray returns null, so callers can chain the two
// without a check of their own.
juce::var memberValue (const juce::var& entry, const char* member)
{
    const auto* object = entry.getDynamicObject ();
    return object != nullptr ? object->getProperty (juce::Identifier (member)) : juce::var ();
}
} // namespace

// Gives the harmony that a strip's degree grid is read against, or nothing when the strip is out
// of range, unpitched or played as a kit. parseSectionReply turns "nothing" into a null pointer,
// which makes parsePart skip the degree reader.
std::optional<AiProducer::SlotHarmony> AiProducer::slotHarmony (const Sheet& plan, int strip)
{
    if (strip < 0 || strip >= kStrips)
        return std::nullopt;
    const auto s = (size_t)strip;
    const int instrument = plan.slots[s].instrument;
    if (!pitched (instrument) || plan.engines[s] == KitEngine)
        return std::nullopt;
    SlotHarmony harmony;
    switch (plan.roles[s])
    {
        case 1: harmony.pitchRole = 1; break; // CHORDS
        case 2: harmony.pitchRole = 0; break; // BASS
        case 3: // MAIN MELODY
        case 4: // ARP
            harmony.pitchRole = 2;
            harmony.melody = true;
            break;
        // Roles outside 1 to 4, including 0 for no role, go by the shelf of the instrument, and
        // melody keeps its default.
        default: harmony.pitchRole = library::shelfPitchRole (library::shelfOfInstrument (instrument)); break;
    }
    if (strip == plan.master
        && (plan.anchor == library::Anchor::BassMelody || plan.anchor == library::Anchor::MainMelody))
    {
        // A written line leads: the chords are chosen to fit it later.
        harmony.keyOnly = true;
        // Only the key is filled in. The chord spans stay empty, so readers of this harmony must
        // not expect one.
        harmony.chords.key = sheetKey (plan);
        return harmony;
    }
    harmony.chords = sheetProgression (plan);
    return harmony;
}

// Accepts lanes as an object, an array or one text, and returns (lane, grid) pairs in the order
// they were met. Duplicate lanes are kept as separate pairs, and entries of the wrong type are
// skipped without failing the rest.
std::vector<std::pair<std::string, std::string>> AiProducer::parseLanes (
    const juce::var& entry, const char* member)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (entry.getDynamicObject () == nullptr || member == nullptr)
        return pairs;
    const auto value = memberValue (entry, member);
    if (auto* lanes = value.getDynamicObject ())
    {
        for (const auto& property : lanes->getProperties ())
            if (property.value.isString ())
                pairs.emplace_back (laneKey (property.name.toString ().toStdString ()),
                    trimmed (property.value.toString ().toStdString ()));
    }
    else if (const auto* items = value.getArray ())
    {
        for (const auto& item : *items)
        {
            if (item.isString ())
                readLaneLine (item.toString ().toStdString (), pairs);
            else if (item.getDynamicObject () != nullptr)
            {
                // "lane" wins over "pad" when an item has both.
                const auto lane = memberText (item, "lane") ? memberText (item, "lane") : memberText (item, "pad");
                const auto grid = memberText (item, "grid");
                if (lane && grid && !laneKey (lane->toStdString ()).empty ())
                    pairs.emplace_back (laneKey (lane->toStdString ()), grid->toStdString ());
            }
        }
    }
    else if (value.isString ())
        readLaneLines (value.toString (), pairs);

    // The fallback to "grid" belongs to "lanes" alone, so asking for another member, such as a
    // variant's lanes, never picks up the main part. It also runs when "lanes" is there but
    // yielded no pair.
    if (pairs.empty () && std::strcmp (member, "lanes") == 0)
        if (const auto grid = memberText (entry, "grid"); grid && grid->containsChar (':'))
            readLaneLines (*grid, pairs);
    // Capping last covers every shape above, and the limit holds for each lane's grid, not for
    // their sum.
    for (auto& pair : pairs)
        if (pair.second.size () > (size_t)kMaxGridBytes)
            pair.second.resize ((size_t)kMaxGridBytes);
    return pairs;
}

harmony::DegreeRenderOptions writtenPartOptions (bool polyphonic)
{
    harmony::DegreeRenderOptions options;
    options.polyphonic = polyphonic;
    options.wideRegister = true;
    options.noAnticipation = false;
    options.noSplit = false;
    options.modeRow = -1;
    options.snapToScale = false;
    return options;
}

// Here a note's pitch is a pad index and bit n of the mask lights pad n: 0x03 keeps pitches 0 and
// 1. The range test must come before the shift, because shifting by a negative count is undefined.
void AiProducer::dropDarkPads (std::vector<Note>& notes, uint8_t padMask)
{
    notes.erase (std::remove_if (notes.begin (), notes.end (),
                     [padMask] (const Note& n)
                     { return n.pitch < 0 || n.pitch >= kPads || ((padMask >> n.pitch) & 1) == 0; }),
        notes.end ());
}

// Returns whether any lit note is left. With no lanes the length in out stays as it was; with
// lanes it is set even if every note is then dropped as dark.
bool AiProducer::parseKitPart (const juce::var& entry, const char* lanesMember, uint8_t padMask, SlotPart& out)
{
    out.notes.clear ();
    const auto pairs = parseLanes (entry, lanesMember);
    if (pairs.empty ())
        return false;
    const auto kit = library::parseKitLanes (pairs);
    // The bar count read from the lanes wins, and the entry's "bars" serves only when the lanes
    // gave none.
    int bars = kit.bars;
    if (!kit.ok || bars < 1)
        bars = memberInt (entry, "bars", kit.bars);
    bars = roundBars (bars);
    out.lengthBeats = bars * 4.0;
    auto notes = lanesToNotes (kit.lanes, bars);
    dropDarkPads (notes, padMask);
    out.notes = std::move (notes);
    return !out.notes.empty ();
}

// Tries the degree grid, then the plain or drum reader, then explicit notes, and returns whether
// any note came out. Everything in out that it fills is reset first, so a second entry for the
// same strip replaces the first, even with silence.
bool AiProducer::parsePart (const juce::var& entry, int instrument, int rootPitchClass, const char* gridMember,
    SlotPart& out, const SlotHarmony* harmony)
{
    // The length is set before the early returns, so a loop or groove still reports one. A missing
    // "bars" means 1.
    int bars = roundBars (memberInt (entry, "bars", 1));
    out.lengthBeats = bars * 4.0;
    out.notes.clear ();
    out.degrees = {};
    out.strum = false;

    // A loop plays itself.
    if (instrument == kTopLoops || instrument == kDrumLoops)
        return false;
    if (const auto mode = memberText (entry, "mode"); mode && mode->trim ().toLowerCase () == "groove")
        return false;

    const auto grid = gridText (entry, gridMember);
    const bool strum = memberFlag (entry, "strum") && (instrument == kKeysPiano || instrument == kLeads);

    if (harmony != nullptr && pitched (instrument) && grid)
    {
        const bool polyphonic = instrument != kChordsInstrument;
        // The parser and the render options must get the same polyphonic flag, or the grid would
        // be read one way and rendered another.
        auto degrees = harmony::parseDegreeGrid (*grid, harmony->chords, harmony->pitchRole, polyphonic);
        degrees.melody = harmony->melody;
        if (!degrees.notes.empty ())
        {
            auto rendered = harmony::renderDegrees (
                degrees, harmony->chords, harmony->pitchRole, writtenPartOptions (polyphonic));
            // If nothing renders, control falls through to the plain readers with out.degrees
            // still empty, because the degrees are moved only on success.
            if (!rendered.notes.empty ())
            {
                if (strum)
                    strumPart (rendered.notes, kStrumBeats);
                out.strum = strum;
                out.degrees = std::move (degrees);
                out.notes = std::move (rendered.notes);
                out.lengthBeats = rendered.lengthBeats;
                return true;
            }
        }
    }

    std::vector<Note> raw;
    if (grid)
    {
        const bool isPitched = pitched (instrument);
        auto read = isPitched ? library::parsePlainGrid (*grid, instrument != kChordsInstrument)
                              : library::parseDrumLane (*grid);
        if (!read.ok)
        {
            // The other reader is accepted only if it finds notes. This lets "x...x...x...x..." on
            // pitched instrument 11 still give four notes.
            auto other = isPitched ? library::parseDrumLane (*grid) : library::parsePlainGrid (*grid, false);
            if (other.ok && !other.notes.empty ())
                read = std::move (other);
        }
        raw = std::move (read.notes);
        // The grid's own length overrules "bars": a 32-step lane sent with "bars":8 becomes 2
        // bars, or 8 beats.
        if (read.ok && read.bars >= 1)
        {
            bars = roundBars (read.bars);
            out.lengthBeats = bars * 4.0;
        }
    }
    // The array belongs to the reply's entry, which keeps it alive after the temporary var is
    // gone.
    if (raw.empty () && gridMember != nullptr && std::strcmp (gridMember, "grid") == 0)
        if (const auto* notes = memberValue (entry, "notes").getArray ())
            for (const auto& item : *notes)
            {
                if (item.getDynamicObject () == nullptr)
                    continue;
                Note note;
                // A note without a beat gets -1, which puts it before the part, where notes are
                // dropped.
                note.start = memberNumber (item, "beat", -1.0);
                note.length = memberNumber (item, "len", 0.25);
                note.pitch = memberInt (item, "semi", 0);
                note.velocity = (float)memberNumber (item, "vel", 0.8);
                raw.push_back (note);
            }
    if (raw.empty ())
        return false;
    // out.strum stays false on this path, although the starts are spread.
    if (strum)
        strumNotes (raw, kStrumBeats);
    out.notes = fitPartNotes (raw, instrument, bars, rootPitchClass);
    return !out.notes.empty ();
}

AiProducer::SectionResult AiProducer::parseSectionReply (int writer, const juce::String& reply, const Sheet& plan,
    const std::array<std::vector<std::string>, kInstruments>* heldStyles)
{
    SectionResult result;
    result.writer = writer;
    // Ownership is marked before the reply is read, so the caller knows which strips a failed
    // reply was meant to cover.
    for (int s = 0; s < kStrips; ++s)
        result.slots[(size_t)s] = plan.writers[(size_t)s] == writer;

    const auto value = parseReplyValue (reply);
    const auto* entries = memberValue (value, "slots").getArray ();
    if (value.getDynamicObject () == nullptr || entries == nullptr)
    {
        result.error = kUnreadableReply;
        return result;
    }
    const int root = plan.request.root ? library::parsePitchClass (*plan.request.root) : -1;
    const bool loopMaster
        = plan.anchor == library::Anchor::PolyLoop || plan.anchor == library::Anchor::MonoLoop;
    for (const auto& entry : *entries)
    {
        const int slot = memberInt (entry, "slot", -1);
        if (slot < 0 || slot >= kStrips)
            continue;
        const auto s = (size_t)slot;
        const int instrument = plan.slots[s].instrument;
        const auto role = plan.roles[s];
        // Roles 4 and 10 are passed over even for the strip's own writer, leaving the part
        // unwritten.
        if (plan.writers[s] != writer || instrument < 0 || instrument >= kInstruments || role == 4 || role == 10)
            continue;
        auto& part = result.parts[s];
        if (plan.engines[s] == KitEngine)
        {
            // The result is ignored on purpose of the flag below: a kit with no lit notes still
            // counts as answered.
            parseKitPart (entry, "lanes", plan.kits[s].padMask, part);
            part.written = true;
            continue;
        }
        // Style words are taken before the loop master check, since a loop master keeps its words
        // though it gets no part. An entry without usable words leaves earlier ones in place.
        if (plan.engines[s] == SampleEngine)
            if (auto words = stripStyleWords (entry, instrument, heldStyles); !words.empty ())
                result.styles[s] = std::move (words);
        if (slot == plan.master && loopMaster)
            continue;
        const auto harmony = slotHarmony (plan, slot);
        parsePart (entry, instrument, root, "grid", part, harmony ? &*harmony : nullptr);
        // Answered, even when as a groove.
        part.written = true;
    }
    return result;
}
} // namespace kobu::ui
