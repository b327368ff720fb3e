#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kobu::ui
{
/** Opens a document, a folder or a web link with the desktop's handler:
    "xdg-open" started with the target as its one argument, never through a
    shell, so a name holding quotes, semicolons or "$(...)" stays a name.
    False when the opener could not be started. Message thread. */
bool openExternally (const juce::String& target);

/** openExternally, and then done (on the message thread) with whether the
    desktop's handler showed the target: false when the opener could not be
    started or ended with a failure (no file manager, no handler). An opener
    still running after a few seconds counts as having shown it. */
void openExternallyThen (const juce::String& target, std::function<void (bool shown)> done);

/** openExternallyThen; where nothing showed the target, it goes on the
    clipboard and notShown is called with it, so the caller can say where it
    is. Message thread. */
void openOrCopy (const juce::String& target, std::function<void (const juce::String& target)> notShown);

/** What the window says where no program here opened a web address: where
    the address is and what to do with it. */
juce::String noOpenerText (const juce::String& address);

/** Opens a link that came from outside (an update feed, a share server) only
    when it is https:// on the expected host; false otherwise. */
bool openLinkFromOutside (const juce::String& link, const juce::String& expectedHost);

/** True when the link is https:// and its host (no user part) is the
    expected host, any case. Pure. */
bool isLinkOnHost (const juce::String& link, const juce::String& expectedHost);

/** Tests: replaces the process start with a recorder of the argument list;
    an empty function restores the real opener. */
void setOpenerForTests (std::function<bool (const juce::StringArray&)> opener);
} // namespace kobu::ui

namespace kobu::ai
{
/** The lower-case host of "scheme://host[:port]" followed by nothing or by a
    path, query or fragment; IPv6 hosts in brackets. Empty for any other shape
    (a user part, a bad port, characters a host name cannot hold). The links
    the program opens and the services' addresses are both read by it. Pure. */
juce::String addressHost (const juce::String& address);
} // namespace kobu::ai
