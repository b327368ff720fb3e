/*
 * Turns the drum patterns of a text sheet into one-bar fills for a band of strips. sheetFills
 * picks the patterns whose name starts with "fill", names them through shortTitle and routes each
 * lane word: first to a free strip that plays that drum, else to a KIT strip with the matching pad
 * lit. oneBarNotes reads a lane's grid for both routes, and kitLanesToNotes joins the lanes of one
 * KIT strip into a single part. Nothing is kept between calls.
 */
#include "kobu/library/Fills.h"

#include "kobu/NoteTools.h"
#include "kobu/harmony/Grid.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/Sheets.h"

#include <algorithm>
#include <cmath>

namespace kobu::library
{
namespace
{
// Instruments 10 to 17 are read as pitched parts and any other number as a drum lane; 13 is read
// without spreading chord tokens into their tones.
constexpr int kFirstPitched = 10, kLastInstrument = 17, kChordsInstrument = 13;
constexpr double kBarBeats = 4.0;
/** Hits of one pad closer than this are one hit. */
constexpr double kSameHitBeats = 1.0 / 64.0;

std::string_view trimmed (std::string_view text)
{
    while (!text.empty () && (text.front () == ' ' || text.front () == '\t'))
        text.remove_prefix (1);
    while (!text.empty () && (text.back () == ' ' || text.back () == '\t' || text.back () == '\r'))
        text.remove_suffix (1);
    return text;
}

// The list is in capitals, so the word must be upper-cased before it is looked up.
bool isStopWord (std::string_view word)
{
    static constexpr std::string_view kStops[] = { "THE", "A", "AN", "AND", "INTO", "IN", "ON", "OF", "TO", "WITH",
        "THEN", "FOR" };
    return std::find (std::begin (kStops), std::end (kStops), word) != std::end (kStops);
}

void dropTrailingBlanksAndCommas (std::string& text)
{
    while (!text.empty () && (text.back () == ' ' || text.back () == ','))
        text.pop_back ();
}
} // namespace

// Keeps what follows the first em dash, in ASCII capitals, within kMaxFillTitle bytes. "snare roll
// into the drop" has blanks at 5, 10 and 15; the last one that fits is 10, which leaves "SNARE
// ROLL". A title that already fits keeps its stop words, and one with nothing left becomes "FILL".
std::string shortTitle (std::string_view text)
{
    text = trimmed (text);
    static constexpr std::string_view kEmDash = "\xe2\x80\x94";
    if (const auto dash = text.find (kEmDash); dash != std::string_view::npos)
        text = trimmed (text.substr (dash + kEmDash.size ()));
    std::string title (text);
    for (auto& c : title)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');

    if (title.size () > kMaxFillTitle)
    {
        const auto blank = title.find_last_of (' ', kMaxFillTitle - 1);
        if (blank != std::string::npos)
            title.resize (blank);
        else
        {
            // Never inside a character: a cut continuation byte is no text.
            size_t cut = kMaxFillTitle;
            // If the first byte left out is a continuation byte, the cut steps back to that
            // character's lead byte and drops the whole character.
            while (cut > 0 && ((unsigned char)title[cut] & 0xC0) == 0x80)
                --cut;
            title.resize (cut);
        }
        // Removing one stop word can bare another, so this repeats: "DROP OUT OF" becomes "DROP
        // OUT". It stops at the last remaining word, even if that is a stop word, so the title
        // isn't emptied here.
        for (;;)
        {
            dropTrailingBlanksAndCommas (title);
            const auto last = title.find_last_of (' ');
            if (last == std::string::npos || !isStopWord (std::string_view (title).substr (last + 1)))
                break;
            title.resize (last);
        }
    }
    dropTrailingBlanksAndCommas (title);
    return title.empty () ? std::string ("FILL") : title;
}

// Matches the whole trimmed word in any ASCII case, and gives -1 for other words. Several words
// share an instrument, such as crash and ride on 7.
int drumLaneIndex (std::string_view lane)
{
    std::string word (trimmed (lane));
    for (auto& c : word)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    static constexpr std::pair<std::string_view, int> kLanes[] = { { "kick", 0 }, { "tom", 1 }, { "htom", 1 },
        { "snare", 2 }, { "rim", 2 }, { "clap", 3 }, { "perc", 4 }, { "chat", 5 }, { "ohat", 5 }, { "shaker", 6 },
        { "crash", 7 }, { "ride", 7 } };
    for (const auto& [name, instrument] : kLanes)
        if (word == name)
            return instrument;
    return -1;
}

std::vector<Note> oneBarNotes (std::string_view grid, int instrument, int rootPitchClass)
{
    const bool pitched = instrument >= kFirstPitched && instrument <= kLastInstrument;
    auto read = pitched ? parsePlainGrid (grid, instrument != kChordsInstrument) : parseDrumLane (grid);
    // A grid written in the other notation still plays: the second reader's result is taken only
    // if it succeeded and has notes. Otherwise the first reader's notes go on, even from a failed
    // read.
    if (!read.ok)
    {
        auto other = pitched ? parseDrumLane (grid) : parsePlainGrid (grid, false);
        if (other.ok && !other.notes.empty ())
            read = std::move (other);
    }
    auto notes = fitPartNotes (read.notes, instrument, 1, rootPitchClass);
    // A note past the bar line would sound over the next section's downbeat.
    notes.erase (std::remove_if (notes.begin (), notes.end (),
                     [] (const Note& n) { return !(n.start >= 0.0 && n.start < kBarBeats); }),
        notes.end ());
    // Runs after the filter, so kBarBeats - start is above zero. A note at 3.5 with length 2 is
    // cut to 0.5.
    for (auto& n : notes)
        n.length = std::min (n.length, kBarBeats - n.start);
    return notes;
}

// Reads each lane with its pad's instrument and then overwrites the pitch with the pad number,
// which is how a KIT part says what to hit. Lanes without a pad are skipped. The result is ordered
// by start, then pad.
std::vector<Note> kitLanesToNotes (const std::vector<std::pair<std::string, std::string>>& lanes)
{
    std::vector<Note> all;
    for (const auto& [word, grid] : lanes)
    {
        const int pad = padIndexForLane (word);
        if (pad < 0 || pad >= kKitPadCount)
            continue;
        for (auto n : oneBarNotes (grid, kKitPads[(size_t)pad].instrument, -1))
        {
            n.pitch = pad;
            all.push_back (n);
        }
    }
    // Pad comes before start here so that hits of one pad are neighbours. In start order, a kick
    // between a crash and a ride would hide them from the comparison with the last kept hit.
    std::stable_sort (all.begin (), all.end (),
        [] (const Note& a, const Note& b) { return a.pitch != b.pitch ? a.pitch < b.pitch : a.start < b.start; });
    // A crash and a ride on one step are one cymbal hit, at the louder of them.
    std::vector<Note> kept;
    for (const auto& n : all)
    {
        // Distance is measured from the kept hit, not from the last merged one: hits at 0, 0.01
        // and 0.02 beats leave two, since 0.02 is over 1/64. The kept hit holds its own start and
        // length.
        if (!kept.empty () && kept.back ().pitch == n.pitch && std::abs (n.start - kept.back ().start) < kSameHitBeats)
            kept.back ().velocity = std::max (kept.back ().velocity, n.velocity);
        else
            kept.push_back (n);
    }
    std::stable_sort (kept.begin (), kept.end (),
        [] (const Note& a, const Note& b) { return a.start != b.start ? a.start < b.start : a.pitch < b.pitch; });
    return kept;
}

// Gives at most count fills in sheet order; a count of zero or less gives none. stripInstrument
// holds a drum index per strip, or -2 for a KIT strip, and bit p of litPads says that pad p of
// that strip is lit.
std::vector<Fill> sheetFills (std::string_view sheet, const std::array<int, kFillStrips>& stripInstrument, int count,
    const std::array<uint8_t, kFillStrips>& litPads)
{
    std::vector<Fill> fills;
    if (count <= 0)
        return fills;
    constexpr int kKitStrip = -2;
    for (const auto& pattern : parseSheetPatterns (sheet))
    {
        if ((int)fills.size () >= count)
            break;
        // Only the first four bytes are compared, in any ASCII case.
        std::string head = pattern.name.substr (0, 4);
        for (auto& c : head)
            if (c >= 'A' && c <= 'Z')
                c = (char)(c - 'A' + 'a');
        if (head != "fill")
            continue;

        Fill fill;
        fill.name = shortTitle (pattern.name);
        std::array<bool, kFillStrips> taken {};
        std::array<std::vector<std::pair<std::string, std::string>>, kFillStrips> kitLanes {};
        for (const auto& [word, grid] : pattern.lines)
        {
            const int drum = drumLaneIndex (word);
            if (drum < 0)
                continue;
            bool placed = false;
            for (size_t s = 0; s < (size_t)kFillStrips && !placed; ++s)
                if (!taken[s] && stripInstrument[s] == drum)
                {
                    // One strip takes one lane. With two strips on instrument 7, crash goes to the
                    // first and ride to the second; with a single one, ride goes on to the KIT
                    // search below.
                    taken[s] = true;
                    fill.notes[s] = oneBarNotes (grid, drum, -1);
                    placed = true;
                }
            if (placed)
                continue;
            const int pad = padIndexForLane (word);
            if (pad < 0)
                continue;
            for (size_t s = 0; s < (size_t)kFillStrips; ++s)
                if (stripInstrument[s] == kKitStrip && ((litPads[s] >> pad) & 1) != 0)
                {
                    // Lanes are gathered first and converted together after the loop, because
                    // crash and ride merge only within one kitLanesToNotes call. The first KIT
                    // strip with the pad lit takes the lane.
                    kitLanes[s].emplace_back (word, grid);
                    break;
                }
        }
        // This can't overwrite a lane placed above: a KIT strip is marked -2, while placed lanes
        // matched an index of zero or more.
        for (size_t s = 0; s < (size_t)kFillStrips; ++s)
            if (!kitLanes[s].empty ())
                fill.notes[s] = kitLanesToNotes (kitLanes[s]);
        // A fill in which no strip got a note is dropped and doesn't use up the count.
        if (std::any_of (fill.notes.begin (), fill.notes.end (), [] (const auto& n) { return !n.empty (); }))
            fills.push_back (std::move (fill));
    }
    return fills;
}
} // namespace kobu::library
