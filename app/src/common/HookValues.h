#pragma once

// How the developer start-up hooks read the environment and their values:
// each variable once, lists split with no quoting, numbers read the way the
// C runtime reads them.

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace kobu::hooks
{
/** A variable's value, or nothing when it does not exist. */
using EnvironmentReader = std::function<std::optional<juce::String> (const char* name)>;

/** The process environment. */
EnvironmentReader processEnvironment ();

/** The names of the process's variables that begin with "KOBU_" and hold a
    value (every hook and switch of the program), sorted: what the log's
    header names. */
juce::StringArray hookVariablesSet ();

/** One read of the environment per variable; tests give a table. */
class Environment
{
public:
    explicit Environment (EnvironmentReader reader)
        : read (std::move (reader))
    {
    }

    /** The raw value (also an empty one), or nothing when it does not exist. */
    std::optional<juce::String> raw (const char* name) const { return read ? read (name) : std::nullopt; }
    /** The value when it is set (exists and is not empty), else empty. */
    juce::String text (const char* name) const { return raw (name).value_or (juce::String ()); }

private:
    EnvironmentReader read;
};

/** The items between the separators, empty ones kept; an empty value has none. */
juce::StringArray splitItems (const juce::String& value, juce::juce_wchar separator);
/** Leading white space, a sign and digits; no digits read 0 ("3+" is 3). */
int leadingInt (const juce::String& text);
/** The same for a decimal with fraction and exponent; no number (and no
    finite one) reads 0. */
double leadingDecimal (const juce::String& text);
/** The text before the first separator (the whole text without one), and after it (empty without one). */
juce::String beforeFirst (const juce::String& text, juce::juce_wchar separator);
juce::String afterFirst (const juce::String& text, juce::juce_wchar separator);
} // namespace kobu::hooks
