// The strip list menu: which list leads, what is enabled and ticked, the
// ids running on through the sub-menus, and one real pop-up dismissed.

#include "StripMenu.h"

#include "common/UiTestKit.h"

#include <gtest/gtest.h>

using kobu::ui::buildStripMenu;
using kobu::ui::StripList;
using kobu::ui::StripMenuState;
using kobu::ui::StripPick;

namespace
{
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

struct Item
{
    juce::String text;
    int id = 0;
    bool enabled = false;
    bool ticked = false;
    bool header = false;
    bool subMenu = false;
    int depth = 0;
};

// Every item a reader meets, sub-menus entered where they stand.
std::vector<Item> walk (const juce::PopupMenu& menu, int depth = 0)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next ();)
    {
        const auto& i = it.getItem ();
        if (i.isSeparator)
            continue;
        items.push_back (
            { i.text, i.itemID, i.isEnabled, i.isTicked, i.isSectionHeader, i.subMenu != nullptr, depth });
        if (i.subMenu != nullptr)
            for (auto& inner : walk (*i.subMenu, depth + 1))
                items.push_back (std::move (inner));
    }
    return items;
}

// The top level only.
std::vector<Item> top (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (auto& i : walk (menu))
        if (i.depth == 0)
            items.push_back (std::move (i));
    return items;
}

using Texts = std::vector<juce::String>;

Texts texts (const std::vector<Item>& items)
{
    Texts t;
    for (const auto& i : items)
        t.push_back (i.text);
    return t;
}

const Item* find (const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& i : items)
        if (i.text == text)
            return &i;
    return nullptr;
}

StripMenuState kitStrip ()
{
    StripMenuState s;
    s.shelf = 2;
    s.instrument = 5;
    s.isKit = true;
    s.currentKit = "TAPE";
    s.userKits = { "BOOM", "TAPE" };
    s.producerKits = { "CREATED 1" };
    s.userPresets = { "MINE" };
    s.factoryPresets = { "WARM PAD", "ACID" };
    return s;
}

void expectNone (const StripPick& p)
{
    EXPECT_EQ (p.type, StripPick::None);
    EXPECT_EQ (p.shelf, 0);
    EXPECT_EQ (p.instrument, -1);
    EXPECT_TRUE (p.word.empty ());
    EXPECT_TRUE (p.name.isEmpty ());
}

class StripMenuTest : public kobu::test::UiTest
{
};
} // namespace

TEST_F (StripMenuTest, AKitStripAskingForKitsCanSaveAndTicksOnlyItsKit)
{
    const auto built = buildStripMenu (StripList::Kits, kitStrip ());
    const auto items = top (built.menu);
    EXPECT_EQ (texts (items),
        (Texts { "SAVE", utf8 ("SAVE AS\xe2\x80\xa6"), "YOUR KITS", "BOOM", "TAPE", "PRODUCER KITS",
            "CREATED 1", "INSTRUMENTS", "SYNTH PRESETS" }));
    EXPECT_TRUE (items[0].enabled);
    EXPECT_TRUE (items[1].enabled);
    EXPECT_TRUE (items[2].header);
    EXPECT_FALSE (items[3].ticked);
    EXPECT_TRUE (items[4].ticked);
    EXPECT_EQ (built.pickFor (items[0].id).type, StripPick::SaveKit);
    EXPECT_EQ (built.pickFor (items[1].id).type, StripPick::SaveKitAs);
    EXPECT_EQ (built.pickFor (items[4].id).type, StripPick::Kit);
    EXPECT_EQ (built.pickFor (items[4].id).name, "TAPE");
    EXPECT_EQ (built.pickFor (items[6].id).name, "CREATED 1");

    // Nothing is ticked anywhere else, sub-menus included.
    int ticks = 0;
    for (const auto& i : walk (built.menu))
        ticks += i.ticked ? 1 : 0;
    EXPECT_EQ (ticks, 1);
}

TEST_F (StripMenuTest, OnlyASynthStripCanSaveAndTickItsPreset)
{
    for (const bool synth : { false, true })
    {
        SCOPED_TRACE (synth);
        auto state = kitStrip ();
        state.isKit = false;
        state.isSynth = synth;
        state.currentPreset = "ACID";
        const auto built = buildStripMenu (StripList::SynthPresets, state);
        const auto items = top (built.menu);
        EXPECT_EQ (texts (items),
            (Texts { "SAVE", utf8 ("SAVE AS\xe2\x80\xa6"), "YOUR PRESETS", "MINE", "FACTORY", "WARM PAD",
                "ACID", "INSTRUMENTS", "KITS" }));
        EXPECT_EQ (items[0].enabled, synth);
        EXPECT_EQ (items[1].enabled, synth);
        EXPECT_EQ (find (items, "ACID")->ticked, synth);
        EXPECT_FALSE (find (items, "MINE")->ticked);
        EXPECT_EQ (built.pickFor (items[0].id).type, StripPick::SavePreset);
        EXPECT_EQ (built.pickFor (items[1].id).type, StripPick::SavePresetAs);
        EXPECT_EQ (built.pickFor (find (items, "MINE")->id).type, StripPick::Preset);
        EXPECT_EQ (built.pickFor (find (items, "MINE")->id).name, "MINE");
        // The kits of the sub-menu are not ticked: the strip is no KIT. Its
        // instrument is, unless it is a SYNTH.
        int instrumentTicks = 0;
        for (const auto& i : walk (built.menu))
        {
            if (i.text == "TAPE" || i.text == "BOOM")
                EXPECT_FALSE (i.ticked) << i.text;
            else if (i.depth > 0 && i.ticked)
                ++instrumentTicks;
        }
        EXPECT_EQ (instrumentTicks, synth ? 0 : 1);
    }
}

TEST_F (StripMenuTest, EmptyListsShowNoneYetLinesThatCannotBeChosen)
{
    StripMenuState state;
    const auto built = buildStripMenu (StripList::Kits, state);
    const auto items = top (built.menu);
    const auto* saved = find (items, utf8 ("none yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one"));
    const auto* created = find (items, utf8 ("none yet \xe2\x80\x94 CREATE builds them"));
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (created, nullptr);
    EXPECT_FALSE (saved->enabled);
    EXPECT_FALSE (created->enabled);
    EXPECT_GT (saved->id, 0);
    expectNone (built.pickFor (saved->id));
    expectNone (built.pickFor (created->id));

    // The presets sub-menu has its own line; factory presets still follow.
    state.factoryPresets = { "ACID" };
    const auto all = walk (buildStripMenu (StripList::Instruments, state).menu);
    const auto* presetLine = find (all, utf8 ("none yet \xe2\x80\x94 SAVE AS\xe2\x80\xa6 keeps one"));
    ASSERT_NE (presetLine, nullptr);
    EXPECT_EQ (presetLine->depth, 1);
    EXPECT_NE (find (all, "ACID"), nullptr);
}

TEST_F (StripMenuTest, IdsRunOnThroughTheSubMenusAndHeadersTakeNone)
{
    for (const auto list : { StripList::Instruments, StripList::SynthPresets, StripList::Kits })
    {
        SCOPED_TRACE ((int)list);
        const auto built = buildStripMenu (list, kitStrip ());
        int expected = 0;
        for (const auto& i : walk (built.menu))
        {
            if (i.header || i.subMenu)
            {
                EXPECT_EQ (i.id, 0) << i.text;
                continue;
            }
            EXPECT_EQ (i.id, ++expected) << i.text;
        }
        EXPECT_EQ (expected, (int)built.picks.size ());
        expectNone (built.pickFor (0));
        expectNone (built.pickFor (expected + 1));
        expectNone (built.pickFor (-3));
    }
}

TEST_F (StripMenuTest, TheInstrumentsListStartsWithTheFirstShelfAndTicksThePlainStripsInstrument)
{
    auto state = kitStrip ();
    state.isKit = false;
    state.shelf = 4;
    state.instrument = -1;
    const auto built = buildStripMenu (StripList::Instruments, state);
    const auto items = walk (built.menu);
    const auto topItems = top (built.menu);
    ASSERT_GE (topItems.size (), 10u);
    EXPECT_EQ (topItems[0].text, "Drums-Bass");
    EXPECT_EQ (topItems[8].text, "SYNTH PRESETS");
    EXPECT_EQ (topItems[9].text, "KITS");
    for (const auto& i : topItems)
        EXPECT_FALSE (i.ticked) << "sub-menus are never ticked: " << i.text;

    EXPECT_EQ (items[1].text, "All Drums-Bass");
    EXPECT_EQ (items[1].id, 1);
    const auto first = built.pickFor (1);
    EXPECT_EQ (first.type, StripPick::Instrument);
    EXPECT_EQ (first.shelf, 0);
    EXPECT_EQ (first.instrument, -1);

    juce::StringArray ticked;
    for (const auto& i : items)
        if (i.ticked)
            ticked.add (i.text);
    EXPECT_EQ (ticked, juce::StringArray ({ "All Bass" }));

    // The same strip as a SYNTH ticks no instrument.
    state.isSynth = true;
    for (const auto& i : walk (buildStripMenu (StripList::Instruments, state).menu))
        EXPECT_FALSE (i.ticked) << i.text;
}

TEST_F (StripMenuTest, ARealPopUpDismissedAnswersNoneExactlyOnce)
{
    juce::Component window;
    window.setBounds (100, 100, 400, 300);
    juce::Component owner;
    owner.setBounds (20, 20, 100, 22);
    window.addAndMakeVisible (owner);
    window.addToDesktop (0);
    window.setVisible (true);
    int calls = 0;
    StripPick answer;
    answer.type = StripPick::Kit;
    kobu::ui::showStripMenu (owner, StripList::Kits, kitStrip (), true,
        [&] (StripPick p)
        {
            ++calls;
            answer = std::move (p);
        });
    EXPECT_EQ (juce::ModalComponentManager::getInstance ()->getNumModalComponents (), 1);
    EXPECT_EQ (window.getNumChildComponents (), 2) << "inside the window the menu is the window's child";
    juce::PopupMenu::dismissAllActiveMenus ();
    kobu::test::dispatchUntil (
        [] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0; });
    kobu::test::dispatchUntil ([&] { return calls > 0; });
    EXPECT_EQ (calls, 1);
    expectNone (answer);

    // An empty callback makes the menu a display only.
    kobu::ui::showStripMenu (owner, StripList::Instruments, kitStrip (), false, {});
    juce::PopupMenu::dismissAllActiveMenus ();
    kobu::test::dispatchUntil (
        [] { return juce::ModalComponentManager::getInstance ()->getNumModalComponents () == 0; });
    EXPECT_EQ (calls, 1);
    window.removeFromDesktop ();
}
