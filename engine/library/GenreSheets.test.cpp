// The shipped genre sheets: each follows the structure the writers and the
// readers rely on, and every example pattern reads with the program's own
// grid and chord readers.

#include "kobu/harmony/Chord.h"
#include "kobu/harmony/Grid.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/harmony/SongForm.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/Sheets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <sstream>

using namespace kobu::library;

namespace
{
// Each row is the parameter of one run of every TEST_P below. It holds the values that the sheet's
// header block has to parse to.
struct SheetRow
{
    // Passed to genreSheetText to fetch the sheet, and also compared with the title, with the
    // header's genre field and with the shipped name list, so all four must be spelled alike.
    const char* name;
    const char* appGenre;
    int tempo;
    int swing;
    // When set, the sheet's intro must hold a bold paragraph naming that sheet. When null, a bold
    // paragraph there is a failure, so both rows of a pair have to be filled in.
    const char* sharesWith; ///< the other sheet of the same app genre, or null
};

// The order counts: the last test compares these names, as a sequence, with genreSheetNames (). A
// new sheet goes in at the same position as in that list. A row such as psychedelic may map to a
// differently named app genre and still have no partner, because no other row maps to trance.
const std::vector<SheetRow> kSheets = {
    { "afrobeat", "afrobeat", 108, 54, nullptr },
    { "disco", "disco", 120, 53, nullptr },
    { "drum-and-bass", "drum-and-bass", 174, 50, nullptr },
    { "funk", "funk", 105, 57, nullptr },
    { "hip-hop", "hip-hop", 90, 58, nullptr },
    { "house", "house", 124, 56, nullptr },
    { "hyperpop", "pop", 150, 50, "pop" },
    { "jazz", "soul", 104, 64, "soul" },
    { "lo-fi", "lo-fi", 82, 60, nullptr },
    { "pop", "pop", 112, 50, "hyperpop" },
    { "psychedelic", "trance", 142, 50, nullptr },
    { "reggaeton", "reggaeton", 94, 50, nullptr },
    { "rock", "rock", 120, 50, nullptr },
    { "soul", "soul", 88, 58, "jazz" },
    { "techno", "techno", 132, 50, nullptr },
};

// A key in this list marks a line as a drum lane. Any other key has to be one of the named fields,
// and a drums block may not mix the two kinds of line.
const std::vector<std::string> kLaneWords
    = { "kick", "snare", "clap", "chat", "ohat", "rim", "shaker", "crash", "perc", "ride", "tom", "htom" };

bool isLaneWord (const std::string& key)
{
    return std::find (kLaneWords.begin (), kLaneWords.end (), key) != kLaneWords.end ();
}

bool startsWith (const std::string& text, const std::string& head)
{
    // compare clamps the length to the text, so a text shorter than the head compares unequal
    // instead of throwing.
    return text.compare (0, head.size (), head) == 0;
}

/** The document's lines outside fenced blocks, and the fence count seen. */
std::vector<std::string> proseLines (const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in (text);
    bool fenced = false;
    for (std::string line; std::getline (in, line);)
    {
        if (startsWith (line, "```"))
        {
            // Opening and closing fences both start with three backticks, so one toggle serves
            // both. A fence left open would hide the rest of the document from every check built
            // on these lines.
            fenced = ! fenced;
            continue;
        }
        if (! fenced)
            out.push_back (line);
    }
    return out;
}

/** The prose lines of the section that a heading opens, up to the next heading of any level. */
std::vector<std::string> sectionLines (const std::vector<std::string>& lines, const std::string& heading)
{
    std::vector<std::string> out;
    auto at = std::find (lines.begin (), lines.end (), heading);
    // The heading must equal the whole line. A missing heading and an empty section give the same
    // empty result, so callers assert on the content.
    if (at == lines.end ())
        return out;
    for (++at; at != lines.end () && ! startsWith (*at, "#"); ++at)
        out.push_back (*at);
    return out;
}

/** Bullets of a section: lines starting "- ", continuation lines joined on. */
std::vector<std::string> bullets (const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    bool inBullet = false;
    for (const auto& line : lines)
    {
        // "- **Bass.** Low" followed by "  and long" becomes "- **Bass.** Low and long". A blank
        // or unindented line closes the bullet, and an indented line after that is dropped.
        if (startsWith (line, "- "))
        {
            out.push_back (line);
            inBullet = true;
        }
        else if (inBullet && startsWith (line, "  "))
            out.back () += " " + line.substr (2);
        else
            inBullet = false;
    }
    return out;
}

/** The pattern blocks under each "### " heading, counted from the raw text. */
std::map<std::string, int> blocksPerSubsection (const std::string& text)
{
    std::map<std::string, int> counts;
    std::istringstream in (text);
    std::string current;
    for (std::string line; std::getline (in, line);)
    {
        // Indexing the map creates the entry at zero, so a heading without blocks still shows up
        // with a count of 0. Only a line that is exactly the pattern fence adds to the count.
        if (startsWith (line, "### "))
            counts[current = line.substr (4)];
        else if (line == "```pattern")
            ++counts[current];
    }
    return counts;
}

// Splits on spaces and bar lines, so "0 - | . 7" gives four tokens. The space appended to the text
// flushes the last token. Repeated separators add no empty tokens.
std::vector<std::string> gridTokensOf (const std::string& text)
{
    std::vector<std::string> out;
    std::string token;
    for (const char c : text + " ")
    {
        if (c == ' ' || c == '|')
        {
            if (! token.empty ())
                out.push_back (token);
            token.clear ();
        }
        else
            token += c;
    }
    return out;
}

/** The progression a pitched example is written over: its name after the
    last "over ", empty when it names none. */
std::string progressionOf (const std::string& name)
{
    // The last "over " is taken, so an earlier one in the name does no harm: "walk over the bar
    // over i iv" gives "i iv". The 5 is the length of "over ".
    const auto at = name.rfind ("over ");
    return at == std::string::npos ? std::string () : name.substr (at + 5);
}

/** The pitch classes one grid token sounds (accent marks dropped), and
    whether it was written as bare numbers, a keys stack that may leave the
    chord's root to the bass. */
struct Tones
{
    std::set<int> classes;
    // Takes part in the equality below, so the same pitch classes written once as a stack and once
    // as a named chord count as different.
    bool bare = true;
    bool operator== (const Tones& o) const { return classes == o.classes && bare == o.bare; }
    bool operator!= (const Tones& o) const { return ! (*this == o); }
};

// Splits a token at each '+', reads each part as a chord token and collects the pitch classes of
// them all. A part the chord reader rejects adds nothing, so a wholly unreadable token ends up
// like a silence.
Tones tonesOf (std::string token)
{
    while (! token.empty () && (token.back () == '!' || token.back () == '~'))
        token.pop_back ();
    Tones out;
    std::stringstream parts (token);
    for (std::string part; std::getline (parts, part, '+');)
    {
        const auto chord = kobu::harmony::parseChordToken (part, 1);
        if (! chord)
            continue;
        // The remainder of a negative number is negative in C++, so 12 is added before the second
        // modulo: a root of -3 becomes 9, not -3.
        const auto root = ((chord->root % 12) + 12) % 12;
        // One part with a written quality is enough to make the whole token not bare, and
        // fitsChord then stops looking for a missing root.
        out.bare = out.bare && chord->quality.empty ();
        for (const int interval : kobu::harmony::chordToneIntervals (chord->quality))
            out.classes.insert ((root + interval) % 12);
    }
    return out;
}

/** A bass note fits a chord when it is one of its tones, or, under a bare
    stack, the root of a chord of the table that holds the whole stack. */
bool fitsChord (int pitchClass, const Tones& chord)
{
    // The plain case for either way of writing: the bass doubles a tone that the chord part
    // already plays.
    if (chord.classes.count (pitchClass) == 1)
        return true;
    // A chord with a written quality states its own root, so a bass note outside its tones has no
    // other reading.
    if (! chord.bare)
        return false;
    for (const auto& quality : kobu::harmony::chordQualities ())
    {
        std::set<int> tones;
        for (const int interval : quality.intervals)
            tones.insert ((pitchClass + interval) % 12);
        // The bass note is tried as the root of each quality in turn. With bass 0 and the stack
        // {4, 7, 11}, a quality with intervals 0, 4, 7 and 11 holds all three notes and the bass
        // fits. std::includes needs sorted ranges, which std::set gives.
        if (std::includes (tones.begin (), tones.end (), chord.classes.begin (), chord.classes.end ()))
            return true;
    }
    return false;
}

/** Per step of a looping line, what sounds there: a "-" holds the note before
    it, a "." silences a line (empty tones) but only rests a chord part, whose
    harmony goes on; the first steps hear the end of the loop. */
std::vector<Tones> soundingSteps (const std::string& line, bool harmonyHolds)
{
    const auto tokens = gridTokensOf (line);
    std::vector<Tones> out (tokens.size ());
    Tones current;
    // Two passes make the loop close. In "- 0 - -" the first pass leaves step 0 empty, as nothing
    // has sounded yet; the second starts with the 0 still held from the last step and overwrites
    // step 0 with it.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < tokens.size (); ++i)
        {
            if (tokens[i] == ".")
            {
                if (! harmonyHolds)
                    current = {};
            }
            else if (tokens[i] != "-")
                current = tonesOf (tokens[i]);
            out[i] = current;
        }
    return out;
}

// Appends whole copies and then trims, so 16 steps asked for 32 appear twice. The emptiness test
// in the loop condition is what lets it end when there are no steps; the result is then all
// silence.
std::vector<Tones> looped (const std::vector<Tones>& steps, size_t length)
{
    std::vector<Tones> out;
    while (! steps.empty () && out.size () < length)
        out.insert (out.end (), steps.begin (), steps.end ());
    out.resize (length);
    return out;
}

// A pitched block carries a single notes or chords line, so the first line is the whole part. For
// a block without lines this is empty, and soundingSteps then returns no steps.
std::string gridLineOf (const SheetPattern& p)
{
    return p.lines.empty () ? std::string () : p.lines.front ().second;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SheetRow. Failures then print the sheet's name instead of the bytes of the struct.
void PrintTo (const SheetRow& row, std::ostream* out) { *out << row.name; }

class GenreSheetTest : public ::testing::TestWithParam<SheetRow>
{
protected:
    std::string text () const { return std::string (genreSheetText (GetParam ().name)); }
};

// GoogleTest allows only letters, digits and underscores in a parameter's name, so "lo-fi" runs as
// "lo_fi". Names must also stay distinct after the replacement.
std::string sheetName (const ::testing::TestParamInfo<SheetRow>& info)
{
    std::string name = info.param.name;
    std::replace (name.begin (), name.end (), '-', '_');
    return name;
}
} // namespace

TEST_P (GenreSheetTest, TitleReaderParagraphAndHeadingsInOrder)
{
    const auto& row = GetParam ();
    const auto doc = text ();
    ASSERT_FALSE (doc.empty ());
    // The bounds count bytes, not characters, so a typographic dash weighs more than a hyphen.
    EXPECT_GE (doc.size (), 6500u);
    EXPECT_LE (doc.size (), 9200u);

    const auto lines = proseLines (doc);
    const std::string title = std::string ("# ") + row.name + " — genre sheet";
    ASSERT_FALSE (lines.empty ());
    // A subtitle is allowed only in parentheses after the fixed title. How many sheets have one is
    // pinned in the last test.
    EXPECT_TRUE (lines[0] == title || (startsWith (lines[0], title + " (") && lines[0].back () == ')'))
        << lines[0];

    // The paragraphs between the title and the header block: the reader's note, and for a sheet that
    // shares its app genre the bold paragraph naming the other sheet.
    const auto header = doc.find ("```sheet");
    ASSERT_NE (header, std::string::npos);
    // Cutting by the title's length relies on the title being the very first line of the document.
    const auto intro = doc.substr (lines[0].size (), header - lines[0].size ());
    for (const auto* word : { "whole", "prose", "brief", "examples to vary", "never to copy" })
        EXPECT_NE (intro.find (word), std::string::npos) << row.name << ": " << word;
    if (row.sharesWith != nullptr)
    {
        const auto bold = intro.find ("\n**");
        ASSERT_NE (bold, std::string::npos) << row.name;
        // The search starts three characters on, past the newline and the two opening asterisks.
        // Otherwise it would find the opening pair again and the paragraph would be empty.
        const auto boldEnd = intro.find ("**", bold + 3);
        ASSERT_NE (boldEnd, std::string::npos);
        const auto paragraph = intro.substr (bold, boldEnd - bold);
        EXPECT_NE (paragraph.find (row.sharesWith), std::string::npos) << paragraph;
        EXPECT_NE (paragraph.find (row.appGenre), std::string::npos) << paragraph;
    }
    else
        EXPECT_EQ (intro.find ("\n**"), std::string::npos) << row.name;

    std::vector<std::string> headings;
    // Takes second-level headings and deeper but not the title. As the whole list is compared, an
    // extra, missing or moved heading fails as well.
    for (const auto& line : lines)
        if (startsWith (line, "##"))
            headings.push_back (line);
    const std::vector<std::string> want
        = { "## DNA", "## Form", "## Patterns", "### Drums", "### Bass", "### Melody", "### Chords", "### Other",
              "### Fills" };
    EXPECT_EQ (headings, want);
    EXPECT_LT (header, doc.find ("\n## DNA\n"));
}

TEST_P (GenreSheetTest, HeaderHoldsExactlyTheFiveKeys)
{
    const auto& row = GetParam ();
    const auto blocks = fencedBlocks (text ());
    ASSERT_FALSE (blocks.empty ());
    ASSERT_EQ (blocks[0].kind, "sheet");
    EXPECT_EQ (std::count_if (blocks.begin (), blocks.end (), [] (auto& b) { return b.kind == "sheet"; }), 1);
    std::vector<std::string> keys;
    // The keys are gathered in the order they are walked, so the comparison below checks their
    // order as well as their presence.
    for (const auto& [key, value] : blocks[0].fields)
    {
        keys.push_back (key);
        EXPECT_FALSE (value.empty ()) << key;
    }
    EXPECT_EQ (keys, (std::vector<std::string> { "genre", "app_genre", "tempo", "swing", "scale" }));

    const auto sheet = parseGenreSheet (text ());
    EXPECT_EQ (sheet.genre, row.name);
    EXPECT_EQ (sheet.appGenre, row.appGenre);
    EXPECT_EQ (sheet.tempo, row.tempo);
    EXPECT_EQ (sheet.swing, row.swing);
    EXPECT_GE (sheet.swing, 50);
    EXPECT_LE (sheet.swing, 66);
    // A note after the app genre word is parenthesised.
    const auto appGenre = blocks[0].fields[1].second;
    // The raw field may read "pop (a note)", while the parsed value compared above has to be the
    // bare word.
    if (appGenre != row.appGenre)
    {
        EXPECT_TRUE (startsWith (appGenre, std::string (row.appGenre) + " (")) << appGenre;
        EXPECT_EQ (appGenre.back (), ')');
    }
    EXPECT_GT (sheet.scale.size (), 20u) << "the scale is a sentence";
}

TEST_P (GenreSheetTest, DnaAndFormBulletsFollowTheForm)
{
    const auto lines = proseLines (text ());

    const auto dna = sectionLines (lines, "## DNA");
    ASSERT_FALSE (dna.empty ());
    const auto firstBullet = std::find_if (dna.begin (), dna.end (), [] (auto& l) { return startsWith (l, "- "); });
    // The length bound tells a real sentence from a blank or stray line. Without any bullet the
    // whole section is searched, and the bullet count below fails instead.
    EXPECT_TRUE (std::any_of (dna.begin (), firstBullet, [] (auto& l) { return l.size () > 40; }))
        << "a paragraph opens the DNA";
    const auto dnaBullets = bullets (dna);
    const std::vector<std::string> heads
        = { "Drums", "Bass", "Chords", "Melody", "Other", "Don't", "References" };
    // Stops the test on a wrong count, because the loop indexes both lists with the same i.
    ASSERT_EQ (dnaBullets.size (), heads.size ());
    for (size_t i = 0; i < heads.size (); ++i)
    {
        EXPECT_TRUE (startsWith (dnaBullets[i], "- **" + heads[i] + ".**")) << dnaBullets[i];
        EXPECT_GT (dnaBullets[i].size (), 40u) << heads[i];
    }

    // The form is read twice, by the program's reader and as prose bullets. The two must agree in
    // number, order, type, name and bars, so a change to one has to be made in the other.
    const auto form = sheetForm (text ());
    ASSERT_FALSE (form.sections.empty ());
    const auto formLines = sectionLines (lines, "## Form");
    EXPECT_TRUE (std::any_of (formLines.begin (), formLines.end (), [] (auto& l) { return l.size () > 40; }));
    const auto formBullets = bullets (formLines);
    ASSERT_EQ (formBullets.size (), form.sections.size ());
    for (size_t i = 0; i < form.sections.size (); ++i)
    {
        const auto& section = form.sections[i];
        // For a type called T, a name N and 8 bars the bullet must open with "- **T (N), 8
        // bars.**", and without a name with "- **T, 8 bars.**".
        std::string head = "- **" + std::string (sectionTypeName (section.type));
        if (! section.name.empty ())
            head += " (" + section.name + ")";
        head += ", " + std::to_string (section.bars) + " bars.**";
        EXPECT_TRUE (startsWith (formBullets[i], head)) << formBullets[i] << "\nwanted " << head;
        for (const auto* part : { "Drums", "Bass", "Chords", "Melody", "Other" })
            EXPECT_NE (formBullets[i].find (part), std::string::npos) << head << ": " << part;
    }
}

TEST_P (GenreSheetTest, PatternSubsectionsAndTheirOpeners)
{
    const auto doc = text ();
    const auto counts = blocksPerSubsection (doc);
    for (const auto* sub : { "Drums", "Bass", "Melody", "Chords", "Other", "Fills" })
    {
        const auto at = counts.find (sub);
        ASSERT_NE (at, counts.end ()) << sub;
        EXPECT_GE (at->second, 1) << sub;
    }
    const auto lines = proseLines (doc);
    // Joining with a space lets a phrase match across a line wrap: "one root" and "per change" on
    // two lines read as one. A continuation line that is indented would add spaces and break the
    // match.
    auto joined = [] (const std::vector<std::string>& ls) {
        std::string out;
        for (const auto& l : ls)
            out += l + " ";
        return out;
    };
    const auto chords = joined (sectionLines (lines, "### Chords"));
    for (const auto* words : { "chords one-shot is already a chord", "one root per change", "keys one-shot",
             "one note", "whole stack" })
        EXPECT_NE (chords.find (words), std::string::npos) << words;
    const auto fills = joined (sectionLines (lines, "### Fills"));
    for (const auto* words : { "last bar of a section", "seam", "once", "in place of", "Drums first", "bass fill",
             "one bar" })
        EXPECT_NE (fills.find (words), std::string::npos) << words;
}

TEST_P (GenreSheetTest, PatternsReadWithTheGridAndChordReaders)
{
    const auto doc = text ();
    const auto patterns = parseSheetPatterns (doc);
    EXPECT_GE (patterns.size (), 25u);
    EXPECT_LE (patterns.size (), 28u);

    const std::set<std::string> instruments = { "drums", "bass", "melody", "chords", "other" };
    // The reader's swing and tempo keys pass here, but a pattern that sets either one still fails
    // the checks on the parsed block below.
    const std::set<std::string> known = { "name", "instrument", "bars", "swing", "tempo", "notes", "chords" };
    for (const auto& block : fencedBlocks (doc))
    {
        if (block.kind != "pattern")
            continue;
        for (const auto& [key, value] : block.fields)
            EXPECT_TRUE (known.count (key) == 1 || isLaneWord (key)) << key;
    }

    const auto fillsStart = doc.find ("\n### Fills\n");
    ASSERT_NE (fillsStart, std::string::npos);
    // Fills is the last subsection, as the heading test requires, so everything parsed from here
    // to the end of the document is a fill.
    const auto fillPatterns = parseSheetPatterns (doc.substr (fillsStart));
    std::set<std::string> fillNames;
    bool fillForAKit = false;
    for (const auto& fill : fillPatterns)
    {
        fillNames.insert (fill.name);
        EXPECT_TRUE (startsWith (fill.name, "fill — ")) << fill.name;
        EXPECT_EQ (fill.bars, 1) << fill.name;
        // One lane that reaches a pad, in any fill of the sheet, is enough. A sheet whose fills
        // are all pitched would leave this false.
        for (const auto& [key, value] : fill.lines)
            fillForAKit = fillForAKit || padIndexForLane (key) >= 0;
    }
    // The sheet's fills stand in for a failed fills call on a band with a kit.
    EXPECT_TRUE (fillForAKit);

    // Holds the lines of each block seen so far. A second block with equal lines fails even if its
    // name or instrument differs.
    std::set<std::vector<std::pair<std::string, std::string>>> noteLines;
    for (const auto& p : patterns)
    {
        SCOPED_TRACE (p.name);
        EXPECT_FALSE (p.name.empty ());
        EXPECT_EQ (instruments.count (p.instrument), 1u) << p.instrument;
        EXPECT_TRUE (p.bars == 1 || p.bars == 2) << p.bars;
        std::string head = p.name.substr (0, 4);
        std::transform (head.begin (), head.end (), head.begin (), [] (unsigned char c) { return std::tolower (c); });
        // Works both ways: a block under Fills must have a name starting with "fill", and a name
        // starting so, in either case, must not appear elsewhere. The lambda takes unsigned char
        // because tolower is undefined for negative values.
        EXPECT_EQ (head == "fill", fillNames.count (p.name) == 1) << "fills sit under Fills only";
        ASSERT_FALSE (p.lines.empty ());
        EXPECT_TRUE (noteLines.insert (p.lines).second) << "two blocks carry the same notes";
        // The band plays one tempo and one swing, the producer's: a block's own would be read by no one.
        EXPECT_FALSE (p.swing.has_value ());
        EXPECT_FALSE (p.tempo.has_value ());

        // The first key decides what kind of block this is, and each later line is held to that
        // kind.
        const bool drums = isLaneWord (p.lines[0].first);
        EXPECT_EQ (drums, p.instrument == "drums");
        for (const auto& [key, value] : p.lines)
        {
            SCOPED_TRACE (key + ": " + value);
            if (isLaneWord (key))
            {
                EXPECT_TRUE (drums);
                const auto lane = parseDrumLane (value);
                EXPECT_TRUE (lane.ok);
                EXPECT_EQ (lane.bars, p.bars);
                // A bar is 16 steps and the bar line is not one: two bars are 32 step characters
                // and one '|', 33 characters in all. Spaces are not allowed in a lane.
                EXPECT_EQ (std::count_if (value.begin (), value.end (), [] (char c) { return c != '|'; }),
                    16 * p.bars);
                EXPECT_EQ (value.find_first_not_of ("xXg.|"), std::string::npos);
                EXPECT_EQ (std::count (value.begin (), value.end (), '|'), p.bars - 1);
                continue;
            }
            EXPECT_FALSE (drums);
            EXPECT_EQ (p.lines.size (), 1u) << "one notes or chords line";
            const auto grid = parsePlainGrid (value, true);
            EXPECT_TRUE (grid.ok);
            EXPECT_EQ (grid.bars, p.bars);
            // Counted with the test's own splitter as well as the grid reader, so a missing or
            // extra step shows even if the reader tolerates it.
            const auto tokens = gridTokensOf (value);
            EXPECT_EQ (tokens.size (), 16u * (size_t)p.bars);
            EXPECT_EQ (std::count (value.begin (), value.end (), '|'), p.bars - 1);
            EXPECT_NE (std::find_if (tokens.begin (), tokens.end (), [] (auto& t) { return t != "-" && t != "."; }),
                tokens.end ())
                << "the line sounds";
            if (key == "chords")
            {
                for (const auto& token : tokens)
                {
                    if (token == "-" || token == ".")
                        continue;
                    const auto chord = kobu::harmony::parseChordToken (token, 1);
                    ASSERT_TRUE (chord.has_value ()) << token;
                    EXPECT_TRUE (kobu::harmony::isChordQuality (chord->quality)) << token;
                    // On a chords line each chord writes its quality after a colon. A stack of
                    // bare numbers goes on a notes line, even when the instrument is chords.
                    EXPECT_NE (token.find (':'), std::string::npos) << token;
                }
            }
            else
                EXPECT_EQ (key, "notes");
        }
    }
}

TEST_P (GenreSheetTest, KitExamplesPlayOnDistinctPadsAndOpenHatsChokeTheClosedOnes)
{
    for (const auto& p : parseSheetPatterns (text ()))
    {
        if (p.instrument != "drums")
            continue;
        SCOPED_TRACE (p.name);
        std::set<int> pads;
        std::string closed, open;
        for (const auto& [lane, grid] : p.lines)
        {
            const int pad = padIndexForLane (lane);
            ASSERT_GE (pad, 0) << lane << " reaches no pad of a kit";
            // Two different lane words can lead to the same pad. The set refuses the second one,
            // since both lines would then compete for one pad.
            EXPECT_TRUE (pads.insert (pad).second) << lane << " shares the " << kKitPads[(size_t)pad].name << " pad";
            // A word the kit plays on another pad's sample says which.
            const std::string padName = kKitPads[(size_t)pad].name;
            if (lane != kKitPads[(size_t)pad].lane)
            {
                EXPECT_NE (p.name.find (lane + " on the " + padName + " pad"), std::string::npos) << lane;
            }
            std::string steps;
            // Bar lines are taken out so that the same index means the same step in both hat
            // lanes.
            std::copy_if (grid.begin (), grid.end (), std::back_inserter (steps), [] (char c) { return c != '|'; });
            if (lane == "chat")
                closed = steps;
            if (lane == "ohat")
                open = steps;
        }
        // A sound the name puts on a pad is one that pad loads: the library
        // files the word under the pad's instrument.
        const std::regex onPad (R"(([a-z]+) on the ([a-z ]+?) pad)");
        // Walks each "a on the b c pad" in the name, with "a" in the first group and "b c" in the
        // second. The second group is lazy, so it stops at the nearest " pad" and several such
        // phrases in one name stay apart.
        for (std::sregex_iterator it (p.name.begin (), p.name.end (), onPad), end; it != end; ++it)
        {
            const auto word = (*it)[1].str (), padName = (*it)[2].str ();
            const auto pad = std::find_if (kKitPads.begin (), kKitPads.end (), [&] (auto& k) { return padName == k.name; });
            ASSERT_NE (pad, kKitPads.end ()) << padName << " is no pad";
            const int heard = instrumentOfNameWord (word);
            // A negative result means the library has no instrument for the word, and then there
            // is nothing to compare with the pad.
            if (heard >= 0)
            {
                EXPECT_EQ (heard, pad->instrument) << "no " << word << " on the " << padName << " pad";
            }
        }
        // Read as a KIT strip's lanes are read: every hit lands on its pad.
        const auto kit = parseKitLanes (p.lines);
        EXPECT_TRUE (kit.ok);
        EXPECT_TRUE (kit.unmatchedLanes.empty ());
        EXPECT_EQ (kit.bars, p.bars);
        for (const auto& [lane, grid] : p.lines)
        {
            const int pad = padIndexForLane (lane);
            if (pad >= 0)
            {
                // Every character but '.' and '|' is a hit, so "x..X|g..." must give three notes
                // on the pad, ghost notes included.
                EXPECT_EQ (kit.lanes[(size_t)pad].size (),
                    (size_t)std::count_if (grid.begin (), grid.end (), [] (char c) { return c != '.' && c != '|'; }))
                    << lane;
            }
        }
        // A drummer's open hat is the closed one lifted: the two never sound together.
        for (size_t i = 0; i < std::min (closed.size (), open.size ()); ++i)
            EXPECT_FALSE (closed[i] != '.' && open[i] != '.') << "closed and open hat on step " << i;
    }
}

TEST_P (GenreSheetTest, PitchedExamplesNameTheirProgressionAndBassAndChordsChangeTogether)
{
    const auto patterns = parseSheetPatterns (text ());
    for (const auto& p : patterns)
        if (p.instrument != "drums" && p.name.rfind ("fill", 0) != 0)
        {
            EXPECT_FALSE (progressionOf (p.name).empty ()) << p.name << ": over which chords?";
        }

    int pairs = 0;
    for (const auto& bass : patterns)
        for (const auto& chords : patterns)
        {
            // Progressions are compared as text, so two spellings of the same chords do not pair
            // up. Each bass is held against every chords example with the same ending.
            if (bass.instrument != "bass" || chords.instrument != "chords" || progressionOf (bass.name).empty ()
                || progressionOf (bass.name) != progressionOf (chords.name))
                continue;
            SCOPED_TRACE (bass.name + " with " + chords.name);
            ++pairs;
            // The two parts treat rests differently: a resting bass is silent and is excused
            // below, while the chord it would play under goes on through the rests of the chords
            // part.
            const auto line = soundingSteps (gridLineOf (bass), false);
            const auto harmony = soundingSteps (gridLineOf (chords), true);
            ASSERT_FALSE (line.empty ());
            ASSERT_FALSE (harmony.empty ());
            // The least common multiple is the shortest span after which both loops start
            // together: 16 and 32 steps give 32, with the shorter part played twice.
            const auto length = std::lcm (line.size (), harmony.size ());
            const auto b = looped (line, length);
            const auto h = looped (harmony, length);
            // Where the chord changes, and on every half bar, the bass sounds
            // a tone of the chord above it (or rests).
            for (size_t i = 0; i < length; ++i)
            {
                const bool change = i == 0 || h[i] != h[i - 1];
                // Step 0 counts as a change, and i % 8 adds each half bar: steps 0, 8, 16 and 24
                // of a two-bar span. Between those the bass may pass through notes outside the
                // chord.
                if ((change || i % 8 == 0) && ! b[i].classes.empty ())
                {
                    EXPECT_TRUE (fitsChord (*b[i].classes.begin (), h[i])) << "step " << i;
                }
            }
        }
    // Keeps the test from passing on a sheet where no pair matched and nothing was compared.
    EXPECT_GE (pairs, 1) << "a bass and a chords example over one progression";
}

namespace
{
/** A part that voices the chords: a chords example, or an other example
    that stacks notes (a pad). Fills are left out. */
bool voicesChords (const SheetPattern& p)
{
    if (p.name.rfind ("fill", 0) == 0 || progressionOf (p.name).empty ())
        return false;
    return p.instrument == "chords" || (p.instrument == "other" && gridLineOf (p).find ('+') != std::string::npos);
}

/** Two soundings are one chord when the tones of one hold the other's: a
    seventh over its triad, a ninth over its seventh. */
bool sameChord (const Tones& a, const Tones& b)
{
    // {0, 4, 7} and {0, 4, 7, 11} are one chord, while {0, 4, 7} and {0, 5, 9} are two. An empty
    // set is contained in every other, so chordChanges passes only steps that sound.
    return std::includes (a.classes.begin (), a.classes.end (), b.classes.begin (), b.classes.end ())
        || std::includes (b.classes.begin (), b.classes.end (), a.classes.begin (), a.classes.end ());
}

/** Where a looping part moves to another chord: from the step after it last
    sounded to the step it strikes the new chord, so that a part resting over
    the bar line may come in late. */
std::vector<std::pair<size_t, size_t>> chordChanges (const std::vector<Tones>& steps)
{
    std::vector<std::pair<size_t, size_t>> changes;
    const size_t n = steps.size ();
    for (size_t i = 0; i < n; ++i)
    {
        if (steps[i].classes.empty ())
            continue;
        size_t back = 1;
        // Walks back around the loop to the last step that sounded. If no other step sounds, back
        // reaches n and no change is recorded.
        while (back < n && steps[(i + n - back) % n].classes.empty ())
            ++back;
        const auto& before = steps[(i + n - back) % n];
        // With one chord through step 5, rests on 6 to 9 and a new chord on 10, back is 5 and the
        // pair is (6, 10). When the walk wraps past step 0, n is added so that the unsigned start
        // does not underflow: i = 0 and back = 3 in 16 steps start at 14.
        if (back < n && ! sameChord (steps[i], before))
            changes.emplace_back (i + 1 - back + (back > i ? n : 0), i);
    }
    return changes;
}

/** True when every change of one part falls in the window of a change of
    the other, one for one. */
bool changeTogether (
    const std::vector<std::pair<size_t, size_t>>& one, const std::vector<std::pair<size_t, size_t>>& other, size_t n)
{
    if (one.size () != other.size ())
        return false;
    // Both distances are measured forward from the window's start, so a window may cross the
    // loop's end. With n = 16 and the window (14, 2), step 0 is 2 away and inside the 4 allowed,
    // while step 5 is 7 away and outside.
    const auto within = [n] (std::pair<size_t, size_t> w, size_t step)
    { return (step + n - w.first) % n <= (w.second + n - w.first) % n; };
    // It is enough that either strike lies in the other's window, so a part that rests and enters
    // late still agrees with one that changes on the bar.
    for (const auto& a : one)
        if (std::none_of (other.begin (), other.end (),
                [&] (const auto& b) { return within (a, b.second) || within (b, a.second); }))
            return false;
    return true;
}
} // namespace

TEST_P (GenreSheetTest, HarmonyExamplesOverOneProgressionChangeChordOnTheSameSteps)
{
    const auto patterns = parseSheetPatterns (text ());
    // b starts after a, so each pair is compared once and no pattern is compared with itself.
    for (size_t a = 0; a < patterns.size (); ++a)
        for (size_t b = a + 1; b < patterns.size (); ++b)
        {
            const auto& one = patterns[a];
            const auto& other = patterns[b];
            if (! voicesChords (one) || ! voicesChords (other) || progressionOf (one.name) != progressionOf (other.name))
                continue;
            SCOPED_TRACE (one.name + " with " + other.name);
            // Rests stay silent here even for a chords part, unlike in the bass test: chordChanges
            // needs the silent steps to work out how late a change may come.
            const auto first = soundingSteps (gridLineOf (one), false);
            const auto second = soundingSteps (gridLineOf (other), false);
            ASSERT_FALSE (first.empty ());
            ASSERT_FALSE (second.empty ());
            const auto length = std::lcm (first.size (), second.size ());
            const auto changesOne = chordChanges (looped (first, length));
            const auto changesOther = chordChanges (looped (second, length));
            EXPECT_TRUE (changeTogether (changesOne, changesOther, length))
                << changesOne.size () << " changes against " << changesOther.size ();
        }
}

TEST_P (GenreSheetTest, FillsAimAtSeamsTheFormMarksFill)
{
    const auto doc = text ();
    const auto form = sheetForm (doc);
    for (const auto& fill : parseSheetPatterns (doc.substr (doc.find ("\n### Fills\n"))))
    {
        const auto at = fill.name.find (" into the ");
        if (at == std::string::npos)
            continue;
        // The 10 is the length of " into the ", and a note in parentheses is cut off: "fill — roll
        // into the drop (soft)" leaves "drop". Without a note the rest of the name is kept whole.
        auto word = fill.name.substr (at + 10);
        word = word.substr (0, word.find (" ("));
        std::optional<SectionType> target;
        // A section's own name is tried before the general type words, so a sheet can aim a fill
        // at a section it named itself.
        for (const auto& section : form.sections)
            if (section.name == word)
                target = section.type;
        if (! target)
            target = parseSectionType (word);
        ASSERT_TRUE (target.has_value ()) << fill.name;
        // The seam is matched on the type of the section it leads to, so one fill transition into
        // any section of that type is enough.
        const bool seam = std::any_of (form.transitions.begin (), form.transitions.end (),
            [&] (const FormTransition& t) { return t.to == *target && t.kind == 0; });
        EXPECT_TRUE (seam) << fill.name << ": no seam into the " << word << " is a fill";
    }
}

// Runs each TEST_P above once for every row of the table, with the name from sheetName as the
// suffix.
INSTANTIATE_TEST_SUITE_P (Shipped, GenreSheetTest, ::testing::ValuesIn (kSheets), sheetName);

TEST (GenreSheets, TheTableCoversEveryShippedSheetAndFiveHaveASubtitle)
{
    std::vector<std::string> names;
    int subtitled = 0;
    for (const auto& row : kSheets)
    {
        names.push_back (row.name);
        const std::string doc (genreSheetText (row.name));
        const auto title = doc.substr (0, doc.find ('\n'));
        subtitled += title.back () == ')' ? 1 : 0;
    }
    // Compares whole sequences, so a shipped sheet without a row, a row without a sheet, or a
    // different order fails here.
    EXPECT_EQ (names, genreSheetNames ());
    EXPECT_EQ (subtitled, 5);
}
