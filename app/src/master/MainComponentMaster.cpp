// The main component's master bar and master effects bar.

#include "shell/MainComponent.h"

#include "master/Mp3Encoder.h"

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
}
