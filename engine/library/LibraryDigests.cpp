/*
 * Turns tagged sample rows into short text summaries with counts: the whole library, single
 * instruments, loops by how they were heard, and kit pads. Most of the work has two steps: a pass
 * over the rows fills a tally, then a text function prints it. Style and genre counts are plain
 * vectors indexed by place in styleWordList and kGenreWords, so a vector must be sized and printed
 * with the list it was counted by. libraryDigests makes the library text and all instrument lines
 * together, sharing the tallies between them.
 */
#include "kobu/library/LibraryDigests.h"

#include "kobu/harmony/GenreWords.h"
#include "kobu/harmony/KitPads.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/KitPadNames.h"
#include "kobu/library/SampleScoring.h"
#include "kobu/library/TagLibrary.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kobu::library
{
namespace
{
// sectionDigest recognises this answer by the words "nothing indexed", so they must stay in it and
// must not appear in an ordinary instrument line.
const char* const kNothingIndexed = "nothing indexed for this section";

// Holds the genre words as strings because appendTopWords takes a vector of strings. The order is
// that of kGenreWords, so position g means the same genre in both.
const std::vector<std::string>& genreWordList()
{
    static const std::vector<std::string> list (kGenreWords.begin(), kGenreWords.end());
    return list;
}

// Adds the row's listed style words and genre words to the counts.
void countWords (const SampleTags& row, std::vector<int32_t>& styleCounts, std::vector<int32_t>& genreCounts)
{
    // A style word that has no position in the list is skipped. The position is used as an index
    // unchecked, so styleCounts must be as long as styleWordList.
    row.forEachStyleWord ([&] (std::string_view word) {
        if (const auto at = styleWordPosition (word))
            ++styleCounts[*at];
    });
    // Both genre fields add on their own, so the genre counts together can exceed the number of
    // rows. A genre outside the list adds nothing.
    for (const auto* genre : { &row.genre, &row.genre2 })
        if (genre->value)
            for (size_t g = 0; g < kGenreWords.size(); ++g)
                if (*genre->value == kGenreWords[g])
                    ++genreCounts[g];
}

void widenTempo (const SampleTags& row, int32_t& lowest, int32_t& highest)
{
    if (! row.bpm.value)
        return;
    highest = std::max (highest, *row.bpm.value);
    // A lowest of 0 means no tempo seen yet; a plain min would stay at 0 for good. With 120 and
    // then 90, the range goes from 120-120 to 90-120.
    lowest = lowest == 0 ? *row.bpm.value : std::min (lowest, *row.bpm.value);
}

// The break goes in front of a new line, not after the old one, so the finished text neither
// starts nor ends with an empty line.
void newLine (std::string& text)
{
    if (! text.empty())
        text += '\n';
}

// Only a voicing whose source is audio counts; a loop whose voicing was tagged in some other way
// is not heard. Voicing 1 is printed as POLY and 0 as MONO.
bool heardAs (const SampleTags& row, int32_t voicing)
{
    return row.kind.is (0) && ! row.playsAsTrack() && row.voicing.value && row.voicing.source == TagSource::audio
           && *row.voicing.value == voicing;
}
} // namespace

namespace
{
// What WHAT THE LIBRARY HOLDS counts of the rows that play as no track.
struct Stock
{
    std::array<int32_t, kInstrumentCount> instruments {};
    std::vector<int32_t> genres = std::vector<int32_t> (kGenreWords.size(), 0);
    std::vector<int32_t> styleCounts = std::vector<int32_t> (styleWordList().size(), 0);
    // Each row adds to just one of loops, oneShots and unknown, so these three sum to total.
    // Lowest and highest stay 0 until a row has a tempo.
    int32_t lowest = 0, highest = 0, loops = 0, oneShots = 0, unknown = 0, keyed = 0, total = 0;
};

// Counts one row that plays as no track; its style and genre words only
// with words (a caller that counted them elsewhere adds them itself).
void addToStock (Stock& stock, const SampleTags& row, bool words)
{
    // The total takes in rows with no instrument or one out of range, so the instrument counts can
    // sum to less than it.
    ++stock.total;
    if (row.instrument.value && *row.instrument.value >= 0 && *row.instrument.value < kInstrumentCount)
        ++stock.instruments[(size_t) *row.instrument.value];
    if (words)
        countWords (row, stock.styleCounts, stock.genres);
    widenTempo (row, stock.lowest, stock.highest);
    if (row.root.value)
        ++stock.keyed;
    // Kind 0 is a loop and any other set value counts as a one-shot.
    if (row.kind.value)
        ++(*row.kind.value == 0 ? stock.loops : stock.oneShots);
    else
        ++stock.unknown;
}

std::string stockText (const Stock& stock)
{
    const auto& styles = styleWordList();
    std::string text = "instruments available (name: count) \xe2\x80\x94 ask only for these:";
    // Instruments are listed even at 0, while genres and styles appear only when counted. With
    // none counted, their heading stands alone.
    for (int i = 0; i < kInstrumentCount; ++i)
        text += "\n  " + std::string (kInstrumentWords[(size_t) i]) + ": " + std::to_string (stock.instruments[(size_t) i]);
    text += "\ngenres present:";
    for (size_t g = 0; g < kGenreWords.size(); ++g)
        if (stock.genres[g] > 0)
            text += " " + std::string (kGenreWords[g]) + "(" + std::to_string (stock.genres[g]) + ")";
    text += "\nstyles present:";
    for (size_t s = 0; s < styles.size(); ++s)
        if (stock.styleCounts[s] > 0)
            text += " " + styles[s] + "(" + std::to_string (stock.styleCounts[s]) + ")";
    text += "\ntempo range: ";
    text += stock.lowest > 0 ? std::to_string (stock.lowest) + "-" + std::to_string (stock.highest) + " bpm"
                             : "no sample states a tempo";
    text += "\nloops: " + std::to_string (stock.loops) + ", one-shots: " + std::to_string (stock.oneShots);
    if (stock.unknown > 0)
        text += ", unknown: " + std::to_string (stock.unknown);
    text += ", with a known key: " + std::to_string (stock.keyed) + ", total: " + std::to_string (stock.total);
    return text;
}

// The musician's own instruments and own words with their counts.
void appendOwnWords (std::string& text, const std::vector<SampleTags>& rows, const UserVocab& vocab)
{
    if (! vocab.instruments.empty())
    {
        text += "\nthe musician's own instruments (name: count, and the one of the eighteen it is a kind of):";
        for (const auto& own : vocab.instruments)
        {
            // A row must carry both the parent instrument and the own name, so the same name under
            // another parent is not counted.
            const auto count = std::count_if (rows.begin(), rows.end(), [&] (const SampleTags& r) {
                return ! r.playsAsTrack() && r.instrument.is (own.parent) && r.userInstrument.is (own.name);
            });
            text += "\n  " + own.name + ": " + std::to_string (count) + " (a kind of "
                    + std::string (instrumentWord (own.parent)) + ")";
        }
    }
    if (! vocab.concepts.empty())
    {
        text += "\nthe musician's own words, each a bundle of the genres and styles above \xe2\x80\x94 when the brief says "
                "one, it means its parts:";
        for (const auto& entry : vocab.concepts)
        {
            // Each entry goes over all rows by itself, so a sample that matches two entries is
            // counted in both.
            const auto count = std::count_if (rows.begin(), rows.end(),
                [&] (const SampleTags& r) { return ! r.playsAsTrack() && entry.matches (r); });
            text += "\n  " + entry.name + " = " + entry.describe() + " (" + std::to_string (count) + " samples)";
        }
    }
}
} // namespace

std::string stockLines (const std::vector<SampleTags>& rows)
{
    Stock stock;
    // Tracks are skipped here because addToStock makes no such check. Words are counted for every
    // row, as no tally has counted them before.
    for (const auto& row : rows)
        if (! row.playsAsTrack())
            addToStock (stock, row, true);
    return stockText (stock);
}

std::string libraryDigest (const std::vector<SampleTags>& rows, const UserVocab& vocab)
{
    std::string text = stockLines (rows);
    appendOwnWords (text, rows, vocab);
    return text;
}

// Appends the words with the highest counts, at most limit of them, and leaves text untouched when
// none was counted, so no heading is left empty. The heading brings its own separator. Counts 2,
// 0, 5, 2 with a limit of 2 print the third word and then the first.
void appendTopWords (std::string& text, const std::vector<int32_t>& counts, const std::vector<std::string>& list,
    size_t limit, std::string_view heading)
{
    std::vector<size_t> counted;
    // Sorts positions rather than counts, so each count still finds its word in the list
    // afterwards.
    for (size_t i = 0; i < counts.size() && i < list.size(); ++i)
        if (counts[i] >= 1)
            counted.push_back (i);
    if (counted.empty())
        return;
    // Stable, so that equal counts keep list order however many are counted.
    std::stable_sort (counted.begin(), counted.end(), [&] (size_t a, size_t b) { return counts[a] > counts[b]; });
    text += heading;
    for (size_t k = 0; k < counted.size() && k < limit; ++k)
        text += (k == 0 ? " " : ", ") + list[counted[k]] + "(" + std::to_string (counts[counted[k]]) + ")";
}


namespace
{
// What one instrument's line counts of its rows, tracks left out.
struct InstrumentTally
{
    int32_t count = 0, oneShots = 0, loops = 0, unknown = 0, lowest = 0, highest = 0;
    std::vector<int32_t> styleCounts = std::vector<int32_t> (styleWordList().size(), 0);
    std::vector<int32_t> genreCounts = std::vector<int32_t> (kGenreWords.size(), 0);
};

// Counts every row that rowsOfInstrument hands over and does not check for tracks itself; leaving
// them out rests on that call.
InstrumentTally tallyOf (const ui::TagLibrary& library, int32_t instrument)
{
    InstrumentTally tally;
    for (const auto* row : library.rowsOfInstrument (instrument))
    {
        ++tally.count;
        if (row->kind.value)
            ++(*row->kind.value == 0 ? tally.loops : tally.oneShots);
        else
            ++tally.unknown;
        widenTempo (*row, tally.lowest, tally.highest);
        countWords (*row, tally.styleCounts, tally.genreCounts);
    }
    return tally;
}

// The line of one instrument 0..17.
std::string lineOf (int32_t instrument, const InstrumentTally& tally)
{
    // The instrument is used as an index unchecked, so callers must pass one in range.
    std::string text = std::string (kInstrumentWords[(size_t) instrument]) + ": " + std::to_string (tally.count);
    if (tally.count == 0)
        return text + " \xe2\x80\x94 none indexed, do not ask for this";
    text += " (" + std::to_string (tally.oneShots) + " one-shots, " + std::to_string (tally.loops) + " loops";
    if (tally.unknown > 0)
        text += ", " + std::to_string (tally.unknown) + " unknown";
    text += ")";
    // widenTempo sets both ends together, so a highest above 0 means that lowest is set too.
    if (tally.highest > 0)
        text += "; tempo " + std::to_string (tally.lowest) + "-" + std::to_string (tally.highest);
    appendTopWords (text, tally.styleCounts, styleWordList(), 8, "; styles:");
    appendTopWords (text, tally.genreCounts, genreWordList(), 4, "; genres:");
    return text;
}

// The musician's own instruments under the instrument, on its line.
void appendOwnInstruments (std::string& line, const ui::TagLibrary& library, int32_t instrument, const UserVocab& vocab)
{
    // The names are gathered apart so that the heading is added only when there is one. An own
    // instrument without samples is still shown, with a 0.
    std::string own;
    for (const auto& ownInstrument : vocab.instrumentsUnder (instrument))
    {
        own += own.empty() ? " " : ", ";
        own += ownInstrument.get().name + "("
               + std::to_string (library.rowsOfUserInstrument (instrument, ownInstrument.get().name).size()) + ")";
    }
    if (! own.empty())
        line += "; the musician's own:" + own;
}
} // namespace

// Writes one line per instrument in the order given; an instrument given twice gets two lines.
// Numbers out of range are skipped, and if none is left the fixed answer is returned instead of an
// empty text.
std::string instrumentLine (const ui::TagLibrary& library, const std::vector<int32_t>& instruments)
{
    std::string text;
    for (const int32_t instrument : instruments)
    {
        if (instrument < 0 || instrument >= kInstrumentCount)
            continue;
        newLine (text);
        text += lineOf (instrument, tallyOf (library, instrument));
    }
    return text.empty() ? kNothingIndexed : text;
}

std::string sectionDigest (const ui::TagLibrary& library, const std::vector<int32_t>& instruments, const UserVocab& vocab)
{
    if (vocab.instruments.empty())
        return instrumentLine (library, instruments);
    std::string text;
    for (const int32_t instrument : instruments)
    {
        // Asks for one instrument at a time so that its own instruments can be put at the end of
        // the right line.
        std::string line = instrumentLine (library, { instrument });
        // This drops only numbers out of range. An instrument with no rows reads "none indexed",
        // which does not match, so its line stays.
        if (line.find ("nothing indexed") != std::string::npos)
            continue;
        appendOwnInstruments (line, library, instrument, vocab);
        newLine (text);
        text += line;
    }
    return text.empty() ? kNothingIndexed : text;
}

LibraryDigests libraryDigests (const ui::TagLibrary& library, const UserVocab& vocab)
{
    LibraryDigests digests;
    // Each instrument's rows are counted once, for its own line and for the
    // stock; only the rows of no instrument have their words counted again.
    std::array<InstrumentTally, kInstrumentCount> tallies;
    for (int32_t i = 0; i < kInstrumentCount; ++i)
        tallies[(size_t) i] = tallyOf (library, i);
    Stock stock;
    // Words are counted here only for rows without a valid instrument. The other rows' words come
    // from the tallies in the next loop; counting them here as well would double them.
    for (const auto& row : library.rows())
        if (! row.playsAsTrack())
            addToStock (stock, row,
                        ! row.instrument.value || *row.instrument.value < 0 || *row.instrument.value >= kInstrumentCount);
    for (int32_t i = 0; i < kInstrumentCount; ++i)
    {
        const auto& tally = tallies[(size_t) i];
        for (size_t w = 0; w < stock.styleCounts.size(); ++w)
            stock.styleCounts[w] += tally.styleCounts[w];
        for (size_t g = 0; g < stock.genres.size(); ++g)
            stock.genres[g] += tally.genreCounts[g];
        auto& digest = digests.instruments[(size_t) i];
        digest.section = lineOf (i, tally);
        // Adds the own instruments under the same condition as sectionDigest, so the line for one
        // instrument reads alike from both.
        if (! vocab.instruments.empty())
            appendOwnInstruments (digest.section, library, i, vocab);
        digest.styles = styleWordsByCount (tally.styleCounts);
    }
    // Must follow the loop above, which adds the instruments' style and genre counts to the stock.
    digests.library = stockText (stock);
    appendOwnWords (digests.library, library.rows(), vocab);
    return digests;
}

// Searches from the front and adds unknown text at the end, so entries stay unique and stand in
// the order first met. The time grows with the number of different texts.
void tallyWord (WordTally& tally, const std::string& text)
{
    for (auto& entry : tally)
        if (entry.first == text)
        {
            ++entry.second;
            return;
        }
    tally.emplace_back (text, 1);
}

// Takes a copy, so sorting leaves the caller's tally as it was. Equal counts go by name, which
// keeps the text free of row order: F 2, C 3, Am 2 gives "C 3, Am 2, F 2". At most six entries are
// printed.
std::string topCountsText (WordTally entries)
{
    if (entries.empty())
        return "none";
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::string text;
    for (size_t k = 0; k < entries.size() && k < 6; ++k)
        text += (k == 0 ? "" : ", ") + entries[k].first + " " + std::to_string (entries[k].second);
    return text;
}

// Summarises the loops by heard voicing, and always ends with the count of one-shots that can
// follow the chords, even when no loop was heard.
std::string heardDigest (const std::vector<SampleTags>& rows)
{
    struct Group
    {
        int32_t loops = 0;
        std::array<int32_t, kInstrumentCount> instruments {};
        WordTally genres, keys;
    };
    Group groups[2]; // 0 POLY (voicing 1), 1 MONO (voicing 0)
    // One slot for each of the instruments 10 to 17; slot i belongs to instrument 10 + i, both
    // when counting and when printing.
    std::array<int32_t, 8> oneShots {};
    // One pass counts the heard loops and the one-shots that follow the chords.
    for (const auto& row : rows)
    {
        // Rows that are not heard loops get -1 but still go on to the one-shot check below.
        const int g = heardAs (row, 1) ? 0 : heardAs (row, 0) ? 1 : -1;
        if (g >= 0)
        {
            auto& group = groups[g];
            ++group.loops;
            if (row.instrument.value && *row.instrument.value >= 0 && *row.instrument.value < kInstrumentCount)
                ++group.instruments[(size_t) *row.instrument.value];
            if (row.genre.value)
                tallyWord (group.genres, *row.genre.value);
            // A root A with a minor scale gives "Am", or "Am?" when the root was heard in the
            // audio. The two are separate entries, so stated and guessed keys are never added
            // together.
            if (row.root.value)
                tallyWord (group.keys, *row.root.value + (row.scale.is ("minor") ? "m" : "")
                                           + (row.root.source == TagSource::audio ? "?" : ""));
        }

        // The instrument range is checked before the subtraction below, which keeps the index
        // within the eight slots.
        if (! row.kind.is (1) || ! row.instrument.value || *row.instrument.value < 10 || *row.instrument.value > 17
            || row.playsAsTrack() || ! row.root.value)
            continue;
        // A root that was only heard does not count for a sample with voicing 1 or for instrument
        // 13. A root from another source counts in both cases.
        if (row.root.source == TagSource::audio && (row.voicing.is (1) || *row.instrument.value == 13))
            continue;
        ++oneShots[(size_t) (*row.instrument.value - 10)];
    }
    // Starts with a line break of its own, so the texts it is added to must not end with one.
    std::string oneShotLine = "\n  ONE-SHOTS THAT FOLLOW THE CHORDS (a root stated, or heard on a single note): ";
    for (size_t i = 0; i < oneShots.size(); ++i)
        oneShotLine += (i == 0 ? "" : ", ") + std::string (kInstrumentWords[10 + i]) + " " + std::to_string (oneShots[i]);

    if (groups[0].loops + groups[1].loops == 0)
        return "  none heard yet \xe2\x80\x94 no loop can lead this track; write the lead (BASS MELODY, MAIN MELODY or "
               "CHORD PROGRESSION)"
               + oneShotLine;

    std::string text;
    const char* heads[2] = { "  POLY LOOP (already chords): ", "  MONO LOOP (one line at a time): " };
    for (int g = 0; g < 2; ++g)
    {
        const auto& group = groups[g];
        if (g > 0)
            text += '\n';
        text += heads[g] + std::to_string (group.loops);
        // An empty group keeps its line with a 0 but has no breakdown, which would only read
        // "none" three times.
        if (group.loops == 0)
            continue;
        WordTally byInstrument;
        for (int i = 0; i < kInstrumentCount; ++i)
            if (group.instruments[(size_t) i] > 0)
                byInstrument.emplace_back (std::string (kInstrumentWords[(size_t) i]), group.instruments[(size_t) i]);
        text += " \xe2\x80\x94 by instrument: " + topCountsText (byInstrument);
        text += "; by genre: " + topCountsText (group.genres);
        text += "; by key (? = heard, a guess): " + topCountsText (group.keys);
    }
    return text + oneShotLine;
}

// Lists every pad, empty ones too, with the rows samplesForPad chooses, so the counts follow the
// same open hat and one-shot rules.
std::string kitDigest (const ui::TagLibrary& library)
{
    std::string text = "drum kit pads (known one-shots only; a KIT strip plays nothing else, and a pad at 0 stays empty):";
    for (int pad = 0; pad < kKitPadCount; ++pad)
    {
        const auto rows = samplesForPad (library, pad);
        std::vector<int32_t> styleCounts (styleWordList().size(), 0), genreCounts (kGenreWords.size(), 0);
        int32_t rides = 0;
        for (const auto* row : rows)
        {
            countWords (*row, styleCounts, genreCounts);
            // Rides are told apart only on pad index 7, which is printed as pad 8 since the text
            // numbers pads from 1.
            if (pad == 7 && nameSaysRide (row->path))
                ++rides;
        }
        text += "\n  " + std::to_string (pad + 1) + " " + kKitPads[(size_t) pad].name + ": " + std::to_string (rows.size());
        if (pad == 7 && ! rows.empty())
            text += " (" + std::to_string (rides) + " rides)";
        appendTopWords (text, styleCounts, styleWordList(), 6, "; styles:");
        appendTopWords (text, genreCounts, genreWordList(), 3, "; genres:");
    }
    return text;
}

// Counts by running candidatesForSlot with only the instrument and heard voicing set, so the
// number follows that search's rules and costs a full search. An instrument out of range gives 0
// without searching.
uint32_t heardCount (const ui::TagLibrary& library, int32_t instrument, int32_t voicing)
{
    if (instrument < 0 || instrument >= kInstrumentCount)
        return 0;
    SlotQuery query;
    query.instrument = instrument;
    query.heardVoicing = voicing;
    return (uint32_t) candidatesForSlot (library, query).size();
}
} // namespace kobu::library
