#include "common/UiTestKit.h"
#include "look/Foreground.h"

#include <gtest/gtest.h>

namespace
{
/** A window as the main one is: a component that holds the keys when nothing
    inside asks for them, and a text field. */
struct Window : juce::Component
{
    Window()
    {
        setWantsKeyboardFocus (true);
        addAndMakeVisible (field);
        field.setBounds (10, 10, 200, 24);
    }
    juce::TextEditor field;
};

class ClickedFieldKeysTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        for (auto* w : { &window, &other })
        {
            w->setBounds (w == &window ? 100 : 500, 100, 300, 200);
            w->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            w->setVisible (true);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        ASSERT_TRUE (kobu::test::takeFocus (window));
    }
    void TearDown() override
    {
        window.removeFromDesktop();
        other.removeFromDesktop();
    }

    Window window, other;
};

// The press came before the window had the keys; when they arrive, the
// framework hands them to the window itself and the clicked field takes them.
TEST_F (ClickedFieldKeysTest, AFieldClickedBeforeItsWindowHadTheKeysTakesThemWhenTheyCome)
{
    kobu::ui::ClickedFieldKeys keys;
    keys.pressed (&window.field, false);
    keys.focusMoved (&other); // the news of the other window, still
    keys.focusMoved (&window.field); // the field had them for a moment
    EXPECT_FALSE (window.field.hasKeyboardFocus (true));
    keys.focusMoved (&window); // and the framework gave them back to the window
    EXPECT_TRUE (window.field.hasKeyboardFocus (true));

    // Once: later moves of the keys stay where the program puts them.
    window.grabKeyboardFocus();
    keys.focusMoved (&window);
    EXPECT_TRUE (window.hasKeyboardFocus (false));
}

TEST_F (ClickedFieldKeysTest, PressesTheFieldOrWindowLeftAloneChangeNothing)
{
    struct Case
    {
        const char* what;
        bool windowHadKeys;
        bool onField;
        bool readOnly;
    };
    for (const auto& c : { Case { "a press in the window that had the keys", true, true, false },
                           Case { "a press beside the field", false, false, false },
                           Case { "a press on a read-only field", false, true, true } })
    {
        window.field.setReadOnly (c.readOnly);
        ASSERT_TRUE (kobu::test::takeFocus (window));
        kobu::ui::ClickedFieldKeys keys;
        keys.pressed (c.onField ? static_cast<juce::Component*> (&window.field) : &window, c.windowHadKeys);
        keys.focusMoved (&window);
        EXPECT_TRUE (window.hasKeyboardFocus (false)) << c.what;
    }
    window.field.setReadOnly (false);

    // A later press forgets the field an earlier one remembered.
    kobu::ui::ClickedFieldKeys keys;
    keys.pressed (&window.field, false);
    keys.pressed (&window, false);
    keys.focusMoved (&window);
    EXPECT_TRUE (window.hasKeyboardFocus (false));
}
} // namespace
