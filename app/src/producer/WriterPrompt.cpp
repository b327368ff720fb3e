// The two prompts every writer is sent: the system prompt (the writer
// document filled for one writer) and the user prompt (the session, the lead,
// the writer's strips, what plays beside them, what is already written and
// what the library holds for them).

#include "ProducerBand.h"
#include "kobu/harmony/Chord.h"
#include "kobu/harmony/Grid.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/KeyRelations.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/Sheets.h"
#include "look/Glyphs.h"
#include "producer/AiProducer.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
namespace
{
constexpr int kWriters = 5;

/** " — " between the parts of a line. */

bool inStrips (int slot) { return slot >= 0 && slot < AiProducer::kStrips; }

/** A part's length in whole bars, at least one. */
int barsOf (const AiProducer::SlotPart& part)
{
    return std::max (1, (int)std::lround (part.lengthBeats * 0.25));
}

bool writtenMelodyMaster (const AiProducer::Sheet& plan, int slot)
{
    return slot == plan.master
        && (plan.anchor == library::Anchor::BassMelody || plan.anchor == library::Anchor::MainMelody);
}

/** The plan's root as a pitch class; -1 without one or when it does not read. */
int rootPitchClassOf (const AiProducer::Sheet& plan)
{
    return plan.request.root ? library::parsePitchClass (*plan.request.root) : -1;
}

/** A part in the grid notation, as its strip plays it: a kit's lanes each on
    its own line under the strip's line, a written part's degrees as written
    (a written melody master's own line excepted), a drum lane, or plain
    numbers over the root. */
std::string partGridText (int engine, int instrument, const AiProducer::SlotPart& part, bool melodyMaster,
    int rootPitchClass, const char* indent)
{
    const int bars = barsOf (part);
    if (engine == KitEngine)
    {
        std::string text;
        const auto lanes = library::kitLanesText (part.notes, bars);
        size_t from = 0;
        while (from < lanes.size ())
        {
            auto to = lanes.find ('\n', from);
            if (to == std::string::npos)
                to = lanes.size ();
            text.append ("\n").append (indent != nullptr ? indent : "").append (lanes, from, to - from);
            from = to + 1;
        }
        return text;
    }
    if (!part.degrees.notes.empty () && !melodyMaster)
        return harmony::degreeGridText (part.degrees);
    if (instrument >= 0 && instrument < AiProducer::kFirstPitched)
        return library::drumLaneText (part.notes, bars);
    return library::plainGridText (part.notes, bars, rootPitchClass);
}

/** A strip's notes as a part of 1, 2, 4 or 8 bars: long enough for the
    last note that starts inside eight bars. */
AiProducer::SlotPart heldPart (const std::vector<Note>& notes)
{
    AiProducer::SlotPart part;
    part.notes = notes;
    double last = 0.0;
    for (const auto& note : notes)
        if (std::isfinite (note.start))
            last = std::max (last, note.start);
    int bars = 1;
    while (bars < 8 && last >= bars * 4.0)
        bars *= 2;
    part.lengthBeats = bars * 4.0;
    return part;
}

/** The lane words of the pads whose bit in the mask is (or is not) set. */
std::string laneWords (uint8_t mask, bool lit)
{
    std::string words;
    for (int p = 0; p < library::kKitPadCount; ++p)
        if ((((mask >> p) & 1) != 0) == lit)
            words.append (words.empty () ? "" : ", ").append (library::kKitPads[(size_t)p].lane);
    return words;
}
} // namespace

const char* AiProducer::writerName (int writer) noexcept
{
    static const char* const names[kWriters] = { "drums", "bass", "chords", "melody", "other" };
    return writer >= 0 && writer < kWriters ? names[writer] : "?";
}

std::vector<int> AiProducer::writerInstruments (int writer)
{
    std::vector<int> instruments;
    for (int i = 0; i < kInstruments; ++i)
        if (library::writerOfInstrument (i) == writer)
            instruments.push_back (i);
    return instruments;
}

std::pair<std::string, std::string> AiProducer::roleParts (const std::string& body)
{
    const auto cut = body.find ('\n');
    if (cut == std::string::npos)
        return { body, {} };
    const auto from = body.find_first_not_of ("\r\n", cut);
    return { body.substr (0, cut), from == std::string::npos ? std::string () : body.substr (from) };
}

juce::String AiProducer::writerSystemPrompt (
    int writer, const std::string& genreSheet, const library::UserVocab& vocab)
{
    const int w = std::clamp (writer, 0, kWriters - 1);
    const auto [phrase, rules] = roleParts (library::promptBody (library::roleFileText (writerName (w))));
    std::string sheet (library::genreSheetText (genreSheet));
    if (sheet.empty ())
        sheet = "(no genre sheet for this build \xe2\x80\x94 write from the session sheet and your role's rules "
                "and tools)";
    const auto body = library::promptBody (library::embeddedDoc ("prompts/writer.md"));
    // Filled in this order: a value that holds a later key between braces is
    // filled by that later pair.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        { "role", phrase },
        { "role_rules", rules },
        { "genre_sheet", sheet },
        { "octave_policy", kOctavePolicy },
        { "max_style", std::to_string (library::kMaxSlotStyleTags) },
        { "styles", library::styleWordsText () },
        { "own_words", ownWordsLine (vocab).toStdString () },
    };
    return utf8 (library::fillPlaceholders (body, pairs));
}

juce::String AiProducer::sessionSheetText () const
{
    const auto& head = sheet.request;
    juce::String text = "THE SESSION SHEET\n";
    if (head.bpm)
        text << "tempo: " << *head.bpm << " BPM\n";
    if (head.root)
        text << "key: " << utf8 (*head.root) << " " << utf8 (head.scale.value_or ("minor")) << "\n";
    if (!sheet.genreSheet.empty ())
        text << "genre sheet: " << utf8 (sheet.genreSheet) << "\n";
    if (head.genre)
    {
        text << "genre: " << utf8 (*head.genre);
        if (head.genre2)
            text << " / " << utf8 (*head.genre2);
        text << "\n";
    }
    if (!sheet.progression.empty ())
    {
        std::string line = "chord progression (semitones from the root, beats):";
        for (const auto& chord : sheet.progression)
            line += " " + harmony::chordToken (chord) + "(" + std::to_string (chord.beats) + ")";
        const int root = rootPitchClassOf (sheet);
        if (root >= 0 && root <= 11)
        {
            line += "  =";
            for (const auto& chord : sheet.progression)
                line += " " + harmony::chordName (chord, root);
        }
        const auto& source = sheet.progressionSource;
        if (source.size () >= 8 && source.rfind ("library ", 0) == 0)
            line += "  (the library's " + sheet.progressionId + ")";
        text << utf8 (line) << "\n";
    }
    text << utf8 ("swing: write a STRAIGHT grid \xe2\x80\x94 the app swings it: every sequenced part is "
                  "locked to ");
    if (sheet.bandSwing.fromTopLoop && !sheet.bandSwing.reason.empty ())
        text << utf8 (sheet.bandSwing.reason);
    else
        text << "the sheet's swing " << sheet.swing;
    text << "\n";
    text << "energy: " << sheet.energy << "\n";
    return text;
}

juce::String AiProducer::heroLine (int slot) const
{
    if (!inStrips (slot))
        return {};
    juce::String line = "slot " + juce::String (slot) + ": "
        + utf8 (library::promptFamilyName (sheet.slots[(size_t)slot].instrument));
    if (sheet.intents[(size_t)slot].isNotEmpty ())
        line << dashSeparator () << sheet.intents[(size_t)slot];
    return line;
}

juce::String AiProducer::slotKindText (int slot) const
{
    if (!inStrips (slot))
        return {};
    const auto s = (size_t)slot;
    if (sheet.engines[s] == KitEngine)
        return "KIT";
    auto text = utf8 (library::promptFamilyName (sheet.slots[s].instrument));
    if (sheet.engines[s] == SynthEngine)
        text << " on the SYNTH (" << utf8 (sheet.presets[s]) << ")";
    return text;
}

std::string AiProducer::writtenPartText (
    int slot, const SlotPart& part, int rootPitchClass, const char* indent) const
{
    if (!inStrips (slot))
        return {};
    const auto s = (size_t)slot;
    return partGridText (sheet.engines[s], sheet.slots[s].instrument, part, writtenMelodyMaster (sheet, slot),
        rootPitchClass, indent);
}

juce::String AiProducer::writerUserPrompt (int writer, int wave) const
{
    juce::String text = sessionSheetText ();

    if (writer != 0 && noteOdds.isNotEmpty ())
        text << utf8 ("\nNOTE ODDS \xe2\x80\x94 the calculator's, one line a chord: on the strong beats the "
                      "chord's tones by how often they work, on the weak ones the scale's passing notes, and "
                      "the note that clashes on the beat\n")
             << noteOdds;

    const int root = rootPitchClassOf (sheet);
    const int master = sheet.master, hero2 = sheet.hero2;
    const bool hasMaster = inStrips (master);
    if (hasMaster)
    {
        if (masterText.isNotEmpty ())
            text << "\n" << masterText;
        else
            text << "\nTHE HERO (carries the vibe): " << heroLine (master) << "\n";
        if (inStrips (hero2))
            text << "THE SECOND HERO (supports it, 60/40 at most): " << heroLine (hero2) << "\n";
    }

    text << "\nYOUR STRIPS\n";
    auto library = writerInstruments (writer);
    bool kit = false;
    for (int slot = 0; slot < kStrips; ++slot)
    {
        const auto s = (size_t)slot;
        if (sheet.writers[s] != writer)
            continue;
        const auto& query = sheet.slots[s];
        juce::String line = "slot " + juce::String (slot) + ": ";
        if (sheet.engines[s] == KitEngine)
        {
            const auto mask = sheet.kits[s].padMask;
            line << "KIT" << dashSeparator ()
                 << "a DRUM KIT on one strip; answer \"lanes\", one named lane per pad you play: "
                 << utf8 (laneWords (mask, true));
            if (mask != 0xff)
                line << " (empty pads, write no lane for them: " << utf8 (laneWords (mask, false)) << ")";
        }
        else
        {
            line << utf8 (library::promptFamilyName (query.instrument));
            if (sheet.engines[s] == SynthEngine)
                line << dashSeparator () << "the SYNTH playing the preset " << utf8 (sheet.presets[s])
                     << ": it plays your notes as written, so write a pitched grid as for any one-shot strip";
        }
        if (!query.userInstrument.empty ())
            line << " (the musician's " << utf8 (query.userInstrument) << ")";
        if (!query.styleWords.empty ())
        {
            line << utf8 (" \xe2\x80\x94");
            for (const auto& word : query.styleWords)
                line << " " << utf8 (word);
        }
        if (sheet.intents[s].isNotEmpty ())
            line << dashSeparator () << sheet.intents[s];
        const auto role = sheet.roles[s];
        if (role != 0 && !band::roleName (role).empty ())
        {
            line << dashSeparator () << "ROLE: " << utf8 (band::roleName (role));
            if (role == 10)
                line << " (it sits on a section's seam: write it NO grid)";
            else if (role == 4)
                line << " (the app writes this part: write it NO grid)";
        }
        if (slot == master)
        {
            if (sheet.anchor == library::Anchor::Auto)
                line << dashSeparator () << "THE HERO: this part carries the vibe; the band will be written to fit it";
            else
            {
                line << dashSeparator () << "THE MASTER, a " << utf8 (library::anchorName (sheet.anchor)) << ": ";
                switch (sheet.anchor)
                {
                    case library::Anchor::PolyLoop:
                    case library::Anchor::MonoLoop:
                        line << "a loop that plays itself; answer \"groove\" and write no grid";
                        break;
                    case library::Anchor::ChordProgression:
                        line << "write it in degrees over the session progression, at least one `@` on every "
                                "change; the band will be written to fit it";
                        break;
                    default:
                        line << "write the line itself in PLAIN NUMBERS (semitones from the root), exactly as "
                                "it should sound; the chords will be chosen to fit it";
                        break;
                }
            }
        }
        else if (slot == hero2)
            line << dashSeparator () << "THE SECOND HERO: support the hero's part, 60/40 at most; leave it the spotlight";
        if (sheet.notesOnly[s])
            line << dashSeparator () << "the sample on this strip STAYS; write a new sequenced part for it";
        else if (query.sequenced && slot != master)
            line << dashSeparator ()
                 << "plays NOTES beside the master: a one-shot you sequence, in degrees (\"sequenced\", never "
                    "\"groove\")";
        text << line << "\n";

        if (sheet.engines[s] == SampleEngine && query.instrument >= 0 && query.instrument < kInstruments
            && std::find (library.begin (), library.end (), query.instrument) == library.end ())
            library.push_back (query.instrument);
        if (sheet.engines[s] == KitEngine)
            kit = true;
    }

    // A kept strip plays what it played: its part stands beside its line, so
    // a writer told to fit it can see it.
    juce::String alsoPlaying;
    for (int slot = 0; slot < kStrips; ++slot)
    {
        const auto s = (size_t)slot;
        const int current = create.stripInstrument[s];
        if (!sheet.keep[s] || current < 0 || current >= kInstruments)
            continue;
        alsoPlaying << "slot " << slot << ": " << utf8 (library::promptFamilyName (current));
        if (!create.stripNotes[s].empty ())
        {
            const auto part = heldPart (create.stripNotes[s]);
            const int bars = barsOf (part);
            alsoPlaying << " (" << bars << (bars == 1 ? " bar): " : " bars): ")
                        << utf8 (partGridText (create.stripEngine[s], current, part, false, root, "  "));
        }
        alsoPlaying << "\n";
    }
    if (alsoPlaying.isNotEmpty ())
        text << "\nALSO PLAYING, NOT YOURS TO CHANGE\n" << alsoPlaying;

    if (wave == 2 && hasMaster)
    {
        text << utf8 (sheet.anchor != library::Anchor::Auto ? "\nALREADY WRITTEN \xe2\x80\x94 THE MASTER'S PART. "
                                                            : "\nALREADY WRITTEN \xe2\x80\x94 THE HERO PARTS. ")
             << "Write to fit these: fill the gaps they leave, answer their rhythm, stay out of their register, "
                "never double their notes.\n";
        std::lock_guard<std::mutex> hold (partsLock);
        for (const int slot : { master, hero2 })
        {
            if (!inStrips (slot))
                continue;
            const auto& part = firstWaveParts[(size_t)slot];
            const int bars = barsOf (part);
            text << "slot " << slot << ": " << slotKindText (slot)
                 << (slot == master ? " (the hero" : " (the second hero") << ", " << bars
                 << (bars == 1 ? " bar): " : " bars): ");
            if (part.notes.empty ())
                text << utf8 ("no grid \xe2\x80\x94 a groove (the sample plays itself), or its writer did not "
                              "answer\n");
            else
                text << utf8 (writtenPartText (slot, part, root, "  ")) << "\n";
        }
        // Whatever else has landed before this call: the first wave's other
        // strips, and any writer of this wave that answered first.
        juce::String others;
        for (int slot = 0; slot < kStrips; ++slot)
        {
            const auto s = (size_t)slot;
            const auto& part = writtenParts[s];
            if (slot == master || slot == hero2 || sheet.writers[s] == writer || part.notes.empty ())
                continue;
            const int bars = barsOf (part);
            others << "slot " << slot << ": " << slotKindText (slot) << " (" << bars
                   << (bars == 1 ? " bar): " : " bars): ") << utf8 (writtenPartText (slot, part, root, "  "))
                   << "\n";
        }
        if (others.isNotEmpty ())
            text << utf8 ("THE OTHER PARTS WRITTEN BEFORE YOURS \xe2\x80\x94 lock to them where your role says "
                          "so (the bass to the kick):\n")
                 << others;
        text << "(degrees as the writer wrote them, `@B` the chord's bass note; a written master's own line in "
                "semitones from the root; `-` holds, `+` joins notes that sound together)\n";
    }

    text << "\nWHAT THE LIBRARY HOLDS FOR YOUR INSTRUMENTS\n";
    for (const int instrument : library)
        text << instrumentIndex[(size_t)instrument] << "\n";
    if (kit)
        text << kitText << "\n";
    return text;
}
} // namespace kobu::ui
