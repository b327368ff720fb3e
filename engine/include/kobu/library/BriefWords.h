#pragma once

#include "kobu/library/SampleRequest.h"
#include "kobu/library/SampleTags.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** The filler words of a brief, compared in this order. */
inline constexpr std::array<std::string_view, 25> kBriefStopWords {
    "a", "an", "the", "me", "my", "at", "in", "of", "for", "with", "and", "some", "something",
    "build", "make", "track", "beat", "song", "bpm", "please", "give", "that", "this", "like", "just",
};

/** True when the word is one of kBriefStopWords, byte for byte. */
bool isStopWord (std::string_view word);

/** The content words of a brief, lower case, first met first, no repeats:
    words of three bytes or more that are not stop words and not all digits;
    then the same of the request's genre and second genre. The folders of the
    producer's prompt are ranked by them. */
std::vector<std::string> briefWords (std::string_view brief, const SampleRequest& request);

/** How well a row's genres fit a genre word: 2.5 its first genre, 1.25 its
    second, 1.5 a mention of the word in a row without genres, -0.75 a row
    whose first genre is another one, else 0. */
float genreMatch (const SampleTags& row, std::string_view genre);

/** True when one of the row's style words equals the word (case counts). */
bool hasStyleWord (const SampleTags& row, std::string_view word);

/** The candidates, in order, that are loops whose voicing listening heard
    (source audio) as the given one (0 mono, 1 poly). */
std::vector<const SampleTags*> keepHeardLoops (int voicing, const std::vector<const SampleTags*>& candidates);

/** "major" for exactly "major" or "mixolydian", "minor" for any other text. */
std::string modeOfScale (std::string_view scale);
} // namespace kobu::library
