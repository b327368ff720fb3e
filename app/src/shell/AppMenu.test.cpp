#include "AppMenu.h"

#include "KobuStudioApplication.h"
#include "ai/KeyStore.h"
#include "common/UiState.h"
#include "look/TextInkTesting.h"
#include "project/RecentProjects.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponentTesting.h"
#include "shell/QueuedEvents.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kobu::ui::AppMenu;
using kobu::ui::SettingsWindow;

class AppMenuTest : public kobu::test::UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        kobu::ai::setVaultForTests ([] (const juce::String&, const juce::String&) { return true; },
                                    [] (const juce::String&) { return juce::String(); });
        // No first-run guide: while it shows it has the keys.
        kobu::ui::uiState().guideSeen = true;
        openWindow();
    }

    /** The main window, as the program opens it in the current theme. */
    void openWindow()
    {
        window.reset();
        window = std::make_unique<KobuStudioApplication::MainWindow> ("Kobu Studio", rig, &asks);
        menu = window->appMenu();
        ASSERT_NE (menu, nullptr);
        menu->requestQuit = [this] { ++quits; };
        main = dynamic_cast<MainComponent*> (window->getContentComponent());
        ASSERT_NE (main, nullptr);
        asks.save = [this] (const juce::File&, std::function<void (juce::File)>) { ++saveChoosers; };
        asks.open = [this] (const juce::File&, std::function<void (juce::File)>) { ++openChoosers; };
    }

    void TearDown() override
    {
        window.reset();
        kobu::ai::setVaultForTests ({}, {});
        UiTest::TearDown();
    }

    /** The menu's items, each as its text, id and enabled state. */
    struct Item
    {
        juce::String text;
        int id;
        bool enabled, header, separator;
        const juce::PopupMenu* sub;
    };
    static std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.text, i.itemID, i.isEnabled, i.isSectionHeader, i.isSeparator, i.subMenu.get() });
        }
        return items;
    }

    void writeRecent (const juce::String& text) { ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithText (text)); }

    bool press (const juce::KeyPress& key)
    {
        auto* peer = window->getPeer();
        return peer != nullptr && peer->handleKeyPress (key);
    }

    kobu::test::QuietRig rig;
    // The program handles the X events its waits on the server leave queued;
    // the application object does that, and a test has none.
    kobu::ui::QueuedEventsHandled queuedEvents;
    kobu::ui::Asks asks;
    std::unique_ptr<KobuStudioApplication::MainWindow> window;
    AppMenu* menu = nullptr;
    MainComponent* main = nullptr;
    int quits = 0, saveChoosers = 0, openChoosers = 0;
};

TEST_F (AppMenuTest, TheCommandTable)
{
    juce::Array<juce::CommandID> ids;
    menu->getAllCommands (ids);
    const juce::Array<juce::CommandID> expected { 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x200D, 0x200B,
                                                  0x2011, 0x2007, 0x2008, 0x2009, 0x200A, 0x200C, 0x200E, 0x200F, 0x2010 };
    EXPECT_EQ (ids, expected);

    const auto ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        int id;
        const char *name, *description, *category;
        juce::KeyPress key;
    };
    const std::vector<Case> cases {
        { 0x2000, "New Project", "Clear every strip and start again", "File", juce::KeyPress ('n', ctrl, 0) },
        { 0x2001, "Open...", "Open a .kobu project", "File", juce::KeyPress ('o', ctrl, 0) },
        { 0x2002, "Save", "Save this project", "File", juce::KeyPress ('s', ctrl, 0) },
        { 0x2003, "Save As...", "Save this project under a new name", "File", juce::KeyPress ('s', ctrl | shift, 0) },
        { 0x2004, "Export...", "Get the track out \xe2\x80\x94 a mix, the samples, or MIDI", "File",
          juce::KeyPress ('e', ctrl | shift, 0) },
        { 0x2005, "Exit", "Close Kobu Studio", "File", {} },
        { 0x2006, "Settings...", "Open the settings window", "Settings", juce::KeyPress (',', ctrl, 0) },
        { 0x200D, "General", "Open the settings window on this tab", "Settings", {} },
        { 0x200B, "AI", "Open the settings window on this tab", "Settings", {} },
        { 0x2011, "Samples", "Open the settings window on this tab", "Settings", {} },
        { 0x2007, "I/O", "Open the settings window on this tab", "Settings", {} },
        { 0x2008, "Audio", "Open the settings window on this tab", "Settings", {} },
        { 0x2009, "MIDI", "Open the settings window on this tab", "Settings", {} },
        { 0x200A, "Mapping", "Open the settings window on this tab", "Settings", {} },
        { 0x200C, "Time-Stretch", "Open the settings window on this tab", "Settings", {} },
        { 0x200E, "Projects", "Open the settings window on this tab", "Settings", {} },
        { 0x200F, "Render", "Open the settings window on this tab", "Settings", {} },
        { 0x2010, "About", "Open the settings window on this tab", "Settings", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ApplicationCommandInfo info (c.id);
        menu->getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.name);
        EXPECT_EQ (info.description, juce::String::fromUTF8 (c.description));
        EXPECT_EQ (info.categoryName, c.category);
        if (c.key.isValid())
        {
            ASSERT_EQ (info.defaultKeypresses.size(), 1);
            EXPECT_EQ (info.defaultKeypresses[0], c.key);
        }
        else
        {
            EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        }
    }
    juce::ApplicationCommandInfo unknown (0x2012);
    unknown.shortName = "untouched";
    menu->getCommandInfo (0x2012, unknown);
    EXPECT_EQ (unknown.shortName, "untouched");
    EXPECT_FALSE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2012)));
    EXPECT_FALSE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (0x3000)));
    EXPECT_EQ (menu->getMenuBarNames(), juce::StringArray ("File", "Settings"));
}

TEST_F (AppMenuTest, EveryPageItemOpensItsOwnTabWhenTheRigHasADeviceManager)
{
    juce::AudioDeviceManager devices;
    rig.devices = &devices;
    const std::pair<int, const char*> cases[] = {
        { AppMenu::pageGeneral, "GENERAL" }, { AppMenu::pageAi, "AI" },        { AppMenu::pageSamples, "SAMPLES" },
        { AppMenu::pageIo, "I/O" },          { AppMenu::pageAudio, "AUDIO" },  { AppMenu::pageMidi, "MIDI" },
        { AppMenu::pageMapping, "MAPPING" }, { AppMenu::pageTimeStretch, "TIME-STRETCH" },
        { AppMenu::pageProjects, "PROJECTS" }, { AppMenu::pageRender, "RENDER" }, { AppMenu::pageAbout, "ABOUT" },
    };
    for (const auto& [id, title] : cases)
    {
        SCOPED_TRACE (title);
        ASSERT_TRUE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (id)));
        auto* w = main->getSettingsWindow();
        ASSERT_NE (w, nullptr);
        EXPECT_EQ (w->tabs().getCurrentTabName(), title);
    }
    window.reset(); // before the device manager the settings were built on
    rig.devices = nullptr;
}

TEST_F (AppMenuTest, PageCommandsOpenTheirTabAndExitAsksTheApplication)
{
    const std::vector<std::pair<int, int>> cases { { 0x200F, SettingsWindow::Render }, { 0x200B, SettingsWindow::Ai },
                                                   { 0x2007, SettingsWindow::IO }, { 0x2010, SettingsWindow::About },
                                                   { 0x2004, SettingsWindow::Render } };
    for (const auto& [id, page] : cases)
    {
        SCOPED_TRACE (id);
        ASSERT_TRUE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (id)));
        auto* w = main->getSettingsWindow();
        ASSERT_NE (w, nullptr);
        EXPECT_TRUE (w->isVisible());
        const int tab = w->tabOf ((SettingsWindow::Page) page);
        EXPECT_EQ (w->currentTab(), tab < 0 ? 0 : tab);
    }
    // Settings... keeps the tab last shown.
    main->getSettingsWindow()->closeButtonPressed();
    ASSERT_TRUE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2006)));
    EXPECT_EQ (main->getSettingsWindow()->currentTab(), main->getSettingsWindow()->tabOf (SettingsWindow::Render));

    ASSERT_TRUE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2005)));
    EXPECT_EQ (quits, 1);
    EXPECT_TRUE (window->isVisible()) << "the application decides, not the menu";
    EXPECT_EQ (window->getContentComponent(), main);

    ASSERT_TRUE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2001)));
    EXPECT_EQ (openChoosers, 1);
    ASSERT_TRUE (menu->perform (juce::ApplicationCommandTarget::InvocationInfo (0x2003)));
    EXPECT_EQ (saveChoosers, 1);
}

TEST_F (AppMenuTest, TheRecentListIsReadAtEveryOpening)
{
    const auto there = folder.getChildFile ("song.take2.kobu");
    ASSERT_TRUE (there.replaceWithText ("{}"));
    const auto gone = folder.getChildFile ("gone.kobu").getFullPathName();
    writeRecent ("\r\n" + there.getFullPathName() + "\r\n\r\n  \r\n" + gone + "\r\nC:\\music.dir\\song\r\n");

    const auto file = menu->getMenuForIndex (0, "File");
    const auto items = itemsOf (file);
    const auto recent = std::find_if (items.begin(), items.end(), [] (const Item& i) { return i.text == "Open Recent"; });
    ASSERT_NE (recent, items.end());
    EXPECT_TRUE (recent->enabled);
    ASSERT_NE (recent->sub, nullptr);
    const auto entries = itemsOf (*recent->sub);
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_EQ (entries[0].text, "song.take2");
    EXPECT_EQ (entries[0].id, 0x3000);
    EXPECT_TRUE (entries[0].enabled);
    EXPECT_EQ (entries[1].text, "gone");
    EXPECT_EQ (entries[1].id, 0x3001);
    EXPECT_FALSE (entries[1].enabled) << "a missing file is listed disabled";
    EXPECT_EQ (entries[2].text, "song");
    EXPECT_EQ (entries[2].id, 0x3002);
    EXPECT_FALSE (entries[2].enabled);

    std::vector<juce::String> texts;
    for (const auto& i : items)
        texts.push_back (i.separator ? juce::String ("-") : i.text);
    EXPECT_EQ (texts, (std::vector<juce::String> { "New Project", "Open...", "Open Recent", "-", "Save", "Save As...",
                                                   "-", "Export...", "-", "Exit" }));

    // A file removed after the menu opened: choosing it does nothing.
    ASSERT_TRUE (there.deleteFile());
    menu->menuItemSelected (0x3000, 0);
    menu->menuItemSelected (0x3001, 0);
    menu->menuItemSelected (0x3003, 0);
    menu->menuItemSelected (0x2fff, 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (kobu::readDiagnostics().contains ("project: open"));

    // A file that is there opens.
    main->project().saveProjectTo (there, {});
    main->project().resetProject();
    writeRecent (there.getFullPathName());
    menu->getMenuForIndex (0, "File");
    menu->menuItemSelected (0x3000, 0);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->project().currentProjectPath() == there; }));

    for (const char* text : { "", "\n\n  \r\n" })
    {
        writeRecent (text);
        const auto none = itemsOf (menu->getMenuForIndex (0, "File"));
        const auto open = std::find_if (none.begin(), none.end(), [] (const Item& i) { return i.text == "Open Recent"; });
        ASSERT_NE (open, none.end());
        EXPECT_FALSE (open->enabled);
        EXPECT_TRUE (menu->recentList().isEmpty());
    }
    kobu::ui::recentProjectsFile().deleteFile();
    const auto missing = itemsOf (menu->getMenuForIndex (0, "File"));
    EXPECT_FALSE (std::find_if (missing.begin(), missing.end(), [] (const Item& i) { return i.text == "Open Recent"; })
                      ->enabled);
}

TEST_F (AppMenuTest, TheSettingsMenuEndsWithTheAudioStatus)
{
    const auto items = itemsOf (menu->getMenuForIndex (1, "Settings"));
    std::vector<juce::String> texts;
    for (const auto& i : items)
        texts.push_back (i.separator ? juce::String ("-") : i.text);
    EXPECT_EQ (texts, (std::vector<juce::String> { "Settings...", "-", "General", "AI", "Samples", "I/O", "Audio",
                                                   "MIDI", "Mapping", "Time-Stretch", "Projects", "Render", "About",
                                                   "-", "no audio device" }));
    EXPECT_TRUE (items.back().header);
}

TEST_F (AppMenuTest, ShortcutsReachTheCommandsWhereverTheFocusIs)
{
    auto& row = main->stripRow (2);
    row.setWantsKeyboardFocus (true);
    ASSERT_TRUE (kobu::test::takeFocus (row));
    EXPECT_TRUE (press (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (kobu::test::dispatchUntil ([this] { return saveChoosers == 1; })) << "Ctrl+S reached Save";

    ASSERT_TRUE (kobu::test::takeFocus (row));
    EXPECT_TRUE (press (juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0)));
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] {
        return main->getSettingsWindow() != nullptr && main->getSettingsWindow()->isVisible();
    }));
    EXPECT_EQ (main->getSettingsWindow()->currentTab(), main->getSettingsWindow()->tabOf (SettingsWindow::Render));
    main->getSettingsWindow()->closeButtonPressed();

    // A window manager hands the focus back to the window itself once the
    // settings window has gone: the keys still reach the commands.
    ASSERT_TRUE (window->isShowing());
    window->grabKeyboardFocus();
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return window->hasKeyboardFocus (true); }));
    EXPECT_TRUE (main->hasKeyboardFocus (true)) << "the window passes its focus to the main component";
    EXPECT_TRUE (press (juce::KeyPress (',', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (kobu::test::dispatchUntil ([this] { return main->getSettingsWindow()->isVisible(); }))
        << "Ctrl+, opened the settings";
}

TEST_F (AppMenuTest, TheBriefFieldHearsTheShortcutsAndKeepsItsOwnKeys)
{
    auto& field = main->getMasterBar().promptBar.editor;
    kobu::test::FocusNews news;
    // The program's start hands its main component the keys once more in a
    // message it posts: that comes first, or it would take them back from the
    // field below. Messages run in the order posted.
    bool posted = false;
    juce::MessageManager::callAsync ([&posted] { posted = true; });
    ASSERT_TRUE (kobu::test::dispatchUntil ([&posted] { return posted; }));
    // The window has the system's focus, as after the click into it, and the
    // display's word of it has come (a late one would hand the keys back to
    // the window's last focused component).
    window->grabKeyboardFocus();
    queuedEvents.handle(); // where the grab's own wait on the server left that word
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] {
        return window->hasKeyboardFocus (true) && juce::Process::isForegroundProcess();
    }));
    ASSERT_TRUE (kobu::test::takeFocus (field));
    // The listener moves onto the field once the focus news has gone round.
    ASSERT_TRUE (news.heard (field));
    ASSERT_TRUE (field.hasKeyboardFocus (false));
    field.setText ("dark disco", false);
    field.moveCaretToEnd();

    // Plain keys and the field's own editing keys stay the field's.
    EXPECT_TRUE (press (juce::KeyPress (',', 0, ',')));
    EXPECT_EQ (field.getText(), "dark disco,");
    EXPECT_TRUE (press (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (field.getHighlightedText(), "dark disco,") << "Ctrl+A selects the field's text";
    EXPECT_EQ (main->getSettingsWindow(), nullptr);

    // The program's shortcuts reach their commands and type nothing (the
    // system hands Ctrl+, over with its character, as a plain comma).
    field.moveCaretToEnd();
    EXPECT_TRUE (press (juce::KeyPress (',', juce::ModifierKeys::ctrlModifier, ',')));
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] {
        return main->getSettingsWindow() != nullptr && main->getSettingsWindow()->isVisible();
    })) << "Ctrl+, from the brief opened the settings";
    EXPECT_EQ (field.getText(), "dark disco,");
    main->getSettingsWindow()->closeButtonPressed();

    ASSERT_TRUE (kobu::test::takeFocus (field));
    ASSERT_TRUE (news.heard (field));
    EXPECT_TRUE (press (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (kobu::test::dispatchUntil ([this] { return saveChoosers == 1; })) << "Ctrl+S reached Save";
    EXPECT_EQ (field.getText(), "dark disco,");
}

/** The heights of the runs of pixel rows that hold text ink (far from the
    menu's fill), inside its outline; runs of one or two rows (separators)
    left out. */
std::vector<int> inkLines (const juce::Image& menu)
{
    std::vector<int> lines;
    int run = 0;
    const float fill = theme::panel.getBrightness();
    for (int y = 2; y < menu.getHeight() - 1; ++y)
    {
        bool ink = false;
        for (int x = 3; x < menu.getWidth() - 3 && ! ink; ++x)
            ink = std::abs (menu.getPixelAt (x, y).getBrightness() - fill) > 0.3f;
        if (ink)
            ++run;
        else
        {
            if (run > 2)
                lines.push_back (run);
            run = 0;
        }
    }
    return lines;
}

TEST_F (AppMenuTest, TheMenusOpenFromTheMenuBar)
{
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr);
    EXPECT_GT (bar->getHeight(), 0);
    EXPECT_EQ (bar->getModel(), menu);
    const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT");
    for (int index : { 0, 1 })
    {
        SCOPED_TRACE (index);
        bar->showMenu (index);
        // Without a window manager the framework closes a pop-up at its first timer
        // tick: the open menu is looked at before the loop runs.
        auto* open = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (open, nullptr);
        EXPECT_TRUE (open->isOnDesktop());
        EXPECT_GT (open->getHeight(), 100);
        const auto picture = open->createComponentSnapshot (open->getLocalBounds(), true, 1.0f);
        EXPECT_GT (kobu::test::countPixels (picture, picture.getBounds(),
                                            [] (juce::Colour c) { return c.getBrightness() > 0.45f; }),
                   100)
            << "the items' text is drawn";
        // Every item reads at the desktop's menu size: each line of ink (an
        // item's text; the last is the lower-case status header) is at least
        // the capitals' floor of 9 px.
        const auto lines = inkLines (picture);
        ASSERT_GE (lines.size(), 3u);
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            EXPECT_GE (lines[i], theme::kCapitalsFloor) << "line " << i + 1 << " of " << lines.size();
        if (dump != nullptr)
        {
            const auto whole = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
            juce::Image sheet (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
            juce::Graphics g (sheet);
            g.drawImageAt (whole, 0, 0);
            const auto at = open->getScreenPosition() - window->getScreenPosition();
            g.drawImageAt (picture, at.x, at.y);
            juce::File out (juce::String (dump) + (index == 0 ? "-file-menu.png" : "-settings-menu.png"));
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (sheet, stream);
        }
        open->exitModalState (0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

// The Settings menu open from the menu bar, the window at its default size,
// in both themes, as a fresh start in the theme shows it and after a switch
// to it: the list hangs from its title, inside the window; its fill is the
// panel's; its thirteen lines (Settings..., the eleven pages, the audio
// status) and the bar's titles each read at the desktop's menu size with none
// cut; and the bar with the list matches its picture.
TEST_F (AppMenuTest, TheSettingsMenuOpenAtTheDefaultSizeInBothThemes)
{
    const auto golden = kobu::test::goldenFolder ("app/src/shell/golden");
    for (const bool switched : { false, true })
        for (const int m : { 0, 1 })
        {
            const juce::String name = m == 0 ? "dark" : "light";
            SCOPED_TRACE ((switched ? "switched to " : "started in ") + name);
            if (switched)
            {
                useMode (1 - m);
                openWindow();
                theme::setMode (m);
            }
            else
            {
                useMode (m);
                openWindow();
            }
            ASSERT_EQ (window->getWidth(), 1420) << "the window at its default size";
            ASSERT_EQ (window->getHeight(), 900);
            auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
            ASSERT_NE (bar, nullptr);
            ASSERT_GE (bar->getNumChildComponents(), 2);
            const auto title = window->getLocalArea (bar, bar->getChildComponent (1)->getBounds());
            bar->showMenu (1);
            // Looked at before the loop runs: without a window manager the
            // framework closes a pop-up at its first timer tick.
            auto* open = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            ASSERT_NE (open, nullptr);
            const auto area = open->getLocalBounds() + (open->getScreenPosition() - window->getScreenPosition());
            EXPECT_LE (std::abs (area.getX() - title.getX()), 4) << "under its title " << title.toString();
            EXPECT_GE (area.getY(), title.getBottom() - 1);
            EXPECT_LE (area.getY(), title.getBottom() + 4);
            EXPECT_TRUE (window->getLocalBounds().contains (area)) << area.toString() << " inside the window";

            const auto menuPicture = open->createComponentSnapshot (open->getLocalBounds(), true, 1.0f);
            EXPECT_EQ (kobu::test::mostCommonColour (menuPicture, menuPicture.getBounds()), theme::panel);
            // Every text, the shortcut beside Settings... too, in a font whose
            // capitals reach the floor; and on screen as thirteen whole lines
            // of ink, the first twelve at least the floor high.
            juce::StringArray texts;
            for (const auto& t : kobu::test::drawnTexts (*open))
            {
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << "\"" << t.text << "\" at height " << t.height;
                texts.add (t.text);
            }
            EXPECT_EQ (texts.joinIntoString ("|"), "Settings...|ctrl+,|General|AI|Samples|I/O|Audio|MIDI|Mapping|"
                                                   "Time-Stretch|Projects|Render|About|noaudiodevice");
            juce::StringArray titles;
            for (const auto& t : kobu::test::drawnTexts (*bar))
            {
                EXPECT_GE (t.ink, theme::kCapitalsFloor) << "the bar's \"" << t.text << "\" at height " << t.height;
                titles.add (t.text);
            }
            EXPECT_EQ (titles.joinIntoString ("|"), "File|Settings");
            const auto lines = inkLines (menuPicture);
            ASSERT_EQ (lines.size(), 13u) << "Settings..., eleven pages and the status";
            for (size_t i = 0; i + 1 < lines.size(); ++i)
                EXPECT_GE (lines[i], theme::kCapitalsFloor) << "line " << i + 1;

            // The bar and the list hanging from it, on the window's colour.
            const auto barArea = window->getLocalArea (bar, bar->getLocalBounds());
            const auto sheetArea = barArea.getUnion (area);
            juce::Image sheet (juce::Image::ARGB, sheetArea.getWidth(), sheetArea.getHeight(), true);
            {
                juce::Graphics g (sheet);
                g.fillAll (theme::window);
                g.drawImageAt (bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f),
                               barArea.getX() - sheetArea.getX(), barArea.getY() - sheetArea.getY());
                g.drawImageAt (menuPicture, area.getX() - sheetArea.getX(), area.getY() - sheetArea.getY());
            }
            EXPECT_TRUE (kobu::test::matchesGolden (sheet, golden.getChildFile ("menu-settings-" + name + ".png")));
            open->exitModalState (0);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
}
} // namespace
