#include "InstrumentMenu.h"

#include "common/UiTestKit.h"
#include "kobu/library/UserVocab.h"
#include "kobu/synth/PresetText.h"

#include <gtest/gtest.h>

#include <tuple>

using kobu::ui::buildInstrumentMenu;
using kobu::ui::InstrumentChoice;
using kobu::ui::InstrumentMenu;
using kobu::ui::MenuTop;

namespace
{
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

struct Walked
{
    juce::String text;
    int id;
    bool ticked;
    bool subMenu;
};

// Every item in the order a reader meets it, sub-menus entered where they stand.
std::vector<Walked> walk (const juce::PopupMenu& menu)
{
    std::vector<Walked> items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& i = it.getItem();
        if (! i.isSeparator)
            items.push_back ({ i.text, i.itemID, i.isTicked, i.subMenu != nullptr });
    }
    return items;
}

std::vector<Walked> selectable (const juce::PopupMenu& menu)
{
    std::vector<Walked> items;
    for (const auto& w : walk (menu))
        if (! w.subMenu)
            items.push_back (w);
    return items;
}

juce::StringArray tickedTexts (const InstrumentMenu& m)
{
    juce::StringArray t;
    for (const auto& w : walk (m.menu))
        if (w.ticked)
            t.add (w.text);
    return t;
}

class InstrumentMenuTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ (vocab.addInstrument ({ "rumbler", 10, {} }), "");
        ASSERT_EQ (vocab.addInstrument ({ "klavo", 12, {} }), "");
        ASSERT_EQ (vocab.addInstrument ({ "organo", 13, {} }), "");
    }

    kobu::library::UserVocab vocab;
};
} // namespace

TEST_F (InstrumentMenuTest, IdsRunAcrossSubMenusAndIdKAnswersEntryK)
{
    for (const auto top : { MenuTop::Plain, MenuTop::Producer, MenuTop::Roll })
        for (const kobu::library::UserVocab* v : { (const kobu::library::UserVocab*) nullptr, (const kobu::library::UserVocab*) &vocab })
        {
            SCOPED_TRACE ((int) top * 10 + (v != nullptr));
            const auto m = buildInstrumentMenu (-1, -1, {}, top, v, -1);
            const auto items = selectable (m.menu);
            ASSERT_EQ (items.size(), m.entries.size());
            for (size_t k = 0; k < items.size(); ++k)
                EXPECT_EQ (items[k].id, (int) k + 1) << items[k].text;
            for (int k = 1; k <= (int) m.entries.size(); ++k)
            {
                InstrumentChoice got { 99, 99, "none" };
                m.answer (k, [&got] (int f, int i, const std::string& w) { got = { f, i, w }; });
                const auto& e = m.entries[(size_t) k - 1];
                EXPECT_EQ (got.shelf, e.shelf);
                EXPECT_EQ (got.instrument, e.instrument);
                EXPECT_EQ (got.word, e.word);
            }
            const int own = v != nullptr ? 3 : 0;
            const int lead = top == MenuTop::Producer ? 14 : top == MenuTop::Roll ? 2 : 0;
            EXPECT_EQ ((int) m.entries.size(), lead + 8 + 18 + own);
            EXPECT_EQ (items[(size_t) lead].text, "All Drums-Bass") << "the shelves start at id " << lead + 1;
        }
}

TEST_F (InstrumentMenuTest, ADismissalOrAForeignResultCallsNothing)
{
    const auto m = buildInstrumentMenu (-1, -1, {}, MenuTop::Producer, &vocab, -1);
    int calls = 0;
    for (int r : { 0, -1, (int) m.entries.size() + 1 })
        m.answer (r, [&calls] (int, int, const std::string&) { ++calls; });
    EXPECT_EQ (calls, 0);
    m.answer (1, {}); // an empty answer is allowed
}

TEST_F (InstrumentMenuTest, TheLeadingEntriesAndTheirAnswers)
{
    const auto producer = selectable (buildInstrumentMenu (-1, -1, {}, MenuTop::Producer, nullptr, -1).menu);
    EXPECT_EQ (producer[0].text, utf8 ("AUTO \xe2\x80\x94 the producer decides"));
    EXPECT_EQ (producer[1].text, utf8 ("DRUM KIT \xe2\x80\x94 eight pads from the library"));
    // SYNTH PRESET holds the presets that have a category, in factory order.
    std::vector<juce::String> expected;
    for (const auto& p : kobu::synth::factoryPresets())
        if (*p.category != 0)
            expected.push_back (p.name);
    ASSERT_EQ (expected.size(), 12u);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (producer[2 + i].text, expected[i]);

    const auto m = buildInstrumentMenu (-1, -1, {}, MenuTop::Producer, nullptr, -1);
    const auto& kit = m.entries[1];
    EXPECT_EQ (std::tie (kit.shelf, kit.instrument), std::make_tuple (-1, -3));
    const auto& preset = m.entries[2];
    EXPECT_EQ (std::tie (preset.shelf, preset.instrument), std::make_tuple (-1, -4));
    EXPECT_EQ (preset.word, expected[0].toStdString());

    const auto roll = buildInstrumentMenu (-1, -1, {}, MenuTop::Roll, nullptr, -1);
    const auto rollItems = selectable (roll.menu);
    EXPECT_EQ (rollItems[0].text, utf8 ("KEEP \xe2\x80\x94 roll inside this strip's instrument"));
    EXPECT_EQ (rollItems[1].text, utf8 ("RANDOM \xe2\x80\x94 any instrument in the library"));
    InstrumentChoice got;
    roll.answer (2, [&got] (int f, int i, const std::string& w) { got = { f, i, w }; });
    EXPECT_EQ (std::tie (got.shelf, got.instrument, got.word), std::make_tuple (-2, -2, std::string()));
}

TEST_F (InstrumentMenuTest, TheCurrentChoiceTicksItsShelfAndItsItemOnly)
{
    const std::string presetName = kobu::synth::factoryPresets()[3].name;
    struct Case
    {
        const char* what;
        int shelf, instrument;
        std::string word;
        MenuTop top;
        juce::StringArray ticked;
    };
    const Case cases[] = {
        { "an instrument", 4, 11, "", MenuTop::Plain, { "Bass", "Bass" } },
        { "a whole shelf", 4, -1, "", MenuTop::Plain, { "Bass", "All Bass" } },
        { "an own word", 4, 10, "rumbler", MenuTop::Plain, { "Bass", utf8 ("  \xe2\x86\xb3 Rumbler") } },
        { "nothing, producer", -1, -1, "", MenuTop::Producer, { utf8 ("AUTO \xe2\x80\x94 the producer decides") } },
        { "nothing, roll", -1, -1, "", MenuTop::Roll, { utf8 ("KEEP \xe2\x80\x94 roll inside this strip's instrument") } },
        { "a drum kit", -1, -3, "", MenuTop::Producer, { utf8 ("DRUM KIT \xe2\x80\x94 eight pads from the library") } },
        { "a preset", -1, -4, presetName, MenuTop::Producer, { "SYNTH PRESET", juce::String (presetName) } },
        { "random", -2, -2, "", MenuTop::Roll, { utf8 ("RANDOM \xe2\x80\x94 any instrument in the library") } },
        { "nothing, plain", -1, -1, "", MenuTop::Plain, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (tickedTexts (buildInstrumentMenu (c.shelf, c.instrument, c.word, c.top, &vocab, -1)), c.ticked);
    }
}

TEST_F (InstrumentMenuTest, OwnWordsFollowTheirInstrumentWithItsSuffix)
{
    const auto m = buildInstrumentMenu (-1, -1, {}, MenuTop::Plain, &vocab, -1);
    const auto items = selectable (m.menu);
    auto indexOf = [&items] (const juce::String& t)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == t)
                return (int) i;
        return -1;
    };
    const int i808 = indexOf ("808");
    ASSERT_GE (i808, 0);
    EXPECT_EQ (items[(size_t) i808 + 1].text, utf8 ("  \xe2\x86\xb3 Rumbler"));
    EXPECT_EQ (items[(size_t) i808 + 2].text, "Bass");
    InstrumentChoice got;
    m.answer (items[(size_t) i808 + 1].id, [&got] (int f, int i, const std::string& w) { got = { f, i, w }; });
    EXPECT_EQ (std::tie (got.shelf, got.instrument, got.word), std::make_tuple (4, 10, std::string ("rumbler")));

    EXPECT_GE (indexOf (utf8 ("Keys/piano \xe2\x80\x93 mono")), 0);
    EXPECT_GE (indexOf (utf8 ("Chords \xe2\x80\x93 poly")), 0);
    EXPECT_GE (indexOf (utf8 ("  \xe2\x86\xb3 Klavo \xe2\x80\x93 mono")), 0);
    EXPECT_GE (indexOf (utf8 ("  \xe2\x86\xb3 Organo \xe2\x80\x93 poly")), 0);
}

TEST_F (InstrumentMenuTest, AShelfOpenedDirectlyShowsOnlyItsSubMenu)
{
    const auto m = buildInstrumentMenu (4, 11, {}, MenuTop::Producer, &vocab, 4);
    const auto items = walk (m.menu);
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "All Bass");
    EXPECT_EQ (items[1].text, "808");
    EXPECT_EQ (items[3].text, "Bass");
    EXPECT_TRUE (items[3].ticked);
    InstrumentChoice got;
    m.answer (items[3].id, [&got] (int f, int i, const std::string& w) { got = { f, i, w }; });
    EXPECT_EQ (std::tie (got.shelf, got.instrument), std::make_tuple (4, 11));
    EXPECT_EQ (walk (buildInstrumentMenu (-1, -1, {}, MenuTop::Plain, nullptr, 9).menu).size(), 8u + 26u)
        << "any other shelf number shows the whole menu";
}

TEST_F (InstrumentMenuTest, ARealPopUpOpensAtTheOwnerAndADismissalCallsNothing)
{
    juce::Component window;
    window.setBounds (100, 100, 400, 300);
    juce::Component owner;
    owner.setBounds (20, 20, 100, 22);
    window.addAndMakeVisible (owner);
    window.addToDesktop (0);
    window.setVisible (true);
    int calls = 0;
    for (int open : { -1, 4 })
    {
        SCOPED_TRACE (open);
        kobu::ui::showInstrumentMenu (owner, owner.getScreenBounds(), -1, -1, {}, MenuTop::Producer, &vocab,
                                      [&calls] (int, int, const std::string&) { ++calls; }, open);
        // A test display has no window manager, so a menu may close by itself
        // on its first timer tick: look before the message loop runs.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
        if (open == 4)
        {
            EXPECT_EQ (window.getNumChildComponents(), 2) << "a shelf opened directly lies inside the window";
        }
        juce::PopupMenu::dismissAllActiveMenus();
        kobu::test::dispatchUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    }
    EXPECT_EQ (calls, 0);
    window.removeFromDesktop();
}
