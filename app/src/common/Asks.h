#pragma once

// Everything the window and its controllers ask the musician through a
// window of its own: alerts, two-button choices, the work-guard question,
// the file choosers, the name and replace dialogs, a take's save dialog and
// the key script's keys. Empty entries mean the system's own windows; a
// test scripts the answers.

#include "common/KeyScript.h"
#include "common/SaveDialogs.h"
#include "common/TakeSeams.h"
#include "common/WorkGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui
{
struct Asks
{
    using AlertFn = std::function<void (const juce::String& title, const juce::String& text)>;
    /** Title, message, buttons; the answer is the index of the pressed button. */
    using ChoiceFn = std::function<void (const juce::String& title, const juce::String& text,
                                         const juce::StringArray& buttons, std::function<void (int)> answer)>;
    using ChooseFileFn = std::function<void (const juce::File& initial, std::function<void (juce::File)>)>;

    AlertFn alert;
    ChoiceFn choice;
    work::AskFn ask;
    ChooseFileFn save;
    ChooseFileFn open;
    /** A pack folder chosen at once. */
    std::function<juce::File()> pack;
    dialogs::Port dialogs;
    takes::Seams takes;
    KeyScript::Keys keys;
};
} // namespace kobu::ui
