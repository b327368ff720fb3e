#include "ReplyReading.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/Json.h"
#include "kobu/library/SampleScoring.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kobu::ui
{
namespace
{
/** Calls visit (index, byte) for every bracket and comma of the text outside
    strings, in order, until it returns false. */
template <typename Visit> void forEachBracket (std::string_view text, Visit&& visit) noexcept
{
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size (); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if ((c == '[' || c == '{' || c == ']' || c == '}' || c == ',') && !visit (i, c))
            return;
    }
}
} // namespace

bool replyWithinBounds (std::string_view text) noexcept
{
    if (text.size () > kMaxReplyBytes)
        return false;
    int depth = 0;
    bool within = true;
    forEachBracket (text, [&] (size_t, char c) {
        if (c == '[' || c == '{')
            within = ++depth <= kMaxReplyDepth;
        else if (c != ',' && depth > 0)
            --depth;
        return within;
    });
    return within;
}

namespace
{
bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/** The first object or array of the text, from its opening bracket to the
    one that closes it (brackets inside strings do not count); empty when the
    text holds none at its start or it never closes. */
std::string_view firstObjectOrArray (std::string_view text) noexcept
{
    size_t at = 0;
    while (at < text.size () && isBlank (text[at]))
        ++at;
    if (at == text.size () || (text[at] != '{' && text[at] != '['))
        return {};
    int depth = 0;
    size_t close = std::string_view::npos;
    forEachBracket (text.substr (at), [&] (size_t i, char c) {
        if (c == '[' || c == '{')
            ++depth;
        else if (c != ',' && --depth == 0)
            close = i;
        return close == std::string_view::npos;
    });
    return close == std::string_view::npos ? std::string_view () : text.substr (at, close + 1);
}

/** Where the value that starts at `from` of well-formed JSON text ends: the
    first comma or closing bracket outside it. */
size_t valueEnd (std::string_view text, size_t from) noexcept
{
    int depth = 0;
    size_t end = text.size ();
    forEachBracket (text.substr (from), [&] (size_t i, char c) {
        if (c == '[' || c == '{')
            ++depth;
        else if (depth == 0)
            end = from + i;
        else if (c != ',')
            --depth;
        return end == text.size ();
    });
    return end;
}

/** The slices of the elements of an array or the key and value pairs of an
    object whose text (brackets included) is `text`, in text order: visit
    (slice) per element, visit (key slice, value slice) per member. */
template <typename Visit> void forEachPart (std::string_view text, bool object, Visit&& visit)
{
    size_t at = 1;
    while (at < text.size ())
    {
        while (at < text.size () && isBlank (text[at]))
            ++at;
        if (at >= text.size () || text[at] == ']' || text[at] == '}')
            return;
        std::string_view key;
        if (object)
        {
            // The key is a string; its closing quote is the first one not escaped.
            size_t close = at + 1;
            for (bool escaped = false; close < text.size () && (escaped || text[close] != '"'); ++close)
                escaped = !escaped && text[close] == '\\';
            key = text.substr (at, close + 1 - at);
            const auto colon = text.find (':', close);
            if (colon == std::string_view::npos)
                return;
            at = colon + 1;
            while (at < text.size () && isBlank (text[at]))
                ++at;
        }
        const auto end = valueEnd (text, at);
        auto value = text.substr (at, end - at);
        while (!value.empty () && isBlank (value.back ()))
            value.remove_suffix (1);
        visit (key, value);
        at = end + 1;
    }
}

/** The value as the framework's type: whole numbers as int or int64 where
    they fit, other finite numbers as double; a number that overflowed reads
    as no value, so every member reader takes its fallback. An object's
    members keep the order of its text (a key written twice keeps its first
    place and its last value), so readers that walk them see what the
    framework's reader gave; `text` is the value's own text. */
juce::var toVar (const json::Value& v, std::string_view text)
{
    using Type = json::Value::Type;
    switch (v.type)
    {
        case Type::Bool:
            return v.flag;
        case Type::Number:
        {
            if (!std::isfinite (v.number))
                return {};
            if (v.number == std::trunc (v.number))
            {
                if (std::abs (v.number) <= (double)std::numeric_limits<int>::max ())
                    return (int)v.number;
                if (std::abs (v.number) < 9.2e18)
                    return (juce::int64)v.number;
            }
            return v.number;
        }
        case Type::String:
            return juce::String::fromUTF8 (v.stringOr().data (), (int)v.stringOr().size ());
        case Type::Array:
        {
            juce::Array<juce::var> items;
            items.ensureStorageAllocated ((int)v.size ());
            size_t index = 0;
            forEachPart (text, false, [&] (std::string_view, std::string_view slice) {
                if (index < v.size ())
                    items.add (toVar (v.item (index++), slice));
            });
            return items;
        }
        case Type::Object:
        {
            auto object = std::make_unique<juce::DynamicObject> ();
            forEachPart (text, true, [&] (std::string_view keyText, std::string_view slice) {
                const auto key = json::parse (keyText);
                if (!key || key->type != Type::String)
                    return;
                if (!v.hasMember (key->stringOr()))
                    return;
                const juce::Identifier name (juce::String::fromUTF8 (key->stringOr().data (), (int)key->stringOr().size ()));
                // The last value of a key written twice, at its first place.
                if (!object->hasProperty (name))
                    object->setProperty (name, juce::var ());
                object->setProperty (name, toVar (v.member (key->stringOr()), slice));
            });
            return object.release ();
        }
        case Type::Null:
            break;
    }
    return {};
}
} // namespace

juce::var parseReplyValue (const juce::String& reply)
{
    const auto bytes = reply.getNumBytesAsUTF8 ();
    if (bytes > kMaxReplyBytes)
        return {};
    const std::string_view text (reply.toRawUTF8 (), bytes);
    if (!replyWithinBounds (text))
        return {};
    // Outside text goes through the project's own reader: the framework's
    // overflows on long numbers and exponents.
    const auto first = firstObjectOrArray (text);
    const auto parsed = json::parse (first);
    return parsed ? toVar (*parsed, first) : juce::var ();
}

namespace
{
/** The member, or a void value when the value is no object or lacks it. */
juce::var memberOf (const juce::var& value, const char* name)
{
    const auto* object = value.getDynamicObject ();
    if (object == nullptr || name == nullptr || *name == 0)
        return {};
    return object->getProperty (juce::Identifier (name));
}

bool isNumber (const juce::var& v) { return v.isInt () || v.isInt64 () || v.isDouble (); }
} // namespace

std::optional<juce::String> memberText (const juce::var& value, const char* name)
{
    const auto member = memberOf (value, name);
    if (!member.isString ())
        return std::nullopt;
    auto text = member.toString ();
    if (text.isEmpty () || text.equalsIgnoreCase ("null") || text.equalsIgnoreCase ("unknown"))
        return std::nullopt;
    return text;
}

bool memberFlag (const juce::var& value, const char* name)
{
    const auto member = memberOf (value, name);
    if (member.isBool ())
        return (bool)member;
    if (member.isString ())
        return member.toString ().equalsIgnoreCase ("true");
    return false;
}

double memberNumber (const juce::var& value, const char* name, double fallback)
{
    const auto member = memberOf (value, name);
    return isNumber (member) ? (double)member : fallback;
}

int memberInt (const juce::var& value, const char* name, int fallback)
{
    const double d = memberNumber (value, name, fallback);
    if (!(d > -1000000.0 && d < 1000000.0))
        return fallback;
    return (int)std::trunc (d);
}

std::vector<std::string> valueWords (const juce::var& value)
{
    std::vector<std::string> words;
    if (const auto* array = value.getArray ())
    {
        for (const auto& element : *array)
            if (element.isString ())
                words.push_back (element.toString ().toStdString ());
        return words;
    }
    if (!value.isString ())
        return words;
    const auto text = value.toString ().toStdString ();
    std::string word;
    for (const char c : text)
    {
        if (c == ' ' || c == ',' || c == ';')
        {
            if (!word.empty ())
                words.push_back (std::move (word));
            word.clear ();
        }
        else
            word += c;
    }
    if (!word.empty ())
        words.push_back (std::move (word));
    return words;
}

std::vector<std::string> memberWords (const juce::var& value, const char* name)
{
    if (value.getDynamicObject () == nullptr)
        return {};
    return valueWords (memberOf (value, name));
}

std::vector<std::string> canonicalStyleWords (const std::vector<std::string>& words)
{
    std::vector<std::string> kept;
    for (const auto& word : words)
    {
        auto canonical = library::styleText ({ word });
        if (canonical.empty () || std::find (kept.begin (), kept.end (), canonical) != kept.end ())
            continue;
        kept.push_back (std::move (canonical));
    }
    return kept;
}

std::vector<std::string> keepHeldStyleWords (
    std::vector<std::string> words, int instrument, const std::array<std::vector<std::string>, 18>* held)
{
    if (held != nullptr && instrument >= 0 && instrument < 18)
    {
        const auto& list = (*held)[(size_t)instrument];
        words.erase (std::remove_if (words.begin (), words.end (),
                         [&list] (const std::string& w)
                         { return std::find (list.begin (), list.end (), w) == list.end (); }),
            words.end ());
    }
    if (words.size () > library::kMaxSlotStyleTags)
        words.resize (library::kMaxSlotStyleTags);
    return words;
}

std::vector<std::string> stripStyleWords (
    const juce::var& entry, int instrument, const std::array<std::vector<std::string>, 18>* held)
{
    return keepHeldStyleWords (canonicalStyleWords (memberWords (entry, "style")), instrument, held);
}
} // namespace kobu::ui
