#include "MainComponent.h"

#include "kobu/AppData.h"
#include "kobu/Diagnostics.h"
#include "shell/Environment.h"

#include <cstdlib>

namespace
{
constexpr int kMasterFxBarHeight = 56;
constexpr int kRecoveryBarHeight = 34;

} // namespace

MainComponent::StartupSwitches MainComponent::readStartupSwitches()
{
    StartupSwitches s;
    const auto hear = kobu::ui::environmentText ("KOBU_HEAR_PASS");
    s.hearPassOff = hear.equalsIgnoreCase ("off");
    s.hearPassFake = hear.equalsIgnoreCase ("fake");
    s.guideSuppressed = kobu::ui::environmentText ("KOBU_GUIDE").equalsIgnoreCase ("off")
                        || kobu::ui::environmentText ("KOBU_NO_WELCOME").startsWithChar ('1');
    return s;
}

MainComponent::MainComponent (kobu::Rig& r)
    : rig (r),
      transport (r.transport),
      engine (r.engine),
      inputRouting (r.inputRouting),
      midiRouting (r.midiRouting),
      midiMap (r.midiMap),
      library (kobu::appDataFolder().getFullPathName().toStdString(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString())
{
    tooltipWindow.setLookAndFeel (&look);
    setLookAndFeel (&look);
    dialogPort = kobu::ui::dialogs::windowPort (this);
    const auto switches = readStartupSwitches();

    loadRouting();
    buildMasterBar();
    buildCreatePanel();
    buildScenesPanel();
    keyNotes.fill (127);

    // The keys of "ai.json" moved into the key store before the window opened.
    kobu::logSystemHeader ("app");
    loadLibrary();
    setUpHearPass (switches);
    buildMasterFxBar();
    buildStripRows();
    buildEditWindow();
    buildMixer();

    takeCountIn.fill (true);
    takeLoop.fill (true);
    takeOverdub.fill (false);
    for (int i = 0; i < kRows; ++i)
        strips[(size_t) i]->setTakeOptions (takeCountIn[(size_t) i], takeLoop[(size_t) i], takeOverdub[(size_t) i]);
    setPlayerDefaults();
    setScreen (0);
    masterBar->setAudioState (engine.underruns(), deviceLine());
    recordBaselines();
    checkForCrash();
    autosavePeriodTicks = kTimerHz * autosavePeriodSeconds();
    startUpdateCheck();
    setWantsKeyboardFocus (true);
    buildMapTargets();
    buildMapOverlay();
    buildGuideOverlay();
    maybeStartGuide (switches);
    loadMidiMap();
    setScreenPosition (std::max (editChannel, 0));
    clampPadWindow();

    setSize (kWidth, kHeight);
    startTimerHz (kTimerHz);
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe != nullptr && safe->isShowing())
            safe->grabKeyboardFocus();
    });
}

MainComponent::~MainComponent()
{
    sceneLoader.reset(); // joined before anything its results would touch goes
    stopTimer();
    endRun();
    question.reset();
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MainComponent::loadLibrary()
{
    library.load();
    size_t unanswered = 0;
    for (const auto& row : library.rows())
        if (! row.kind.value.has_value())
            ++unanswered;
    kobu::diagLog ("library: " + juce::String ((juce::int64) library.size()) + " rows, "
                   + juce::String ((juce::int64) unanswered) + " with no loop/one-shot answer");
    // What the names left open is decided from the audio, in the background.
    if (unanswered > 0)
        kindPass.start (library, [] (int, int) {});
}

juce::String MainComponent::deviceLine() const
{
    return juce::String ("Kobu Studio ") + kobu::kProductVersion + juce::String::fromUTF8 ("  \xc2\xb7  ")
           + rig.statusText();
}

void MainComponent::resized()
{
    auto r = getLocalBounds();
    masterBar->setBounds (r.removeFromTop (kobu::ui::MasterBar::kRowHeight));
    if (recoveryBar != nullptr)
        recoveryBar->setBounds (r.removeFromTop (kRecoveryBarHeight));
    masterFxBar->setBounds (r.removeFromBottom (kMasterFxBarHeight));
    // The mixer stands in place of the strip rows.
    if (mixer != nullptr)
        mixer->setBounds (r);
    const int rowHeight = r.getHeight() / kRows;
    if (editWindow != nullptr)
        editWindow->setBounds (r.withHeight (rowHeight * kRows)); // over the rows
    for (auto& row : strips)
        row->setBounds (r.removeFromTop (rowHeight));
    hideCoveredStrips();
    placeCreatePanel();
    // Over the whole window, above everything else.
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

void MainComponent::refreshInputBadges()
{
    // The rows draw their input and MIDI badges from the routing tables.
    ++badgeRefreshes;
    for (auto& row : strips)
        if (row != nullptr)
            row->repaint();
}
