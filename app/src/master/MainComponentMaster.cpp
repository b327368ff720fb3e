// The main component's master bar and master effects bar.

#include "shell/MainComponent.h"

#include "master/Mp3Encoder.h"

void MainComponent::buildMasterBar()
{
    masterBar = std::make_unique<kobu::ui::MasterBar> (transport);
    addAndMakeVisible (*masterBar);
    // The window's Settings menu reaches the settings.
    masterBar->setSettingsButtonVisible (false);
    writtenRoot = masterBar->key();
}

void MainComponent::buildMasterFxBar()
{
    masterFxBar = std::make_unique<kobu::ui::MasterFxBar> (engine.master);
    addAndMakeVisible (*masterFxBar);
    masterFxBar->applyDefaultPresets();
    masterFxBar->enableTakes();
    masterFxBar->setMp3Offered (kobu::Mp3Encoder::instance() != nullptr);
    masterFxBar->setFormatMp3 (uiState.bounceMp3);
}
