/*
 * Turns a free-text brief into a SampleRequest. Tempo and key are read from the whole word list
 * first; then each remaining word becomes a genre, a style word or an extra word. The user's
 * concepts come last and only fill what the brief left open, so plain words in the brief win over
 * a concept. Once a concept is recognised, its own name is taken out of the extra words.
 */
#include "kobu/library/BriefWords.h"
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/NameWords.h"
#include "kobu/library/SampleRequest.h"
#include "kobu/library/TempoKeyWords.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
void appendOnce (std::vector<std::string>& list, std::string word)
{
    if (std::find (list.begin(), list.end(), word) == list.end())
        list.push_back (std::move (word));
}

// The word must not view an element of the list, because removal moves elements while the
// comparison still reads it.
void removeAll (std::vector<std::string>& list, std::string_view word)
{
    list.erase (std::remove (list.begin(), list.end(), word), list.end());
}

// Fills the request's first free genre slot with g; false when g found no
// room (both set, or equal to the first).
bool takeGenre (SampleRequest& r, const std::string& g)
{
    if (! r.genre)
    {
        r.genre = g;
        return true;
    }
    if (! r.genre2 && g != *r.genre)
    {
        r.genre2 = g;
        return true;
    }
    return false;
}

void applyConcept (SampleRequest& r, const UserVocab::Concept& c, const std::vector<Word>& words)
{
    if (c.genre)
        takeGenre (r, *c.genre);
    // The first genre may already have taken the second slot. A brief with genre A and a concept
    // with B and C ends as A and B, and C is dropped.
    if (c.genre2 && ! r.genre2 && (! r.genre || *r.genre != *c.genre2))
        r.genre2 = *c.genre2;
    for (const auto& s : c.style)
        appendOnce (r.styleWords, s);
    if (! r.bpm && (c.bpmLo || c.bpmHi))
    {
        const std::int64_t lo = c.bpmLo.value_or (*c.bpmHi);
        const std::int64_t hi = c.bpmHi.value_or (*c.bpmLo);
        // Integer division drops the half, so a range of 120 to 125 gives 122.
        r.bpm = static_cast<std::int32_t> ((lo + hi) / 2);
    }

    // The concept's words were said for the concept, not as extra words.
    for (const auto& n : entryWords (c.name, c.aliases))
    {
        removeAll (r.extraWords, n);
        // A name may have been typed as two words: for the name "deepnight", the neighbours "deep"
        // and "night" join to it, and both leave the extra words.
        for (std::size_t i = 0; i + 1 < words.size(); ++i)
        {
            const auto& first = words[i].lower;
            const auto& second = words[i + 1].lower;
            if (first != n && first.size() + second.size() == n.size() && n.compare (0, first.size(), first) == 0
                && n.compare (first.size(), std::string::npos, second) == 0)
            {
                removeAll (r.extraWords, first);
                removeAll (r.extraWords, second);
            }
        }
    }
}
} // namespace

SampleRequest parseBriefWords (std::string_view brief)
{
    SampleRequest r;
    const auto words = nameWords (brief);
    if (const auto tempo = bpmFromWords (words); tempo.value)
        r.bpm = *tempo.value;
    const auto key = keyFromWords (words);
    if (key.root.value)
        r.root = *key.root.value;
    if (key.scale.value)
        r.scale = *key.scale.value;
    const auto rootWord = r.root ? asciiLower (*r.root) : std::string();

    for (const auto& w : words)
    {
        const auto& word = w.lower;
        if (word.empty() || isStopWord (word))
            continue;
        // A genre that finds no room, such as a third one, falls through and can still end up as a
        // style or extra word.
        if (const auto g = canonicalGenre (word); ! g.empty() && takeGenre (r, g))
            continue;
        // Numbers, the root and mode words belong to tempo and key, so they are kept out of the
        // style and extra lists.
        if (digitsValue (word) || (r.root && word == rootWord) || isModeWord (word))
            continue;
        if (auto s = canonicalStyleWord (word); ! s.empty())
            appendOnce (r.styleWords, std::move (s));
        else
            appendOnce (r.extraWords, word);
    }
    return r;
}

SampleRequest parseBrief (std::string_view brief, const UserVocab& vocab)
{
    auto r = parseBriefWords (brief);
    if (vocab.concepts.empty())
        return r;
    const auto words = nameWords (brief);
    for (const auto& c : vocab.concepts)
    {
        const auto said = entryWords (c.name, c.aliases);
        // A concept applies once however many of its names were said. Concepts go in vocabulary
        // order, so an earlier one gets the free genre slots and the tempo first.
        if (std::any_of (said.begin(), said.end(), [&] (const std::string& n) { return wordListHas (words, n); }))
            applyConcept (r, c, words);
    }
    return r;
}
} // namespace kobu::library
