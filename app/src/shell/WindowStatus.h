#pragma once

// The main window's status line: the notes on the master bar's note line
// and the message box, as the controllers and the window tell them.

#include "common/Host.h"
#include "common/StatusLine.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
class MasterBar;

class WindowStatus final : public StatusLine
{
public:
    /** bar: the master bar (null before it is built); tell: the window's
        message box, or the test's alert. */
    WindowStatus (std::function<MasterBar*()> bar, Host& host,
                  std::function<void (const juce::String& title, const juce::String& text)> tell);

    /** Green for done (it stays until the next note: builds and recordings
        report their progress this way), amber for a notice or refusal and
        red for a failure, each for 4 seconds as brief. */
    void done (const juce::String& text) override;
    void notice (const juce::String& text) override;
    void failure (const juce::String& text) override;
    /** Shows the text as the note for 4 seconds; a newer note replaces it,
        and the same text again does not extend its time. */
    void sayBriefly (const juce::String& text, juce::Colour colour = theme::mint) override;
    void tell (const juce::String& title, const juce::String& text) override;

private:
    std::function<MasterBar*()> bar;
    Host& host;
    std::function<void (const juce::String&, const juce::String&)> box;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WindowStatus)
};
} // namespace kobu::ui
