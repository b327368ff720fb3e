#pragma once

#include <juce_core/juce_core.h>

namespace kobu
{
/** The version the program reports in its log header and device line. */
inline constexpr const char* kProductVersion = "0.2.0";

/** Appends one line to "diagnostics.log" in the application-data folder: the
    local time as "%Y-%m-%d %H:%M:%S", two spaces, the text, a line feed.
    Every control character of the text (CR, LF, tab, the other C0 and C1
    controls, DEL) and the Unicode line and paragraph separators become one
    space each, so whatever the text holds it stays one line.

    Every call is serialised by one process-wide lock. A log larger than 1 MiB
    is first moved to "diagnostics-previous.log". A file that cannot be opened
    makes the call a silent no-op. Any thread except the real-time audio
    callback (the audio host logs only when a device starts). */
void diagLog (const juce::String& text);

/** The text as diagLog writes it: every character that could break the line
    turned into a space. */
juce::String oneLogLine (const juce::String& text);

/** The whole current "diagnostics.log", or empty when there is none. */
juce::String readDiagnostics();

/** Writes the start-up header line naming product, version, host kind
    ("app" or "plugin"), processor and operating system, and whether any
    test hook was set: "test hooks off", or "test hooks on: " and the names
    of those set, joined by ", ". */
void logSystemHeader (const char* hostKind, const juce::StringArray& hooksSet = {});

/** The header text logSystemHeader writes. */
juce::String systemHeaderText (const char* hostKind, const juce::StringArray& hooksSet = {});
} // namespace kobu
