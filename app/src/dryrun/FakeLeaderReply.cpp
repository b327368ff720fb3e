// The fake model's answer to the producer's first call: a whole plan made up
// from the brief, a few markers of the prompt and the developer switches, so
// that each switch steers the producer into one of its branches.

#include "AiDryRun.h"

#include "look/Glyphs.h"

#include "kobu/harmony/SongForm.h"
#include "kobu/harmony/SongSheet.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/Json.h"
#include "kobu/library/Sheets.h"

#include <algorithm>

namespace kobu::ui
{
namespace
{
/** A JSON string literal of the text, every control character escaped. */
juce::String q (const juce::String& text) { return utf8 (kobu::json::quoted (text.toStdString())); }

// Blank lines stay in the list, which the list readers below depend on: a blank line ends the bass
// list but not the progression list.
juce::StringArray promptLines (const juce::String& user)
{
    juce::StringArray lines;
    lines.addLines (user);
    return lines;
}

/** The text before the first colon (the whole text without one). */
juce::String beforeColon (const juce::String& text) { return text.upToFirstOccurrenceOf (":", false, false); }

/** What the reply reads of the user prompt. */
struct PromptMarks
{
    // Names and handles in prompt order. Since secondOrOnly() picks by position, a change in that
    // order changes the reply.
    juce::StringArray folders, progressions, bassHandles;
    // Zero stands for "no such line in the prompt" as well as for a count that does not start with
    // a number; chooseAnchor() treats both as no loops.
    int polyCount = 0, monoCount = 0;
    juce::String polyInstrument, monoInstrument, riser;
};

// Reads the number right after the first "): ", so a line such as "POLY LOOP (chords): 12 loops"
// gives 12. The offset 3 is the length of that separator. Without it, or with no digits behind it,
// the result is 0.
int countAfterHead (const juce::String& line)
{
    const int at = line.indexOf ("): ");
    return at < 0 ? 0 : line.substring (at + 3).getIntValue();
}

// One pass over the lines with a flag for each open list. Each flag is tested before the line that
// raises it, so a heading is never read as the first entry of its own list; with the order
// swapped, the heading would close the list at once.
PromptMarks readPrompt (const juce::String& user)
{
    PromptMarks marks;
    marks.folders = AiDryRun::promptFolders (user);
    const auto lines = promptLines (user);
    bool inProgressions = false, inBass = false;
    for (const auto& line : lines)
    {
        const auto trimmed = line.trim();
        if (inProgressions)
        {
            // An entry such as "- night-walk: four chords" yields "night-walk". Blank lines
            // between entries are skipped, and the first other line that is no entry closes the
            // list.
            if (line.startsWith ("- "))
                marks.progressions.add (beforeColon (line.substring (2)).trim());
            else if (line.isNotEmpty())
                inProgressions = false;
        }
        if (line.startsWith ("THE PROGRESSIONS:"))
            inProgressions = true;

        if (inBass)
        {
            // Stricter than the progressions: the indent and the P are both required, and any
            // other line, even a blank one, closes the list. The heading must also match "bass:"
            // exactly, with no indent.
            if (line.startsWith ("  P"))
                marks.bassHandles.add (beforeColon (trimmed));
            else
                inBass = false;
        }
        if (line == "bass:")
            inBass = true;

        // Both loop lines are recognised by their start after trimming, wherever they stand in the
        // prompt. If one kind occurs twice, the later line replaces the count and the instrument
        // together, so the two values belong to the same line.
        if (trimmed.startsWith ("POLY LOOP"))
        {
            marks.polyCount = countAfterHead (trimmed);
            marks.polyInstrument = AiDryRun::loopInstrument (trimmed);
        }
        if (trimmed.startsWith ("MONO LOOP"))
        {
            marks.monoCount = countAfterHead (trimmed);
            marks.monoInstrument = AiDryRun::loopInstrument (trimmed);
        }
        // Unlike the loop lines, the first hit is kept here; the isEmpty() test stops later risers
        // from replacing it.
        if (marks.riser.isEmpty() && trimmed.startsWith ("F") && trimmed.contains (": rise"))
        {
            const auto handle = beforeColon (trimmed);
            // "F12: riser" passes because "12" is all digits, while "Folder: rise" does not. The
            // length test is needed because containsOnly() is true for an empty string, so a bare
            // "F" would otherwise count as a handle.
            if (handle.length() > 1 && handle.substring (1).containsOnly ("0123456789"))
                marks.riser = handle;
        }
    }
    return marks;
}

/** The second of the handles when there are two or more, else the only one. */
juce::String secondOrOnly (const juce::StringArray& handles)
{
    return handles.size() >= 2 ? handles[1] : handles.size() == 1 ? handles[0] : juce::String();
}

// The lead element of the track, the slot number reported with it, and the sentence written to the
// reply as "_fake_reasoning".
struct Anchoring
{
    juce::String anchor;
    int slot = 4;
    juce::String reasoning;
};

// The first match wins, in this order: the developer's own anchor, "acid" in the brief, "house"
// together with at least one MONO loop, a POLY loop whose instrument is known, and last written
// chords. A brief with both "acid" and "house" therefore gets the bass line even when MONO loops
// exist.
Anchoring chooseAnchor (const AiDryRun::FakeState& fake, const PromptMarks& marks)
{
    Anchoring a;
    const auto brief = fake.brief.toLowerCase();
    if (fake.anchor.isNotEmpty())
    {
        a.anchor = fake.anchor.toUpperCase();
        // Default slot for a forced anchor: 3 for the bass, 5 for the mono loop or main melody, 4
        // for everything else, "NONE" included. It runs before the suffix is cut off, and the
        // suffix may then override it.
        a.slot = a.anchor.contains ("BASS") ? 3 : (a.anchor.contains ("MONO") || a.anchor.contains ("MAIN")) ? 5 : 4;
        if (const int at = a.anchor.lastIndexOfChar ('@'); at >= 0)
        {
            // "bass melody@9" has become "BASS MELODY@9" here, starts with slot 3, and ends as
            // anchor "BASS MELODY" with slot 7, because the number is held to the eight slots 0 to
            // 7. An "@" with no number after it gives slot 0.
            a.slot = juce::jlimit (0, 7, a.anchor.substring (at + 1).getIntValue());
            // The suffix has to go, since the later code compares the anchor with whole names such
            // as "POLY LOOP".
            a.anchor = a.anchor.substring (0, at).trim();
        }
        a.reasoning = "KOBU_AI_ANCHOR names it";
    }
    else if (brief.contains ("acid"))
        a = { "BASS MELODY", 3, "acid is led by a written bass line on the synth" };
    else if (marks.monoCount > 0 && brief.contains ("house"))
        a = { "MONO LOOP", 5,
              "house rides a vocal or lead loop, and HEARD LOOPS holds " + juce::String (marks.monoCount)
                  + " MONO loops (" + marks.monoInstrument + " first)" };
    else if (marks.polyCount > 0 && marks.polyInstrument.isNotEmpty())
        a = { "POLY LOOP", 4,
              "HEARD LOOPS holds " + juce::String (marks.polyCount) + " POLY loops, the most of them "
                  + marks.polyInstrument + ": a loop that already plays the chords leads" };
    else
        a = { "CHORD PROGRESSION", 4, "HEARD LOOPS holds no loop that fits, so the chords are written" };
    return a;
}

/** The master's loop handle: among THE CALCULATOR's loops of the anchor's voicing. */
juce::String masterPick (const juce::String& anchor, const PromptMarks& marks, const juce::String& user)
{
    // Only the two loop anchors have a handle to pick. For the others the empty result makes the
    // caller leave "pick" out.
    const bool poly = anchor == "POLY LOOP";
    if (! poly && anchor != "MONO LOOP")
        return {};
    const auto voicing = poly ? juce::String ("POLY") : juce::String ("MONO");
    // loopInstrument() turned the slash into an underscore for the reply; the loop lines are
    // searched with the slash, so "keys_piano" becomes "keys/piano" again.
    const auto instrument = (poly ? marks.polyInstrument : marks.monoInstrument).replaceCharacter ('_', '/');
    // With the colon in front and the blank behind, instrument and voicing must match as whole
    // words. For "keys/piano" the line "L7: keys/piano POLY 120" matches and adds "L7".
    const auto needle = ": " + instrument + " " + voicing + " ";
    juce::StringArray handles;
    for (const auto& line : promptLines (user))
    {
        const auto trimmed = line.trim();
        if (trimmed.startsWith ("L") && trimmed.contains (needle))
            handles.add (beforeColon (trimmed));
    }
    return secondOrOnly (handles);
}

/** The first three pieces of the brief split at blanks, quotes grouping. */
juce::String briefWordsOf (const juce::String& brief)
{
    // The brief dark "night drive" house at 120 gives dark "night drive" house, as the quoted pair
    // counts as one piece. A shorter brief is returned with all its pieces, an empty one as empty
    // text.
    juce::StringArray pieces;
    pieces.addTokens (brief, " ", "\"");
    // Doubled blanks produce empty pieces, which would otherwise use up places among the three.
    pieces.removeEmptyStrings();
    while (pieces.size() > 3)
        pieces.remove (3);
    return pieces.joinIntoString (" ");
}

// Builds a finished JSON array: "tight" and "vintage" become ["tight", "vintage"]. The result must
// go into the reply without being quoted again.
juce::String wordList (std::initializer_list<const char*> words)
{
    juce::StringArray quoted;
    for (const auto* w : words)
        quoted.add (q (w));
    return "[" + quoted.joinIntoString (", ") + "]";
}

/** One slot object: the fields in their fixed order, absent ones left out. */
struct SlotLine
{
    int slot = 0;
    // The slots are filled by position, so this order is part of every initialiser below; moving a
    // member would silently shift values into other fields. It is not the order of the output,
    // where the kit follows the preset. Kit and folder stand last with defaults because only the
    // drum kit sets them.
    juce::String role, engine, preset, instrument, style, pick, intent, kit = {}, folder = {};

    juce::String text() const
    {
        juce::String t = "{\"slot\": " + juce::String (slot);
        // Every field brings its own leading comma, which works because the slot number is always
        // written first. An empty value drops the key altogether, so a missing pick needs no
        // special case at the callers.
        const auto field = [&t] (const char* key, const juce::String& value, bool quote) {
            if (value.isNotEmpty())
                t << ", \"" << key << "\": " << (quote ? q (value) : value);
        };
        field ("role", role, true);
        field ("engine", engine, true);
        field ("preset", preset, true);
        // Kit and style arrive as ready JSON, an object and an array, so they are written raw;
        // quoting them would turn them into plain strings.
        field ("kit", kit, false);
        field ("instrument", instrument, true);
        field ("style", style, false);
        field ("pick", pick, true);
        field ("intent", intent, true);
        field ("folder", folder, true);
        return t + "}";
    }
};

const char* const kKitName = "NIGHT DISCO";
} // namespace

juce::StringArray AiDryRun::promptFolders (const juce::String& user)
{
    // The heading must match exactly, and the list ends at the first line not indented by two
    // blanks. Without the heading the list stays empty.
    juce::StringArray folders;
    bool inList = false;
    for (const auto& line : promptLines (user))
    {
        if (inList)
        {
            if (! line.startsWith ("  "))
                break;
            // The last colon is the separator, so a name may hold colons itself: "  Disco: Live:
            // 12" gives "Disco: Live". The name starts at index 2, so a colon at or before that
            // index means there is no name and the line is skipped.
            const int colon = line.lastIndexOfChar (':');
            if (colon > 2)
                folders.add (line.substring (2, colon));
        }
        else if (line == "YOUR FOLDERS:")
            inList = true;
    }
    return folders;
}

juce::String AiDryRun::loopInstrument (const juce::String& line)
{
    const int at = line.indexOf ("by instrument: ");
    if (at < 0)
        return {};
    // 15 is the length of "by instrument: ". From "by instrument: keys/piano 5" this takes
    // "keys/piano" and returns "keys_piano", the spelling the slots of the reply use.
    return line.substring (at + 15).upToFirstOccurrenceOf (" ", false, false).replaceCharacters ("/-", "__");
}

// Ranks the folders against the brief and the genres and returns the one at place k, counted from
// 0. With genre "House" and brief "dark disco house", "Disco-House" scores 4 (2 for the genre, 1
// each for "disco" and "house") and "Dark Techno" scores 1. So k = 0 gives the first, k = 1 the
// second, and k = 2 an empty string.
juce::String AiDryRun::pickFolder (const juce::String& brief, const juce::StringArray& genreWords,
                                   const juce::StringArray& folders, int k)
{
    juce::StringArray pieces;
    pieces.addTokens (brief.toLowerCase(), " ,.;:-_/\"'", "");
    pieces.removeEmptyStrings();
    struct Scored
    {
        int score;
        juce::String name;
    };
    std::vector<Scored> scored;
    for (const auto& folder : folders)
    {
        // Hyphens become blanks on both sides, so a genre written "deep-house" also finds a folder
        // named "Deep House".
        const auto name = folder.toLowerCase().replaceCharacter ('-', ' ');
        int score = 0;
        for (const auto& genre : genreWords)
            if (name.contains (genre.toLowerCase().replaceCharacter ('-', ' ')))
                score += 2;
        // Short words and the three fillers would hit inside unrelated names, since contains()
        // also matches parts of words. A word that stands twice in the brief scores twice.
        for (const auto& piece : pieces)
            if (piece.length() >= 4 && piece != "with" && piece != "that" && piece != "this" && name.contains (piece))
                score += 1;
        if (score >= 1)
            scored.push_back ({ score, folder });
    }
    // The stable sort keeps folders of equal score in prompt order, so the same prompt gives the
    // same choice on each run.
    std::stable_sort (scored.begin(), scored.end(), [] (const Scored& a, const Scored& b) { return a.score > b.score; });
    return k >= 0 && k < (int) scored.size() ? scored[(size_t) k].name : juce::String();
}

// Reads the prompt once, settles genre sheet, folders and anchor, then writes the JSON text piece
// by piece. Each piece must bring its own commas and line ends, so a branch that adds or drops a
// key has to leave the text around it valid.
juce::String AiDryRun::fakeLeaderReply (const FakeState& fake, const juce::String& user)
{
    const auto marks = readPrompt (user);
    const auto& request = fake.request;

    // The genre sheet: house, unless a sheet's app genre is the request's genre.
    std::string sheetName = "house";
    // The sheet's genre is brought to canonical form but the request's is compared as it stands,
    // so it has to be canonical already. The loop does not stop at a match: if two sheets share a
    // genre, the last one is used.
    if (request.genre)
        for (const auto& name : library::genreSheetNames())
            if (library::canonicalGenre (library::parseGenreSheet (library::genreSheetText (name)).appGenre)
                == *request.genre)
                sheetName = name;
    const auto block = library::parseGenreSheet (library::genreSheetText (sheetName));

    juce::StringArray genreWords;
    if (request.genre)
        genreWords.add (utf8 (*request.genre));
    if (request.genre2)
        genreWords.add (utf8 (*request.genre2));
    const auto bestFolder = pickFolder (fake.brief, genreWords, marks.folders, 0);
    const auto secondFolder = pickFolder (fake.brief, genreWords, marks.folders, 1);

    const auto anchoring = chooseAnchor (fake, marks);
    const auto& anchor = anchoring.anchor;
    const auto pick = masterPick (anchor, marks, user);
    // Only the developer switch can produce "NONE"; the automatic choices of chooseAnchor() always
    // name a lead.
    const bool none = anchor == "NONE";
    // The chord loop counts only when there is no master, and only if the prompt named a POLY
    // instrument, as slot 4 takes its instrument from there.
    const bool chordLoop = none && fake.chordLoop && marks.polyInstrument.isNotEmpty();
    const bool slot4Loop = anchor == "POLY LOOP" || chordLoop;
    const auto& band = fake.band;
    const bool bandBrief = band == "brief";
    const auto bassPick = secondOrOnly (marks.bassHandles);
    const auto words = briefWordsOf (fake.brief);
    const bool song = library::anySectionLit (fake.songRequest.lit);

    juce::String r;
    r << "{\"genre_sheet\": " << q (utf8 (sheetName)) << ",\n";
    r << " \"tempo\": " << block.tempo << ", \"root\": " << q (utf8 (request.root.value_or (""))) << ", \"scale\": "
      << q ("minor") << ",\n";
    r << " \"genre\": " << q (utf8 (block.appGenre)) << ", \"genre2\": null,\n";
    // The bare null must stay outside q(), which would make it the string "null".
    r << " \"folder\": " << (bestFolder.isEmpty() ? juce::String ("null") : q (bestFolder)) << ",\n";

    // Four chords of 4 beats, 16 beats in all. The text ends with its own comma and line break, so
    // in both branches another key has to follow it.
    const juce::String chords = " \"progression\": [{\"chord\": \"0:m7\", \"beats\": 4}, {\"chord\": \"5:m7\", \"beats\": 4}, "
                                "{\"chord\": \"10:M7\", \"beats\": 4}, {\"chord\": \"3:M7\", \"beats\": 4}],\n";
    if (fake.progression == "brief")
        r << chords << " \"progression_from_brief\": " << q (words) << ",\n";
    else if (fake.progression == "invent")
        r << " \"progression_id\": \"my-own-groove\",\n" << chords;
    else
    {
        // The branch that refers to the prompt: it sends a listed id and no chords, or null when
        // the prompt listed no progression.
        const auto id = secondOrOnly (marks.progressions);
        r << " \"progression_id\": " << (id.isEmpty() ? juce::String ("null") : q (id)) << ", \"richness\": 1,\n";
    }

    r << " \"swing\": " << block.swing << ", \"energy\": 3,\n";
    r << " \"_fake_reasoning\": " << q (anchoring.reasoning) << ",\n";
    // Without a lead all three keys are written as null, and the "options" further down are left
    // out as well.
    if (none)
        r << " \"master\": null, \"hero\": null, \"hero2\": null,\n";
    else
    {
        r << " \"master\": {\"anchor\": " << q (anchor) << ", \"slot\": " << anchoring.slot;
        if (pick.isNotEmpty())
            r << ", \"pick\": " << q (pick);
        r << "}, \"hero2\": null,\n";
    }
    if (bandBrief)
        r << " \"band\": {\"brief_asks\": " << q (words) << "},\n";
    else
        r << " \"band\": \"default\",\n";
    if (! none)
        r << " \"options\": [{\"anchor\": \"POLY LOOP\", \"slot\": 4, \"why\": \"a chord loop that already plays the changes\"}, "
             "{\"anchor\": \"BASS MELODY\", \"slot\": 3, \"why\": \"the bass line carries it\"}, "
             "{\"anchor\": \"MAIN MELODY\", \"slot\": 5, \"why\": \"the hook on the lead\"}, "
             "{\"anchor\": \"MONO LOOP\", \"slot\": 5, \"why\": \"a vocal or lead loop rides it\"}, "
             "{\"anchor\": \"CHORD PROGRESSION\", \"slot\": 4, \"why\": \"written keys chords\"}],\n";

    // Each element holds finished JSON: an object, or the word null for a slot the band leaves
    // empty.
    std::array<juce::String, 8> slots;
    {
        SlotLine s { 0, "DRUM KIT", "kit", {}, {}, {}, {}, {} };
        // Eight entries, one for each pad, with null for the seventh. The kit is set by name after
        // the initialiser, as is the folder, which vanishes from the output when fewer than two
        // folders scored.
        s.kit = "{\"name\": " + q (kKitName) + ", \"pads\": [" + wordList ({ "punchy", "dark" }) + ", " + wordList ({ "tight" })
                + ", " + wordList ({ "dry" }) + ", " + wordList ({ "tight", "vintage" }) + ", " + wordList ({ "vintage" })
                + ", " + wordList ({ "latin" }) + ", null, " + wordList ({ "vintage" }) + "]}";
        s.intent = "the whole kit: four on the floor, the disco hats, a clap on the backbeat";
        s.folder = secondFolder;
        slots[0] = s.text();
    }
    if (bandBrief)
        slots[1] = "null";
    else if (band == "check")
        slots[1] = SlotLine { 1, "ARP", "synth", "DISCO STRINGS", "chords", wordList ({ "dry" }), {},
                              "offbeat stabs on the changes" }
                       .text();
    else
        slots[1] = SlotLine { 1, "ARP", "synth", "TRANCE PLUCK", "keys_piano", {}, {},
                              "the second melody, an octave over the hook, sixteenths through the chord" }
                       .text();
    slots[2] = bandBrief ? juce::String ("null")
                         : SlotLine { 2, "TOP LOOP", "slice", {}, "top_loops", wordList ({ "vintage" }), {},
                                      "a live top loop over the kit" }
                               .text();
    // With the bass as master the slot is a synth and carries no handle; otherwise it is a sample
    // that takes the second bass handle of the prompt, or the only one.
    slots[3] = anchor == "BASS MELODY"
                   ? SlotLine { 3, "BASS", "synth", "ACID 303", "bass", {}, {},
                                "the master: the acid line the track is built on" }
                         .text()
                   : SlotLine { 3, "BASS", "sample", {}, "bass", wordList ({ "dark", "deep", "analog" }), bassPick,
                                "octave bass, roots under every kick" }
                         .text();
    // A POLY master and a chord loop under a band without a lead share this slot and instrument;
    // only the intent differs. The master's handle is not repeated here, it stands in the "master"
    // object.
    slots[4] = slot4Loop ? SlotLine { 4, "CHORDS", "sample", {}, marks.polyInstrument, {}, {},
                                      chordLoop ? "a chord loop under the band" : "the master: the loop that plays the chords" }
                               .text()
                         : SlotLine { 4, "CHORDS", "sample", {}, "keys_piano", wordList ({ "rhodes", "warm" }), {},
                                      "held sevenths, one voicing per change, under the bass" }
                               .text();
    slots[5] = anchor == "MONO LOOP" ? SlotLine { 5, "MAIN MELODY", "sample", {}, marks.monoInstrument, {}, {},
                                                  "the master: the line the band sits under" }
                                           .text()
                                     : SlotLine { 5, "MAIN MELODY", "synth", "square lead", "leads", {}, {},
                                                  "one hook, two bars, answers the bass" }
                                           .text();
    slots[6] = bandBrief ? SlotLine { 6, "FX", "sample", {}, "fx", {}, {}, "a riser into the chorus, on the seam" }.text()
                         : SlotLine { 6, "AMBIENT", "synth", "PAD", "ambient", {}, {},
                                      "a pad on the changing root, high and thin" }
                               .text();
    // The FX role is given out at most once: a band from the brief already has it in slot 6, so
    // slot 7 stays percussion then, even with a song. If the prompt had no riser, the empty handle
    // leaves "pick" out.
    slots[7] = song && ! bandBrief
                   ? SlotLine { 7, "FX", "sample", {}, "fx", {}, marks.riser, "a riser into every drop" }.text()
                   : SlotLine { 7, "PERC", "sample", {}, "percussion", wordList ({ "latin" }), {},
                                "a conga answering the hats, sparse" }
                         .text();

    r << " \"slots\": [\n";
    // The last slot gets no comma, which JSON would reject.
    for (size_t s = 0; s < slots.size(); ++s)
        r << "  " << slots[s] << (s + 1 < slots.size() ? ",\n" : "\n");
    // No line break or comma here, because the song part, if there is one, starts with its own.
    r << " ]";
    if (song)
        r << ",\n \"song\": " << fakeSongPlan (fake, utf8 (sheetName)) << "\n";
    return r + "}";
}

juce::String AiDryRun::fakeSongPlan (const FakeState& fake, const juce::String& sheetName)
{
    // Takes the form from the same sheet the caller chose, so section names, bar counts and order
    // fit the genre reported in the reply.
    const auto form = library::sheetForm (library::genreSheetText (sheetName.toStdString()));
    // One row for each section type, in the order of the type numbers, holding the slots that play
    // in it. The slot numbers also index the instrument words below, so they must stay within 0 to
    // 7.
    static const std::array<std::vector<int>, library::kSectionTypeCount> plays { {
        { 0, 2, 6 },
        { 0, 1, 2, 3, 4, 6, 7 },
        { 0, 1, 2, 3, 4, 5, 6, 7 },
        { 0, 1, 2, 3, 4, 5, 6, 7 },
        { 0, 1, 2, 3, 4, 6, 7 },
        { 2, 4, 6, 7 },
    } };
    static const char* const instrumentWords[] = { "kick", "claps", "hihat", "bass", "keys_piano", "leads", "ambient",
                                                   "percussion" };
    constexpr int kChorus = 3, kBridge = 5;

    juce::StringArray sections;
    for (int t = 0; t < library::kSectionTypeCount; ++t)
    {
        // Sections that are not lit are left out entirely; the order at the end applies the same
        // test, so it never names a section missing from the list.
        if (! fake.songRequest.lit[(size_t) t])
            continue;
        const auto typeName = utf8 (std::string (library::sectionTypeName (t)));
        juce::StringArray slots, intents;
        for (const int slot : plays[(size_t) t])
        {
            slots.add (juce::String (slot));
            intents.add ("{\"slot\": " + juce::String (slot) + ", \"intent\": "
                         + q ("the " + juce::String (instrumentWords[slot]) + " in the " + typeName + ": "
                              + (t == kChorus ? "as written" : "thinner than the anchor"))
                         + "}");
        }
        bool fill = false;
        // A section ends with a fill if at least one of the form's transitions leaves it with kind
        // 0.
        for (const auto& seam : form.transitions)
            fill = fill || (seam.from == t && seam.kind == 0);
        juce::String section = "   {\"type\": " + q (typeName) + ", \"name\": " + q (utf8 (form.nameFor (t)))
                               + ", \"bars\": " + juce::String (form.barsFor (t)) + ", \"plays\": ["
                               + slots.joinIntoString (", ") + "], \"intents\": [" + intents.joinIntoString (", ") + "]";
        // Only this type brings chords of its own: two of 8 beats, 16 in all, as long as the four
        // chords of the main progression.
        if (t == kBridge)
            section << ", \"progression\": [{\"chord\": \"8:M7\", \"beats\": 8}, {\"chord\": \"5:m7\", \"beats\": 8}]";
        section << ", \"fill\": " << (fill ? "true" : "false") << "}";
        sections.add (section);
    }
    juce::StringArray order;
    // The range is checked first because the type is then used as an index. Repeats are kept: an
    // order of 0, 1, 3, 1, 3 with only 0 and 3 lit becomes 0, 3, 3, while each type stands just
    // once under "sections".
    for (const auto type : form.order)
        if (type >= 0 && type < library::kSectionTypeCount && fake.songRequest.lit[(size_t) type])
            order.add (q (utf8 (std::string (library::sectionTypeName (type)))));
    return "{\"anchor\": \"chorus\",\n  \"sections\": [\n" + sections.joinIntoString (",\n") + "],\n  \"order\": ["
           + order.joinIntoString (", ") + "],\n  \"fill_band\": [0, 1]}";
}
} // namespace kobu::ui
