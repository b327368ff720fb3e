/*
 * Turns the chord lists and the song object of a model's reply into the library's own types. Both
 * readers take parsed JSON of unknown shape and never report an error: an element of the wrong
 * kind is skipped, a missing field gets a default, and a wrong outer type gives an empty result.
 * parseSongSheet passes each section's progression to parseChords with the same key, so chords
 * come out as semitones above the tonic. Section types and the order stay as the reply's words,
 * not yet matched to anything.
 */
#include "ReplyReading.h"
#include "kobu/NoteTools.h"
#include "kobu/harmony/Chord.h"
#include "kobu/library/KeyRelations.h"
#include "producer/AiProducer.h"

namespace kobu::ui
{
namespace
{
constexpr std::size_t kMaxReplyChords = 8;

/** A chord the reply wrote by name ("Am7"), over the key's tonic (a key
    of -1 keeps the root's pitch class). */
std::optional<harmony::Chord> chordFromName (const std::string& text, int beats, int key)
{
    const auto names = cleanChordSymbols ({ text });
    if (names.empty ())
        return std::nullopt;
    const auto& name = names.front ();
    // The root is one letter and an optional accidental, the rest is the quality: "Bbm" splits
    // into "Bb" and "m", "Am7" into "A" and "m7".
    const std::size_t rootLength = name.size () >= 2 && (name[1] == '#' || name[1] == 'b') ? 2 : 1;
    const int pitchClass = library::parsePitchClass (std::string_view (name).substr (0, rootLength));
    if (pitchClass < 0)
        return std::nullopt;
    harmony::Chord chord;
    // Adding 12 before the second remainder keeps the result in 0 to 11: C (0) over A (9) gives
    // -9, then 3.
    chord.root = key < 0 ? pitchClass : ((pitchClass - key) % 12 + 12) % 12;
    chord.quality = name.substr (rootLength);
    // A quality with no known intervals is dropped and the root kept, so an odd suffix does not
    // cost the chord its place.
    if (harmony::qualityIntervals (chord.quality).empty ())
        chord.quality.clear ();
    chord.beats = beats;
    chord.bass = -1;
    return chord;
}
} // namespace

std::vector<harmony::Chord> AiProducer::parseChords (const juce::var& value, int key)
{
    std::vector<harmony::Chord> chords;
    const auto* elements = value.getArray ();
    if (elements == nullptr)
        return chords;
    for (const auto& element : *elements)
    {
        // Counts chords already read, not elements seen, so unreadable elements do not use up the
        // limit.
        if (chords.size () >= kMaxReplyChords)
            break;
        juce::String text;
        int beats = 4;
        if (element.getDynamicObject () != nullptr)
        {
            text = memberText (element, "chord").value_or ("");
            beats = juce::jlimit (1, 32, memberInt (element, "beats", 4));
        }
        else if (element.isString ())
            text = element.toString ();
        if (text.isEmpty ())
            continue;
        const auto token = text.toStdString ();
        // The numeric form goes first and ignores the key, as its root is already relative to the
        // tonic. Only text it refuses is tried as a chord name.
        if (auto chord = harmony::parseChordToken (token, beats))
            chords.push_back (std::move (*chord));
        else if (auto named = chordFromName (token, beats, key))
            chords.push_back (std::move (*named));
    }
    return chords;
}

library::SongReply AiProducer::parseSongSheet (const juce::var& value, int key)
{
    library::SongReply song;
    if (value.getDynamicObject () == nullptr)
        return song;
    const auto numbers = [] (const juce::var& list)
    {
        std::vector<int> out;
        // Fractions are cut toward zero, so 2.7 gives 2; strings and nulls are left out. The range
        // is tested before the cast because converting a double that an int cannot hold is
        // undefined.
        if (const auto* items = list.getArray ())
            for (const auto& item : *items)
                if (item.isInt () || item.isInt64 () || item.isDouble ())
                {
                    const double d = (double)item;
                    // Strip numbers are small; a number no int can hold is no strip.
                    if (d > -1000000.0 && d < 1000000.0)
                        out.push_back ((int)d);
                }
        return out;
    };
    song.anchor = memberText (value, "anchor").value_or ("").toStdString ();
    if (const auto* sections = value.getProperty ("sections", {}).getArray ())
        for (const auto& element : *sections)
        {
            if (element.getDynamicObject () == nullptr)
                continue;
            library::SongReplySection section;
            section.type = memberText (element, "type").value_or ("").toStdString ();
            section.name = memberText (element, "name").value_or ("").toLowerCase ().toStdString ();
            section.bars = memberInt (element, "bars", 0);
            section.energy = memberInt (element, "energy", 0);
            section.fill = memberFlag (element, "fill");
            section.plays = numbers (element.getProperty ("plays", {}));
            const auto intents = element.getProperty ("intents", {});
            // Intents come either as a list of slot and intent pairs or as an object keyed by
            // strip number. In both, a later entry for the same strip replaces the earlier one.
            if (const auto* list = intents.getArray ())
            {
                for (const auto& item : *list)
                {
                    const int slot = memberInt (item, "slot", -1);
                    if (slot >= 0 && slot < kStrips)
                        section.intents[slot] = memberText (item, "intent").value_or ("").toStdString ();
                }
            }
            else if (auto* object = intents.getDynamicObject ())
            {
                for (const auto& property : object->getProperties ())
                {
                    const auto name = property.name.toString ();
                    // The digit test comes first because getIntValue would read "3a" as 3.
                    if (name.isEmpty () || !name.containsOnly ("0123456789") || !property.value.isString ())
                        continue;
                    // Digits only, so leading zeros aside one digit is 0..9.
                    const auto digits = name.trimCharactersAtStart ("0");
                    // Counting digits avoids overflow on long keys: "03" gives 3, "000" gives 0,
                    // and "12" gives kStrips, which the next check drops.
                    const int slot = digits.isEmpty () ? 0
                        : digits.length () == 1        ? digits.getIntValue ()
                                                       : kStrips;
                    if (slot < kStrips)
                        section.intents[slot] = property.value.toString ().toStdString ();
                }
            }
            section.progression = parseChords (element.getProperty ("progression", {}), key);
            song.sections.push_back (std::move (section));
        }
    if (const auto* order = value.getProperty ("order", {}).getArray ())
        for (const auto& item : *order)
            if (item.isString ())
                song.order.push_back (item.toString ().toStdString ());
    song.fillBand = numbers (value.getProperty ("fill_band", {}));
    return song;
}
} // namespace kobu::ui
