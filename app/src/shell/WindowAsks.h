#pragma once

// What the main window asks the musician through: a test's asks when one was
// handed in, else the system's own windows (the message box, the two-button
// box, the unsaved-work question, a take's dialogs and the name dialogs),
// each shown over the window.

#include "common/Asks.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kobu::ui
{
class WindowAsks
{
public:
    /** parent: the component the boxes are shown over (the main window);
        look: the look the question wears, read when it opens; test: the
        test's asks, outliving this, or null for the system's. */
    WindowAsks (juce::Component& parent, theme::Look& look, Asks* test);

    /** The asks the window and its controllers use: the test's, or the
        system's (a take's dialogs and the name dialogs; every other entry is
        empty, so that its caller opens a window of its own). */
    Asks& bound() noexcept { return asks; }

    /** A message box with the title and text, or the test's alert. */
    void tellUser (const juce::String& title, const juce::String& text);
    /** A message box with two buttons, or the test's choice; answer gets the
        pressed button counted from 0, or -1 when the box was closed (Escape,
        the window's close) without one. */
    void askUser (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                  const juce::StringArray& buttons, std::function<void (int)> answer);
    /** The unsaved-work question in a box of the system's, in the look:
        "Save", "Don't save" and "Cancel", which Escape and closing the box
        answer. The box closes after its answer; once this has gone, the
        answer reaches nothing of it. */
    void question (const work::Question& q, work::AnswerFn done);
    /** The question's box goes, when one is up (the window going). */
    void closeQuestion();

private:
    juce::Component& parent;
    theme::Look& look;
    std::unique_ptr<juce::FileChooser> takeChooser;
    Asks system;
    Asks& asks;
    std::unique_ptr<juce::AlertWindow> questionBox;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WindowAsks)
    JUCE_DECLARE_NON_COPYABLE (WindowAsks)
};
} // namespace kobu::ui
