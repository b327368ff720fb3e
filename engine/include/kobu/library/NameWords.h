#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::library
{
/** One word of a name: its bytes as written and the same bytes with only the
    ASCII letters A to Z lowered (UTF-8 and every other byte pass unchanged). */
struct Word
{
    std::string text;
    std::string lower;
};

/** The words of one path: those of the file name without its extension, and
    those of the folders that hold it, innermost folder first (each folder's
    words in their own order). */
struct PathWords
{
    std::vector<Word> fileWords;
    std::vector<Word> folderWords;
    std::size_t ownFolderWords = 0; ///< how many of folderWords, from the front, name the file's own folder
    /** Where each folder's words end in folderWords, the file's own folder first. */
    std::vector<std::size_t> folderEnds;
};

/** The fifteen bytes at which a name is cut into pieces. Digits, '#',
    apostrophes, colons and every other byte belong to words. */
inline constexpr std::string_view kNameDelimiters { "_-. ()[]{},&+/\\" };
static_assert (kNameDelimiters.size() == 15);

/** The text with A to Z turned into a to z and every other byte unchanged: the
    one lowering used wherever the library compares words. */
std::string asciiLower (std::string_view text);

/** True when asciiLower of the text contains the word, found without making
    the lowered copy. */
bool lowerContains (std::string_view text, std::string_view word);

/** True when the byte is '/' or '\\': paths from tag tables made on Windows hold
    backslashes, and both separate parts alike. */
inline bool isPathSeparator (char c) noexcept { return c == '/' || c == '\\'; }

/** Calls fn with every non-empty run of bytes between bytes for which isBreak
    is true, in order: the one cutting loop behind names, paths and word lists. */
template <typename IsBreak, typename Fn> void forEachPiece (std::string_view text, IsBreak&& isBreak, Fn&& fn)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && ! isBreak (text[i]))
            continue;
        if (i > start)
            fn (text.substr (start, i - start));
        start = i + 1;
    }
}

/** The words of a text cut at the space character only, empty ones dropped. */
std::vector<std::string> blankSeparatedWords (std::string_view text);

/** The words of a name, in order: cut at the delimiters (empty pieces dropped),
    then each piece split where a lower-case letter is followed by an upper-case
    one. Pure; any thread. */
std::vector<Word> nameWords (std::string_view text);

/** Calls fn with the words of one delimiter-free piece: a new word begins at
    each A..Z byte whose preceding byte is a..z. Digits and upper-case runs
    never split ("Kick808", "HARDkick" stay whole; "kickHARD" gives kick, HARD). */
template <typename Fn> void forEachCamelWord (std::string_view piece, Fn&& fn)
{
    std::size_t start = 0;
    for (std::size_t i = 1; i < piece.size(); ++i)
        if (piece[i] >= 'A' && piece[i] <= 'Z' && piece[i - 1] >= 'a' && piece[i - 1] <= 'z')
        {
            fn (piece.substr (start, i - start));
            start = i;
        }
    if (start < piece.size())
        fn (piece.substr (start));
}

/** Appends the words of one delimiter-free piece, as forEachCamelWord cuts them. */
void splitCamelWords (std::string_view piece, std::vector<Word>& words);

/** The name without a short extension: the bytes after the last full stop are
    dropped, with the stop, when they are one to five ASCII letters or digits and
    the stop is neither the first nor the last byte. */
std::string stripExtension (std::string_view name);

/** The parts of a path cut at every '/' and '\\', without empty, "." and ".."
    parts, in order. */
std::vector<std::string> pathParts (std::string_view path);

/** The file-name words (extension stripped) and folder words (innermost first,
    folder names keep any extension) of a path. */
PathWords pathWords (std::string_view path);

/** The distinct words of every part of the path, first part to last, each part
    with its short extension stripped, in the form first met, blank-separated;
    words are distinct by their lower form. */
std::string pathWordsText (std::string_view path);

/** pathWordsText of the sample path from the library folder's own name down:
    the drive and the folders above the library folder are left out. Falls back
    to the whole path's words when the sample does not lie inside the folder. */
std::string wordsBelowFolder (std::string_view folderPath, std::string_view samplePath);
} // namespace kobu::library
