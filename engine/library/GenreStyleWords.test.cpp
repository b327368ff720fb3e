/*
 * Pins down the genre and style word lists and the matching built on them, from the normalised key
 * of one word up to a finished style text. The tests share no state, so they can run in any order.
 * Canonical forms are checked through tables of input and expected output, where an empty output
 * means that nothing matched.
 */
#include "kobu/library/GenreStyleWords.h"

#include <gtest/gtest.h>

#include <set>

using namespace kobu::library;

namespace
{
TEST (GenreStyleWords, ListsHaveTheirSizesAndDistinctKeys)
{
    // ASSERT rather than EXPECT, because front() and back() below need lists that are not empty.
    ASSERT_EQ (genreList().size(), 19u);
    ASSERT_EQ (styleWordList().size(), 138u);
    EXPECT_EQ (genreList().front(), "house");
    EXPECT_EQ (genreList().back(), "dubstep");
    EXPECT_EQ (styleWordList().front(), "dark");
    EXPECT_EQ (styleWordList().back(), "ghost");
    for (const auto* list : { &genreList(), &styleWordList() })
    {
        // A fresh set for each list: a word may appear in both, but two words of one list must not
        // share a key, or a lookup could reach only the first.
        std::set<std::string> keys;
        for (const auto& w : *list)
            EXPECT_TRUE (keys.insert (matchKey (w)).second) << w;
    }
    // Every word is its own canonical form.
    for (const auto& g : genreList())
        EXPECT_EQ (canonicalGenre (g), g);
    for (const auto& s : styleWordList())
        EXPECT_EQ (canonicalStyleWord (s), s);
}

TEST (GenreStyleWords, MatchKeyDropsSeparatorsAndLowersAsciiOnly)
{
    EXPECT_EQ (matchKey ("Drum & Bass"), "drumbass");
    EXPECT_EQ (matchKey ("hip-hop"), "hiphop");
    EXPECT_EQ (matchKey ("Hip Hop"), "hiphop");
    EXPECT_EQ (matchKey ("lo_FI"), "lofi");
    EXPECT_EQ (matchKey ("A+B/C"), "a+b/c");
    EXPECT_EQ (matchKey ("\xC3\x84X"), "\xC3\x84x");
    // The lookup returns the list's own spelling, not the caller's. An input made of separators
    // alone has an empty key and finds nothing.
    EXPECT_EQ (findByMatchKey (genreList(), "Drum and Bass"), "drum-and-bass");
    EXPECT_EQ (findByMatchKey (genreList(), " - "), "");
    const std::vector<std::string> other { "Big-Room", "big room" };
    // Both entries have the key "bigroom"; the earlier one wins.
    EXPECT_EQ (findByMatchKey (other, "BIGROOM"), "Big-Room");
    EXPECT_EQ (findByMatchKey (other, "small"), "");
}

TEST (GenreStyleWords, CanonicalGenre)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "   ", "" },
        { "&&", "" },
        { "House", "house" },
        { "HOUSE", "house" },
        { "house", "house" },
        { "Hip Hop", "hip-hop" },
        { "drum and bass", "drum-and-bass" },
        { "LoFi", "lo-fi" },
        { "Drum & Bass", "drum-and-bass" },
        { "Psy-Trance", "trance" },
        { "trap soul", "hip-hop" },
        { "deep house", "house" },
        { "Tech House", "house" },
        { "afro house", "house" },
        { "uk garage", "garage" },
        { "uk two step", "garage" },
        { "liquid dnb", "drum-and-bass" },
        { "hip/hop", "hip-hop" },
        { "jazz", "" },
        { "funk", "funk" },
        { "neo soul", "soul" },
        { "big room", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (canonicalGenre (in), out) << in;
}

// Unlike genres, a longer word is not matched by a part of it: "darkness" gives nothing although
// "dark" is listed. The same input can also differ between the two functions, as "funk" stays
// "funk" as a genre and becomes "funky" here.
TEST (GenreStyleWords, CanonicalStyleWord)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Distortion", "distorted" },
        { "303", "acid" },
        { "TB-303", "acid" },
        { "909", "909" },
        { "funk", "funky" },
        { "Lo Fi", "lo-fi" },
        { "lofi", "lo-fi" },
        { "DUSTY", "lo-fi" },
        { "metal", "metallic" },
        { "Guitars", "guitar" },
        { "darkness", "" },
        { "", "" },
        { "-", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (canonicalStyleWord (in), out) << in;
}

TEST (GenreStyleWords, StyleTextKeepsFiveDistinctWordsInOrder)
{
    // Repeats and unknown words use up none of the five places: "Dark" and "darkness" add nothing,
    // "phat" and "fat" leave one "fat", and "deep" is the fifth word, so "wide" and "dry" are
    // dropped.
    EXPECT_EQ (
        styleText ({ "dark", "Dark", "darkness", "warm", "phat", "fat", "acid", "deep", "wide", "dry" }),
        "dark warm fat acid deep");
    EXPECT_EQ (styleText ({}), "");
    EXPECT_EQ (styleText ({ "kick", "loop", "120" }), "");
    EXPECT_EQ (styleText ({ "Reverse", "rev", "303" }), "reversed acid");
}
} // namespace
