#include "ChooserStart.h"

#include "look/Foreground.h"

namespace kobu::ui
{
juce::File chooserStart (const juce::String& lastChosen)
{
    if (juce::File::isAbsolutePath (lastChosen))
    {
        const juce::File last (lastChosen);
        if (last.isDirectory())
            return last;
        if (last.existsAsFile())
            return last.getParentDirectory();
    }
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}
} // namespace kobu::ui

namespace kobu::ui
{
namespace
{
/** The shown top-level window whose native window has the system's focus. */
juce::Component* focusedWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* top = desktop.getComponent (i); top != nullptr && top->isShowing())
            if (auto* peer = top->getPeer(); peer != nullptr && peer->isFocused())
                return top;
    return nullptr;
}

/** Once a window has the system's focus, runs a job on each tick for a
    short while (the framework hands the window's focus on when it hears of
    the activation, which may come a little after), then deletes itself.
    Gives up when the window goes or never gets the focus; one still
    waiting when the program quits goes with the framework's shutdown. */
class WhenFocused : private juce::Timer, private juce::DeletedAtShutdown
{
public:
    static void watch (std::function<juce::Component*()> window, std::function<void()> job)
    {
        (new WhenFocused (std::move (window), std::move (job)))->startTimer (kTickMs);
    }

private:
    static constexpr int kTickMs = 40, kWaitTicks = 500, kHoldTicks = 8; // 20 s to come back, then 0.3 s

    WhenFocused (std::function<juce::Component*()> w, std::function<void()> j) : window (std::move (w)), job (std::move (j)) {}

    void timerCallback() override
    {
        auto* top = window();
        auto* peer = top != nullptr ? top->getPeer() : nullptr;
        if (peer == nullptr || ++ticks > kWaitTicks + kHoldTicks)
        {
            delete this;
            return;
        }
        if (held == 0 && ! peer->isFocused())
            return;
        job();
        if (++held >= kHoldTicks)
            delete this;
    }

    std::function<juce::Component*()> window;
    std::function<void()> job;
    int ticks = 0, held = 0;
};

/** The framework's own file dialog shown last, if any. */
juce::FileChooserDialogBox* shownDialog()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return box;
    return nullptr;
}

/** The name field of a file browser: its own text field. */
juce::TextEditor* nameFieldOf (juce::Component& dialog)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&dialog))
    {
        for (auto* child : browser->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->isVisible())
                return field;
        return nullptr;
    }
    for (auto* child : dialog.getChildren())
        if (auto* field = nameFieldOf (*child))
            return field;
    return nullptr;
}
} // namespace

void launchChooser (juce::FileChooser& chooser, int flags, std::function<void (const juce::FileChooser&)> done)
{
    juce::Component::SafePointer<juce::Component> before (juce::Component::getCurrentlyFocusedComponent());
    juce::Component::SafePointer<juce::Component> window (before != nullptr ? before->getTopLevelComponent() : focusedWindow());
    chooser.launchAsync (flags, [before, window, done = std::move (done)] (const juce::FileChooser& c) {
        if (done)
            done (c);
        if (window == nullptr || ! window->isShowing())
            return;
        // The window it was opened from gets the system's focus back: a
        // manager may hand it to another window of the program.
        window->toFront (true);
        const bool hadFocus = before != nullptr;
        WhenFocused::watch ([window] { return window.getComponent(); }, [before, window, hadFocus] {
            auto* now = juce::Component::getCurrentlyFocusedComponent();
            if (hadFocus)
            {
                if (before != nullptr && now != before && before->isShowing())
                    before->grabKeyboardFocus();
            }
            else if (now != nullptr && window != nullptr && window->isParentOf (now))
            {
                // Nothing had the keys: the window's first field must not
                // take what is typed next.
                juce::Component::unfocusAllComponents();
            }
        });
    });
    juce::Component::SafePointer<juce::Component> dialog (shownDialog());
    if (dialog == nullptr)
        return; // the desktop's own dialog, which places its focus itself
    ownWindow (*dialog, window.getComponent());
    // A folder chooser keeps the list's keys: its name field names no folder.
    const bool saving = (flags & juce::FileBrowserComponent::saveMode) != 0;
    if (! saving && (flags & juce::FileBrowserComponent::canSelectFiles) == 0)
        return;
    if (auto* field = nameFieldOf (*dialog))
    {
        // A typed path and Return take that file at once: the framework's
        // field would only go to its folder and wait for a second Return.
        field->onReturnKey = [field, original = field->onReturnKey] {
            const bool path = field->getText().containsChar (juce::File::getSeparatorChar());
            original();
            if (path && field->getText().isNotEmpty() && ! field->getText().containsChar (juce::File::getSeparatorChar()))
                original();
        };
    }
    bool selected = false;
    WhenFocused::watch ([dialog] { return dialog.getComponent(); }, [dialog, selected]() mutable {
        if (dialog == nullptr)
            return;
        if (auto* field = nameFieldOf (*dialog); field != nullptr && ! field->hasKeyboardFocus (false))
        {
            field->grabKeyboardFocus();
            if (! selected)
                field->selectAll();
            selected = true;
        }
    });
}
} // namespace kobu::ui
