// Select field: the reachable range, scrubbing by drag and wheel, the list
// it opens, what it shows, and the click that closes an open list.

#include "SelectField.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using kobu::ui::SelectField;

const juce::String kDash = juce::String::fromUTF8 ("\xe2\x80\x94");

juce::MouseEvent event (juce::Component& c, juce::Point<int> at, juce::Point<int> press, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
        juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, press.toFloat(), now,
        clicks, at != press);
}

void drag (SelectField& f, int dy)
{
    const juce::Point<int> p (10, 10);
    f.mouseDown (event (f, p, p));
    f.mouseDrag (event (f, p.translated (0, dy), p));
    f.mouseUp (event (f, p.translated (0, dy), p));
}

void wheel (SelectField& f, float dy, bool smooth = false)
{
    juce::MouseWheelDetails w {};
    w.deltaY = dy;
    w.isSmooth = smooth;
    const juce::Point<int> p (10, 10);
    f.mouseWheelMove (event (f, p, p), w);
}

/** A window on the test display holding the field, so the list can open. */
void showOnDesktop (juce::Component& window, juce::Component& field)
{
    window.setBounds (0, 0, 200, 80);
    window.addAndMakeVisible (field);
    window.addToDesktop (0);
    window.setVisible (true);
}

void runFor (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

juce::StringArray numbered (int n)
{
    juce::StringArray s;
    for (int i = 0; i < n; ++i)
        s.add ("ITEM " + juce::String (i));
    return s;
}

/** The ticked entries of a list, as indices. */
std::vector<int> ticked (juce::PopupMenu& menu, int* count = nullptr)
{
    std::vector<int> out;
    int n = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        if (it.getItem().isTicked)
            out.push_back (it.getItem().itemID - 1);
        ++n;
    }
    if (count != nullptr)
        *count = n;
    return out;
}

class SelectFieldTest : public kobu::test::UiTest
{
protected:
    SelectField field { juce::Colour (0xFF559EF1) };
    std::vector<int> chosen;

    void SetUp() override
    {
        UiTest::SetUp();
        field.setSize (80, 22);
        field.scrubbable = true;
        field.onChange = [this] (int i) { chosen.push_back (i); };
    }
};

TEST_F (SelectFieldTest, ScrubbingAndWhatTheFieldShowsAsATable)
{
    struct Case
    {
        const char* name;
        int items, selected, minIndex, maxIndex;
        std::function<void (SelectField&)> act;
        int expectedIndex;
        juce::String text;
    };
    const Case cases[] = {
        { "empty: drag keeps 0", 0, 0, 0, -1, [] (SelectField& f) { drag (f, -40); }, 0, kDash },
        { "empty: wheel keeps 0", 0, 0, 0, -1, [] (SelectField& f) { wheel (f, 1.0f); }, 0, kDash },
        { "9 px up per item", 10, 3, 0, -1, [] (SelectField& f) { drag (f, -19); }, 5, "ITEM 5" },
        { "down to earlier items", 10, 3, 0, -1, [] (SelectField& f) { drag (f, 10); }, 2, "ITEM 2" },
        { "short drag keeps the item", 10, 3, 0, -1, [] (SelectField& f) { drag (f, -8); }, 3, "ITEM 3" },
        { "-1 shows a dash", 10, -1, 0, -1, [] (SelectField&) {}, -1, kDash },
        { "-1: a first scrub moves to the lowest reach", 10, -1, 2, -1, [] (SelectField& f) { drag (f, -3); }, 2,
            "ITEM 2" },
        { "past the list shows a dash", 3, 7, 0, -1, [] (SelectField&) {}, 7, kDash },
        { "drag stays in 2..4 (up)", 10, 3, 2, 4, [] (SelectField& f) { drag (f, -200); }, 4, "ITEM 4" },
        { "drag stays in 2..4 (down)", 10, 3, 2, 4, [] (SelectField& f) { drag (f, 200); }, 2, "ITEM 2" },
        { "wheel stays in 2..4", 10, 3, 2, 4,
            [] (SelectField& f)
            {
                for (int i = 0; i < 5; ++i)
                    wheel (f, 0.5f);
            },
            4, "ITEM 4" },
        { "wheel down", 10, 3, 2, 4, [] (SelectField& f) { wheel (f, -0.2f); }, 2, "ITEM 2" },
        { "min past the list", 3, 0, 9, -1, [] (SelectField& f) { drag (f, 100); }, 2, "ITEM 2" },
        { "smooth 0.03 twice is one step", 10, 3, 0, -1,
            [] (SelectField& f)
            {
                wheel (f, 0.03f, true);
                wheel (f, 0.03f, true);
            },
            4, "ITEM 4" },
    };
    for (const auto& c : cases)
    {
        SelectField f (juce::Colours::white);
        f.scrubbable = true;
        f.setItems (numbered (c.items));
        f.setSelectedIndex (c.selected);
        f.minIndex = c.minIndex;
        f.maxIndex = c.maxIndex;
        c.act (f);
        EXPECT_EQ (f.selectedIndex, c.expectedIndex) << c.name;
        EXPECT_EQ (f.currentText(), c.text) << c.name;
    }
}

TEST_F (SelectFieldTest, SmoothWheelKeepsTheRemainderAndNotchesStepOnce)
{
    field.setItems (numbered (10));
    field.setSelectedIndex (3);
    wheel (field, 0.03f, true);
    EXPECT_TRUE (chosen.empty());
    EXPECT_NEAR (field.wheelRemainder, 0.03f, 1e-6f);
    wheel (field, 0.03f, true);
    EXPECT_EQ (chosen, std::vector<int> { 4 });
    EXPECT_NEAR (field.wheelRemainder, 0.01f, 1e-6f);
    wheel (field, -3.0f); // a notch: one item whatever its size
    EXPECT_EQ (field.selectedIndex, 3);

    // Not scrubbable: the field leaves the wheel and drags alone.
    field.scrubbable = false;
    wheel (field, 1.0f);
    drag (field, -40);
    EXPECT_EQ (field.selectedIndex, 3);
}

TEST_F (SelectFieldTest, TheListOffersEveryItemAndTicksTheSelectionWhateverIsShown)
{
    field.setItems (numbered (10));
    field.minIndex = 2;
    field.maxIndex = 4;
    field.setSelectedIndex (6);
    field.setShownText ("CUSTOM");
    EXPECT_EQ (field.currentText(), "CUSTOM");
    auto menu = field.buildList();
    int count = 0;
    EXPECT_EQ (ticked (menu, &count), std::vector<int> { 6 });
    EXPECT_EQ (count, 10);

    field.setSelectedIndex (-1);
    auto none = field.buildList();
    EXPECT_TRUE (ticked (none).empty());
    EXPECT_EQ (field.upperIndex(), 4);
    EXPECT_EQ (field.lowerIndex(), 2);
}

TEST_F (SelectFieldTest, ChoosingFromTheListNotifiesEvenForTheTickedItem)
{
    field.setItems (numbered (5));
    field.setSelectedIndex (2);
    field.choose (2);
    EXPECT_TRUE (chosen.empty());
    field.listClosed (3); // item 2 again
    EXPECT_EQ (chosen, std::vector<int> { 2 });
    field.listClosed (5);
    EXPECT_EQ (field.selectedIndex, 4);
    field.listClosed (0); // dismissed
    EXPECT_EQ (chosen, (std::vector<int> { 2, 4 }));
    EXPECT_FALSE (field.listOpen);
    field.choose (1);
    EXPECT_EQ (chosen, (std::vector<int> { 2, 4, 1 }));
}

TEST_F (SelectFieldTest, DoubleClickJumpsToItsItemAndCancelsTheDelayedOpen)
{
    juce::Component window;
    showOnDesktop (window, field);
    field.setItems (numbered (5));
    field.setSelectedIndex (3);
    field.doubleClickIndex = 1;
    const juce::Point<int> p (10, 10);
    field.mouseDown (event (field, p, p));
    field.mouseUp (event (field, p, p));
    EXPECT_FALSE (field.listOpen); // waits for a possible second click
    field.mouseDown (event (field, p, p, 2));
    field.mouseDoubleClick (event (field, p, p, 2));
    field.mouseUp (event (field, p, p, 2));
    runFor (520);
    EXPECT_FALSE (field.listOpen);
    EXPECT_EQ (chosen, std::vector<int> { 1 });
    window.removeFromDesktop();
}

TEST_F (SelectFieldTest, AClickWhileTheListIsOpenClosesItWithoutReopening)
{
    juce::Component window;
    showOnDesktop (window, field);
    field.setItems (numbered (5));
    const juce::Point<int> p (10, 10);
    field.mouseDown (event (field, p, p));
    field.mouseUp (event (field, p, p));
    EXPECT_TRUE (field.listOpen); // opened at once: no double-click item
    // (A test display has no window manager, so the list also closes by
    // itself on its first timer tick: look before the message loop runs.)
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    field.mouseDown (event (field, p, p));
    juce::PopupMenu::dismissAllActiveMenus(); // what the press outside the list does
    runFor (50);
    EXPECT_FALSE (field.listOpen);
    field.mouseUp (event (field, p, p));
    runFor (50);
    EXPECT_FALSE (field.listOpen);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_TRUE (chosen.empty());

    // A release outside, or after a drag, opens nothing either.
    field.mouseDown (event (field, p, p));
    field.mouseUp (event (field, { 300, 10 }, p));
    EXPECT_FALSE (field.listOpen);
    window.removeFromDesktop();
}

TEST_F (SelectFieldTest, ALateMenuResultForADeletedFieldIsDropped)
{
    juce::Component window;
    auto f = std::make_unique<SelectField> (juce::Colours::white);
    f->setBounds (0, 0, 80, 22);
    showOnDesktop (window, *f);
    f->setItems (numbered (3));
    f->openList();
    runFor (30);
    f.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    runFor (50);
    SUCCEED();
    window.removeFromDesktop();
}

TEST_F (SelectFieldTest, FitWidthIsTheWidestItemInThePinnedBoldUiFontPlusRoom)
{
    SelectField empty { juce::Colour (0xFF559EF1) };
    EXPECT_EQ (empty.fitWidth(), 28);

    // The same pinned face measured here, so the figure is the same on every
    // machine that has it.
    // The face pinned by name, through the font options where the framework
    // has them (JUCE 8 deprecates the older constructor).
    const auto pinnedFace = [] (int style)
    {
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions ("DejaVu Sans", 12.0f, style));
#else
        return juce::Font ("DejaVu Sans", 12.0f, style);
#endif
    };
    const juce::Font pinned = pinnedFace (juce::Font::bold);
    ASSERT_EQ (pinned.getTypefacePtr()->getName(), "DejaVu Sans");
    // The advance of the text on one line, measured as the framework lays it.
    const auto measure = [] (const juce::Font& f, const juce::String& s)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, s, 0.0f, 0.0f);
        return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    };
    const auto expected = [&] (const juce::String& s) { return measure (pinned, s) + 28; };

    field.setItems ({ "1/4", "8 bars" });
    EXPECT_EQ (field.fitWidth(), expected ("8 bars"));
    field.setItems ({ "8 bars", "1/4" });
    EXPECT_EQ (field.fitWidth(), expected ("8 bars"));
    EXPECT_GT (expected ("8 bars"), expected ("1/4"));
    // Bold is wider than plain: the weight is part of the measure.
    const juce::Font plain = pinnedFace (juce::Font::plain);
    EXPECT_GT (field.fitWidth(), measure (plain, "8 bars") + 28);
}
} // namespace
