#include "kobu/library/Sheets.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace kobu::library
{
namespace
{
constexpr std::string_view kGenrePrefix = "genres/";
constexpr std::string_view kRolePrefix = "prompts/roles/";
constexpr std::string_view kSuffix = ".md";

std::string_view docIn (std::string_view prefix, std::string_view name) noexcept
{
    if (name.empty ())
        return {};
    // Longer than any path of the table: no lookup can match, so none is built.
    char path[128];
    if (prefix.size () + name.size () + kSuffix.size () > sizeof (path))
        return {};
    auto* end = std::copy (prefix.begin (), prefix.end (), path);
    end = std::copy (name.begin (), name.end (), end);
    end = std::copy (kSuffix.begin (), kSuffix.end (), end);
    return embeddedDoc (std::string_view (path, (std::size_t) (end - path)));
}

/** Base-10 as strtol reads it: blanks, an optional sign, digits up to the
    first other character; out-of-range values are held at the int limits. */
std::optional<int> readInteger (std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size () && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size () && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    long long value = 0;
    const char* first = text.data () + at;
    const char* last = text.data () + text.size ();
    const auto [end, error] = std::from_chars (first, last, value, 10);
    if (first == last || *first < '0' || *first > '9')
        return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return negative ? INT_MIN : INT_MAX;
    if (negative)
        value = -value;
    return (int)std::clamp<long long> (value, INT_MIN, INT_MAX);
}

std::optional<int> firstInt (const FencedBlock& block, std::string_view key)
{
    for (const auto& [k, v] : block.fields)
        if (k == key)
            return v.empty () ? std::nullopt : readInteger (v);
    return std::nullopt;
}
} // namespace

std::string_view embeddedDoc (std::string_view path) noexcept
{
    for (const auto& doc : kEmbeddedDocs)
        if (std::string_view (doc.path) == path)
            return doc.length == 0 ? std::string_view () : std::string_view (doc.text, doc.length);
    return {};
}

std::vector<std::string> genreSheetNames ()
{
    std::vector<std::string> names;
    for (const auto& doc : kEmbeddedDocs)
    {
        const std::string_view path (doc.path);
        if (path.size () > kGenrePrefix.size () + kSuffix.size ()
            && path.substr (0, kGenrePrefix.size ()) == kGenrePrefix
            && path.substr (path.size () - kSuffix.size ()) == kSuffix)
            names.emplace_back (
                path.substr (kGenrePrefix.size (), path.size () - kGenrePrefix.size () - kSuffix.size ()));
    }
    std::sort (names.begin (), names.end ());
    return names;
}

std::string_view genreSheetText (std::string_view name) noexcept { return docIn (kGenrePrefix, name); }

std::string_view roleFileText (std::string_view writer) noexcept { return docIn (kRolePrefix, writer); }

std::string promptBody (std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size ())
    {
        const auto newline = text.find ('\n', start);
        const auto end = newline == std::string_view::npos ? text.size () : newline;
        if (trimView (text.substr (start, end - start)) == "---")
            return newline == std::string_view::npos ? std::string ()
                                                     : std::string (trimView (text.substr (newline + 1)));
        start = end + 1;
    }
    return std::string (trimView (text));
}

std::string fillPlaceholders (std::string text, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    for (const auto& [key, value] : pairs)
    {
        const std::string pattern = "{" + key + "}";
        for (auto at = text.find (pattern); at != std::string::npos;
             at = text.find (pattern, at + value.size ()))
            text.replace (at, pattern.size (), value);
    }
    return text;
}

std::vector<FencedBlock> fencedBlocks (std::string_view text)
{
    constexpr std::string_view fence = "```";
    std::vector<FencedBlock> blocks;
    std::size_t at = 0;
    while (text.size () - at >= fence.size ())
    {
        const auto open = text.find (fence, at);
        if (open == std::string_view::npos)
            break;
        const auto newline = text.find ('\n', open + fence.size ());
        if (newline == std::string_view::npos)
            break;
        const auto close = text.find (fence, newline + 1);
        if (close == std::string_view::npos)
            break;
        at = close + fence.size ();
        const auto tag = trimView (text.substr (open + fence.size (), newline - open - fence.size ()));
        if (tag != "sheet" && tag != "pattern")
            continue;
        FencedBlock block;
        block.kind = std::string (tag);
        const auto content = text.substr (newline + 1, close - newline - 1);
        for (std::size_t start = 0; start <= content.size ();)
        {
            auto end = content.find ('\n', start);
            if (end == std::string_view::npos)
                end = content.size ();
            const auto line = trimView (content.substr (start, end - start));
            start = end + 1;
            if (line.empty () || line.front () == '#')
                continue;
            const auto colon = line.find (':');
            if (colon == std::string_view::npos)
                continue;
            block.fields.emplace_back (std::string (trimView (line.substr (0, colon))),
                std::string (trimView (line.substr (colon + 1))));
        }
        blocks.push_back (std::move (block));
    }
    return blocks;
}

std::optional<int> blockInt (const FencedBlock& block, std::string_view key) { return firstInt (block, key); }

SheetBlock parseGenreSheet (std::string_view sheet)
{
    SheetBlock header;
    const auto blocks = fencedBlocks (sheet);
    const auto found
        = std::find_if (blocks.begin (), blocks.end (), [] (const auto& b) { return b.kind == "sheet"; });
    if (found == blocks.end ())
        return header;
    const auto first = [&] (std::string_view key) -> const std::string*
    {
        for (const auto& [k, v] : found->fields)
            if (k == key)
                return &v;
        return nullptr;
    };
    if (const auto* genre = first ("genre"))
        header.genre = *genre;
    if (const auto* scale = first ("scale"))
        header.scale = *scale;
    if (const auto* app = first ("app_genre"))
        header.appGenre = app->substr (0, app->find (' '));
    header.tempo = firstInt (*found, "tempo").value_or (header.tempo);
    header.swing = firstInt (*found, "swing").value_or (header.swing);
    return header;
}

std::vector<SheetPattern> parseSheetPatterns (std::string_view sheet)
{
    std::vector<SheetPattern> patterns;
    for (const auto& block : fencedBlocks (sheet))
    {
        if (block.kind != "pattern")
            continue;
        SheetPattern pattern;
        for (const auto& [key, value] : block.fields)
        {
            if (key == "name")
                pattern.name = value;
            else if (key == "instrument")
                pattern.instrument = value;
            else if (key != "bars" && key != "swing" && key != "tempo")
                pattern.lines.emplace_back (key, value);
        }
        pattern.bars = firstInt (block, "bars").value_or (1);
        pattern.swing = firstInt (block, "swing");
        pattern.tempo = firstInt (block, "tempo");
        patterns.push_back (std::move (pattern));
    }
    return patterns;
}

SongForm sheetForm (std::string_view sheet) { return parseFormBlock (sheet); }
} // namespace kobu::library
