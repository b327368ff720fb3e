#pragma once

// The two questions a save of a preset or a kit may ask, behind a port that
// tests answer in place of a window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kobu::ui::dialogs
{
/** The name dialog: an alert window without icon holding one text field with
    the id "name" and the label "NAME", and the buttons "SAVE" (result 1,
    Return) and "CANCEL" (result 0, Escape). */
struct NameRequest
{
    juce::String title;
    juce::String message;
    juce::String prefill;
};

/** A replace question with a question icon and the buttons "Replace"
    (index 0) and "Cancel" (index 1). */
struct ReplaceRequest
{
    juce::String title;
    juce::String message;
};

using NameAnswer = std::function<void (int result, const juce::String& text)>;
using ReplaceAnswer = std::function<void (int button)>;

/** How the main component asks. Each answer arrives later, on the message
    thread; a dialog closed without a button answers as its cancel does. */
struct Port
{
    std::function<void (const NameRequest&, NameAnswer)> askName;
    std::function<void (const ReplaceRequest&, ReplaceAnswer)> askReplace;
};

/** The windows a musician sees, centred over `parent` (may be null). The
    name dialog deletes itself when dismissed. */
Port windowPort (juce::Component* parent);
} // namespace kobu::ui::dialogs
