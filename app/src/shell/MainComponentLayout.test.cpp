/*
 * Checks where the main component puts its bars, rows, panels and edit window, and what the whole
 * window looks like. The size tests set a window size and compare bounds with numbers worked out
 * from the layout's rules: a 52 px bar on top, an 81 px line at the bottom and 767 px between them
 * at the opening height of 900. The picture tests build the window afresh in each theme and
 * compare snapshots with stored images, next to checks on single colours, sizes or texts that tell
 * more exactly what went wrong.
 */
#include "browser/SamplesPanel.h"
#include "browser/SamplesTab.h"
#include "browser/TracksPanel.h"
#include "look/DrawerTab.h"
#include "render/SharePanel.h"
#include "settings/GuideController.h"
#include "settings/GuideOverlay.h"
#include "shell/MainComponentTesting.h"
#include "shell/RecoveryBar.h"

#include "common/SharedRoutines.h"
#include "kobu/InputRouting.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

class LayoutTest : public kobu::test::MainComponentFixture
{
protected:
    /** A grid of the size, every cell empty. */
    void useGrid (int rows, int cols)
    {
        auto& grid = main->getSceneGrid();
        // The four lists have to agree: one launch order for each row, and rows * cols cells.
        // Nothing here asks for a new layout, so a resize or a toggle must follow before bounds
        // are read.
        grid.rows.assign ((size_t) rows, {});
        grid.cols.assign ((size_t) cols, {});
        grid.cells.assign ((size_t) (rows * cols), {});
        grid.launchOrders.assign ((size_t) rows, {});
    }
    void showScenes()
    {
        // toggleScenesPanel would close a panel that is already open, so it is called only for a
        // hidden one.
        if (! main->getScenesPanel()->isVisible())
            main->toggleScenesPanel();
    }
    /** Every child of the main component, with a size of zero or more. */
    void expectNoNegativeSize (const juce::String& where)
    {
        for (auto* child : main->getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0)
                << where << ": " << child->getName() << " " << child->getBounds().toString();
    }
    /** A main component built afresh in theme m (0 dark, 1 light); the
        theme's name as the window goldens spell it. */
    juce::String reopenIn (int m)
    {
        // The old component goes first, as both would use the one rig, and the theme changes while
        // none exists, so the new one is built wholly in it.
        main.reset();
        useMode (m);
        main = std::make_unique<MainComponent> (rig);
        return m == 0 ? "dark" : "light";
    }
    static juce::File golden() { return kobu::test::goldenFolder ("app/src/shell/golden"); }
    static int editTextWidth()
    {
        return (int) std::floor (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold), "EDIT"));
    }
};

// Leaves what a run that ended badly leaves behind, a running flag and an autosave, so that the
// next main component shows its recovery bar. It has to be called before that component is built.
void leaveCrash (const juce::File& folder)
{
    const auto recovery = folder.getChildFile ("Recovery");
    recovery.createDirectory();
    recovery.getChildFile ("running.flag").create();
    recovery.getChildFile ("autosave.kobu").replaceWithText ("{\"snapshot\":1}");
}
TEST_F (LayoutTest, WithTheTracksViewOpenLongNamesAreCutAtTheirEnd)
{
    for (int m : { 0, 1 })
    {
        const auto theme = reopenIn (m);
        ASSERT_TRUE (main->sounds().loadSynthPreset (0, "ACID 303"));
        main->stripRow (1).controlRow().chooseMode (kobu::ModeKit);
        main->openTracksView();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // the strips take their new names
        const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
        for (const auto& [row, name] : { std::pair<int, const char*> { 0, "ACID 303" }, { 1, "NEW KIT" } })
        {
            auto& button = main->stripRow (row).instrumentPill();
            EXPECT_EQ (button.name, name);
            const auto shown = button.fittedName();
            // With its last character taken off, a cut name must be the start of the full one:
            // "ACID 3" with the ellipsis passes, while another text ending in an ellipsis fails.
            EXPECT_TRUE (shown == name || (shown.endsWith (ellipsis) && juce::String (name).startsWith (shown.dropLastCharacters (1))))
                << "whole, or cut at its end: " << shown;
            if (shown != name)
            {
                EXPECT_EQ (button.getTooltip().contains (name), true) << "its whole name as the tooltip";
            }
        }
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (*main),
                                                golden().getChildFile ("window-" + theme + "-tracks-names.png")));
    }
}

} // namespace

// At 1420 by 900 the bottom line starts at 900 - 81 = 819, which leaves 819 - 52 = 767 px for the
// rows. The drawer tab takes the width of its text plus 21, and the bar beside it the rest of that
// line.
TEST_F (LayoutTest, BarsBottomRowAndStripRowsAtTheOpeningSize)
{
    EXPECT_EQ (main->getMasterBar().getBounds(), Rect (0, 0, 1420, 52));
    const int tab = editTextWidth() + 21;
    EXPECT_EQ (main->getDrawerTab().getBounds(), Rect (0, 819, tab, 81));
    EXPECT_EQ (main->getMasterFxBar().getBounds(), Rect (tab, 819, 1420 - tab, 81));
    EXPECT_FALSE (main->getDrawerTab().isOpen());

    // The samples tab at the left, then two columns of four rows over 767 px.
    EXPECT_EQ (main->getSamplesTab().getBounds(), Rect (0, 52, 16, 767));
    // aw = 1404, left = 703 and step = 191. The left column spans 16 to 719 and the right one 718
    // to 1420, so they share one pixel column, as neighbouring rows share one pixel line. The
    // first three lines are 192 high and the last gets what is left, 767 - 573 = 194, ending at
    // 819.
    const int aw = 1420 - 16, left = aw / 2 + 1, step = 767 / 4;
    for (int p = 0; p < 8; ++p)
    {
        const int line = p / 2;
        const int x = p % 2 == 0 ? 16 : 16 + left - 1;
        const int w = p % 2 == 0 ? left : aw - left + 1;
        const int h = line < 3 ? step + 1 : 767 - 3 * step;
        EXPECT_EQ (main->stripRow (p).getBounds(), Rect (x, 52 + line * step, w, h)) << p;
        EXPECT_TRUE (main->stripRow (p).isEditWindowClosed()) << p;
    }
}

TEST_F (LayoutTest, TheEditWindowTakesAThirdAtTheBottomAndTheRowsShareTheRest)
{
    main->editDock().toggleEditWindowForSelected();
    ASSERT_EQ (main->editDock().editWindowChannel(), 0);
    // 900 - 52 - 81 = 767 for the edit window and the rows: 255 and 511 (R = 127).
    EXPECT_EQ (main->editDock().getEditWindow().getBounds(), Rect (16, 819 - 255, 1404, 255));
    EXPECT_EQ (main->stripRow (0).getBounds().getY(), 52);
    // The first three lines are one pixel higher than their step of 127 and overlap the next; the
    // last takes the remainder, 511 - 3 * 127 = 130, and ends at 563.
    EXPECT_EQ (main->stripRow (0).getHeight(), 128);
    EXPECT_EQ (main->stripRow (6).getY(), 52 + 3 * 127);
    EXPECT_EQ (main->stripRow (6).getHeight(), 130);
    EXPECT_EQ (main->stripRow (7).getBottom(), 819 - 255 - 1) << "a one-pixel gap above the edit window";
    EXPECT_TRUE (main->getDrawerTab().isOpen());
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_FALSE (main->stripRow (p).isEditWindowClosed()) << p;
        EXPECT_FALSE (main->stripRow (p).showsTopRow()) << p;
    }

    // A short window still gives the edit window its 210 px, as far as there is room.
    main->setSize (1420, 500);
    // 500 - 52 - 81 = 367, a third of which is 122, so the minimum of 210 wins. At a height of 300
    // only 167 px are left between the bars and the edit window gets all of them.
    EXPECT_EQ (main->editDock().getEditWindow().getHeight(), 210);
    main->setSize (1420, 300);
    EXPECT_EQ (main->editDock().getEditWindow().getHeight(), 300 - 52 - 81);
    expectNoNegativeSize ("300 high");

    main->editDock().toggleEditWindowForSelected();
    EXPECT_FALSE (main->getDrawerTab().isOpen());
    EXPECT_TRUE (main->stripRow (3).showsTopRow());
}

TEST_F (LayoutTest, AWindowSixtyPixelsHighGivesTheBarsWhatThereIs)
{
    // The crash files and the unset variable must be in place before the new component is built,
    // since the recovery bar is expected right after that.
    main.reset();
    leaveCrash (folder);
    unsetenv ("KOBU_RESTORE");
    main = std::make_unique<MainComponent> (rig);
    ASSERT_NE (main->getRecoveryBar(), nullptr);
    main->editDock().toggleEditWindowForSelected();
    // The height is handed out from the top: 52 for the master bar, the remaining 8 for the
    // recovery bar, and 0 for the bottom line instead of a negative size.
    main->setSize (1420, 60);
    EXPECT_EQ (main->getMasterBar().getHeight(), 52);
    EXPECT_EQ (main->getRecoveryBar()->getBounds(), Rect (0, 52, 1420, 8));
    EXPECT_EQ (main->getMasterFxBar().getHeight(), 0);
    EXPECT_EQ (main->getDrawerTab().getHeight(), 0);
    expectNoNegativeSize ("60 high");

    // And a recovery bar with room: 34 px, a pixel's gap, then the rows.
    main->setSize (1420, 900);
    EXPECT_EQ (main->getRecoveryBar()->getBounds(), Rect (0, 52, 1420, 34));
    EXPECT_EQ (main->stripRow (0).getY(), 52 + 34 + 1);

    // From an empty window up to an ordinary one; only the sign of each child's size is checked
    // here, not its place.
    for (auto size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (30, 100),
                       juce::Point<int> (200, 140), juce::Point<int> (1100, 640) })
    {
        main->setSize (size.x, size.y);
        expectNoNegativeSize (size.toString());
    }
}

TEST_F (LayoutTest, TheSidePanelsTakeTheirWidthsFromTheWindow)
{
    main->getSamplesTab().onClick();
    ASSERT_TRUE (main->getSamplesPanel().isVisible());
    struct Case
    {
        int width, samples;
    };
    // The width steps from 340 to 420 at a window width of 1240, with 1239 and 1240 testing both
    // sides of the edge. The rows start where the panel ends.
    for (const auto& c : { Case { 1100, 340 }, Case { 1239, 340 }, Case { 1240, 420 }, Case { 1600, 420 } })
    {
        main->setSize (c.width, 900);
        EXPECT_EQ (main->getSamplesPanel().getBounds(), Rect (16, 52, c.samples, 767)) << c.width;
        EXPECT_EQ (main->stripRow (0).getX(), 16 + c.samples) << c.width;
    }
    main->getSamplesTab().onClick();
    EXPECT_FALSE (main->getSamplesPanel().isVisible());

    main->getTracksPanel().setVisible (true);
    struct TracksCase
    {
        int width, tracks;
    };
    // The tracks panel gets the window's width less 820, held between 340 and 600: 1161 gives 341,
    // 1300 gives 480, and 1800 would give 980 but stops at 600.
    for (const auto& c : { TracksCase { 1100, 340 }, TracksCase { 1160, 340 }, TracksCase { 1161, 341 },
                           TracksCase { 1300, 480 }, TracksCase { 1420, 600 }, TracksCase { 1800, 600 } })
    {
        // JUCE calls for no new layout when the size stays the same, so each width in the list has
        // to differ from the one before it.
        main->setSize (c.width, 900);
        EXPECT_EQ (main->getTracksPanel().getBounds(), Rect (16, 52, c.tracks, 767)) << c.width;
    }
    // Narrower than the panel wants: it gets what is left, never more.
    main->setSize (200, 900);
    EXPECT_EQ (main->getTracksPanel().getWidth(), 200 - 16);
    expectNoNegativeSize ("200 wide");
}

TEST_F (LayoutTest, TheMixerCoversTheStripsAndTheEditWindow)
{
    main->editDock().toggleEditWindowForSelected();
    main->openMixer();
    EXPECT_EQ (main->getMixer().getBounds(), Rect (16, 52, 1404, 767));
}

TEST_F (LayoutTest, TheScenesPanelHangsAtTheRightAndStopsAboveTheEditWindow)
{
    useGrid (3, 8);
    showScenes();
    main->setSize (1600, 1000);
    // The panel hangs at the right edge, one pixel below the 52 px bar. Its height is 55 for each
    // row of the grid plus 108, here 3 * 55 + 108 = 273.
    EXPECT_EQ (main->getScenesPanel()->getBounds(), Rect (1600 - 1061, 53, 1061, 273));
    for (int row = 0; row < 8; ++row)
        EXPECT_GT (main->getIndexOfChildComponent (main->getScenesPanel()),
                   main->getIndexOfChildComponent (&main->stripRow (row)))
            << "the panel hangs over strip row " << row;
    // 53 + 273 would reach past 200, so the height is cut to 147, and the width of 1061 to the
    // window's 900.
    main->setSize (900, 200);
    EXPECT_EQ (main->getScenesPanel()->getBounds(), Rect (0, 53, 900, 147)) << "cut to the window";

    useGrid (9, 1);
    // The resize comes after the new grid so that the layout measures it. Nine rows ask for 603
    // px, which fits above the bottom line: 53 + 603 = 656.
    main->setSize (1420, 900);
    EXPECT_EQ (main->getScenesPanel()->getBounds(), Rect (1420 - 324, 53, 324, 55 * 9 + 108)) << "at least 324 wide";
    main->editDock().toggleEditWindowForSelected();
    const int editTop = main->editDock().getEditWindow().getY();
    // The edit window's top is at 564, so the panel ends at 563 and is 510 px high instead of 603.
    EXPECT_EQ (main->getScenesPanel()->getBottom(), editTop - 1);

    useGrid (0, 0);
    main->editDock().toggleEditWindowForSelected();
    // An empty grid is given the height of five rows, 5 * 55 + 108 = 383, and a width of its own.
    EXPECT_EQ (main->getScenesPanel()->getBounds(), Rect (1420 - 710, 53, 710, 55 * 5 + 108)) << "no grid";

    main->getSharePanel().setVisible (true);
    main->setSize (300, 200);
    EXPECT_EQ (main->getSharePanel().getBounds(), Rect (0, 53, 300, 147));
    main->setSize (1420, 900);
    EXPECT_EQ (main->getSharePanel().getBounds(), Rect (1420 - kobu::ui::SharePanel::kWidth, 53, kobu::ui::SharePanel::kWidth, kobu::ui::SharePanel::kHeight));
}

// Clicks go through onClick, as the tab itself would call it. A click with the mixer open ends
// differently by what lies beneath: an open edit window stays, a closed one is opened.
TEST_F (LayoutTest, TheDrawerTabOpensAndClosesTheEditWindowAndShutsTheMixerFirst)
{
    auto& tab = main->getDrawerTab();
    tab.onClick();
    EXPECT_EQ (main->editDock().editWindowChannel(), 0);
    main->openMixer();
    tab.onClick();
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_EQ (main->editDock().editWindowChannel(), 0) << "the first click only shuts the mixer";
    tab.onClick();
    EXPECT_EQ (main->editDock().editWindowChannel(), -1);
    main->openMixer();
    tab.onClick();
    EXPECT_FALSE (main->mixerOpen());
    EXPECT_EQ (main->editDock().editWindowChannel(), 0) << "with the edit window closed it opens too";
}

TEST_F (LayoutTest, TheRowsShowTheBadgesOfThePlayersOfTheShownBank)
{
    auto& routing = rig.inputRouting;
    // Channel 10 is row 2 of the second screen (8 + 2). On the first screen row 2 is channel 2,
    // which is given no input here, so a badge there would mean that rows and players were mixed
    // up.
    routing.channels[10].source = 3;
    routing.channels[10].inUse = true;
    rig.midiRouting.packed[10] = kobu::MidiRouting::pack (0, 16);
    main->refreshInputBadges();
    EXPECT_EQ (main->stripRow (2).audioBadge(), "") << "player 3 has no input";
    main->setScreen (1);
    main->refreshInputBadges();
    EXPECT_EQ (main->stripRow (2).audioBadge(), "A2+3");
    EXPECT_EQ (main->stripRow (2).midiBadge(), "M16");
}

// One strip has one name in every view: its row, its row beside the samples
// browser and beside the tracks view, and its mixer channel. At the opening
// size the kinds are whole in each and the default names whole in the rows;
// beside a panel a name too long for the floor ends in "..." and shows
// whole under the pointer.
TEST_F (LayoutTest, EveryViewNamesAStripAlikeAndWholeAtTheOpeningSize)
{
    for (int m : { 0, 1 })
    {
        const auto theme = reopenIn (m);
        ASSERT_EQ (main->getBounds().getWidth(), 1420);
        const kobu::PlayMode kinds[] = { kobu::ModeLoop, kobu::ModeOneShot, kobu::ModeSlice, kobu::ModeLoop,
                                         kobu::ModeSlice, kobu::ModeOneShot, kobu::ModeLoop, kobu::ModeSlice };
        for (int p = 0; p < 8; ++p)
            main->stripRow (p).controlRow().chooseMode (kinds[p]);
        EXPECT_EQ (main->stripRow (5).instrumentLabel(), juce::String::fromUTF8 ("KEYS/PIANO \xe2\x80\x93 MONO"))
            << "a default name";
        // The mixer names the channels of the strips that hold something.
        main->players().loadStrip (3, wav ("drums.wav").getFullPathName(), true);
        main->players().loadStrip (7, wav ("pad.wav").getFullPathName(), true);
        settle();
        const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
        // beside is false for the window without a side panel, where a cut name is a failure. Next
        // to a panel a cut name passes if it is a true start of the full one and the tooltip has
        // all of it.
        const auto checkRows = [&] (const char* view, bool beside) {
            for (int p = 0; p < 8; ++p)
            {
                SCOPED_TRACE (juce::String (view) + ", strip " + juce::String (p + 1));
                auto& row = main->stripRow (p);
                auto& button = row.instrumentPill();
                EXPECT_EQ (button.name, row.instrumentLabel());
                EXPECT_TRUE (button.shortName.isEmpty()) << "no other name stands in for it";
                EXPECT_FALSE (button.compact) << "at the floor";
                const auto shown = button.fittedName();
                if (! beside || shown == button.name)
                {
                    EXPECT_EQ (shown, button.name) << "whole";
                }
                else
                {
                    EXPECT_TRUE (shown.endsWith (ellipsis) && button.name.startsWith (shown.dropLastCharacters (1)))
                        << "cut at its end: " << shown;
                    EXPECT_EQ (button.getTooltip(), button.name) << "whole under the pointer";
                }
                auto& controls = row.controlRow();
                // A row shows its kind either in one select or in five pills, and whichever is in
                // use has to fit its text; a pill needs the text's width rounded up plus 10 px.
                if (controls.modeSelect->isVisible())
                {
                    EXPECT_GE (controls.modeSelect->getWidth(), controls.modeSelect->fitWidth()) << "the kind whole";
                }
                else
                    for (auto* pill : { controls.loopPill.get(), controls.oneShotPill.get(), controls.slicePill.get(),
                                        controls.synthPill.get(), controls.kitPill.get() })
                        EXPECT_GE (pill->getWidth(),
                                   (int) std::ceil (theme::textWidth (theme::mono (theme::kFloorFontHeight, juce::Font::bold),
                                                                      pill->getText())) + 10)
                            << pill->getText();
                EXPECT_TRUE (row.getLocalBounds().contains (row.editPill().getBounds())) << "EDIT in the row";
            }
        };
        checkRows ("rows", false);
        main->openSamples();
        settle();
        checkRows ("beside the samples", true);
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (*main),
                                                golden().getChildFile ("window-" + theme + "-samples-names.png")));
        main->openTracksView();
        settle();
        checkRows ("beside the tracks view", true);
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (*main),
                                                golden().getChildFile ("window-" + theme + "-tracks-default-names.png")));
        main->openMixer();
        settle();
        for (const int p : { 3, 7 })
            EXPECT_EQ (main->mixer().mixerChannel (p).name, main->stripRow (p).instrumentLabel()) << p;
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (*main),
                                                golden().getChildFile ("window-" + theme + "-mixer-names.png")));
    }
}

TEST_F (LayoutTest, WithTheTracksViewOpenEveryRowKeepsItsEditAndGearInTheWindow)
{
    for (int m : { 0, 1 })
    {
        const auto theme = reopenIn (m);
        main->openTracksView();
        ASSERT_TRUE (main->getTracksPanel().isVisible());
        // Asserted first because the rest depends on it: 1420 - 16 - 600 leaves 804 px beside the
        // panel, the tight case this test is about.
        ASSERT_EQ (main->getTracksPanel().getWidth(), 600) << "the panel keeps its width at the opening size";
        for (int p = 0; p < 8; ++p)
        {
            auto& row = main->stripRow (p);
            for (juce::Component* c : { (juce::Component*) &row.editPill(), (juce::Component*) &row.gear() })
            {
                // Brought into the main component's coordinates, the same in which the row's
                // bounds are given, so both containment checks compare like with like.
                const auto shown = main->getLocalArea (c, c->getLocalBounds());
                EXPECT_TRUE (c->isVisible()) << p;
                // The tightest row narrows its gear, never below a whole icon.
                EXPECT_GE (shown.getWidth(), c == &row.gear() ? 26 : 30) << p;
                EXPECT_TRUE (row.getBounds().contains (shown)) << p << " " << shown.toString();
                EXPECT_TRUE (main->getLocalBounds().contains (shown)) << p << " " << shown.toString();
            }
        }
        EXPECT_TRUE (kobu::test::matchesGolden (kobu::test::snapshot (*main),
                                                golden().getChildFile ("window-" + theme + "-tracks.png")));
    }
}

// On Linux the text passes through byte for byte: a backslash is an ordinary character, so even a
// path that looks like a Windows one is not touched.
TEST (ForwardSlashes, ALinuxPathStaysAsItIs)
{
    // A backslash is part of a file name here.
    for (const char* path : { "/home/me/loops/a.wav", "/home/me/odd\\name.wav", "", "C:\\x\\y.wav" })
        EXPECT_EQ (kobu::toForwardSlashes (juce::String::fromUTF8 (path)), std::string (path));
    // Each accented letter is two bytes in UTF-8 and must come out as the same two.
    EXPECT_EQ (kobu::toForwardSlashes (juce::String::fromUTF8 ("/tmp/\xc3\xa9t\xc3\xa9.wav")),
               std::string ("/tmp/\xc3\xa9t\xc3\xa9.wav"))
        << "UTF-8 text";
}

// Both pictures come from one component, closed first and then open, so the pixel checks can
// compare the same spot in the two states.
TEST_F (LayoutTest, TheWholeWindowInBothThemesWithTheEditWindowClosedAndOpen)
{
    for (int m : { 0, 1 })
    {
        const auto theme = reopenIn (m);
        const auto closed = kobu::test::snapshot (*main);
        EXPECT_TRUE (kobu::test::matchesGolden (closed, golden().getChildFile ("window-" + theme + "-closed.png")));

        main->editDock().toggleEditWindowForSelected();
        const auto open = kobu::test::snapshot (*main);
        EXPECT_TRUE (kobu::test::matchesGolden (open, golden().getChildFile ("window-" + theme + "-edit.png")));
        // The gap above the edit window belongs to no child: the backdrop shows.
        const int gap = main->editDock().getEditWindow().getY() - 1;
        EXPECT_EQ (open.getPixelAt (300, gap), theme::backdrop) << theme;
        EXPECT_EQ (open.getPixelAt (1200, gap), theme::backdrop) << theme;
        // The EDIT tab is lit while the edit window shows.
        const auto tab = main->getDrawerTab().getBounds();
        EXPECT_EQ (open.getPixelAt (tab.getX() + 1, tab.getBottom() - 2), theme::blue) << theme;
        EXPECT_NE (closed.getPixelAt (tab.getX() + 1, tab.getBottom() - 2), theme::blue) << theme;
    }
}

// What opens over the window as a newcomer meets it: the question CREATE asks
// without a key, a strip row's gear menu and the guide's first card, each as
// the program shows it, in both themes.
TEST_F (LayoutTest, TheNoKeyQuestionTheGearMenuAndTheGuidesFirstCardInBothThemes)
{
    // Index 0 is the front modal component, or null if there is none.
    const auto modal = [] { return juce::ModalComponentManager::getInstance()->getModalComponent (0); };
    // A dismissed menu or alert leaves through the message loop. Waiting until none is left keeps
    // modal() from returning the one before when the next is opened.
    const auto noneOpen = [] {
        return kobu::test::dispatchUntil (
            [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
    };
    for (int m : { 0, 1 })
    {
        const auto theme = reopenIn (m);
        // On the desktop for the length of one theme, so that menus and alerts open over a real
        // window; taken off again at the end, before reopenIn destroys the component.
        main->addToDesktop (0);
        main->setVisible (true);

        // CREATE asks only with something in the library to build from.
        kobu::library::SampleTags row;
        row.path = folder.getChildFile ("bass deep.wav").getFullPathName().toStdString();
        main->getLibrary().put (std::vector<kobu::library::SampleTags> { row });
        main->builder().buildTrack ("dark house");
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return dynamic_cast<juce::AlertWindow*> (modal()) != nullptr; }))
            << theme;
        auto* alert = modal();
        const auto question = kobu::test::snapshot (*alert);
        // The most common colour is the background, so a wrong theme is named here even where the
        // image comparison only says that something differs.
        EXPECT_EQ (kobu::test::mostCommonColour (question, question.getBounds()), theme::panel) << theme;
        // Its buttons too wear the theme: no dark framework button on the light panel.
        for (auto* child : alert->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // Read 3 px below the top edge, to meet the button's face and not its text.
                const auto face = question.getPixelAt (button->getBounds().getCentreX(), button->getY() + 3);
                EXPECT_TRUE (kobu::test::nearColour (face, theme::surfaceRaised, 12))
                    << theme << " " << button->getButtonText() << " " << face.toDisplayString (true);
            }
        EXPECT_TRUE (kobu::test::matchesGolden (question, golden().getChildFile ("alert-no-key-" + theme + ".png")));
        alert->exitModalState (0);
        ASSERT_TRUE (noneOpen());

        main->stripRow (0).showGearMenu();
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return modal() != nullptr; })) << theme;
        const auto menu = kobu::test::snapshot (*modal());
        EXPECT_EQ (kobu::test::mostCommonColour (menu, menu.getBounds()), theme::panel) << theme;
        EXPECT_TRUE (kobu::test::matchesGolden (menu, golden().getChildFile ("menu-gear-" + theme + ".png")));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (noneOpen());

        // A SYNTH player's menu: what applies to a synth, no sample's items.
        main->stripRow (2).controlRow().chooseMode (kobu::ModeSynth);
        main->stripRow (2).showGearMenu();
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return modal() != nullptr; })) << theme;
        const auto synthMenu = kobu::test::snapshot (*modal());
        // menu still holds the picture of row 0's menu from above, so the two heights come from
        // the same theme.
        EXPECT_LT (synthMenu.getHeight(), menu.getHeight()) << "fewer items than a LOOP's";
        EXPECT_TRUE (kobu::test::matchesGolden (synthMenu, golden().getChildFile ("menu-gear-synth-" + theme + ".png")));
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (noneOpen());

        // The card alone, cut from the overlay: the shaded window around it
        // belongs to the window goldens.
        main->guide().startGuide();
        auto& guide = main->getGuideOverlay();
        ASSERT_EQ (guide.currentStep(), 0);
        const auto card = kobu::test::snapshot (guide).getClippedImage (guide.cardBounds());
        EXPECT_EQ (kobu::test::mostCommonColour (card, card.getBounds()), theme::well) << theme;
        EXPECT_TRUE (kobu::test::matchesGolden (card, golden().getChildFile ("guide-first-card-" + theme + ".png")));
        guide.close();
        main->removeFromDesktop();
    }
}
