// The executive producer's system prompt as shipped: the notes above its rule,
// the lead words that open its paragraphs, the lists it writes out, its
// placeholders, the keys of its reply object and the closing lines. The lists
// are held against the code that reads the reply.

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Anchors.h"
#include "kobu/library/Sheets.h"

#include "DocumentText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace kobu::library;
using kobu::test::flat;
using kobu::test::linesOf;
using kobu::test::matches;

namespace
{
// Builds a fresh string on each call, so the tests share no text and each can cut it up freely.
std::string document () { return std::string (embeddedDoc ("prompts/producer.md")); }

/** Paragraphs separated by blank lines, each with its line breaks kept. */
std::vector<std::string> paragraphsOf (const std::string& text)
{
    // Lines gather in current until a blank line closes the paragraph: the lines "a", "b", "", "c"
    // give the two paragraphs "a\nb" and "c".
    std::vector<std::string> out;
    std::string current;
    for (const auto& line : linesOf (text))
    {
        // A line holding only spaces, tabs or a carriage return counts as blank too.
        if (line.find_first_not_of (" \t\r") == std::string::npos)
        {
            // Without this check, leading blank lines or several in a row would add empty
            // paragraphs and shift the indexes the layout test relies on.
            if (! current.empty ())
                out.push_back (current);
            current.clear ();
            continue;
        }
        current += current.empty () ? line : "\n" + line;
    }
    // The last paragraph may have no blank line after it, so it is added here.
    if (! current.empty ())
        out.push_back (current);
    return out;
}

// The order is part of the check: entry i must open paragraph i + 1 of the body, because paragraph
// 0 is the role. A paragraph added to the prompt needs its entry here at the same position.
const std::vector<std::string> kLeadWords = {
    "READ THE BRIEF LIKE A PRODUCER.",
    "THE GENRE SHEET IS THE STYLE GUIDE.",
    "THE MASTER LEADS — CHOOSE ITS ANCHOR.",
    "THINK, DO NOT LOOK IT UP.",
    "OPTIONS — THE SAME TRACK LED BY SOMETHING ELSE.",
    "BESIDE THE MASTER, EVERY OTHER PITCHED STRIP PLAYS NOTES.",
    "THE SESSION SHEET YOU WRITE:",
    "ASSIGN EVERY STRIP OR LEAVE IT EMPTY.",
    "THE BAND IS SIX BY DEFAULT — THE BRIEF WINS.",
    "EVERY STRIP HAS AN ENGINE — CHOOSE ONE PER STRIP",
    "WHEN TO USE WHICH — the musician's own reasons.",
    "THE STYLE WORDS ARE PER STRIP AND RANKED.",
    "THE THREE MELODIC BUCKETS ARE TOLD APART BY VOICING.",
    "YOUR FOLDERS ARE THE MUSICIAN'S PACKS.",
    "THE CALCULATOR THINKS FIRST — CHOOSE AMONG ITS PICKS.",
    "THE STRIPS AS THEY ARE.",
    "WHAT MAKES A BUILD WRONG:",
    "WHEN THE BRIEF ENDS WITH A SONG BLOCK, ARRANGE THE BAND INTO A SONG.",
    "**THE FILL BAND — who plays the fills.**",
    "Reply with ONLY this JSON object:",
};

// Matched as whole lines, consecutive and in this order. They are exempt from the line length
// limit, and the first one also marks where the reply object ends.
const std::vector<std::string> kClosedLists = {
    "THE INSTRUMENTS: [{instruments}]",
    "{own_instruments}",
    "THE GENRES: [{genres}]",
    "THE STYLE WORDS: [{styles}]",
    "{own_words}",
    "THE SCALES: [{scales}]",
};

// Must equal the last two lines of the body exactly, line break included; rewrapping the sentence
// in the prompt means rewrapping it here.
const std::vector<std::string> kClosing = {
    "Write NO notes anywhere — your writers write the notes. Every instrument, genre, style and",
    "scale word must come from the lists above. Output only the JSON object.",
};

// Compared as a complete set with the placeholders found in the body, so adding or dropping one in
// the prompt needs a change here. The notes must mention each of them in braces as well.
const std::set<std::string> kPlaceholders = { "instruments", "own_instruments", "genres", "styles", "own_words",
    "scales", "max_slot_style", "max_kit_name", "band_roles" };
} // namespace

TEST (ProducerPrompt, NotesRuleAndBodyLayout)
{
    const auto doc = document ();
    // Both limits are inclusive, count bytes, and cover the notes and the body together.
    EXPECT_GE (doc.size (), 25000u);
    EXPECT_LE (doc.size (), 35000u);
    const auto lines = linesOf (doc);
    ASSERT_FALSE (lines.empty ());
    // Searching backwards from position 0 can only match at position 0, so this form of rfind is a
    // "starts with" test; it is used the same way throughout these tests.
    EXPECT_EQ (lines[0].rfind ("# ", 0), 0u);

    ASSERT_NE (std::find (lines.begin (), lines.end (), "---"), lines.end ());
    const auto notes = kobu::test::notesOf (doc);
    EXPECT_GE (paragraphsOf (notes).size (), 3u) << "several paragraphs of notes";
    for (const auto& key : kPlaceholders)
        EXPECT_NE (notes.find ("{" + key + "}"), std::string::npos) << "the notes say what fills " << key;

    const auto body = promptBody (doc);
    const auto bodyLines = linesOf (body);
    for (const auto& line : bodyLines)
    {
        // A closed list is exempt only if the whole line matches; the sheet list is recognised by
        // its first name alone, since its full content is checked in another test.
        const bool exempt = std::find (kClosedLists.begin (), kClosedLists.end (), line) != kClosedLists.end ()
                            || line.rfind ("[house, ", 0) == 0;
        if (! exempt)
        {
            // The size is in bytes, so a long dash in UTF-8 uses up three of the 100.
            EXPECT_LE (line.size (), 100u) << line;
        }
    }

    // The closed lists, one per line, then the two closing lines end the body.
    ASSERT_GE (bodyLines.size (), kClosedLists.size () + kClosing.size () + 1);
    // The size check above guarantees at least 6 + 2 + 1 = 9 lines, so stepping back two from the
    // end further down stays inside the vector.
    const auto at = std::search (bodyLines.begin (), bodyLines.end (), kClosedLists.begin (), kClosedLists.end ());
    ASSERT_NE (at, bodyLines.end ()) << "the closed lists stand on consecutive lines";
    // The comparison reads as many lines as kClosing holds, so the 2 here and in the next check
    // must change together with that list.
    EXPECT_TRUE (std::equal (kClosing.begin (), kClosing.end (), bodyLines.end () - 2));
    // Being strictly greater leaves room for at least one line between the lists and the closing,
    // which must form a paragraph of their own.
    EXPECT_GT (bodyLines.end () - 2, at + (long)kClosedLists.size ());
}

TEST (ProducerPrompt, LeadWordsOpenTheParagraphsInOrder)
{
    const auto paragraphs = paragraphsOf (promptBody (document ()));
    // Twenty lead words plus the role, the closed lists and the closing make 23 paragraphs. Too
    // few stops the test here, because the indexes below would run past the end.
    ASSERT_GE (paragraphs.size (), kLeadWords.size () + 3);
    for (const auto& lead : kLeadWords)
        EXPECT_NE (paragraphs[0].rfind (lead, 0), 0u) << "the role paragraph has no lead words";
    const auto role = flat (paragraphs[0]);
    for (const auto* words : { "executive producer", "eight strips", "one, two, four or eight bars", "no notes",
             "one-line intent" })
        EXPECT_NE (role.find (words), std::string::npos) << words;
    // The message counts paragraphs from one: the first lead word belongs to index 1 and is
    // reported as paragraph 2.
    for (size_t i = 0; i < kLeadWords.size (); ++i)
        EXPECT_EQ (paragraphs[i + 1].rfind (kLeadWords[i], 0), 0u)
            << "paragraph " << i + 2 << " opens with " << paragraphs[i + 1].substr (0, 60);
    // After the reply object: the closed lists, then the closing paragraph.
    EXPECT_EQ (paragraphs[kLeadWords.size () + 1].rfind (kClosedLists[0], 0), 0u);
    EXPECT_EQ (paragraphs[kLeadWords.size () + 2].rfind (kClosing[0], 0), 0u);
    // The exact total comes last and does not abort, so an extra paragraph is first reported at
    // the place where the order breaks.
    EXPECT_EQ (paragraphs.size (), kLeadWords.size () + 3);
}

TEST (ProducerPrompt, WrittenOutListsMatchWhatTheAppReads)
{
    const auto body = promptBody (document ());
    const auto text = flat (body);

    // The sheet list names exactly the compiled-in sheets.
    const auto lines = linesOf (body);
    // The line is found by its opening, so "house" has to stay the first name and the list has to
    // stay on a single line.
    const auto listLine
        = std::find_if (lines.begin (), lines.end (), [] (auto& l) { return l.rfind ("[house, ", 0) == 0; });
    ASSERT_NE (listLine, lines.end ());
    // The closing bracket is asserted because the next step cuts off the first and last characters
    // unseen: "[house, x]" becomes "house, x".
    ASSERT_EQ (listLine->back (), ']');
    std::set<std::string> listed;
    std::stringstream names (listLine->substr (1, listLine->size () - 2));
    // Splitting at commas leaves the space in front of each later name, so " x" is trimmed to "x"
    // before it is stored.
    for (std::string name; std::getline (names, name, ',');)
        listed.insert (name.substr (name.find_first_not_of (' ')));
    const auto sheets = genreSheetNames ();
    // Sets are compared, so the prompt may list the sheets in another order, but a missing or an
    // extra name fails.
    EXPECT_EQ (listed, std::set<std::string> (sheets.begin (), sheets.end ()));
    // Adding or removing a sheet also means changing this number.
    EXPECT_EQ (listed.size (), 15u);

    const std::vector<std::pair<const char*, Anchor>> anchors = { { "POLY LOOP", Anchor::PolyLoop },
        { "MONO LOOP", Anchor::MonoLoop }, { "BASS MELODY", Anchor::BassMelody },
        { "MAIN MELODY", Anchor::MainMelody }, { "CHORD PROGRESSION", Anchor::ChordProgression } };
    for (const auto& [word, anchor] : anchors)
    {
        // The quotation marks are part of the search, so a mention of the word in plain prose does
        // not satisfy it.
        EXPECT_NE (text.find (std::string ("\"") + word + "\""), std::string::npos) << word;
        EXPECT_EQ (anchorFromWord (word), anchor) << word;
    }

    // The prompt must hold this exact sequence. The comma appended in the search closes it, so a
    // quality added at the end of the prompt's list alone fails as well.
    const std::string qualities = "M m 5 7 M7 m7 m9 9 M9 add9 madd9 sus2 sus4 dim m6 6 m7b5";
    EXPECT_NE (text.find ("The qualities the app knows are " + qualities + ","), std::string::npos);
    std::stringstream words (qualities);
    // A quality counts as known to the chord code when it yields intervals.
    for (std::string quality; words >> quality;)
        EXPECT_FALSE (kobu::harmony::qualityIntervals (quality).empty ()) << quality;

    std::string pads;
    for (const auto& pad : kKitPads)
    {
        std::string name = pad.name;
        // The character goes through unsigned char because toupper is undefined for negative
        // values.
        std::transform (name.begin (), name.end (), name.begin (), [] (unsigned char c) { return std::toupper (c); });
        pads += (pads.empty () ? "" : ", ") + name;
    }
    // The pad table is held against this literal first and the prompt against the table next, so
    // reordering the pads fails even when the prompt was changed to match.
    EXPECT_EQ (pads, "KICK, SNARE, CLAP, CLOSED HAT, OPEN HAT, PERC, TOM, CYMBAL");
    EXPECT_NE (text.find ("in the order " + pads), std::string::npos);

    for (const auto* fixed : { "Every strip's role is one of: [{band_roles}].", "60/40", "up to nine",
             "50 to 66", "1 to 5", "one to three strips, five at the most",
             "intro 1 to 2, verse 2 to 3, build-up rising 3 to 5, chorus 4 to 5, post-chorus 3 to 4, bridge 2",
             "\"master\": null", "\"band\": \"default\"", "Never plan \"slice\"" })
        EXPECT_NE (text.find (fixed), std::string::npos) << fixed;
}

TEST (ProducerPrompt, PlaceholdersAndReplyKeys)
{
    const auto body = promptBody (document ());
    // Only letters and underscores between braces count, so the braces of the JSON object, which
    // enclose quotes and line breaks, are not taken for placeholders.
    EXPECT_EQ (matches (body, std::regex (R"(\{([A-Za-z_]+)\})")), kPlaceholders);

    const auto from = body.find ("Reply with ONLY this JSON object:");
    const auto to = body.find (kClosedLists[0]);
    ASSERT_NE (from, std::string::npos);
    ASSERT_LT (from, to);
    // The cut keeps quoted words elsewhere in the prompt from being counted as reply keys.
    const auto reply = body.substr (from, to - from);
    const std::set<std::string> keys = { "genre_sheet", "tempo", "root", "scale", "genre", "genre2", "folder",
        "progression_id", "richness", "progression", "chord", "beats", "progression_from_brief", "swing", "energy",
        "master", "anchor", "slot", "pick", "hero2", "options", "why", "band", "brief_asks", "slots", "role",
        "engine", "instrument", "preset", "kit", "name", "pads", "style", "intent", "song", "sections", "type",
        "bars", "plays", "intents", "fill", "fill_band", "order" };
    // A key is a quoted word followed by a colon, so a value such as "default" is left out, and a
    // key used at several levels counts once. The pattern itself contains a parenthesis followed
    // by a quote, which is why the raw string needs the "re" delimiter.
    EXPECT_EQ (matches (reply, std::regex (R"re("([A-Za-z0-9_]+)"\s*:)re")), keys);
    // The object is laid out over indented lines.
    EXPECT_GT (std::count (reply.begin (), reply.end (), '\n'), 20);
    EXPECT_NE (reply.find ("\n  \"genre_sheet\""), std::string::npos);
}

namespace
{
/** A sheet's tempo range as the opening of its DNA states it ("120 to 128 BPM"). */
std::pair<int, int> dnaRange (const std::string& sheet)
{
    // The search starts at the DNA heading, so a tempo range earlier in the sheet is ignored. The
    // text is kept in a named variable because the match refers into it.
    const auto dna = flat (sheet.substr (sheet.find ("## DNA")));
    std::smatch m;
    // Without a match the range is 0 to 0, which holds no positive tempo, so the range checks in
    // the tests fail instead of passing unnoticed.
    if (! std::regex_search (dna, m, std::regex (R"((\d+) to (\d+) BPM)")))
        return { 0, 0 };
    return { std::stoi (m[1].str ()), std::stoi (m[2].str ()) };
}
} // namespace

TEST (ProducerPrompt, EverySheetsTempoRangeCentreAndSwingAsTheSheetStatesThem)
{
    std::map<std::string, std::string> told;
    // The whole line must have this shape; a line with any extra word is not collected and shows
    // up below as a missing sheet.
    const std::regex line (R"(^([a-z-]+): \d+ to \d+ BPM, centre \d+, swing \d+$)");
    for (const auto& l : linesOf (promptBody (document ())))
    {
        std::smatch m;
        if (std::regex_match (l, m, line))
        {
            // Insertion fails when the sheet already has a line, which catches a sheet listed
            // twice.
            EXPECT_TRUE (told.emplace (m[1].str (), l).second) << l;
        }
    }
    const auto sheets = genreSheetNames ();
    // Equal counts together with the lookup of each sheet below rule out both missing and surplus
    // lines.
    EXPECT_EQ (told.size (), sheets.size ());
    for (const auto& name : sheets)
    {
        const std::string sheet (genreSheetText (name));
        const auto header = parseGenreSheet (sheet);
        const auto [low, high] = dnaRange (sheet);
        // The centre comes from the sheet's header and the range from its DNA text, so this holds
        // two parts of the same sheet against each other.
        EXPECT_TRUE (low <= header.tempo && header.tempo <= high) << name << ": the centre lies in the range";
        // A sheet with no line yields an empty string here and fails. With 120 to 128 in the DNA,
        // tempo 124 and swing 55 in the header, the line must end in "120 to 128 BPM, centre 124,
        // swing 55".
        EXPECT_EQ (told[name], name + ": " + std::to_string (low) + " to " + std::to_string (high) + " BPM, centre "
                                   + std::to_string (header.tempo) + ", swing " + std::to_string (header.swing));
    }
}

TEST (ProducerPrompt, BriefsRouteToSheetsWhoseRangeHoldsTheirTempo)
{
    const auto text = flat (promptBody (document ()));
    const auto sheets = genreSheetNames ();
    const std::set<std::string> known (sheets.begin (), sheets.end ());
    std::map<std::string, std::pair<int, int>> ranges;
    for (const auto& name : sheets)
        ranges[name] = dnaRange (std::string (genreSheetText (name)));

    // Every sheet a routing names is compiled in.
    for (const auto& named : matches (text, std::regex (R"(takes the ([a-z-]+) sheet with)")))
        EXPECT_EQ (known.count (named), 1u) << named;

    // Each translated brief names sheets whose ranges hold the tempo it gives.
    int translations = 0;
    // Groups 1 and 2 are the sheets, 3 and 4 the tempos; the second of each is optional. Prose of
    // the form "is word at number" matches too, so its word must then be a sheet name.
    const std::regex example (R"((?:means|is) ([a-z-]+)(?: or ([a-z-]+))? at (?:about )?(\d+)(?: to (\d+))?)");
    for (std::sregex_iterator it (text.begin (), text.end (), example), end; it != end; ++it)
    {
        const auto& m = *it;
        const int low = std::stoi (m[3].str ());
        // A single tempo is treated as a range of one value: "at 174" is checked as 174 to 174.
        const int high = m[4].matched ? std::stoi (m[4].str ()) : low;
        for (const int group : { 1, 2 })
        {
            if (! m[group].matched)
                continue;
            const auto sheet = m[group].str ();
            // Stops before the lookup below, which would add an empty range for an unknown name.
            ASSERT_EQ (known.count (sheet), 1u) << m[0].str () << ": " << sheet << " is no sheet";
            // The whole stated range must fit each named sheet: 120 to 130 fails for a sheet that
            // runs from 120 to 128.
            EXPECT_TRUE (ranges[sheet].first <= low && high <= ranges[sheet].second) << m[0].str ();
        }
        ++translations;
    }
    // Keeps the loop from passing on nothing if the prompt's wording no longer fits the pattern.
    EXPECT_GE (translations, 8);

    // The genre words no sheet is named after are routed, and the ones whose tempo no fitting
    // sheet holds say theirs.
    for (const auto* word : { "trap", "garage", "dubstep" })
    {
        const std::string w = word;
        // The tempo must follow in the same clause, since the skipped part may contain neither a
        // semicolon nor a full stop.
        EXPECT_TRUE (std::regex_search (
            text, std::regex ("a " + w + " brief takes the [a-z-]+ sheet with " + w + " as its genre[^;.]* at \\d+")))
            << word;
    }
    EXPECT_NE (text.find ("The psychedelic sheet is psytrance"), std::string::npos);
    EXPECT_EQ (text.find ("for its tempo"), std::string::npos);
}
