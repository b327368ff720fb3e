/*
 * Reads the ```form block of a document into a SongForm and writes such a form back as text.
 * parseFormBlock cuts out the block, splits it into key and value lines, and hands the values to
 * the read helpers, which add to one shared form. Sections must be read first, because the order,
 * names and transitions entries count only for types the form already holds. Malformed entries are
 * dropped one by one without an error, so a bad entry costs nothing but itself. Type words go
 * through parseSectionType in every helper, which makes spelling variants and aliases work
 * everywhere.
 */
#include "kobu/harmony/SongForm.h"

#include "TextTrim.h"

#include <algorithm>

namespace kobu::library
{
namespace
{
// The position in this table is the SectionType value, so chorus is 3. The alias numbers, the
// energies and the bar defaults below rely on the same order and must move with it.
constexpr std::string_view kWords[kSectionTypeCount] = { "intro", "verse", "build-up", "chorus", "post-chorus", "bridge" };
constexpr std::string_view kArrow = "\xe2\x86\x92";

bool holds (const SongForm& form, SectionType type) { return form.sectionOf (type) != nullptr; }

// Leading decimal digits of the text, 0 when it starts with none; stops
// short of overflowing.
int32_t leadingCount (std::string_view text)
{
    size_t i = 0;
    // The flag is set for either sign and just skips that character. The return looks at text[0]
    // again, so "+8" gives 8 and "-4" gives -4.
    const bool negative = ! text.empty() && (text[0] == '-' || text[0] == '+');
    if (negative)
        i = 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 1000000000; ++i)
        value = value * 10 + (text[i] - '0');
    return (int32_t) (text.empty() || text[0] != '-' ? value : -value);
}

// Takes entries such as "verse 16", split at the first blank. Text after the digits is ignored, so
// "chorus 16 bars" gives 16.
void readSections (SongForm& form, std::string_view value)
{
    for (const auto piece : splitView (value, ','))
    {
        const auto entry = trimView (piece);
        const auto blank = entry.find (' ');
        if (entry.empty() || blank == std::string_view::npos)
            continue;
        const auto type = parseSectionType (entry.substr (0, blank));
        const int32_t bars = leadingCount (trimView (entry.substr (blank + 1)));
        // A count that is missing, zero or negative drops the entry. So does a type already held:
        // in "intro 4, intro 8" the 4 stays, also when the second entry comes from a later
        // sections line.
        if (! type || bars <= 0 || holds (form, *type))
            continue;
        form.sections.push_back ({ *type, bars, {} });
    }
}

// Repeats are kept, since a song may visit a section more than once. Several order lines add up to
// one list.
void readOrder (SongForm& form, std::string_view value)
{
    for (const auto piece : splitView (value, ','))
        if (const auto type = parseSectionType (trimView (piece)); type && holds (form, *type))
            form.order.push_back (*type);
}

void readNames (SongForm& form, std::string_view value)
{
    for (const auto piece : splitView (value, ','))
    {
        const auto entry = trimView (piece);
        const auto equals = entry.find ('=');
        if (entry.empty() || equals == std::string_view::npos)
            continue;
        // The name is copied in lower case, so the form does not depend on the document's text
        // staying alive. A later entry for the same type overwrites an earlier one, the reverse of
        // what readSections does.
        const auto type = parseSectionType (entry.substr (0, equals));
        auto name = trimLower (entry.substr (equals + 1));
        if (! type || name.empty())
            continue;
        for (auto& s : form.sections)
            if (s.type == *type)
            {
                s.name = std::move (name);
                break;
            }
    }
}

// An entry is a seam, a blank and a kind, as in "intro->verse fill". The first blank ends the
// seam, so "intro -> verse fill" yields the seam "intro", which has no arrow, and is dropped.
void readTransitions (SongForm& form, std::string_view value)
{
    for (const auto piece : splitView (value, ','))
    {
        const auto entry = trimView (piece);
        const auto blank = entry.find (' ');
        if (entry.empty() || blank == std::string_view::npos)
            continue;
        const auto seam = entry.substr (0, blank);
        const auto kindWord = trimLower (entry.substr (blank + 1));
        // The Unicode arrow takes three bytes in UTF-8 and "->" takes two. The width travels with
        // the position so that the second type word starts right behind whichever arrow was found.
        size_t cut = seam.find (kArrow), width = kArrow.size();
        if (cut == std::string_view::npos)
        {
            cut = seam.find ("->");
            width = 2;
        }
        if (cut == std::string_view::npos)
            continue;
        const auto from = parseSectionType (seam.substr (0, cut));
        const auto to = parseSectionType (seam.substr (cut + width));
        if (! from || ! to || ! holds (form, *from) || ! holds (form, *to))
            continue;
        TransitionKind kind;
        if (kindWord == "fill")
            kind = 0;
        else if (kindWord == "cut")
            kind = 1;
        else if (kindWord == "crash")
            kind = 2;
        else
            continue;
        // Duplicates are not filtered here. transitionKind returns the first match, so the earlier
        // of two entries for the same seam decides.
        form.transitions.push_back ({ *from, *to, kind });
    }
}

void appendList (std::string& out, std::string_view key, const std::vector<std::string>& items)
{
    out += key;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? " " : ", ") + items[i];
}
} // namespace

std::string_view sectionTypeName (int type) noexcept
{
    return type >= 0 && type < kSectionTypeCount ? kWords[type] : std::string_view ("?");
}

std::string trimLower (std::string_view text)
{
    std::string out (trimView (text));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return out;
}

std::string_view trimView (std::string_view text) { return theory::trimWhiteSpace (text); }

// Returns views into the given text, which must outlive them. Empty pieces are kept: "a,,b" gives
// three pieces and an empty text gives one empty piece, so callers have to skip blanks themselves.
std::vector<std::string_view> splitView (std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    size_t begin = 0;
    // Running up to and including size() lets the end of the text close the last piece just as a
    // separator would.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == separator)
        {
            pieces.push_back (text.substr (begin, i - begin));
            begin = i + 1;
        }
    return pieces;
}

// Brings spellings to one key by lowering the case and removing blanks, hyphens and underscores:
// "BUILD_UP" and "build-up" both become "buildup".
std::string sectionWord (std::string_view text)
{
    auto w = trimLower (text);
    w.erase (std::remove_if (w.begin(), w.end(), [] (char c) { return c == ' ' || c == '-' || c == '_'; }), w.end());
    return w;
}

std::optional<SectionType> parseSectionType (std::string_view word)
{
    const auto w = sectionWord (word);
    if (w.empty())
        return std::nullopt;
    for (int t = 0; t < kSectionTypeCount; ++t)
        if (w == sectionWord (kWords[t]))
            return t;
    struct Alias
    {
        std::string_view word;
        SectionType type;
    };
    // These words are compared with sectionWord's result, so a new alias must be lower case
    // without blanks, hyphens or underscores. "middle 8" matches through "middle8".
    constexpr Alias aliases[] = {
        { "prechorus", 2 }, { "build", 2 },       { "rise", 2 },   { "drop", 3 },      { "hook", 3 },
        { "refrain", 3 },   { "groove", 4 },      { "afterchorus", 4 }, { "post", 4 }, { "break", 5 },
        { "breakdown", 5 }, { "switch", 5 },      { "middle8", 5 },
    };
    for (const auto& a : aliases)
        if (w == a.word)
            return a.type;
    return std::nullopt;
}

int defaultEnergy (SectionType type) noexcept
{
    constexpr int energies[kSectionTypeCount] = { 1, 2, 4, 5, 3, 2 };
    return type >= 0 && type < kSectionTypeCount ? energies[type] : 3;
}

// The pointer refers into the sections vector, so adding or removing sections can invalidate it.
const FormSection* SongForm::sectionOf (SectionType type) const
{
    for (const auto& s : sections)
        if (s.type == type)
            return &s;
    return nullptr;
}

int32_t SongForm::barsFor (SectionType type) const
{
    if (const auto* s = sectionOf (type); s != nullptr && s->bars > 0)
        return s->bars;
    // A type the form lacks gets 16 bars as a verse or chorus and 8 otherwise. No range check is
    // needed, as the number is merely compared.
    return type == 1 || type == 3 ? 16 : 8;
}

std::string SongForm::nameFor (SectionType type) const
{
    if (const auto* s = sectionOf (type); s != nullptr && ! s->name.empty())
        return s->name;
    return std::string (sectionTypeName (type));
}

std::optional<TransitionKind> SongForm::transitionKind (SectionType from, SectionType to) const
{
    for (const auto& t : transitions)
        if (t.from == from && t.to == to)
            return t.kind;
    return std::nullopt;
}

SongForm parseFormBlock (std::string_view document)
{
    SongForm form;
    // The opening marker alone is seven bytes long, so a shorter document cannot contain a block.
    if (document.size() < 7)
        return form;
    const auto fence = document.find ("```form");
    if (fence == std::string_view::npos)
        return form;
    // The block starts on the line after the marker, and whatever follows the marker on its own
    // line is ignored.
    const auto lineEnd = document.find ('\n', fence);
    if (lineEnd == std::string_view::npos)
        return form;
    std::string_view body = document.substr (lineEnd + 1);
    // Without a closing fence the block runs to the end of the document.
    if (const auto close = body.find ("```"); close != std::string_view::npos)
        body = body.substr (0, close);

    // The keys are owned strings because trimLower builds new text, while the values are views
    // into the document. They stay valid for this call, which is as long as the helpers need them.
    std::vector<std::pair<std::string, std::string_view>> lines;
    for (const auto raw : splitView (body, '\n'))
    {
        const auto line = trimView (raw);
        const auto colon = line.find (':');
        if (line.empty() || line[0] == '#' || colon == std::string_view::npos)
            continue;
        lines.emplace_back (trimLower (line.substr (0, colon)), trimView (line.substr (colon + 1)));
    }
    // A separate pass over the sections lines lets an order or names line stand above them in the
    // block.
    for (const auto& [key, value] : lines)
        if (key == "sections")
            readSections (form, value);
    if (form.sections.empty())
        return form;
    for (const auto& [key, value] : lines)
    {
        if (key == "order")
            readOrder (form, value);
        else if (key == "names")
            readNames (form, value);
        else if (key == "transitions")
            readTransitions (form, value);
    }
    return form;
}

// Writes the body without fences and without a final line feed; the line feed is put before each
// later line instead. Lines with nothing to say are left out, and a form without sections gives an
// empty text.
std::string formatFormBlock (const SongForm& form)
{
    if (form.sections.empty())
        return {};
    std::vector<std::string> items;
    for (const auto& s : form.sections)
        items.push_back (std::string (sectionTypeName (s.type)) + " " + std::to_string (s.bars));
    std::string out;
    appendList (out, "sections:", items);
    if (! form.order.empty())
    {
        items.clear();
        for (const auto t : form.order)
            items.emplace_back (sectionTypeName (t));
        appendList (out += "\n", "order:", items);
    }
    items.clear();
    // Names come out in section order, whatever order they were read in. Sections using their
    // type's own word are not listed.
    for (const auto& s : form.sections)
        if (! s.name.empty())
            items.push_back (std::string (sectionTypeName (s.type)) + "=" + s.name);
    if (! items.empty())
        appendList (out += "\n", "names:", items);
    if (! form.transitions.empty())
    {
        items.clear();
        // The Unicode arrow is written even where "->" was read, so the text settles into one
        // spelling after a first round trip.
        for (const auto& t : form.transitions)
            items.push_back (std::string (sectionTypeName (t.from)) + std::string (kArrow)
                             + std::string (sectionTypeName (t.to))
                             + (t.kind == 0 ? " fill" : t.kind == 1 ? " cut" : " crash"));
        appendList (out += "\n", "transitions:", items);
    }
    return out;
}
} // namespace kobu::library
