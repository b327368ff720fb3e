/*
 * Tests the folder side of the samples page: the chips, the table filter they set, forgetting a
 * folder, importing a tag table and where the folder chooser opens. A test writes rows through the
 * library first, builds a panel with make() and then reads chips, rows and status text back from
 * it. Dialogs are replaced by hooks that keep the callback, so the test itself decides when and
 * how a question is answered. Where a test needs the panel to start over, it resets the old one
 * before calling make() again, and references to the old panel are dead from that point.
 */
#include "AiPanelTesting.h"

#include "kobu/library/TagLibrary.h"

#include <gtest/gtest.h>

#include <set>

using kobu::test::AiPanelTest;
using kobu::test::rowAt;

namespace
{
// The plain char constructor of juce::String is meant for ASCII, so expected texts with bytes
// above 127 go through fromUTF8.
juce::String utf8 (const char* t) { return juce::String::fromUTF8 (t); }

// index() makes entries in the library and creates neither the folder nor the wav files. A test
// that needs a folder to count as present has to create it on disk itself, otherwise its chip is
// an AWAY one.
class FolderChipsTest : public AiPanelTest
{
protected:
    // n rows of a folder, as a run would have added them, and the folder listed.
    void index (const juce::File& dir, int n, bool list = true)
    {
        // The rows get the paths s0.wav, s1.wav and so on, so n = 3 gives three different samples.
        // A failed ASSERT in here leaves this helper only; the calling test runs on.
        std::vector<kobu::library::SampleTags> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back (rowAt (dir.getChildFile ("s" + juce::String (i) + ".wav")));
        library.put (rows);
        ASSERT_TRUE (library.saveTags());
        if (list)
        {
            ASSERT_TRUE (library.addFolder (dir.getFullPathName().toStdString()));
        }
    }

    // The chips' texts joined by " | ".
    juce::String chipTexts()
    {
        // ALL stands first and the folder chips follow in the panel's order, so one string
        // comparison checks names, counts and order together.
        juce::StringArray texts { panel->allChipNow().getText() };
        for (const auto& c : panel->folderChipsNow())
            texts.add (c->getText());
        return texts.joinIntoString (" | ");
    }

    juce::String fileText (const char* name) { return folder.getChildFile (name).loadFileAsString(); }

    // The box's text, and its answer, kept for the test to give.
    void answerBoxes()
    {
        // Only the second hook is filled, the one for yes/no boxes. Nothing is answered until the
        // test calls answer; a later box replaces answer, while boxes keeps the earlier texts too.
        panel->setDialogsForTests ({}, [this] (const juce::String&, const juce::String& text, std::function<void (bool)> a) {
            boxes.add (text);
            answer = std::move (a);
        });
    }

    juce::StringArray boxes;
    std::function<void (bool)> answer;
};
} // namespace

// Starts with an empty library, where ALL 0 is the one chip and is lit, then goes on to three
// folders and to one that disappears.
TEST_F (FolderChipsTest, ChipsCountTheRowsOfEachListedFolderAndMarkTheAwayOnes)
{
    auto& empty = make();
    EXPECT_EQ (chipTexts(), "ALL 0");
    EXPECT_TRUE (empty.allChipNow().isActive());
    panel.reset();

    const auto vinyl = folder.getChildFile ("Loops/Vinyl Drums");
    const auto drums = folder.getChildFile ("Loops/Drums"), drums2 = folder.getChildFile ("Loops/Drums2");
    ASSERT_TRUE (vinyl.createDirectory() && drums.createDirectory() && drums2.createDirectory());
    // 12 + 2 + 3 rows make ALL 17. The path of Drums2 begins with the whole path of Drums, so a
    // count by bare prefix would give Drums 5 instead of 2.
    index (vinyl, 12);
    index (drums, 2);
    index (drums2, 3);
    auto& p = make();
    EXPECT_EQ (chipTexts(), "ALL 17 | VINYL DRUMS 12 | DRUMS 2 | DRUMS2 3")
        << "the rows of Drums2 are not Drums'";
    EXPECT_EQ (p.folderChipsNow()[0]->getTooltip(), vinyl.getFullPathName());
    EXPECT_EQ (p.allChipNow().getTooltip(), "every folder");

    panel.reset();
    // The folder goes but its rows stay in the library, so the rebuilt panel still counts 12 and
    // adds the mark. The second chip's folder still exists and must not get the tooltip's suffix.
    ASSERT_TRUE (vinyl.deleteRecursively());
    make();
    auto& away = *panel->folderChipsNow()[0];
    EXPECT_EQ (away.getText(), utf8 ("VINYL DRUMS 12 \xc2\xb7 AWAY"));
    EXPECT_TRUE (away.getTooltip().endsWith ("  (not on this PC right now)"));
    EXPECT_TRUE (away.getTooltip().startsWith (vinyl.getFullPathName()));
    EXPECT_FALSE (panel->folderChipsNow()[1]->getTooltip().contains ("not on this"));
}

TEST_F (FolderChipsTest, ChipsKeepTheirWidthsAndWrapIntoLinesThirtySixApart)
{
    // 64 and 300 are the limits of a chip's width: one letter is widened to the first and eighty
    // are held at the second. A usual name has to land strictly between them, which shows that its
    // width follows its text.
    EXPECT_EQ (AiPanel::chipWidth ("A"), 64);
    EXPECT_EQ (AiPanel::chipWidth (juce::String::repeatedString ("W", 80)), 300);
    const int mid = AiPanel::chipWidth ("VINYL DRUMS 12");
    EXPECT_GT (mid, 64);
    EXPECT_LT (mid, 300);

    for (int i = 0; i < 12; ++i)
        index (folder.getChildFile ("Pack number " + juce::String (i)), 1);
    auto& p = make();
    const auto& chips = p.folderChipsNow();
    ASSERT_EQ (chips.size(), 12u);
    const int top = p.allChipNow().getY();
    EXPECT_EQ (p.allChipNow().getX(), 16 + 110);
    std::set<int> lines;
    for (const auto& c : chips)
    {
        // Each chip sits a whole number of 36 pixel steps below the ALL chip; with a height of 30
        // that leaves 6 pixels between lines.
        EXPECT_EQ ((c->getY() - top) % 36, 0);
        EXPECT_EQ (c->getHeight(), 30);
        EXPECT_EQ (c->getWidth(), AiPanel::chipWidth (c->getName()));
        EXPECT_LE (c->getRight(), 900 - 16);
        lines.insert (c->getY());
    }
    // Holds whatever the font: at the least width of 64, twelve chips need 768 pixels, and from
    // the ALL chip's left edge at 126 to the limit of 884 there are only 758.
    EXPECT_GE (lines.size(), 2u) << "twelve chips do not fit one line of 800 pixels";
    // A std::set is sorted, so rbegin() is the top of the lowest line, and adding the chip height
    // of 30 gives its bottom edge.
    EXPECT_GT (p.tableNow().getY(), *lines.rbegin() + 30) << "the table starts below the last line";
}

// The forget pill follows two things, the selected chip and the chosen folder: it is dead with
// neither and works with either one. Each is checked alone here.
TEST_F (FolderChipsTest, SelectingAFolderLightsItsChipIgnoringCaseAndFiltersTheTable)
{
    const auto a = folder.getChildFile ("Loops/Drums"), b = folder.getChildFile ("Loops/Keys");
    index (a, 2);
    index (b, 3);
    auto& p = make();
    EXPECT_EQ (p.shownRowsNow().size(), 5u);
    EXPECT_FALSE (p.pageForgetPill().isClickable());

    // Selecting by path ignores case, so the path in capitals still lights the first chip.
    p.selectFolder (a.getFullPathName().toUpperCase());
    EXPECT_TRUE (p.folderChipsNow()[0]->isActive());
    EXPECT_FALSE (p.folderChipsNow()[1]->isActive());
    EXPECT_FALSE (p.allChipNow().isActive());
    EXPECT_TRUE (p.pageForgetPill().isClickable());

    // The handler is called directly, as a click on the chip would do, and the table drops from 5
    // rows to the 3 under Keys.
    p.folderChipsNow()[1]->onClick();
    EXPECT_EQ (p.selectedFolderNow(), b.getFullPathName());
    EXPECT_EQ (p.shownRowsNow().size(), 3u);

    struct Case
    {
        int n;
        int lit; // -1: ALL
    };
    // Folder numbers count from 1 and 0 means ALL. With two folders, -2 and 3 are out of range and
    // fall back to ALL as well. The last case leaves ALL selected, which the checks after the loop
    // rely on.
    for (const auto c : { Case { 1, 0 }, { 2, 1 }, { 0, -1 }, { -2, -1 }, { 3, -1 } })
    {
        p.selectFolderNumber (c.n);
        EXPECT_EQ (p.allChipNow().isActive(), c.lit < 0) << c.n;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (p.folderChipsNow()[(size_t) i]->isActive(), i == c.lit) << c.n;
    }
    EXPECT_EQ (p.shownRowsNow().size(), 5u);
    EXPECT_FALSE (p.pageForgetPill().isClickable());
    p.setChosenFolder (a.getFullPathName());
    EXPECT_TRUE (p.pageForgetPill().isClickable()) << "a chosen folder can be forgotten from the page too";
}

// Follows one forget through a Cancel and then an OK. Library, both files, chips, table and status
// must agree afterwards, and the sample on disk must be untouched.
TEST_F (FolderChipsTest, ForgettingTheChipsFolderRemovesItsRowsFromBothFilesAndNoSample)
{
    const auto drums = folder.getChildFile ("Drums"), keep = folder.getChildFile ("Keep");
    ASSERT_TRUE (keep.createDirectory());
    index (drums, 12);
    index (keep, 300);
    const auto sample = drums.getChildFile ("s0.wav");
    ASSERT_TRUE (drums.createDirectory());
    // Gives the first indexed row a real file, whose bytes and modification time are noted now and
    // compared after the forget.
    ASSERT_TRUE (sample.replaceWithText ("RIFF sample bytes"));
    juce::MemoryBlock before;
    ASSERT_TRUE (sample.loadFileAsData (before));
    const auto modified = sample.getLastModificationTime();
    auto& p = make();
    answerBoxes();

    // Chosen folder and selected chip differ on purpose: Keep is chosen and Drums, indexed first,
    // is chip number 1. The 12 in the box's text shows that the chip wins.
    p.setChosenFolder (keep.getFullPathName());
    p.selectFolderNumber (1);
    p.pageForgetPill().onClick();
    ASSERT_EQ (boxes.size(), 1);
    EXPECT_TRUE (boxes[0].startsWith ("This deletes 12 rows under Drums.")) << "the chip's folder, not the chosen one";

    answer (false);
    EXPECT_EQ (library.size(), 312u);
    EXPECT_EQ (p.selectedFolderNow(), drums.getFullPathName()) << "Cancel keeps the selection";

    // The first box was used up by Cancel, so the pill is pressed again to get a new answer. OK
    // then takes 312 rows down to 300.
    p.pageForgetPill().onClick();
    answer (true);
    EXPECT_EQ (p.statusText(), "12 forgotten, 300 left");
    EXPECT_EQ (p.statusColourNow(), theme::mint);
    EXPECT_FALSE (p.statusOnAiTabOnly());
    EXPECT_EQ (library.size(), 300u);
    // The slash limits the search to paths below the folder. The folder list holds the folder's
    // own path, so it is searched without one.
    EXPECT_FALSE (fileText ("tags.csv").contains (drums.getFullPathName() + "/"));
    // Text from a file that can't be read is empty and contains nothing, so finding Keep's rows
    // also shows that tags.csv was really loaded for the check above.
    EXPECT_TRUE (fileText ("tags.csv").contains (keep.getFullPathName() + "/"));
    EXPECT_FALSE (fileText ("library-folders.txt").contains (drums.getFullPathName()));
    EXPECT_EQ (chipTexts(), "ALL 300 | KEEP 300");
    EXPECT_TRUE (p.allChipNow().isActive());
    EXPECT_EQ (p.shownRowsNow().size(), 300u);
    juce::MemoryBlock after;
    ASSERT_TRUE (sample.loadFileAsData (after));
    EXPECT_EQ (after, before) << "the sample's bytes";
    EXPECT_EQ (sample.getLastModificationTime(), modified);
    EXPECT_EQ (p.chosenFolder(), keep.getFullPathName());
}

TEST_F (FolderChipsTest, AForgetThatCouldNotBeWrittenSaysSo)
{
    // Each round makes one of the two files impossible to write and expects the status to name
    // that file in red.
    struct Case
    {
        const char* blocked; // a folder where the file should go
        const char* says;
    };
    for (const auto c : { Case { "tags.csv", "could not write tags.csv" },
                          Case { "library-folders.txt", "could not write library-folders.txt" } })
    {
        const auto drums = folder.getChildFile ("Drums");
        index (drums, 2);
        auto& p = make();
        const auto blocked = folder.getChildFile (c.blocked);
        // The blocking folder is put in place only after index() and make(), because index() has
        // to write the same files first. The write that fails is then the one made by the forget.
        ASSERT_TRUE (blocked.deleteFile() && blocked.createDirectory());
        answerBoxes();
        p.setChosenFolder (drums.getFullPathName());
        p.forgetFolderPill().onClick();
        ASSERT_TRUE (answer);
        answer (true);
        EXPECT_EQ (p.statusText(), c.says);
        EXPECT_EQ (p.statusColourNow(), theme::red);
        // Undoes the round so that the next one starts alike: panel gone, blocker removed, rows
        // and folder list emptied. Without clearing answer, the next ASSERT_TRUE (answer) would
        // pass on the old callback even if no box had opened.
        panel.reset();
        ASSERT_TRUE (blocked.deleteRecursively());
        library.clear();
        library.folders.clear();
        answer = nullptr;
    }
}

// Imports three tables in turn: the library's own file, one with a header only, and one with rival
// values and unknown paths. Rows are matched by path, so only the last one adds any.
TEST_F (FolderChipsTest, ImportingMergesWithoutTouchingUserTagsAndShowsAwayFolders)
{
    const auto drums = folder.getChildFile ("Drums");
    ASSERT_TRUE (drums.createDirectory());
    // The same file carries two possible tempos: 128 measured from the audio and, later in the
    // test, 90 read from its name.
    auto measured = rowAt (drums.getChildFile ("measured 90.wav"));
    measured.bpm = { 128, 0.95f, kobu::library::TagSource::audio };
    auto mine = rowAt (drums.getChildFile ("mine.wav"));
    mine.genre = { std::string ("house"), 1.0f, kobu::library::TagSource::user };
    library.put ({ measured, mine });
    ASSERT_TRUE (library.saveTags());
    ASSERT_TRUE (library.addFolder (drums.getFullPathName().toStdString()));
    auto& p = make();
    std::function<void (juce::File)> chosen;
    // Only the file chooser is hooked. The test passes the file to chosen, which runs the import
    // as if it had been picked.
    p.setDialogsForTests ([&] (const juce::String&, const juce::File&, bool, std::function<void (juce::File)> a) { chosen = std::move (a); }, {});

    p.importPill().onClick();
    ASSERT_TRUE (chosen);
    chosen (folder.getChildFile ("tags.csv"));
    EXPECT_EQ (p.statusText(), "0 new, 2 in total");
    EXPECT_EQ (p.statusColourNow(), theme::mint);
    EXPECT_EQ (*library.find (mine.path)->genre.value, "house");
    EXPECT_TRUE (library.find (mine.path)->genre.isUser());

    const auto noRows = folder.getChildFile ("empty.csv");
    ASSERT_TRUE (noRows.replaceWithText ("name,path\n"));
    p.importTagsCsv (noRows);
    EXPECT_EQ (p.statusText(), "0 new, 2 in total");

    // Another build's table: a tempo read from the file name, a user tempo,
    // and rows of a pack that is not on this computer.
    kobu::ui::TagLibrary other;
    // Both rows are copies with the paths kept, so they meet existing rows: the name's 90 must
    // lose to the audio's 128, while the user's 100 must be taken over.
    auto byName = measured;
    byName.bpm = { 90, 0.6f, kobu::library::TagSource::filename };
    auto byUser = mine;
    byUser.bpm = { 100, 1.0f, kobu::library::TagSource::user };
    // These two paths are new, which makes 2 new and 2 + 2 = 4 in total.
    other.put ({ byName, byUser, rowAt (juce::File ("/nowhere-kobu/Packs/Away Pack/a.wav")),
                 rowAt (juce::File ("/nowhere-kobu/Packs/Away Pack/b.wav")) });
    const auto csv = folder.getChildFile ("other.csv");
    ASSERT_TRUE (csv.replaceWithText (juce::String::fromUTF8 (other.toCsv().c_str())));
    p.importTagsCsv (csv);
    EXPECT_EQ (p.statusText(), "2 new, 4 in total");
    EXPECT_EQ (library.find (measured.path)->bpm.value, 128) << "a name's tempo does not beat the audio's";
    EXPECT_EQ (library.find (mine.path)->bpm.value, 100) << "the other build's user tempo does";
    EXPECT_TRUE (p.allChipNow().isActive());
    bool awayChip = false;
    // The test never lists the pack with addFolder, so its chip has to come from the import. It is
    // looked for by tooltip, which holds the path in its own case, while chip texts are in
    // capitals.
    for (const auto& c : p.folderChipsNow())
        awayChip = awayChip || (c->getText().endsWith (utf8 (" \xc2\xb7 AWAY")) && c->getTooltip().contains ("Away Pack"));
    EXPECT_TRUE (awayChip) << chipTexts();
}

// Compares the page with a stored picture. Vinyl Drums exists and is selected; Gone Pack is never
// created, so the picture holds an AWAY chip too.
TEST_F (FolderChipsTest, TheSamplesPageLooksAsItShould)
{
    const auto drums = folder.getChildFile ("Vinyl Drums");
    ASSERT_TRUE (drums.createDirectory());
    index (drums, 3);
    index (folder.getChildFile ("Gone Pack"), 2);
    auto& p = make();
    p.selectFolderNumber (1);
    const auto shot = kobu::test::snapshot (p.samplesPage());
    // Leaving out the top 100 pixels of the table makes its empty area dominate, so the most
    // common colour there is the background and not that of text or rows.
    EXPECT_EQ (kobu::test::mostCommonColour (shot, p.tableNow().getBounds().withTrimmedTop (100)).getARGB(),
               theme::well.getARGB())
        << "the table's background below its rows";
    EXPECT_TRUE (kobu::test::matchesGolden (
        shot, kobu::test::goldenFolder ("app/src/aipanel/golden").getChildFile ("samples-page.png")));
}

// Walks through the order of choice for the start folder: the chosen one, else the last listed
// one, else the home folder.
TEST_F (FolderChipsTest, ChooseFolderOpensInTheLastFolderElseTheHomeFolder)
{
    juce::Array<juce::File> starts;
    std::function<void (juce::File)> chosen;
    // Hooks belong to a panel, so each new panel has to be given them again. starts keeps growing
    // across panels, which is why the expected sizes run 1, 2, 3.
    const auto askVia = [&] (kobu::ui::AiPanel& p) {
        p.setDialogsForTests ([&] (const juce::String&, const juce::File& start, bool folders, std::function<void (juce::File)> a) {
            EXPECT_TRUE (folders);
            starts.add (start);
            chosen = std::move (a);
        }, {});
    };
    auto& fresh = make();
    askVia (fresh);
    fresh.chooseFolderPill().onClick();
    ASSERT_EQ (starts.size(), 1);
    EXPECT_EQ (starts[0], juce::File::getSpecialLocation (juce::File::userHomeDirectory)) << "never the working folder";
    panel.reset();

    // A listed folder and nothing chosen yet: the last folder the library reads.
    const auto drums = folder.getChildFile ("Loops/Drums"), vinyl = folder.getChildFile ("Loops/Vinyl");
    ASSERT_TRUE (drums.createDirectory() && vinyl.createDirectory());
    // Only Drums is listed. Vinyl exists on disk but is unknown to the library, so it can become a
    // start folder only by being chosen.
    index (drums, 2);
    auto& listed = make();
    askVia (listed);
    listed.chooseFolderPill().onClick();
    ASSERT_EQ (starts.size(), 2);
    EXPECT_EQ (starts[1], drums);

    // Once one is chosen, the next chooser opens there.
    chosen (vinyl);
    listed.chooseFolderPill().onClick();
    ASSERT_EQ (starts.size(), 3);
    EXPECT_EQ (starts[2], vinyl);
}
