#include "HookValues.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace kobu::hooks
{
juce::StringArray hookVariablesSet ()
{
    juce::StringArray names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp (*entry, "KOBU_", 5) == 0)
            if (const char* equals = std::strchr (*entry, '='); equals != nullptr && equals[1] != '\0')
                names.add (juce::String::fromUTF8 (*entry, (int)(equals - *entry)));
    names.sort (false);
    return names;
}

EnvironmentReader processEnvironment ()
{
    return [] (const char* name) -> std::optional<juce::String>
    {
        const char* value = std::getenv (name);
        if (value == nullptr)
            return std::nullopt;
        return juce::String::fromUTF8 (value);
    };
}

juce::StringArray splitItems (const juce::String& value, juce::juce_wchar separator)
{
    juce::StringArray items;
    if (value.isEmpty ())
        return items;
    int start = 0;
    for (;;)
    {
        const int at = value.indexOfChar (start, separator);
        if (at < 0)
        {
            items.add (value.substring (start));
            return items;
        }
        items.add (value.substring (start, at));
        start = at + 1;
    }
}

int leadingInt (const juce::String& text)
{
    const auto utf8 = text.toStdString ();
    errno = 0;
    const long v = std::strtol (utf8.c_str (), nullptr, 10);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return (int)v;
}

double leadingDecimal (const juce::String& text)
{
    const auto utf8 = text.toStdString ();
    const double v = std::strtod (utf8.c_str (), nullptr);
    return std::isfinite (v) ? v : 0.0;
}

juce::String beforeFirst (const juce::String& text, juce::juce_wchar separator)
{
    const int at = text.indexOfChar (separator);
    return at < 0 ? text : text.substring (0, at);
}

juce::String afterFirst (const juce::String& text, juce::juce_wchar separator)
{
    const int at = text.indexOfChar (separator);
    return at < 0 ? juce::String () : text.substring (at + 1);
}
} // namespace kobu::hooks
