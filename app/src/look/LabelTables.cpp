#include "LabelTables.h"

#include "kobu/harmony/KitPads.h"
#include "kobu/library/NameWords.h"

#include <algorithm>

namespace kobu::ui
{
static_assert (ModeLoop == 0 && ModeOneShot == 1 && ModeSlice == 2 && ModeSynth == 3 && ModeKit == 4,
    "the mode labels are indexed by the play mode");

// Defined in this order: static initialisation within one file follows it.
const juce::String shareSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");
const juce::String estimatePrefix = juce::String::fromUTF8 ("\xe2\x89\x88 ");
const juce::String modeLabel[ModeKit + 1] = { "LOOP", "1-SHOT", "SLICE", "SYNTH", "KIT" };
const juce::String unknownPlaceholder = juce::String::fromUTF8 ("\xe2\x80\x94  (unknown)");
const juce::String taggerSeparator = juce::String::fromUTF8 (" \xc2\xb7 ");
} // namespace kobu::ui

namespace kobu
{
namespace
{
using Words = std::vector<std::string_view>;

const Words genericDrumWords { "drum", "drums", "one", "shot", "shots", "oneshot", "oneshots",
                               "os", "hit", "hits", "sample", "samples" };
const Words hatWords { "hat", "hats", "hihat", "hihats", "hh", "hi" };
// One row per lane, in kit pad order; the hat lanes take hatWords too.
const Words laneDrumWords[8] = {
    { "kick", "kicks", "kik", "bd" },
    { "snare", "snares", "snr", "sd" },
    { "clap", "claps" },
    { "closed", "close", "ch", "chh", "chat" },
    { "open", "oh", "ohh", "ohat" },
    { "perc", "percs", "percussion" },
    { "tom", "toms" },
    { "cymbal", "cymbals", "cym" },
};

bool listed (const Words& words, const std::string& word)
{
    return std::find (words.begin(), words.end(), word) != words.end();
}

bool hasLowerLetter (const std::string& text)
{
    return std::any_of (text.begin(), text.end(), [] (char c) { return c >= 'a' && c <= 'z'; });
}

std::string joined (std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last,
                    int lane, bool dropClassWords)
{
    std::string out;
    for (auto w = first; w != last; ++w)
    {
        const auto lower = library::asciiLower (*w);
        if (dropClassWords && isDrumClassWord (lower, lane))
            continue;
        if (! out.empty())
            out += ' ';
        out += lower;
    }
    return out;
}
} // namespace

std::vector<std::string> splitNameWords (std::string_view name)
{
    std::vector<library::Word> pieces;
    library::forEachPiece (
        name, [] (char c) { return c == ' ' || c == '-' || c == '.' || c == '_'; },
        [&pieces] (std::string_view piece) { library::splitCamelWords (piece, pieces); });
    std::vector<std::string> words;
    words.reserve (pieces.size());
    for (auto& w : pieces)
        words.push_back (std::move (w.text));
    return words;
}

bool isAllCaps (const std::string& word)
{
    const auto upper = [] (char c) { return c >= 'A' && c <= 'Z'; };
    return ! hasLowerLetter (word) && std::any_of (word.begin(), word.end(), upper);
}

bool isDrumClassWord (const std::string& lowerWord, int lane)
{
    if (listed (genericDrumWords, lowerWord))
        return true;
    if (lane < 0 || lane >= 8)
        return false;
    const bool hat = lane == 3 || lane == 4;
    return listed (laneDrumWords[lane], lowerWord) || (hat && listed (hatWords, lowerWord));
}
} // namespace kobu

std::string kobu::ui::padLabel (std::string_view path, int lane)
{
    auto name = library::fileNamePart (path);
    if (const auto dot = name.rfind ('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr (0, dot);
    const auto words = splitNameWords (name);
    if (words.empty())
        return {};
    const bool allCaps = std::all_of (words.begin(), words.end(), isAllCaps);
    // The pack prefix: the leading words in capitals, unless every word is.
    const auto firstPlain = allCaps ? words.begin()
                                    : std::find_if_not (words.begin(), words.end(), isAllCaps);
    const auto rest = joined (firstPlain, words.end(), lane, true);
    if (hasLowerLetter (rest))
        return rest;
    if (firstPlain != words.begin())
    {
        auto label = joined (words.begin(), firstPlain, lane, false);
        if (! rest.empty())
            label += ' ' + rest;
        if (hasLowerLetter (label))
            return label;
    }
    return joined (words.begin(), words.end(), lane, false);
}
