#include "EditorDialog.h"

#include "look/Theme.h"

namespace kobu::ui
{
void launchEditorDialog (juce::Component* editor, const juce::String& title, juce::Component* around)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (editor);
    options.dialogTitle = title;
    options.dialogBackgroundColour = theme::panel;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = around;
    options.launchAsync();
}

namespace
{
constexpr int kLabelH = 18, kFieldH = 30, kRowGap = 8, kButtonW = 110, kGap = 8;
}

juce::Rectangle<int> takeEditorRow (juce::Rectangle<int>& area)
{
    auto r = area.removeFromTop (kLabelH + kFieldH);
    area.removeFromTop (kRowGap);
    return r.withTrimmedTop (kLabelH);
}

juce::Rectangle<int> labelAbove (juce::Rectangle<int> field)
{
    return field.withY (field.getY() - kLabelH).withHeight (kLabelH);
}

juce::Rectangle<int> takeEditorFoot (juce::Rectangle<int>& area, Pill& cancel, Pill& ok)
{
    auto buttons = area.removeFromBottom (kFieldH);
    ok.setBounds (buttons.removeFromRight (kButtonW));
    buttons.removeFromRight (kGap);
    cancel.setBounds (buttons.removeFromRight (kButtonW));
    area.removeFromBottom (4);
    const auto message = area.removeFromBottom (kLabelH);
    area.removeFromBottom (kGap);
    return message;
}

void editorTextAtTheFloor (std::initializer_list<SelectField*> fields, std::initializer_list<Pill*> pills)
{
    for (auto* f : fields)
        f->setFontHeight (kEditorText);
    for (auto* p : pills)
        p->setFontHeight (kEditorText);
}

void closeEditorDialog (juce::Component& editor)
{
    if (auto* dialog = editor.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
} // namespace kobu::ui
