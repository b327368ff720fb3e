#pragma once

// Small readers of the shipped prompt documents for their tests: lines, a
// text with its white space folded so a phrase may wrap, and the first group
// of every match of a pattern.

#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kobu::test
{
inline std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        out.push_back (line);
    return out;
}

/** The maintainer's notes of a prompt document: the lines between its title
    and its "---" rule, each ending in a line feed; empty without a rule. */
inline std::string notesOf (const std::string& document)
{
    const auto lines = linesOf (document);
    std::string notes;
    for (size_t i = 1; i < lines.size(); ++i)
    {
        if (lines[i] == "---")
            return notes;
        notes += lines[i] + "\n";
    }
    return {};
}

/** Every run of white space turned into one blank, so a phrase may wrap. */
inline std::string flat (const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        const bool space = std::isspace ((unsigned char) c) != 0;
        if (space && (out.empty() || out.back() == ' '))
            continue;
        out += space ? ' ' : c;
    }
    return out;
}

/** The first group of every match, each once. */
inline std::set<std::string> matches (const std::string& text, const std::regex& pattern)
{
    std::set<std::string> out;
    for (std::sregex_iterator it (text.begin(), text.end(), pattern), end; it != end; ++it)
        out.insert ((*it)[1].str());
    return out;
}
} // namespace kobu::test
