#include "ReplyReading.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/SampleScoring.h"

#include <algorithm>
#include <cmath>

namespace kobu::ui
{
bool replyWithinBounds (std::string_view text) noexcept
{
    if (text.size () > kMaxReplyBytes)
        return false;
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxReplyDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

juce::var parseReplyValue (const juce::String& reply)
{
    const auto bytes = reply.getNumBytesAsUTF8 ();
    if (bytes > kMaxReplyBytes)
        return {};
    if (!replyWithinBounds (std::string_view (reply.toRawUTF8 (), bytes)))
        return {};
    // JUCE's reader steps past the end of a text cut right after a minus
    // sign. One byte more that no value can end with keeps it inside: a
    // value that closes before it is read as before, and a text that stops
    // inside a value still fails.
    juce::var value;
    if (juce::JSON::parse (reply + "\x01", value).failed ())
        return {};
    return value;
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
