#pragma once

// How well a library row suits one strip of one brief, and the order in which
// a strip's candidates are offered: the score, a seeded jitter, the penalty
// for recently served rows and, on pitched strips, the FIT against the other
// strips. Runs on the caller's thread and only reads the rows.

#include "kobu/library/KeyRelations.h"
#include "kobu/library/LibraryFolders.h"
#include "kobu/library/SampleRequest.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/ServedMemory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kobu::ui
{
class TagLibrary;
}

namespace kobu::library
{
/** Only this many of a strip's style words count. */
inline constexpr std::size_t kMaxSlotStyleTags = 3;
/** What a row gains for lying in the chosen folder. */
inline constexpr float kFolderBonus = 7.0f;

/** What one strip asks of the library. */
struct SlotQuery
{
    int32_t instrument = -1;                ///< 0..17, -1 none
    std::string userInstrument;             ///< one of the user's own instruments under instrument
    std::vector<std::string> styleWords;    ///< most important first; the first three count
    std::optional<LibraryFolder> folder;    ///< when absent the request's folder counts
    bool instrumentPinned = false;          ///< random extra picks stay on the instrument
    int32_t kitPad = -1;                    ///< the kit pad 0..7 chosen for, -1 not a pad
    bool fillsWanted = false;               ///< for a pad: fills and rolls are welcome
    bool sequenced = false;                 ///< plays a written part from a one-shot
    std::optional<int32_t> heardVoicing;    ///< wants a loop heard with this voicing (0 mono, 1 poly)
    bool followsChords = false;             ///< a one-shot played at the chords' pitches

    /** Not a pad, and an instrument 10..17 (808 to fx). */
    bool isPitched() const noexcept { return kitPad < 0 && instrument >= 10 && instrument <= 17; }
};

/** What a build asks of the library for its eight strips: the request of
    the whole track and each strip's query. */
struct StripsRequest
{
    SampleRequest request;
    std::array<SlotQuery, 8> slots {};
};

using RowList = std::vector<const SampleTags*>;

/** Where the row lies in rows; nothing for a row that is not one of them. */
std::optional<std::size_t> rowPosition (const std::vector<SampleTags>& rows, const SampleTags& row);

/** Each row's score for one request and one query, worked out once however
    often a row is asked: a crate's ranking and its wild draws share it. A
    row of the given rows is looked up by its position; any other row is
    scored each time it is asked. The rows must not change while it lives. */
class RowScores
{
public:
    RowScores (const std::vector<SampleTags>& rows, const SampleRequest& request, const SlotQuery& query);

    /** row.score (request, query), the first time asked worked out. */
    float of (const SampleTags& row);

private:
    const std::vector<SampleTags>& rows;
    const SampleRequest& request;
    const SlotQuery& query;
    std::vector<float> known; ///< by row position, NaN until asked; sized on the first ask
};

/** The candidates ranked best first, at most count of them: rows scoring
    below 0 are left out; the key is the score with a seeded jitter of up to
    0.9, less 1 for a served row, or the FIT blend on a pitched strip with a
    fit context. One-shots come first on a sequenced strip, then rows that are
    no unwanted fill, then rows whose name says no other pad. Scores, when
    given, must be those of the same request and query. */
RowList rankRows (const RowList& candidates, const SampleRequest& request, const SlotQuery& query, uint32_t seed,
    int32_t count, const ServedMemory* served, const FitContext* fit, RowScores* scores = nullptr);

/** The rows a strip may draw from: a pad's one-shots; else the instrument's
    (or own instrument's) rows, narrowed to heard loops of the wanted voicing
    or, for a strip that follows the chords, to one-shots with a usable root. */
RowList candidatesForSlot (const ui::TagLibrary& library, const SlotQuery& query);

/** The best row of each shelf 0..7 by the words alone, ranked as rankRows
    ranks a strip that asks nothing of its own, except that a row scoring
    below 0 still counts; null for a shelf with no row the score does not
    reject (no instrument, a tempo more than 25 BPM off). */
std::array<const SampleTags*, 8> bestPerShelf (
    const ui::TagLibrary& library, const SampleRequest& request, uint32_t seed, const ServedMemory* served);

/** The canonical style words the instrument's rows carry, most used first;
    equal counts in the style-word list's order. Empty for an instrument
    outside 0..17. */
std::vector<std::string> styleWordsByCount (const ui::TagLibrary& library, int32_t instrument);

/** The canonical style words counted at least once, counts given by their
    place in the style-word list, most counted first; equal counts in list
    order. */
std::vector<std::string> styleWordsByCount (const std::vector<int32_t>& styleCounts);
} // namespace kobu::library
