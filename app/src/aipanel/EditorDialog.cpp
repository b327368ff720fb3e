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
constexpr int kLabelH = 10, kFieldH = 24, kRowGap = 8;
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

void closeEditorDialog (juce::Component& editor)
{
    if (auto* dialog = editor.findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}
} // namespace kobu::ui
