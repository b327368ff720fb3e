/*
 * Turns loosely written genre and style text into the fixed spellings of two built-in lists, and
 * gives an empty string when nothing fits. Text is first reduced to a key without case and common
 * separators, then looked up among the list words and after that among the aliases. Genre text
 * that still fails is broken into parts and tried again in neighbouring pairs and singly. The
 * lookup tables are built from the lists on first use and only read afterwards. The position of a
 * style word in its list is also handed out, so the order of that list matters to callers.
 */
#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/NameWords.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kobu::library
{
namespace
{
// Both strings must be literals or otherwise live as long as the program, since only the pointers
// are kept here.
struct Alias
{
    const char* alias;
    const char* word;
};

// An alias is compared by its key, so "D&B" arrives as "db" and "R&B" as "rb". The word on the
// right is returned as it stands and not checked against genreList, so it has to be spelled
// exactly as there.
const Alias kGenreAliases[] = {
    { "dnb", "drum-and-bass" },
    { "db", "drum-and-bass" },
    { "drumnbass", "drum-and-bass" },
    { "drumbass", "drum-and-bass" },
    { "jungle", "drum-and-bass" },
    { "neurofunk", "drum-and-bass" },
    { "ukg", "garage" },
    { "2step", "garage" },
    { "twostep", "garage" },
    { "speedgarage", "garage" },
    { "rb", "soul" },
    { "rnb", "soul" },
    { "neosoul", "soul" },
    { "rap", "hip-hop" },
    { "drill", "hip-hop" },
    { "boombap", "hip-hop" },
    { "trapsoul", "hip-hop" },
    { "lofi", "lo-fi" },
    { "lowfi", "lo-fi" },
    { "chillhop", "lo-fi" },
    { "psytrance", "trance" },
    { "psy", "trance" },
    { "goa", "trance" },
    { "nudisco", "disco" },
    { "italo", "disco" },
    { "afrobeats", "afrobeat" },
    { "afro", "afrobeat" },
    { "orchestral", "cinematic" },
    { "trailer", "cinematic" },
    { "riddim", "dubstep" },
    { "brostep", "dubstep" },
    { "ethnic", "world" },
    { "latin", "world" },
    { "punk", "rock" },
    { "metal", "rock" },
    { "synthpop", "pop" },
    { "kpop", "pop" },
    { "downtempo", "ambient" },
    { "drone", "ambient" },
    { "soundscape", "ambient" },
};

// Kept apart from the genre aliases because a word can mean different things in each: "metal" is
// rock as a genre but metallic as a style.
const Alias kStyleAliases[] = {
    { "guitars", "guitar" },
    { "gtr", "guitar" },
    { "gtrs", "guitar" },
    { "pianos", "piano" },
    { "pno", "piano" },
    { "epiano", "rhodes" },
    { "wurli", "wurlitzer" },
    { "clavinet", "clav" },
    { "string", "strings" },
    { "bell", "bells" },
    { "saxophone", "sax" },
    { "flutes", "flute" },
    { "choirs", "choir" },
    { "synths", "synth" },
    { "dist", "distorted" },
    { "distortion", "distorted" },
    { "distort", "distorted" },
    { "sat", "saturated" },
    { "saturation", "saturated" },
    { "saturate", "saturated" },
    { "filter", "filtered" },
    { "flt", "filtered" },
    { "reverse", "reversed" },
    { "rev", "reversed" },
    { "revrs", "reversed" },
    { "glitchy", "glitch" },
    { "glitched", "glitch" },
    { "analogue", "analog" },
    { "lofi", "lo-fi" },
    { "lowfi", "lo-fi" },
    { "dusty", "lo-fi" },
    { "noise", "noisy" },
    { "grit", "gritty" },
    { "crunch", "crunchy" },
    { "phat", "fat" },
    { "punch", "punchy" },
    { "spacy", "spacey" },
    { "space", "spacey" },
    { "chilled", "chill" },
    { "chillout", "chill" },
    { "melancholy", "melancholic" },
    { "sad", "melancholic" },
    { "happy", "uplifting" },
    { "stacked", "layered" },
    { "layers", "layered" },
    { "sustain", "sustained" },
    { "resample", "resampled" },
    { "chop", "chopped" },
    { "chops", "chopped" },
    { "sidechain", "sidechained" },
    { "gate", "gated" },
    { "verb", "reverb" },
    { "dly", "delay" },
    { "bitcrush", "bitcrushed" },
    { "crushed", "bitcrushed" },
    { "303", "acid" },
    { "tb303", "acid" },
    { "tr909", "909" },
    { "brush", "brushed" },
    { "brushes", "brushed" },
    { "fills", "fill" },
    { "rolls", "roll" },
    { "swung", "swing" },
    { "shuffled", "shuffle" },
    { "half", "halftime" },
    { "jazz", "jazzy" },
    { "blues", "bluesy" },
    { "funk", "funky" },
    { "vocoded", "vocoder" },
    { "speech", "spoken" },
    { "mute", "muted" },
    { "glass", "glassy" },
    { "metal", "metallic" },
    { "electro", "electronic" },
    { "aggro", "aggressive" },
    { "dream", "dreamy" },
    { "groove", "groovy" },
    { "bounce", "bouncy" },
};

using KeyTable = std::unordered_map<std::string, std::string>;

// The first entry with a given key wins, as a walk of the list in order would.
KeyTable tableOfWords (const std::vector<std::string>& words)
{
    KeyTable table;
    for (const auto& w : words)
        table.emplace (matchKey (w), w);
    return table;
}

// Taking the array by reference keeps its length in the type, so the loop covers every entry
// without a count or an end marker.
template <std::size_t N> KeyTable tableOfAliases (const Alias (&aliases)[N])
{
    KeyTable table;
    for (const auto& a : aliases)
        table.emplace (matchKey (a.alias), a.word);
    return table;
}

// An empty result means not found throughout this code. That works only as long as no list word or
// alias target is empty.
std::string lookUp (const KeyTable& table, const std::string& key)
{
    if (key.empty())
        return {};
    const auto it = table.find (key);
    return it != table.end() ? it->second : std::string();
}

// Building this calls genreList and styleWordList. Neither may call tables() in turn, as
// re-entering the initialisation of a static is undefined.
struct KeyTables
{
    KeyTable genres = tableOfWords (genreList());
    KeyTable genreAliases = tableOfAliases (kGenreAliases);
    KeyTable styles = tableOfWords (styleWordList());
    KeyTable styleAliases = tableOfAliases (kStyleAliases);
};

// Built once, thread-safely, on first use; read-only afterwards.
const KeyTables& tables()
{
    static const KeyTables t;
    return t;
}

// Breaks on '+' and '/' too, which matchKey keeps. "house/techno" therefore matches nothing as a
// whole but does match by its parts.
bool isGenrePartBreak (char c) noexcept
{
    return c == ' ' || c == '&' || c == '+' || c == '-' || c == '/' || c == '_';
}

// The parts are views and own no characters, so the text behind them must outlive the returned
// vector.
std::vector<std::string_view> genreParts (std::string_view text)
{
    std::vector<std::string_view> parts;
    forEachPiece (text, isGenrePartBreak, [&] (std::string_view part) { parts.push_back (part); });
    return parts;
}
} // namespace

// Callers get a reference to the same object each time. findByMatchKey recognises the list by that
// address, so a copy of it takes the slower walk, with the same result.
const std::vector<std::string>& genreList()
{
    static const std::vector<std::string> list {
        "house", "techno", "trance", "drum-and-bass", "garage", "hip-hop", "lo-fi", "pop", "rock", "ambient",
        "cinematic", "world", "trap", "afrobeat", "reggaeton", "disco", "funk", "soul", "dubstep",
    };
    return list;
}

std::optional<std::size_t> styleWordPosition (std::string_view word)
{
    // The digests look up every word of every row: a scan of the list made
    // that the slowest part of a build's digests.
    static const auto index = [] {
        // The keys are views into the strings of styleWordList, which is static and const, so they
        // stay valid. The lookup is exact, without folding: "dark" gives 0, but "Dark" gives
        // nothing.
        std::unordered_map<std::string_view, std::size_t> map;
        const auto& styles = styleWordList();
        for (std::size_t s = 0; s < styles.size(); ++s)
            map.emplace (styles[s], s);
        return map;
    }();
    if (const auto it = index.find (word); it != index.end())
        return it->second;
    return std::nullopt;
}

// Joins the words in list order, so the first entries read "dark,bright,warm". No word may contain
// a comma if the text is to be split again.
std::string styleWordsText()
{
    std::string text;
    for (const auto& word : styleWordList())
    {
        if (! text.empty())
            text += ',';
        text += word;
    }
    return text;
}

// The place of a word is what styleWordPosition returns. Inserting or removing one shifts the
// position of every word after it, and anything that keeps positions goes stale.
const std::vector<std::string>& styleWordList()
{
    static const std::vector<std::string> list {
        // mood and character
        "dark", "bright", "warm", "cold", "hard", "soft", "deep", "acid", "dirty", "clean", "punchy", "dry",
        "wet", "wide", "lo-fi", "vintage", "modern", "aggressive", "dreamy", "minimal", "groovy", "rolling",
        "driving", "epic", "industrial", "melodic", "raw", "bouncy", "heavy", "mellow", "smooth", "gritty",
        "airy", "ethereal", "spacey", "hypnotic", "euphoric", "melancholic", "uplifting", "chill",
        "emotional",
        // sound
        "crunchy", "fat", "thin", "boomy", "clicky", "metallic", "wooden", "glassy", "organic", "tight",
        "loose", "short", "long", "sustained", "layered", "noisy", "muted", "sharp",
        // processing
        "distorted", "saturated", "filtered", "reversed", "glitch", "granular", "tape", "vinyl", "analog",
        "digital", "acoustic", "electric", "electronic", "live", "processed", "resampled", "pitched",
        "chopped", "sidechained", "gated", "reverb", "delay", "phaser", "flanger", "bitcrushed",
        // sources
        "piano", "rhodes", "organ", "wurlitzer", "clav", "harpsichord", "guitar", "strings", "violin",
        "cello", "brass", "trumpet", "sax", "flute", "harp", "bells", "marimba", "vibraphone", "kalimba",
        "sitar", "choir", "vocoder", "whistle", "harmonica", "accordion", "ukulele", "banjo", "synth",
        "modular", "wavetable", "supersaw", "saw", "square", "sine", "reese", "wobble", "909", "brushed",
        "female", "male", "spoken", "rap",
        // feel
        "swing", "shuffle", "halftime", "tribal", "ethnic", "latin", "jazzy", "funky", "bluesy", "fill",
        "roll", "ghost",
    };
    return list;
}

// "Lo-Fi" and "lo fi" both become "lofi", and "Drum & Bass" becomes "drumbass". Only ASCII
// capitals are lowered; other bytes pass through unchanged, including '+' and '/'.
std::string matchKey (std::string_view text)
{
    std::string key;
    key.reserve (text.size());
    for (char c : text)
    {
        if (c == ' ' || c == '&' || c == '-' || c == '_')
            continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    }
    return key;
}

std::string findByMatchKey (const std::vector<std::string>& list, std::string_view text)
{
    // Text made only of separators, such as " - ", has an empty key and is refused before any
    // lookup.
    const auto key = matchKey (text);
    if (key.empty())
        return {};
    // The two fixed lists have their keys tabled once; any other list is walked.
    if (&list == &genreList())
        return lookUp (tables().genres, key);
    if (&list == &styleWordList())
        return lookUp (tables().styles, key);
    // Works out the key of each entry as it goes and returns the first match in the list's own
    // spelling.
    const auto it = std::find_if (
        list.begin(), list.end(), [&] (const std::string& w) { return matchKey (w) == key; });
    return it != list.end() ? *it : std::string();
}

std::string canonicalGenre (std::string_view text)
{
    const auto& genres = genreList();
    if (auto found = findByMatchKey (genres, text); ! found.empty())
        return found;
    const auto key = matchKey (text);
    if (key.empty())
        return {};
    // The whole text is tried as an alias before it is split: "trap soul" has the key "trapsoul"
    // and becomes hip-hop, where its parts alone would give trap.
    if (auto found = lookUp (tables().genreAliases, key); ! found.empty())
        return found;

    const auto parts = genreParts (text);
    // The pairs below read parts[i + 1], so at least two parts are needed for this stage to offer
    // anything new.
    if (parts.size() < 2)
        return {};
    auto pair = [&] (std::size_t i) { return std::string (parts[i]) + std::string (parts[i + 1]); };

    // Pairs come before single parts so that a two-word genre is not lost to its neighbour: in "lo
    // fi house" the pair "lofi" gives lo-fi before "house" is looked at.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (auto found = findByMatchKey (genres, pair (i)); ! found.empty())
            return found;
    // The leftmost listed genre wins, and list words go before aliases: "jungle techno" gives
    // techno, although jungle stands first and has an alias.
    for (const auto part : parts)
        if (auto found = findByMatchKey (genres, part); ! found.empty())
            return found;
    // Catches an alias written as two words inside longer text: "2 step mix" has the pair "2step",
    // which gives garage.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (auto found = lookUp (tables().genreAliases, matchKey (pair (i))); ! found.empty())
            return found;
    // The last resort, a single part that is an alias: "uk drill" gives hip-hop through "drill".
    for (const auto part : parts)
        if (auto found = lookUp (tables().genreAliases, matchKey (part)); ! found.empty())
            return found;
    return {};
}

// Takes one word at a time and does not split: "Sad" gives melancholic, but "dark warm" has the
// key "darkwarm" and gives nothing.
std::string canonicalStyleWord (std::string_view word)
{
    if (auto found = findByMatchKey (styleWordList(), word); ! found.empty())
        return found;
    return lookUp (tables().styleAliases, matchKey (word));
}

std::string styleText (const std::vector<std::string>& words)
{
    std::vector<std::string> kept;
    for (const auto& w : words)
    {
        // The limit counts words kept, not words read, so unknown and repeated words use up no
        // places.
        if (kept.size() >= kMaxStyleWords)
            break;
        auto style = canonicalStyleWord (w);
        // Repeats are checked after the spelling is settled: "dist", "Distorted" and "warm" come
        // out as "distorted warm". The first appearance sets the order.
        if (! style.empty() && std::find (kept.begin(), kept.end(), style) == kept.end())
            kept.push_back (std::move (style));
    }
    std::string text;
    for (const auto& w : kept)
    {
        // A space separates the words without ambiguity, because no word in the style list
        // contains one.
        if (! text.empty())
            text += ' ';
        text += w;
    }
    return text;
}
} // namespace kobu::library
