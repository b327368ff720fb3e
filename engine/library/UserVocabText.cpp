/*
 * Converts a user's vocabulary to and from a line-based text, one entry per line. Reading splits a
 * line at spaces, takes the kind and the name from the first two pieces and looks up the rest by
 * key, so those may come in any order. The pieces then go through the same add calls an editor
 * would use, which clean or refuse them; a refused line simply leaves no entry. Writing emits the
 * header, the instruments and then the concepts, in a form the reader takes back unchanged.
 */
#include "kobu/library/NumberText.h"
#include "kobu/library/TextFiles.h"
#include "kobu/library/UserVocab.h"

#include <optional>

namespace kobu::library
{
namespace
{
const char* const kHeader = "# Kobu Studio \xE2\x80\x94 your own words. One per line; the app rewrites this file.\n"
                            "# instrument <name> parent=<one of the eighteen> aliases=a,b\n"
                            "# concept <name> band=genre|style genre=<word> genre2=<word> style=a,b "
                            "bpm=<lo>-<hi> aliases=a,b\n";

// The pieces are views into the text, which must outlive them. Pieces past the limit are ignored,
// not joined to the last one.
std::vector<std::string_view> splitAt (std::string_view text, char separator, std::size_t limit)
{
    std::vector<std::string_view> pieces;
    forEachPiece (
        text, [separator] (char c) { return c == separator; },
        [&] (std::string_view piece) {
            if (pieces.size() < limit)
                pieces.push_back (piece);
        });
    return pieces;
}

// The rest of the first piece that begins with key and "=", or nothing.
std::optional<std::string_view> vocabValue (const std::vector<std::string_view>& pieces, std::string_view key)
{
    // Starts after the kind and the name, so a name is never taken for a value. Testing for "="
    // right after the key keeps "genre" from matching "genre2=disco".
    for (std::size_t i = 2; i < pieces.size(); ++i)
    {
        const auto p = pieces[i];
        if (p.size() > key.size() && p.compare (0, key.size(), key) == 0 && p[key.size()] == '=')
            return p.substr (key.size() + 1);
    }
    return std::nullopt;
}

std::vector<std::string> listValue (const std::vector<std::string_view>& pieces, std::string_view key,
                                    std::size_t limit)
{
    std::vector<std::string> list;
    if (const auto value = vocabValue (pieces, key))
        for (const auto piece : splitAt (*value, ',', limit))
            list.emplace_back (piece);
    return list;
}

// "120-128" sets both bounds, "90" and "90-" only the lower, "-120" only the upper. Order and
// range are left to addConcept.
void readBounds (std::string_view value, UserVocab::Concept& entry)
{
    const auto dash = value.find ('-');
    const auto lo = value.substr (0, dash);
    // An empty half leaves the bound unset instead of making it 0.
    if (! lo.empty())
        entry.bpmLo = leadingDigitsValue (lo);
    if (dash == std::string_view::npos)
        return;
    const auto hi = value.substr (dash + 1);
    if (! hi.empty())
        entry.bpmHi = leadingDigitsValue (hi);
}

// The label brings its own leading space and "=". An empty list writes nothing, so the key is
// absent when read back.
void appendList (std::string& out, const char* label, const std::vector<std::string>& words)
{
    if (words.empty())
        return;
    out += label;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        if (i > 0)
            out += ',';
        out += words[i];
    }
}
} // namespace

UserVocab parseVocabulary (std::string_view text)
{
    UserVocab vocab;
    // Counts entry lines tried, including refused ones, so a long text of bad lines also ends at
    // the limit.
    std::size_t entries = 0;
    for (const auto line : textLines (text))
    {
        if (entries >= kMaxVocabEntries)
            break;
        if (line.empty() || line[0] == '#')
            continue;
        // A line cannot have more pieces than characters, so this limit never cuts anything.
        const auto pieces = splitAt (line, ' ', line.size());
        if (pieces.size() < 2)
            continue;
        if (pieces[0] == "instrument")
        {
            UserVocab::Instrument instrument;
            instrument.name = vocabKey (pieces[1]);
            if (const auto parent = vocabValue (pieces, "parent"))
                instrument.parent = instrumentOfWord (*parent);
            instrument.aliases = listValue (pieces, "aliases", kMaxVocabAliases);
            ++entries;
            vocab.addInstrument (std::move (instrument));
        }
        else if (pieces[0] == "concept")
        {
            UserVocab::Concept entry;
            entry.name = vocabKey (pieces[1]);
            const auto band = vocabValue (pieces, "band");
            // A missing or unknown band reads as genre.
            entry.band = band && *band == "style" ? UserVocab::ConceptBand::style : UserVocab::ConceptBand::genre;
            // Taken as written; addConcept brings it to stored form or drops it.
            if (const auto g = vocabValue (pieces, "genre"))
                entry.genre = std::string (*g);
            if (const auto g = vocabValue (pieces, "genre2"))
                entry.genre2 = std::string (*g);
            entry.style = listValue (pieces, "style", kMaxVocabAliases);
            if (const auto bpm = vocabValue (pieces, "bpm"))
                readBounds (*bpm, entry);
            entry.aliases = listValue (pieces, "aliases", kMaxVocabAliases);
            ++entries;
            vocab.addConcept (std::move (entry));
        }
    }
    return vocab;
}

std::string writeVocabulary (const UserVocab& vocab)
{
    std::string out = kHeader;
    for (const auto& i : vocab.instruments)
    {
        out += "instrument ";
        out += i.name;
        out += " parent=";
        out += instrumentWord (i.parent);
        appendList (out, " aliases=", i.aliases);
        out += '\n';
    }
    for (const auto& c : vocab.concepts)
    {
        out += "concept ";
        out += c.name;
        out += c.band == UserVocab::ConceptBand::style ? " band=style" : " band=genre";
        if (c.genre)
            out += " genre=" + *c.genre;
        if (c.genre2)
            out += " genre2=" + *c.genre2;
        appendList (out, " style=", c.style);
        // Without bounds the whole item is left out, as a lone dash would say nothing.
        if (c.bpmLo || c.bpmHi)
        {
            out += " bpm=";
            if (c.bpmLo)
                out += decimalText (*c.bpmLo);
            // Written even with one bound: 90 alone gives "90-" and an upper 120 gives "-120".
            // Without the dash the upper bound would be read back as a lower one.
            out += '-';
            if (c.bpmHi)
                out += decimalText (*c.bpmHi);
        }
        appendList (out, " aliases=", c.aliases);
        out += '\n';
    }
    return out;
}
} // namespace kobu::library
