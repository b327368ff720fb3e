#include "AiJson.h"

#include "kobu/library/TextFiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kobu::ai
{
namespace
{
void appendUtf8 (std::string& out, uint32_t c)
{
    if (c < 0x80)
        out += (char) c;
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

constexpr uint32_t kReplacement = 0xfffd;

/** Decodes one well-formed UTF-8 sequence at p (p < end); returns its length,
    or 0 when the bytes there are not one (overlong, surrogate, too large,
    truncated). */
int decodeUtf8 (const unsigned char* p, const unsigned char* end, uint32_t& c)
{
    const unsigned char b = p[0];
    int length = 0;
    uint32_t minimum = 0;
    if (b < 0x80)
    {
        c = b;
        return 1;
    }
    if ((b & 0xe0) == 0xc0)
    {
        length = 2;
        c = b & 0x1f;
        minimum = 0x80;
    }
    else if ((b & 0xf0) == 0xe0)
    {
        length = 3;
        c = b & 0x0f;
        minimum = 0x800;
    }
    else if ((b & 0xf8) == 0xf0)
    {
        length = 4;
        c = b & 0x07;
        minimum = 0x10000;
    }
    else
        return 0;

    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i)
    {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3f);
    }
    if (c < minimum || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return 0;
    return length;
}

/** The escapes JSON writes as a backslash and one letter, both ways. */
constexpr std::pair<char, char> kShortEscapes[] = {
    { '"', '"' }, { '\\', '\\' }, { '\n', 'n' }, { '\r', 'r' }, { '\t', 't' }, { '\b', 'b' }, { '\f', 'f' },
};

char escapeLetterOf (char c)
{
    for (const auto& [character, letter] : kShortEscapes)
        if (character == c)
            return letter;
    return 0;
}

char characterOfEscape (char letter)
{
    for (const auto& [character, l] : kShortEscapes)
        if (l == letter)
            return character;
    return 0;
}

// ---------------------------------------------------------------------------
// The writers put their text at `at`, which has room for what they write,
// and give the end of it.

/** The most bytes writeString needs for a text of n bytes. */
constexpr size_t stringRoom (size_t n) { return 2 + 6 * n; }

// UTF-8 text as a JSON string, every byte as it stands.
char* writeString (char* at, std::string_view text)
{
    static const char* const hex = "0123456789abcdef";
    *at++ = '"';
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end)
    {
        const auto c = (unsigned char) *p++;
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f)
            *at++ = (char) c;
        else if (const char letter = escapeLetterOf ((char) c))
        {
            *at++ = '\\';
            *at++ = letter;
        }
        else
        {
            std::memcpy (at, "\\u00", 4);
            at[4] = hex[c >> 4];
            at[5] = hex[c & 15];
            at += 6;
        }
    }
    *at++ = '"';
    return at;
}

/** The most bytes writeNumber writes. */
constexpr size_t kNumberRoom = 48;

char* writeNumber (char* at, double v)
{
    if (! std::isfinite (v))
    {
        std::memcpy (at, "null", 4);
        return at + 4;
    }
    if (std::abs (v) < 1.0e15 && v == std::trunc (v))
    {
        // A whole number (most of a project's values) is its digits alone,
        // as "%.15f" less its zeros gives it; negative zero is "0".
        return std::to_chars (at, at + kNumberRoom, (long long) v).ptr;
    }
    if (std::abs (v) < 1.0e15)
    {
        // The same digits as printf's "%.15f" (the standard defines them so),
        // without the locale and format parsing of every call: at most 16
        // whole digits, the point, 15 decimals and a sign.
        char* last = std::to_chars (at, at + kNumberRoom, v, std::chars_format::fixed, 15).ptr;
        while (last > at && last[-1] == '0')
            --last;
        if (last > at && last[-1] == '.')
            --last;
        if (last - at == 2 && at[0] == '-' && at[1] == '0')
        {
            at[0] = '0';
            return at + 1;
        }
        return last;
    }
    // "%.17g" of a finite double takes at most 24 characters.
    return at + std::snprintf (at, kNumberRoom, "%.17g", v);
}

// ---------------------------------------------------------------------------
class Reader
{
public:
    Reader (const char* text, size_t size, int maxValuesToRead)
        : start ((const unsigned char*) text)
        , p (start)
        , end (start + size)
        , maxValues (maxValuesToRead)
    {
    }

    bool readDocument (juce::var& out)
    {
        if (end - p >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf)
            p += 3;
        skipSpace();
        if (p >= end)
            return fail ("the text is empty");
        if (! readValue (out, 0))
            return false;
        skipSpace();
        return p == end || fail ("more text follows the value");
    }

    /** "line L, column C: what was wrong", counted from 1 in characters, for
        the first fault met; empty before one. */
    juce::String description() const
    {
        if (problem == nullptr)
            return {};
        int line = 1, column = 1;
        for (const auto* q = start; q < faultAt; ++q)
        {
            if (*q == '\n')
            {
                ++line;
                column = 1;
            }
            else if ((*q & 0xc0) != 0x80)
                ++column;
        }
        return "line " + juce::String (line) + ", column " + juce::String (column) + ": " + problem;
    }

private:
    const unsigned char* start;
    const unsigned char* p;
    const unsigned char* end;
    int maxValues;
    int values = 0;
    const char* problem = nullptr;
    const unsigned char* faultAt = nullptr;

    // A large file repeats a few hundred names a million times: each is
    // pooled once per text, not once per member.
    std::unordered_map<std::string, juce::Identifier> names;

    const juce::Identifier& identifierOf (const std::string& name)
    {
        auto found = names.find (name);
        if (found == names.end())
            found = names
                        .emplace (
                            name, juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())))
                        .first;
        return found->second;
    }

    /** Notes the first fault and where it is; always false. */
    bool fail (const char* what)
    {
        if (problem == nullptr)
        {
            problem = what;
            faultAt = std::min (p, end);
        }
        return false;
    }

    bool failAtEndOr (const char* what) { return fail (p >= end ? "the text ends too early" : what); }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool literal (const char* word)
    {
        for (; *word != 0; ++word, ++p)
            if (p >= end || *p != (unsigned char) *word)
                return failAtEndOr ("expected a value");
        return true;
    }

    bool readValue (juce::var& out, int depth)
    {
        skipSpace();
        if (++values > maxValues)
            return fail ("the text holds more values than a file may");
        if (p >= end)
            return fail ("the text ends too early");
        switch (*p)
        {
            case '{': return readObject (out, depth + 1);
            case '[': return readArray (out, depth + 1);
            case '"':
            {
                std::string s;
                if (! readString (s))
                    return false;
                out = juce::String::fromUTF8 (s.data(), (int) s.size());
                return true;
            }
            case 't': out = true; return literal ("true");
            case 'f': out = false; return literal ("false");
            case 'n': out = juce::var(); return literal ("null");
            default: return readNumber (out);
        }
    }

    bool readObject (juce::var& out, int depth)
    {
        if (depth > kMaxJsonDepth)
            return fail ("the values are nested too deeply");
        ++p;
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        skipSpace();
        if (p < end && *p == '}')
        {
            ++p;
            out = object.get();
            return true;
        }
        for (;;)
        {
            skipSpace();
            std::string name;
            if (p >= end || *p != '"')
                return failAtEndOr ("expected a member name in double quotes");
            if (! readString (name))
                return false;
            skipSpace();
            if (p >= end || *p != ':')
                return failAtEndOr ("expected ':' after the member name");
            ++p;
            juce::var member;
            if (! readValue (member, depth))
                return false;
            if (! name.empty())
                object->getProperties().set (identifierOf (name), std::move (member));
            skipSpace();
            if (p < end && *p == ',')
            {
                ++p;
                continue;
            }
            if (p < end && *p == '}')
            {
                ++p;
                out = object.get();
                return true;
            }
            return failAtEndOr ("expected ',' or '}'");
        }
    }

    bool readArray (juce::var& out, int depth)
    {
        if (depth > kMaxJsonDepth)
            return fail ("the values are nested too deeply");
        ++p;
        juce::Array<juce::var> items;
        skipSpace();
        if (p < end && *p == ']')
        {
            ++p;
            out = std::move (items);
            return true;
        }
        for (;;)
        {
            juce::var item;
            if (! readValue (item, depth))
                return false;
            items.add (std::move (item));
            skipSpace();
            if (p < end && *p == ',')
            {
                ++p;
                continue;
            }
            if (p < end && *p == ']')
            {
                ++p;
                out = std::move (items);
                return true;
            }
            return failAtEndOr ("expected ',' or ']'");
        }
    }

    bool readHex4 (uint32_t& c)
    {
        if (end - p < 4)
            return fail ("the text ends too early");
        c = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p);
            if (d < 0)
                return fail ("expected four hexadecimal digits after \\u");
            ++p;
            c = (c << 4) | (uint32_t) d;
        }
        return true;
    }

    /** After "\\u": four hex digits, with a following low surrogate escape
        joined to a high one; lone surrogates and NUL become U+FFFD. */
    bool readUnicodeEscape (std::string& out)
    {
        uint32_t c = 0;
        if (! readHex4 (c))
            return false;
        if (c >= 0xd800 && c <= 0xdbff && end - p >= 6 && p[0] == '\\' && p[1] == 'u')
        {
            const auto* back = p;
            p += 2;
            uint32_t low = 0;
            if (! readHex4 (low))
                return false;
            if (low >= 0xdc00 && low <= 0xdfff)
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
            else
                p = back; // the second escape stands on its own
        }
        if (c == 0 || (c >= 0xd800 && c <= 0xdfff))
            c = kReplacement;
        appendUtf8 (out, c);
        return true;
    }

    bool readString (std::string& out)
    {
        ++p; // opening quote
        while (p < end)
        {
            const unsigned char b = *p;
            if (b == '"')
            {
                ++p;
                return true;
            }
            if (b < 0x20)
                return fail ("a control character stands unescaped in a string");
            if (b == '\\')
            {
                if (++p >= end)
                    return fail ("the text ends too early");
                const char e = (char) *p;
                if (e == '/')
                {
                    ++p;
                    out += '/';
                    continue;
                }
                if (const char c = characterOfEscape (e))
                {
                    ++p;
                    out += c;
                    continue;
                }
                if (e != 'u')
                    return fail ("unknown escape in a string");
                ++p;
                if (! readUnicodeEscape (out))
                    return false;
                continue;
            }
            uint32_t c = 0;
            const int length = decodeUtf8 (p, end, c);
            if (length == 0)
            {
                appendUtf8 (out, kReplacement);
                ++p;
            }
            else
            {
                out.append ((const char*) p, (size_t) length);
                p += length;
            }
        }
        return fail ("a string is not closed");
    }

    bool readNumber (juce::var& out)
    {
        const auto* first = (const char*) p;
        bool integral = true;
        const auto digits = [this]
        {
            if (p >= end || ! (*p >= '0' && *p <= '9'))
                return failAtEndOr ("expected a value");
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            return true;
        };
        if (p < end && *p == '-')
            ++p;
        if (p < end && *p == '0')
            ++p;
        else if (! digits())
            return false;
        if (p < end && *p == '.')
        {
            integral = false;
            ++p;
            if (! digits())
                return false;
        }
        if (p < end && (*p == 'e' || *p == 'E'))
        {
            integral = false;
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (! digits())
                return false;
        }

        const auto* last = (const char*) p;
        if (integral)
        {
            juce::int64 i = 0;
            const auto r = std::from_chars (first, last, i);
            if (r.ec == std::errc() && r.ptr == last)
            {
                if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
                    out = (int) i;
                else
                    out = i;
                return true;
            }
        }
        double d = 0.0;
        const auto r = std::from_chars (first, last, d);
        if (r.ptr != last)
            return fail ("expected a value");
        // Out-of-range magnitudes come back as result_out_of_range: they and
        // any non-finite value read as null rather than as a made-up number.
        out = (r.ec == std::errc() && std::isfinite (d)) ? juce::var (d) : juce::var();
        return true;
    }
};
} // namespace

juce::String writeJson (const juce::var& value)
{
    JsonWriter writer;
    writer.write (value);
    const auto out = writer.take();
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String writeJsonLine (const juce::var& value)
{
    JsonWriter writer (0, {}, true);
    writer.write (value);
    const auto out = writer.take();
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

// ---------------------------------------------------------------------------
JsonWriter::JsonWriter (size_t expectedBytes, std::string room, bool line)
    : out (std::move (room)), oneLine (line)
{
    // All of the room's memory is used; only what lies beyond its old text
    // is filled in first.
    out.resize (std::max (expectedBytes, out.capacity()));
}

char* JsonWriter::room (size_t n)
{
    // Written through a pointer into a string kept larger than the text, so
    // that each piece costs a copy and no call into the string.
    if (out.size() - used < n)
        out.resize (std::max (out.size() * 2, used + n + 4096));
    return out.data() + used;
}

void JsonWriter::newLine (bool first, char opening)
{
    if (oneLine)
    {
        *room (1) = first ? opening : ',';
        ++used;
        return;
    }
    const size_t spaces = open.size() * 2;
    char* at = room (2 + spaces);
    *at++ = first ? opening : ',';
    *at++ = '\n';
    std::memset (at, ' ', spaces);
    used = (size_t) (at + spaces - out.data());
}

void JsonWriter::beforeValue()
{
    if (keyed)
    {
        keyed = false;
        return;
    }
    if (open.empty())
        return;
    // An item of an array: the opening line comes with the first one, so an
    // empty array stays "[]".
    newLine (! open.back().any, '[');
    open.back().any = true;
}

void JsonWriter::begin (bool object)
{
    beforeValue();
    open.push_back ({ object, false });
}

void JsonWriter::beginObject() { begin (true); }
void JsonWriter::beginArray() { begin (false); }

void JsonWriter::end()
{
    const auto closed = open.back();
    open.pop_back();
    const size_t spaces = open.size() * 2;
    char* at = room (2 + spaces);
    if (! closed.any)
    {
        at[0] = closed.object ? '{' : '[';
        at[1] = closed.object ? '}' : ']';
        used += 2;
        return;
    }
    if (oneLine)
    {
        *at = closed.object ? '}' : ']';
        ++used;
        return;
    }
    *at++ = '\n';
    std::memset (at, ' ', spaces);
    at += spaces;
    *at++ = closed.object ? '}' : ']';
    used = (size_t) (at - out.data());
}

void JsonWriter::key (const char* name)
{
    newLine (! open.back().any, '{');
    open.back().any = true;
    const std::string_view n (name);
    char* at = writeString (room (stringRoom (n.size()) + 2), n);
    *at++ = ':';
    if (! oneLine)
        *at++ = ' ';
    used = (size_t) (at - out.data());
    keyed = true;
}

void JsonWriter::value (bool v)
{
    beforeValue();
    const std::string_view word = v ? "true" : "false";
    std::memcpy (room (word.size()), word.data(), word.size());
    used += word.size();
}

void JsonWriter::value (int v) { value ((juce::int64) v); }

void JsonWriter::value (juce::int64 v)
{
    beforeValue();
    char* at = room (24);
    used = (size_t) (std::to_chars (at, at + 24, v).ptr - out.data());
}

void JsonWriter::value (double v)
{
    beforeValue();
    used = (size_t) (writeNumber (room (kNumberRoom), v) - out.data());
}

void JsonWriter::putString (std::string_view utf8)
{
    used = (size_t) (writeString (room (stringRoom (utf8.size())), utf8) - out.data());
}

void JsonWriter::text (std::string_view utf8)
{
    beforeValue();
    // A framework string ends at its first NUL, and so does the text.
    const auto part = utf8.substr (0, utf8.find ('\0'));
    if (std::all_of (part.begin(), part.end(), [] (char c) { return (unsigned char) c < 0x80; }))
    {
        putString (part);
        return;
    }
    // Other bytes go through the framework's reading of UTF-8, so that the
    // text is the one a framework string of them gives.
    putString (juce::String::fromUTF8 (part.data(), (int) part.size()).toRawUTF8());
}

void JsonWriter::write (const juce::var& v)
{
    if (v.isString())
    {
        beforeValue();
        putString (v.toString().toRawUTF8());
    }
    else if (v.isBool())
        value ((bool) v);
    else if (v.isInt() || v.isInt64())
        value ((juce::int64) v);
    else if (v.isDouble())
        value ((double) v);
    else if (const auto* array = v.getArray())
    {
        beginArray();
        for (const auto& item : *array)
            write (item);
        end();
    }
    else if (auto* object = v.getDynamicObject())
    {
        beginObject();
        for (const auto& member : object->getProperties())
        {
            key (member.name.toString().toRawUTF8());
            write (member.value);
        }
        end();
    }
    else
    {
        beforeValue();
        std::memcpy (room (4), "null", 4);
        used += 4;
    }
}

std::string JsonWriter::take()
{
    out.resize (used);
    used = 0;
    open.clear();
    keyed = false;
    return std::move (out);
}

// ---------------------------------------------------------------------------
namespace
{
// What each call adds before its value, so that the same bytes in another
// place of the structure never read the same.
enum DigestTag : std::uint64_t
{
    tagObject = 1,
    tagArray,
    tagEnd,
    tagKey,
    tagBool,
    tagInt,
    tagDouble,
    tagText,
};
} // namespace

inline void JsonDigest::mix (std::uint64_t word) noexcept
{
    // Two independent lanes of multiply-and-shift mixing, with different
    // constants; each folds every word into all that came before it.
    state.a = (state.a ^ word) * 0x9e3779b97f4a7c15ull;
    state.a ^= state.a >> 32;
    state.b = (state.b + word) * 0xc2b2ae3d27d4eb4full;
    state.b ^= state.b >> 29;
}

inline void JsonDigest::mixBytes (std::string_view bytes) noexcept
{
    // The length first: "ab" then "c" is not "a" then "bc".
    mix (bytes.size());
    const auto* at = reinterpret_cast<const unsigned char*> (bytes.data());
    size_t left = bytes.size();
    for (; left >= 8; left -= 8, at += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, at, 8);
        mix (word);
    }
    std::uint64_t last = 0;
    for (size_t i = 0; i < left; ++i)
        last |= (std::uint64_t) at[i] << (8 * i);
    mix (last);
}

void JsonDigest::beginObject() { mix (tagObject); }
void JsonDigest::beginArray() { mix (tagArray); }
void JsonDigest::end() { mix (tagEnd); }

void JsonDigest::key (const char* name)
{
    mix (tagKey);
    mixBytes (name);
}

void JsonDigest::value (bool v) { mix (tagBool | (v ? 0x100u : 0u)); }
void JsonDigest::value (int v) { value ((juce::int64) v); }

void JsonDigest::value (juce::int64 v)
{
    mix (tagInt);
    mix ((std::uint64_t) v);
}

void JsonDigest::value (double v)
{
    std::uint64_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    mix (tagDouble);
    mix (bits);
}

void JsonDigest::text (std::string_view utf8)
{
    // The writer stops at the first NUL, and so does the fingerprint.
    mix (tagText);
    mixBytes (utf8.substr (0, utf8.find ('\0')));
}

JsonDigest::Value JsonDigest::digest() const noexcept { return state; }

// ---------------------------------------------------------------------------
void JsonBuilder::add (juce::var v)
{
    if (open.empty())
        root = std::move (v);
    else if (auto* array = open.back().getArray())
        array->add (std::move (v));
    else
        open.back().getDynamicObject()->setProperty (name, std::move (v));
}

void JsonBuilder::beginObject()
{
    juce::var object (new juce::DynamicObject());
    add (object);
    open.push_back (object);
}

void JsonBuilder::beginArray()
{
    // A var holding an array shares it with its copies, so the copy kept
    // open fills the one added.
    juce::var array (juce::Array<juce::var> {});
    add (array);
    open.push_back (array);
}

void JsonBuilder::end() { open.pop_back(); }
void JsonBuilder::key (const char* n) { name = juce::Identifier (n); }
void JsonBuilder::value (bool v) { add (v); }
void JsonBuilder::value (int v) { add (v); }
void JsonBuilder::value (juce::int64 v) { add (v); }
void JsonBuilder::value (double v) { add (v); }

void JsonBuilder::text (std::string_view utf8)
{
    add (juce::String::fromUTF8 (utf8.data(), (int) utf8.size()));
}

juce::var JsonBuilder::take()
{
    open.clear();
    return std::move (root);
}

bool parseJson (const char* text, size_t numBytes, juce::var& out, juce::String& error, int maxValues)
{
    out = juce::var();
    juce::var result;
    Reader reader (text, numBytes, maxValues);
    if (! reader.readDocument (result))
    {
        error = reader.description();
        return false;
    }
    out = std::move (result);
    return true;
}

bool parseJson (const char* text, size_t numBytes, juce::var& out)
{
    juce::String ignored;
    return parseJson (text, numBytes, out, ignored, kMaxJsonValues);
}

bool parseJson (const juce::String& text, juce::var& out)
{
    return parseJson (text.toRawUTF8(), text.getNumBytesAsUTF8(), out);
}

juce::String textOfFile (const juce::File& file, size_t maxBytes)
{
    const auto bytes = library::readWholeFile (file.getFullPathName().toStdString(), maxBytes);
    return bytes ? utf8FromBytes (bytes->data(), bytes->size()) : juce::String();
}

juce::String utf8FromBytes (const char* data, size_t numBytes)
{
    std::string out;
    out.reserve (numBytes);
    const auto* p = (const unsigned char*) data;
    const auto* end = p + numBytes;
    while (p < end)
    {
        uint32_t c = 0;
        const int length = decodeUtf8 (p, end, c);
        if (length == 0 || c == 0)
        {
            appendUtf8 (out, kReplacement);
            ++p;
            continue;
        }
        out.append ((const char*) p, (size_t) length);
        p += length;
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}
} // namespace kobu::ai
