/*
 * Turns a free-text brief into a list of content words and scores tagged rows against single
 * words. The request's genres go through the same filter after the brief, so they add only words
 * not yet listed. The row helpers work on the tags passed in and keep no state between calls.
 */
#include "kobu/library/BriefWords.h"

#include "kobu/library/NameWords.h"
#include "kobu/library/TempoKeyWords.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
void appendContentWords (std::string_view text, std::vector<std::string>& out)
{
    // The search covers all of out, so a genre word the brief already gave is dropped: "bass" from
    // "drum-and-bass" is not listed twice.
    for (auto& w : nameWords (text))
        if (w.lower.size() >= 3 && ! isStopWord (w.lower) && ! digitsValue (w.lower)
            && std::find (out.begin(), out.end(), w.lower) == out.end())
            out.push_back (std::move (w.lower));
}
} // namespace

bool isStopWord (std::string_view word)
{
    return std::find (kBriefStopWords.begin(), kBriefStopWords.end(), word) != kBriefStopWords.end();
}

std::vector<std::string> briefWords (std::string_view brief, const SampleRequest& request)
{
    std::vector<std::string> words;
    appendContentWords (brief, words);
    if (request.genre)
        appendContentWords (*request.genre, words);
    if (request.genre2)
        appendContentWords (*request.genre2, words);
    return words;
}

bool SampleTags::mentions (std::string_view word) const
{
    if (notes.value && lowerContains (*notes.value, word))
        return true;
    return lowerContains (path, word);
}

// An exact tag beats a mention. The -0.75 needs a first genre that differs; a row with only a
// differing second genre gets 0, even if its path mentions the word.
float genreMatch (const SampleTags& row, std::string_view genre)
{
    if (row.genre.value && *row.genre.value == genre)
        return 2.5f;
    if (row.genre2.value && *row.genre2.value == genre)
        return 1.25f;
    if (! row.genre.value)
        return ! row.genre2.value && row.mentions (genre) ? 1.5f : 0.0f;
    return -0.75f;
}

bool hasStyleWord (const SampleTags& row, std::string_view word)
{
    bool found = false;
    row.forEachStyleWord ([&] (std::string_view w) { found = found || w == word; });
    return found;
}

std::vector<const SampleTags*> keepHeardLoops (int voicing, const std::vector<const SampleTags*>& candidates)
{
    std::vector<const SampleTags*> kept;
    // Order and duplicates are kept.
    for (const auto* row : candidates)
        if (row != nullptr && row->kind.is (0) && row->voicing.value && row->voicing.source == TagSource::audio
            && *row->voicing.value == voicing)
            kept.push_back (row);
    return kept;
}

std::string modeOfScale (std::string_view scale)
{
    return scale == "major" || scale == "mixolydian" ? "major" : "minor";
}
} // namespace kobu::library
