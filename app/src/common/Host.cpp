#include "common/Host.h"

#include "look/DelayedCalls.h"
#include "look/Foreground.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
namespace
{
/** The test's entry when it holds one at the call, else the system's. */
template <typename Fn>
Fn testOrSystem (const Fn& test, Fn system)
{
    return [&test, system = std::move (system)] (auto&&... args) {
        return test ? test (std::forward<decltype (args)> (args)...) : system (std::forward<decltype (args)> (args)...);
    };
}
} // namespace

Host systemHost (DelayedCalls& calls, const Host* test)
{
    Host host;
    host.after = [&calls] (int ms, std::function<void()> call) { calls.after (ms, std::move (call)); };
    host.nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    host.mouseButtonDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown(); };
    host.anotherProgramInFront = [] { return kobu::ui::anotherProgramInFront(); };
    host.keyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
    if (test == nullptr)
        return host;
    return { testOrSystem (test->after, std::move (host.after)), testOrSystem (test->nowMs, std::move (host.nowMs)),
             testOrSystem (test->mouseButtonDown, std::move (host.mouseButtonDown)),
             testOrSystem (test->anotherProgramInFront, std::move (host.anotherProgramInFront)),
             testOrSystem (test->keyDown, std::move (host.keyDown)) };
}
} // namespace kobu::ui
