/*
 * Sorts, strums, folds and fits lists of notes measured in beats, and tidies chord symbols.
 * fitPartNotes cuts a part to its bars and moves pitched notes near the key through foldPitch, and
 * lanesToNotes runs it on each pad's lane before merging the lanes into one kit part. Nearly
 * simultaneous starts are recognised by one shared tolerance, while sorting compares starts
 * exactly. The strum functions change the caller's list in place; the fitting functions return new
 * lists.
 */
#include "kobu/NoteTools.h"

#include "kobu/harmony/KitPads.h"
#include "kobu/library/KeyRelations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kobu
{
namespace
{
constexpr int kChordsInstrument = 13;
// This cap holds for each fitPartNotes call, so the eight lanes of a kit can bring up to 2048
// notes before merging, and kMaxKitNotes then limits the result.
constexpr size_t kMaxFittedNotes = 256;
constexpr size_t kMaxKitNotes = 512;
constexpr size_t kMaxChordSymbols = 8;

// A total order on starts: a NaN start never sorts before anything, so the
// comparison stays a strict weak order for the sort.
bool startBefore (double a, double b) noexcept { return !std::isnan (a) && (std::isnan (b) || a < b); }

// A NaN start is together with nothing, not even another NaN, because the comparison is false.
bool startTogether (double a, double b) noexcept { return std::abs (a - b) < kSameStartBeats; }

bool isPitched (int instrument) noexcept { return instrument >= 10 && instrument <= 17; }

// Takes the octave of the key nearest to 0, so the centre stays within -5 to 6: key 9 gives -3.
// Any other value, such as the -1 that lanesToNotes passes, gives 0.
int registerCentre (int key) noexcept
{
    if (key >= 0 && key <= 6)
        return key;
    if (key >= 7 && key <= 11)
        return key - 12;
    return 0;
}

char lowerAscii (char c) noexcept { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
} // namespace

// Stable in every order, so notes that compare equal keep their given sequence. Starts are
// compared exactly, since "within a tolerance" is not transitive and would break the sort.
void sortNotes (std::vector<Note>& notes, NoteOrder order)
{
    auto byStart = [] (const Note& a, const Note& b) { return startBefore (a.start, b.start); };
    switch (order)
    {
    case NoteOrder::byStart:
        std::stable_sort (notes.begin (), notes.end (), byStart);
        break;
    case NoteOrder::byPitch:
        std::stable_sort (
            notes.begin (), notes.end (), [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
        break;
    case NoteOrder::byPitchThenStart:
        std::stable_sort (notes.begin (), notes.end (),
            [] (const Note& a, const Note& b)
            { return a.pitch != b.pitch ? a.pitch < b.pitch : startBefore (a.start, b.start); });
        break;
    case NoteOrder::byStartThenPitch:
        std::stable_sort (notes.begin (), notes.end (),
            [] (const Note& a, const Note& b)
            {
                // Testing both directions leaves equal starts, and pairs of NaN starts, to be
                // ordered by pitch.
                if (startBefore (a.start, b.start))
                    return true;
                if (startBefore (b.start, a.start))
                    return false;
                return a.pitch < b.pitch;
            });
        break;
    }
}

// Moves a pitch by whole octaves into the three octaves from centre - 12 up to, but not including,
// centre + 24. A pitch inside stays put; one outside lands in the nearest octave of that range.
// Around 0, -13 rises by 12 to -1, and 500 drops by (476 / 12 + 1) * 12 = 480 to 20.
int foldPitch (int pitch, int centre) noexcept
{
    // In 64 bits: centre + 24 must not overflow for any centre.
    int64_t p = pitch;
    const int64_t low = (int64_t)centre - 12;
    const int64_t high = (int64_t)centre + 24;
    if (p < low)
        p += (low - p + 11) / 12 * 12;
    if (p >= high)
        p -= ((p - high) / 12 + 1) * 12;
    return (int)std::clamp<int64_t> (
        p, std::numeric_limits<int32_t>::min (), std::numeric_limits<int32_t>::max ());
}

bool hasStackedNotes (const std::vector<Note>& notes)
{
    // The closest pair of starts is a pair of neighbours once they are sorted.
    std::vector<double> starts;
    starts.reserve (notes.size ());
    for (const auto& n : notes)
        starts.push_back (n.start);
    std::sort (starts.begin (), starts.end (), startBefore);
    // NaN starts are sorted to the end, where they match no neighbour. Lists of fewer than two
    // notes never enter the loop.
    for (size_t i = 1; i < starts.size (); ++i)
        if (startTogether (starts[i - 1], starts[i]))
            return true;
    return false;
}

// Spreads each chord upwards from its lowest note, the k-th note being delayed by k * spacing. The
// result can be out of start order, because a delayed note may pass the next group; strumPart
// sorts again for callers that need the order. The negated comparison also turns away a NaN
// spacing.
void strumNotes (std::vector<Note>& notes, double spacing)
{
    if (notes.size () < 2 || !(spacing > 0.0))
        return;
    sortNotes (notes, NoteOrder::byStart);

    size_t first = 0;
    while (first < notes.size ())
    {
        size_t end = first + 1;
        // Measured from the group's first note, not the previous one, so a run of close notes
        // cannot chain into one long group.
        while (end < notes.size () && startTogether (notes[end].start, notes[first].start))
            ++end;
        if (end - first >= 2)
        {
            std::stable_sort (notes.begin () + (std::ptrdiff_t)first, notes.begin () + (std::ptrdiff_t)end,
                [] (const Note& a, const Note& b) { return a.pitch < b.pitch; });
            for (size_t k = 0; k < end - first; ++k)
            {
                auto& n = notes[first + k];
                // The first note skips the product, since 0 times an infinite spacing would be
                // NaN.
                const double delay = k == 0 ? 0.0 : (double)k * spacing;
                n.start += delay;
                // Shortened by the same delay, so the note still ends where it was written unless
                // the minimum length applies.
                n.length -= delay;
                if (n.length < kShortestNoteBeats)
                    n.length = kShortestNoteBeats;
            }
        }
        first = end;
    }
}

void strumPart (std::vector<Note>& notes, double spacing)
{
    strumNotes (notes, spacing);
    sortNotes (notes, NoteOrder::byStart);
}

// Keeps the notes that start within the rounded bar count, four beats to a bar, and returns them
// sorted by start. Notes with a NaN start fail the range test and are dropped.
std::vector<Note> fitPartNotes (const std::vector<Note>& notes, int instrument, int bars, int key)
{
    const double span = roundBars (bars) * 4.0;
    const int centre = registerCentre (key);
    auto inside = [span] (const Note& n) { return n.start >= 0.0 && n.start < span; };

    // A chords part is reduced to its lowest note per onset: the strip plays
    // the chord itself, the part only says where and from which root.
    std::vector<Note> reduced;
    const std::vector<Note>* source = &notes;
    if (instrument == kChordsInstrument && notes.size () >= 2)
    {
        // Sorted first because each note is compared only with the last one kept. Where pitches
        // tie, the earlier note stays.
        std::vector<Note> sorted = notes;
        sortNotes (sorted, NoteOrder::byStart);
        for (const auto& n : sorted)
        {
            if (!reduced.empty () && startTogether (n.start, reduced.back ().start))
            {
                if (n.pitch < reduced.back ().pitch)
                    reduced.back () = n;
            }
            else
                reduced.push_back (n);
        }
        source = &reduced;
    }

    const bool pitched = isPitched (instrument);
    int64_t shift = 0;
    if (pitched)
    {
        // Only notes that will be kept count here, so one outside the bars cannot pull the part
        // into another octave.
        std::vector<int32_t> pitches;
        for (const auto& n : *source)
            if (inside (n))
                pitches.push_back (n.pitch);
        if (!pitches.empty ())
        {
            std::sort (pitches.begin (), pitches.end ());
            const int64_t m = pitches[(pitches.size () - 1) / 2];
            // Whole octaves that bring the lower median into 0 to 11: a median of 16 gives 4 - 16
            // = -12, and -5 gives 7 + 5 = 12. The limits are multiples of 12 too, so a clamped
            // shift keeps the pitch class.
            shift = std::clamp<int64_t> ((m % 12 + 12) % 12 - m, -1200000, 1200000);
        }
    }

    std::vector<Note> out;
    for (const auto& n : *source)
    {
        if (out.size () >= kMaxFittedNotes)
            break;
        if (!inside (n))
            continue;
        Note f = n;
        // Limited to the part's span, not to the beats left after the start, so a late note may
        // ring past the end.
        f.length = std::isnan (n.length) ? 0.25 : std::clamp (n.length, kShortestNoteBeats, span);
        if (pitched)
        {
            // Bounded so that adding the centre fits in an int.
            const int64_t moved = std::clamp<int64_t> (shift + n.pitch, -1000000, 1000000);
            f.pitch = foldPitch ((int)(centre + moved), centre);
        }
        else
            f.pitch = 0;
        // A NaN velocity would pass a clamp unchanged and reach the voices.
        f.velocity = std::isnan (n.velocity) ? Note {}.velocity : std::clamp (n.velocity, 0.0f, 1.0f);
        out.push_back (f);
    }
    sortNotes (out, NoteOrder::byStart);
    return out;
}

// Each lane's index becomes the pitch of its notes, replacing whatever pitch they came with.
std::vector<Note> lanesToNotes (const std::array<std::vector<Note>, 8>& lanes, int bars)
{
    std::vector<Note> all;
    for (size_t pad = 0; pad < lanes.size (); ++pad)
        for (auto n : fitPartNotes (lanes[pad], library::kKitPads[pad].instrument, bars, -1))
        {
            n.pitch = (int32_t)pad;
            all.push_back (n);
        }
    sortNotes (all, NoteOrder::byPitchThenStart);

    std::vector<Note> merged;
    for (const auto& n : all)
    {
        // Sorting by pad first has put a pad's hits side by side. The earliest hit keeps its start
        // and length and takes the louder velocity.
        if (!merged.empty () && merged.back ().pitch == n.pitch
            && startTogether (n.start, merged.back ().start))
            merged.back ().velocity = std::max (merged.back ().velocity, n.velocity);
        else
            merged.push_back (n);
    }
    sortNotes (merged, NoteOrder::byStartThenPitch);
    // Cut after the sort by start, so the latest notes are the ones lost.
    if (merged.size () > kMaxKitNotes)
        merged.resize (kMaxKitNotes);
    return merged;
}

// Drops what it cannot read and keeps order and duplicates; the limit counts accepted symbols
// only.
std::vector<std::string> cleanChordSymbols (const std::vector<std::string>& symbols)
{
    std::vector<std::string> out;
    for (const auto& symbol : symbols)
    {
        if (out.size () >= kMaxChordSymbols)
            break;
        const auto first = symbol.find_first_not_of (" \t");
        if (first == std::string::npos)
            continue;
        const auto last = symbol.find_last_not_of (" \t");
        const std::string s = symbol.substr (first, last - first + 1);

        // A 'b' in second place is read as a flat, so "bb" is the root Bb with an empty quality.
        const size_t rootLength = s.size () >= 2 && (s[1] == '#' || s[1] == 'b') ? 2 : 1;
        std::string root = s.substr (0, rootLength);
        if (root[0] >= 'a' && root[0] <= 'g')
            root[0] = (char)(root[0] - 'a' + 'A');
        if (library::parsePitchClass (root) < 0)
            continue;

        std::string quality = s.substr (rootLength);
        std::transform (quality.begin (), quality.end (), quality.begin (), lowerAscii);
        // At most six letters or digits: "m7b5" passes, while "/a" and "sus4add9" do not. An empty
        // quality passes as well.
        const bool tidy = quality.size () < 7
            && std::all_of (quality.begin (), quality.end (),
                [] (char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
        if (!tidy)
            continue;
        out.push_back (root + quality);
    }
    return out;
}
} // namespace kobu
