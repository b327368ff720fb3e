/*
 * Tests the cell pickers from both ends: which entries a menu ticks for a row, and what an answer
 * id does to the stored row and the status line. Most tests call the picked methods directly with
 * an id, while the last three go through openCellEditor and check the hooks, a real menu and the
 * metadata dialog. All work on one row, and a marker text in the status line shows when an answer
 * saved nothing.
 */
#include "AiPanelTesting.h"
#include "SampleMetaEditor.h"

#include "kobu/library/GenreStyleWords.h"
#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::library::TagValue;
using kobu::test::AiPanelTest;

namespace
{
// The status of a picker's save: what changed, then the file. The metadata editor reports without
// the first part.
juce::String saved (const char* message) { return juce::String (message) + juce::String::fromUTF8 (" \xe2\x80\x94 saved to tags.csv"); }

// A value that is not the user's own. Tests compare whole TagValues with it, so a change of source
// or confidence alone is noticed too.
template <typename T> TagValue<T> heard (T v) { return { v, 0.8f, TagSource::filename }; }
// What a picker must store for a choice: full confidence and the user as source.
template <typename T> TagValue<T> mine (T v) { return { v, 1.0f, TagSource::user }; }
// What a picker must store for a clearing entry: no value, yet the user as source.
template <typename T> TagValue<T> clearedByUser() { return { std::nullopt, 0.0f, TagSource::user }; }

// Item ids that are ticked, sub-menus included.
std::vector<int> ticked (const juce::PopupMenu& menu)
{
    // The second argument makes the iterator go into submenus, so second genres and style words
    // are found as well.
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked)
            ids.push_back (it.getItem().itemID);
    return ids;
}

// Computes an id the way styleMenu numbers its entries, position + 1. The word has to be in the
// list, as the result is dereferenced unchecked.
int styleId (const char* word) { return (int) *kobu::library::styleWordPosition (word) + 1; }

class PickersTest : public AiPanelTest
{
protected:
    // The status is set to a marker after the panel is built. If it still reads "untouched" after
    // an answer, nothing was saved or reported.
    AiPanel& withRow (const SampleTags& r)
    {
        library.put ({ r });
        auto& p = make();
        p.setStatus ("untouched", theme::textDim, false);
        return p;
    }

    // Refers to the library's own row, which must exist. The picked methods take their row by
    // value, so passing stored() to them hands over a copy made before the library changes.
    const SampleTags& stored() { return *library.find ("/s/a.wav"); }

    SampleTags row;

    void SetUp() override
    {
        AiPanelTest::SetUp();
        row.path = "/s/a.wav";
    }
};
} // namespace

// Kind 1 is ticked as id 2, and picking it again must leave the file name as its source. Id 1 then
// stores kind 0 as the user's.
TEST_F (PickersTest, KindStoresOnlyAChangeAsTheUsersOwn)
{
    row.kind = heard (1);
    auto& p = withRow (row);
    EXPECT_EQ (ticked (AiPanel::kindMenu (row)), (std::vector<int> { 2 }));
    p.kindPicked (row, 2);
    EXPECT_EQ (p.statusText(), "untouched") << "a one-shot stays as it was";
    EXPECT_EQ (stored().kind, row.kind);

    p.kindPicked (row, 1);
    EXPECT_EQ (p.statusText(), saved ("LOOP"));
    EXPECT_EQ (stored().kind, mine (0));
    p.kindPicked (stored(), 2);
    EXPECT_EQ (p.statusText(), saved ("ONE-SHOT"));
    p.kindPicked (stored(), 3);
    EXPECT_EQ (p.statusText(), saved ("KIND cleared"));
    EXPECT_EQ (stored().kind, clearedByUser<int>());
    EXPECT_EQ (ticked (AiPanel::kindMenu (stored())), (std::vector<int> { 3 }));
    p.setStatus ("again", theme::textDim, false);
    p.kindPicked (stored(), 3);
    // 0 and 77 are no entries of the menu and must be ignored, just like clearing a kind that is
    // already empty.
    p.kindPicked (stored(), 0);
    p.kindPicked (stored(), 77);
    EXPECT_EQ (p.statusText(), "again");
}

// C# is the second note, so Db ticks id 2, and picking that id keeps the flat spelling. A scale
// picked afterwards must leave the root alone, source included.
TEST_F (PickersTest, KeyReadsFlatsAsSharpsAndKeepsTheRootForTheScale)
{
    row.root = heard (std::string ("Db"));
    auto& p = withRow (row);
    EXPECT_EQ (ticked (AiPanel::keyMenu (row)), (std::vector<int> { 2 })) << "Db ticks C#";
    p.keyPicked (row, 2);
    EXPECT_EQ (p.statusText(), "untouched");
    EXPECT_EQ (*stored().root.value, "Db");

    p.keyPicked (row, 101);
    EXPECT_EQ (p.statusText(), saved ("MINOR"));
    EXPECT_EQ (stored().root, row.root) << "the root stays";
    EXPECT_EQ (stored().scale, mine (std::string ("minor")));
    EXPECT_EQ (AiPanel::cellLook (stored(), AiPanel::keyColumn).text, "Dbm");

    // Notes count from C = 1, so 7 is F#.
    p.keyPicked (stored(), 7);
    EXPECT_EQ (p.statusText(), saved ("F#"));
    p.keyPicked (stored(), 200);
    EXPECT_EQ (p.statusText(), saved ("KEY cleared"));
    EXPECT_EQ (stored().root, clearedByUser<std::string>());
    EXPECT_EQ (stored().scale, clearedByUser<std::string>());
    EXPECT_EQ (ticked (AiPanel::keyMenu (stored())), (std::vector<int> { 200 }));
}

// Techno is second in the list and ticked as 2; house is first and, as the second genre, ticked as
// 200 + 1 = 201.
TEST_F (PickersTest, ASecondGenreEqualToTheFirstIsCleared)
{
    row.genre = heard (std::string ("techno"));
    row.genre2 = heard (std::string ("house"));
    auto& p = withRow (row);
    EXPECT_EQ (ticked (AiPanel::genreMenu (row)), (std::vector<int> { 2, 201 })) << "techno, and house as the second";
    p.genrePicked (row, 2);
    EXPECT_EQ (p.statusText(), "untouched");
    // 202 is techno as the second genre. The row's first genre is techno already, so the second
    // one is cleared and house goes as well.
    p.genrePicked (row, 202);
    EXPECT_EQ (p.statusText(), saved ("SECOND GENRE cleared"));
    EXPECT_EQ (stored().genre2, clearedByUser<std::string>());
    EXPECT_EQ (stored().genre, row.genre);
    p.genrePicked (stored(), 16);
    EXPECT_EQ (p.statusText(), saved ("DISCO"));
    EXPECT_EQ (stored().genre, mine (std::string ("disco")));
    p.genrePicked (stored(), 100);
    EXPECT_EQ (p.statusText(), saved ("GENRE cleared"));
}

// The row starts with five words, the most allowed. Adding vinyl is refused, while switching warm
// off works and makes room for it.
TEST_F (PickersTest, StyleTogglesAWordAndRefusesASixth)
{
    row.style = heard (std::string ("dark warm tape piano swing"));
    auto& p = withRow (row);
    EXPECT_EQ (ticked (AiPanel::styleMenu (row)).size(), 5u);
    p.stylePicked (row, styleId ("vinyl"));
    EXPECT_EQ (p.statusText(), "up to 5 style words on one sample");
    EXPECT_EQ (p.statusColourNow(), theme::amber);
    EXPECT_EQ (stored().style, row.style) << "nothing stored";

    // row can be passed again because the refused word stored nothing. The four remaining words
    // keep their order.
    p.stylePicked (row, styleId ("warm"));
    EXPECT_EQ (p.statusText(), saved ("WARM off"));
    EXPECT_EQ (stored().style, mine (std::string ("dark tape piano swing")));
    p.stylePicked (stored(), styleId ("vinyl"));
    EXPECT_EQ (p.statusText(), saved ("VINYL on"));
    p.stylePicked (stored(), 1000);
    EXPECT_EQ (p.statusText(), saved ("STYLE cleared"));
    EXPECT_EQ (stored().style, clearedByUser<std::string>());

    p.setStatus ("again", theme::textDim, false);
    p.stylePicked (stored(), 1000);
    EXPECT_EQ (p.statusText(), "again") << "no style words: the clearing entry does nothing";
}

// -1 is no instrument and is ignored; 0 is a real one, KICK, and must not be taken for an empty
// answer.
TEST_F (PickersTest, TheInstrumentMenuAnswerIsStoredWithItsLabel)
{
    auto& p = withRow (row);
    p.instrumentPicked (row, -1, {});
    EXPECT_EQ (p.statusText(), "untouched");
    p.instrumentPicked (row, 0, {});
    EXPECT_EQ (p.statusText(), saved ("KICK"));
    EXPECT_EQ (stored().instrument, mine (0));
    p.setStatus ("again", theme::textDim, false);
    p.instrumentPicked (stored(), 0, {});
    EXPECT_EQ (p.statusText(), "again");
    // The instrument is the same, but the new word alone is enough of a change to be stored.
    p.instrumentPicked (stored(), 0, "boom");
    EXPECT_EQ (stored().userInstrument, mine (std::string ("boom")));
}

TEST_F (PickersTest, CellsOpenTheirPickersAndAnAnswerForAGonePanelDoesNothing)
{
    row.kind = heard (0);
    auto& p = withRow (row);
    std::vector<std::function<void (int)>> answers;
    std::vector<std::function<void (int, int, const std::string&)>> instrumentAnswers;
    // Both hooks only collect the callbacks, so the test can answer late, more than once, or after
    // the panel is gone.
    p.setMenusForTests ([&] (juce::PopupMenu, juce::Rectangle<int> cell, std::function<void (int)> a) {
        EXPECT_FALSE (cell.isEmpty());
        answers.push_back (std::move (a));
    }, [&] (const SampleTags&, std::function<void (int, int, const std::string&)> a) { instrumentAnswers.push_back (std::move (a)); });

    // Four columns use the common menu hook and the instrument column its own. The voicing column
    // reaches neither, hence exactly 4 and 1 answers.
    for (int column : { AiPanel::kindColumn, AiPanel::keyColumn, AiPanel::genreColumn, AiPanel::styleColumn })
        p.openCellEditor (0, column);
    p.openCellEditor (0, AiPanel::instrumentColumn);
    p.openCellEditor (0, AiPanel::voicingColumn);
    ASSERT_EQ (answers.size(), 4u);
    ASSERT_EQ (instrumentAnswers.size(), 1u);
    // answers[0] belongs to the KIND cell, the first one opened. 0 is what a dismissed menu
    // reports; 2 is ONE-SHOT.
    answers[0] (0);
    EXPECT_EQ (p.statusText(), "untouched") << "a dismissed menu";
    answers[0] (2);
    EXPECT_EQ (p.statusText(), saved ("ONE-SHOT"));

    // The callbacks outlive the panel. If one got through, kind would change from 1 to 0 and the
    // row would gain an instrument.
    panel.reset();
    answers[0] (1);
    instrumentAnswers[0] (0, 0, {});
    EXPECT_EQ (stored().kind, mine (1)) << "nothing reached the library";
    EXPECT_FALSE (stored().instrument.value.has_value());
}

// No hook is set here, so a real menu window opens. It is recognised by the number of desktop
// components rising and then returning to the earlier count.
TEST_F (PickersTest, ARealMenuOpensAtTheCellAndADismissalStoresNothing)
{
    row.kind = heard (0);
    auto& p = withRow (row);
    auto& desktop = juce::Desktop::getInstance();
    const int before = desktop.getNumComponents();
    p.openCellEditor (0, AiPanel::kindColumn);
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return desktop.getNumComponents() > before; })) << "the menu window";
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return desktop.getNumComponents() == before; }));
    EXPECT_EQ (p.statusText(), "untouched");
    EXPECT_EQ (stored().kind, row.kind);
}

TEST_F (PickersTest, TheFileCellOpensTheEditorAndATempoTextIsSavedAtOnce)
{
    row.bpm = heard (20);
    row.genre = heard (std::string ("vaporwave"));
    auto& p = withRow (row);
    // Counts open editors by the title of their window among the desktop's top-level components.
    auto dialogs = [] {
        int n = 0;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)); d != nullptr && d->getName() == "Sample metadata")
                ++n;
        return n;
    };
    // With a text given, the row is saved before the call returns; the window itself closes only
    // once messages are dispatched, which is why its end is waited for.
    p.editRowAt (0, "128");
    EXPECT_EQ (p.statusText(), "saved to tags.csv");
    EXPECT_EQ (p.statusColourNow(), theme::mint);
    EXPECT_EQ (stored().bpm, mine (128));
    EXPECT_EQ (stored().genre, row.genre) << "the untouched genre stays as it was";
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return dialogs() == 0; })) << "OK closed the dialog";

    p.openCellEditor (0, AiPanel::fileColumn);
    EXPECT_EQ (dialogs(), 1);
    // The dialog is a window of its own and outlives the panel. Saving from it must still succeed
    // for the dialog, while its callback finds the panel gone.
    panel.reset();
    // Counts down because save() may close a window and shift the ones after it.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
    {
        auto* d = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i));
        if (auto* e = d == nullptr ? nullptr : dynamic_cast<kobu::ui::SampleMetaEditor*> (d->getContentComponent()))
        {
            EXPECT_TRUE (e->save()) << "an answer after the panel is gone does nothing";
        }
    }
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return dialogs() == 0; }));
}
