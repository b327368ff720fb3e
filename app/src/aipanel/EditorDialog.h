#pragma once

// How the AI panel's editors sit in their dialogs: launched asynchronously in
// a window that owns them, and closed by OK once the answer is handed over.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** Shows the editor (owned from now on) in a dialog window with the title,
    the panel background, Escape closing it, a native title bar and no
    resizing, centred on the component. */
void launchEditorDialog (juce::Component* editor, const juce::String& title, juce::Component* around);

/** Closes the dialog that holds the editor; nothing when it is in none. */
void closeEditorDialog (juce::Component& editor);

/** The editors' rows: takes a row off the top of the area (a 10 px label
    line, the 24 px field line under it, then 8 px of space) and returns the
    field line. */
juce::Rectangle<int> takeEditorRow (juce::Rectangle<int>& area);
/** The 10 px label line over a field. */
juce::Rectangle<int> labelAbove (juce::Rectangle<int> field);

/** Hands the answer to the callback (when set), then closes the editor's
    dialog unless the callback already made the editor go. */
template <typename Callback, typename Value>
void answerAndClose (juce::Component& editor, const Callback& callback, const Value& answer)
{
    juce::Component::SafePointer<juce::Component> self (&editor);
    if (callback)
        callback (answer);
    if (self != nullptr)
        closeEditorDialog (*self);
}
} // namespace kobu::ui
