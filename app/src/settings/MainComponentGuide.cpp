// The main component's first-run guide.

#include "shell/MainComponent.h"

#include "kobu/Diagnostics.h"

void MainComponent::maybeStartGuide (const StartupSwitches& switches)
{
    if (switches.guideSuppressed || kobu::ui::uiState().guideSeen)
        return;
    guidePosted = true;
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe != nullptr && safe->isShowing())
            safe->startGuide();
    });
}

void MainComponent::startGuide()
{
    // The guide's steps are not in this build yet; this marks where it starts.
    guideRunning = true;
    auto& state = kobu::ui::uiState();
    state.guideSeen = true;
    state.save();
    kobu::diagLog ("guide: started at step 1");
}
