// The main component's background passes.

#include "shell/MainComponent.h"

void MainComponent::setUpHearPass (const StartupSwitches& switches)
{
    hearPassOff = switches.hearPassOff;
    hearPass.setFake (switches.hearPassFake);
}
