/*
 * Writes a preset as lines of text, reads such text back, and holds the built-in presets in the
 * same form. The first word that counts must be the header; after it, each line starts with a word
 * that selects what the rest sets, and lines that cannot be used are skipped. Numbers go through
 * formatNumber and parseNumber, which avoid the locale and are matched so that a written float
 * reads back unchanged. Both directions hold parameter values and route ends to their ranges with
 * clampParam. The lookups at the end search the built-in table by name or category.
 */
#include "kobu/synth/PresetText.h"

#include "TextWords.h"
#include "kobu/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kobu::synth
{
namespace
{
constexpr std::string_view kHeader = "kobu-synth";
constexpr int kVersion = 1;

using text::isBlank;
using text::trimmed;

/** Takes the next word off the front of s (blanks before it skipped). */
std::string_view nextWord (std::string_view& s) noexcept
{
    // s shrinks to what follows the word, so repeated calls walk along a line: " 1 CUTOFF" gives
    // "1" and leaves " CUTOFF". At the end of the line the word is empty, which parseNumber and
    // findParam both refuse.
    size_t i = 0;
    while (i < s.size() && isBlank (s[i]))
        ++i;
    size_t j = i;
    while (j < s.size() && ! isBlank (s[j]))
        ++j;
    const auto word = s.substr (i, j - i);
    s.remove_prefix (j);
    return word;
}

// Control characters (a NUL, a line break) would not read back as written,
// so names and labels write blanks as spaces and leave the others out, and
// write -> read -> write is the same text; blanks at either end go too.
void appendOneLine (std::string& out, std::string_view text)
{
    // Trimming stops at this mark. Without it an empty category would lose the space after
    // "category" that the caller has already written.
    const auto start = out.size();
    for (const char c : text)
        if (isBlank (c))
            out.push_back (' ');
        else if ((unsigned char) c >= 0x20 && c != 0x7f)
            out.push_back (c);
    // Text of blanks alone shrinks back to start, and the erase below then removes nothing.
    while (out.size() > start && out.back() == ' ')
        out.pop_back();
    size_t lead = start;
    while (lead < out.size() && out[lead] == ' ')
        ++lead;
    out.erase (start, lead - start);
}

// A double holds powers of ten exactly up to 10^22, since 5^22 is below 2^53. Scaling by one of
// these adds a single rounding.
constexpr double kPow10[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };

/** 10^e for e >= 0: exact from the table up to 10^22. */
double powerOfTen (int64_t e) noexcept { return e <= 22 ? kPow10[e] : std::pow (10.0, (double) e); }

// Reads what follows "macro" on a line: a number from 1 to 8, then the label, which may contain
// spaces, such as "3 DIVE LEN". A bad number leaves the preset as it was.
void readMacroLabel (Preset& p, std::string_view rest)
{
    float n = 0.0f;
    if (! parseNumber (nextWord (rest), n) || ! (n >= 1.0f && n <= 8.0f))
        return;
    // n is between 1 and 8 here, so the cast gives an index from 0 to 7. setLabel trims the blank
    // still in front of rest.
    p.macros[(int) n - 1].setLabel (rest);
}

// Reads macro number, target, two ends and a shape: "2 flt.reso 0 1 lin". A macro's routes fill
// its slots in the order of their lines, and routeCount carries the next free slot from one line
// to the next.
void readRoute (Preset& p, std::string_view rest, int (&routeCount)[kMacros])
{
    float n = 0.0f, lo = 0.0f, hi = 0.0f;
    if (! parseNumber (nextWord (rest), n) || ! (n >= 1.0f && n <= 8.0f))
        return;
    const int target = findParam (nextWord (rest));
    // An unknown name arrives as -1, and a macro parameter's id lies past the routable ones; both
    // are dropped here.
    if (! isRoutable (target))
        return;
    if (! parseNumber (nextWord (rest), lo) || ! parseNumber (nextWord (rest), hi))
        return;
    const int m = (int) n - 1;
    // Lines past the last slot are ignored, so the first kRoutesPerMacro usable ones win.
    if (routeCount[m] >= kRoutesPerMacro)
        return;
    // The count rises only after the line has passed the checks, so a bad line does not use up a
    // slot.
    auto& route = p.macros[m].routes[routeCount[m]++];
    route.target = (int16_t) target;
    route.lo = clampParam (target, lo);
    route.hi = clampParam (target, hi);
    // Another word, or none, means linear.
    route.exp = nextWord (rest) == "exp";
}
} // namespace

// Reads a decimal number without the C locale, so a decimal comma setting cannot change what a
// preset means. It collects up to 19 significant digits in an integer and tracks the power of ten
// beside it: "0.05" gives mantissa 5 and exponent -2, hence 5 / 100. out is written only on
// success.
bool parseNumber (std::string_view word, float& out) noexcept
{
    word = trimmed (word);
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';

    uint64_t mantissa = 0;
    int kept = 0;         // significant digits in the mantissa
    int64_t exponent = 0; // decimal exponent of the mantissa
    bool anyDigit = false, point = false;
    constexpr int64_t kExponentLimit = 100000; // far past any finite float, far from overflow

    for (; i < word.size(); ++i)
    {
        const char c = word[i];
        // Only one point is taken; a second one ends the digits and makes the final length check
        // fail.
        if (c == '.' && ! point)
        {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        const int d = c - '0';
        // Leading zeros are not significant and must not use up the 19 digits; in "0.005" the two
        // after the point only lower the exponent.
        if (kept == 0 && d == 0)
        {
            if (point && exponent > -kExponentLimit)
                --exponent; // a zero after the point but before any other digit
            continue;
        }
        // The largest 19-digit number, just under 10^19, fits in 64 bits; one of 20 digits might
        // not. Further digits before the point raise the exponent, those after it are dropped.
        if (kept < 19)
        {
            mantissa = mantissa * 10 + (uint64_t) d;
            ++kept;
            if (point)
                --exponent;
        }
        else if (! point && exponent < kExponentLimit)
            ++exponent;
    }
    // Refuses "", "-" and ".", and also words like "nan" or "inf".
    if (! anyDigit)
        return false;

    if (i < word.size() && (word[i] == 'e' || word[i] == 'E'))
    {
        size_t j = i + 1;
        bool expNegative = false;
        if (j < word.size() && (word[j] == '+' || word[j] == '-'))
            expNegative = word[j++] == '-';
        int64_t e = 0;
        bool expDigit = false;
        for (; j < word.size() && word[j] >= '0' && word[j] <= '9'; ++j)
        {
            expDigit = true;
            // Held at 400, so a long row of exponent digits cannot overflow. 10^400 is already
            // past a double's range.
            e = std::min<int64_t> (400, e * 10 + (word[j] - '0'));
        }
        // "1e" and "1e+" are refused, not read as 1.
        if (! expDigit)
            return false;
        exponent += expNegative ? -e : e;
        i = j;
    }
    // The full word has to be used, so "20hz" and "1.2.3" fail.
    if (i != word.size())
        return false;

    double value = 0.0;
    // Zero is kept apart because 0 times an infinite power would be NaN and "0e400" would be
    // refused. A negative exponent divides by 10^n, since a factor such as 0.01 has no exact
    // binary form.
    if (mantissa != 0)
        value = exponent < 0 ? (double) mantissa / powerOfTen (-exponent) : (double) mantissa * powerOfTen (exponent);
    const auto f = (float) (negative ? -value : value);
    // "1e39" is too large for a float and fails; "1e-400" comes out as 0 and is accepted.
    if (! std::isfinite (f))
        return false;
    out = f;
    return true;
}

// Finds the shortest text that parseNumber turns back into exactly x, by trying one significant
// digit, then two, and so on. 14.5 needs three. 20000 already succeeds with one, as "2e+04". x
// should be finite: "nan" never parses, and the loop would end with that word as the result.
std::string formatNumber (float x)
{
    // Also turns -0 into "0", because -0 compares equal to 0.
    if (x == 0.0f)
        return "0";
    char buf[64];
    std::string text;
    // Nine significant digits tell any two floats apart, so a finite x normally leaves the loop
    // before 12.
    for (int precision = 1; precision <= 12; ++precision)
    {
        // to_chars in general form is printf's "%.*g" without the locale.
        const auto r = std::to_chars (buf, buf + sizeof buf, (double) x, std::chars_format::general, precision);
        text.assign (buf, r.ptr);
        float back = 0.0f;
        if (parseNumber (text, back) && back == x)
            break;
    }
    return text;
}

// Writes every parameter, defaults included, so a saved text keeps its values even if a default in
// kParams changes later.
std::string writePresetText (const Preset& p)
{
    std::string out;
    out.reserve (2048);
    out += kHeader;
    out += ' ';
    out += std::to_string (kVersion);
    out += "\nname ";
    appendOneLine (out, p.nameText());
    out += "\ncategory ";
    appendOneLine (out, p.categoryText());
    out += "\npoly ";
    out += p.poly ? '1' : '0';
    out += '\n';

    // Values pass the clamp once more so that nothing unreadable (a NaN or an
    // infinity from a hand-made record) can reach the text.
    for (int id = 0; id < kParamCount; ++id)
    {
        out += kParams[id].textId;
        out += ' ';
        out += formatNumber (clampParam (id, p.params[id]));
        out += '\n';
    }

    for (int m = 0; m < kMacros; ++m)
    {
        const auto& slot = p.macros[m];
        const auto number = std::to_string (m + 1);
        // An empty label needs no line: the reader sets labels only from such lines.
        if (! slot.labelText().empty())
        {
            out += "macro ";
            out += number;
            out += ' ';
            appendOneLine (out, slot.labelText());
            out += '\n';
        }
        for (const auto& route : slot.routes)
        {
            // Empty slots leave no trace, so routes in slots 0 and 2 are read back into slots 0
            // and 1. Their order, which decides the winner when two share a target, stays the
            // same.
            if (! isRoutable (route.target))
                continue;
            out += "route ";
            out += number;
            out += ' ';
            out += kParams[route.target].textId;
            out += ' ';
            out += formatNumber (clampParam (route.target, route.lo));
            out += ' ';
            out += formatNumber (clampParam (route.target, route.hi));
            out += route.exp ? " exp\n" : " lin\n";
        }
    }
    return out;
}

// Builds the preset line by line on top of the init preset, so a text may be partial. ok may be
// null; it reports whether the header was found, not whether each line was understood.
Preset readPresetText (std::string_view text, bool* ok)
{
    Preset p = makeInitPreset();
    // Kept for the whole text, because a macro's route lines need not stand together.
    int routeCount[kMacros] = {};
    bool headerSeen = false;

    while (! text.empty())
    {
        const size_t lf = text.find ('\n');
        auto line = trimmed (text.substr (0, lf));
        // Advancing here, before a continue can be reached, makes the loop end. The last line may
        // lack its line feed; then all that remains is consumed.
        text.remove_prefix (lf == std::string_view::npos ? text.size() : lf + 1);
        // Blank lines and # comments are allowed above the header too.
        if (line.empty() || line.front() == '#')
            continue;

        auto rest = line;
        const auto word = nextWord (rest);
        if (! headerSeen)
        {
            // Leaving the loop with headerSeen still false passes over the rest and returns the
            // init preset.
            if (word != kHeader)
                break;
            // What follows on this line, the version number, is not read.
            headerSeen = true;
            continue;
        }

        // "macro1 0.5" sets a parameter, since macro1 is a single word that reaches findParam at
        // the end of the chain; "macro 1 CUTOFF" sets a label.
        float n = 0.0f;
        if (word == "name")
            p.setName (rest);
        else if (word == "category")
            p.setCategory (rest);
        else if (word == "poly")
        {
            // Any number from 0.5 up turns poly on; without a valid number the previous setting
            // stays.
            if (parseNumber (nextWord (rest), n))
                p.poly = n >= 0.5f;
        }
        else if (word == "macro")
            readMacroLabel (p, rest);
        else if (word == "route")
            readRoute (p, rest, routeCount);
        else if (const int id = findParam (word); id >= 0)
        {
            // A repeated parameter takes its last valid line. A first word that findParam does not
            // know has no effect, so unknown lines are skipped.
            if (parseNumber (nextWord (rest), n))
                p.params[id] = clampParam (id, n);
        }
    }

    if (ok != nullptr)
        *ok = headerSeen;
    return headerSeen ? p : makeInitPreset();
}

// The built-in presets, each with a name, a category and its text. The array is static, so
// pointers into it stay valid until the program ends. The order matters, since
// factoryPresetForCategory returns the first match. Name and category stand both in the entry and
// in the text: the lookups use the entry, a loaded preset shows the text's, so they have to be
// changed together.
const std::array<FactoryPreset, 13>& factoryPresets() noexcept
{
    // A parameter that a text leaves out keeps its init value. Macro positions matter as much as
    // the plain values, because a route replaces its target's own value. In INIT, macro 4 at
    // 0.1307 over 0.3 to 3000 gives 0.3 * 10000^0.1307, about 1 for amp.att, and macro 3 at 0.5
    // over -1 to 1 gives 0 for flt.env. Integer targets are rounded: in TECHNO RUMBLE 0.66 over 6
    // to 12 is 9.96, so l2.div becomes 10.
    static const std::array<FactoryPreset, 13> presets { {
    { "INIT", "",
          "kobu-synth 1\n"
          "name INIT\n"
          "category \n"
          "poly 0\n"
          "macro1 1\n"
          "macro2 0.1\n"
          "macro3 0.5\n"
          "macro4 0.1307\n"
          "macro5 0.547\n"
          "macro6 0.259\n"
          "macro7 0.25\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 20 20000 exp\n"
          "macro 2 RESO\n"
          "route 2 flt.reso 0 1 lin\n"
          "macro 3 SWEEP\n"
          "route 3 flt.env -1 1 lin\n"
          "macro 4 ATTACK\n"
          "route 4 amp.att 0.3 3000 exp\n"
          "macro 5 DECAY\n"
          "route 5 amp.dec 10 5000 exp\n"
          "macro 6 RELEASE\n"
          "route 6 amp.rel 5 5000 exp\n"
          "macro 7 DETUNE\n"
          "route 7 o1.detune 0 1 lin\n"
          "macro 8 DRIVE\n"
          "route 8 flt.drive 0 1 lin\n" },
    { "ACID 303", "BASS",
          "kobu-synth 1\n"
          "name ACID 303\n"
          "category BASS\n"
          "poly 0\n"
          "v.level 0.5\n"
          "o1.shape 0\n"
          "o1.oct -2\n"
          "o1.level 0.9\n"
          "flt.slope 1\n"
          "flt.key 0.3\n"
          "amp.att 0.5\n"
          "amp.sus 0.3\n"
          "amp.rel 15\n"
          "v.vel 0.2\n"
          "macro1 0.45\n"
          "macro2 0.6\n"
          "macro3 0.55\n"
          "macro4 0.5\n"
          "macro5 0.7\n"
          "macro6 0.3\n"
          "macro7 0.5\n"
          "macro8 0\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 120 2500 exp\n"
          "macro 2 RESO\n"
          "route 2 flt.reso 0.3 0.95 lin\n"
          "macro 3 SWEEP\n"
          "route 3 flt.env 0.1 0.9 lin\n"
          "macro 4 DECAY\n"
          "route 4 amp.dec 60 900 exp\n"
          "macro 5 ACCENT\n"
          "route 5 v.accent 0 1 lin\n"
          "macro 6 DRIVE\n"
          "route 6 flt.drive 0 0.8 lin\n"
          "macro 7 SLIDE\n"
          "route 7 v.slide 20 200 exp\n"
          "macro 8 SHAPE\n"
          "route 8 o1.shape 0 1 lin\n" },
    { "808", "808",
          "kobu-synth 1\n"
          "name 808\n"
          "category 808\n"
          "poly 0\n"
          "o1.shape 3\n"
          "o1.oct -3\n"
          "o1.level 1\n"
          "o1.reset 1\n"
          "flt.slope 0\n"
          "flt.reso 0\n"
          "amp.sus 0\n"
          "amp.rel 200\n"
          "v.vel 0.3\n"
          "macro1 0.4\n"
          "macro2 0.5\n"
          "macro3 0.4\n"
          "macro4 0.35\n"
          "macro5 1\n"
          "macro6 0.3\n"
          "macro7 0.1\n"
          "macro8 0.8\n"
          "macro 1 DECAY\n"
          "route 1 amp.dec 300 4000 exp\n"
          "macro 2 DIVE\n"
          "route 2 pe.amt 0 24 lin\n"
          "macro 3 DIVE LEN\n"
          "route 3 pe.dec 10 200 exp\n"
          "macro 4 DRIVE\n"
          "route 4 flt.drive 0 1 lin\n"
          "macro 5 CUTOFF\n"
          "route 5 flt.cutoff 200 20000 exp\n"
          "macro 6 SLIDE\n"
          "route 6 v.slide 0 300 lin\n"
          "macro 7 ATTACK\n"
          "route 7 amp.att 0.3 20 exp\n"
          "macro 8 LEVEL\n"
          "route 8 v.level 0.4 1 lin\n" },
    { "REESE", "BASS",
          "kobu-synth 1\n"
          "name REESE\n"
          "category BASS\n"
          "poly 0\n"
          "o1.shape 0\n"
          "o1.oct -2\n"
          "o1.unison 3\n"
          "o1.level 0.7\n"
          "o2.shape 0\n"
          "o2.oct -2\n"
          "o2.fine 14\n"
          "o2.unison 3\n"
          "o2.level 0.7\n"
          "sub.level 0.5\n"
          "flt.slope 1\n"
          "amp.att 5\n"
          "amp.sus 1\n"
          "amp.rel 80\n"
          "l2.shape 1\n"
          "l2.sync 1\n"
          "l2.div 1\n"
          "v.legato 1\n"
          "fx.chorus 0.25\n"
          "macro1 0.55\n"
          "macro2 0.4\n"
          "macro3 0.3\n"
          "macro4 0.35\n"
          "macro5 0.5\n"
          "macro6 0.2\n"
          "macro7 0.3\n"
          "macro8 0.2\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 150 5000 exp\n"
          "macro 2 DETUNE\n"
          "route 2 o1.detune 0 0.8 lin\n"
          "route 2 o2.detune 0 0.8 lin\n"
          "macro 3 WOBBLE\n"
          "route 3 l2.cut 0 0.5 lin\n"
          "macro 4 DRIVE\n"
          "route 4 flt.drive 0 0.9 lin\n"
          "macro 5 SUB\n"
          "route 5 sub.level 0 1 lin\n"
          "macro 6 WIDTH\n"
          "route 6 o1.spread 0 1 lin\n"
          "route 6 o2.spread 0 1 lin\n"
          "macro 7 RESO\n"
          "route 7 flt.reso 0 0.7 lin\n"
          "macro 8 GLIDE\n"
          "route 8 v.glide 0 300 lin\n" },
    { "SUPERSAW", "LEADS",
          "kobu-synth 1\n"
          "name SUPERSAW\n"
          "category LEADS\n"
          "poly 1\n"
          "o1.shape 0\n"
          "o1.unison 7\n"
          "o1.level 0.7\n"
          "o2.shape 0\n"
          "o2.oct -1\n"
          "o2.unison 7\n"
          "flt.slope 0\n"
          "flt.reso 0.1\n"
          "amp.dec 500\n"
          "amp.sus 0.85\n"
          "macro1 0.75\n"
          "macro2 0.5\n"
          "macro3 0.8\n"
          "macro4 0.3\n"
          "macro5 0.45\n"
          "macro6 0.35\n"
          "macro7 0.5\n"
          "macro8 0\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 800 16000 exp\n"
          "macro 2 DETUNE\n"
          "route 2 o1.detune 0.1 0.8 lin\n"
          "route 2 o2.detune 0.1 0.8 lin\n"
          "macro 3 WIDTH\n"
          "route 3 o1.spread 0 1 lin\n"
          "route 3 o2.spread 0 1 lin\n"
          "macro 4 ATTACK\n"
          "route 4 amp.att 1 800 exp\n"
          "macro 5 RELEASE\n"
          "route 5 amp.rel 50 3000 exp\n"
          "macro 6 CHORUS\n"
          "route 6 fx.chorus 0 0.8 lin\n"
          "macro 7 LEVEL\n"
          "route 7 o2.level 0 0.8 lin\n"
          "macro 8 DRIVE\n"
          "route 8 flt.drive 0 0.6 lin\n" },
    { "TRANCE PLUCK", "KEYS",
          "kobu-synth 1\n"
          "name TRANCE PLUCK\n"
          "category KEYS\n"
          "poly 1\n"
          "v.level 0.6\n"
          "o1.shape 0\n"
          "o1.unison 3\n"
          "o1.spread 0.5\n"
          "o1.level 0.7\n"
          "o2.shape 0\n"
          "o2.semi 12\n"
          "o2.level 0.25\n"
          "flt.slope 1\n"
          "flt.key 0.5\n"
          "amp.att 0.5\n"
          "macro1 0.4\n"
          "macro2 0.41\n"
          "macro3 0.6\n"
          "macro4 0\n"
          "macro5 0.45\n"
          "macro6 0.35\n"
          "macro7 0.25\n"
          "macro8 0.4\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 100 3000 exp\n"
          "macro 2 DECAY\n"
          "route 2 amp.dec 60 2000 exp\n"
          "macro 3 SWEEP\n"
          "route 3 flt.env 0.2 0.9 lin\n"
          "macro 4 SUSTAIN\n"
          "route 4 amp.sus 0 1 lin\n"
          "macro 5 RESO\n"
          "route 5 flt.reso 0 0.8 lin\n"
          "macro 6 DETUNE\n"
          "route 6 o1.detune 0 0.6 lin\n"
          "macro 7 CHORUS\n"
          "route 7 fx.chorus 0 0.8 lin\n"
          "macro 8 RELEASE\n"
          "route 8 amp.rel 50 1500 exp\n" },
    { "HOUSE BASS", "BASS",
          "kobu-synth 1\n"
          "name HOUSE BASS\n"
          "category BASS\n"
          "poly 0\n"
          "o1.shape 1\n"
          "o1.oct -2\n"
          "o1.level 0.6\n"
          "o2.shape 0\n"
          "o2.oct -2\n"
          "o2.fine -6\n"
          "o2.level 0.3\n"
          "flt.slope 1\n"
          "flt.key 0.4\n"
          "amp.att 1\n"
          "amp.rel 60\n"
          "v.vel 0.4\n"
          "macro1 0.45\n"
          "macro2 0.5\n"
          "macro3 0.45\n"
          "macro4 0.35\n"
          "macro5 0.6\n"
          "macro6 1\n"
          "macro7 0.2\n"
          "macro8 0.4\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 80 2000 exp\n"
          "macro 2 SWEEP\n"
          "route 2 flt.env 0 0.9 lin\n"
          "macro 3 DECAY\n"
          "route 3 amp.dec 40 1500 exp\n"
          "macro 4 RESO\n"
          "route 4 flt.reso 0 0.8 lin\n"
          "macro 5 SUB\n"
          "route 5 sub.level 0 1 lin\n"
          "macro 6 MORPH\n"
          "route 6 o1.pw 0.1 0.5 lin\n"
          "macro 7 DRIVE\n"
          "route 7 flt.drive 0 0.7 lin\n"
          "macro 8 SUSTAIN\n"
          "route 8 amp.sus 0 1 lin\n" },
    { "TECHNO RUMBLE", "BASS",
          "kobu-synth 1\n"
          "name TECHNO RUMBLE\n"
          "category BASS\n"
          "poly 0\n"
          "o1.shape 2\n"
          "o1.oct -3\n"
          "o1.level 0.9\n"
          "o2.shape 0\n"
          "o2.oct -3\n"
          "o2.fine 7\n"
          "o2.level 0.3\n"
          "noise.color 0.8\n"
          "flt.slope 1\n"
          "amp.att 5\n"
          "amp.dec 800\n"
          "amp.sus 0.7\n"
          "l2.shape 0\n"
          "l2.sync 1\n"
          "macro1 0.45\n"
          "macro2 0.6\n"
          "macro3 0.45\n"
          "macro4 0.5\n"
          "macro5 0.66\n"
          "macro6 0.15\n"
          "macro7 0.35\n"
          "macro8 0.4\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 60 1200 exp\n"
          "macro 2 DRIVE\n"
          "route 2 flt.drive 0 1 lin\n"
          "macro 3 TREMOLO\n"
          "route 3 l2.amp 0 0.9 lin\n"
          "macro 4 WOBBLE\n"
          "route 4 l2.cut 0 0.7 lin\n"
          "macro 5 RATE\n"
          "route 5 l2.div 6 12 lin\n"
          "macro 6 NOISE\n"
          "route 6 noise.level 0 0.3 lin\n"
          "macro 7 RESO\n"
          "route 7 flt.reso 0 0.7 lin\n"
          "macro 8 RELEASE\n"
          "route 8 amp.rel 50 1500 exp\n" },
    { "PAD", "AMBIENT",
          "kobu-synth 1\n"
          "name PAD\n"
          "category AMBIENT\n"
          "poly 1\n"
          "o1.shape 4\n"
          "o1.bank 2\n"
          "o1.unison 3\n"
          "o1.level 0.6\n"
          "o2.shape 0\n"
          "o2.unison 3\n"
          "o2.detune 0.3\n"
          "o2.level 0.35\n"
          "flt.slope 0\n"
          "flt.reso 0.15\n"
          "flt.env 0.2\n"
          "amp.dec 1500\n"
          "amp.sus 0.9\n"
          "l1.rate 0.3\n"
          "fx.crate 0.3\n"
          "macro1 0.55\n"
          "macro2 0.3\n"
          "macro3 0.6\n"
          "macro4 0.6\n"
          "macro5 0.35\n"
          "macro6 0.8\n"
          "macro7 0.5\n"
          "macro8 0.4\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 300 12000 exp\n"
          "macro 2 MORPH\n"
          "route 2 o1.pos 0 1 lin\n"
          "macro 3 ATTACK\n"
          "route 3 amp.att 50 4000 exp\n"
          "macro 4 RELEASE\n"
          "route 4 amp.rel 300 8000 exp\n"
          "macro 5 MORPH\n"
          "route 5 l1.wt 0 0.6 lin\n"
          "macro 6 WIDTH\n"
          "route 6 o1.spread 0 1 lin\n"
          "route 6 o2.spread 0 1 lin\n"
          "macro 7 CHORUS\n"
          "route 7 fx.chorus 0 0.9 lin\n"
          "macro 8 DETUNE\n"
          "route 8 o1.detune 0 0.6 lin\n" },
    { "POLY STAB", "CHORDS",
          "kobu-synth 1\n"
          "name POLY STAB\n"
          "category CHORDS\n"
          "poly 1\n"
          "v.level 0.6\n"
          "o1.shape 0\n"
          "o1.unison 2\n"
          "o1.detune 0.15\n"
          "o1.level 0.6\n"
          "o2.shape 1\n"
          "o2.level 0.4\n"
          "flt.slope 1\n"
          "amp.att 1\n"
          "amp.sus 0.2\n"
          "macro1 0.45\n"
          "macro2 0.6\n"
          "macro3 0.45\n"
          "macro4 0.44\n"
          "macro5 0.35\n"
          "macro6 0.6\n"
          "macro7 0.3\n"
          "macro8 0.15\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 150 6000 exp\n"
          "macro 2 SWEEP\n"
          "route 2 flt.env 0 0.9 lin\n"
          "macro 3 DECAY\n"
          "route 3 amp.dec 60 1500 exp\n"
          "macro 4 RELEASE\n"
          "route 4 amp.rel 50 2000 exp\n"
          "macro 5 RESO\n"
          "route 5 flt.reso 0 0.8 lin\n"
          "macro 6 MORPH\n"
          "route 6 o2.pw 0.1 0.5 lin\n"
          "macro 7 CHORUS\n"
          "route 7 fx.chorus 0 0.8 lin\n"
          "macro 8 DRIVE\n"
          "route 8 flt.drive 0 0.7 lin\n" },
    { "WOBBLE", "BASS",
          "kobu-synth 1\n"
          "name WOBBLE\n"
          "category BASS\n"
          "poly 0\n"
          "o1.shape 0\n"
          "o1.oct -2\n"
          "o1.unison 2\n"
          "o1.detune 0.15\n"
          "o1.level 0.7\n"
          "o2.shape 1\n"
          "o2.oct -1\n"
          "o2.level 0.4\n"
          "sub.level 0.5\n"
          "flt.slope 1\n"
          "amp.att 2\n"
          "amp.sus 1\n"
          "amp.rel 80\n"
          "l2.sync 1\n"
          "v.legato 1\n"
          "macro1 0.57\n"
          "macro2 0.75\n"
          "macro3 0.4\n"
          "macro4 0.6\n"
          "macro5 0.45\n"
          "macro6 0\n"
          "macro7 0.5\n"
          "macro8 0.15\n"
          "macro 1 RATE\n"
          "route 1 l2.div 4 11 lin\n"
          "macro 2 WOBBLE\n"
          "route 2 l2.cut 0 1 lin\n"
          "macro 3 CUTOFF\n"
          "route 3 flt.cutoff 60 2500 exp\n"
          "macro 4 RESO\n"
          "route 4 flt.reso 0.1 0.85 lin\n"
          "macro 5 DRIVE\n"
          "route 5 flt.drive 0 1 lin\n"
          "macro 6 SHAPE\n"
          "route 6 l2.shape 0 3 lin\n"
          "macro 7 SUB\n"
          "route 7 sub.level 0 1 lin\n"
          "macro 8 GLIDE\n"
          "route 8 v.glide 0 300 lin\n" },
    { "RISER", "FX",
          "kobu-synth 1\n"
          "name RISER\n"
          "category FX\n"
          "poly 0\n"
          "o1.shape 0\n"
          "o1.unison 5\n"
          "o1.detune 0.4\n"
          "o1.level 0.6\n"
          "noise.color 0.3\n"
          "flt.slope 1\n"
          "amp.sus 1\n"
          "fx.chorus 0.3\n"
          "macro1 0.6\n"
          "macro2 0.5\n"
          "macro3 0.5\n"
          "macro4 0.4\n"
          "macro5 0.6\n"
          "macro6 0.3\n"
          "macro7 0.7\n"
          "macro8 0.4\n"
          "macro 1 LENGTH\n"
          "route 1 pe.dec 500 10000 exp\n"
          "route 1 amp.att 300 8000 exp\n"
          "macro 2 DIVE\n"
          "route 2 pe.amt -48 0 lin\n"
          "macro 3 NOISE\n"
          "route 3 noise.level 0 1 lin\n"
          "macro 4 CUTOFF\n"
          "route 4 flt.cutoff 60 4000 exp\n"
          "macro 5 SWEEP\n"
          "route 5 flt.env 0 1 lin\n"
          "macro 6 RESO\n"
          "route 6 flt.reso 0 0.8 lin\n"
          "macro 7 WIDTH\n"
          "route 7 o1.spread 0 1 lin\n"
          "macro 8 RELEASE\n"
          "route 8 amp.rel 100 6000 exp\n" },
    { "SQUARE LEAD", "LEADS",
          "kobu-synth 1\n"
          "name SQUARE LEAD\n"
          "category LEADS\n"
          "poly 0\n"
          "o1.shape 1\n"
          "o1.level 0.7\n"
          "o2.shape 1\n"
          "o2.pw 0.3\n"
          "o2.level 0.3\n"
          "flt.slope 1\n"
          "amp.att 3\n"
          "amp.dec 200\n"
          "amp.sus 0.85\n"
          "amp.rel 120\n"
          "l1.rate 5.5\n"
          "v.legato 1\n"
          "macro1 0.55\n"
          "macro2 1\n"
          "macro3 0.25\n"
          "macro4 0.4\n"
          "macro5 0.25\n"
          "macro6 0.3\n"
          "macro7 0.3\n"
          "macro8 0.2\n"
          "macro 1 CUTOFF\n"
          "route 1 flt.cutoff 300 10000 exp\n"
          "macro 2 MORPH\n"
          "route 2 o1.pw 0.08 0.5 lin\n"
          "macro 3 VIBRATO\n"
          "route 3 l1.pitch 0 0.6 lin\n"
          "macro 4 GLIDE\n"
          "route 4 v.glide 0 400 lin\n"
          "macro 5 RESO\n"
          "route 5 flt.reso 0 0.8 lin\n"
          "macro 6 SWEEP\n"
          "route 6 flt.env 0 0.8 lin\n"
          "macro 7 DETUNE\n"
          "route 7 o2.fine 0 30 lin\n"
          "macro 8 CHORUS\n"
          "route 8 fx.chorus 0 0.7 lin\n" },
    } };
    return presets;
}

// Compares the name exactly, case included, and returns null when nothing matches. The pointer
// refers to the static table, so the caller must not free it.
const FactoryPreset* findFactoryPreset (std::string_view name) noexcept
{
    for (const auto& entry : factoryPresets())
        if (name == entry.name)
            return &entry;
    return nullptr;
}

// Turns free category text into the form used in the table: "chords/minor" becomes "CHORDS".
std::string categoryOf (std::string_view text)
{
    text = text.substr (0, text.find ('/'));
    // At most 8 bytes, the same limit as setCategoryText, and cut on a character boundary.
    std::string upper (utf8Prefix (text, 8));
    // Only a to z change, so the bytes of multi-byte characters are left alone.
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z')
            c = (char) (c - 'a' + 'A');
    return upper;
}

// Takes the first table entry of the category, so "bass" gives ACID 303 and "leads/soft" gives
// SUPERSAW.
const FactoryPreset* factoryPresetForCategory (std::string_view text)
{
    const auto category = categoryOf (text);
    // INIT has an empty category and would otherwise match; an empty text, or one such as "/x",
    // has to give null.
    if (category.empty())
        return nullptr;
    for (const auto& entry : factoryPresets())
        if (category == entry.category)
            return &entry;
    return nullptr;
}

// Lists the presets one per line below a heading, for example "  ACID 303 (bass)".
std::string presetDigest()
{
    std::string out = "synth presets (a SYNTH strip plays one, named exactly):";
    for (const auto& entry : factoryPresets())
    {
        std::string_view category = entry.category;
        // Leaves out INIT, the entry without a category.
        if (category.empty())
            continue;
        out += "\n  ";
        out += entry.name;
        out += " (";
        // Lower case here; categoryOf raises it again when such a category is looked up.
        for (const char c : category)
            out += (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c;
        out += ')';
    }
    return out;
}
} // namespace kobu::synth
