#include "kobu/library/NameWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> texts (std::string_view name)
{
    std::vector<std::string> out;
    for (const auto& w : kobu::library::nameWords (name))
        out.push_back (w.text);
    return out;
}

TEST (NameWords, CutsAtDelimitersAndCamelCase)
{
    using V = std::vector<std::string>;
    const std::vector<std::pair<const char*, V>> cases = {
        { "KickDrum_120BPM", { "Kick", "Drum", "120BPM" } },
        { "HARDkick", { "HARDkick" } },
        { "Kick808", { "Kick808" } },
        { "808Kick", { "808Kick" } },
        { "bass808Sub", { "bass808Sub" } },
        { "kickHARD", { "kick", "HARD" } },
        { "one-shot", { "one", "shot" } },
        { "drum&bass", { "drum", "bass" } },
        { "F#m", { "F#m" } },
        { "Hat_OH_01.wav", { "Hat", "OH", "01", "wav" } },
        { "a(b)[c]{d},e+f/g\\h i", { "a", "b", "c", "d", "e", "f", "g", "h", "i" } },
        { "__--..", {} },
        { "", {} },
        { "caf\xc3\xa9" "Bar", { "caf\xc3\xa9" "Bar" } },
    };
    for (const auto& [name, words] : cases)
        EXPECT_EQ (texts (name), words) << name;
}

TEST (NameWords, LowerFormLowersOnlyAsciiLetters)
{
    const auto words = kobu::library::nameWords ("KickDrum_120BPM \xc3\x89T\xc3\x89");
    ASSERT_EQ (words.size(), 4u);
    EXPECT_EQ (words[2].lower, "120bpm");
    EXPECT_EQ (words[3].lower, "\xc3\x89t\xc3\x89");
    EXPECT_EQ (kobu::library::nameWords ("F#m")[0].lower, "f#m");
}
} // namespace
