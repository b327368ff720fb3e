#include "kobu/library/NameWords.h"

namespace kobu::library
{
namespace
{
bool isLowerAscii (char c) noexcept { return c >= 'a' && c <= 'z'; }
bool isUpperAscii (char c) noexcept { return c >= 'A' && c <= 'Z'; }

Word makeWord (std::string_view text)
{
    Word w { std::string (text), std::string (text) };
    for (char& c : w.lower)
        if (isUpperAscii (c))
            c = (char) (c - 'A' + 'a');
    return w;
}
} // namespace

void splitCamelWords (std::string_view piece, std::vector<Word>& words)
{
    size_t begin = 0;
    for (size_t i = 1; i < piece.size(); ++i)
        if (isUpperAscii (piece[i]) && isLowerAscii (piece[i - 1]))
        {
            words.push_back (makeWord (piece.substr (begin, i - begin)));
            begin = i;
        }
    if (begin < piece.size())
        words.push_back (makeWord (piece.substr (begin)));
}

std::vector<Word> nameWords (std::string_view name)
{
    std::vector<Word> words;
    size_t begin = 0;
    for (size_t i = 0; i <= name.size(); ++i)
        if (i == name.size() || kNameDelimiters.find (name[i]) != std::string_view::npos)
        {
            if (i > begin)
                splitCamelWords (name.substr (begin, i - begin), words);
            begin = i + 1;
        }
    return words;
}
} // namespace kobu::library
