/*
 * Decides from sample file names and tags which samples a drum kit pad can play. A path is first
 * cut to its file name and split into words, so folder names have no say in the checks. Small
 * yes-or-no readers then look for open hats, rides, fills or the words of another pad.
 * samplesForPad joins this to the library: it takes the rows of the pad's instrument and lets the
 * open hat check divide two of the pads.
 */
#include "kobu/library/KitPadNames.h"

#include "kobu/harmony/KitPads.h"
#include "kobu/library/NameWords.h"
#include "kobu/library/PathTags.h"
#include "kobu/library/SampleTags.h"
#include "kobu/library/TagLibrary.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
std::vector<Word> fileNameWords (std::string_view path) { return nameWords (fileNamePart (path)); }

bool isOneOf (std::string_view word, std::initializer_list<std::string_view> options)
{
    return std::find (options.begin(), options.end(), word) != options.end();
}
} // namespace

// One closing word settles the answer wherever it stands, so "hat_ch_open" is not open. "open" and
// "close" also count inside a longer word, as in "reopened"; the short forms must be the whole
// word, or "oh" would match far too much.
bool nameSaysOpenHat (std::string_view path)
{
    bool open = false;
    for (const auto& w : fileNameWords (path))
    {
        if (w.lower.find ("close") != std::string::npos || isOneOf (w.lower, { "ch", "chh", "chat" }))
            return false;
        if (w.lower.find ("open") != std::string::npos || isOneOf (w.lower, { "oh", "ohh", "ohat" }))
            open = true;
    }
    return open;
}

// The word must begin with "ride": "ridebell" passes and "Bride" does not.
bool nameSaysRide (std::string_view path)
{
    const auto words = fileNameWords (path);
    return std::any_of (words.begin(), words.end(),
                        [] (const Word& w) { return w.lower.size() >= 4 && w.lower.compare (0, 4, "ride") == 0; });
}

// Gives one flag for each given word, in the given order. Only the name is lowered, so a given
// word with a capital never matches.
std::vector<bool> nameHasWords (std::string_view name, const std::vector<std::string>& words)
{
    std::vector<bool> flags (words.size(), false);
    if (words.empty())
        return flags;
    const auto nameWordList = nameWords (name);
    for (size_t i = 0; i < words.size(); ++i)
        flags[i] = std::any_of (nameWordList.begin(), nameWordList.end(),
                                [&] (const Word& w) { return w.lower == words[i]; });
    return flags;
}
} // namespace kobu::library

namespace kobu::library
{
bool SampleTags::nameSaysFill() const
{
    for (const auto& word : styleWords())
        if (word == "fill" || word == "roll")
            return true;
    const auto words = fileNameWords (path);
    return std::any_of (words.begin(), words.end(), [] (const Word& w) { return isFillWord (w.lower); });
}

// Words for the pad's own instrument don't count, nor do words for an instrument that no pad
// plays.
bool SampleTags::nameSaysOtherPad (int pad) const
{
    if (pad < 0 || pad >= kKitPadCount)
        return false;
    const int32_t own = kKitPads[(size_t) pad].instrument;
    const auto isPadInstrument = [] (int instrument) {
        return std::any_of (kKitPads.begin(), kKitPads.end(), [&] (const KitPad& p) { return p.instrument == instrument; });
    };
    for (const auto& w : fileNameWords (path))
        if (const int other = instrumentOfNameWord (w.lower); other >= 0 && other != own && isPadInstrument (other))
            return true;
    return false;
}

std::vector<const SampleTags*> samplesForPad (const ui::TagLibrary& library, int pad)
{
    std::vector<const SampleTags*> out;
    if (pad < 0 || pad >= kKitPadCount)
        return out;
    const int32_t instrument = kKitPads[(size_t) pad].instrument;
    for (const auto* row : library.rowsOfInstrument (instrument))
    {
        if (row->path.empty() || ! row->instrument.is (instrument) || ! row->kind.is (1))
            continue;
        // Pad 3 drops the names that say open and pad 4 keeps only those, so no row passes both
        // checks.
        if (pad == 3 && nameSaysOpenHat (row->path))
            continue;
        if (pad == 4 && ! nameSaysOpenHat (row->path))
            continue;
        out.push_back (row);
    }
    return out;
}
} // namespace kobu::library
