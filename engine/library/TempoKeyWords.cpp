/*
 * Guesses tempo, musical key and meter from the name of a sample. The tempo and key readers walk a
 * list of words, each with its original and its lower-case text, and rate their guesses with the
 * confidences below. bpmFromWords and keyFromWords turn the result into tags with the filename
 * source, while readMeter scans the raw name because it needs the separators between digits. The
 * functions share no changing state, so they can be called in any order.
 */
#include "kobu/library/TempoKeyWords.h"

#include "kobu/library/NumberText.h"

#include <algorithm>
#include <array>

namespace kobu::library
{
namespace
{
constexpr float kSure = 0.95f;
constexpr float kBareTempo = 0.6f;
constexpr float kRootWithChordSuffix = 0.75f;
constexpr float kRootAlone = 0.6f;

bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isLowerLetter (char c) noexcept { return c >= 'a' && c <= 'z'; }

// An empty optional is out of range, so callers may dereference the value once this returns true.
bool inRange (const std::optional<int>& v, int lo, int hi) noexcept { return v && *v >= lo && *v <= hi; }

KeyGuess guess (std::string root, std::string scale, float confidence)
{
    return KeyGuess { std::move (root), std::move (scale), confidence, true };
}

// The scale a word after a lone key letter names ("C minor"), or nothing.
const char* scaleWord (std::string_view lower) noexcept
{
    if (lower == "minor" || lower == "min")
        return "minor";
    if (lower == "major" || lower == "maj")
        return "major";
    return nullptr;
}
} // namespace

std::optional<int> digitsValue (std::string_view text) noexcept
{
    // all_of is true for empty text, hence the separate check. One character that is not a digit
    // rejects the whole text.
    if (text.empty() || ! std::all_of (text.begin(), text.end(), isDigit))
        return std::nullopt;
    return leadingDigitsValue (text);
}

std::optional<int> bpmWordValue (std::string_view w) noexcept
{
    // Four characters are the label plus one digit. The check also keeps the subtraction below
    // from wrapping on shorter words, which would make compare throw inside a noexcept function.
    if (w.size() < 4)
        return std::nullopt;
    constexpr std::string_view label = "bpm";
    if (w.compare (w.size() - label.size(), label.size(), label) == 0)
        return digitsValue (w.substr (0, w.size() - label.size()));
    if (w.compare (0, label.size(), label) == 0)
        return digitsValue (w.substr (label.size()));
    return std::nullopt;
}

// The first tempo from 50 to 200 that carries or touches a bpm label returns at once. An
// unlabelled number is just remembered, so in "90 loop 128bpm" the 128 wins although 90 came
// first.
TagValue<int> bpmFromWords (const std::vector<Word>& words)
{
    std::optional<int> bare;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        const auto labelled = bpmWordValue (words[i].lower);
        if (inRange (labelled, 50, 200))
            return { *labelled, kSure, TagSource::filename };

        const auto& text = words[i].text;
        // A number with a leading zero, such as 090, is not taken as a tempo.
        const auto value = text.size() > 1 && text[0] == '0' ? std::nullopt : digitsValue (text);
        if (! inRange (value, 50, 200))
            continue;
        const bool besideLabel = (i > 0 && words[i - 1].lower == "bpm")
                                 || (i + 1 < words.size() && words[i + 1].lower == "bpm");
        if (besideLabel)
            return { *value, kSure, TagSource::filename };
        // Unlabelled numbers stop at 178, so a bare 190 is ignored while 190bpm counts. The first
        // one found is kept.
        if (! bare && *value <= 178)
            bare = value;
    }
    if (bare)
        return { *bare, kBareTempo, TagSource::filename };
    return {};
}

// Finds a tempo glued to two to four lower-case letters, so drm128 gives 128. Capitals are not
// counted as letters here, which rules out Am120. The result is 0 when nothing fits.
int prefixedBpm (const std::vector<Word>& words)
{
    for (const auto& w : words)
    {
        const std::string_view t = w.text;
        std::size_t letters = 0;
        while (letters < t.size() && isLowerLetter (t[letters]))
            ++letters;
        const auto digits = t.substr (letters);
        // The length is tested before digits[0] is read, so that index is valid.
        if (letters < 2 || letters > 4 || digits.size() < 2 || digits.size() > 3 || digits[0] == '0')
            continue;
        const auto value = digitsValue (digits);
        if (inRange (value, 60, 180))
            return *value;
    }
    return 0;
}

bool isModeWord (std::string_view w) noexcept
{
    return w == "minor" || w == "major" || w == "dorian" || w == "phrygian" || w == "mixolydian";
}

std::string_view withoutTrailingDigits (std::string_view text) noexcept
{
    while (! text.empty() && isDigit (text.back()))
        text.remove_suffix (1);
    return text;
}

std::string lowerWithoutTrailingDigits (std::string_view text) { return asciiLower (withoutTrailingDigits (text)); }

// The empty suffix is in the list, so a bare flat such as Bb passes, and trailing digits are
// ignored, so min7 counts as min.
bool isKeySuffix (std::string_view text)
{
    static constexpr std::array<std::string_view, 9> kSuffixes { "", "m", "min", "minor", "maj", "major",
                                                                 "sus", "dim", "aug" };
    const auto s = lowerWithoutTrailingDigits (text);
    return std::find (kSuffixes.begin(), kSuffixes.end(), s) != kSuffixes.end();
}

std::pair<std::string, std::string> splitAccidental (std::string_view rest)
{
    if (! rest.empty() && rest[0] == '#')
        return { "#", std::string (rest.substr (1)) };
    // A b is a flat only if a key suffix follows. Abm splits into b and m, whereas Abstract keeps
    // its b in the rest and so does not become a key.
    if (! rest.empty() && rest[0] == 'b' && isKeySuffix (rest.substr (1)))
        return { "b", std::string (rest.substr (1)) };
    return { "", std::string (rest) };
}

KeyGuess keyOfWord (std::string_view word)
{
    if (word.empty())
        return {};
    const char first = word[0];
    const bool upper = first >= 'A' && first <= 'G';
    if (! upper && ! (first >= 'a' && first <= 'g'))
        return {};
    const auto [accidental, suffix] = splitAccidental (word.substr (1));
    const std::string root = std::string (1, upper ? first : static_cast<char> (first - 'a' + 'A')) + accidental;

    // A lone letter is too weak to be a key here; keyFromWords may still pair it with a following
    // scale word. F# gives a root without a scale, but the lower-case bb gives nothing.
    if (suffix.empty())
        return upper && ! accidental.empty() ? guess (root, "", kRootAlone) : KeyGuess {};
    const auto s = lowerWithoutTrailingDigits (suffix);
    if (s == "m" || s == "min" || s == "minor")
        return guess (root, "minor", kSure);
    if (s == "maj" || s == "major")
        return guess (root, "major", kSure);
    // These chord suffixes leave the scale open: Csus4 gives root C at 0.75 and no scale.
    if (s == "sus" || s == "dim" || s == "aug")
        return guess (root, "", kRootWithChordSuffix);
    return {};
}

// Reads wheel codes from 1a to 12b in lower case, where a is minor and b is major. 8a takes index
// 7 and gives A minor, and 8b gives C major. The two tables must keep their order, since the
// number is the index.
KeyGuess camelotKey (std::string_view w)
{
    static constexpr std::array<const char*, 12> kMinorRoots { "G#", "D#", "A#", "F", "C", "G",
                                                               "D",  "A",  "E",  "B", "F#", "C#" };
    static constexpr std::array<const char*, 12> kMajorRoots { "B",  "F#", "C#", "G#", "D#", "A#",
                                                               "F",  "C",  "G",  "D",  "A",  "E" };
    if (w.size() < 2 || w.size() > 3 || (w.back() != 'a' && w.back() != 'b'))
        return {};
    const auto number = digitsValue (w.substr (0, w.size() - 1));
    if (! inRange (number, 1, 12))
        return {};
    const auto i = static_cast<std::size_t> (*number - 1);
    return w.back() == 'a' ? guess (kMinorRoots[i], "minor", kSure) : guess (kMajorRoots[i], "major", kSure);
}

KeyTags keyFromWords (const std::vector<Word>& words)
{
    std::vector<std::string> sureKeys;
    std::optional<KeyGuess> best;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        auto g = keyOfWord (words[i].text);
        if (! g.found)
            g = camelotKey (words[i].lower);
        // Last resort for a single letter followed by a scale word, so "C minor" gives C minor.
        // The next word must exist before it is looked at.
        if (! g.found && words[i].text.size() == 1 && i + 1 < words.size())
        {
            const char letter = words[i].lower[0];
            if (letter >= 'a' && letter <= 'g')
                if (const char* scale = scaleWord (words[i + 1].lower))
                    g = guess (std::string (1, static_cast<char> (letter - 'a' + 'A')), scale, kSure);
        }
        if (! g.found)
            continue;
        // Strong guesses are collected as root and scale text, each distinct key once, so a
        // repeated key does not count as a conflict. This must come before g is moved into best.
        if (g.confidence >= kHeldConfidence)
        {
            auto text = g.root + "|" + g.scale;
            if (std::find (sureKeys.begin(), sureKeys.end(), text) == sureKeys.end())
                sureKeys.push_back (std::move (text));
        }
        // With equal confidence the later word wins.
        if (! best || g.confidence >= best->confidence)
            best = std::move (g);
    }

    KeyTags tags;
    // Two different strong keys contradict each other, so neither is reported.
    if (! best || sureKeys.size() >= 2)
        return tags;
    tags.root = { best->root, best->confidence, TagSource::filename };
    if (! best->scale.empty())
        tags.scale = { best->scale, best->confidence, TagSource::filename };
    return tags;
}

NameMeter readMeter (std::string_view name)
{
    static constexpr std::array<std::string_view, 9> kMeters {
        "3/4", "5/4", "6/4", "7/4", "5/8", "6/8", "7/8", "9/8", "12/8",
    };
    const auto isAlnum = [] (char c) { return isDigit (c) || isLowerLetter (c) || (c >= 'A' && c <= 'Z'); };
    for (std::size_t at = 0; at < name.size(); ++at)
    {
        // A match may not start inside a longer number or word; otherwise 16-8 would be read as
        // 6/8.
        if (at > 0 && isAlnum (name[at - 1]))
            continue;
        for (const std::size_t digits : { std::size_t (2), std::size_t (1) })
        {
            const std::size_t cut = at + digits;
            if (cut + 1 >= name.size())
                continue;
            const auto beats = name.substr (at, digits);
            if (! std::all_of (beats.begin(), beats.end(), isDigit))
                continue;
            const char sep = name[cut], unit = name[cut + 1];
            if ((sep != '-' && sep != '_') || (unit != '4' && unit != '8'))
                continue;
            // The unit must end there too, so 6-80 is not a meter.
            if (cut + 2 < name.size() && isAlnum (name[cut + 2]))
                continue;
            const std::string text = std::string (beats) + "/" + unit;
            if (std::find (kMeters.begin(), kMeters.end(), text) == kMeters.end())
                continue;
            // Membership in the list means one or two digits, so digitsValue has a value here. 6-8
            // returns the text 6/8 with 6 and 8, and the leftmost match wins.
            return { true, text, *digitsValue (beats), unit - '0' };
        }
    }
    return {};
}
} // namespace kobu::library
