#include "kobu/library/NameWords.h"

#include <algorithm>
#include <unordered_set>

namespace kobu::library
{
namespace
{
bool isDelimiter (char c) noexcept { return kNameDelimiters.find (c) != std::string_view::npos; }
bool isAsciiUpper (char c) noexcept { return c >= 'A' && c <= 'Z'; }
bool isAsciiLower (char c) noexcept { return c >= 'a' && c <= 'z'; }
bool isAsciiAlnum (char c) noexcept { return isAsciiUpper (c) || isAsciiLower (c) || (c >= '0' && c <= '9'); }
char lowered (char c) noexcept { return isAsciiUpper (c) ? static_cast<char> (c - 'A' + 'a') : c; }

void appendWord (std::string_view text, std::vector<Word>& words)
{
    words.push_back (Word { std::string (text), asciiLower (text) });
}
} // namespace

std::string asciiLower (std::string_view text)
{
    std::string out (text);
    for (auto& c : out)
        c = lowered (c);
    return out;
}

bool lowerContains (std::string_view text, std::string_view word)
{
    return word.empty()
           || std::search (text.begin(), text.end(), word.begin(), word.end(),
                           [&] (char a, char b) { return lowered (a) == b; })
                  != text.end();
}

void splitCamelWords (std::string_view piece, std::vector<Word>& words)
{
    forEachCamelWord (piece, [&words] (std::string_view w) { appendWord (w, words); });
}

std::vector<std::string> blankSeparatedWords (std::string_view text)
{
    std::vector<std::string> words;
    forEachPiece (
        text, [] (char c) { return c == ' '; }, [&] (std::string_view w) { words.emplace_back (w); });
    return words;
}

std::vector<Word> nameWords (std::string_view text)
{
    std::vector<Word> words;
    forEachPiece (text, isDelimiter, [&] (std::string_view piece) { splitCamelWords (piece, words); });
    return words;
}

std::string stripExtension (std::string_view name)
{
    const auto dot = name.rfind ('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return std::string (name);
    const auto ext = name.substr (dot + 1);
    if (ext.size() > 5)
        return std::string (name);
    for (char c : ext)
        if (! isAsciiAlnum (c))
            return std::string (name);
    return std::string (name.substr (0, dot));
}

std::vector<std::string> pathParts (std::string_view path)
{
    std::vector<std::string> parts;
    forEachPiece (path, isPathSeparator,
        [&] (std::string_view part)
        {
            if (part != "." && part != "..")
                parts.emplace_back (part);
        });
    return parts;
}

PathWords pathWords (std::string_view path)
{
    PathWords out;
    const auto parts = pathParts (path);
    if (parts.empty())
        return out;
    out.fileWords = nameWords (stripExtension (parts.back()));
    for (std::size_t i = parts.size() - 1; i-- > 0;)
    {
        auto words = nameWords (parts[i]);
        if (i + 2 == parts.size())
            out.ownFolderWords = words.size();
        out.folderWords.insert (out.folderWords.end(), std::make_move_iterator (words.begin()),
            std::make_move_iterator (words.end()));
        out.folderEnds.push_back (out.folderWords.size());
    }
    return out;
}

std::string pathWordsText (std::string_view path)
{
    std::string text;
    std::unordered_set<std::string> seen;
    for (const auto& part : pathParts (path))
    {
        for (auto& word : nameWords (stripExtension (part)))
        {
            if (! seen.insert (word.lower).second)
                continue;
            if (! text.empty())
                text += ' ';
            text += word.text;
        }
    }
    return text;
}

std::string wordsBelowFolder (std::string_view folderPath, std::string_view samplePath)
{
    auto folder = folderPath;
    while (! folder.empty() && isPathSeparator (folder.back()))
        folder.remove_suffix (1);

    const bool inside = ! folder.empty() && samplePath.size() >= folder.size() + 2
        && samplePath.compare (0, folder.size(), folder) == 0
        && isPathSeparator (samplePath[folder.size()]);
    if (! inside)
        return pathWordsText (samplePath);

    std::size_t nameStart = 0;
    for (std::size_t i = folder.size(); i-- > 0;)
    {
        if (isPathSeparator (folder[i]))
        {
            nameStart = i + 1;
            break;
        }
    }
    std::string below (folder.substr (nameStart));
    below += samplePath.substr (folder.size());
    return pathWordsText (below);
}
} // namespace kobu::library
