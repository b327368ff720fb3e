/*
 * Builds the Host that runs on the real clock, mouse and window system.
 */
#include "shell/Host.h"

#include "shell/DelayedCalls.h"
#include "shell/Foreground.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
Host systemHost (DelayedCalls& calls)
{
    Host host;
    // Holds the queue by reference, so it must outlive every copy of the returned Host.
    host.after = [&calls] (int ms, std::function<void()> call) { calls.after (ms, std::move (call)); };
    host.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    host.mouseButtonDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); };
    host.anotherProgramInFront = [] { return kobu::ui::anotherProgramInFront(); };
    return host;
}
} // namespace kobu::ui
