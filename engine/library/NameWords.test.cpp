/*
 * Pins down how names and paths are cut into words, lowered, searched and stripped of extensions.
 * The cases stand mostly in tables whose loops print the input on failure, so a new case is one
 * more row. Word lists are flattened to plain strings, so that one comparison covers the words,
 * their order and their number.
 */
#include "kobu/library/NameWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kobu::library;

namespace
{
std::vector<std::string> texts (const std::vector<Word>& words)
{
    std::vector<std::string> out;
    for (const auto& w : words)
        out.push_back (w.text);
    return out;
}

std::vector<std::string> lowers (const std::vector<Word>& words)
{
    std::vector<std::string> out;
    for (const auto& w : words)
        out.push_back (w.lower);
    return out;
}

using Words = std::vector<std::string>;

struct SplitCase
{
    const char* name;
    Words words;
};

TEST (NameWords, SplitsAtDelimitersAndLowerToUpperSteps)
{
    // A cut falls at a delimiter or between a lower-case and an upper-case letter. Digits make no
    // step, so 808Kick and Kick808 stay whole, and neither does a capital followed by a small
    // letter: HARDkick is one word while kickHARD gives two. The characters #, ' and : are not
    // delimiters.
    const SplitCase cases[] = {
        { "", {} },
        { "_-. ()[]{},&+/\\", {} },
        { "__kick__", { "kick" } },
        { "one-shot", { "one", "shot" } },
        { "drum&bass", { "drum", "bass" } },
        { "F#m", { "F#m" } },
        { "KickDrum_120BPM", { "Kick", "Drum", "120BPM" } },
        { "HARDkick", { "HARDkick" } },
        { "Kick808", { "Kick808" } },
        { "808Kick", { "808Kick" } },
        { "bass808Sub", { "bass808Sub" } },
        { "kickHARD", { "kick", "HARD" } },
        { "it's:on", { "it's:on" } },
        { "a(b)c[d]e{f}g,h+i", { "a", "b", "c", "d", "e", "f", "g", "h", "i" } },
        { "Pack\\Sub/file", { "Pack", "Sub", "file" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (texts (nameWords (c.name)), c.words) << c.name;
}

TEST (NameWords, LowerFormTouchesOnlyAsciiLetters)
{
    EXPECT_EQ (lowers (nameWords ("KickDrum_120BPM")), (Words { "kick", "drum", "120bpm" }));
    EXPECT_EQ (lowers (nameWords ("F#m")), (Words { "f#m" }));

    // "ÄBC" (Ä is C3 84) and Cyrillic "Бас" (D0 91 D0 B0 D1 81): bytes of 0x80 and
    // above are neither lowered nor split points, so "xБас" is not cut before Б.
    const std::string umlaut = "\xC3\x84"
                               "BC";
    const std::string cyrillic = "x\xD0\x91\xD0\xB0\xD1\x81";
    const auto words = nameWords (umlaut + " " + cyrillic);
    ASSERT_EQ (words.size(), 2u);
    EXPECT_EQ (words[0].text, umlaut);
    EXPECT_EQ (words[0].lower,
        "\xC3\x84"
        "bc");
    EXPECT_EQ (words[1].text, cyrillic);
    EXPECT_EQ (words[1].lower, cyrillic);
}

// The search a row's mentions make on every path of a library answers as
// the lowered copy's find would.
TEST (NameWords, LowerContainsFindsWhatTheLoweredTextHolds)
{
    // No answers are listed because the loop works them out from the lowered copy. Only the text
    // is lowered, so DARK is not found in /lib/dark.wav; an empty word is found even in an empty
    // text; and aab in aaab needs a fresh start at the second a after a partial match.
    const struct
    {
        const char* text;
        const char* word;
    } cases[] = {
        { "/Lib/DARK Pads/Pad.wav", "dark" }, { "/Lib/DARK Pads/Pad.wav", "pads/pad" }, { "/lib/dark.wav", "DARK" },
        { "/lib/dar", "dark" }, { "", "" }, { "", "a" }, { "abc", "" }, { "\xC3\x84" "BC", "\xC3\x84" "bc" },
        { "\xC3\x84" "BC", "\xC3\xA4" "bc" }, { "aaab", "aab" }, { "Warm", "warm" }, { "war", "warm" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lowerContains (c.text, c.word), asciiLower (c.text).find (c.word) != std::string::npos)
            << c.text << " / " << c.word;
}

TEST (NameWords, StripsOnlyShortAlphanumericExtensions)
{
    // An extension is one to five letters or digits after the last dot, with something before that
    // dot. So x.abcde is cut, x.abcdef with its six is not, .wav has no name in front and stays,
    // and Vol.2 loses its 2.
    const std::pair<const char*, const char*> cases[] = {
        { "kick.wav", "kick" },
        { "Loop.aiff", "Loop" },
        { "Vol.2", "Vol" },
        { "a.b.flac", "a.b" },
        { "x.abcde", "x" },
        { "x.abcdef", "x.abcdef" },
        { ".wav", ".wav" },
        { "take.", "take." },
        { "mix.final take", "mix.final take" },
        { "a.w-v", "a.w-v" },
        { "noext", "noext" },
        { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (stripExtension (in), out) << in;
}

TEST (NameWords, PathPartsTreatBothSlashesAlikeAndSkipEmptyAndDotParts)
{
    EXPECT_EQ (pathParts ("C:\\Samples//Pack/./kick.wav"), (Words { "C:", "Samples", "Pack", "kick.wav" }));
    // A .. part is dropped, not resolved: a stays although .. follows it.
    EXPECT_EQ (pathParts ("/a/../b\\.\\c/"), (Words { "a", "b", "c" }));
    EXPECT_EQ (pathParts ("...\\x"), (Words { "...", "x" }));
    EXPECT_TRUE (pathParts ("").empty());
    EXPECT_TRUE (pathParts ("//\\.").empty());
}

TEST (NameWords, PathWordsSeparateFileAndFoldersInnermostFirst)
{
    // Folders come innermost first, but the words inside one folder keep their reading order:
    // Deep, House, Vol, 1 follow Pack, mk2, and the drive comes last.
    const auto words = pathWords ("D:\\Samples\\Deep House Vol.1/Pack.mk2\\Kick_Deep_01.wav");
    EXPECT_EQ (texts (words.fileWords), (Words { "Kick", "Deep", "01" }));
    // Folder names keep a short "extension": mk2 and 1 stay.
    EXPECT_EQ (
        texts (words.folderWords), (Words { "Pack", "mk2", "Deep", "House", "Vol", "1", "Samples", "D:" }));

    const auto root = pathWords ("kick.wav");
    EXPECT_EQ (texts (root.fileWords), (Words { "kick" }));
    EXPECT_TRUE (root.folderWords.empty());

    const auto empty = pathWords ("");
    EXPECT_TRUE (empty.fileWords.empty());
    EXPECT_TRUE (empty.folderWords.empty());
}

TEST (NameWords, PathWordsTextKeepsFirstFormOfEachWord)
{
    // Here the outermost folder comes first and repeats are dropped without regard to case, so
    // house after House is gone. Folder names lose a short extension too, unlike in pathWords:
    // Vol.1 gives only Vol, and Pack.mk2 only Pack.
    const std::pair<const char*, const char*> cases[] = {
        { "Samples/Deep House Vol.1/Kick_Deep_01.wav", "Samples Deep House Vol Kick 01" },
        { "House/house_loop.wav", "House loop" },
        { "Pack.mk2\\kick.wav", "Pack kick" },
        { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ (pathWordsText (in), out) << in;
}

TEST (NameWords, WordsBelowFolderStartAtTheFoldersOwnName)
{
    struct Case
    {
        const char* folder;
        const char* sample;
        const char* words;
    };
    // Slashes at the end of the folder do not count. When the sample does not lie below the
    // folder, the words of the whole path come back, as they do for a folder of slashes alone,
    // which has no name to start at.
    const Case cases[] = {
        { "C:\\Users\\me\\Splice\\", "C:\\Users\\me\\Splice\\Drums\\Kick_01.wav", "Splice Drums Kick 01" },
        { "/home/me/Splice//", "/home/me/Splice/Drums/Kick_01.wav", "Splice Drums Kick 01" },
        { "Splice", "Splice/Kick.wav", "Splice Kick" },
        // outside, a sibling with the same prefix, another case, the folder itself
        { "/home/me/Splice", "/home/me/Other/Kick.wav", "home me Other Kick" },
        { "/home/me/Splice", "/home/me/Splice Extra/Kick.wav", "home me Splice Extra Kick" },
        { "/home/me/splice", "/home/me/Splice/Kick.wav", "home me Splice Kick" },
        { "/home/me/Splice", "/home/me/Splice/", "home me Splice" },
        { "///", "/x/Kick.wav", "x Kick" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (wordsBelowFolder (c.folder, c.sample), c.words) << c.folder << " | " << c.sample;
}
} // namespace
