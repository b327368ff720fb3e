// MainComponent: the CREATE drawer, opened from the settings part of the
// master bar's CREATE button and closed by its own close button, Esc, a
// press outside it (shell/MainComponentInput.cpp) or a second press of the
// button.

#include "shell/MainComponent.h"

namespace
{
constexpr int kDrawerTop = 53;
constexpr int kDrawerWidth = 721;
} // namespace

void MainComponent::buildCreatePanel()
{
    createPanel = std::make_unique<kobu::ui::CreatePanel>();
    addChildComponent (*createPanel);
    createPanel->setSettings (&createSettings);
    createPanel->setVocabulary (&library.vocabulary);
    createPanel->onClose = [this] { toggleCreatePanel(); };
    masterBar->onCreateSettings = [this] { toggleCreatePanel(); };
}

void MainComponent::placeCreatePanel()
{
    if (createPanel == nullptr || ! createPanel->isVisible())
        return;
    const int w = std::min (getWidth(), kDrawerWidth);
    createPanel->setBounds (getWidth() - w, kDrawerTop, w,
                            std::max (0, std::min (getHeight() - kDrawerTop, kobu::ui::CreatePanel::preferredHeight())));
}

void MainComponent::toggleCreatePanel()
{
    const bool open = ! createPanel->isVisible();
    createPanel->setVisible (open);
    masterBar->setCreateSettingsOpen (open);
    if (open)
    {
        createPanel->refresh();
        resized();
        createPanel->toFront (true);
    }
    else if (isShowing())
        grabKeyboardFocus();
}
