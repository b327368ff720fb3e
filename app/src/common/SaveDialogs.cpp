#include "SaveDialogs.h"

#include "look/Foreground.h"

namespace kobu::ui::dialogs
{
Port windowPort (juce::Component* parent)
{
    Port port;
    const auto safeParent = juce::Component::SafePointer<juce::Component> (parent);
    port.askName = [safeParent] (const NameRequest& request, NameAnswer answer) {
        auto* window = new juce::AlertWindow (request.title, request.message, juce::MessageBoxIconType::NoIcon,
                                              safeParent.getComponent());
        window->addTextEditor ("name", request.prefill, "NAME");
        window->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        kobu::ui::keepWhereShown (*window);
        kobu::ui::ownWindow (*window, safeParent.getComponent());
        const auto safeWindow = juce::Component::SafePointer<juce::AlertWindow> (window);
        // The callback runs before the window is deleted.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([safeWindow, answer] (int result) {
                                     answer (result, safeWindow != nullptr ? safeWindow->getTextEditorContents ("name")
                                                                           : juce::String());
                                 }),
                                 true);
    };
    port.askReplace = [safeParent] (const ReplaceRequest& request, ReplaceAnswer answer) {
        juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                               .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                               .withTitle (request.title)
                                               .withMessage (request.message)
                                               .withButton ("Replace")
                                               .withButton ("Cancel")
                                               .withAssociatedComponent (safeParent.getComponent()),
                                           [answer] (int button) { answer (button); });
    };
    return port;
}
} // namespace kobu::ui::dialogs
