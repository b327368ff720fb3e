// The writers' system prompt and the five role files as shipped: the notes
// above each rule, the lead words of the prompt body in order, its
// placeholders, the reply shapes the readers read, and every example grid
// held against the program's own grid readers.

#include "kobu/harmony/Grid.h"
#include "kobu/harmony/GridDegrees.h"
#include "kobu/library/Sheets.h"

#include "DocumentText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>

using namespace kobu::library;
using kobu::test::flat;
using kobu::test::linesOf;
using kobu::test::matches;

namespace
{
std::string document () { return std::string (embeddedDoc ("prompts/writer.md")); }

// Used in three ways: to recognise drum grids among JSON strings, to check the kind of an example
// line, and to leave lane names out of the reply keys.
const std::vector<std::string> kLaneWords = { "kick", "snare", "clap", "chat", "ohat", "perc", "tom", "crash" };

// The order is part of the test. The reply line is listed once, after the sequence section,
// although later calls have reply lines of their own.
const std::vector<std::string> kLeadWords = {
    "YOUR STRIPS SAY THEIR ROLE IN THE BAND",
    "THE GENRE SHEET IS THE LAW AND THE EXAMPLES ARE INSPIRATION.",
    "YOUR ROLE'S RULES AND TOOLS.",
    "THE MASTER LEADS.",
    "STAY ON THE CHORDS — WRITE ROLES, NOT PITCHES.",
    "WRITING NOTES — THE GRID.",
    "THE OCTAVE RULE.",
    "SEQUENCE OR GROOVE.",
    "Reply with ONLY this JSON object:",
    "THE THIRD CALL — THE ARRANGER.",
    "THE FOURTH CALL — THE FILLS.",
    "THE FIFTH CALL — THE TRANSITIONS.",
};

// Compared for equality with the placeholders found in the body, so one added to or removed from
// the prompt has to change here as well.
const std::set<std::string> kPlaceholders
    = { "role", "role_rules", "octave_policy", "max_style", "styles", "own_words", "genre_sheet" };

// One role file's expectations. The writer's word is also what roleFileText is asked for.
struct RoleRow
{
    const char* writer;
    const char* phrase;               ///< how the line below the rule starts
    std::vector<const char*> covers;  ///< what its rules and tools must name
};

// The cover phrases are plain text to search for, backquotes included, so rewording a role file
// can fail the test even when its meaning stays.
const std::vector<RoleRow> kRoles = {
    { "drums", "the DRUM PROGRAMMER — ",
        { "backbeat", "genre sheet", "energy", "`g`", "fill", "bar 4 or 8", "eight named lanes" } },
    { "bass", "the BASS PLAYER — ", { "`@B`", "every kick", "chord change", "`@8`", "`@>`", "`=0`", "plain numbers" } },
    { "chords", "the CHORDS PLAYER — ",
        { "`@`", "on each chord change", "one voicing per change", "`@1+@5+@7+@10`", "\"strum\"", "`@` only" } },
    { "melody", "the LEAD WRITER — ", { "fourth or eighth bar", "`@9`", "`@4`", "`@6`", "AABA'", "plain numbers" } },
    { "other", "the ATMOSPHERE PLAYER — ", { "`@`", "fifteen `-`", "`=0`", "ARP", "never your strip" } },
};

/** The example lines a document shows: "  degrees: …", "  numbers: …" and "  <lane word>: …". */
std::vector<std::pair<std::string, std::string>> exampleLines (const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Exactly two spaces, a lower-case word, a colon and a space. A deeper indent or a capital
    // letter makes a line ordinary text, and it is not tested as an example.
    const std::regex line (R"(^  ([a-z]+): (.+)$)");
    for (const auto& l : linesOf (text))
    {
        std::smatch m;
        // The match points into the line, so both parts are copied out as strings.
        if (std::regex_match (l, m, line))
            out.emplace_back (m[1].str (), m[2].str ());
    }
    return out;
}

/** The grids written as JSON strings in the reply shapes: "grid", "variant" and the lane values. */
std::vector<std::pair<std::string, std::string>> jsonGrids (const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Matches only keys with a string value; numbers, true and nested lists are passed over.
    const std::regex value (R"re("([a-z_]+)": "([^"]*)")re");
    for (std::sregex_iterator it (text.begin (), text.end (), value), end; it != end; ++it)
    {
        const auto key = (*it)[1].str (), grid = (*it)[2].str ();
        // A lane value is taken whatever it holds, so a broken drum grid still reaches the parser
        // and fails there.
        const bool lane = std::find (kLaneWords.begin (), kLaneWords.end (), key) != kLaneWords.end ();
        if (lane)
            out.emplace_back (key, grid);
        else if ((key == "grid" || key == "variant") && grid.find ('@') != std::string::npos
                 && grid.find_first_of ("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            out.emplace_back ("degrees", grid);
        else if ((key == "grid" || key == "variant") && ! grid.empty ()
                 && grid.find_first_not_of ("xXg.|") == std::string::npos)
            out.emplace_back ("kick", grid);
    }
    return out;
}

/** C major, one bar: the chords a degree example is rendered over. */
kobu::harmony::ChordTrack cMajor ()
{
    kobu::harmony::ChordTrack track;
    track.beats = 4.0;
    // One major chord from beat 0 to beat 4 fills the bar, so a degree in it has a chord to be
    // measured from.
    track.spans = { { 0.0, 4.0, 0, "M", -1 } };
    track.key.tonic = 0;
    track.key.minor = 0;
    return track;
}

// Picks the parser by the word in front of the example: degrees, plain numbers or a drum lane. In
// each case the grid must parse and also give notes, so an example of rests alone fails.
void expectExampleReads (const std::string& kind, const std::string& grid)
{
    // Adds the kind and the grid to each failure below, since the loops calling this do not say
    // which example they are at.
    SCOPED_TRACE (kind + ": " + grid);
    if (kind == "degrees")
    {
        // An example does not say which pitch role it is meant for, so it has to read in all
        // three.
        for (const int role : { 0, 1, 2 })
        {
            const auto part = kobu::harmony::parseDegreeGrid (grid, cMajor (), role, true);
            EXPECT_TRUE (part.ok) << "pitch role " << role;
            EXPECT_FALSE (part.notes.empty ());
        }
    }
    else if (kind == "numbers")
    {
        const auto part = parsePlainGrid (grid, true);
        EXPECT_TRUE (part.ok);
        EXPECT_FALSE (part.notes.empty ());
    }
    else
    {
        // An indented line with an unknown word fails here and is not skipped. The assertion
        // leaves only this function, so the caller goes on with the next example.
        ASSERT_NE (std::find (kLaneWords.begin (), kLaneWords.end (), kind), kLaneWords.end ()) << "no lane word";
        const auto part = parseDrumLane (grid);
        EXPECT_TRUE (part.ok);
        EXPECT_FALSE (part.notes.empty ());
    }
}

/** The body's text from a lead phrase to the end of the JSON object after it. */
std::string replyShape (const std::string& body, const std::string& lead)
{
    // Starting from the lead phrase picks the right reply, as several calls use the same reply
    // line. Each find begins where the one before ended.
    const auto from = body.find (lead);
    if (from == std::string::npos)
        return {};
    const auto reply = body.find ("Reply with ONLY this JSON object:", from);
    // The object ends at a line that starts with "]}". If the reply line was not found, this
    // search fails too, and the check below covers both.
    const auto end = body.find ("\n]}", reply);
    if (reply == std::string::npos || end == std::string::npos)
        return {};
    // The 3 takes in the line break and the two closing brackets.
    return body.substr (reply, end + 3 - reply);
}

std::set<std::string> replyKeys (const std::string& shape)
{
    // A quoted word counts as a key only when a colon follows, so string values are left out.
    auto keys = matches (shape, std::regex (R"re("([A-Za-z0-9_]+)"\s*:)re"));
    // Which lanes an example happens to use says nothing about the shape, so they do not take part
    // in the comparison.
    for (const auto& lane : kLaneWords)
        keys.erase (lane);
    return keys;
}
} // namespace

TEST (WriterPrompt, NotesRuleAndBodyLayout)
{
    const auto doc = document ();
    // The limits are in bytes, so a long dash counts as three.
    EXPECT_GE (doc.size (), 14000u);
    EXPECT_LE (doc.size (), 20000u);
    const auto lines = linesOf (doc);
    ASSERT_FALSE (lines.empty ());
    // Searching backwards from position 0 can only match at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ (lines[0].rfind ("# ", 0), 0u);
    // The rule separates the maintainer's notes above from the prompt body below; the checks after
    // it depend on both halves.
    ASSERT_NE (std::find (lines.begin (), lines.end (), "---"), lines.end ());
    const auto notes = kobu::test::notesOf (doc);
    for (const auto& key : kPlaceholders)
        EXPECT_NE (notes.find ("{" + key + "}"), std::string::npos) << "the notes say what fills " << key;

    const auto body = promptBody (doc);
    EXPECT_EQ (body.rfind ("You are {role}", 0), 0u);
    // The width limit is in bytes as well: a line of 99 characters with one long dash has 101 and
    // fails.
    const auto bodyLines = linesOf (body);
    for (const auto& line : bodyLines)
        EXPECT_LE (line.size (), 100u) << line;

    // The lead words open lines, in this order.
    size_t at = 0;
    // Each search starts just after the last hit, so a lead phrase that has moved up is not found.
    // The line break in front demands the start of a line.
    for (const auto& lead : kLeadWords)
    {
        const auto found = body.find ("\n" + lead, at);
        ASSERT_NE (found, std::string::npos) << lead;
        at = found + 1;
    }

    // The role's rules stand on their own line, then a sentence that they are tools.
    const auto rules = std::find (bodyLines.begin (), bodyLines.end (), "YOUR ROLE'S RULES AND TOOLS.");
    ASSERT_NE (rules, bodyLines.end ());
    // Makes sure that two more lines exist before they are read.
    ASSERT_LT (rules + 2, bodyLines.end ());
    EXPECT_EQ (*(rules + 1), "{role_rules}");
    EXPECT_NE ((rules + 2)->find ("tools, not iron rules"), std::string::npos);

    // The style words, the own words, then the genre sheet as the last thing.
    ASSERT_GE (bodyLines.size (), 5u);
    // Counted from the back, so anything added below the genre sheet fails here.
    const auto end = bodyLines.end ();
    EXPECT_EQ (*(end - 1), "{genre_sheet}");
    EXPECT_EQ (*(end - 2), "THE GENRE SHEET");
    const auto styles = std::find (bodyLines.begin (), bodyLines.end (), "THE STYLE WORDS: [{styles}]");
    ASSERT_NE (styles, bodyLines.end ());
    EXPECT_EQ (*(styles + 1), "{own_words}");
    // Subtracting the first iterator turns positions into line indexes. If the fifth call were
    // missing, its index would be the line count and the comparison would fail.
    EXPECT_GT (styles - bodyLines.begin (), std::find_if (bodyLines.begin (), bodyLines.end (), [] (auto& l) {
        return l.rfind ("THE FIFTH CALL", 0) == 0;
    }) - bodyLines.begin ());
    const auto octave = std::find_if (bodyLines.begin (), bodyLines.end (), [] (auto& l) {
        return l.rfind ("THE OCTAVE RULE.", 0) == 0;
    });
    ASSERT_NE (octave, bodyLines.end ());
    EXPECT_LT (octave - bodyLines.begin (), std::find_if (octave, bodyLines.end (), [] (auto& l) {
        return l.find ("{octave_policy}") != std::string::npos;
    }) - bodyLines.begin ()) << "the octave policy follows the rule's lead words";
}

TEST (WriterPrompt, TheRulesTheReadersRelyOn)
{
    const auto body = promptBody (document ());
    // Phrases are looked up in the flattened text, the placeholders further down in the body as it
    // stands.
    const auto text = flat (body);
    for (const auto* role :
        { "CHORDS", "BASS", "MAIN MELODY", "ARP", "DRUM KIT", "TOP LOOP", "AMBIENT", "DRUM LOOP", "PERC", "FX" })
        EXPECT_NE (text.find (role), std::string::npos) << role;
    for (const auto* fixed : { "answer them no grid", "change at least two things", "60/40 at most",
             "a BASS MELODY", "a MAIN MELODY", "plain numbers", "at least one `@` on every chord change",
             "1, 2, 4 or 8 bars", "Never 16.", "`x` a hit, `X` an accent, `g` a ghost, `.` a rest", "\"lanes\"",
             "\"strum\": true", "\"sequenced\"", "\"groove\"" })
        EXPECT_NE (text.find (fixed), std::string::npos) << fixed;
    EXPECT_NE (text.find ("lane words kick, snare, clap, chat, ohat, perc, tom and crash"), std::string::npos);

    // Every degree token the grid paragraph lists, each shown alone.
    const auto grid = text.substr (text.find ("WRITING NOTES — THE GRID."));
    // The backquotes are part of each search text. Without them a bare "@" would be satisfied by
    // "@1", and "@1" by "@14".
    for (const auto* token : { "`@1`", "`@3`", "`@5`", "`@7`", "`@2`", "`@4`", "`@6`", "`@8`", "`@14`", "`@B`", "`@>`",
             "`@<`", "`@`", "`=N`", "`'`", "`,`", "`-`", "`.`", "`!`", "`~`", "`+`" })
        EXPECT_NE (grid.find (token), std::string::npos) << token;

    // Equality works both ways: a placeholder nobody expects fails just like one that has gone.
    EXPECT_EQ (matches (body, std::regex (R"(\{([A-Za-z_]+)\})")), kPlaceholders);
}

TEST (WriterPrompt, ReplyShapesNameTheKeysTheReadersRead)
{
    const auto body = promptBody (document ());
    struct Shape
    {
        const char* lead;
        std::set<std::string> keys;
    };
    // Each set is complete apart from the lane names, so an extra key in the prompt fails too.
    // Only the arranger's reply has sections and variants.
    const std::vector<Shape> shapes = {
        { "SEQUENCE OR GROOVE.", { "slots", "slot", "style", "bars", "mode", "grid", "lanes", "strum" } },
        { "THE THIRD CALL — THE ARRANGER.",
            { "sections", "type", "slots", "slot", "bars", "mode", "grid", "strum", "variant", "lanes",
                "variant_lanes" } },
        { "THE FOURTH CALL — THE FILLS.", { "fills", "name", "slots", "slot", "grid", "lanes" } },
        { "THE FIFTH CALL — THE TRANSITIONS.", { "transitions", "section", "name", "slots", "slot", "grid", "lanes" } },
    };
    for (const auto& shape : shapes)
    {
        const auto reply = replyShape (body, shape.lead);
        ASSERT_FALSE (reply.empty ()) << shape.lead;
        // The key sets ignore order and repeats; a key has to occur once somewhere in the shape.
        EXPECT_EQ (replyKeys (reply), shape.keys) << shape.lead;
    }
}

TEST (WriterPrompt, EveryExampleGridReads)
{
    // The system prompt and all role files go through the same loop, so an example moved from one
    // to another stays tested.
    std::vector<std::string> docs = { document () };
    for (const auto& role : kRoles)
        docs.emplace_back (roleFileText (role.writer));
    // Counts the grids tried. Without the minimum at the end, a changed layout that no pattern
    // matches would pass with nothing tested.
    int examples = 0;
    for (const auto& doc : docs)
    {
        const auto body = promptBody (doc);
        for (const auto& [kind, grid] : exampleLines (body))
        {
            expectExampleReads (kind, grid);
            ++examples;
        }
        for (const auto& [kind, grid] : jsonGrids (body))
        {
            expectExampleReads (kind, grid);
            ++examples;
        }
        // A token shown alone in backquotes reads as a token.
        for (const auto& quoted : matches (body, std::regex ("`([^`]+)`")))
        {
            // Other quoted text, such as a drum letter or a lone "-", is not a degree token. "=N"
            // is left out because its N stands for a number and is not one itself.
            if (quoted.empty () || (quoted[0] != '@' && quoted[0] != '=') || quoted == "=N")
                continue;
            std::stringstream parts (quoted);
            // A chord is split at "+" and read part by part: "@1+@5+@7+@10" gives four calls.
            for (std::string part; std::getline (parts, part, '+');)
            {
                // Trailing marks are taken off before the call, however many there are, so "@5!~"
                // is tried as "@5".
                while (! part.empty () && (part.back () == '!' || part.back () == '~'))
                    part.pop_back ();
                // Fresh outputs for each part; only the result of the call is checked, not the
                // notes.
                std::vector<kobu::harmony::DegreeNote> notes;
                std::vector<int32_t> plain;
                bool unknownQuality = false;
                EXPECT_TRUE (kobu::harmony::parseDegreeToken (part, true, notes, plain, unknownQuality)) << quoted;
            }
        }
    }
    EXPECT_GE (examples, 20);
}

TEST (RoleFiles, TitlePhraseRulesAndTools)
{
    for (const auto& role : kRoles)
    {
        SCOPED_TRACE (role.writer);
        const std::string doc (roleFileText (role.writer));
        EXPECT_GE (doc.size (), 1000u);
        EXPECT_LE (doc.size (), 2500u);
        const auto lines = linesOf (doc);
        ASSERT_FALSE (lines.empty ());
        // The check before the comparison keeps the subtraction from going below zero on a title
        // shorter than this ending.
        const std::string ending = "— role file";
        EXPECT_EQ (lines[0].rfind ("# ", 0), 0u);
        EXPECT_TRUE (lines[0].size () > ending.size ()
                     && lines[0].compare (lines[0].size () - ending.size (), ending.size (), ending) == 0)
            << lines[0];
        const auto rule = std::find (lines.begin (), lines.end (), "---");
        ASSERT_NE (rule, lines.end ());
        // Looks only between the title and the rule, so neither the title nor the prompt text can
        // pass for the paragraph.
        EXPECT_TRUE (std::any_of (lines.begin () + 1, rule, [] (auto& l) { return l.size () > 40; }))
            << "a paragraph for the maintainer";

        const auto body = promptBody (doc);
        // The first line of the body. If there is no line break, the whole body is taken and the
        // paragraph checks below fail.
        const auto phrase = body.substr (0, body.find ('\n'));
        EXPECT_EQ (phrase.rfind (role.phrase, 0), 0u) << phrase;
        // Ten bytes more than the fixed opening, so the opening alone is not enough.
        EXPECT_GT (phrase.size (), std::string (role.phrase).size () + 10) << "says what the player covers";
        // Below the phrase: exactly two paragraphs, RULES. then TOOLS.
        const auto rest = body.substr (phrase.size ());
        // Position 0 means that a blank line and the rules come directly after the phrase.
        EXPECT_EQ (rest.find ("\n\nRULES. "), 0u);
        const auto tools = rest.find ("\n\nTOOLS. ");
        ASSERT_NE (tools, std::string::npos);
        // Starting at 2 skips the first blank line, so the next one must be the one before the
        // tools. With no blank line after that, the count is exactly two.
        EXPECT_EQ (rest.find ("\n\n", 2), tools);
        EXPECT_EQ (rest.find ("\n\n", tools + 2), std::string::npos);
        // The phrase line is not part of this text: a word that appears only there does not count
        // as covered.
        const auto covered = flat (rest);
        for (const auto* words : role.covers)
            EXPECT_NE (covered.find (words), std::string::npos) << words;
    }
}
