/*
 * Drives the settings window and its pages through their public members and reads the results back
 * as tab indices, timers, monitoring switches, saved files and snapshot pixels. One fixture builds
 * the whole window, either bare or on a test audio device and fake MIDI ports; a second builds the
 * GENERAL page alone and also carries the PROJECTS and ABOUT tests. Clicks are made by calling a
 * button's handler directly, so no mouse events are involved. What the window notices by itself,
 * such as another program coming to the front, is awaited by running the message loop up to a
 * limit. The window is built on the fixture's library, rig, registry and map, so it has to be
 * destroyed before them.
 */
#include "SettingsWindow.h"

#include "AboutPage.h"
#include "AudioPage.h"
#include "GeneralPage.h"
#include "IoPage.h"
#include "MappingPage.h"
#include "MidiPage.h"
#include "ProjectsPage.h"
#include "TimeStretchPage.h"
#include "ai/KeyStore.h"
#include "aipanel/AiPanel.h"
#include "common/UiState.h"
#include "common/UiTestKit.h"
#include "look/DumpPicture.h"
#include "look/TextInkTesting.h"
#include "look/Foreground.h"
#include "project/RecentProjects.h"
#include "render/RenderPage.h"
#include "shell/MainComponentTesting.h"

#include "FakeMidiDevices.h"
#include "TestAudioDevice.h"

#include "kobu/library/TagLibrary.h"
#include "kobu/ui/MidiMap.h"
#include "midi/MapRegistry.h"

#include <gtest/gtest.h>

namespace
{
using kobu::ui::SettingsWindow;

// Holds what the window is built on and replaces the outside services it would reach: the key
// vault, the unlock prompt and the question whether the program is in front. A test picks build()
// or buildWithDevices() and may change the hooks before or after that call.
class SettingsTest : public kobu::test::UiTest
{
protected:
    // The hooks go in before a test can build a window, so a window's first call already meets the
    // replacements.
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        // The vault replacements keep nothing: the first reports success and drops both strings,
        // the second returns a default string whatever it is asked for.
        kobu::ai::setVaultForTests ([] (const juce::String&, const juce::String&) { return true; },
                                    [] (const juce::String&) { return juce::String(); });
        // Counts the request and drops the callback, so an unlock asked for here stays unanswered
        // and the AI page stays locked. Tests that need the fields install a hook that calls back
        // with true.
        kobu::ui::localauth::setForTests ([this] (const juce::String&, std::function<void (bool)>) { ++unlockAsks; });
        // Both paths given to the library point into the test's own folder, so what one test
        // stores is kept with that test.
        library = std::make_unique<kobu::ui::TagLibrary> (folder.getFullPathName().toStdString(),
                                                          folder.getFullPathName().toStdString());
    }

    void TearDown() override
    {
        // The window goes first because it was built on a reference to the library, which the next
        // line deletes.
        window.reset();
        library.reset();
        // Cleared while the fixture still exists, because the hook installed in SetUp captured its
        // pointer.
        kobu::ui::localauth::setForTests ({});
        kobu::ai::setVaultForTests ({}, {});
        UiTest::TearDown();
    }

    // Builds the window without a device manager, MIDI router, MIDI routing, registry or map,
    // which leaves out the device tabs. The input routing is still passed, so the tests can check
    // that closing ends monitoring.
    SettingsWindow& build()
    {
        // The assignment deletes a previous window only after the new one has been constructed. A
        // test that must not have two windows at once resets the pointer first.
        window = std::make_unique<SettingsWindow> (nullptr, *library, rig.engine, rig.transport,
                                                           &rig.inputRouting, nullptr, nullptr, nullptr, nullptr);
        // The hook reads the member at each call, so a test moves the program to the back or the
        // front by changing inFront, and the window sees it the next time it asks.
        window->programInFront = [this] { return inFront; };
        return *window;
    }

    /** The window with every page: a test device of eight inputs, the rig's
        routings and a router on fake MIDI ports. */
    SettingsWindow& buildWithDevices()
    {
        // The manager and the router are set up once per test. A second call builds another window
        // on the same ones, so ports and links already set stay as they were.
        if (devices == nullptr)
        {
            devices = std::make_unique<juce::AudioDeviceManager>();
            kobu::test::TestAudioDevice::Setup s;
            s.numInputs = 8;
            EXPECT_EQ (kobu::test::openTestDevice (*devices, s), "");
            auto ports = std::make_unique<kobu::test::FakeDevices>();
            ports->inputs = { "Keys", "Pads" };
            ports->outputs = { "Out" };
            // The router takes over the fake ports here, so their names have to be filled in
            // before this line.
            rig.midiRouter.useDevices (std::move (ports));
            rig.midiRouter.setMatrix (&rig.midiRouting);
        }
        window = std::make_unique<SettingsWindow> (devices.get(), *library, rig.engine, rig.transport, &rig.inputRouting,
                                                   &rig.midiRouter, &rig.midiRouting, &registry, &map);
        window->programInFront = [this] { return inFront; };
        return *window;
    }

    /** The AI page unlocked, so that its fields show; seven rows in the
        library, so that the table's stripes show. */
    void unlockAndFill()
    {
        // Answers inside the call itself, so the AI page unlocks without a turn of the message
        // loop. Called before the window is built, it replaces the counting hook, and unlockAsks
        // then stays at 0.
        kobu::ui::localauth::setForTests ([] (const juce::String&, std::function<void (bool)> done) { done (true); });
        // Only the paths are filled in, from "/s/loop 0.wav" to "/s/loop 6.wav"; the other tags
        // keep their defaults.
        std::vector<kobu::library::SampleTags> rows (7);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].path = "/s/loop " + std::to_string (i) + ".wav";
        library->put (rows);
    }

    // Members are destroyed in reverse order, so the window, declared after the rig, library,
    // devices, registry and map, would go before them even without the reset in TearDown. Keep
    // that order when adding a member the window is built on.
    kobu::test::QuietRig rig;
    std::unique_ptr<kobu::ui::TagLibrary> library;
    std::unique_ptr<juce::AudioDeviceManager> devices;
    kobu::ui::MapRegistry registry;
    kobu::ui::MidiMap map;
    std::unique_ptr<SettingsWindow> window;
    // Grows only under the hook set in SetUp; a test that installs its own hook cannot count with
    // it.
    int unlockAsks = 0;
    // What the window is told when it asks whether the program is in front.
    bool inFront = true;
};

// Tab positions depend on the build while page values do not, so callers have to go through
// tabOf(). Without devices the four tabs from I/O to MAPPING are missing, which moves TIME-STRETCH
// from 7 to 3 and ABOUT from 10 to 6, and tabOf() gives -1 for the missing ones.
TEST_F (SettingsTest, TheTabsOfThisBuildAndTheirIndices)
{
    struct Case
    {
        bool devices;
        juce::StringArray names;
        std::vector<std::pair<SettingsWindow::Page, int>> tabs;
    };
    // The names are compared as a whole list, so a tab that is added, dropped or moved fails here
    // even if the index table beside it was not touched.
    const Case cases[] = {
        { true,
          { "GENERAL", "AI", "SAMPLES", "I/O", "AUDIO", "MIDI", "MAPPING", "TIME-STRETCH", "PROJECTS", "RENDER", "ABOUT" },
          { { SettingsWindow::General, 0 }, { SettingsWindow::Ai, 1 }, { SettingsWindow::Samples, 2 },
            { SettingsWindow::IO, 3 }, { SettingsWindow::Audio, 4 }, { SettingsWindow::Midi, 5 },
            { SettingsWindow::Mapping, 6 }, { SettingsWindow::TimeStretch, 7 }, { SettingsWindow::Projects, 8 },
            { SettingsWindow::Render, 9 }, { SettingsWindow::About, 10 } } },
        { false,
          { "GENERAL", "AI", "SAMPLES", "TIME-STRETCH", "PROJECTS", "RENDER", "ABOUT" },
          { { SettingsWindow::General, 0 }, { SettingsWindow::Ai, 1 }, { SettingsWindow::Samples, 2 },
            { SettingsWindow::TimeStretch, 3 }, { SettingsWindow::Projects, 4 }, { SettingsWindow::Render, 5 },
            { SettingsWindow::About, 6 }, { SettingsWindow::IO, -1 }, { SettingsWindow::Audio, -1 },
            { SettingsWindow::Midi, -1 }, { SettingsWindow::Mapping, -1 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.devices ? "with a device manager" : "without one");
        // The window of the previous case is gone before the next is constructed, so two settings
        // windows never exist together here.
        window.reset();
        auto& w = c.devices ? buildWithDevices() : build();
        EXPECT_EQ (w.tabs().getTabNames(), c.names);
        for (const auto& [page, tab] : c.tabs)
            EXPECT_EQ (w.tabOf (page), tab) << page;
        EXPECT_EQ (w.currentTab(), 0) << "a new window shows GENERAL";
        // A fixed 2 works in both cases because GENERAL, AI and SAMPLES come before the device
        // tabs. The SAMPLES tab shows a page that belongs to the AI panel, not a page member of
        // the window.
        EXPECT_EQ (w.tabs().getTabContentComponent (2), &w.aiPanel->samplesPage());
        EXPECT_EQ (w.tabs().getTabContentComponent (w.tabOf (SettingsWindow::TimeStretch)), w.timeStretchPage);
        if (c.devices)
        {
            EXPECT_EQ (w.tabs().getTabContentComponent (3), w.ioPage);
            EXPECT_EQ (w.tabs().getTabContentComponent (4), w.audioPage);
            EXPECT_EQ (w.tabs().getTabContentComponent (5), w.midiPage);
        }
        else
        {
            EXPECT_EQ (w.ioPage, nullptr);
            EXPECT_EQ (w.audioPage, nullptr);
            EXPECT_EQ (w.midiPage, nullptr);
            // A request for a page this build lacks must still open the window on something.
            w.showPage (SettingsWindow::Audio);
            EXPECT_EQ (w.currentTab(), 0) << "a device page without its tab shows the first tab";
        }
    }
    // The window left from the last case, the one without devices. The title and the size limits
    // are checked on that one alone.
    auto& w = *window;
    EXPECT_EQ (w.getName(), juce::String::fromUTF8 ("Kobu Studio \xe2\x80\x94 settings"));
    // An assertion that ends the test, because the lines below dereference the constrainer.
    ASSERT_NE (w.getConstrainer(), nullptr);
    EXPECT_EQ (w.getConstrainer()->getMinimumWidth(), 760);
    EXPECT_EQ (w.getConstrainer()->getMinimumHeight(), 540);
    EXPECT_EQ (w.getConstrainer()->getMaximumWidth(), 2200);
    EXPECT_EQ (w.getConstrainer()->getMaximumHeight(), 1600);
}

// Closing and hiding are different steps. closeButtonPressed() stops the shown page's timer and
// clears the hear switches, while a plain setVisible (false) must change neither, because the
// window is expected back with its monitoring still on.
TEST_F (SettingsTest, ClosingEndsMonitoringAndTheShownPagesTimerAndAHideLeavesThemAlone)
{
    auto& w = buildWithDevices();
    w.showPage (SettingsWindow::Audio);
    auto& audio = *w.audioPage;
    ASSERT_TRUE (audio.isShowing());
    EXPECT_TRUE (audio.timerRunning());
    audio.hearPill (0).onClick();
    audio.hearPill (7).onClick();
    // Set on the routing itself and not through a pill, so the loop after the close checks that
    // the whole channel array is cleared and not just the inputs switched on from the page.
    rig.inputRouting.channels[40].hear = true; // an extra channel, from the mixer
    // The live switch sits in the same channel entry as hear. Setting it now shows later that
    // closing clears the one field and leaves the rest of the entry alone.
    rig.inputRouting.channels[5].live = true;
    ASSERT_TRUE (audio.hearPill (0).isActive());

    // The guide and WATCH IT AGAIN only hide the window.
    w.setVisible (false);
    EXPECT_TRUE (audio.timerRunning());
    EXPECT_TRUE (rig.inputRouting.channels[0].hear.load());
    w.showAndRefresh();

    w.closeButtonPressed();
    EXPECT_FALSE (w.isVisible());
    EXPECT_FALSE (audio.timerRunning()) << "the shown page's timer stops with the window";
    // Goes over the whole array, so channels 0 and 7 from the pills and channel 40 from the
    // routing are covered in one check.
    for (const auto& c : rig.inputRouting.channels)
        EXPECT_FALSE (c.hear.load()) << "every input's monitoring ends with the window";
    EXPECT_TRUE (rig.inputRouting.channels[5].live.load()) << "the mixer's live switch stays";

    w.showPage (SettingsWindow::Audio);
    EXPECT_TRUE (audio.isShowing());
    EXPECT_TRUE (audio.timerRunning());
    // The switches were cleared while the page was hidden, so the pills have to be brought up to
    // date when the page shows again; otherwise they would still look lit with nothing monitored.
    for (int i = 0; i < kobu::ui::AudioPage::kPlayers; ++i)
        EXPECT_FALSE (audio.hearPill (i).isActive()) << "player " << i + 1;

    // Closed on MIDI and reopened on I/O: only the page shown runs.
    w.showPage (SettingsWindow::Midi);
    EXPECT_FALSE (audio.timerRunning());
    EXPECT_TRUE (w.midiPage->timerRunning());
    w.closeButtonPressed();
    EXPECT_FALSE (w.midiPage->timerRunning());
    // Changes the tab and shows the window in one call. MIDI was the current tab at the close, so
    // restarting its timer before the change and not stopping it again would leave a hidden page
    // running.
    w.showPage (SettingsWindow::IO);
    EXPECT_FALSE (w.midiPage->timerRunning());
    EXPECT_TRUE (w.ioPage->timerRunning());
}

// onUnusedKey is asked before the window closes itself. The return value of keyPressed is true in
// both Esc cases, so only the visibility tells whether the guide or the window used the key.
TEST_F (SettingsTest, EscClosesTheWindowUnlessTheGuideTakesIt)
{
    auto& w = build();
    bool guideTakes = true;
    w.onUnusedKey = [&guideTakes] (const juce::KeyPress&) { return guideTakes; };
    w.showPage (SettingsWindow::General);
    const juce::KeyPress esc (juce::KeyPress::escapeKey);
    EXPECT_TRUE (w.keyPressed (esc));
    EXPECT_TRUE (w.isVisible()) << "the guide's walk used it";
    guideTakes = false;
    rig.inputRouting.channels[3].hear = true;
    EXPECT_TRUE (w.keyPressed (esc));
    EXPECT_FALSE (w.isVisible());
    EXPECT_FALSE (rig.inputRouting.channels[3].hear.load()) << "closed as by its close button";
    // guideTakes is false by now, so neither the guide nor the window claims the letter and it can
    // travel on.
    EXPECT_FALSE (w.keyPressed (juce::KeyPress ('q'))) << "other keys stay unused";
}

// Takes pictures of three pages after a theme switch and compares them with the same pages in a
// window built in that theme. A colour that was set once at construction and not set again shows
// up as differing pixels.
TEST_F (SettingsTest, ASwitchRecoloursEveryPageAsAFreshStartInThatThemeShowsIt)
{
    unlockAndFill();
    const std::pair<SettingsWindow::Page, const char*> pages[] = {
        { SettingsWindow::Samples, "samples" }, { SettingsWindow::Ai, "ai" }, { SettingsWindow::About, "about" } };
    // Shows the page and pictures the whole tab component, so the tab bar is compared along with
    // the page.
    const auto pictureOf = [] (SettingsWindow& w, SettingsWindow::Page page) {
        w.showPage (page);
        return w.tabs().createComponentSnapshot (w.tabs().getLocalBounds(), true, 1.0f);
    };
    for (const int to : { 0, 1 })
    {
        const char* name = to == 0 ? "dark" : "light";
        SCOPED_TRACE (juce::String ("switched to ") + name);
        // Starts in the opposite theme: for to = 0 the window is built in mode 1 and then switched
        // to mode 0, so each round is a real change.
        useMode (1 - to);
        auto& w = build();
        w.showPage (SettingsWindow::General);
        // GENERAL is on show at this moment, so the compared pages are recoloured while hidden. A
        // page that only follows the theme while it is visible would fail.
        theme::setMode (to);
        std::vector<juce::Image> switched;
        for (const auto& [page, title] : pages)
        {
            switched.push_back (pictureOf (w, page));
            kobu::test::dumpPicture (switched.back(), juce::String ("settings-switched-") + title + "-" + name);
        }
        auto& ai = *w.aiPanel;
        // A JUCE component keeps a colour set on it as a value of its own, so a new palette
        // reaches these fields only if the switch sets the colour again.
        for (auto* field : { &ai.modelField (kobu::ui::Job::Tagging), &ai.modelField (kobu::ui::Job::Producing),
                             &ai.apiKeyField() })
            EXPECT_EQ (field->findColour (juce::TextEditor::backgroundColourId), theme::well);
        EXPECT_EQ (ai.tableNow().findColour (juce::ListBox::backgroundColourId), theme::well);
        EXPECT_EQ (w.aboutPage->notices.findColour (juce::TextEditor::backgroundColourId), theme::well);

        // The same pages in a window built in that theme.
        window.reset();
        // The pictures in switched are finished images and outlive the first window, which was
        // deleted just before, so the two windows do not overlap.
        auto& fresh = build();
        for (size_t i = 0; i < std::size (pages); ++i)
        {
            SCOPED_TRACE (pages[i].second);
            const auto made = pictureOf (fresh, pages[i].first);
            // Pictures of different size cannot be compared pixel by pixel, so the test stops here
            // instead of going on to the count.
            ASSERT_EQ (made.getBounds(), switched[i].getBounds());
            EXPECT_EQ (kobu::test::differingPixels (made, switched[i], 6), 0);
        }
    }
}

// Each device page and TIME-STRETCH must fill its tab and draw something; the two counts at the
// end then show that the pages read the router and the device they were given.
TEST_F (SettingsTest, TheFourNewTabsShowTheirPages)
{
    auto& w = buildWithDevices();
    // Opens one of the two fake inputs, which is why the MIDI page counts one controller below and
    // not two.
    rig.midiRouter.openInputs ({ "Keys" });
    rig.midiRouting.setLink (2, "", 5);
    for (const auto page : { SettingsWindow::IO, SettingsWindow::Audio, SettingsWindow::Midi, SettingsWindow::TimeStretch })
    {
        SCOPED_TRACE (page);
        w.showPage (page);
        auto* shown = w.tabs().getCurrentContentComponent();
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->isShowing());
        // The tab bar takes the top 30 pixels and the page gets the rest.
        EXPECT_EQ (shown->getBounds(), w.tabs().getLocalBounds().withTrimmedTop (30)) << "the page fills the tab";
        const auto picture = w.tabs().createComponentSnapshot (w.tabs().getLocalBounds(), true, 1.0f);
        // Brightness above 0.55 separates text from background only in the dark theme; on a light
        // background nearly any picture would pass.
        const auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.55f; };
        EXPECT_GT (kobu::test::countPixels (picture, shown->getBounds(), bright), 100) << "the page draws its texts";
        kobu::test::dumpPicture (picture, "settings-window-" + w.tabs().getCurrentTabName());
    }
    // One input was opened out of "Keys" and "Pads", and the test device was set up with eight
    // inputs.
    EXPECT_EQ (w.midiPage->controllerCountText(), "1 CONTROLLER OPEN");
    EXPECT_EQ (w.audioPage->inputCountText(), "8 INPUTS AVAILABLE");
}

TEST_F (SettingsTest, TheMappingPageComesWithTheDevices)
{
    // Hides the fixture's member of the same name. It is never opened, because what is tested is
    // whether a manager was passed and not what it can do.
    juce::AudioDeviceManager devices;
    struct Case
    {
        juce::AudioDeviceManager* devices;
        kobu::ui::MapRegistry* registry;
        kobu::ui::MidiMap* map;
        bool built;
    };
    // First with the device manager, registry and map together, then with each of them missing in
    // turn. The page needs all three, so every later case must leave the tab out.
    for (const auto& c : { Case { &devices, &registry, &map, true }, Case { nullptr, &registry, &map, false },
                           Case { &devices, nullptr, &map, false }, Case { &devices, &registry, nullptr, false } })
    {
        window.reset();
        // No input routing, router or MIDI routing is passed, so I/O, AUDIO and MIDI stay out even
        // where there is a manager. MAPPING therefore lands on 3 here and not on 6.
        window = std::make_unique<SettingsWindow> (c.devices, *library, rig.engine, rig.transport, nullptr, nullptr,
                                                   nullptr, c.registry, c.map);
        auto& w = *window;
        EXPECT_EQ (w.mappingPage != nullptr, c.built);
        if (! c.built)
        {
            EXPECT_EQ (w.tabOf (SettingsWindow::Mapping), -1);
            EXPECT_FALSE (w.tabs().getTabNames().contains ("MAPPING"));
            continue;
        }
        EXPECT_EQ (w.tabs().getTabNames(),
                   juce::StringArray ({ "GENERAL", "AI", "SAMPLES", "MAPPING", "TIME-STRETCH", "PROJECTS", "RENDER",
                                        "ABOUT" }));
        EXPECT_EQ (w.tabOf (SettingsWindow::Mapping), 3);
        // The tab's content is a scroller around the page, so code that wants the page from the
        // tab has to go through page() or use the window's own pointer.
        auto* scroller = dynamic_cast<kobu::ui::MappingScroller*> (w.tabs().getTabContentComponent (3));
        ASSERT_NE (scroller, nullptr) << "the tab holds the page in its scroller";
        EXPECT_EQ (&scroller->page(), w.mappingPage);
        EXPECT_EQ (w.tabOf (SettingsWindow::About), 7);
        w.selectPage (SettingsWindow::Mapping);
        EXPECT_EQ (w.currentTab(), 3);
    }
    // The window lives in the fixture and would outlast this function, but its device manager is a
    // local that ends with it.
    window.reset(); // before the registry and the map it was built on
}

// Uses a page without a window. The choosers count from 0 and the map from 1, so 3 rows show as
// index 2, and choosing index 7 stores 8 rows.
TEST_F (SettingsTest, TheMappingPageSetsThePadGridAndSavesTheMap)
{
    // Both are locals that hide the fixture's members, and both are declared before the page,
    // which is built on them and so has to be destroyed first.
    kobu::ui::MapRegistry registry;
    kobu::ui::MidiMap map;
    map.padRows = 3;
    map.padCols = 5;
    kobu::ui::MappingPage page (registry, map);
    EXPECT_EQ (page.rows.selectedIndex, 2) << "shows the map's grid";
    EXPECT_EQ (page.columns.selectedIndex, 4);
    EXPECT_EQ (page.rows.items, juce::StringArray ({ "1", "2", "3", "4", "5", "6", "7", "8" }));

    int gridChanges = 0, mapModes = 0;
    page.onPadGridChanged = [&] { ++gridChanges; };
    page.onMidiMap = [&] { ++mapModes; };
    const juce::File file (kobu::ui::MidiMap::settingsFile());
    // The file must be missing at the start, or finding it after the first choice would prove
    // nothing about saving.
    ASSERT_FALSE (file.existsAsFile());

    page.rows.choose (7);
    EXPECT_EQ (map.padRows, 8);
    EXPECT_EQ (map.padCols, 5);
    EXPECT_EQ (gridChanges, 1);
    EXPECT_TRUE (file.existsAsFile()) << "saved with the change";
    // Changes the columns only; the reread below then finds 8 rows and 1 column, so the second
    // save kept the first choice.
    page.columns.choose (0);
    EXPECT_EQ (map.padCols, 1);
    EXPECT_EQ (gridChanges, 2);
    // A separate map loaded from disk, because the map in memory would show the new values even if
    // nothing had been written.
    kobu::ui::MidiMap reread;
    reread.load();
    EXPECT_EQ (reread.padRows, 8);
    EXPECT_EQ (reread.padCols, 1);

    // A change made elsewhere shows on refresh, without calling back.
    map.padRows = 2;
    // Refresh copies from the map to the choosers. If it reported that as a choice, the grid
    // callback would run for a change the user did not make here, and gridChanges would pass 2.
    page.refresh();
    EXPECT_EQ (page.rows.selectedIndex, 1);
    EXPECT_EQ (gridChanges, 2);
    EXPECT_EQ (mapModes, 0);

    page.midiMapButton.onClick();
    EXPECT_EQ (mapModes, 1);
    page.onMidiMap = {};
    page.midiMapButton.onClick(); // unset: nothing happens
}

// selectPage takes a plain number, so it has to cope with pages this build lacks and with numbers
// that are no page at all. Both must end on tab 0.
TEST_F (SettingsTest, APageWithoutATabSelectsTheFirstTab)
{
    auto& w = build();
    for (const int page : { (int) SettingsWindow::Render, (int) SettingsWindow::IO, (int) SettingsWindow::About,
                            (int) SettingsWindow::TimeStretch, 11, -1, (int) SettingsWindow::Samples })
    {
        // Moves away from the first tab before each try. Without this, a call that did nothing at
        // all would look like a correct fall back to tab 0.
        w.selectPage (SettingsWindow::Render);
        w.selectPage (page);
        // tabOf is asked only for numbers below kPages and not negative; for 11 and -1 the missing
        // tab is assumed directly. I/O is a real page, but has no tab in this build and gives -1
        // as well.
        const int tab = page >= 0 && page < SettingsWindow::kPages ? w.tabOf ((SettingsWindow::Page) page) : -1;
        EXPECT_EQ (w.currentTab(), tab < 0 ? 0 : tab) << page;
    }
}

// The AI page asks for an unlock, which a user would see as a prompt, so the request may come only
// when that page is really being shown.
TEST_F (SettingsTest, ShowingOnTheAiTabPreparesThePanelAndOnlyThere)
{
    auto& w = build();
    w.showPage (SettingsWindow::General);
    EXPECT_TRUE (w.isVisible());
    EXPECT_TRUE (w.timerRunning());
    EXPECT_EQ (unlockAsks, 0);
    // Two hear switches and a live switch on channel 3, so the close must clear one field of that
    // entry and keep the other.
    rig.inputRouting.channels[3].hear = true;
    rig.inputRouting.channels[55].hear = true;
    rig.inputRouting.channels[3].live = true;
    w.closeButtonPressed();
    EXPECT_FALSE (w.isVisible());
    EXPECT_FALSE (w.timerRunning());
    for (const auto& c : rig.inputRouting.channels)
        EXPECT_FALSE (c.hear.load()) << "every input's monitoring ends with the window";
    EXPECT_TRUE (rig.inputRouting.channels[3].live.load()) << "the mixer's live switch stays";

    // Chosen while hidden: only the window's own call prepares the panel.
    w.selectPage (SettingsWindow::Ai);
    EXPECT_EQ (unlockAsks, 0);
    w.showAndRefresh();
    EXPECT_EQ (unlockAsks, 1);
    // The panel asks once until it is answered.
    w.showAndRefresh();
    // The fixture's hook never calls back, so the first request is still open and a second show
    // must not add another.
    EXPECT_EQ (unlockAsks, 1);
    w.showPage (SettingsWindow::Projects);
    EXPECT_EQ (unlockAsks, 1);
}

// Without this rule the first text field of a page would take the focus when the page is shown,
// and shortcut keys would be typed into it.
TEST_F (SettingsTest, AChosenPageHoldsTheKeysItselfNotItsFirstField)
{
    // Unlocked at once, so the AI page really has text fields on show that could take the focus.
    kobu::ui::localauth::setForTests ([] (const juce::String&, std::function<void (bool)> done) { done (true); });
    auto& w = build();
    w.showPage (SettingsWindow::General);
    // Without focus on the native window no component would hold the keys and the checks below
    // would pass for the wrong reason, so the test is skipped and not passed.
    if (! kobu::test::dispatchUntil ([&w] { return w.getPeer() != nullptr && w.getPeer()->isFocused(); }, 5.0))
        GTEST_SKIP() << "the shared display kept the focus elsewhere";
    // AI comes twice, the second time after other pages were shown, since a return to a page may
    // restore the focus it had before.
    for (const auto page : { SettingsWindow::Ai, SettingsWindow::Samples, SettingsWindow::About, SettingsWindow::Ai })
    {
        SCOPED_TRACE (page);
        w.showPage (page);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // The cast also gives null when nothing has the focus, which is allowed; the next line
        // then limits where a focus may be.
        EXPECT_EQ (dynamic_cast<juce::TextEditor*> (focused), nullptr) << "typed keys would edit a field";
        EXPECT_TRUE (focused == nullptr || w.isParentOf (focused) || focused == &w);
    }
    // Confirms that an editable field was there to be chosen, so the loop did not pass on a locked
    // page.
    EXPECT_TRUE (w.aiPanel->modelField (kobu::ui::Job::Tagging).isShowing());
}

// The window is on top only while the program is in front. keptAbove() asks the window system and
// keptOnTop() asks the window, and they are checked together so that the two cannot drift apart.
TEST_F (SettingsTest, TheWindowFloatsOnlyWhileTheProgramIsInFront)
{
    auto& w = build();
    w.showAndRefresh();
    // Asked of the window system, on the window itself: a manager reads it
    // when it takes the window on.
    EXPECT_EQ (kobu::ui::keptAbove (w), 1);
    EXPECT_TRUE (w.keptOnTop());
    ASSERT_NE (w.getPeer(), nullptr);
    // Switching programs keeps the one native window: a new one would lose
    // its place, its focus and a close request on its way.
    auto* const shown = w.getPeer()->getNativeHandle();
    for (int round = 0; round < 3; ++round)
    {
        inFront = false;
        // The window finds the change at a check of its own, so the test runs the message loop
        // until then. Reading the state right after the assignment would still give the old
        // answer.
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return ! w.keptOnTop(); }));
        inFront = true;
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return w.keptOnTop(); }));
        ASSERT_NE (w.getPeer(), nullptr);
        EXPECT_EQ (w.getPeer()->getNativeHandle(), shown) << "round " << round;
    }
    // Shown again while it shows (a menu item, a page asked for), after a
    // switch the framework never heard of: still the one window.
    inFront = false;
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return ! w.keptOnTop(); }));
    // Showing the window again must neither recreate it nor put it back on top, because the
    // program is still behind.
    w.showAndRefresh();
    ASSERT_NE (w.getPeer(), nullptr);
    EXPECT_EQ (w.getPeer()->getNativeHandle(), shown);
    EXPECT_FALSE (w.keptOnTop());
    // Shown again while another program is in front: not kept on top, and
    // still the one window; in front again, kept on top once more.
    w.closeButtonPressed();
    // Changed while the window is closed, so the show itself has to ask and cannot rely on an
    // earlier answer.
    inFront = false;
    w.showAndRefresh();
    EXPECT_FALSE (w.keptOnTop());
    EXPECT_EQ (kobu::ui::keptAbove (w), 0);
    w.closeButtonPressed();
    inFront = true;
    w.showAndRefresh();
    EXPECT_EQ (kobu::ui::keptAbove (w), 1);
    ASSERT_NE (w.getPeer(), nullptr);
    EXPECT_EQ (w.getPeer()->getNativeHandle(), shown);
}

// A box that opens under a floating window cannot be reached while it blocks the rest of the
// program. The window must therefore stop floating as long as a modal component that does not
// float itself is open.
TEST_F (SettingsTest, TheWindowLetsGoOfTheTopWhileAChooserOrAlertOfTheProgramShows)
{
    auto& w = build();
    w.selectPage (SettingsWindow::Ai);
    w.showAndRefresh();
    ASSERT_TRUE (w.keptOnTop());
    const auto modalCount = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); };
    // Goes from the highest index down, so an entry that leaves the list does not shift those
    // still to be visited. The boxes close through the message loop, hence the wait for a count of
    // 0.
    const auto dismissAll = [&] {
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = modal.getNumModalComponents(); --i >= 0;)
            modal.getModalComponent (i)->exitModalState (0);
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return modalCount() == 0; })) << "the boxes closed";
    };

    // CHOOSE FOLDER's chooser and an alert asked over the window: the window
    // floats again once each is gone, and is asked again at every show.
    struct Case
    {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        { "CHOOSE FOLDER", [&] { w.aiPanel->chooseFolder(); } },
        { "an alert", [&] {
             // As the program's alerts are opened: with a callback, so that
             // every framework version returns at once.
             juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Cannot read the folder",
                                                     "It is gone.", "OK", &w,
                                                     juce::ModalCallbackFunction::create ([] (int) {}));
         } },
    };
    for (const auto& c : cases)
    {
        // Ends the test if opening the box blocks, since the steps after it have to run while the
        // box is still open.
        ASSERT_TRUE (kobu::test::returnsWithoutWaiting (c.open, c.what));
        ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return modalCount() > 0; })) << c.what;
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return ! w.keptOnTop(); })) << c.what << ": the window still floats over it";
        // A show asks for the top again, so it has to take the open box into account too, and not
        // only the window's regular check.
        w.showAndRefresh();
        EXPECT_FALSE (w.keptOnTop()) << c.what << ": shown again over it";
        dismissAll();
        EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return w.keptOnTop(); })) << c.what << " gone";
    }

    // A modal window that floats on its own (a menu) is not covered: the
    // window keeps floating.
    juce::Component floating;
    floating.setSize (200, 100);
    // Set before the component goes on the desktop, so its native window is created as a floating
    // one.
    floating.setAlwaysOnTop (true);
    floating.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    // The argument keeps the keyboard focus where it is, so what follows depends on the modal
    // state alone.
    floating.enterModalState (false);
    // A few of the window's checks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
    EXPECT_TRUE (w.keptOnTop()) << "a floating modal window";
    floating.exitModalState (0);
    // Another program in front still wins over a closed chooser.
    inFront = false;
    // No modal component is left at this point, so the program going to the back is the one reason
    // for letting go of the top.
    EXPECT_TRUE (kobu::test::dispatchUntil ([&] { return ! w.keptOnTop(); }));
}

// fitInside works on the content rectangle without its frame, so the frame is taken off the area
// first. Here the content may cover x from 1 to 1599 and y from 20 to 995.
TEST (WindowPlace, AWindowComesBackInsideTheAreaWithItsFrame)
{
    const juce::Rectangle<int> area (0, 0, 1600, 1000);
    // JUCE takes the sides in the order top, left, bottom, right.
    const juce::BorderSize<int> frame (20, 1, 5, 1); // title bar, sides, bottom
    struct Case
    {
        const char* what;
        juce::Rectangle<int> content, expected;
    };
    // The expected values follow from those limits. Bottom: 995 - 660 = 335. Right: 1599 - 900 =
    // 699. Too big: 1600 - 2 = 1598 wide and 1000 - 25 = 975 high. A side that already fits keeps
    // its position.
    const Case cases[] = {
        { "inside stays", { 300, 200, 900, 660 }, { 300, 200, 900, 660 } },
        { "title bar above the screen comes down", { 300, 5, 900, 660 }, { 300, 20, 900, 660 } },
        { "bottom off the screen comes up", { 300, 600, 900, 660 }, { 300, 335, 900, 660 } },
        { "off the right comes in", { 1400, 200, 900, 660 }, { 699, 200, 900, 660 } },
        { "off the left", { -300, 200, 900, 660 }, { 1, 200, 900, 660 } },
        { "too big is cut to the area", { 0, 0, 2000, 1200 }, { 1, 20, 1598, 975 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kobu::ui::fitInside (c.content, frame, area), c.expected) << c.what;
    // A work area that does not start at the corner (a panel at the top).
    EXPECT_EQ (kobu::ui::fitInside ({ 100, 0, 900, 660 }, frame, { 0, 30, 1600, 970 }),
               juce::Rectangle<int> (100, 50, 900, 660));
}

// A SafePointer turns null when its component is deleted, so pages can be followed past the end of
// the window without touching freed memory.
TEST_F (SettingsTest, DeletingTheWindowDeletesEveryPage)
{
    auto& w = buildWithDevices();
    juce::Component::SafePointer<juce::Component> pages[] = { w.generalPage, w.aiPanel, &w.aiPanel->samplesPage(),
                                                               w.projectsPage, w.renderPage, w.aboutPage,
                                                               w.ioPage, w.audioPage, w.midiPage, w.mappingPage,
                                                               w.timeStretchPage };
    // Deletes the window while SAMPLES is the current tab, a page reached through the AI panel, so
    // both the tab component and the panel are involved in taking it down.
    w.showPage (SettingsWindow::Samples);
    window.reset();
    for (auto& p : pages)
        EXPECT_EQ (p.getComponent(), nullptr);
}

// ---- GENERAL -------------------------------------------------------------------------

class GeneralPageTest : public kobu::test::UiTest
{
protected:
    // The page is created after the base fixture and the folder are ready, so the settings it
    // reads and writes belong to this test. It has no window around it, so its size is set by hand
    // to get a layout.
    void SetUp() override
    {
        UiTest::SetUp();
        folder.createDirectory();
        page = std::make_unique<kobu::ui::GeneralPage>();
        page->setSize (700, 700);
    }
    void TearDown() override
    {
        page.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<kobu::ui::GeneralPage> page;
};

// The update section exists only once a check function is set. The page hands that function a
// callback and stays in its checking state until the callback runs.
TEST_F (GeneralPageTest, TheUpdateSectionShowsOnlyWithACheck)
{
    EXPECT_FALSE (page->hasUpdateSection());
    EXPECT_FALSE (page->checkButton.isVisible());
    // Margin 12, heading 18 and gap 6 give 36, the same height the check button takes below once
    // the update section is there and pushes the guide down.
    EXPECT_EQ (page->watchButton.getY(), 12 + 18 + 6) << "FIRST-RUN GUIDE comes first";

    std::vector<std::function<void()>> started;
    // Keeps the callback instead of running it, so the test decides when a check ends and can
    // click again in the meantime.
    page->setCheckForUpdates ([&] (std::function<void()> done) { started.push_back (std::move (done)); });
    EXPECT_TRUE (page->checkButton.isVisible());
    EXPECT_EQ (page->checkButton.getBounds(), juce::Rectangle<int> (16, 36, 180, 28));
    EXPECT_GT (page->watchButton.getY(), page->checkButton.getBottom());

    page->checkButton.onClick();
    page->checkButton.onClick();
    ASSERT_EQ (started.size(), 1u) << "one check at a time";
    EXPECT_TRUE (page->isChecking());
    EXPECT_EQ (page->checkButton.getText(), "CHECKING...");
    EXPECT_FALSE (page->checkButton.isClickable());
    started[0]();
    EXPECT_FALSE (page->isChecking());
    EXPECT_EQ (page->checkButton.getText(), "CHECK FOR UPDATES");
    EXPECT_TRUE (page->checkButton.isClickable());

    page->checkButton.onClick();
    ASSERT_EQ (started.size(), 2u);
    page.reset();
    // The check outlives its page. The callback must notice that the page is gone and must not
    // reach into it.
    started[1](); // the page is gone: nothing happens

    page = std::make_unique<kobu::ui::GeneralPage>();
    page->setCheckForUpdates ({});
    EXPECT_FALSE (page->checkButton.isVisible());
}

// Choices are written to the stored state at once, but only the top row reports its change
// directly. The other choices reach the players when APPLY is pressed, so applied stays 0 until
// then.
TEST_F (GeneralPageTest, PlayerStartAndRollChoicesAreStoredAtOnce)
{
    int applied = 0;
    std::vector<bool> topRows;
    page->onApplyToAll = [&] { ++applied; };
    page->onTopRowChanged = [&] (bool closed) { topRows.push_back (closed); };

    page->topShut.onClick();
    EXPECT_TRUE (kobu::ui::uiState().topRowClosed);
    EXPECT_TRUE (page->topShut.isActive());
    EXPECT_FALSE (page->topOpen.isActive());
    EXPECT_EQ (topRows, std::vector<bool> { true });

    page->editOpen.onClick();
    page->grid.choose (5);
    page->hearOff.onClick();
    EXPECT_EQ (applied, 0) << "stored only, the strips wait for APPLY";
    EXPECT_TRUE (page->editOpen.isActive());
    EXPECT_EQ (page->grid.shownText, "1 bar");
    EXPECT_FALSE (page->hearOn.isActive());

    // Read anew and not taken from uiState(), so these lines show what was stored and not merely
    // what is held in memory.
    const auto saved = kobu::ui::UiState::read();
    EXPECT_TRUE (saved.topRowClosed);
    EXPECT_TRUE (saved.editRowOpen);
    EXPECT_EQ (saved.gridIndex, 5);
    EXPECT_FALSE (saved.hearNotesOnGrid);

    page->applyButton.onClick();
    EXPECT_EQ (applied, 1);
    page->topOpen.onClick();
    // One entry for each change of the top row, true for shut and false for open; the other pills
    // added none.
    EXPECT_EQ (topRows, (std::vector<bool> { true, false }));
}

// A press on the theme already in use must not write the display file. The file appears with the
// first real change and not before.
TEST_F (GeneralPageTest, TheCurrentThemesPillChangesNothing)
{
    page->darkButton.onClick();
    EXPECT_FALSE (folder.getChildFile ("display.txt").exists());
    EXPECT_EQ (theme::mode, 0);
    page->lightButton.onClick();
    EXPECT_EQ (theme::mode, 1);
    EXPECT_TRUE (page->lightButton.isActive());
    EXPECT_FALSE (page->darkButton.isActive());
    EXPECT_TRUE (folder.getChildFile ("display.txt").existsAsFile());
    page->darkButton.onClick();
    EXPECT_EQ (theme::mode, 0);
}

// The step is the width divided by the count, rounded down, and a cell is one pixel narrower to
// leave a gap: 460 / 8 gives 57 and 56. A width of 7 for 8 cells gives 0 and must not become -1.
TEST_F (GeneralPageTest, RampCellsSplitTheWidthAndANarrowPageShrinksTheLegend)
{
    struct Case
    {
        int width, n, step, cellWidth;
    };
    for (const auto& c : { Case { 460, 8, 57, 56 }, Case { 460, 7, 65, 64 }, Case { 300, 8, 37, 36 }, Case { 7, 8, 0, 0 } })
    {
        SCOPED_TRACE (juce::String (c.width) + " / " + juce::String (c.n));
        const auto cells = kobu::ui::GeneralPage::rampCells ({ 10, 20, c.width, 24 }, c.n);
        ASSERT_EQ ((int) cells.size(), c.n);
        EXPECT_EQ (cells[1].getX() - cells[0].getX(), c.step);
        EXPECT_EQ (cells[0].getWidth(), c.cellWidth);
        EXPECT_EQ (cells[0], juce::Rectangle<int> (10, 20, c.cellWidth, 24));
    }
    // No width or no cells gives an empty list, so a caller may loop over the result but must not
    // read the first cell unasked.
    EXPECT_TRUE (kobu::ui::GeneralPage::rampCells ({ 0, 0, 0, 24 }, 8).empty());
    EXPECT_TRUE (kobu::ui::GeneralPage::rampCells ({ 0, 0, 460, 24 }, 0).empty());

    // The legend in the right column, 24 from the left one.
    page->setSize (1000, 900);
    EXPECT_EQ (page->swatchArea().getWidth(), 460);
    EXPECT_EQ (page->swatchArea().getX(), 1000 - 16 - (1000 - 32 - 24) / 2);
    EXPECT_EQ (page->swatchArea().getHeight(), 72);
    EXPECT_EQ (page->identityRampArea().getWidth(), 460);
    EXPECT_EQ (page->fxRampArea().getY(), page->identityRampArea().getBottom() + 6);
    page->setSize (700, 900);
    EXPECT_EQ (page->swatchArea().getWidth(), (700 - 32 - 24) / 2);
    EXPECT_EQ (page->fxRampArea().getWidth(), (700 - 32 - 24) / 2);
}

TEST_F (GeneralPageTest, TheSwatchBoxAndTheRampsAreDrawnInTheCurrentPalette)
{
    for (const int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode == 0 ? "DARK" : "LIGHT");
        // The page was built before this call, so in the second round it has to draw in a palette
        // other than the one it last used.
        useMode (mode);
        page->setSize (700, 900);
        const auto shot = kobu::test::snapshot (*page);
        kobu::test::dumpPicture (shot, mode == 0 ? "settings-general-dark" : "settings-general-light");

        const auto box = page->swatchArea();
        // Two pixels in from the corner lies inside the outline and away from the text, so the
        // plain fill is read.
        EXPECT_EQ (shot.getPixelAt (box.getRight() - 2, box.getBottom() - 2), theme::surface) << "the swatch box";
        const auto bright = kobu::test::countPixels (shot, box.reduced (10, 8).withHeight (14),
                                                     [] (juce::Colour c) { return kobu::test::nearColour (c, theme::textBright, 40); });
        EXPECT_GT (bright, 40) << "the TEXT line";

        const std::pair<juce::Rectangle<int>, std::vector<juce::Colour>> ramps[] = {
            { page->identityRampArea(), { theme::stripHues.begin(), theme::stripHues.end() } },
            { page->fxRampArea(), { theme::fxSidechain, theme::fxFilter, theme::fxDelay, theme::fxReverb, theme::fxClipper,
                                    theme::fxCompressor, theme::fxLimiter } },
        };
        for (const auto& [area, colours] : ramps)
        {
            const auto cells = kobu::ui::GeneralPage::rampCells (area, (int) colours.size());
            ASSERT_EQ (cells.size(), colours.size());
            for (size_t i = 0; i < cells.size(); ++i)
            {
                SCOPED_TRACE (i + 1);
                const auto cell = cells[i];
                // The leftmost pixel at half height belongs to the outline, clear of the corners
                // and the number.
                EXPECT_TRUE (kobu::test::nearColour (shot.getPixelAt (cell.getX(), cell.getCentreY()), colours[i], 2))
                    << "outlined in the full colour";
                // The fill is the ramp colour at alpha 0x4c, 76 of 255 or about 30 percent, laid
                // over the window colour. It is read 3 pixels in, past the outline and before the
                // number.
                const auto faint = theme::window.overlaidWith (colours[i].withAlpha ((juce::uint8) 0x4c));
                EXPECT_TRUE (kobu::test::nearColour (shot.getPixelAt (cell.getX() + 3, cell.getY() + 3), faint, 3))
                    << "filled faintly";
                // Two pixels are taken off each side, so the outline, which has the same colour,
                // is not counted as part of the number.
                const auto number = kobu::test::countInk (shot, cell.reduced (2), colours[i], 40);
                EXPECT_GT (number, 4) << "numbered";
            }
        }
    }
}

TEST_F (GeneralPageTest, TheThreePagesInDarkAndLight)
{
    ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithText ("C:\\Music\\Night drive.kobu\n"));
    for (const int mode : { 0, 1 })
    {
        useMode (mode);
        kobu::ui::ProjectsPage projects;
        kobu::ui::AboutPage about;
        const std::pair<juce::Component*, const char*> pages[] = { { page.get(), "general" },
                                                                   { &projects, "projects" },
                                                                   { &about, "about" } };
        for (const auto& [component, name] : pages)
        {
            SCOPED_TRACE (name);
            component->setSize (900, component == page.get() ? 760 : 630);
            const auto shot = kobu::test::snapshot (*component);
            EXPECT_EQ (shot.getPixelAt (2, 2), theme::window) << "the page's background follows the theme";
            kobu::test::dumpPicture (shot, juce::String ("settings-") + name + (mode == 0 ? "-dark" : "-light"));
        }
        ASSERT_EQ (projects.recentButtons.size(), 1u);
        // The name is what follows the last backslash, without the extension, even where
        // backslashes do not separate folders.
        EXPECT_EQ (projects.recentButtons[0]->glyph, "Night drive");
        EXPECT_EQ (projects.recentButtons[0]->colour, theme::textDim) << "a Windows line here is no file";
        EXPECT_FALSE (projects.recentButtons[0]->onClick);
    }
}

// ---- PROJECTS and ABOUT ------------------------------------------------------------------

TEST_F (GeneralPageTest, TheProjectsPageListsTheRecentFilesAndOpensOnlyThoseThatExist)
{
    const auto there = folder.getChildFile ("Night drive.kobu");
    ASSERT_TRUE (there.replaceWithText ("{}"));
    const auto gone = folder.getChildFile ("gone.v2.kobu").getFullPathName();
    // The list mixes line endings, has an empty line and ends without a line break. The empty line
    // gives no button, while the missing file and the repeated path each keep theirs, which makes
    // three.
    ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithText (there.getFullPathName() + "\r\n\r\n" + gone + "\n"
                                                                 + there.getFullPathName()));
    kobu::ui::ProjectsPage projects;
    projects.setSize (600, 400);
    juce::StringArray opened;
    int news = 0, saves = 0, opens = 0;
    projects.onOpenRecent = [&] (const juce::String& path) { opened.add (path); };
    projects.onNewProject = [&] { ++news; };
    projects.onSaveProject = [&] { ++saves; };
    projects.onOpenProject = [&] { ++opens; };

    ASSERT_EQ (projects.recentButtons.size(), 3u);
    EXPECT_EQ (projects.recentButtons[0]->glyph, "Night drive");
    EXPECT_EQ (projects.recentButtons[0]->getTooltip(), there.getFullPathName());
    // Only the last extension is dropped, so a dot inside the name stays.
    EXPECT_EQ (projects.recentButtons[1]->glyph, "gone.v2");
    EXPECT_EQ (projects.recentButtons[1]->colour, theme::textDim);
    EXPECT_FALSE (projects.recentButtons[1]->onClick) << "a missing file does nothing";
    // The heights add up to 110: margin 12, heading 18, gap 6, buttons 32, space 18, heading 18
    // and gap 6.
    EXPECT_EQ (projects.recentButtons[0]->getBounds(), juce::Rectangle<int> (16, 12 + 18 + 6 + 32 + 18 + 18 + 6, 420, 28));
    projects.recentButtons[0]->onClick();
    projects.recentButtons[2]->onClick();
    // The first and the last button carry the same path, so both clicks must report it; the list
    // does not merge repeats.
    EXPECT_EQ (opened, juce::StringArray (there.getFullPathName(), there.getFullPathName()));

    projects.newButton.onClick();
    projects.saveButton.onClick();
    projects.openButton.onClick();
    EXPECT_EQ (news + saves + opens, 3);

    // Twelve lines give the eight buttons the list keeps; what passes the
    // bottom is cut.
    juce::StringArray many;
    for (int i = 0; i < 12; ++i)
        many.add (folder.getChildFile ("p" + juce::String (i) + ".kobu").getFullPathName());
    ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithText (many.joinIntoString ("\n")));
    projects.setSize (600, 350);
    projects.refresh();
    ASSERT_EQ (projects.recentButtons.size(), 8u);
    EXPECT_EQ (projects.recentButtons[0]->getHeight(), 28);
    // Rows are 32 apart, so the eighth starts at 110 + 224 = 334. The bottom limit is 350 - 12 =
    // 338, which leaves 4 pixels of its 28.
    EXPECT_EQ (projects.recentButtons[7]->getHeight(), 338 - (110 + 7 * 32)) << "cut to what is left";

    // A line of blanks counts as empty, so no button without a name appears.
    ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithText ("\n  \n"));
    projects.refresh();
    EXPECT_TRUE (projects.recentButtons.empty());
    EXPECT_TRUE (projects.recentLines.isEmpty());
}

// The same rule as on the GENERAL page, with the callback held back here too. Taking the check
// away again hides the button on a living page.
TEST_F (GeneralPageTest, TheAboutPageRunsOneCheckAtATime)
{
    kobu::ui::AboutPage about;
    about.setSize (900, 600);
    EXPECT_FALSE (about.checkButton.isVisible());
    std::vector<std::function<void()>> started;
    about.setCheckForUpdates ([&] (std::function<void()> done) { started.push_back (std::move (done)); });
    EXPECT_TRUE (about.checkButton.isVisible());
    EXPECT_EQ (about.checkButton.getBounds(), juce::Rectangle<int> (900 - 16 - 388, 14 + 8, 190, 30));
    about.checkButton.onClick();
    about.checkButton.onClick();
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (about.checkButton.getText(), "CHECKING...");
    started[0]();
    EXPECT_EQ (about.checkButton.getText(), "CHECK FOR UPDATES");
    about.setCheckForUpdates ({});
    EXPECT_FALSE (about.checkButton.isVisible());
}
} // namespace

namespace
{
// Every page at the window's default size, each with what it shows only at
// times (the update check, monitoring on, a status after COPY DIAGNOSTICS):
// every text, the tab bar's too, reads at the floor; the words named are
// drawn (a paint that draws several words in one font reads as one run under
// JUCE 7 and as a run a call under JUCE 8, so the runs are read one after
// another; blanks left out, a character past ASCII as '?'); no control of a
// page lies over another or outside it.
TEST_F (SettingsTest, EveryPageReadsAtTheTypeFloorWithNoControlOverAnother)
{
    // Unlocking, the library rows and the recent file all come before the window is built, so each
    // page already has its content when it is first shown.
    unlockAndFill();
    ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithText (folder.getChildFile ("Night drive.kobu").getFullPathName()));
    auto& w = buildWithDevices();
    // The layout checks hold for one size, so the test stops if the default size has changed.
    ASSERT_EQ (w.getContentComponent()->getWidth(), 900) << "the window at its default size";
    ASSERT_EQ (w.getContentComponent()->getHeight(), 660);
    // set runs after its page is shown and brings out what is not there by default; read lists
    // words that must then be drawn, written without their blanks.
    struct Case
    {
        SettingsWindow::Page page;
        std::function<void()> set;
        std::vector<const char*> read;
    };
    const std::vector<Case> cases {
        { SettingsWindow::General,
          [&] { w.generalPage->setCheckForUpdates ([] (std::function<void()>) {}); },
          { "UPDATES", "CHECKFORUPDATES", "FIRST-RUNGUIDE", "WATCHITAGAIN", "APPLYTOALL8NOW", "HEARNOTES",
            "DIM2?THECAPTIONUNDEREVERYKNOB", "12345678" } },
        { SettingsWindow::Ai, {}, { "PROVIDER", "TAGMODEL", "APIKEY", "GETAKEY", "CHOOSEFOLDER", "readsyoursamplenames",
                                    "noaudioeverleavesthismachine", "FORGETFOLDER", "CLEARLIBRARY" } },
        { SettingsWindow::Ai,
          [&] {
              // The order of the two AI cases matters: the first reads the open setup, and this
              // click folds it away for good.
              w.aiPanel->setupPill().onClick(); // the setup folded into its summary line
              w.aiPanel->setStatus ("tagging 3 of 10", theme::accent, false);
          },
          { "AISETUP", "OpenAI", "gpt-6-luna", "FOLDER", "tagging3of10", "noaudioeverleavesthismachine" } },
        { SettingsWindow::Samples, {}, { "REPEATS", "AVOIDREPEATINGSAMPLES", "remembering", "FILE", "VOICING", "STYLE",
                                         "loop", "IMPORTtags.csv", "7samplesindexed" } },
        { SettingsWindow::IO, {}, { "AUDIODEVICE", "In1", "In2", "In3", "KEYS", "PADS", "OUT", "SENDCLOCK", "FOLLOWCLOCK",
                                    "ECHONOTES" } },
        { SettingsWindow::Audio,
          [&] {
              // Changing the routing alone does not redraw the pills; the refresh carries it to
              // the page.
              rig.inputRouting.channels[0].hear = true;
              w.audioPage->refresh();
          },
          { "DEFAULTINPUT", "GLUE", "MUTEALL", "MONITORING", "BANKC", "HEAR", "24" } },
        { SettingsWindow::Midi, {}, { "DEFAULTMIDIIN", "SWITCHITONINI/O", "ROUTE", "CLEARALL", "itsownchannel.", "BANKA" } },
        { SettingsWindow::Mapping, {}, { "MIDIMAPPING", "NOCONTROLLEROPEN", "MIDIMAP", "CLEARALL", "PICKUP", "SMARTCHANNEL", "SHIFT(MIDI)",
                                         "ROWS/COLS", "MOVEWINDOW", "NOMAPPINGSYET", "SELECTEDMAPPING" } },
        { SettingsWindow::TimeStretch, {}, { "AVAILABLEINTHISBUILD", "SPECTRAL", "PIPELINE", "TONALITY", "COMPENSATE" } },
        { SettingsWindow::Projects, {}, { "PROJECT", "NEWPROJECT", "OPENPROJECT", "RECENT", "Nightdrive" } },
        { SettingsWindow::Render, {}, { "DESTINATION", "SHOWFOLDER", "ALLLOADED?RENDER", "NONE", "01", "empty", "RENDER",
                                        "mastercha" } },
        { SettingsWindow::About, [&] { w.aboutPage->copyButton.onClick(); },
          { "KOBUSTUDIO", "COPYDIAGNOSTICS", "SHOWLOGFILE", "Somethingnotworking?", "nothingloggedyet" } },
    };
    for (const auto& c : cases)
    {
        w.showPage (c.page);
        const auto title = w.tabs().getCurrentTabName();
        SCOPED_TRACE (title);
        if (c.set)
            c.set();
        // Gives layouts and updates that were posted as messages a chance to run before the texts
        // are read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        juce::StringArray seen;
        for (const auto& t : kobu::test::drawnTexts (w.tabs()))
        {
            EXPECT_GE (t.ink, theme::kCapitalsFloor)
                << t.component << " at " << t.area.toString() << ": \"" << t.text << "\" at height " << t.height;
            seen.add (t.text);
        }
        // Joined without separators, so a word is found whether it was drawn in one call or in
        // several.
        const auto read = seen.joinIntoString ({});
        for (const char* text : c.read)
            EXPECT_TRUE (read.contains (text)) << "\"" << text << "\" is read in " << seen.joinIntoString ("|");
        EXPECT_TRUE (read.contains (title.removeCharacters (" "))) << "the tab's own name";

        // The page's own controls: side by side, each inside the page.
        auto* page = w.tabs().getCurrentContentComponent();
        ASSERT_NE (page, nullptr);
        // The content of this tab is the scroller, whose children are not the page's controls, so
        // the check moves on to the page inside.
        if (c.page == SettingsWindow::Mapping)
            page = w.mappingPage;
        std::vector<juce::Component*> shown;
        // Hidden or empty children take no room and could not cover anything, so they are left
        // out.
        for (auto* child : page->getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
                shown.push_back (child);
        for (size_t i = 0; i < shown.size(); ++i)
        {
            EXPECT_TRUE (page->getLocalBounds().contains (shown[i]->getBounds()))
                << typeid (*shown[i]).name() << " at " << shown[i]->getBounds().toString();
            // Starts after i, so each pair is compared once and no control with itself. Controls
            // that merely touch do not intersect.
            for (size_t k = i + 1; k < shown.size(); ++k)
                EXPECT_FALSE (shown[i]->getBounds().intersects (shown[k]->getBounds()))
                    << typeid (*shown[i]).name() << " at " << shown[i]->getBounds().toString() << " and "
                    << typeid (*shown[k]).name() << " at " << shown[k]->getBounds().toString();
        }
        // The slash is removed because it would split the file name into a folder and a name:
        // "I/O" becomes "settings-page-io".
        kobu::test::dumpPicture (kobu::test::snapshot (w.tabs()),
                                 "settings-page-" + title.toLowerCase().removeCharacters ("/ "));
    }
}

TEST_F (SettingsTest, TheWindowShowsItsTabsAndPages)
{
    auto& w = build();
    w.showPage (SettingsWindow::General);
    // Null unless the variable is set, so a normal run writes no pictures here.
    const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT");
    for (const auto page : { SettingsWindow::General, SettingsWindow::Ai, SettingsWindow::Projects })
    {
        SCOPED_TRACE (page);
        w.showPage (page);
        const auto picture = w.tabs().createComponentSnapshot (w.tabs().getLocalBounds(), true, 1.0f);
        EXPECT_EQ (picture.getWidth(), w.getContentComponent()->getWidth());
        // The tab bar's names and the page's own texts are drawn.
        const auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.55f; };
        // The bar and the page are counted apart, because the tab names alone would otherwise pass
        // for a page that drew nothing.
        EXPECT_GT (kobu::test::countPixels (picture, { 0, 0, picture.getWidth(), 30 }, bright), 100);
        EXPECT_GT (kobu::test::countPixels (picture, { 0, 30, picture.getWidth(), picture.getHeight() - 30 }, bright), 100);
        if (dump != nullptr)
        {
            juce::File out (juce::String (dump) + "-settings-" + juce::String ((int) page) + ".png");
            // A JUCE file stream adds to the end of an existing file, so an old picture has to go
            // first or the new one would be written behind it.
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (picture, stream);
        }
    }
}

TEST_F (SettingsTest, TheMappingTabShowsItsButtonAndThePadGrid)
{
    buildWithDevices();
    window->showPage (SettingsWindow::Mapping);
    // Refers into the window, so it must not be used after the reset at the end.
    const auto& page = *window->mappingPage;
    ASSERT_TRUE (page.isShowing());
    EXPECT_TRUE (page.midiMapButton.isShowing());
    EXPECT_TRUE (page.rows.isShowing());
    EXPECT_TRUE (page.columns.isShowing());
    EXPECT_EQ (page.rows.currentText(), "4") << "the map's default 4 x 4";
    EXPECT_LT (page.midiMapButton.getRight(), page.getWidth());
    EXPECT_LT (page.midiMapButton.getBottom(), page.rows.getY()) << "the button above the grid size";
    EXPECT_LT (page.rows.getRight(), page.columns.getX());

    auto& tabs = window->tabs();
    const auto picture = tabs.createComponentSnapshot (tabs.getLocalBounds(), true, 1.0f);
    const auto bright = [] (juce::Colour c) { return c.getBrightness() > 0.55f; };
    // The page sits inside a scroller, so its bounds are converted to the picture's coordinates
    // first. Only the top 70 pixels are counted, so the pad grid choosers further down cannot make
    // up for a missing button or text.
    EXPECT_GT (kobu::test::countPixels (picture, tabs.getLocalArea (&page, page.getLocalBounds()).withHeight (70),
                                        bright),
               100)
        << "the button, the instruction and the heading are drawn";
    if (const char* dump = std::getenv ("KOBU_DUMP_SCREENSHOT"))
    {
        juce::File out (juce::String (dump) + "-settings-mapping.png");
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
    }
    window.reset(); // before the registry and the map it was built on
}
} // namespace
