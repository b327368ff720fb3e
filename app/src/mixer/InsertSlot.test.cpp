// Insert slots and the effect menu: where a click toggles or opens, when a
// press becomes a drag, the border that takes no clicks, the plus sign, the
// hover, editing, drag and insertion looks, the menu's items and actions on
// a rack, and a sheet of slots in both themes (golden PNGs;
// KOBU_UPDATE_GOLDEN=1 rewrites them).

#include "InsertSlot.h"

#include "common/UiTestKit.h"
#include "look/Theme.h"

#include "kobu/fx/Rack.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using kobu::test::mouseAt;
using kobu::ui::InsertSlot;
namespace fxui = kobu::ui::fxui;

constexpr int kWidth = 80, kHeight = 16;

juce::Image drawSlot (InsertSlot& slot, bool hovering)
{
    juce::Image image (juce::Image::ARGB, slot.getWidth(), slot.getHeight(), true);
    juce::Graphics g (image);
    slot.paintSlot (g, hovering);
    if (slot.dragging)
        slot.paintOverChildren (g);
    return image;
}

class InsertSlotTest : public kobu::test::UiTest
{
protected:
    InsertSlot slot;
    std::vector<juce::String> events;

    void SetUp() override
    {
        UiTest::SetUp();
        slot.setSize (kWidth, kHeight);
        slot.onEmptyClick = [this] { events.push_back ("empty"); };
        slot.onToggle = [this] { events.push_back ("toggle"); };
        slot.onOpen = [this] { events.push_back ("open"); };
        slot.onDragStart = [this] (const juce::MouseEvent&) { events.push_back ("drag"); };
    }

    /** A press at from, a drag to each point, a release at the last. */
    void gesture (juce::Point<int> from, std::initializer_list<juce::Point<int>> path)
    {
        slot.mouseDown (mouseAt (slot, from, from));
        auto last = from;
        for (const auto p : path)
        {
            slot.mouseDrag (mouseAt (slot, p, from));
            last = p;
        }
        slot.mouseUp (mouseAt (slot, last, from));
    }
};

TEST_F (InsertSlotTest, AFilledSlotTogglesOnItsLampAndOpensRightOfIt)
{
    slot.setEffect (1, "COMP");
    gesture ({ 12, 8 }, {});
    gesture ({ 13, 8 }, {});
    gesture ({ 1, 1 }, {});
    EXPECT_EQ (events, (std::vector<juce::String> { "toggle", "open", "toggle" }));
    slot.setEffect (2, "COMP");
    gesture ({ 40, 8 }, {});
    EXPECT_EQ (events.back(), "open") << "a bypassed effect opens too";
}

TEST_F (InsertSlotTest, AMoveOfFivePixelsStartsADragAndItsReleaseDoesNothing)
{
    slot.setEffect (1, "EQ8");
    gesture ({ 30, 8 }, { { 32, 8 }, { 34, 8 } });
    EXPECT_EQ (events, (std::vector<juce::String> { "open" })) << "4 px is still a click";
    events.clear();
    gesture ({ 30, 8 }, { { 33, 12 }, { 35, 8 }, { 40, 8 } });
    EXPECT_EQ (events, (std::vector<juce::String> { "drag" })) << "one drag start, no click";
    EXPECT_TRUE (slot.dragStarted);
    events.clear();
    gesture ({ 30, 8 }, {});
    EXPECT_EQ (events, (std::vector<juce::String> { "open" })) << "the next press starts afresh";
}

TEST_F (InsertSlotTest, AnEmptySlotNeverDragsAndOpensItsMenuOnARelease)
{
    gesture ({ 30, 8 }, { { 50, 8 } });
    EXPECT_EQ (events, (std::vector<juce::String> { "empty" }));
    events.clear();
    gesture ({ 30, 8 }, { { 90, 8 } });
    EXPECT_TRUE (events.empty()) << "released outside";
    slot.mouseUp (mouseAt (slot, { 30, 8 }, { 30, 8 }));
    EXPECT_TRUE (events.empty()) << "a release without a press";
}

TEST_F (InsertSlotTest, TheOutermostPixelsAreNotTaken)
{
    for (const auto p : { juce::Point<int> (0, 8), juce::Point<int> (kWidth - 1, 8), juce::Point<int> (40, 0),
             juce::Point<int> (40, kHeight - 1) })
        EXPECT_FALSE (slot.hitTest (p.x, p.y)) << p.toString();
    EXPECT_TRUE (slot.hitTest (1, 1));
    EXPECT_TRUE (slot.hitTest (kWidth - 2, kHeight - 2));
    InsertSlot tiny;
    tiny.setSize (2, 2);
    EXPECT_FALSE (tiny.hitTest (1, 1));
}

TEST_F (InsertSlotTest, TheFirstEmptySlotShowsADimPlusAndOthersNothingUntilHovered)
{
    const juce::Rectangle<int> plus (6, 4, 7, 7); // c = 9: x = 5 + 1, y = 1 + (14 − 7) / 2
    auto image = drawSlot (slot, false);
    EXPECT_EQ (kobu::test::countColour (image, slot.getLocalBounds(), theme::textDim), 0);
    EXPECT_EQ (kobu::test::countColour (image, slot.getLocalBounds().reduced (1), theme::well), 78 * 14);

    slot.setAddable (true);
    image = drawSlot (slot, false);
    EXPECT_EQ (kobu::test::countColour (image, plus, theme::textDim), 13);
    EXPECT_EQ (image.getPixelAt (9, 7), theme::textDim); // the crossing
    EXPECT_EQ (kobu::test::countColour (image, slot.getLocalBounds().withTrimmedLeft (16), theme::textDim), 0)
        << "no text";

    slot.setAddable (false);
    image = drawSlot (slot, true);
    EXPECT_EQ (kobu::test::countColour (image, plus, theme::textBright), 13);
    EXPECT_GT (kobu::test::countPixels (image, { 19, 2, 50, 12 },
                   [] (juce::Colour c) { return c != theme::well; }),
        20)
        << "ADD FX";
    EXPECT_EQ (image.getPixelAt (0, 8), theme::text) << "the hover frame";
}

TEST_F (InsertSlotTest, FilledLooksAndTheVeilOfADraggedSlot)
{
    slot.setEffect (1, "FLANGER");
    auto image = drawSlot (slot, false);
    const juce::Rectangle<int> lamp (4, 5, 6, 6);
    EXPECT_EQ (kobu::test::countColour (image, lamp, theme::mint), 36);
    EXPECT_EQ (image.getPixelAt (40, 1), theme::panel);
    const juce::Rectangle<int> grip (16 + 63 - 10, 1, 10, 14);
    const auto gripInk = [&] (const juce::Image& i)
    { return kobu::test::countPixels (i, grip, [] (juce::Colour c) { return c != theme::panel && c != theme::well; }); };
    EXPECT_EQ (gripInk (image), 0);
    EXPECT_GT (gripInk (drawSlot (slot, true)), 3) << "the grip under the mouse";

    slot.setEffect (2, "FLANGER");
    image = drawSlot (slot, false);
    EXPECT_EQ (kobu::test::countColour (image, lamp, theme::textDim), 20) << "an outline";
    EXPECT_EQ (image.getPixelAt (40, 1), theme::well);

    slot.setEditing (true);
    image = drawSlot (slot, true);
    EXPECT_EQ (image.getPixelAt (0, 8), theme::blue);

    slot.setEditing (false);
    slot.setDragging (true);
    image = drawSlot (slot, true);
    EXPECT_NE (image.getPixelAt (0, 8), theme::text) << "no hover frame";
    const auto veiled = theme::well.overlaidWith (theme::well.withAlpha ((juce::uint8) 0x9E));
    const auto fill = image.getPixelAt (40, 1);
    EXPECT_NEAR (fill.getRed(), veiled.getRed(), 2);
    EXPECT_NEAR (fill.getBlue(), veiled.getBlue(), 2);
    EXPECT_EQ (kobu::test::countPixels (image, grip, [fill] (juce::Colour c) { return c != fill; }), 0)
        << "no grip";
}

TEST_F (InsertSlotTest, InsertionLinesAtTopAndBottom)
{
    for (const int mark : { 0, 1 })
    {
        slot.setDropMark (mark);
        const auto image = drawSlot (slot, false);
        const int y = mark == 0 ? 0 : kHeight - 2;
        EXPECT_EQ (kobu::test::countColour (image, { 0, y, kWidth, 2 }, theme::blue), 2 * kWidth) << mark;
        EXPECT_EQ (kobu::test::countColour (image, { 0, mark == 0 ? kHeight - 2 : 0, kWidth, 2 }, theme::blue), 0);
    }
}

// ---- the effect menu ---------------------------------------------------------------------

struct Item
{
    juce::String text;
    bool ticked, separator, hasSubMenu;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({ i.text, i.isTicked, i.isSeparator, i.subMenu != nullptr });
    }
    return items;
}

const juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

const juce::StringArray kNames { "COMP", "EQ8", "FLANGER", "PHASER", "CRUSHER", "DOUBLER", "TUNE" };

TEST (EffectMenuTest, AnEmptyPositionListsTheSevenEffectsAndTuneLandsWithItsDefaults)
{
    auto rack = std::make_unique<kobu::fx::Rack>();
    int done = 0;
    const auto menu = fxui::buildMenu (*rack, 3, [&done] { ++done; });
    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 7u);
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, kNames[(int) i]);
        EXPECT_FALSE (items[i].ticked || items[i].separator || items[i].hasSubMenu);
    }
    find (menu, "TUNE")->action();
    EXPECT_EQ (done, 1);
    const auto& unit = rack->slots[rack->unitAt (3)];
    EXPECT_EQ (unit.kind.load(), kobu::FxTune);
    const auto specs = kobu::fxParamSpecs (kobu::FxTune);
    for (int i = 0; i < specs.count; ++i)
        EXPECT_FLOAT_EQ (unit.params[i].value.load(), specs.specs[i].def) << i;
    for (const int other : { 0, 1, 2, 4, 5 })
        EXPECT_EQ (rack->slots[rack->unitAt (other)].kind.load(), kobu::FxNone);
}

TEST (EffectMenuTest, AnOccupiedPositionOffersTurnOnReplaceAndRemove)
{
    auto rack = std::make_unique<kobu::fx::Rack>();
    rack->moveSlot (0, 4); // a chain position that is not its slot's index
    for (const int p : { 1, 2, 3 })
        rack->setKind (p, kobu::FxPhaser);
    rack->setKind (2, kobu::FxCrusher);
    auto& unit = rack->slots[rack->unitAt (2)];
    unit.bypass = true;
    int done = 0;
    auto menu = fxui::buildMenu (*rack, 2, [&done] { ++done; });
    const auto items = itemsOf (menu);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "TURN ON");
    EXPECT_EQ (items[1].text, "REPLACE WITH");
    EXPECT_TRUE (items[1].hasSubMenu);
    EXPECT_TRUE (items[2].separator);
    EXPECT_EQ (items[3].text, "REMOVE");
    juce::StringArray ticked;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);
    EXPECT_EQ (ticked, juce::StringArray { "CRUSHER" });

    find (menu, "TURN ON")->action();
    EXPECT_FALSE (unit.bypass.load());
    EXPECT_EQ (unit.kind.load(), kobu::FxCrusher);
    EXPECT_EQ (itemsOf (fxui::buildMenu (*rack, 2, {}))[0].text, "BYPASS");
    find (fxui::buildMenu (*rack, 2, {}), "BYPASS")->action();
    EXPECT_TRUE (unit.bypass.load()) << "an empty done is allowed";

    find (menu, "REMOVE")->action();
    EXPECT_EQ (unit.kind.load(), kobu::FxNone);
    EXPECT_EQ (rack->slots[rack->unitAt (1)].kind.load(), kobu::FxPhaser) << "the others stay where they are";
    EXPECT_EQ (rack->slots[rack->unitAt (3)].kind.load(), kobu::FxPhaser);
    EXPECT_EQ (done, 2);
}

TEST (EffectMenuTest, APositionOutsideTheChainChangesNothingButStillCallsDone)
{
    auto rack = std::make_unique<kobu::fx::Rack>();
    for (const int slot : { 6, 9, -1 })
    {
        int done = 0;
        const auto menu = fxui::buildMenu (*rack, slot, [&done] { ++done; });
        ASSERT_EQ (itemsOf (menu).size(), 7u);
        find (menu, "COMP")->action();
        EXPECT_EQ (done, 1) << slot;
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ (rack->slots[p].kind.load(), kobu::FxNone) << slot;
    }
}

TEST_F (InsertSlotTest, TheMenuOpensAtItsTargetWithoutWaiting)
{
    juce::Component window;
    window.setBounds (100, 100, 200, 100);
    slot.setTopLeftPosition (10, 10);
    window.addAndMakeVisible (slot);
    window.addToDesktop (0);
    window.setVisible (true);
    auto rack = std::make_unique<kobu::fx::Rack>();
    int done = 0;
    fxui::showMenu (*rack, 0, slot, [&done] { ++done; });
    // (A test display has no window manager, so the menu closes by itself on
    // its first timer tick: look before the message loop runs.)
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    juce::PopupMenu::dismissAllActiveMenus();
    kobu::test::dispatchUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    EXPECT_EQ (done, 0) << "dismissing changes nothing";
    EXPECT_EQ (rack->slots[0].kind.load(), kobu::FxNone);
    window.removeFromDesktop();
}

// ---- the sheet ----------------------------------------------------------------------------------

/** A slot painted in a fixed hover state. */
class ShownSlot : public InsertSlot
{
public:
    bool hover = false;
    void paint (juce::Graphics& g) override { paintSlot (g, hover); }
};

class SlotSheet : public juce::Component
{
public:
    std::vector<std::unique_ptr<ShownSlot>> slots;

    SlotSheet()
    {
        // Two columns as a strip shows them: empty (addable, plain, hovered),
        // on, bypassed, on and hovered, editing, dragged, and the two
        // insertion lines.
        auto add = [this] (int column, int row, std::function<void (ShownSlot&)> set)
        {
            auto s = std::make_unique<ShownSlot>();
            s->setBounds (8 + column * 96, 8 + row * 18, 88, 18);
            set (*s);
            addAndMakeVisible (*s);
            slots.push_back (std::move (s));
        };
        add (0, 0, [] (ShownSlot& s) { s.setEffect (1, "COMP"); });
        add (0, 1, [] (ShownSlot& s) { s.setEffect (2, "EQ8"); });
        add (0, 2, [] (ShownSlot& s) { s.setEffect (1, "FLANGER"), s.hover = true; });
        add (0, 3, [] (ShownSlot& s) { s.setEffect (1, "TUNE"), s.setEditing (true); });
        add (0, 4, [] (ShownSlot& s) { s.setAddable (true); });
        add (0, 5, [] (ShownSlot&) {});
        add (1, 0, [] (ShownSlot& s) { s.setEffect (1, "PHASER"), s.setDropMark (0); });
        add (1, 1, [] (ShownSlot& s) { s.setEffect (2, "CRUSHER"), s.setDropMark (1); });
        add (1, 2, [] (ShownSlot& s) { s.setEffect (1, "DOUBLER"), s.setDragging (true), s.hover = true; });
        add (1, 3, [] (ShownSlot& s) { s.hover = true; });
        add (1, 4, [] (ShownSlot& s) { s.setEffect (1, "A VERY LONG NAME"); });
        setSize (8 + 2 * 96, 8 + 6 * 18 + 8);
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::surface); }
};

TEST_F (InsertSlotTest, SheetMatchesTheGoldenPicturesInBothThemes)
{
    for (const int m : { 0, 1 })
    {
        useMode (m);
        SlotSheet sheet;
        const auto image = kobu::test::snapshot (sheet);
        EXPECT_TRUE (kobu::test::matchesGolden (image,
            kobu::test::goldenFolder ("app/src/mixer/golden")
                .getChildFile (m == 0 ? "slots-dark.png" : "slots-light.png")));
        auto at = [&image] (ShownSlot& s, int x, int y) { return image.getPixelAt (s.getX() + x, s.getY() + y); };
        auto& s = sheet.slots;
        EXPECT_EQ (at (*s[0], 6, 8), theme::mint);
        EXPECT_EQ (at (*s[3], 0, 8), theme::blue);
        EXPECT_EQ (at (*s[6], 40, 0), theme::blue);
        EXPECT_EQ (at (*s[7], 40, 17), theme::blue);
        EXPECT_EQ (at (*s[9], 0, 8), theme::text);
    }
}
} // namespace
