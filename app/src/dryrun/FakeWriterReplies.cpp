// The fake model's answers to every call after the plan: the writers of
// waves 1 and 2 and the option leaders, the arranger, the fills and the
// transitions. Each reads only the user prompt it answers and writes fixed
// grids for exactly the strips and sections that prompt lists, so that every
// reader of the producer meets a part: lanes for a KIT, spaced grids in the
// part notation, plain numbers where asked, a groove where the strip plays
// itself. Pure: several pool threads call them at once.

#include "AiDryRun.h"

#include "kobu/library/Json.h"

#include <algorithm>
#include <array>

namespace kobu::ui
{
namespace
{
// The result carries its own surrounding quotes, so callers splice it straight into JSON and add
// none. Section names and types from the prompt pass through here, since one bare quote in them
// would break the whole reply.
juce::String quote (const juce::String& text)
{
    const auto bytes = kobu::json::quoted (text.toStdString());
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

/** The text after the first occurrence of the marker; empty without it. */
juce::String after (const juce::String& text, const juce::String& marker)
{
    const int at = text.indexOf (marker);
    return at < 0 ? juce::String() : text.substring (at + marker.length());
}

/** The text before the first occurrence of the marker; all of it without. */
juce::String upTo (const juce::String& text, const juce::String& marker)
{
    const int at = text.indexOf (marker);
    return at < 0 ? text : text.substring (0, at);
}

/** The leading decimal digits as a number; 0 without any. Held below a
    million, so a long run of digits cannot overflow. */
int leadingNumber (const juce::String& text)
{
    int n = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        n = std::min (999999, n * 10 + (int) (*p - '0'));
    return n;
}

// Indentation and empty lines survive the split. The readers below need both: indentation tells a
// strip from the lines that continue it, and an empty line ends a list.
juce::StringArray promptLines (const juce::String& user)
{
    juce::StringArray lines;
    lines.addLines (user);
    return lines;
}

/** A strip's word: after ": " up to the next blank. */
juce::String stripWord (const juce::String& line) { return upTo (after (line, ": "), " "); }

// One named bar of 16 steps. The lane serves as the grid of a melodic strip and as one lane of a
// KIT strip, so it is written without blanks.
struct FillTableEntry
{
    const char* name;
    const char* lane;
};

// The order counts: a request for n fills gets the first n entries, and the table's length is the
// upper limit for n.
constexpr std::array<FillTableEntry, 6> kFills { {
    { "SNARE ROLL", "x.x.x.x.xxxxXXXX" },
    { "KICK OUT", "....X.......X..." },
    { "THE CUT", "x...x..........." },
    { "TOM RUN", "x.xxX.xxX.xxXXXX" },
    { "CRASH IN", "X..............." },
    { "GHOST BAR", "gggggggggggggggg" },
} };

// Entries go out by section position and start again after the last, so a song may have more
// sections than the table has entries.
constexpr std::array<FillTableEntry, 6> kTransitions { {
    { "LIFT", "x...x...x...x.xx" },
    { "TURN", "x.......x...xxxx" },
    { "DROP OUT", "....x.......x..x" },
    { "SWEEP", "x...x...x...X..." },
    { "CUT", "X..............x" },
    { "PUSH", "x...x...xxxxxxxx" },
} };

/** The strips of the fill band as the fourth and fifth prompts list them:
    "slot N: WORD: part" lines, or lines that end with the word. A strip
    whose part is a groove takes no bar and is left out. */
struct BandStrips
{
    std::vector<int> melodic, kits;
};

BandStrips bandStrips (const juce::String& user)
{
    BandStrips band;
    for (const auto& line : promptLines (user))
    {
        // The indented lines under a KIT strip, such as "  kick: x...", fail this test and are not
        // taken for strips.
        if (! line.startsWith ("slot "))
            continue;
        // "slot 3: bass: 0 . 7 ." gives the kind "bass" and the part "0 . 7 .". Without a second
        // colon the kind is the whole rest and the part is empty, which is why the groove test
        // also looks at the end of the line.
        const auto rest = after (line, ": ");
        const auto kind = upTo (rest, ":").trim();
        const auto part = after (rest, ":").trim();
        if (line.trimEnd().endsWith ("groove") || part.startsWith ("groove"))
            continue;
        const int slot = leadingNumber (upTo (after (line, "slot "), ":").trim());
        (kind == "KIT" ? band.kits : band.melodic).push_back (slot);
    }
    return band;
}

/** One fill or transition bar's strip objects: the lane on every melodic
    strip, the kit lanes on every KIT strip. */
juce::String bandSlots (const BandStrips& band, const char* lane, const juce::String& kitLanes)
{
    // kitLanes goes in unescaped between braces added here, so it must be finished JSON members
    // without braces of its own. Melodic strips come first whatever the prompt's order: a KIT on
    // slot 0 with slots 1 and 3 comes out as 1, 3, 0.
    juce::StringArray objects;
    for (const int slot : band.melodic)
        objects.add ("{\"slot\": " + juce::String (slot) + ", \"grid\": " + quote (lane) + "}");
    for (const int slot : band.kits)
        objects.add ("{\"slot\": " + juce::String (slot) + ", \"lanes\": {" + kitLanes + "}}");
    return objects.joinIntoString (", ");
}

// A '|' is no blank, so two bars of lanes still count as a lane grid, and so does an empty grid.
bool isLaneGrid (const juce::String& grid) { return ! grid.containsChar (' '); }
} // namespace

// An empty result is a signal: the writer and song replies then answer "groove" with one bar. Lane
// grids here hold one bar of 16 characters, spaced ones two bars of 16 tokens with a '|' between.
juce::String AiDryRun::fakeGrid (const juce::String& word)
{
    // Built once, under the language's guard for local statics, and then only read, so the pool
    // threads can share it.
    static const std::array<std::pair<const char*, const char*>, 13> grids { {
        { "kick", "x...x...x...x..." },
        { "toms", "..............xx" },
        { "snare", "....X.......X..." },
        { "claps", "....x.......x..." },
        { "percussion", "..x...x.x...x..." },
        { "hihat", "x.x.x.x.x.x.x.x." },
        { "shakers", "xgxgxgxgxgxgxgxg" },
        { "cymbals", "x..............." },
        { "808", "@B . @8 . @B . @8 . @B . @8 . @B . @5 . | @B . @8 . @B . @8 . @B . @8 . @B . @> ." },
        { "bass", "@B . @8 . @B . @8 . @B . @8 . @B . @5 . | @B . @8 . @B . @8 . @B . @8 . @B . @> ." },
        { "keys_piano", "@ - - - - - - - @ - - - - - - - | @ - - - - - - - @ - - - - - - -" },
        { "chords", "@ - - - - - - - @ - - - - - - - | @ - - - - - - - @ - - - - - - -" },
        { "leads", ". . @5 - . . @5 - . . @6 - . @5 . @3 | . . @5 - . . @5 - . . @7 - @5 - - ." },
    } };
    if (word == "ambient")
        return "=0 - - - - - - - - - - - - - - - | =0 - - - - - - - - - - - - - - -";
    for (const auto& [name, grid] : grids)
        if (word == name)
            return grid;
    // vocals, and every word without a grid of its own
    return {};
}

// The result is never empty, so a word without a grid of its own, such as "vocals", is still
// answered as sequenced when its line asks for plain numbers.
juce::String AiDryRun::plainNumbersLine (const juce::String& word)
{
    if (word == "808" || word == "bass")
        return "0 0 12 0 3 . 0 7 0 . 10 0 12 . 3 5 | 0 0 12 0 3 . 0 7 0 . 10 0 15 . 12 10";
    return ". . 7 - . . 7 - . . 9 - . 7 . 4 | . . 7 - . . 7 - . . 10 - 7 - - .";
}

juce::String AiDryRun::fakeKitLanes (int level)
{
    juce::StringArray lanes;
    const auto lane = [&lanes] (const char* key, const char* grid) {
        lanes.add ("\"" + juce::String (key) + "\": \"" + juce::String (grid) + "\"");
    };
    lane ("kick", "x...x...x...x...|x...x...x...x.x.");
    lane ("snare", "....x.......x...|....x.......x..g");
    lane ("clap", "....x.......x...|....x.......x...");
    // Below level 3 the lane is left out, not written empty. The join at the end puts commas only
    // between the lanes present.
    if (level >= 3)
        lane ("chat", "x.x.x.x.x.x.x.x.|x.x.x.x.x.x.x.x.");
    lane ("ohat", "..x...x...x...x.|..x...x...x...x.");
    lane ("perc", "...x......x.....|...x......x.....");
    lane ("tom", "................|............xx..");
    lane ("crash", "x...............|................");
    return "{" + lanes.joinIntoString (", ") + "}";
}

juce::String AiDryRun::energyGrid (const juce::String& word, int energy)
{
    auto grid = fakeGrid (word);
    // The empty case must leave first: at energy 4 the accent below would turn "no grid" into a
    // grid of one "X".
    if (grid.isEmpty() || energy == 3)
        return grid;
    const bool lanes = isLaneGrid (grid);
    // The first step becomes an accent even where it was a rest: "....X.......X..." turns into
    // "X...X.......X...".
    if (energy >= 4)
        return lanes ? "X" + grid.substring (1) : grid;
    // The blanks in the pattern make it match a whole token, and one token replaces one, so the
    // bar keeps its 16 steps: "@B . @8 ." becomes "@B . - .".
    if (! lanes)
        return grid.replace (" @8 ", " - ");
    // Every second hit goes, counted from the left.
    juce::String thinned;
    // Hits are counted, not steps, and the first one stays: "x...x...x...x..." becomes
    // "x.......x.......". A 'g' counts too, so "xgxg" becomes "x.x.".
    int hits = 0;
    for (auto p = grid.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool hit = c == 'x' || c == 'X' || c == 'g';
        // The cast gives both branches one character type. A plain '.' would promote them to an
        // integer, and += would append digits instead of a character.
        thinned += (hit && ++hits % 2 == 0) ? juce::juce_wchar ('.') : c;
    }
    return thinned;
}

juce::String AiDryRun::variantGrid (const juce::String& grid)
{
    // A grid of four steps or fewer becomes as many dots, so the length holds and an empty grid
    // stays empty.
    if (isLaneGrid (grid))
        return grid.length() <= 4 ? juce::String ("....").substring (0, grid.length())
                                  : grid.dropLastCharacters (4) + "....";
    juce::StringArray pieces;
    pieces.addTokens (grid, " ", {});
    pieces.removeEmptyStrings();
    // The last four tokens are counted with a bar line among them, and the bar line is kept: "@ -
    // | -" becomes ". . | .", with three steps emptied.
    for (int i = std::max (0, pieces.size() - 4); i < pieces.size(); ++i)
        if (pieces[i] != "|")
            pieces.set (i, ".");
    return pieces.joinIntoString (" ");
}

juce::String AiDryRun::fakeWriterReply (const juce::String& user)
{
    const auto lines = promptLines (user);
    juce::StringArray objects;
    // Without the heading the loop starts past the end and the list stays empty. With it, the loop
    // stops at the first empty line, because later blocks can also hold lines that start with
    // "slot ".
    const int heading = lines.indexOf ("YOUR STRIPS");
    for (int i = heading < 0 ? lines.size() : heading + 1; i < lines.size() && lines[i].isNotEmpty(); ++i)
    {
        const auto& line = lines[i];
        if (! line.startsWith ("slot "))
            continue;
        const auto slot = juce::String (leadingNumber (after (line, "slot ")));
        const auto word = stripWord (line);
        if (word == "KIT")
        {
            objects.add ("  {\"slot\": " + slot + ", \"bars\": 2, \"mode\": \"sequenced\", \"lanes\": " + fakeKitLanes (3)
                         + "}");
            continue;
        }
        // The prompt asks for plain numbers, or says the strip plays itself,
        // in the middle of the strip's line as well as at its end.
        const auto grid = line.contains ("PLAIN NUMBERS") ? plainNumbersLine (word)
                          : line.contains ("plays itself") ? juce::String()
                                                           : fakeGrid (word);
        // The grid alone decides mode and bar count. "strum" hangs on the word instead, so a
        // keys_piano strip that plays itself carries it as well.
        const bool empty = grid.isEmpty();
        objects.add ("  {\"slot\": " + slot + ", \"style\": [\"dark\"], \"bars\": " + (empty ? "1" : "2")
                     + ", \"mode\": " + (empty ? "\"groove\"" : "\"sequenced\"") + ", \"grid\": " + quote (grid)
                     + (word == "keys_piano" ? ", \"strum\": true" : "") + "}");
    }
    return "{\"slots\": [\n" + objects.joinIntoString (",\n") + "\n]}";
}

// Two passes: the first gathers sections and strips, the second writes them. Writing while reading
// would not do, because the line that names the repeated sections comes after the section blocks.
juce::String AiDryRun::fakeSongReply (const FakeState&, const juce::String& user)
{
    struct Section
    {
        juce::String name, type;
        // The anchor keeps this 3, since the energy on its line is not read, and so its variants
        // come from the unchanged grids.
        int energy = 3;
        std::vector<std::pair<int, juce::String>> band;
        bool anchor = false;
    };
    std::vector<Section> sections;
    juce::String anchorName, anchorType;
    bool anchorKnown = false;
    juce::StringArray repeated;

    // Serves both kinds of strip line: "  slot 1: kick" and "slot 1: kick (1 bar): x..." each give
    // slot 1 and the word "kick".
    const auto addStrip = [] (Section& section, const juce::String& line) {
        section.band.emplace_back (leadingNumber (upTo (after (line, "slot "), ":").trim()), stripWord (line));
    };
    for (const auto& line : promptLines (user))
    {
        if (line.contains ("The anchor section is "))
        {
            // The type is the text in the first brackets of the line, so nothing bracketed may
            // stand before it.
            anchorType = upTo (after (line, "("), ")");
            anchorName = upTo (after (line, "The anchor section is "), " (");
            anchorKnown = true;
        }
        else if (line.startsWith ("section ") && line.contains ("energy "))
        {
            Section section;
            section.name = upTo (after (line, "section "), " (");
            section.type = upTo (after (line, "("), ")");
            section.energy = leadingNumber (after (line, "energy "));
            sections.push_back (std::move (section));
        }
        else if (line.startsWith ("  slot "))
        {
            if (! sections.empty() && ! line.contains ("OUT in this section"))
                addStrip (sections.back(), line);
        }
        else if (line.startsWith ("The order visits"))
        {
            // These are section names, not types: two sections can share a type while only one of
            // them repeats.
            repeated.addTokens (upTo (after (line, "visits"), " more than once"), " ", {});
            repeated.removeEmptyStrings();
        }
        else if (line.startsWith ("slot ") && line.contains ("): ") && anchorKnown)
        {
            // The first part line opens the anchor's section and the next ones join it. This
            // relies on the anchor's parts coming after the other sections.
            if (sections.empty() || ! sections.back().anchor)
            {
                Section anchor;
                anchor.name = anchorName;
                anchor.type = anchorType;
                anchor.anchor = true;
                sections.push_back (std::move (anchor));
            }
            addStrip (sections.back(), line);
        }
    }

    juce::StringArray written;
    for (const auto& section : sections)
    {
        const bool repeat = repeated.contains (section.name);
        // The anchor's parts are already written, so it gets an object only to carry variants, and
        // the branches below leave out its lanes and grid.
        if (section.anchor && ! repeat)
            continue;
        juce::StringArray strips;
        for (const auto& [slot, word] : section.band)
        {
            juce::String strip = "    {\"slot\": " + juce::String (slot);
            if (word == "KIT")
            {
                strip << ", \"bars\": 2, \"mode\": \"sequenced\"";
                if (! section.anchor)
                    strip << ", \"lanes\": " << fakeKitLanes (section.energy);
                if (repeat)
                    strip << ", \"variant_lanes\": " << fakeKitLanes (2);
            }
            else
            {
                const auto grid = energyGrid (word, section.energy);
                const bool empty = grid.isEmpty();
                strip << ", \"bars\": " << (empty ? "1" : "2") << ", \"mode\": " << (empty ? "\"groove\"" : "\"sequenced\"");
                if (! section.anchor)
                    strip << ", \"grid\": " << quote (grid);
                // The variant starts from the grid at this section's energy: a kick at 5 gives
                // "X...x...x.......". A groove strip has no grid to vary.
                if (repeat && ! empty)
                    strip << ", \"variant\": " << quote (variantGrid (section.anchor ? fakeGrid (word) : grid));
            }
            strips.add (strip + "}");
        }
        written.add ("  {\"type\": " + quote (section.type) + ", \"slots\": [\n" + strips.joinIntoString (",\n") + "]}");
    }
    return "{\"sections\": [\n" + written.joinIntoString (",\n") + "\n]}";
}

juce::String AiDryRun::fakeFillsReply (const juce::String& user)
{
    // A missing marker, a missing number and a plain 0 all read as 0 and get three fills. The
    // clamp then keeps the index inside kFills.
    int count = leadingNumber (after (user, "THE FOURTH CALL. Write "));
    if (count < 1)
        count = 3;
    count = std::clamp (count, 1, (int) kFills.size());
    const auto band = bandStrips (user);
    juce::StringArray fills;
    for (int i = 0; i < count; ++i)
    {
        const auto& fill = kFills[(size_t) i];
        // Members without braces, as bandSlots expects. The fill's lane goes to the snare, while
        // kick and crash are the same in each fill.
        const auto kit = "\"snare\": " + quote (fill.lane) + ", \"kick\": \"x.......x.......\", \"crash\": \"...............x\"";
        fills.add ("  {\"name\": " + quote (fill.name) + ", \"slots\": [" + bandSlots (band, fill.lane, kit) + "]}");
    }
    return "{\"fills\": [\n" + fills.joinIntoString (",\n") + "\n]}";
}

juce::String AiDryRun::fakeTransitionsReply (const juce::String& user)
{
    const auto band = bandStrips (user);
    const auto lines = promptLines (user);
    juce::StringArray sectionWords;
    int first = 0;
    // Without the heading this ends at lines.size(), so the next loop reads nothing and the reply
    // has an empty list.
    while (first < lines.size() && ! lines[first].startsWith ("THE SECTIONS"))
        ++first;
    // The list ends at the first line not indented by two blanks. "  INTRO (verse), 8 bars" gives
    // "INTRO".
    for (int i = first + 1; i < lines.size() && lines[i].startsWith ("  "); ++i)
        sectionWords.add (upTo (lines[i].trim(), " (").trim());

    juce::StringArray transitions;
    for (int j = 0; j < sectionWords.size(); ++j)
    {
        const auto& move = kTransitions[(size_t) j % kTransitions.size()];
        const auto kit = "\"kick\": " + quote (move.lane) + ", \"ohat\": \"..x...x...x...x.\"";
        transitions.add ("  {\"section\": " + quote (sectionWords[j]) + ", \"name\": " + quote (move.name)
                         + ", \"slots\": [" + bandSlots (band, move.lane, kit) + "]}");
    }
    return "{\"transitions\": [\n" + transitions.joinIntoString (",\n") + "\n]}";
}
} // namespace kobu::ui
