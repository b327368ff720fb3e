// The main component's master bar and master effects bar.

#include "shell/MainComponent.h"

#include "hooks/StartupHooks.h"
#include "master/Mp3Encoder.h"

#include "kobu/Diagnostics.h"

void MainComponent::buildMasterBar()
{
    masterBar = std::make_unique<kobu::ui::MasterBar> (transport);
    addAndMakeVisible (*masterBar);
    // The desktop host shows SAMPLES and TRACKS and runs on its own clock.
    masterBar->setSettingsVisible (false);
    masterBar->setSync (false);
    masterBar->onScreen = [this] (int s) { setScreen (s); };
    masterBar->chordScreen().onStepProgression = [this] (int delta) { stepProgressionOption (delta); };
    masterBar->chordScreen().onStepOption = [this] (int delta) { stepOption (delta); };
    masterBar->onBuild = [this] (const juce::String& brief) { buildTrack (brief); };
    masterBar->onClickToggle = [this] (bool on) { rig.click.enabled.store (on); };
    masterBar->onClickLevel = [this] (float level) { rig.click.level.value.store (level); };
    masterBar->onSettings = [this] { openSettings(); };
    masterBar->onKeyChange = [this] (int previous, int key) { retuneToKey (previous, key); };
    masterBar->setClick (rig.click.enabled.load());
    masterBar->clickLevel.setValue (rig.click.level.value.load(), false);
    writtenRoot = masterBar->key();
}

void MainComponent::buildMasterFxBar()
{
    masterFxBar = std::make_unique<kobu::ui::MasterFxBar> (engine.master);
    addAndMakeVisible (*masterFxBar);
    masterFxBar->applyDefaultPresets();
    masterFxBar->enableTakes();
    masterFxBar->setMp3Offered (kobu::Mp3Encoder::instance() != nullptr);
    masterFxBar->setFormatMp3 (kobu::ui::uiState().bounceMp3);
    masterFxBar->onLayoutChange = [this] { placeStripPopups(); };
    masterFxBar->onRecord = [this] { toggleMasterRecording(); };
    masterFxBar->onFormatChanged = [] (bool mp3) {
        auto& state = kobu::ui::uiState();
        state.bounceMp3 = mp3;
        state.save();
    };
    masterFxBar->takeSeconds = [this] { return rig.masterTakeSeconds(); };
    rig.onMasterTake = [this] (kobu::Rig::MasterTake take) { takeFinished (std::move (take)); };
    // A press behind the popups closes both.
    eqScrim.onDown = [this] {
        masterFxBar->openMore (-1);
        masterFxBar->openEq (-1);
    };
}

void MainComponent::placeStripPopups()
{
    // The popups themselves come with the bar's devices; the scrim lies
    // over the window while one is open, so a press anywhere closes it.
    const bool open = masterFxBar != nullptr && masterFxBar->anyPopupOpen();
    if (open)
    {
        eqScrim.setBounds (getLocalBounds());
        eqScrim.toFront (false);
    }
    eqScrim.setVisible (open);
}

void MainComponent::toggleMasterRecording()
{
    if (rig.isMasterRecording())
    {
        rig.stopMasterTake();
        kobu::diagLog ("bounce: stopped");
        return;
    }
    if (! rig.canRecordMaster() || ! rig.startMasterTake())
    {
        noteNotice ("the master cannot be recorded now");
        kobu::diagLog ("bounce: start refused");
        return;
    }
    masterFxBar->setRecording (true);
    noteDone ("recording the master");
    kobu::diagLog ("bounce: recording");
}

void MainComponent::takeFinished (kobu::Rig::MasterTake take)
{
    masterFxBar->setRecording (false);
    if (take.file == juce::File() || ! take.file.existsAsFile() || take.seconds <= 0.0)
    {
        noteNotice ("nothing was recorded");
        kobu::diagLog ("bounce: nothing was recorded");
        return;
    }
    if (StartupHooks::saveBounce (*this, take))
        return;
    kobu::diagLog ("bounce: a take of " + juce::String (take.seconds, 1) + " s waits to be saved");
    masterTakes.push_back (std::move (take));
}

void MainComponent::inputRoutingChanged()
{
    refreshInputBadges();
    if (mixer != nullptr)
        mixer->refreshInputNames();
}

void MainComponent::midiRoutingChanged()
{
    refreshInputBadges();
}
