#include "ai/KeyStore.h"
#include "aipanel/AiPanel.h"
#include "common/UiState.h"
#include "project/RecentProjects.h"
#include "project/UpdateCheck.h"
#include "render/RenderPage.h"
#include "settings/AboutPage.h"
#include "settings/AudioPage.h"
#include "settings/GeneralPage.h"
#include "settings/MappingPage.h"
#include "settings/MidiPage.h"
#include "settings/ProjectsPage.h"
#include "settings/SettingsWindow.h"
#include "shell/MainComponentTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kobu::ui::SettingsWindow;
using kobu::ui::UpdateCheck;

class SettingsWiringTest : public kobu::test::MainComponentFixture
{
protected:
    void SetUp() override
    {
        MainComponentFixture::SetUp();
        kobu::ai::setVaultForTests ([] (const juce::String&, const juce::String&) { return true; },
                                    [] (const juce::String&) { return juce::String(); });
        asks.save = [this] (const juce::File&, std::function<void (juce::File)>) { ++saveChoosers; };
        asks.open = [this] (const juce::File&, std::function<void (juce::File)>) { ++openChoosers; };
    }

    void TearDown() override
    {
        main.reset();
        kobu::ai::setVaultForTests ({}, {});
        MainComponentFixture::TearDown();
    }

    SettingsWindow& window()
    {
        main->ensureSettings();
        return *main->getSettingsWindow();
    }

    int saveChoosers = 0, openChoosers = 0;
};

TEST_F (SettingsWiringTest, TheWindowIsBuiltOnceAndKeepsItsPageState)
{
    EXPECT_EQ (main->getSettingsWindow(), nullptr) << "built on first use";
    auto& w = window();
    w.selectPage (SettingsWindow::Render);
    w.aiPanel->setAiSetupOpen (false);
    main->ensureSettings();
    EXPECT_EQ (main->getSettingsWindow(), &w);
    EXPECT_EQ (w.currentTab(), w.tabOf (SettingsWindow::Render));
    EXPECT_FALSE (w.aiPanel->aiSetupOpen);
    EXPECT_FALSE (w.isVisible()) << "ensuring does not show it";
}

TEST_F (SettingsWiringTest, OpeningAPageSelectsItsTabOrTheFirst)
{
    main->openSettingsPage (SettingsWindow::IO);
    auto& w = *main->getSettingsWindow();
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.currentTab(), 0) << "no I/O tab in this window";
    main->openSettingsPage (SettingsWindow::Render);
    EXPECT_EQ (w.currentTab(), w.tabOf (SettingsWindow::Render));
    w.closeButtonPressed();

    // Settings... reopens on the last tab, with the recent list read again.
    const auto song = folder.getChildFile ("song.kobu");
    ASSERT_TRUE (song.replaceWithText ("{}"));
    ASSERT_TRUE (kobu::ui::recentProjectsFile().replaceWithText (song.getFullPathName()));
    main->openSettings();
    EXPECT_TRUE (w.isVisible());
    EXPECT_EQ (w.currentTab(), w.tabOf (SettingsWindow::Render));
    EXPECT_EQ (w.projectsPage->recentLines, juce::StringArray (song.getFullPathName()));
}

TEST_F (SettingsWiringTest, TheMappingPageEntersMapModeAndMovesThePadWindow)
{
    EXPECT_EQ (window().mappingPage, nullptr) << "no device manager on this rig";
    main.reset();
    juce::AudioDeviceManager devices;
    rig.devices = &devices;
    main = std::make_unique<MainComponent> (rig);

    main->openSettingsPage (SettingsWindow::Mapping);
    auto& w = *main->getSettingsWindow();
    ASSERT_NE (w.mappingPage, nullptr);
    EXPECT_EQ (w.currentTab(), w.tabOf (SettingsWindow::Mapping));
    auto& page = *w.mappingPage;

    // MIDI MAP: the window goes and the main window is in map mode.
    EXPECT_TRUE (w.isVisible());
    page.midiMapButton.onClick();
    EXPECT_FALSE (w.isVisible());
    EXPECT_TRUE (main->getMapOverlay().isActive());
    main->midi ().setMapMode (false);

    // A new pad grid size reaches the scenes panel's pad window at once.
    kobu::ui::MidiMap::Binding pad;
    pad.target = "g.pad.0.0";
    rig.midiMap.bindings.push_back (pad);
    page.rows.choose (1);
    page.columns.choose (2);
    auto* panel = main->getScenesPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->padWindow().rows, 2);
    EXPECT_EQ (panel->padWindow().cols, 3);

    main.reset(); // before the device manager it was built with
    rig.devices = nullptr;
}

TEST_F (SettingsWiringTest, TheDevicePagesFollowTheRoutingTables)
{
    main.reset();
    juce::AudioDeviceManager devices;
    rig.devices = &devices;
    main = std::make_unique<MainComponent> (rig);
    main->openSettingsPage (SettingsWindow::Audio);
    auto& w = *main->getSettingsWindow();
    ASSERT_NE (w.audioPage, nullptr);
    ASSERT_NE (w.midiPage, nullptr);
    ASSERT_NE (w.ioPage, nullptr);

    // Changed elsewhere (the mixer, a project, the map): the pages show it at once.
    rig.inputRouting.setSource (3, {});
    EXPECT_EQ (w.audioPage->sourceField (3).selectedIndex, 1) << "none of its own";
    rig.midiRouting.setLink (4, "", 2);
    EXPECT_TRUE (w.midiPage->notConnected (4)) << "CH 2 of a default that is not open";

    main.reset(); // before the device manager it was built with
    rig.devices = nullptr;
}

TEST_F (SettingsWiringTest, TheRenderPageAsksTheMainComponentAboutItsPlayers)
{
    auto& render = *window().renderPage;
    rig.engine.strip (3).mode.store (kobu::ModeKit);
    EXPECT_EQ (render.nameOf (3), "NEW KIT") << "a KIT player with an unnamed kit";
    EXPECT_EQ (render.kitOf (3), main->sounds().kitSetOf (3));
    EXPECT_EQ (render.kitOf (4), nullptr) << "not a KIT player";
    EXPECT_EQ (render.nameOf (4), main->players().nameOf (4));

    rig.engine.strip (5).stemMask.store (5);
    EXPECT_EQ (render.stemMaskOf (5), 5);

    // No stem router on this rig.
    EXPECT_FALSE (render.stemsWaiting (5));
    EXPECT_EQ (render.stemsOf (5), nullptr);
    EXPECT_FALSE (render.stemsPreparing) << "set only with a stem router";
    EXPECT_FALSE (render.trackSpanOf (5).has_value());

    const auto file = wav ("kick.wav");
    main->players().loadStrip (2, file.getFullPathName(), true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return render.sampleOf (2) != nullptr; }));
    EXPECT_EQ (render.sampleOf (2), main->players().sampleOf (2));
    EXPECT_EQ (render.sourcePathOf (2), file.getFullPathName());
    EXPECT_EQ (render.captureSession().players.size(), (size_t) MainComponent::kPlayers);

    for (const int outside : { -1, 24, 1000 })
    {
        EXPECT_EQ (render.sampleOf (outside), nullptr);
        EXPECT_EQ (render.stemMaskOf (outside), 0);
        EXPECT_FALSE (render.stemsWaiting (outside));
        EXPECT_EQ (render.kitOf (outside), nullptr);
        EXPECT_TRUE (render.nameOf (outside).isEmpty());
        EXPECT_TRUE (render.sourcePathOf (outside).isEmpty());
    }
    EXPECT_EQ (window().aiPanel->hearingProgress(), std::make_pair (0, 0));

    // A SYNTH player renders under its preset's name.
    rig.engine.strip (6).mode.store (kobu::ModeSynth);
    EXPECT_EQ (render.nameOf (6), juce::String (rig.engine.strip (6).synth.nameText()));
}

TEST_F (SettingsWiringTest, APlayerRendersUnderItsSampleNameAfterTheProjectIsOpenedAgain)
{
    // An opened project captions its strips with the file's name and length;
    // the render must still name the file after the sample alone.
    auto& render = *window().renderPage;
    main->players().loadStrip (2, wav ("snare02.wav").getFullPathName(), true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->players().sampleOf (2) != nullptr; }));
    EXPECT_EQ (render.nameOf (2), "snare02");

    const auto song = folder.getChildFile ("names.kobu");
    main->project().saveProjectTo (song, {});
    main->project().resetProject();
    ASSERT_TRUE (main->project().openProjectFile (song, true));
    ASSERT_NE (main->players().sampleOf (2), nullptr);
    EXPECT_EQ (render.nameOf (2), "snare02") << "strip caption: " << main->players().nameOf (2);
    main->openSettingsPage (SettingsWindow::Render);
    EXPECT_EQ (render.rows[2]->name, "snare02");
}

TEST_F (SettingsWiringTest, TheRenderTabShownAgainReadsItsPlayersAgain)
{
    main->openSettingsPage (SettingsWindow::Render);
    auto& w = *main->getSettingsWindow();
    auto& render = *w.renderPage;
    EXPECT_FALSE (render.rows[2]->loaded);
    w.closeButtonPressed();

    // Loaded while the window was away; the tab never stopped being the one shown.
    main->players().loadStrip (2, wav ("kick.wav").getFullPathName(), true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->players().sampleOf (2) != nullptr; }));
    EXPECT_FALSE (render.rows[2]->loaded);
    main->openSettings();
    EXPECT_TRUE (render.rows[2]->loaded) << "the row shows what the player holds now";
    EXPECT_EQ (render.rows[2]->name, main->players().nameOf (2));
}

TEST_F (SettingsWiringTest, TheGeneralPageActsOnTheEightStripsOnScreen)
{
    auto& w = window();
    EXPECT_TRUE (w.generalPage->checkButton.isVisible()) << "the update check is wired";
    EXPECT_TRUE (w.aboutPage->checkButton.isVisible());

    w.generalPage->editOpen.onClick();
    w.generalPage->grid.choose (4);
    for (int r = 0; r < MainComponent::kRows; ++r)
        EXPECT_FALSE (main->stripRow (r).isEditRowOpen()) << "stored only";
    w.generalPage->applyButton.onClick();
    for (int r = 0; r < MainComponent::kRows; ++r)
    {
        EXPECT_TRUE (main->stripRow (r).isEditRowOpen());
        EXPECT_EQ (main->stripRow (r).gridDivision(), 4);
    }
    w.generalPage->topShut.onClick();
    for (int r = 0; r < MainComponent::kRows; ++r)
        EXPECT_TRUE (main->stripRow (r).isTopRowClosed());

    main->openSettingsPage (SettingsWindow::General);
    w.generalPage->watchButton.onClick();
    EXPECT_FALSE (w.isVisible());
    EXPECT_TRUE (main->guideStarted());
    EXPECT_TRUE (kobu::ui::UiState::read().guideSeen);
}

TEST_F (SettingsWiringTest, TheProjectsPageRunsTheProjectCommands)
{
    auto& projects = *window().projectsPage;
    projects.saveButton.onClick();
    EXPECT_EQ (saveChoosers, 1) << "no current project: the save chooser";
    projects.openButton.onClick();
    EXPECT_EQ (openChoosers, 1);
    projects.newButton.onClick();
    EXPECT_TRUE (logHas ("project: new"));

    const auto song = folder.getChildFile ("song.kobu");
    main->project().saveProjectTo (song, {});
    main->project().resetProject();
    main->openSettings();
    ASSERT_EQ (projects.recentButtons.size(), 1u);
    projects.recentButtons[0]->onClick();
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->project().currentProjectPath() == song; }));
}

TEST_F (SettingsWiringTest, OpeningTheSettingsOnAnyTabLeavesTheProjectUnsavedOnlyIfItWas)
{
    // A fresh project stores an engine the TIME-STRETCH page does not offer
    // by name: building that page must not rewrite it.
    ASSERT_FALSE (main->project().hasUnsavedWork());
    main->openSettingsPage (SettingsWindow::TimeStretch);
    EXPECT_FALSE (main->project().hasUnsavedWork());
    for (int page = 0; page < SettingsWindow::kPages; ++page)
        main->openSettingsPage ((SettingsWindow::Page) page);
    EXPECT_FALSE (main->project().hasUnsavedWork()) << "showing a page changes nothing";
}

TEST_F (SettingsWiringTest, ANewProjectEmptiesEveryStripAndBecomesTheBaseline)
{
    const auto file = wav ("loop.wav");
    main->players().loadStrip (1, file.getFullPathName(), true);
    ASSERT_TRUE (kobu::test::dispatchUntil ([&] { return main->players().sampleOf (1) != nullptr; }));
    main->project().saveProjectTo (folder.getChildFile ("a.kobu"), {});
    main->setScreenPosition (1);
    main->project().resetProject();
    EXPECT_TRUE (main->players().pathOf (1).isEmpty());
    EXPECT_EQ (main->players().sampleOf (1), nullptr);
    std::shared_ptr<const kobu::SampleData> last;
    for (std::shared_ptr<const kobu::SampleData> s; rig.engine.strip (1).sampleRing.pop (s);)
        last = s;
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->frames, 64) << "a silent sound silences the strip";
    EXPECT_TRUE (last->path.empty());
    EXPECT_EQ (main->project().currentProjectPath(), juce::File());
    EXPECT_FALSE (main->project().hasUnsavedWork());
}

// ---- CHECK FOR UPDATES ---------------------------------------------------------------

class UpdateWiringTest : public SettingsWiringTest
{
protected:
    void SetUp() override
    {
        SettingsWiringTest::SetUp();
        if (const char* url = std::getenv ("KOBU_UPDATE_URL"))
            savedUrl = url;
        const auto feed = folder.getChildFile ("feed.json");
        ASSERT_TRUE (feed.replaceWithText (R"({"version":"0.2.0"})"));
        setenv ("KOBU_UPDATE_URL", feed.getFullPathName().toRawUTF8(), 1);
        UpdateCheck::resetForTests();
        UpdateCheck::Seams seams;
        seams.showBox = [this] (const juce::String& title, const juce::String&, const juce::StringArray&,
                                std::function<void (int)>) { events.add ("box:" + title); };
        seams.applicationExists = [] { return true; };
        UpdateCheck::setSeamsForTests (seams);
    }

    void TearDown() override
    {
        UpdateCheck::shutdown();
        UpdateCheck::setSeamsForTests ({});
        UpdateCheck::resetForTests();
        setenv ("KOBU_UPDATE_URL", savedUrl.c_str(), 1);
        SettingsWiringTest::TearDown();
    }

    juce::StringArray events;
    std::string savedUrl;
};

TEST_F (UpdateWiringTest, DoneRunsOnTheMessageThreadBeforeTheBox)
{
    kobu::ui::UpdateCheck::checkNow ([this] {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        events.add ("done");
    });
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return events.size() == 2; }));
    EXPECT_EQ (events.joinIntoString (","), "done,box:You're up to date");

    // The pages' buttons are back before the box shows.
    events.clear();
    auto& general = *window().generalPage;
    auto& about = *window().aboutPage;
    general.checkButton.onClick();
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return events.size() == 1; }));
    EXPECT_FALSE (general.isChecking());
    EXPECT_EQ (general.checkButton.getText(), "CHECK FOR UPDATES");
    about.checkButton.onClick();
    EXPECT_EQ (about.checkButton.getText(), "CHECKING...");
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return events.size() == 2; }));
    EXPECT_EQ (about.checkButton.getText(), "CHECK FOR UPDATES");
}

TEST_F (UpdateWiringTest, APageGoneBeforeTheCheckEndsIsLeftAlone)
{
    window().aboutPage->checkButton.onClick();
    window().generalPage->checkButton.onClick();
    main.reset(); // the window and its pages with it
    ASSERT_TRUE (kobu::test::dispatchUntil ([this] { return events.size() == 2 && UpdateCheck::runningChecks() == 0; }));
    EXPECT_EQ (events.joinIntoString (","), "box:You're up to date,box:You're up to date");
}
} // namespace
