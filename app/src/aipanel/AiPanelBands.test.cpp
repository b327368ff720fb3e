/*
 * Runs the AI panel's bands of word chips against a library filled with hand-made rows, checking
 * chip order, counts, layout, overflow and the user's own words. A test puts rows in the library,
 * builds the panel with make(), acts on it, then reads back chip labels, the filter, the status
 * text, log lines or files. Where a word must exist from the start, it goes into the vocabulary
 * before make(). A press or a menu pick can reorder a band's entries, so a chip is looked up again
 * by band and position after such a step.
 */
#include "AiPanelTesting.h"

using kobu::library::SampleTags;
using kobu::library::TagSource;
using kobu::library::UserVocab;
using kobu::test::LogMark;
using kobu::ui::AiPanel;

namespace
{
// Builds a row with just the tags a test cares about. A negative instrument or a null genre leaves
// that tag at its default, which is how rows without an instrument are made.
SampleTags tagged (const std::string& path, int instrument, const char* genre = nullptr)
{
    SampleTags r;
    r.path = path;
    // Zero is a real index, the one shown as KICK, so the check is for a negative number and not
    // for zero.
    if (instrument >= 0)
        r.instrument = { instrument, 0.9f, TagSource::filename };
    // A std::string must not be built from a null pointer, so the check has to come first.
    if (genre != nullptr)
        r.genre = { std::string (genre), 0.9f, TagSource::folder };
    return r;
}

class BandsTest : public kobu::test::AiPanelTest
{
protected:
    /** The band's chip labels in display order. */
    juce::StringArray labels (AiPanel::Band band)
    {
        // Reads the entries whether their chips are visible or not, so chips moved to the overflow
        // menu are listed too. A label carries its count, as in "KICK 3".
        juce::StringArray out;
        for (const auto& e : panel->bandRow (band).entries)
            out.add (e.chip->getText());
        return out;
    }

    /** Answers the next menus with these item numbers, noting the items offered. */
    void answerMenus (std::vector<int> picks)
    {
        // The lambda is mutable and keeps its own copy of the picks, using up one per menu. With {
        // 0, 1 } the first menu is dismissed, the second gets item 1, and later ones are dismissed
        // again.
        panel->setMenusForTests (
            [this, picks] (juce::PopupMenu menu, juce::Rectangle<int>, std::function<void (int)> answer) mutable {
                juce::StringArray items;
                for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                    items.add (it.getItem().text + (it.getItem().isTicked ? " [x]" : ""));
                // Noted before the answer runs, so the list shows the menu as it was offered and
                // not after the pick took effect.
                offered.push_back (items);
                // 0 is the result JUCE gives for a menu closed without a choice, so running out of
                // picks means dismissal.
                const int pick = picks.empty() ? 0 : picks.front();
                if (! picks.empty())
                    picks.erase (picks.begin());
                answer (pick);
            },
            {});
    }

    // One list per opened menu, in the order they opened; a ticked item ends in " [x]".
    std::vector<juce::StringArray> offered;
};
} // namespace

TEST_F (BandsTest, ChosenChipsLeadThenOwnWordsThenLargerCountsInTableOrder)
{
    // An empty return means the word was accepted. 12 is the index of the parent instrument, which
    // the tooltip below names as keys/piano.
    ASSERT_TRUE (library.vocabulary.addInstrument ({ "dustykeys", 12, {} }).empty());
    UserVocab::Concept triphop;
    triphop.name = "triphop";
    triphop.bpmLo = 80;
    ASSERT_TRUE (library.vocabulary.addConcept (triphop).empty());
    // Seven rows: kick on three, hihat on two, shakers on two. House is on k1 and s2, techno on k2
    // and h1, and k3 and h2 have no genre.
    library.put ({ tagged ("/lib/k1.wav", 0, "house"), tagged ("/lib/k2.wav", 0, "techno"), tagged ("/lib/k3.wav", 0),
                   tagged ("/lib/h1.wav", 5, "techno"), tagged ("/lib/h2.wav", 5), tagged ("/lib/s1.wav", 6),
                   tagged ("/lib/s2.wav", 6, "house") });
    auto& p = make();
    // HIHAT and SHAKERS tie at 2, so the instrument table decides: index 5 comes before index 6.
    EXPECT_EQ (labels (AiPanel::instrumentBand),
               juce::StringArray ("DUSTYKEYS 0", "KICK 3", "HIHAT 2", "SHAKERS 2"))
        << "an own word without rows still gets a chip; words without rows none";
    // No row here carries a tempo, so TRIPHOP, which asks for 80 bpm or more, counts 0 and still
    // leads as an own word.
    EXPECT_EQ (labels (AiPanel::genreBand), juce::StringArray ("TRIPHOP 0", "HOUSE 2", "TECHNO 2"));
    EXPECT_TRUE (labels (AiPanel::styleBand).isEmpty());
    auto& own = *p.bandRow (AiPanel::instrumentBand).entries[0].chip;
    EXPECT_EQ (own.getTint(), theme::amber) << "own words in the own-word tint";
    EXPECT_NE (p.bandRow (AiPanel::instrumentBand).entries[1].chip->getTint(), theme::amber);
    EXPECT_EQ (own.getTooltip(), juce::String::fromUTF8 ("dustykeys, a kind of keys/piano  \xc2\xb7  right-click to remove"));
    EXPECT_EQ (p.bandRow (AiPanel::genreBand).entries[0].chip->getTooltip(),
               juce::String::fromUTF8 ("triphop = from 80 bpm  \xc2\xb7  right-click to remove"));

    // A chosen library word with no rows leads; a chosen own word goes before it.
    p.toggleBandWord (AiPanel::instrumentBand, "snare");
    EXPECT_EQ (labels (AiPanel::instrumentBand),
               juce::StringArray ("SNARE 0", "DUSTYKEYS 0", "KICK 3", "HIHAT 2", "SHAKERS 2"));
    EXPECT_TRUE (p.bandRow (AiPanel::instrumentBand).entries[0].chip->isActive());
    EXPECT_TRUE (p.shownRowsNow().empty()) << "the table shows what the filter leaves";
    // The second choice adds to the first and does not replace it. With both chosen, the own word
    // moves ahead of the library word.
    p.toggleBandWord (AiPanel::instrumentBand, "dustykeys");
    EXPECT_EQ (labels (AiPanel::instrumentBand).joinIntoString (","), "DUSTYKEYS 0,SNARE 0,KICK 3,HIHAT 2,SHAKERS 2");
    EXPECT_TRUE (library.filter.hasOwnInstrument ("dustykeys"));

    // A press counts the other bands under the chosen word.
    p.toggleBandWord (AiPanel::instrumentBand, "snare");
    // A second press takes a word out again. Snare and dustykeys are both gone from the filter
    // here, so the counts below are taken under kick alone.
    p.toggleBandWord (AiPanel::instrumentBand, "dustykeys");
    p.toggleBandWord (AiPanel::instrumentBand, "kick");
    // Under kick the rows left are k1 (house), k2 (techno) and k3 (no genre). HOUSE and TECHNO
    // therefore drop from 2 to 1 each, while the table shows 3 rows.
    EXPECT_EQ (labels (AiPanel::genreBand), juce::StringArray ("TRIPHOP 0", "HOUSE 1", "TECHNO 1"));
    EXPECT_EQ (p.shownRowsNow().size(), 3u);
    // A concept's chip chooses a copy of the concept.
    p.toggleBandWord (AiPanel::genreBand, "triphop");
    ASSERT_EQ (library.filter.concepts.size(), 1u);
    EXPECT_EQ (library.filter.concepts[0].name, "triphop");
}

TEST_F (BandsTest, ChipsThatDoNotFitGoToTheOverflowMenu)
{
    // Instrument i gets 18 - i rows: 18 for index 0, 1 for index 17, 171 in all. The counts fall
    // strictly, so ties never decide a place and the chips stand in the table's own order.
    std::vector<SampleTags> rows;
    for (int i = 0; i < 18; ++i)
        for (int n = 0; n <= 17 - i; ++n) // kick on 18 rows, fx on 1: no ties
            rows.push_back (tagged ("/lib/" + std::to_string (i) + "-" + std::to_string (n) + ".wav", i));
    library.put (rows);
    auto& p = make();
    const auto& row = p.bandRow (AiPanel::instrumentBand);
    ASSERT_EQ (row.entries.size(), 18u);

    // Every chip is as wide as chipWidth says, 64 to 300 px.
    int visible = 0, right = 0;
    for (const auto& e : row.entries)
    {
        // Clamping a width to 64..300 gives the same number back only if it was already in that
        // range, so this fails for a width outside it.
        EXPECT_EQ (AiPanel::chipWidth (e.chip->getName()), juce::jlimit (64, 300, AiPanel::chipWidth (e.chip->getName())));
        if (e.chip->isVisible())
        {
            EXPECT_EQ (e.chip->getWidth(), AiPanel::chipWidth (e.chip->getName()));
            EXPECT_EQ (e.chip->getHeight(), 30);
            ++visible;
            // Entries run from left to right, so after the loop this holds the right edge of the
            // last visible chip, from which the overflow chip's place is worked out.
            right = e.chip->getRight();
        }
    }
    ASSERT_GT (visible, 0);
    // The row must show some chips and hide some, or the overflow checks below would have nothing
    // to test.
    ASSERT_LT (visible, 18);
    EXPECT_EQ (row.hidden, 18 - visible);
    EXPECT_TRUE (row.overflow->isVisible());
    EXPECT_EQ (row.overflow->getText(), "+" + juce::String (18 - visible) + juce::String::fromUTF8 (" \xe2\x96\xbe"));
    // The overflow chip follows the last visible one after a 6 px gap and is 76 px wide. Together
    // that is the 82 px reserve the next test works with.
    EXPECT_EQ (row.overflow->getBounds(), juce::Rectangle<int> (right + 6, row.add->getY(), 76, 30));
    EXPECT_LE (row.overflow->getRight(), row.add->getX() - 6);
    EXPECT_EQ (row.add->getWidth(), 34);
    EXPECT_EQ (row.add->getRight(), 900 - 16);
    EXPECT_EQ (row.add->getTooltip(), "add a word of your own to this row");

    // Picking a hidden chip toggles its word; the chosen chip then leads the row.
    answerMenus ({ 2 });
    // Menu items count from 1 and hidden chips start at entries[visible], so item 2 is
    // entries[visible + 1]; with 7 visible that is entries[8]. The word is taken before the menu
    // opens because the pick moves its chip to the front.
    const auto second = row.entries[(size_t) visible + 1].word;
    p.showOverflow (AiPanel::instrumentBand);
    ASSERT_EQ (offered.size(), 1u);
    EXPECT_EQ (offered[0].size(), 18 - visible);
    // The filter is asked by index, so the word is first looked up in the instrument table. -1
    // would mean the chip's word is no library instrument.
    int index = -1;
    for (int i = 0; i < kobu::library::kInstrumentCount; ++i)
        if (kobu::library::instrumentWord (i) == second)
            index = i;
    EXPECT_TRUE (library.filter.hasInstrument (index)) << second;
    EXPECT_EQ (p.bandRow (AiPanel::instrumentBand).entries[0].word, second);
    EXPECT_TRUE (p.bandRow (AiPanel::instrumentBand).entries[0].chip->isVisible());
}

TEST_F (BandsTest, TheLastChipNeedsNoRoomForTheOverflowChip)
{
    // A second chip wider than the 82 px reserve less its gap: the row that
    // fits both exactly would not fit the first with the reserve after it.
    library.put ({ tagged ("/lib/k.wav", 0), tagged ("/lib/k2.wav", 0), tagged ("/lib/p.wav", 4) });
    auto& p = make();
    const auto& row = p.bandRow (AiPanel::instrumentBand);
    ASSERT_EQ (row.entries.size(), 2u);
    const int a = AiPanel::chipWidth (row.entries[0].chip->getName()), b = AiPanel::chipWidth (row.entries[1].chip->getName());
    // One pixel below the exact width, the room after the first chip is 6 + b - 1, and the
    // overflow chip needs 6 + 76 = 82. At b = 77 that is just 82, so the first chip can stay; a
    // narrower second chip would break the last checks below.
    ASSERT_GE (b, 77) << row.entries[1].chip->getName();
    // The page's margins are 16 px; the label column 110, the add chip 34 and its gap 6.
    const int exact = 16 + 110 + a + 6 + b + 6 + 34 + 16;
    // JUCE calls resized() within setSize, so the chips can be checked straight away. With a = 64
    // and b = 77, exact would be 329.
    p.samplesPage().setSize (exact, 600);
    EXPECT_TRUE (row.entries[1].chip->isVisible()) << "the last one fits without a reserve";
    EXPECT_FALSE (row.overflow->isVisible());
    p.samplesPage().setSize (exact - 1, 600);
    EXPECT_FALSE (row.entries[1].chip->isVisible());
    EXPECT_TRUE (row.entries[0].chip->isVisible()) << "the first keeps room for the overflow chip";
    EXPECT_EQ (row.overflow->getText(), juce::String::fromUTF8 ("+1 \xe2\x96\xbe"));
    EXPECT_TRUE (row.overflow->isVisible());
    EXPECT_TRUE (row.add->isVisible());
}

TEST_F (BandsTest, AddingAndRemovingAnOwnWordSavesRetagsAndReports)
{
    std::vector<SampleTags> rows;
    // The rows have no instrument, just a file name with "Dusty Keys" in it, so what they read
    // afterwards comes from the own word.
    for (int i = 0; i < 3; ++i)
        rows.push_back (tagged ("/lib/Dusty Keys " + std::to_string (i) + ".wav", -1));
    rows.push_back (tagged ("/lib/other.wav", 0));
    library.put (rows);
    auto& p = make();
    const LogMark mark;

    kobu::ui::VocabEditor::Entry entry;
    entry.instrument = UserVocab::Instrument { "Dusty Keys", 12, {} };
    // One call stores the word, writes both files, retags the rows and reports. The status and the
    // log quote the word as typed, while the file, the rows and the filter use the folded form
    // "dustykeys".
    p.storeVocab (entry);
    EXPECT_EQ (p.statusText(), juce::String::fromUTF8 ("DUSTY KEYS is yours \xe2\x80\x94 3 rows read it"));
    EXPECT_EQ (p.statusColourNow(), theme::mint);
    EXPECT_TRUE (mark.lines().contains ("vocab: added Dusty Keys, 3 rows moved"));
    EXPECT_TRUE (juce::File (library.tagsFile()).existsAsFile());
    const auto vocabFile = folder.getChildFile ("vocabulary.txt");
    EXPECT_TRUE (vocabFile.loadFileAsString().contains ("dustykeys"));
    EXPECT_EQ (library.find ("/lib/Dusty Keys 0.wav")->userInstrument.value, std::optional<std::string> ("dustykeys"));
    EXPECT_EQ (labels (AiPanel::instrumentBand)[0], "DUSTYKEYS 3") << "the bands count it at once";

    // Chosen, then removed: out of the filter before the table reloads.
    p.toggleBandWord (AiPanel::instrumentBand, "dustykeys");
    ASSERT_EQ (p.shownRowsNow().size(), 3u);
    // The typed spelling is accepted here and folded to the stored word. The result is the number
    // of rows that lost it.
    EXPECT_EQ (p.removeVocabWord ("Dusty Keys"), 3);
    EXPECT_FALSE (library.filter.hasOwnInstrument ("dustykeys"));
    EXPECT_EQ (p.shownRowsNow().size(), 4u);
    EXPECT_EQ (p.statusText(), juce::String::fromUTF8 ("DUSTYKEYS removed \xe2\x80\x94 3 rows are a plain parent again"));
    EXPECT_TRUE (mark.lines().contains ("vocab: removed dustykeys, 3 rows moved"));
    EXPECT_FALSE (library.find ("/lib/Dusty Keys 0.wav")->userInstrument.value.has_value());
    // The rows started without an instrument. Adding the word gave them its parent, 12, and
    // removing the word clears userInstrument alone.
    EXPECT_EQ (library.find ("/lib/Dusty Keys 0.wav")->instrument.value, std::optional<int> (12)) << "the parent stays";
    EXPECT_FALSE (vocabFile.existsAsFile()) << "an empty vocabulary leaves no file";
    // -1 means no such word, which differs from 0, returned further down for a word that existed
    // but that no row read.
    EXPECT_EQ (p.removeVocab ("dustykeys"), -1) << "not there any more";

    // With no row reading it only the name is said.
    entry.instrument = UserVocab::Instrument { "Bell", 17, {} };
    p.storeVocab (entry);
    EXPECT_EQ (p.statusText(), "BELL is yours");
    // The log gives the count even when it is 0; the status leaves it out.
    EXPECT_TRUE (mark.lines().contains ("vocab: added Bell, 0 rows moved"));
    EXPECT_EQ (p.removeVocab ("bell"), 0);
    EXPECT_EQ (p.statusText(), "BELL removed");
}

TEST_F (BandsTest, ARefusalShowsAsItIsAndChangesNothing)
{
    library.put ({ tagged ("/lib/kick.wav", 0) });
    auto& p = make();
    const LogMark mark;
    kobu::ui::VocabEditor::Entry entry;
    // "Kick" differs from the library's own word in case alone, and that is enough for a refusal.
    entry.instrument = UserVocab::Instrument { "Kick", 0, {} };
    p.storeVocab (entry);
    EXPECT_EQ (p.statusText(), "that is one of the eighteen instruments");
    EXPECT_EQ (p.statusColourNow(), theme::amber);
    kobu::ui::VocabEditor::Entry nothing;
    // The concept has a name and a band but no genre, style word or tempo, so there is nothing a
    // row could match.
    nothing.bundle = UserVocab::Concept { "zorbly", UserVocab::ConceptBand::genre, {}, {}, {}, {}, {}, {} };
    p.storeVocab (nothing);
    EXPECT_EQ (p.statusText(), "a word of yours is made of at least one genre, style word or tempo");
    EXPECT_FALSE (folder.getChildFile ("vocabulary.txt").existsAsFile());
    EXPECT_TRUE (library.vocabulary.empty());
    // A refused entry must not be logged as added either, so no line since the mark may start with
    // "vocab:".
    for (const auto& line : mark.lines())
        EXPECT_FALSE (line.startsWith ("vocab:")) << line;
}

TEST_F (BandsTest, AFailedWriteIsSaidWhenAddingAndWhenRemoving)
{
    library.put ({ tagged ("/lib/Dusty Keys.wav", -1) });
    ASSERT_TRUE (library.vocabulary.addInstrument ({ "bell", 17, {} }).empty()); // so a removal still writes the file
    auto& p = make();
    // A folder where the file should go: neither vocabulary.txt nor tags.csv can be written.
    ASSERT_TRUE (folder.getChildFile ("vocabulary.txt").getChildFile ("keep").create());
    kobu::ui::VocabEditor::Entry entry;
    entry.instrument = UserVocab::Instrument { "Dusty Keys", 12, {} };
    p.storeVocab (entry);
    EXPECT_EQ (p.statusText(), "could not write vocabulary.txt");
    EXPECT_EQ (p.statusColourNow(), theme::red);
    // A failed write does not undo the add: the word stays in the vocabulary and the rows are
    // still retagged, so just the file lags behind.
    EXPECT_NE (library.vocabulary.instrumentNamed ("dustykeys"), nullptr) << "kept in memory";
    EXPECT_TRUE (library.find ("/lib/Dusty Keys.wav")->userInstrument.value.has_value()) << "the rows read it";

    p.removeVocab ("dustykeys");
    EXPECT_EQ (p.statusText(), "could not write vocabulary.txt") << "the word would come back at the next start";
    EXPECT_EQ (p.statusColourNow(), theme::red);

    // The vocabulary saves, the tag table does not.
    ASSERT_TRUE (folder.getChildFile ("vocabulary.txt").deleteRecursively());
    // deleteFile() also succeeds when nothing is there, and create() makes missing parent folders.
    // tags.csv thus becomes a folder with a file in it, which a save cannot replace.
    const juce::File tags (library.tagsFile());
    ASSERT_TRUE (tags.deleteFile());
    ASSERT_TRUE (tags.getChildFile ("keep").create());
    // The word was removed above, so storing the same entry again is a new add and not a
    // duplicate.
    p.storeVocab (entry);
    EXPECT_EQ (p.statusText(), "could not write tags.csv");
    EXPECT_EQ (p.statusColourNow(), theme::red);
}

TEST_F (BandsTest, AnOwnWordsMenuRemovesIt)
{
    ASSERT_TRUE (library.vocabulary.addInstrument ({ "dustykeys", 12, {} }).empty());
    library.put ({ tagged ("/lib/kick.wav", 0) });
    auto& p = make();
    // The own word has no rows, yet own words go before library words, so it is entry 0 and KICK
    // is entry 1.
    auto& chip = *p.bandRow (AiPanel::instrumentBand).entries[0].chip;
    ASSERT_TRUE (chip.onRightClick);
    EXPECT_FALSE (p.bandRow (AiPanel::instrumentBand).entries[1].chip->onRightClick) << "library words stay";
    answerMenus ({ 0, 1 });
    chip.onRightClick(); // dismissed
    EXPECT_NE (library.vocabulary.instrumentNamed ("dustykeys"), nullptr);
    // Fetched again from the band instead of reusing the reference taken before the first menu.
    p.bandRow (AiPanel::instrumentBand).entries[0].chip->onRightClick();
    ASSERT_EQ (offered.size(), 2u);
    EXPECT_EQ (offered[1], juce::StringArray ("Remove DUSTYKEYS"));
    EXPECT_EQ (library.vocabulary.instrumentNamed ("dustykeys"), nullptr);
    EXPECT_EQ (labels (AiPanel::instrumentBand), juce::StringArray ("KICK 1"));
}

TEST_F (BandsTest, BandsByNameTakeExactBandWords)
{
    library.put ({ tagged ("/lib/a.wav", 0, "house") });
    auto& p = make();
    // Band names must match exactly: a capital, a leading blank, a plural or an empty name chooses
    // nothing.
    for (const char* band : { "Genre", " genre", "genres", "" })
    {
        p.toggleBandWordByName (band, "house");
        EXPECT_FALSE (library.filter.hasGenre ("house")) << band;
    }
    // The word is treated more loosely than the band: blanks around it are trimmed and case is
    // ignored.
    p.toggleBandWordByName ("genre", " House ");
    EXPECT_TRUE (library.filter.hasGenre ("house"));
    // No row has a style here, so a word can be chosen by name without having a chip in the band.
    p.toggleBandWordByName ("style", "WARM");
    EXPECT_TRUE (library.filter.hasStyle ("warm"));
    p.toggleBandWordByName ("instrument", "kick");
    EXPECT_TRUE (library.filter.hasInstrument (0));
}
