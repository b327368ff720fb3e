#include "MainComponent.h"
#include "ai/AiTagger.h"
#include "browser/SamplesPanel.h"
#include "browser/SamplesTab.h"
#include "browser/TracksPanel.h"
#include "create/CreatePanel.h"
#include "edit/EditWindow.h"
#include "look/DrawerTab.h"
#include "master/MasterBar.h"
#include "master/MasterFxBar.h"
#include "midi/MapOverlay.h"
#include "mixer/FxEditor.h"
#include "mixer/MixerPanel.h"
#include "project/RecentProjects.h"
#include "render/RenderPage.h"
#include "render/ShareController.h"
#include "render/SharePanel.h"
#include "scenes/ScenesPanel.h"
#include "settings/GuideController.h"
#include "settings/GuideOverlay.h"
#include "settings/SettingsWindow.h"
#include "shell/Heartbeat.h"
#include "shell/RecoveryBar.h"
#include "strips/StripComponent.h"

#include "render/ShareFlow.h" // the share flow's state goes with the component

#include "common/Environment.h"
#include "common/HookValues.h"
#include "common/UiState.h"
#include "kobu/AppData.h"
#include "kobu/AudioHost.h"
#include "kobu/Diagnostics.h"

#include <cstdlib>

namespace
{
constexpr int kMasterBarHeight = 52;
constexpr int kRecoveryBarHeight = 34;

/** When the program was loaded, before anything of this run was written. */
const juce::Time runStart = juce::Time::getCurrentTime();

/** Where earlier runs may have left staging files and takes: the program's
    own folders, every folder saves go to, and the projects that may name a
    take of the take folder. */
kobu::ui::TakesController::LeftBehind leftBehind (kobu::Rig& rig)
{
    kobu::ui::TakesController::LeftBehind where;
    where.runStart = runStart;
    if (const auto* host = dynamic_cast<kobu::AudioHost*> (&rig))
        where.takeFolder = host->masterTakeFolder;
    where.ownFolders.add (kobu::appDataFolder());
    if (where.takeFolder != juce::File())
        where.ownFolders.add (where.takeFolder);
    const auto save = [&where] (const juce::File& folder) {
        if (folder != juce::File() && ! where.saveFolders.contains (folder) && ! where.ownFolders.contains (folder))
            where.saveFolders.add (folder);
    };
    save (kobu::musicFolder());
    if (const auto bounce = kobu::ui::uiState().bounceFolder; juce::File::isAbsolutePath (bounce))
        save (juce::File (bounce));
    save (kobu::ui::RenderPage::savedFolder());
    where.projects.add (kobu::ui::ProjectController::recoveryFolder().getChildFile ("autosave.kobu"));
    for (const auto& line : kobu::ui::readRecentProjects())
        if (juce::File::isAbsolutePath (line.trim()))
        {
            where.projects.add (juce::File (line.trim()));
            save (juce::File (line.trim()).getParentDirectory());
        }
    return where;
}
/** Where the window's tag library keeps its files, and the home folder below
    which it adopts sample folders. */
std::string libraryDataFolder() { return kobu::appDataFolder().getFullPathName().toStdString(); }
std::string libraryHomeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
}

constexpr int kBottomRowHeight = 81;
constexpr int kFloatingTop = 53; ///< the floating panels hang just under the master bar

} // namespace

MainComponent::MainComponent (kobu::Rig& r) : MainComponent (r, Seams {}) {}

MainComponent::MainComponent (kobu::Rig& r, Seams seams)
    : rig (r),
      library (libraryDataFolder(), libraryHomeFolder()),
      asks (*this, look, seams.asks),
      host (kobu::ui::systemHost (delays, seams.host)),
      controllers (rig, asks.bound(), host, statusLine, focus, sceneGrid, library, createSettings,
                   std::move (seams.listenModel), controllerPorts())
{
    tooltipWindow.setLookAndFeel (&look);
    setLookAndFeel (&look);
    // Alert windows and menus opened without a parent take the default look:
    // make it this one, so they are in the theme as well.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    look.alertOwner = this;
    const auto switches = kobu::ui::readStartupSwitches();
    steps = std::move (seams.steps);

    midi().loadRouting();
    buildMasterBar();
    buildCreatePanel();
    buildScenesPanel();

    // The keys of "ai.json" moved into the key store before the window opened.
    kobu::logSystemHeader ("app", kobu::hooks::hookVariablesSet());
    loadLibrary (std::move (seams.library));
    passes().setUpHearPass (switches.hearPassOff, switches.hearPassFake);
    buildMasterFxBar();
    buildStripRows();
    dock.build();
    buildMixer();
    buildSideTabs();
    buildTracksView();
    buildDjKey();

    for (int i = 0; i < kRows; ++i)
        strips[(size_t) i]->setTakeOptions (players().takeCountInOf (i), players().takeLoopOf (i),
                                            players().takeOverdubOf (i));
    setPlayerDefaults();
    setScreen (0);
    masterBar->setAudioState (rig.engine.underruns(), deviceLine());
    project().recordBaselines();
    if (steps.firstBlock)
        steps.firstBlock (*this);
    for (int r = 0; r < kRows; ++r)
        stripRow (r).refresh();
    project().checkForCrash();
    takes().lookBackAtStart (leftBehind (rig));
    if (steps.afterRecovery)
        steps.afterRecovery (*this);
    project().startAutosave (kobu::ui::Heartbeat::kHz);
    project().startUpdateCheck();
    setWantsKeyboardFocus (true);
    attachWindowInput();
    buildMapTargets();
    buildMapOverlay();
    buildGuideOverlay();
    guide().maybeStartGuide (switches.guideSuppressed);
    midi().loadMidiMap();
    setScreenPosition (std::max (focus.editChannel, 0));
    midi().clampPadWindow();
    runLateHooks();
    if (steps.lateBlock)
        steps.lateBlock (*this);

    setSize (kWidth, kHeight);
    startHeartbeat();
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe != nullptr && safe->isShowing())
            safe->grabKeyboardFocus();
    });
}

MainComponent::~MainComponent()
{
    heartbeat.reset();
    endRun();
    takes().dropWaitingTakes();
    asks.closeQuestion();
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainComponent::endRun()
{
    keys().releaseAuditionNotes();
    // Nothing the rig or the routing tables call later may reach this
    // component once it is gone.
    rig.onMasterTake = nullptr;
    rig.inputRouting.onChange = nullptr;
    rig.midiRouting.onChange = nullptr;
    project().endRun();
}

std::future<kobu::ui::TagLibrary> MainComponent::readLibraryBeside()
{
    return std::async (std::launch::async, [data = libraryDataFolder(), home = libraryHomeFolder()] {
        kobu::ui::TagLibrary read (data, home);
        read.load();
        return read;
    });
}

void MainComponent::loadLibrary (std::future<kobu::ui::TagLibrary> readBeside)
{
    if (readBeside.valid())
        library = readBeside.get();
    else
        library.load();
    size_t unanswered = 0;
    for (const auto& row : library.rows())
        if (! row.kind.value.has_value())
            ++unanswered;
    kobu::diagLog ("library: " + juce::String ((juce::int64) library.size()) + " rows, "
                   + juce::String ((juce::int64) unanswered) + " with no loop/one-shot answer");
    // What the names left open is decided from the audio, in the background.
    if (unanswered > 0)
        passes().getKindPass().start (library, [] (int, int) {});
}

juce::String MainComponent::deviceLine() const
{
    return juce::String ("Kobu Studio ") + kobu::kProductVersion + juce::String::fromUTF8 ("  \xc2\xb7  ")
           + rig.statusText();
}

void MainComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // Over the whole window, above everything else, without taking the keys.
    if (mapOverlay != nullptr)
    {
        mapOverlay->setBounds (getLocalBounds());
        mapOverlay->toFront (false);
    }
    if (guideOverlay != nullptr)
    {
        guideOverlay->setBounds (getLocalBounds());
        if (guideOverlay->isActive())
            guideOverlay->toFront (false);
    }

    // The floating panels hang at the right edge just under the master bar.
    const int floatingHeight = std::max (0, h - kFloatingTop);
    if (scenesPanel != nullptr && scenesPanel->isVisible())
    {
        const int pw = std::min (w, scenesPanel->preferredWidth());
        const int ph = std::min (floatingHeight, scenesPanel->preferredHeight());
        scenesPanel->setBounds (w - pw, kFloatingTop, pw, ph);
        scenesPanel->toFront (false); // over the strip rows it hangs across
    }
    if (sharePanel != nullptr && sharePanel->isVisible())
    {
        const int pw = std::min (w, kobu::ui::SharePanel::kWidth);
        sharePanel->setBounds (w - pw, kFloatingTop, pw, std::min (floatingHeight, kobu::ui::SharePanel::kHeight));
        sharePanel->toFront (false);
    }
    placeCreatePanel();

    // What is left for the bars, columns and strip rows; removeFromTop and
    // its kin never take more than there is, so nothing gets a negative size.
    auto area = getLocalBounds();
    masterBar->setBounds (area.removeFromTop (kMasterBarHeight));
    for (auto* bar : { recoveryBar.get(), keptTakesBar.get() })
        if (bar != nullptr)
        {
            bar->setBounds (area.removeFromTop (kRecoveryBarHeight));
            area.removeFromTop (1);
        }

    auto bottom = area.removeFromBottom (kBottomRowHeight);
    if (drawerTab != nullptr)
    {
        drawerTab->setBounds (bottom.removeFromLeft (std::min (w, kobu::ui::DrawerTab::preferredWidth())));
        drawerTab->setOpen (focus.editChannel >= 0);
    }
    masterFxBar->setBounds (bottom);

    if (samplesTab != nullptr)
        samplesTab->setBounds (area.removeFromLeft (kobu::ui::SamplesTab::kWidth));
    if (samplesPanel != nullptr && samplesPanel->isVisible())
        samplesPanel->setBounds (area.removeFromLeft (w < 1240 ? 340 : 420));
    if (tracksPanel != nullptr && tracksPanel->isVisible())
        tracksPanel->setBounds (area.removeFromLeft (juce::jlimit (340, 600, w - 820)));

    // The mixer stands in place of the strip rows and of the edit window.
    if (mixerPanel != nullptr)
        mixerPanel->setBounds (area);

    if (auto* editWindow = dock.window(); editWindow != nullptr && focus.editChannel >= 0)
    {
        editWindow->setBounds (area.removeFromBottom (std::max (210, area.getHeight() / 3)));
        area.removeFromBottom (1);
        if (scenesPanel != nullptr && scenesPanel->isVisible())
        {
            const auto panel = scenesPanel->getBounds();
            const int cut = std::max (0, editWindow->getY() - 1 - panel.getY());
            if (cut < panel.getHeight())
                scenesPanel->setBounds (panel.withHeight (cut));
        }
    }

    // Two columns of four rows; neighbours share their one-pixel edge.
    const int left = std::min (area.getWidth(), area.getWidth() / 2 + 1);
    const int rowStep = area.getHeight() / 4;
    for (int p = 0; p < kRows; ++p)
    {
        auto& row = *strips[(size_t) p];
        row.setEditWindowClosed (focus.editChannel < 0);
        const int column = p % 2, line = p / 2;
        const int x = column == 0 ? area.getX() : area.getX() + left - 1;
        const int rw = column == 0 ? left : std::max (0, area.getWidth() - left + 1);
        const int y = area.getY() + line * rowStep;
        const int rh = line < 3 ? rowStep + 1 : area.getBottom() - y;
        row.setBounds (x, y, rw, std::max (0, std::min (rh, area.getBottom() - y)));
    }
    placeStripPopups();
    hideCoveredStrips();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (theme::backdrop);
    if (! firstPaintLogged)
    {
        // Tools that drive the window wait for this line before they act.
        firstPaintLogged = true;
        juce::MessageManager::callAsync ([] { kobu::diagLog ("window: first paint, ready"); });
    }
}
