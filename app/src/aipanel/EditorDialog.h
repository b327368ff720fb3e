#pragma once

// How the AI panel's editors sit in their dialogs: launched asynchronously in
// a window that owns them, and closed by OK once the answer is handed over.

#include "look/Pill.h"
#include "look/SelectField.h"
#include "look/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kobu::ui
{
/** Every text of the editors: the type floor. */
constexpr float kEditorText = theme::kFloorFontHeight;
/** Shows the editor (owned from now on) in a dialog window with the title,
    the panel background, Escape closing it, a native title bar and no
    resizing, centred on the component. */
void launchEditorDialog (juce::Component* editor, const juce::String& title, juce::Component* around);

/** Closes the dialog that holds the editor; nothing when it is in none. */
void closeEditorDialog (juce::Component& editor);

/** The editors' rows: takes a row off the top of the area (an 18 px label
    line, the 30 px field line under it, then 8 px of space) and returns the
    field line. */
juce::Rectangle<int> takeEditorRow (juce::Rectangle<int>& area);
/** The 18 px label line over a field. */
juce::Rectangle<int> labelAbove (juce::Rectangle<int> field);
/** The foot of an editor, taken off the bottom of the area: OK and CANCEL
    at the right, and over them the line for the editor's message, which it
    returns. */
juce::Rectangle<int> takeEditorFoot (juce::Rectangle<int>& area, Pill& cancel, Pill& ok);
/** The fields and pills of an editor at kEditorText. */
void editorTextAtTheFloor (std::initializer_list<SelectField*> fields, std::initializer_list<Pill*> pills);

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
