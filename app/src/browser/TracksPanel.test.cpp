// The tracks panel on its own: filtering and sorting, the folder tree, the
// selection keys, the rows' drag threshold, the folder menu, drops, the
// track pass's updates, and what the panel shows.

#include "browser/TracksPanel.h"
#include "browser/FolderRow.h"
#include "browser/SampleMatch.h"
#include "common/UiTestKit.h"
#include "look/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using kobu::ui::TrackSong;
using kobu::ui::TracksPanel;

// Goes through fromUTF8 because the plain char constructor of juce::String takes ASCII only, and
// the dot between the parts of the summary line is two bytes in UTF-8.
const juce::String kDot = juce::String::fromUTF8 (" \xC2\xB7 ");

// Builds a song without touching the disk. The defaults describe a song that has been read but has
// no tempo (bpm 0) and no key (pc -1); state 0 makes it one still being read, which the summary
// counts under READING.
TrackSong song (const juce::String& path, const juce::String& title, double bpm = 0.0, int pc = -1,
    bool minor = false, double seconds = 200.0, int state = 1)
{
    TrackSong s;
    s.path = path;
    s.slashPath = path.toStdString();
    // Cuts at the last slash and leaves the slash out, so "/m/a/1.wav" gives the folder "/m/a". A
    // path without a slash would come back whole.
    s.folder = path.upToLastOccurrenceOf ("/", false, false);
    s.title = title;
    s.seconds = seconds;
    s.bpm = bpm;
    s.pitchClass = pc;
    s.minor = minor;
    s.state = state;
    return s;
}

// Gives each test a fresh panel that has no parent and no callbacks set, so a test installs just
// the callbacks it needs and what it sees comes from its own content.
class TracksPanelTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = std::make_unique<TracksPanel>();
        // The size makes JUCE call resized(), which lays out the header, list and status areas
        // that the tests click on and measure.
        panel->setBounds (0, 0, 600, 400);
    }
    void TearDown() override
    {
        // The panel is a JUCE component and goes before the base class tears down, the reverse of
        // the order in SetUp.
        panel.reset();
        UiTest::TearDown();
    }

    /** The titles of the rows shown, in order. */
    juce::StringArray titles() const
    {
        // The panel's rows are indices into its songs, already filtered and sorted, so walking
        // them gives the titles in the order shown while songs itself keeps its own order.
        juce::StringArray out;
        for (int i : panel->rows)
            out.add (panel->songs[(size_t) i].title);
        return out;
    }

    // Puts the songs under the single song folder "/m". The sort column, the direction and the
    // selection are left as they were, and some tests build on that.
    void content (std::vector<TrackSong> songs)
    {
        panel->setContent ({ juce::File ("/m") }, std::move (songs));
    }

    std::unique_ptr<TracksPanel> panel;
};

TEST (NaturalCompareTest, NumbersByValueLettersFolded)
{
    // The order must be exactly -1, 0 or 1, since the test compares for equality and not just for
    // the sign.
    struct Case
    {
        const char* a;
        const char* b;
        int order;
    };
    // Runs of digits compare as numbers, so leading zeros do not count and "x007" equals "x7". The
    // pair "a_" and "aZ" pins the folding to lower case: '_' is 95, below 'z' at 122 but above 'Z'
    // at 90, so folding to upper case would turn the result round. A string that is the start of
    // another comes first.
    const Case cases[] = {
        { "Track 9", "track 10", -1 }, { "track 10", "Track 9", 1 }, { "a", "A", 0 },  { "", "a", -1 },
        { "a", "", 1 },                { "", "", 0 },                { "ab", "abc", -1 }, { "x007", "x7", 0 },
        { "x12", "x9", 1 },            { "x12", "x13", -1 },         { "B", "a", 1 },   { "a_", "aZ", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::naturalCompare (c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST (CamelotTest, TheWheelOfKeys)
{
    struct Case
    {
        int pc;
        bool minor;
        int index;
        const char* name;
    };
    // The index is twice the wheel number less one, plus one for major. A minor (pitch class 9) is
    // 8A, so 2 * 7 + 0 = 14; E major (4) is 12B, so 2 * 11 + 1 = 23. Pitch classes outside 0..11
    // give -1 and an empty name.
    const Case cases[] = {
        { 9, true, 14, "8A" }, { 0, false, 15, "8B" }, { 4, true, 16, "9A" }, { 0, true, 8, "5A" },
        { 4, false, 23, "12B" }, { 8, true, 0, "1A" }, { 12, false, -1, "" }, { -1, true, -1, "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (kobu::ui::camelotIndex (c.pc, c.minor), c.index) << c.pc;
        EXPECT_EQ (kobu::ui::camelotName (c.pc, c.minor), c.name) << c.pc;
    }
}

TEST_F (TracksPanelTest, WithoutFoldersTheListsHideAndTheHeaderDoesNotSort)
{
    panel->setContent ({}, {});
    EXPECT_FALSE (panel->trackListBox().isVisible());
    EXPECT_FALSE (panel->folderListBox().isVisible());
    EXPECT_FALSE (panel->rescanPill().isEnabled());
    // A component keeps its alpha in eight bits, so 0.38 is stored as 97 of 255 and reads back as
    // about 0.3804. The tolerance covers that rounding.
    EXPECT_NEAR (panel->rescanPill().getAlpha(), 0.38f, 0.005f);
    EXPECT_FALSE (panel->emptyStateArea().isEmpty());
    EXPECT_EQ (panel->summaryText(), "ALL FOLDERS" + kDot + "0 TRACKS");
    const auto header = panel->columnHeaderArea();
    panel->mouseDown (kobu::test::mouseAt (*panel, { header.getX() + 200, header.getCentreY() }));
    EXPECT_EQ (panel->sortColumn, 0);

    // One folder is enough to bring the lists and RESCAN back and to empty the area of the hint,
    // without a new panel.
    content ({ song ("/m/a.wav", "A") });
    EXPECT_TRUE (panel->trackListBox().isVisible());
    EXPECT_TRUE (panel->rescanPill().isEnabled());
    EXPECT_TRUE (panel->emptyStateArea().isEmpty());
}

TEST_F (TracksPanelTest, TheSummaryCountsTracksAndThoseStillBeingRead)
{
    content ({ song ("/m/a.wav", "A") });
    EXPECT_EQ (panel->summaryText(), "ALL FOLDERS" + kDot + "1 TRACK");
    // Songs b and d carry state 0 and give the "2 READING"; they are still part of the 5 tracks.
    // With no such song, as above, that part is left out, and a single song is a "TRACK".
    content ({ song ("/m/a.wav", "A"), song ("/m/b.wav", "B", 0, -1, false, 200, 0), song ("/m/c.wav", "C"),
        song ("/m/d.wav", "D", 0, -1, false, 200, 0), song ("/m/e.wav", "E") });
    EXPECT_EQ (panel->summaryText(), "ALL FOLDERS" + kDot + "5 TRACKS" + kDot + "2 READING");
}

TEST_F (TracksPanelTest, SortingPutsSongsWithoutAValueLastInBothDirections)
{
    content ({ song ("/m/1.wav", "none a"), song ("/m/2.wav", "fast", 120.0), song ("/m/3.wav", "slow", 98.0),
        song ("/m/4.wav", "none b") });
    // Column 2 is BPM. Moving to it from column 0 sorts ascending; the second call on the same
    // column flips the direction. A bpm of 0 means no tempo rather than a very slow song, so those
    // two rows stay at the end both times and keep their title order.
    panel->sortBy (2);
    EXPECT_EQ (titles(), juce::StringArray ({ "slow", "fast", "none a", "none b" }));
    panel->sortBy (2);
    EXPECT_FALSE (panel->sortAscending);
    EXPECT_EQ (titles(), juce::StringArray ({ "fast", "slow", "none a", "none b" }));

    // Tenths equal: the titles decide, ascending whatever the direction.
    content ({ song ("/m/1.wav", "b", 119.96), song ("/m/2.wav", "a", 120.04) });
    EXPECT_EQ (titles(), juce::StringArray ({ "a", "b" }));

    // Keys sort by their place on the Camelot wheel, not by pitch class: Cm is 5A (8), Am 8A (14),
    // C major 8B (15) and E major 12B (23). The song without a key has index -1 and would come
    // first if it were not held back to the end.
    content ({ song ("/m/1.wav", "E", 0, 4, false), song ("/m/2.wav", "none"), song ("/m/3.wav", "Cmaj", 0, 0, false),
        song ("/m/4.wav", "Am", 0, 9, true), song ("/m/5.wav", "Cm", 0, 0, true) });
    panel->sortBy (3);
    // Setting the field alone does not reorder anything; rebuildRows has to follow. Setting it
    // outright also keeps the expected order independent of the direction the earlier steps left
    // behind.
    panel->sortAscending = true;
    panel->rebuildRows();
    EXPECT_EQ (titles(), juce::StringArray ({ "Cm", "Am", "Cmaj", "E", "none" }));

    // Plain character order would put "track 10" first, since '1' is below '9'; the title column
    // uses the natural comparison, where 9 comes before 10.
    content ({ song ("/m/1.wav", "track 10"), song ("/m/2.wav", "Track 9") });
    panel->sortBy (0);
    panel->sortAscending = true;
    panel->rebuildRows();
    EXPECT_EQ (titles(), juce::StringArray ({ "Track 9", "track 10" }));
}

TEST_F (TracksPanelTest, TheColumnHeaderSortsByTheColumnClicked)
{
    content ({ song ("/m/1.wav", "x") });
    const auto header = panel->columnHeaderArea();
    const auto columns = TracksPanel::columnAreas (header);
    // Each column here differs from the one sorted before it, so each click starts ascending.
    // Starting with column 0 would flip the direction instead, because the panel already sorts by
    // it.
    for (int c : { 2, 4, 1 })
    {
        panel->mouseDown (kobu::test::mouseAt (*panel, columns[(size_t) c].getCentre()));
        EXPECT_EQ (panel->sortColumn, c);
        EXPECT_TRUE (panel->sortAscending);
    }
    panel->mouseDown (kobu::test::mouseAt (*panel, columns[1].getCentre()));
    EXPECT_FALSE (panel->sortAscending);
}

TEST_F (TracksPanelTest, ColumnsNarrowBelowThreeHundredPixels)
{
    const auto wide = TracksPanel::columnAreas ({ 0, 0, 400, 20 });
    EXPECT_EQ (wide[4].getWidth(), 52);
    EXPECT_EQ (wide[3].getWidth(), 48);
    EXPECT_EQ (wide[2].getWidth(), 54);
    EXPECT_EQ (wide[0].getX(), 8);
    // The three right-hand columns and the left margin of 8 leave 238 pixels; 0.58 of that is
    // 138.04, which rounds to 138 for TITLE. ARTIST takes what is left up to the BPM column.
    EXPECT_EQ (wide[0].getWidth(), (int) std::lround (0.58 * (400 - 8 - 52 - 48 - 54)));
    EXPECT_EQ (wide[1].getRight(), wide[2].getX());
    // Just under the limit TIME keeps its place in the array with a width of 0, so indices stay
    // valid, and KEY moves out to the right edge.
    const auto narrow = TracksPanel::columnAreas ({ 0, 0, 299, 20 });
    EXPECT_EQ (narrow[4].getWidth(), 0);
    EXPECT_EQ (narrow[3].getWidth(), 44);
    EXPECT_EQ (narrow[2].getWidth(), 48);
    EXPECT_EQ (narrow[3].getRight(), 299);
}

TEST_F (TracksPanelTest, ArrowKeysStepTheSelectionWithinTheList)
{
    // The arrow keys count as handled even with an empty list, while a key the panel has no use
    // for returns false and can go on to other components.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    content ({ song ("/m/1.wav", "a"), song ("/m/2.wav", "b"), song ("/m/3.wav", "c") });
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('x')));
    struct Step
    {
        int key;
        const char* selected;
    };
    // The first press finds no selection and takes the first row. After that the selection moves
    // one row at a time and stops at both ends instead of wrapping round.
    const Step steps[] = {
        { juce::KeyPress::upKey, "/m/1.wav" },   { juce::KeyPress::upKey, "/m/1.wav" },
        { juce::KeyPress::downKey, "/m/2.wav" }, { juce::KeyPress::downKey, "/m/3.wav" },
        { juce::KeyPress::downKey, "/m/3.wav" },
    };
    for (const auto& s : steps)
    {
        EXPECT_TRUE (panel->keyPressed (juce::KeyPress (s.key)));
        EXPECT_EQ (panel->selectedPath, s.selected);
    }
    // Clears the selection to show that down then lands on the first row, not the second.
    panel->selectedPath = {};
    panel->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (panel->selectedPath, "/m/1.wav") << "with no selection the first row";
}

TEST_F (TracksPanelTest, ChoosingADeepFolderOpensTheFoldersAboveAndAgainListsAll)
{
    // Makes three nodes: "/m", "/m/a" and "/m/a/b". A count includes the songs of the folders
    // below, so "/m" has 3; the song in "/other" belongs to no node but is still listed when no
    // folder is chosen.
    panel->setContent ({ juce::File ("/m") }, { song ("/m/a/b/1.wav", "deep"), song ("/m/a/2.wav", "mid"),
                                                  song ("/m/3.wav", "top"), song ("/other/4.wav", "outside") });
    ASSERT_EQ (panel->roots.size(), 1u);
    // This is a reference into nodes, so it may be read only until the tree is next rebuilt.
    const auto& root = panel->nodes[(size_t) panel->roots[0]];
    EXPECT_EQ (root.count, 3) << "a song outside every folder counts nowhere";
    EXPECT_TRUE (root.hasChildren);
    // The song folder starts open; the one below it does not.
    EXPECT_EQ (panel->folderRows.size(), 2u);

    // Opening "/m/a" makes the chosen folder visible, so the rows become "/m", "/m/a" and
    // "/m/a/b", and row 2 below is the chosen one.
    panel->chooseFolder ("/m/a/b");
    EXPECT_TRUE (panel->expanded.count ("/m/a") > 0);
    EXPECT_EQ (panel->folderRows.size(), 3u);
    EXPECT_EQ (titles(), juce::StringArray ({ "deep" }));
    // The summary writes the folder's name in capitals, while its row in the tree keeps the name
    // as it is.
    EXPECT_EQ (panel->summaryText(), "B" + kDot + "1 TRACK");

    // A click on the chosen folder's row lists every folder again.
    auto* row = dynamic_cast<kobu::ui::FolderRow*> (
        panel->folderListModel().refreshComponentForRow (2, false, nullptr));
    // Passing no existing component makes a new row that belongs to the caller. In use that is the
    // ListBox; here the test deletes it.
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->selected);
    EXPECT_EQ (row->name, "b");
    row->onClick();
    EXPECT_EQ (panel->chosenFolder, juce::File());
    EXPECT_EQ (titles().size(), 4) << "all folders filter nothing out";
    delete row;

    // A chosen folder that no longer belongs to any song folder is dropped.
    panel->chooseFolder ("/m/a");
    // "/m/a" does not lie in "/elsewhere". Without the reset the list would stay limited to a
    // folder that the tree no longer shows.
    panel->setContent ({ juce::File ("/elsewhere") }, {});
    EXPECT_EQ (panel->chosenFolder, juce::File());
}

TEST_F (TracksPanelTest, FoldersInOtherLettersAreTwoFolders)
{
    // The two paths differ only in the case of one letter. juce::File ignores case when it
    // compares on macOS and Windows, so the panel has to tell the folders apart by the exact text
    // of their paths, or the songs would be counted and listed under the wrong one.
    panel->setContent ({ juce::File ("/m/House"), juce::File ("/m/house") },
        { song ("/m/House/1.wav", "big"), song ("/m/house/2.wav", "small"), song ("/m/house/deep/3.wav", "deeper") });
    ASSERT_EQ (panel->roots.size(), 2u);
    EXPECT_EQ (panel->nodes[(size_t) panel->roots[0]].count, 1) << "each song counts under its own folder";
    EXPECT_EQ (panel->nodes[(size_t) panel->roots[1]].count, 2);

    panel->chooseFolder ("/m/house");
    auto listed = titles();
    // Sorted here so that the check is about which songs are listed and not about their order.
    listed.sort (false);
    EXPECT_EQ (listed.joinIntoString ("|"), "deeper|small");
    int chosenRows = 0;
    for (int r = 0; r < (int) panel->folderRows.size(); ++r)
    {
        // Each call makes a new row, and the unique_ptr frees it at the end of the pass.
        std::unique_ptr<juce::Component> c (panel->folderListModel().refreshComponentForRow (r, false, nullptr));
        if (auto* row = dynamic_cast<kobu::ui::FolderRow*> (c.get()); row != nullptr && row->selected)
            ++chosenRows;
    }
    EXPECT_EQ (chosenRows, 1) << "only the chosen folder's row is marked";
    panel->chooseFolder ("/m/House");
    EXPECT_EQ (titles().joinIntoString ("|"), "big");
}

TEST_F (TracksPanelTest, ATogglesOpensAndClosesAFolder)
{
    panel->setContent ({ juce::File ("/m") }, { song ("/m/a/1.wav", "x") });
    auto* row = dynamic_cast<kobu::ui::FolderRow*> (
        panel->folderListModel().refreshComponentForRow (0, false, nullptr));
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->expanded);
    // The handler flips the state the panel holds at the time of the call, so the same row can
    // close "/m" and open it again without a refresh in between.
    row->onToggle();
    EXPECT_EQ (panel->folderRows.size(), 1u);
    row->onToggle();
    EXPECT_EQ (panel->folderRows.size(), 2u);
    // Outside the list: an empty row without handlers.
    panel->folderListModel().refreshComponentForRow (9, false, row);
    // The existing row is reused and cleared. Left alone, its name and handlers would still act
    // for the folder it showed before.
    EXPECT_TRUE (row->name.isEmpty());
    EXPECT_FALSE (row->onClick);
    delete row;
}

TEST_F (TracksPanelTest, TheFolderMenuOffersWhatItsCallbacksAllow)
{
    panel->setContent ({ juce::File ("/m") }, { song ("/m/a/1.wav", "x") });
    auto* model = &panel->folderListModel();
    EXPECT_EQ (model->menuEntries (0), juce::StringArray ({ "Show in file manager" }));
    // Empty handlers will do, since the menu only asks whether a callback is set; an entry without
    // one would have nothing to call.
    panel->onRescan = [] (const juce::File&) {};
    panel->onForgetFolder = [] (const juce::File&) {};
    EXPECT_EQ (model->menuEntries (0),
        juce::StringArray ({ "Show in file manager", "Rescan this folder", "Forget this folder" }));
    EXPECT_EQ (model->menuEntries (1), juce::StringArray ({ "Show in file manager", "Rescan this folder" }))
        << "a subfolder cannot be forgotten";
    // The tree has two rows, "/m" and "/m/a", so row 2 is the first one past the end.
    EXPECT_TRUE (model->menuEntries (2).isEmpty());
}

TEST_F (TracksPanelTest, OnlyDroppedFoldersAreAdded)
{
    const auto a = folder.getChildFile ("a"), b = folder.getChildFile ("b"), f = folder.getChildFile ("f.wav");
    // The entries must exist on disk, because a path alone does not tell a folder from a file.
    a.createDirectory();
    b.createDirectory();
    f.create();
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ f.getFullPathName() }));
    // One folder among the dragged items is enough to accept the drag; the files beside it are
    // skipped at the drop.
    EXPECT_TRUE (panel->isInterestedInFileDrag ({ f.getFullPathName(), a.getFullPathName() }));
    // No callback is set yet. Calling an empty std::function throws, so the drop has to pass
    // without a call.
    panel->filesDropped ({ a.getFullPathName(), f.getFullPathName(), b.getFullPathName() }, 0, 0);
    std::vector<juce::File> dropped;
    panel->onFolderDropped = [&] (const juce::File& d) { dropped.push_back (d); };
    panel->filesDropped ({ a.getFullPathName(), f.getFullPathName(), b.getFullPathName() }, 0, 0);
    EXPECT_EQ (dropped, (std::vector<juce::File> { a, b }));
}

TEST_F (TracksPanelTest, TrackPassResultsFillInOrRemoveASong)
{
    panel->setContent ({ juce::File ("/m") },
        { song ("/m/a/1.wav", "one", 0, -1, false, 0, 0), song ("/m/a/2.wav", "two", 0, -1, false, 100, 0) });
    struct Case
    {
        bool hasBpm, failed;
        int state;
        double bpm;
    };
    // State 1 is a song read with a tempo, 2 one read without, 3 a failed one; failure wins even
    // when a tempo came with it. The tempo passed is 124 each time, yet the second case stores 0
    // because hasBpm is false.
    const Case cases[] = { { true, false, 1, 124.0 }, { false, false, 2, 0.0 }, { true, true, 3, 124.0 } };
    for (const auto& c : cases)
    {
        panel->updateSong ("/m/a/1.wav", true, 0.0, c.hasBpm, 124.0, 7, true, c.failed);
        const auto& s = panel->songs[0];
        EXPECT_EQ (s.state, c.state);
        EXPECT_DOUBLE_EQ (s.bpm, c.bpm);
        EXPECT_EQ (s.pitchClass, 7);
        EXPECT_TRUE (s.minor);
        EXPECT_DOUBLE_EQ (s.seconds, 0.0) << "a length of 0 is not taken";
    }
    // A result for a path the panel does not know, such as one that arrives after its folder was
    // taken off, neither adds nor removes a song.
    panel->updateSong ("/m/nothing.wav", false, 0, false, 0, -1, false, false);
    EXPECT_EQ (panel->songs.size(), 2u);

    // Gives -1 for a folder that is not in the tree, which keeps it apart from a folder with a
    // count of 0.
    const auto countOf = [&] (const juce::String& path) {
        for (const auto& n : panel->nodes)
            if (n.path == path)
                return n.count;
        return -1;
    };
    EXPECT_EQ (countOf ("/m/a"), 2);
    // With isSong false the song goes, and the counts fall in its own folder and in the one above
    // it.
    panel->updateSong ("/m/a/2.wav", false, 0, false, 0, -1, false, false);
    EXPECT_EQ (titles(), juce::StringArray ({ "one" }));
    EXPECT_EQ (countOf ("/m/a"), 1);
    EXPECT_EQ (countOf ("/m"), 1);
}

TEST_F (TracksPanelTest, KeepingFoldersDropsTheSongsOfFoldersThatAreGone)
{
    // The second song lies one level below "/n"; it stays, because belonging to a folder includes
    // the folders inside it.
    panel->setContent ({ juce::File ("/m"), juce::File ("/n") }, { song ("/m/1.wav", "m"), song ("/n/x/2.wav", "n") });
    panel->keepFolders ({ juce::File ("/n") });
    EXPECT_EQ (titles(), juce::StringArray ({ "n" }));
    EXPECT_EQ (panel->folders.size(), 1u);
}

TEST_F (TracksPanelTest, ARowStartsOneDragPerPressAfterFivePixels)
{
    // The row works without a panel or a song: the press and drag logic relies only on its
    // callbacks and its dragStarted flag.
    TracksPanel::Row row;
    row.setBounds (0, 0, 300, 21);
    int clicks = 0, drags = 0;
    row.onClick = [&] { ++clicks; };
    row.onDrag = [&] { ++drags; };
    const juce::Point<int> press { 10, 10 };
    row.mouseDown (kobu::test::mouseAt (row, press, press));
    EXPECT_EQ (clicks, 1);
    // The last argument of mouseAt is where the press began. From x = 10, a move to 14 is 4 pixels
    // and too short; 15 is exactly 5 and starts the drag.
    row.mouseDrag (kobu::test::mouseAt (row, { 14, 10 }, press));
    EXPECT_EQ (drags, 0);
    row.mouseDrag (kobu::test::mouseAt (row, { 15, 10 }, press));
    EXPECT_EQ (drags, 1);
    // Still the same press, so dragStarted holds back a second drag. The next mouseDown clears it.
    row.mouseDrag (kobu::test::mouseAt (row, { 40, 10 }, press));
    EXPECT_EQ (drags, 1);
    row.mouseDown (kobu::test::mouseAt (row, press, press));
    // A vertical move of 6 pixels counts as well; the distance matters, not the direction.
    row.mouseDrag (kobu::test::mouseAt (row, { 10, 16 }, press));
    EXPECT_EQ (drags, 2);
}

TEST_F (TracksPanelTest, AClickSelectsTheRowsSongAndRowsOutsideTheListAreEmpty)
{
    content ({ song ("/m/1.wav", "a"), song ("/m/2.wav", "b") });
    auto* row = dynamic_cast<TracksPanel::Row*> (panel->refreshComponentForRow (1, false, nullptr));
    ASSERT_NE (row, nullptr);
    // The row holds a bare pointer to its song, not a copy, so it has to be refreshed when the
    // songs change.
    ASSERT_NE (row->song, nullptr);
    EXPECT_EQ (row->song->title, "b");
    row->onClick();
    EXPECT_EQ (panel->selectedPath, "/m/2.wav");
    // The row was made before the click and still shows the old state; the refresh hands back the
    // same component with its selected mark brought up to date.
    EXPECT_EQ (panel->refreshComponentForRow (1, false, row), row) << "a row is reused";
    EXPECT_TRUE (row->selected);
    // Row 5 is past the end of a list of two. The song and the handler are cleared together, so a
    // click there cannot select the song shown before.
    panel->refreshComponentForRow (5, false, row);
    EXPECT_EQ (row->song, nullptr);
    EXPECT_FALSE (row->onClick);
    delete row;
}

TEST_F (TracksPanelTest, TheStatusStripShowsAndHides)
{
    content ({ song ("/m/1.wav", "a") });
    const int listHeight = panel->trackListBox().getHeight();
    panel->setStatus ("SCANNING 1 folders");
    // The strip takes its 30 pixels from the song list and gives them back when the text is empty.
    EXPECT_EQ (panel->statusArea().getHeight(), 30);
    EXPECT_EQ (panel->trackListBox().getHeight(), listHeight - 30);
    panel->setStatus ({});
    EXPECT_EQ (panel->trackListBox().getHeight(), listHeight);
}

TEST_F (TracksPanelTest, ADragNeedsAContainerAndARowShown)
{
    // dragRow looks among the parents for a DragAndDropContainer, so a plain component as the
    // parent would not do.
    struct Window : public juce::Component, public juce::DragAndDropContainer
    {
    };
    content ({ song ("/m/1.wav", "a"), song ("/m/2.wav", "b") });
    panel->dragRow (0); // no container among the parents: nothing
    Window window;
    window.setBounds (0, 0, 600, 400);
    window.addAndMakeVisible (*panel);
    // Below the list, one past its last row (it has rows 0 and 1) and far past it: an index is
    // checked before it is used.
    for (int row : { -1, 2, 7 })
    {
        panel->dragRow (row);
        EXPECT_FALSE (window.isDragAndDropActive()) << row;
    }
    // The fixture owns the panel and the window does not; the panel is detached before the window
    // goes out of scope.
    window.removeChildComponent (panel.get());
}

// What the panel shows: the empty state, a list with a selected row, a row
// still being read and the status strip.
TEST_F (TracksPanelTest, Screenshot)
{
    using kobu::test::countPixels;
    using kobu::test::nearColour;
    panel->setSize (560, 320);
    panel->setContent ({}, {});
    auto empty = kobu::test::snapshot (*panel);
    // The text block is 40 pixels high and centred in what the 28 pixel header leaves: 28 + 252 /
    // 2 - 20 would be its middle line start, but here 28 + (320 - 28 - 40) / 2 = 154 is its top,
    // with the hint 22 pixels lower.
    const int midY = 28 + (320 - 28 - 40) / 2;
    const auto textPixels = [] (const juce::Image& image, juce::Rectangle<int> area, juce::Colour c) {
        return kobu::test::countInk (image, area, c, 10);
    };
    EXPECT_GT (textPixels (empty, { 150, midY, 260, 20 }, theme::text), 20) << "No song folders yet.";
    EXPECT_GT (textPixels (empty, { 60, midY + 22, 440, 20 }, theme::textDim), 20) << "the hint below it";

    panel->setContent ({ juce::File ("/music") },
        { song ("/music/house/one.wav", "One More Time", 123.0, 9, true, 320.0),
            song ("/music/house/two.wav", "Two Steps", 0, -1, false, 250.0, 0),
            song ("/music/three.wav", "Three", 98.5, 4, false, 185.0) });
    // Writing to the fields directly tells the rows nothing, so refreshRows below is needed before
    // the snapshot.
    panel->songs[0].artist = "The Band";
    panel->selectedPath = "/music/house/one.wav";
    panel->setStatus ("SCANNING music" + kDot + "listing the songs");
    panel->refreshRows();
    auto shot = kobu::test::snapshot (*panel);
    if (const char* out = std::getenv ("KOBU_TRACKS_SHOT"))
    {
        juce::FileOutputStream stream { juce::File (out) };
        // A FileOutputStream opens an existing file at its end. Going back to 0 and truncating
        // replaces an earlier picture instead of appending to it.
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (shot, stream);
    }

    // The status strip is raised and carries bright text.
    const auto status = panel->statusArea();
    EXPECT_EQ (kobu::test::mostCommonColour (shot, status), theme::panel);
    EXPECT_GT (textPixels (shot, status, theme::textBright), 20);

    // The header's column names: TITLE sorted in blue, the others dim.
    const auto columns = TracksPanel::columnAreas (panel->columnHeaderArea());
    EXPECT_GT (textPixels (shot, columns[0], theme::blue), 10);
    EXPECT_GT (textPixels (shot, columns[2], theme::textDim), 5);

    // Rows sorted by title: One More Time (selected, tinted), Three, Two Steps.
    const auto list = panel->trackListBox().getBounds();
    // Rows are 24 pixels apart; the area is one pixel shorter and leaves out the last line of each
    // row.
    const auto rowArea = [&] (int r) { return juce::Rectangle<int> (list.getX(), list.getY() + 24 * r, list.getWidth(), 23); };
    // The selected row is the surface colour with 76/255, about 30 percent, of the blue mixed in;
    // the tolerance of 4 below allows for rounding in the blend.
    const auto tint = theme::surface.interpolatedWith (theme::blue, 0x4c / 255.0f);
    EXPECT_TRUE (nearColour (kobu::test::mostCommonColour (shot, rowArea (0)), tint, 4));
    EXPECT_EQ (kobu::test::mostCommonColour (shot, rowArea (1)), theme::surface);
    // A song still being read shows its BPM and KEY dim, its title bright;
    // a song read shows its tempo, key and length in the text colour.
    const auto brightest = [&] (juce::Rectangle<int> area) {
        // Starting from the surface colour means an area with nothing brighter in it measures as
        // plain background.
        juce::Colour best = theme::surface;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto p = shot.getPixelAt (x, y); p.getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = p;
        return best;
    };
    // Glyphs this small are never solid: compare the brightest pixels.
    const auto light = [&] (juce::Rectangle<int> area) { return brightest (area).getPerceivedBrightness(); };
    // By title the song still being read, Two Steps, is row 2, and Three, which has been read, is
    // row 1.
    const auto reading = TracksPanel::columnAreas (rowArea (2));
    const auto three = TracksPanel::columnAreas (rowArea (1));
    // Where glyphs are not solid none reaches its colour: there dim and plain
    // are as bright as this framework draws them in the rows' own small
    // font, in the marks of a song still being read and a read song's tempo
    // (the header's bold names reach nearer their colour than the rows' text).
    const float dim = kobu::test::kSolidGlyphs ? theme::textDim.getPerceivedBrightness()
                                               : std::max (light (reading[2]), light (reading[3]));
    const float plain = kobu::test::kSolidGlyphs ? theme::text.getPerceivedBrightness() : light (three[2]);
    const float ground = theme::surface.getPerceivedBrightness();
    EXPECT_TRUE (nearColour (brightest (reading[0]), theme::textBright, 12));
    for (int c : { 2, 3 })
    {
        // The two limits together say that the marks are dimmer than normal text but still clearly
        // drawn; an empty cell would pass the first check alone.
        EXPECT_LT (light (reading[(size_t) c]), plain - 0.03f) << c;
        EXPECT_GT (light (reading[(size_t) c]), ground + 0.1f) << c;
    }
    for (int c : { 2, 3, 4 })
        EXPECT_GT (light (three[(size_t) c]), dim + 0.03f) << c;

    // The folder column: the song folder with its count and the folder below.
    EXPECT_EQ (panel->folderRows.size(), 2u);
    const auto folders = panel->folderListBox().getBounds();
    // The first folder row is 22 pixels high. Leaving out the right 50 pixels measures the name
    // alone, and the right 44 measure the count alone, so the bright name cannot hide a count
    // drawn in the wrong colour.
    EXPECT_GT (light (folders.withHeight (22).withTrimmedRight (50)), dim + 0.03f) << "a folder's name";
    EXPECT_LT (light (folders.withHeight (22).withTrimmedLeft (folders.getWidth() - 44)), plain - 0.03f)
        << "its count, dim";
}
} // namespace
